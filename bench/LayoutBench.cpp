// Resizing a layout's container with 200 items (flexible, fixed and keep-ratio mixed), beside a
// plain juce::Component whose resized() places 200 smart components of the same kind from
// precomputed fractions, so that the ratio is the layout's own cost. Prints the ratio.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "uilibrary/declarative/Layout.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

using Velmora::JuceVelmoraLib::Layout;
using Velmora::JuceVelmoraLib::LayoutAttributes;
using Velmora::JuceVelmoraLib::LayoutItem;
using Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent;

namespace
{
// Times the same run of resizes on two parents: one whose children are described to a Layout, and
// one that works out each position in its own resized(). Both are built once and then only their
// width changes, so construction stays out of the timings. Eleven rounds time each side in turn,
// and the ratio of the two medians decides the exit code.
constexpr int kItems = 200;
constexpr int kResizes = 200;
constexpr int kHeight = 100;

class PlainParent : public juce::Component
{
public:
    PlainParent()
    {
        for (int i = 0; i < kItems; ++i)
        {
            mChildren.push_back(std::make_unique<SmartComponent>("Item" + std::to_string(i)));
            addAndMakeVisible(*mChildren.back());
            // Left edge as a share of the width, from 0 to 0.995. resized() reads it with the
            // child's index, so both vectors must stay the same length.
            mFractions.push_back(static_cast<float>(i) / kItems);
        }
    }
    void resized() override
    {
        const int w = getWidth();
        const int h = getHeight();
        for (std::size_t i = 0; i < mChildren.size(); ++i)
        {
            const int x = static_cast<int>(mFractions[i] * w + 0.5f);
            // A child ends where the next one starts, so rounding leaves no gap or overlap, and
            // the last one runs to the full width. At width 2400, child 1 spans 12 to 24.
            const int next = i + 1 < mFractions.size() ? static_cast<int>(mFractions[i + 1] * w + 0.5f) : w;
            mChildren[i]->setBounds(x, 0, next - x, h);
        }
    }

private:
    std::vector<std::unique_ptr<SmartComponent>> mChildren;
    std::vector<float> mFractions;
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    SmartComponent row("Row");
    row.setSize(kItems * 10, kHeight);
    LayoutAttributes attributes;
    attributes.container = &row;
    attributes.horizontal = true;
    for (int i = 0; i < kItems; ++i)
    {
        auto* child = new SmartComponent("Item" + std::to_string(i));
        row.addAndMakeVisible(child);
        child->setBounds(i * 10, 0, 10, kHeight);
        row.AddChildComponent(child);
        LayoutItem item;
        item.component = child;
        // Of every ten items one is fixed, one keeps its ratio and eight are flexible: 20, 20 and
        // 160 in all.
        item.fixed = i % 10 == 0;
        item.keepRatio = i % 10 == 5;
        item.length = 10.0f;
        attributes.items.push_back(item);
    }
    Layout layout("Bench", attributes);
    layout.OnUIBuilt();
    PlainParent plain;
    plain.setSize(kItems * 10, kHeight);

    const auto resizeAll = [](juce::Component& component)
    {
        // JUCE calls resized() only when the size changes. A run ends on 2400 and the next starts
        // at 1600, so no call is skipped.
        for (int i = 0; i < kResizes; ++i)
            component.setSize(1600 + (i % 2) * 800, kHeight);
    };
    // Rounds alternate so that a busy machine slows both sides alike.
    std::vector<double> oursRounds;
    std::vector<double> baselineRounds;
    for (int round = 0; round < 11; ++round)
    {
        oursRounds.push_back(nrv::bench::MedianTime<std::milli>(1, [&] { resizeAll(row); }));
        baselineRounds.push_back(nrv::bench::MedianTime<std::milli>(1, [&] { resizeAll(plain); }));
    }
    std::sort(oursRounds.begin(), oursRounds.end());
    std::sort(baselineRounds.begin(), baselineRounds.end());
    // Index 5 of the 11 sorted rounds, with five on either side.
    const double ours = oursRounds[oursRounds.size() / 2];
    const double baseline = baselineRounds[baselineRounds.size() / 2];
    const double ratio = ours / baseline;
    std::cout << "layout_bench layout " << ours << " ms, plain " << baseline << " ms, ratio " << ratio
              << " (goal <= 1.5)\n";
    return nrv::bench::GoalMet(ratio <= 1.5) ? 0 : 1;
}
