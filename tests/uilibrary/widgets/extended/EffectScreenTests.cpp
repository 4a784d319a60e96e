/*
 * Tests four parameter-driven widgets by building each from XML, setting the parameters it is
 * bound to and checking its pixels, its children's colours or its stored points. The fixture first
 * supplies the parameter definitions, then makes a new view for each widget and finds it by the
 * title S, which the XML here has to use. Parameter changes reach a widget through its binding,
 * while timer ticks are given by calling the timer callback directly, so no test waits for real
 * time. The last test covers builds that must fail.
 */
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/widgets/extended/DistortionScreen.h"
#include "uilibrary/widgets/extended/GalaxyScreen.h"
#include "uilibrary/widgets/extended/ReverbScreen.h"
#include "uilibrary/widgets/extended/VoiceModulator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Velmora::JuceVelmoraLib;

namespace
{
class EffectScreen : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        std::string parameters = nrv::test::ExtendedParameterFile();
        // Adds ids 40 to 47, one for each of the eight children that the list-mode test lights.
        for (int id = 40; id < 48; ++id)
            parameters += "<param name=\"Voice" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
        Parameters(parameters);
    }

    template <typename Widget> Widget& Make(const std::string& xml)
    {
        NewView();
        // The constant is declared for every widget, though it is the list-mode modulator that
        // names it in its multi-param attribute.
        EXPECT_TRUE(BuildView(R"(<constants><string name="PARAM_IDX" value=""/></constants>)", xml));
        auto* widget = Find<Widget>("S");
        EXPECT_NE(widget, nullptr);
        return *widget;
    }

    // The pixels of a region whose red channel is above the threshold.
    static int Bright(const juce::Image& image, juce::Rectangle<int> area, int threshold = 100)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt(x, y).getRed() > threshold && image.getPixelAt(x, y).getAlpha() > 100)
                    ++count;
        return count;
    }

    // Eight children in a voice modulator bound to `parameters`.
    static std::string Modulator(const std::string& parameters, int children = 8)
    {
        std::string text =
            R"(<voicemodulator title="S" x="0" y="0" w="400" h="40" active-color="ffff0000" )" + parameters + ">";
        // Children are 40 wide and 50 apart, so eight of them fit the modulator's width of 400.
        // Their foreground colour and the active colour above must match kVoice and kActive, which
        // the tests compare against.
        for (int i = 0; i < children; ++i)
            text += "<smartcomponent title=\"V" + std::to_string(i) + "\" x=\"" + std::to_string(i * 50) +
                    R"(" y="0" w="40" h="40" fg-color="ff0000ff"/>)";
        return text + "</voicemodulator>";
    }
    std::vector<juce::Colour> Voices(int count = 8)
    {
        std::vector<juce::Colour> colours;
        for (int i = 0; i < count; ++i)
            colours.push_back(Find<DeclarativeUI::SmartComponent>("V" + std::to_string(i))->GetForegroundColour());
        return colours;
    }
};

const juce::Colour kVoice(0xff0000ff);
const juce::Colour kActive(0xffff0000);
} // namespace

// The box spans half the widget at room size 0 and all of it at 1; a fill of 0 leaves the outline.
TEST_F(EffectScreen, ReverbBoxFollowsRoomSizeAndFill)
{
    ReverbScreen& screen = Make<ReverbScreen>(R"(<reverb-screen title="S" x="0" y="0" w="200" h="100"
        color="ffffffff"><multiple_params param="0"/><multiple_params param="1"/></reverb-screen>)");
    EXPECT_TRUE(screen.IsClickOnMouseDown());
    struct Case
    {
        float room, fill;
        juce::Rectangle<int> box;
        int insideAlpha;
    };
    // At room size 0 the box is half of 200 by 100, centred: 100 by 50 starting at 50,25. The
    // third case keeps that box but expects alpha 0 inside, so its bounds come from the outline
    // alone.
    const Case cases[] = {
        {0.0f, 1.0f, {50, 25, 100, 50}, 128},
        {1.0f, 1.0f, {0, 0, 200, 100}, 128},
        {0.0f, 0.0f, {50, 25, 100, 50}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.room << " " << c.fill);
        SetParameter(0, c.room);
        SetParameter(1, c.fill);
        const juce::Image image = Paint(screen);
        // Grows to the smallest rectangle holding every pixel that isn't fully transparent. An
        // empty rectangle is replaced by the first pixel found, so the result doesn't depend on
        // where the empty one lies.
        juce::Rectangle<int> drawn;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.getPixelAt(x, y).getAlpha() > 0)
                    drawn = drawn.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                            : drawn.getUnion(juce::Rectangle<int>(x, y, 1, 1));
        EXPECT_NEAR(drawn.getX(), c.box.getX(), 1);
        EXPECT_NEAR(drawn.getY(), c.box.getY(), 1);
        EXPECT_NEAR(drawn.getRight(), c.box.getRight(), 1);
        EXPECT_NEAR(drawn.getBottom(), c.box.getBottom(), 1);
        // Inside the front face, away from every edge.
        const juce::Point<int> inside = c.room == 0.0f ? juce::Point<int>(60, 45) : juce::Point<int>(10, 50);
        EXPECT_NEAR(image.getPixelAt(inside.x, inside.y).getAlpha(), c.insideAlpha, 2);
    }
}

