// Resizing a smart component with 1,000 recorded children (proportional bounds, drawables
// resized), beside a plain juce::Component whose resized() sets the same 1,000 bounds from stored
// fractions. Prints the ratio.
#include "bench/QuickRun.h"

#include "uilibrary/declarative/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <vector>

using Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent;

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kChildren = 1000;
// An even count ends a round at 1200x750, so the 800x500 that opens the next round is a change
// again. JUCE calls resized() only when the size changes, so a repeated size would cost almost
// nothing and skew the time.
constexpr int kResizes = 200;

struct Fraction
{
    float x, y, w, h;
};

class PlainParent : public juce::Component
{
public:
    PlainParent()
    {
        for (int i = 0; i < kChildren; ++i)
        {
            mChildren.push_back(std::make_unique<juce::Component>());
            addAndMakeVisible(*mChildren.back());
            // The cells form 40 columns by 25 rows. Child 41 gets x = 1/40 and y = 1/25, which at
            // 800x500 is the 20x20 cell at (20, 20), the same place as smart child 41 in main.
            mFractions.push_back({(i % 40) / 40.0f, (i / 40) / 25.0f, 1.0f / 40, 1.0f / 25});
        }
    }
    void resized() override
    {
        const int w = getWidth();
        const int h = getHeight();
        for (std::size_t i = 0; i < mChildren.size(); ++i)
        {
            const Fraction& f = mFractions[i];
            // Adding 0.5 before the cast rounds to the nearest pixel, where the cast alone would
            // cut a product such as 29.99 down to 29.
            mChildren[i]->setBounds(static_cast<int>(f.x * w + 0.5), static_cast<int>(f.y * h + 0.5),
                                    static_cast<int>(f.w * w + 0.5), static_cast<int>(f.h * h + 0.5));
        }
    }

private:
    std::vector<std::unique_ptr<juce::Component>> mChildren;
    std::vector<Fraction> mFractions;
};

// Returns the median of five rounds, each timing kResizes calls, so one disturbed round does not
// move the result.
template <typename Resize>
double Milliseconds(Resize&& resize)
{
    std::vector<double> rounds;
    for (int round = 0; round < 5; ++round)
    {
        const auto start = Clock::now();
        for (int i = 0; i < kResizes; ++i)
            resize(800 + (i % 2) * 400, 500 + (i % 2) * 250);
        rounds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}
} // namespace

int main()
{
    // Declared before the components so that JUCE is still initialised when they are destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    SmartComponent smart("Root");
    smart.setSize(800, 500);
    for (int i = 0; i < kChildren; ++i)
    {
        auto* child = new SmartComponent("Child" + std::to_string(i));
        smart.addAndMakeVisible(child);
        child->setBounds((i % 40) * 20, (i / 40) * 20, 20, 20);
        smart.AddChildComponent(child);
    }
    PlainParent plain;
    plain.setSize(800, 500);

    const double ours = Milliseconds([&](int w, int h) { smart.setSize(w, h); });
    const double baseline = Milliseconds([&](int w, int h) { plain.setSize(w, h); });
    const double ratio = ours / baseline;
    std::cout << "smart_component_bench smart " << ours << " ms, plain " << baseline << " ms, ratio " << ratio
              << " (goal <= 1.5)\n";
    return nrv::bench::GoalMet(ratio <= 1.5) ? 0 : 1;
}
