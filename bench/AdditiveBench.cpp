// The additive editors without a display: an AdditiveWaveformDisplay of 24 harmonics painted at
// 800 x 200 into an image, beside a plain juce::Component computing the same sum per column and
// stroking and filling the same path; and a KeyboardRuler of 800 x 100 with 128 active glows,
// beside a plain component drawing the same rectangles and lines. Interleaved rounds, the best
// of each side; prints both ratios (goals: at most 1.15 and 1.2).
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/IParameterControllerGenerator.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/additive/AdditiveWaveformDisplay.h"
#include "uilibrary/widgets/additive/KeyboardRuler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
const int kRounds = nrv::bench::Scaled(101);
// One timed sample covers this many paints, and the printed times are for the whole batch, not for
// one paint.
constexpr int kPaints = 20;
constexpr int kHarmonics = 24;

// Gives both widgets a BasicParameterController for each id they ask for. It is declared before
// them in main and so outlives them.
class Generator : public DeclarativeUI::IParameterControllerGenerator
{
public:
    IParameterController* CreateParameterController(int parameterId, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled* view) override
    {
        return new BasicParameterController(parameterId, view);
    }
};

// Consecutive ids from first on: Ids(100, 128) gives 100 to 227, and a count of zero gives an
// empty list.
std::vector<int> Ids(int first, int count)
{
    std::vector<int> ids;
    for (int id = first; id < first + count; ++id)
        ids.push_back(id);
    return ids;
}

// The waveform's drawing with its values in plain arrays.
class PlainWaveform : public juce::Component
{
public:
    // The amplitudes of harmonics 1 to 24 come first, then their phases in the same order, so
    // harmonic 1 uses entries 0 and 24. The display's ids 0 to 47 follow the same layout.
    std::array<float, 2 * kHarmonics> values{};
    juce::Colour foreground = juce::Colours::white;

    void paint(juce::Graphics& g) override
    {
        const int w = getWidth();
        const int h = getHeight();
        const float thickness = 2.0f;
        const int drawingHeight = static_cast<int>(static_cast<float>(h) - 2.0f * thickness);
        // At a width of 800 the span is 798, so one full period ends at column 798.
        const float span = static_cast<float>(w) - thickness;
        std::vector<float> sums(static_cast<std::size_t>(w));
        // Starting at 1 keeps a quiet wave at its own height and rules out a division by zero.
        // Only a sum beyond 1 scales the curve down: a peak of 2 halves it, a peak of 0.5 leaves
        // it alone.
        float largest = 1.0f;
        for (int x = 0; x < w; ++x)
        {
            const float t = static_cast<float>(x) / span;
            float sum = 0.0f;
            // The phase is added before the multiplication by 2 pi, so it counts in whole cycles:
            // 0.25 shifts a harmonic by a quarter period.
            for (int i = 1; i <= kHarmonics; ++i)
                sum += values[static_cast<std::size_t>(i - 1)] *
                       static_cast<float>(std::sin(
                           2.0 * juce::MathConstants<double>::pi *
                           (i * static_cast<double>(t) + values[static_cast<std::size_t>(kHarmonics + i - 1)])));
            sums[static_cast<std::size_t>(x)] = sum;
            largest = std::max(largest, std::abs(sum));
        }
        g.setColour(juce::Colour(150, 51, 255));
        g.drawLine(0.0f, static_cast<float>(h / 2), static_cast<float>(w), static_cast<float>(h / 2), thickness);
        // A fully transparent fill changes no pixel, so the centre line drawn just before stays
        // visible.
        g.fillAll(juce::Colours::transparentWhite);
        juce::Path curve;
        curve.startNewSubPath(0.0f, static_cast<float>(h) * 0.5f);
        // At a height of 200 the curve is centred on 100 and reaches 98 pixels either way. A
        // scaled sum of 1 lands at y = 198 and -1 at y = 2, leaving the stroke's thickness free at
        // both edges. The cast drops the fraction, so each point sits on a whole pixel.
        for (int x = 0; x < w; ++x)
            curve.lineTo(static_cast<float>(x),
                         static_cast<float>(static_cast<int>(sums[static_cast<std::size_t>(x)] / largest *
                                                                 static_cast<float>(drawingHeight / 2) +
                                                             static_cast<float>(h / 2))));
        g.setColour(foreground);
        g.strokePath(curve, juce::PathStrokeType(thickness));
        // Added only after the stroke, so the edge back to the centre line bounds the filled area
        // without being drawn as part of the outline.
        curve.lineTo(static_cast<float>(w), static_cast<float>(h) * 0.5f);
        g.setColour(foreground.withAlpha(0.15f));
        g.fillPath(curve);
    }
};