// The curve is tanh((1 - 2i/w)·k) with k from 1 at drive 0 to 6 at drive 1, sampled in columns.
TEST_F(EffectScreen, DistortionCurveSteepensWithDrive)
{
    EXPECT_FLOAT_EQ(DistortionScreen::DriveFactor(0.0f), 1.0f);
    // The factor isn't linear: half drive gives 2.6, not the midpoint 3.5. A drive of -1 gives the
    // same factor as 0.
    EXPECT_FLOAT_EQ(DistortionScreen::DriveFactor(0.5f), 2.6f);
    EXPECT_FLOAT_EQ(DistortionScreen::DriveFactor(1.0f), 6.0f);
    EXPECT_FLOAT_EQ(DistortionScreen::DriveFactor(-1.0f), 1.0f);

    DistortionScreen& screen = Make<DistortionScreen>(R"(<distortion-screen title="S" x="0" y="0" w="200" h="200"
        background-color="ff000040" curve-color="ffffffff" param="2"/>)");
    EXPECT_TRUE(screen.IsClickOnMouseDown());
    for (const auto& [drive, factor] : {std::pair{0.0f, 1.0}, {1.0f, 6.0}})
    {
        SCOPED_TRACE(drive);
        SetParameter(2, drive);
        const juce::Image image = Paint(screen);
        // The columns lie near the centre, where the two drives differ clearly. At column 80 the
        // argument is 0.2 × factor: drive 0 gives tanh 0.197 and row 120, drive 1 gives tanh 0.834
        // and row 183.
        for (const int column : {80, 95, 110, 130})
        {
            const double expected =
                std::floor((std::tanh((1.0 - 2.0 * column / 200.0) * factor) + 1.0) * 199.0 * 0.5 + 1.4);
            // These start values make a column without any curve pixel fail the checks below. The
            // background has no red, so the red channel alone picks out the white curve.
            int top = 200;
            int bottom = -1;
            for (int y = 0; y < 200; ++y)
                if (image.getPixelAt(column, y).getRed() > 128)
                {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            EXPECT_GE(expected, top - 1) << column;
            EXPECT_LE(expected, bottom + 1) << column;
        }
        // The background's cross through the centre stays unpainted.
        EXPECT_EQ(image.getPixelAt(10, 99).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(10, 50), juce::Colour(0xff000040));
    }
}

// The point moves only when both coordinates change; every change restarts the shrinking, and 50
// ticks pull the trail into the point.
TEST_F(EffectScreen, GalaxyTrailFollowsBothCoordinatesAndShrinks)
{
    SetParameter(0, 0.5f);
    SetParameter(1, 0.5f);
    SetParameter(2, 1.0f);
    SetParameter(3, 0.0f);
    GalaxyScreen& screen = Make<GalaxyScreen>(R"(<galaxy-screen title="S" x="0" y="0" w="300" h="200">
        <multiple_params param="0"/><multiple_params param="1"/><multiple_params param="2"/>
        <multiple_params param="3"/></galaxy-screen>)");
    EXPECT_TRUE(screen.IsClickOnMouseDown());
    // Before a first position the trail lies at the origin.
    for (int i = 0; i < GalaxyScreen::kTrailLength; ++i)
        EXPECT_EQ(juce::Point<float>(screen.GetTrailX()[i], screen.GetTrailY()[i]), juce::Point<float>());

    // The timer is stopped first, so finding it running after the next change proves that the
    // change restarted it, even though the point hasn't moved yet.
    screen.stopTimer();
    SetParameter(0, 0.7f);
    EXPECT_FLOAT_EQ(screen.GetX(), 0.5f);
    EXPECT_EQ(screen.GetTrailX().back(), 0.0f);
    EXPECT_TRUE(screen.isTimerRunning());
    EXPECT_EQ(screen.GetTicksLeft(), GalaxyScreen::kTrailLength);

    // Now both coordinates differ from the stored 0.5, so the point moves, with y flipped to 1 -
    // 0.2 = 0.8. The side is 200 - 16 = 184, centred in the width: x = 184 × 0.7 + 58 = 186.8 and
    // y = 184 × 0.8 + 8 = 155.2. The new position enters at the end of the trail, and the entry
    // before it is still 0.
    SetParameter(1, 0.2f);
    const float side = 200.0f - 2.0f * 8.0f;
    EXPECT_FLOAT_EQ(screen.GetSide(), side);
    EXPECT_FLOAT_EQ(screen.GetX(), 0.7f);
    EXPECT_FLOAT_EQ(screen.GetY(), 0.8f);
    const juce::Point<float> point(side * 0.7f + (300.0f - side) * 0.5f, side * 0.8f + 8.0f);
    EXPECT_FLOAT_EQ(screen.GetTrailX().back(), point.x);
    EXPECT_FLOAT_EQ(screen.GetTrailY().back(), point.y);
    EXPECT_EQ(screen.GetTrailX()[GalaxyScreen::kTrailLength - 2], 0.0f);

    for (int tick = 0; tick < GalaxyScreen::kTrailLength; ++tick)
        screen.timerCallback();
    for (int i = 0; i < GalaxyScreen::kTrailLength; ++i)
    {
        EXPECT_FLOAT_EQ(screen.GetTrailX()[i], point.x) << i;
        EXPECT_FLOAT_EQ(screen.GetTrailY()[i], point.y) << i;
    }
    // The tick that completes the shrinking leaves the timer running; it takes one more tick to
    // stop it.
    EXPECT_TRUE(screen.isTimerRunning());
    screen.timerCallback();
    EXPECT_FALSE(screen.isTimerRunning());
}

// With cosine 1 and sine 0 axis 1 is horizontal with "lfo 1 +" on its right half, axis 2 vertical
// with "lfo 2 +" on its upper half.
TEST_F(EffectScreen, GalaxyAxesAndLabelsFollowTheRotation)
{
    SetParameter(0, 0.5f);
    SetParameter(1, 0.5f);
    SetParameter(2, 1.0f);
    SetParameter(3, 0.0f);
    GalaxyScreen& screen = Make<GalaxyScreen>(R"(<galaxy-screen title="S" x="0" y="0" w="300" h="300"
        background-color="ff000000" axis-color="ffffffff"><multiple_params param="0"/><multiple_params param="1"/>
        <multiple_params param="2"/><multiple_params param="3"/></galaxy-screen>)");
    screen.stopTimer();
    const juce::Image image = Paint(screen);
    const int centre = 150;
    // With the 8 pixel margin the side is 284, so radius is 142, label 56 and text 21. The regions
    // below lie beside the axes and end at least two pixels short of the centre lines, so that the
    // bright axis lines aren't counted as text.
    const int radius = static_cast<int>(screen.GetSide() / 2.0f);
    const int label = static_cast<int>(screen.GetSide() * 0.2f);
    const int text = static_cast<int>(screen.GetSide() * 0.07f) + 2;
    // The axes: along the centre lines, not beside them.
    EXPECT_GT(image.getPixelAt(centre + radius / 2, centre).getRed(), 200);
    EXPECT_GT(image.getPixelAt(centre, centre - radius / 2).getRed(), 200);
    EXPECT_LT(image.getPixelAt(centre + radius / 2, centre + radius / 2).getRed(), 50);

    const int right = Bright(image, {centre + radius - label, centre - text, label, text - 2});
    const int left = Bright(image, {centre - radius, centre - text, label, text - 2});
    const int up = Bright(image, {centre - text, centre + 2 - radius, text - 3, label});
    const int down = Bright(image, {centre - text, centre + radius - label, text - 3, label});
    EXPECT_GT(right, 20);
    // Comparing the two ends of an axis, rather than expecting an exact count, keeps the test
    // independent of how the font is rendered.
    EXPECT_GT(right, 2 * left);
    EXPECT_GT(up, 20);
    EXPECT_GT(up, 2 * down);
}

// A list over ids 40 … 47: id 43 at 1 lights the fourth child until the tick or until it leaves 1.
TEST_F(EffectScreen, VoiceModulatorLightsTheVoiceForAMoment)
{
    VoiceModulator& modulator = Make<VoiceModulator>(Modulator(R"(multi-param="PARAM_IDX" param-idx-min="40"
        param-idx-max="47")"));
    ASSERT_EQ(modulator.GetChildCount(), 8);
    EXPECT_TRUE(modulator.IsListMode());

    std::vector<juce::Colour> expected(8, kVoice);
    // The child index is the id minus the lower bound: 43 - 40 = 3.
    SetParameter(43, 1.0f);
    expected[3] = kActive;
    EXPECT_EQ(Voices(), expected);
    EXPECT_TRUE(modulator.isTimerRunning());
    modulator.timerCallback();
    expected[3] = kVoice;
    EXPECT_EQ(Voices(), expected);
    EXPECT_FALSE(modulator.isTimerRunning());

    // The value goes back to 0 first, so that setting 1 is a change again. The following return to
    // 0 must restore the colour without a tick.
    SetParameter(43, 0.0f);
    SetParameter(43, 1.0f);
    EXPECT_EQ(Voices()[3], kActive);
    SetParameter(43, 0.0f);
    EXPECT_EQ(Voices(), expected);

    // Two voices within the moment share one saved colour: the tick gives back only the second.
    Find<DeclarativeUI::SmartComponent>("V5")->SetForegroundColour(juce::Colours::green);
    SetParameter(41, 1.0f);
    SetParameter(45, 1.0f);
    modulator.timerCallback();
    EXPECT_EQ(Voices()[1], kActive);
    EXPECT_EQ(Voices()[5], juce::Colours::green);
    SetParameter(41, 0.0f);
    EXPECT_EQ(Voices()[1], juce::Colours::green);

    // Hidden, it ignores changes.
    modulator.setVisible(false);
    SetParameter(42, 1.0f);
    EXPECT_EQ(Voices()[2], kVoice);
}

// One parameter selects the child at round((n - 1) × value); the one lit before gets its colour
// back. Without children nothing happens.
TEST_F(EffectScreen, VoiceModulatorSingleModeAndWithoutChildren)
{
    VoiceModulator& modulator = Make<VoiceModulator>(Modulator(R"(param="3")"));
    EXPECT_FALSE(modulator.IsListMode());
    struct Case
    {
        float value;
        int lit;
    };
    // With eight children the index is the rounded 7 × value: 3.5 gives 4, 0.5 gives 1 and 1.4
    // gives 1, so halves round up. The last two cases pick the same child in a row, which must
    // stay lit without its active colour being saved as its own; the tick after the loop would
    // show that.
    for (const Case c : {Case{0.5f, 4}, Case{1.0f, 7}, Case{0.0f, 0}, Case{0.5f / 7.0f, 1}, Case{0.2f, 1}})
    {
        SCOPED_TRACE(c.value);
        SetParameter(3, c.value);
        std::vector<juce::Colour> expected(8, kVoice);
        expected[static_cast<std::size_t>(c.lit)] = kActive;
        EXPECT_EQ(Voices(), expected);
        EXPECT_EQ(modulator.GetLitChild(), c.lit);
    }
    modulator.timerCallback();
    EXPECT_EQ(Voices(), std::vector<juce::Colour>(8, kVoice));

    VoiceModulator& empty = Make<VoiceModulator>(Modulator(R"(param="3")", 0));
    SetParameter(3, 1.0f);
    // With no child to light, the index stays -1 and no timer is started.
    EXPECT_EQ(empty.GetLitChild(), -1);
    EXPECT_FALSE(empty.isTimerRunning());
}

// Short parameter lists are refused with the set's text.
TEST_F(EffectScreen, ShortParameterListsAreRefused)
{
    // The reverb widget takes two parameters and the galaxy widget four, so one and three are too
    // few; a single param attribute doesn't satisfy the reverb widget either. The distortion
    // widget takes one, and its absence gives a different message.
    const std::pair<const char*, const char*> cases[] = {
        {R"(<reverb-screen title="S" x="0" y="0" w="20" h="20" param="0"/>)",
         "reverb-screen - Wrong number of parameters: S"},
        {R"(<reverb-screen title="S" x="0" y="0" w="20" h="20"><multiple_params param="0"/></reverb-screen>)",
         "reverb-screen - Wrong number of parameters: S"},
        {R"(<galaxy-screen title="S" x="0" y="0" w="20" h="20"><multiple_params param="0"/>
            <multiple_params param="1"/><multiple_params param="2"/></galaxy-screen>)",
         "galaxy-screen - Wrong number of parameters: S"},
        {R"(<distortion-screen title="S" x="0" y="0" w="20" h="20"/>)", "No parameter passed to component: S"},
    };
    for (const auto& [xml, error] : cases)
    {
        SCOPED_TRACE(xml);
        // All cases use the title S, so each needs its own view for the lookup below to speak
        // about this build. The log capture begins just before the build and expects the message
        // exactly once.
        NewView();
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(Build(xml));
        EXPECT_EQ(builder->FindComponent("S"), nullptr);
        EXPECT_EQ(log.Count(error), 1);
    }
}
