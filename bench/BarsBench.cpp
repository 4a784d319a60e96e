// Two ratios in one run, each beside a plain JUCE component doing the same visible work:
// - one line-tool drag across a 64-bar histogram (64 parameter writes and a paint) beside a
//   component that writes the same 64 values into the registry and paints 64 rectangles;
// - one paint of a 64-step sequencer beside a component drawing the same cells, bars, headers and
//   labels.
// The goal is at most 1.3 each.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/extended/Histogram.h"
#include "uilibrary/widgets/extended/StepSequencer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
constexpr int kBars = 64;
constexpr int kSteps = 64;
const int kRounds = nrv::bench::Scaled(200);

// Builds a left-button event by hand, so the gesture needs no real pointer. The first point is the
// current position and the second is where the button went down; a press passes the same point for
// both.
juce::MouseEvent Mouse(juce::Component& component, juce::Point<float> at, juce::Point<float> from)
{
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &component, &component, now, from, now, 1, false);
}

// The histogram's baseline: the values written, then one rectangle per bar.
class PlainBars : public juce::Component
{
public:
    // Keeps a reference, so values the drag lambda writes show in the next paint. The vector must
    // outlive the component.
    explicit PlainBars(std::vector<float>& values)
        : mValues(values)
    {
    }
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::black);
        g.setColour(juce::Colours::white);
        // 64 bars across 640 pixels give a step of 10.
        const float step = static_cast<float>(getWidth()) / static_cast<float>(mValues.size());
        for (std::size_t i = 0; i < mValues.size(); ++i)
        {
            // The value is measured up from the bottom: at a height of 200, 0.25 gives a top of
            // 150 and a bar of 50 pixels, 1 fills the full height and 0 leaves an empty rectangle.
            const int top = static_cast<int>((1.0f - mValues[i]) * static_cast<float>(getHeight()));
            // One pixel is left free on each side of the bar: with a step of 10, bar 3 starts at
            // 31 and is 8 wide.
            g.fillRect(static_cast<int>(static_cast<float>(i) * step) + 1, top, static_cast<int>(step - 2.0f),
                       getHeight() - top);
        }
    }

private:
    std::vector<float>& mValues;
};

// The sequencer's baseline: scale labels, then per step a cell, a bar, a header and its number.
class PlainSteps : public juce::Component
{
public:
    // The values are held by reference and must outlive the component; the font is held by value.
    PlainSteps(const std::vector<float>& values, juce::Font font)
        : mValues(values)
        , mFont(font)
    {
    }
    void paint(juce::Graphics& g) override
    {
        const int width = getWidth();
        const int height = getHeight();
        // At 1300 by 200 the margin is 52, the top band 28, the header 20 and the area below the
        // band 172. The other positions follow from these.
        const int margin = static_cast<int>(static_cast<float>(width) * 0.04f);
        const int top = static_cast<int>(static_cast<float>(height) * 0.14f);
        const int header = static_cast<int>(static_cast<float>(height) * 0.1f);
        const int area = height - top;
        // Kept as a fraction, 19.5 pixels at this size, and truncated only once per step so that
        // the error does not grow along the row.
        const float stepWidth = static_cast<float>(width - margin) / static_cast<float>(mValues.size());
        const int fontHeight = 2 * margin / 3;
        g.setFont(mFont.withHeight(static_cast<float>(fontHeight)));
        g.setColour(juce::Colours::white);
        g.drawText("+1", 0, top, margin - 3, fontHeight, juce::Justification::right, true);
        // Centres the middle label on the area: with a font height of 34 it starts at 97 and its
        // centre is at 114, the same height as the bars' zero line.
        g.drawText("0", 0, top + (height - top - fontHeight) / 2, margin - 3, fontHeight, juce::Justification::right,
                   true);
        g.drawText("-1", 0, height - fontHeight, margin - 3, fontHeight, juce::Justification::right, true);
        g.setFont(mFont.withHeight(static_cast<float>(static_cast<int>(static_cast<float>(top) * 0.45f))));
        for (std::size_t i = 0; i < mValues.size(); ++i)
        {
            // Step 0 starts at 53, step 1 at 72 and step 2 at 92, each 18 wide. Truncation makes
            // the gap between cells one or two pixels.
            const int x = margin + static_cast<int>(static_cast<float>(i) * stepWidth) + 1;
            const int w = static_cast<int>(stepWidth) - 1;
            g.setColour(juce::Colours::darkgrey);
            g.fillRect(x, top, w, area);
            // One half is the zero line. For 0.75 the offset is 43, so y is 71 and the bar is 43
            // high, ending at 114.
            const int y = top + static_cast<int>((1.0f - mValues[i]) * static_cast<float>(area));
            g.setColour(juce::Colours::blue);
            g.fillRect(x, y, w, area / 2 + top - y);
            g.setColour(juce::Colours::yellow);
            // The header begins at the image's top edge and stops 8 pixels above the cell; the
            // number is drawn after it so that it stays on top.
            g.fillRect(x, 0, w, header);
            g.setColour(juce::Colours::white);
            g.drawText(std::to_string(i + 1), x, 0, w, header, juce::Justification::centred, true);
        }
    }

private:
    const std::vector<float>& mValues;
    juce::Font mFont;
};
} // namespace