// The ruler's keys and glows with its activity in a plain array.
class PlainRuler : public juce::Component
{
public:
    // Only whether an entry is above zero matters; its size does not change the glow's strength.
    std::array<float, 128> activity{};
    juce::Colour foreground = juce::Colours::red;

    void paint(juce::Graphics& g) override
    {
        // The pattern repeats every twelve notes: note 61 reads entry 1 and is black, note 60
        // reads entry 0 and is white.
        static constexpr bool kBlack[12] = {false, true,  false, true,  false, false,
                                            true,  false, true,  false, true,  false};
        const int w = getWidth();
        const int h = getHeight();
        // Kept as a fraction, 6.25 pixels at a width of 800, so that rounding does not add up
        // across the 128 keys.
        const float k = static_cast<float>(w) / 128.0f;
        const int s = static_cast<int>(static_cast<float>(h) * 0.1f);
        const int t = h - s;
        g.fillAll(juce::Colours::black);
        g.setColour(juce::Colours::white);
        // The white strip shows through where truncation leaves a gap. Key 3 covers columns 18 to
        // 23 and key 4 starts at 25, so column 24 keeps this colour.
        g.fillRect(0, t, w, s);
        for (int n = 0; n < 128; ++n)
        {
            g.setColour(kBlack[n % 12] ? juce::Colours::black : juce::Colours::white);
            g.fillRect(static_cast<int>(static_cast<float>(n) * k), t, static_cast<int>(k), s);
        }
        const float r = k / 2.0f;
        for (int u = 0; u < 128; ++u)
        {
            // Written as a negated comparison, so a NaN is skipped along with zero and negative
            // values.
            if (!(activity[static_cast<std::size_t>(u)] > 0.0f))
                continue;
            const float c = static_cast<float>(static_cast<int>(static_cast<float>(u) * k + r));
            // For u = 1 at a width of 800, r is 3.125 and c is 9, so the glow covers columns 6 to
            // 11.
            for (int x = static_cast<int>(c - r + 1.0f); x < static_cast<int>(c + r); ++x)
            {
                // The fraction is 1 at the centre and falls towards the edge, and squaring it
                // makes the glow fade faster. In the example above, column 6 gives 0.04 and so an
                // alpha of 0.0016, while column 9 is fully opaque.
                const float f = (r - std::abs(static_cast<float>(x) - c)) / r;
                g.setColour(foreground.withAlpha(f * f));
                g.drawVerticalLine(x, 0.5f, static_cast<float>(h));
            }
        }
    }
};
} // namespace

int main()
{
    nrv::bench::ScopedDataRoot dataRoot("additive_bench");
    const juce::File parameters = juce::File::createTempFile("additive_bench.xml");
    std::string notes = "<rootnode><item_list name=\"notes\">";
    for (int n = 0; n < 128; ++n)
        notes += "<item text=\"" + std::to_string(n) + "\"/>";
    // The 48 wave ids are 24 amplitudes and 24 phases; the note ids start at 100, clear of them.
    // Both ranges must match the Ids calls below.
    parameters.replaceWithText(notes + R"(</item_list><param name="Wave" from_paramid="0" nb_paramid="48"/>
        <param name="Note" from_paramid="100" nb_paramid="128"><item_list name="notes"/></param></rootnode>)");
    BasicParametersDescriptors* registry = BasicParametersDescriptors::GetInstance();
    registry->LoadFile(parameters.getFullPathName().toStdString());
    parameters.deleteFile();

    Generator generator;
    AdditiveWaveformDisplay display("Wave", &generator, Ids(0, 2 * kHarmonics));
    display.setSize(800, 200);
    display.UpdateAfterChildrenLoading();
    display.SetForegroundColour(juce::Colours::white);
    PlainWaveform plainWave;
    plainWave.setSize(800, 200);
    // The registry and the plain component get the same numbers, so both sides draw the same wave.
    // For i = 3 the amplitude is 0.25 and the phase 0.0625.
    for (int i = 0; i < kHarmonics; ++i)
    {
        const float amplitude = 1.0f / static_cast<float>(i + 1);
        const float phase = static_cast<float>(i) / 48.0f;
        registry->SetValue(i, amplitude, true);
        registry->SetValue(kHarmonics + i, phase, true);
        plainWave.values[static_cast<std::size_t>(i)] = amplitude;
        plainWave.values[static_cast<std::size_t>(kHarmonics + i)] = phase;
    }

    KeyboardRuler ruler("Ruler", &generator, Ids(100, 128), false, 0.1f);
    ruler.setSize(800, 100);
    ruler.SetForegroundColour(juce::Colours::red);
    ruler.SetBackgroundColour(juce::Colours::black);
    PlainRuler plainRuler;
    plainRuler.setSize(800, 100);
    for (int u = 0; u < 128; ++u)
    {
        // Any value above zero makes the plain ruler draw a glow, so all 128 are active.
        registry->SetValue(100 + u, 0.5f, true);
        plainRuler.activity[static_cast<std::size_t>(u)] = 0.5f;
    }
    ruler.EndEdit();

    // One software image serves all four painters; the rulers, 100 pixels high, touch only its
    // upper half. The software type keeps the drawing in main memory, whatever the platform's
    // native image type is.
    juce::Image image(juce::Image::ARGB, 800, 200, true, juce::SoftwareImageType());
    const auto clear = [&] { image.clear(image.getBounds()); };
    const auto paint = [&](juce::Component& component)
    {
        // Each paint gets a new Graphics, so colour and clip settings do not carry over from the
        // one before. Calling paint directly leaves JUCE's repaint scheduling out of the time.
        for (int i = 0; i < kPaints; ++i)
        {
            juce::Graphics g(image);
            component.paint(g);
        }
    };
    // The image is cleared as the setup step, and both sides go through the same paint helper, so
    // its loop and Graphics setup weigh equally on each.
    const auto [waveTime, waveBaseline] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, clear, [&] { paint(display); }, [&] { paint(plainWave); });
    const auto [rulerTime, rulerBaseline] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, clear, [&] { paint(ruler); }, [&] { paint(plainRuler); });

    const double waveRatio = waveTime / waveBaseline;
    const double rulerRatio = rulerTime / rulerBaseline;
    std::cout << "additive_bench " << kPaints << " paints of a 24-harmonic waveform at 800 x 200: widget " << waveTime
              << " us, plain component " << waveBaseline << " us, ratio " << waveRatio << " (goal <= 1.15)\n";
    std::cout << "additive_bench " << kPaints << " paints of a ruler with 128 glows at 800 x 100: widget " << rulerTime
              << " us, plain component " << rulerBaseline << " us, ratio " << rulerRatio << " (goal <= 1.2)\n";
    // Both ratios have to meet their goal for an exit code of 0.
    return nrv::bench::GoalMet(waveRatio <= 1.15 && rulerRatio <= 1.2) ? 0 : 1;
}