int main()
{
    // The desktop and its mouse source, which the events need, have to be available before any
    // widget or event is made.
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("bars_bench");
    const juce::File folder = juce::File::createTempFile("bars_bench");
    folder.createDirectory();
    std::string parameters = "<rootnode>";
    // 258 parameters with ids 0 to 257: the histogram uses the first 64 and the sequencer the 194
    // after them.
    for (int id = 0; id < 3 * kSteps + 2 + kBars; ++id)
        parameters += "<param name=\"P" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    folder.getChildFile("params.xml").replaceWithText(parameters + "</rootnode>");
    auto* registry = BasicParametersDescriptors::GetInstance();
    // Loaded before the widgets are built, since they refer to these parameters by id.
    registry->LoadFile(folder.getChildFile("params.xml").getFullPathName().toStdString());

    DeclarativeUI::SmartComponent root("Root");
    BasicUIBuilder builder(&root);

    // The histogram: bars on ids 0 … 63, dragged with the line tool from the first bar at the
    // bottom to the last at the top.
    std::vector<int> barIds;
    for (int id = 0; id < kBars; ++id)
        barIds.push_back(id);
    auto histogram = std::make_unique<Histogram>("Bars", &builder, barIds, kBars, false, 0.0f);
    // Ten pixels per bar; the end points of the drag below rely on this width.
    histogram->setSize(kBars * 10, 200);
    histogram->SetForegroundColour(juce::Colours::white);
    histogram->SetBackgroundColour(juce::Colours::black);
    histogram->SwitchTool(1);
    // Both points lie just inside the component: x = 2 falls in the first bar and x = 638 in the
    // last, each one pixel short of the bottom or top edge.
    const juce::Point<float> from(2.0f, 199.0f);
    const juce::Point<float> to(static_cast<float>(kBars * 10 - 2), 1.0f);
    juce::Image barsImage(juce::Image::ARGB, kBars * 10, 200, true);
    juce::Graphics barsGraphics(barsImage);

    std::vector<float> plainValues(kBars, 0.0f);
    PlainBars plainBars(plainValues);
    plainBars.setSize(kBars * 10, 200);

    // Starts the gesture again from the first bar. It runs as the setup step, so that every drag
    // begins at the same point.
    const auto pressBars = [&] { histogram->mouseDown(Mouse(*histogram, from, from)); };
    // A single drag event spans all the bars, so this one call has to fill in the bars between the
    // two ends. The paint goes straight to the shared Graphics, as the baseline's does.
    const auto dragBars = [&]
    {
        histogram->mouseDrag(Mouse(*histogram, to, from));
        histogram->PaintComponent(barsGraphics);
    };
    const auto plainDrag = [&]
    {
        for (int i = 0; i < kBars; ++i)
        {
            // A ramp from 0 at the first bar to 1 at the last, i / 63, close to the line that the
            // drag draws.
            plainValues[static_cast<std::size_t>(i)] = static_cast<float>(i) / static_cast<float>(kBars - 1);
            // The same ids as the histogram's, so the baseline also pays for 64 registry writes.
            registry->SetValue(i, plainValues[static_cast<std::size_t>(i)], false);
        }
        plainBars.paint(barsGraphics);
    };

    // The sequencer: 3n + 2 ids from 64 on, values along a ramp, every step inside the length.
    std::vector<int> stepIds;
    for (int i = 0; i < 3 * kSteps + 2; ++i)
        stepIds.push_back(kBars + i);
    std::vector<float> stepValues;
    for (int i = 0; i < kSteps; ++i)
    {
        // Step i holds i / 63 on both sides: the vector feeds the plain component and the registry
        // feeds the sequencer.
        stepValues.push_back(static_cast<float>(i) / static_cast<float>(kSteps - 1));
        registry->SetValue(kBars + i, stepValues.back(), false);
    }
    // Id 257, the last of the sequencer's 194 ids, at its full value.
    registry->SetValue(kBars + 3 * kSteps + 1, 1.0f, false);
    StepSequencerAttributes attributes;
    attributes.maxStep = kSteps;
    attributes.offColour = juce::Colours::blue;
    attributes.currentColour = juce::Colours::green;
    attributes.stepBackgroundColour = juce::Colours::darkgrey;
    attributes.lengthColour = juce::Colours::yellow;
    auto sequencer = std::make_unique<StepSequencer>("Steps", attributes, &builder, stepIds);
    sequencer->setSize(1300, 200);
    // The sequencer's own font is used, so both sides lay out and draw text in the same typeface.
    PlainSteps plainSteps(stepValues, sequencer->GetFont());
    plainSteps.setSize(1300, 200);
    juce::Image stepsImage(juce::Image::ARGB, 1300, 200, true);
    juce::Graphics stepsGraphics(stepsImage);

    // Warm both sides, then the best of alternating rounds.
    for (int i = 0; i < 20; ++i)
    {
        // The press comes before the drag here as in the timed rounds. These passes also let
        // one-time costs, such as filling JUCE's glyph cache, fall outside the measurement.
        pressBars();
        dragBars();
        plainDrag();
        sequencer->PaintComponent(stepsGraphics);
        plainSteps.paint(stepsGraphics);
    }
    const auto [bars, plainBarsTime] =
        nrv::bench::BestOfAlternating<std::micro>(kRounds, pressBars, dragBars, plainDrag);
    // Painting changes no state that would need restoring, so the setup step is empty.
    const auto [steps, plainStepsTime] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, [] {}, [&] { sequencer->PaintComponent(stepsGraphics); }, [&] { plainSteps.paint(stepsGraphics); });
    const bool drawn = std::abs(registry->GetDescriptor(kBars - 1).mValue - 1.0f) < 1e-5f;
    // The widgets go before the folder and, with it, the parameter file are removed.
    histogram.reset();
    sequencer.reset();
    folder.deleteRecursively();

    const double barsRatio = bars / plainBarsTime;
    const double stepsRatio = steps / plainStepsTime;
    std::cout << "bars_bench: histogram line drag over " << kBars << " bars " << bars << " us, plain " << plainBarsTime
              << " us, ratio " << barsRatio << " (goal <= 1.3)\n";
    std::cout << "bars_bench: sequencer paint of " << kSteps << " steps " << steps << " us, plain " << plainStepsTime
              << " us, ratio " << stepsRatio << " (goal <= 1.3)\n";
    if (!drawn)
    {
        std::cout << "bars_bench: the drag did not reach the last bar\n";
        return 1;
    }
    return nrv::bench::GoalMet(barsRatio <= 1.3 && stepsRatio <= 1.3) ? 0 : 1;
}
