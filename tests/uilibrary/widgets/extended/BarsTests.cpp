#include "tests/uilibrary/widgets/WidgetParameters.h"
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/widgets/extended/Histogram.h"
#include "uilibrary/widgets/extended/StepSequencer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Velmora::JuceVelmoraLib;

namespace
{
const std::string kConstants = R"(<constants><string name="PARAM_IDX" value=""/></constants>)";

class Bars : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        std::string parameters;
        for (int id = 0; id < 64; ++id)
            parameters += "<param name=\"B" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
        Parameters(parameters);
    }

    static std::string Ids(int count)
    {
        return R"(multi-param="PARAM_IDX" param-idx-min="0" param-idx-max=")" + std::to_string(count - 1) + "\"";
    }

    // 16 bars of 20 × 100 pixels by default.
    Histogram& Bars16(const std::string& attributes = "", int count = 16)
    {
        NewView();
        EXPECT_TRUE(BuildView(kConstants, R"(<histogram title="H" x="0" y="0" w="320" h="100" fg-color="ffffffff"
            bg-color="ff000000" )" + Ids(count) +
                                              " " + attributes + "/>"));
        auto* histogram = Find<Histogram>("H");
        EXPECT_NE(histogram, nullptr);
        return *histogram;
    }

    // n steps on 400 × 200: left margin 16, step area from 28, header 20.
    StepSequencer& Sequencer(int steps)
    {
        NewView();
        EXPECT_TRUE(BuildView(kConstants, R"(<step-sequencer title="S" x="0" y="0" w="400" h="200" max-step=")" +
                                              std::to_string(steps) + R"(" off-color="ff0000ff" accent-color="ffff0000"
            current-color="ff00ff00" step-bg-color="ff202020" length-over-color="ffffff00" current-text-color="ff000000" )" +
                                              Ids(3 * steps + 2) + "/>"));
        auto* sequencer = Find<StepSequencer>("S");
        EXPECT_NE(sequencer, nullptr);
        return *sequencer;
    }

    template <typename... Args>
    static void CallSlot(DeclarativeUI::Slots& component, const std::string& name, Args... arguments)
    {
        DeclarativeUI::SignalSlotEntry entry;
        ASSERT_TRUE(component.GetSlot(name, entry)) << name;
        boost::any_cast<DeclarativeUI::SlotFunction<Args...>>(entry.value)(arguments...);
    }

    static std::vector<float> Values(int first, int count)
    {
        std::vector<float> values;
        for (int id = first; id < first + count; ++id)
            values.push_back(Parameter(id));
        return values;
    }

    // A press, one drag step and the release.
    static void Stroke(juce::Component& component, juce::Point<float> from, juce::Point<float> to,
                       juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
    {
        component.mouseDown(nrv::test::MouseAt(component, from.x, from.y, modifiers));
        juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Time now = juce::Time::getCurrentTime();
        const juce::MouseEvent drag(source, to, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                                    from, now, 1, false);
        component.mouseDrag(drag);
        component.mouseUp(drag);
    }

    // The centre of bar `index` (from 0) at height `value`, on a 16-bar histogram.
    static juce::Point<float> BarPoint(int index, float value)
    {
        return {20.0f * static_cast<float>(index) + 10.0f, (1.0f - value) * 100.0f};
    }
};

void ExpectValues(const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_GE(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5) << "bar " << i + 1;
}
} // namespace

// The value slots write every bar to its parameter and show it at once, locks or not.
TEST_F(Bars, HistogramValueSlotsWriteEveryBar)
{
    Histogram& histogram = Bars16();
    struct Case
    {
        const char* slot;
        std::vector<float> firstSix;
    };
    const Case cases[] = {
        {"SineHarmonics", {1, 0, 0, 0, 0, 0}},
        {"SawtoothHarmonics", {1, 1.0f / 2, 1.0f / 3, 1.0f / 4, 1.0f / 5, 1.0f / 6}},
        {"TriangleHarmonics", {1, 0, 1.0f / 9, 0, 1.0f / 25, 0}},
        {"SquareHarmonics", {1, 0, 1.0f / 3, 0, 1.0f / 5, 0}},
        {"TrianglePhases", {0, 0, 0.5f, 0, 0, 0}},
        {"Reset", {0, 0, 0, 0, 0, 0}},
    };
    // Only bars 1, 2, 4, 8 and 16 are open to the mouse.
    CallSlot(histogram, "SwitchRestriction", 3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slot);
        CallSlot(histogram, c.slot);
        ExpectValues(Values(0, 16), c.firstSix);
        ExpectValues(histogram.GetBarValues(), c.firstSix);
    }
    CallSlot(histogram, "TrianglePhases");
    EXPECT_FLOAT_EQ(Parameter(6), 0.5f);
    EXPECT_FLOAT_EQ(Parameter(10), 0.5f);
    EXPECT_FLOAT_EQ(Parameter(7), 0.0f);
}

// Which bars each restriction leaves open to the mouse.
TEST_F(Bars, HistogramRestrictionsLockTheOtherBars)
{
    Histogram& histogram = Bars16();
    struct Case
    {
        int mode;
        std::vector<int> open; // bar numbers from 1
    };
    const Case cases[] = {
        {1, {1, 3, 5, 7, 9, 11, 13, 15}},
        {2, {2, 4, 6, 8, 10, 12, 14, 16}},
        {3, {1, 2, 4, 8, 16}},
        {4, {3, 6, 12}},
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        CallSlot(histogram, "SwitchRestriction", c.mode);
        std::vector<int> open;
        for (int i = 0; i < 16; ++i)
            if (!histogram.IsBarLocked(i))
                open.push_back(i + 1);
        EXPECT_EQ(open, c.open);

        // The pencil across every bar writes only the open ones.
        CallSlot(histogram, "Reset");
        for (int i = 0; i < 16; ++i)
            Stroke(histogram, BarPoint(i, 0.5f), BarPoint(i, 0.5f));
        for (int i = 0; i < 16; ++i)
        {
            const bool isOpen = std::find(c.open.begin(), c.open.end(), i + 1) != c.open.end();
            EXPECT_FLOAT_EQ(Parameter(i), isOpen ? 0.5f : 0.0f) << i + 1;
        }
    }
}

// The line, eraser and scale tools, and tool 4 choosing by the modifiers.
TEST_F(Bars, HistogramTools)
{
    Histogram& histogram = Bars16();
    CallSlot(histogram, "SwitchTool", 1);
    // From bar 10 at 0.2 back to bar 2 at 0.8: bars 2 … 10 on the straight line from 0.8 to 0.2.
    Stroke(histogram, BarPoint(9, 0.2f), BarPoint(1, 0.8f));
    for (int d = 0; d <= 8; ++d)
        EXPECT_NEAR(Parameter(1 + d), 0.8f - 0.6f * static_cast<float>(d) / 8.0f, 1e-5) << d;
    EXPECT_FLOAT_EQ(Parameter(0), 0.0f);
    EXPECT_FLOAT_EQ(Parameter(10), 0.0f);

    // The eraser puts bars 3 … 5 back on their base.
    CallSlot(histogram, "SwitchTool", 2);
    Stroke(histogram, BarPoint(2, 0.9f), BarPoint(4, 0.1f));
    ExpectValues(Values(0, 7), {0, 0.8f, 0, 0, 0, 0.5f, 0.425f});

    // The scale tool dragged up by the full height doubles every bar off its base, up to 1.
    CallSlot(histogram, "SquareHarmonics");
    CallSlot(histogram, "SwitchTool", 3);
    Stroke(histogram, {100.0f, 100.0f}, {100.0f, 0.0f});
    ExpectValues(Values(0, 6), {1, 0, 2.0f / 3, 0, 2.0f / 5, 0});
    ExpectValues(histogram.GetBarValues(), {1, 0, 2.0f / 3, 0, 2.0f / 5, 0});

    // Tool 4: the right button erases, shift draws lines, nothing draws with the pencil.
    CallSlot(histogram, "SwitchTool", 4);
    Stroke(histogram, BarPoint(2, 0.5f), BarPoint(2, 0.5f), juce::ModifierKeys::rightButtonModifier);
    EXPECT_FLOAT_EQ(Parameter(2), 0.0f);
    Stroke(histogram, BarPoint(7, 0.3f), BarPoint(7, 0.3f));
    EXPECT_NEAR(Parameter(7), 0.3f, 1e-5);
    Stroke(histogram, BarPoint(8, 0.0f), BarPoint(10, 1.0f),
           juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    ExpectValues(Values(8, 3), {0, 0.5f, 1});

    // Outside the widget the pointer is clamped onto the last bar and the full height.
    CallSlot(histogram, "SwitchTool", 0);
    Stroke(histogram, {900.0f, -50.0f}, {900.0f, -50.0f});
    EXPECT_FLOAT_EQ(Parameter(15), 1.0f);
}

// With "shift" 0.5 the drawn value shows while the parameter holds it half a turn on; a full bar
// wraps to 0 in the parameter and stays full on screen.
TEST_F(Bars, HistogramShiftMovesTheWrittenValue)
{
    Histogram& histogram = Bars16(R"(shift="0.5")");
    Stroke(histogram, BarPoint(0, 0.25f), BarPoint(0, 0.25f));
    EXPECT_FLOAT_EQ(Parameter(0), 0.75f);
    EXPECT_FLOAT_EQ(histogram.GetBarValues()[0], 0.25f);

    Stroke(histogram, BarPoint(1, 0.6f), BarPoint(1, 1.0f));
    EXPECT_FLOAT_EQ(Parameter(1), 0.5f);
    EXPECT_FLOAT_EQ(histogram.GetBarValues()[1], 1.0f);

    SetParameter(2, 0.75f);
    EXPECT_FLOAT_EQ(histogram.GetBarValues()[2], 0.25f);
    SetParameter(0, 0.5f);
    EXPECT_FLOAT_EQ(histogram.GetBarValues()[0], 1.0f);
}

// The animation shows the bars growing from their base and writes nothing; a second start is
// ignored and a parameter change retargets its bar.
TEST_F(Bars, HistogramAnimationGrowsTheShownBarsOnly)
{
    Histogram& histogram = Bars16();
    const auto triggered = nrv::test::RecordSignal<>(histogram, "AnimationTriggered");
    CallSlot(histogram, "SawtoothHarmonics");
    CallSlot(histogram, "Animate");
    EXPECT_EQ(triggered->size(), 1u);
    EXPECT_TRUE(histogram.isTimerRunning());
    ExpectValues(histogram.GetBarValues(), std::vector<float>(16, 0.0f));

    histogram.timerCallback();
    histogram.timerCallback();
    histogram.timerCallback();
    CallSlot(histogram, "Animate");
    EXPECT_EQ(triggered->size(), 1u);
    EXPECT_EQ(histogram.GetAnimationStep(), 3);
    EXPECT_GT(histogram.GetBarValues()[0], 0.0f);
    EXPECT_LT(histogram.GetBarValues()[0], 1.0f);

    SetParameter(1, 0.9f);
    EXPECT_EQ(histogram.GetAnimationStep(), 0);
    EXPECT_FLOAT_EQ(histogram.GetTargetValues()[1], 0.9f);
    for (int tick = 0; tick < 40 && histogram.isTimerRunning(); ++tick)
        histogram.timerCallback();
    EXPECT_FALSE(histogram.isTimerRunning());
    std::vector<float> expected{1, 0.9f};
    for (int n = 3; n <= 16; ++n)
        expected.push_back(1.0f / static_cast<float>(n));
    ExpectValues(histogram.GetBarValues(), expected);
    expected[1] = 0.9f;
    ExpectValues(Values(0, 16), expected);
    EXPECT_FLOAT_EQ(Parameter(2), 1.0f / 3);
}

// Signed bars grow from the middle: 0.5 draws nothing, 1 reaches the top, 0 the bottom; a locked
// bar is drawn at half strength.
TEST_F(Bars, HistogramSignedBarsDrawFromTheMiddle)
{
    Histogram& histogram = Bars16(R"(signed="1" bars-count="4")", 4);
    EXPECT_FLOAT_EQ(histogram.GetBaseValue(), 0.5f);
    SetParameter(0, 0.5f);
    SetParameter(1, 1.0f);
    SetParameter(2, 0.0f);
    SetParameter(3, 0.0f);
    CallSlot(histogram, "SwitchRestriction", 2); // bar 4 stays open, bar 3 is locked
    const juce::Image image = Paint(histogram);
    const auto red = [&](int bar, int y) { return image.getPixelAt(80 * bar + 40, y).getRed(); };
    const int faint = red(0, 20);
    EXPECT_LT(faint, 40);
    EXPECT_GT(faint, 10);
    EXPECT_EQ(red(0, 45), faint);
    EXPECT_EQ(red(0, 55), faint);
    EXPECT_EQ(red(1, 1), 255);
    EXPECT_EQ(red(1, 49), 255);
    EXPECT_EQ(red(1, 70), faint);
    // Half strength over the faint column.
    EXPECT_NEAR(red(2, 99), 128 + faint / 2, 3);
    EXPECT_EQ(red(3, 99), 255);
    EXPECT_EQ(red(3, 60), 255);
    EXPECT_EQ(red(3, 30), faint);
    // The base line across the middle.
    EXPECT_EQ(image.getPixelAt(79, 50).getRed(), 255);
}

// Without a size the pointer selects the first bar at height 0 instead of dividing by zero.
TEST_F(Bars, HistogramWithoutSizeMapsThePointerToTheFirstBar)
{
    SetParameter(0, 0.7f);
    SetParameter(1, 0.7f);
    Histogram histogram("Empty", builder.get(), {0, 1}, 2, false, 0.0f);
    Stroke(histogram, {50.0f, 50.0f}, {80.0f, 10.0f});
    EXPECT_FLOAT_EQ(Parameter(0), 0.0f);
    EXPECT_FLOAT_EQ(Parameter(1), 0.7f);
}

TEST_F(Bars, HistogramRefusesBadAttributes)
{
    const std::pair<std::string, const char*> cases[] = {
        {Ids(15), "Histogram: The number of bars is different from the number of parameters"},
        {R"(bars-count="0" param="0")", "Invalid value 0 for attribute bars-count in node histogram"},
        {Ids(16) + R"( shift="half")", "invalid stof argument"},
        {Ids(16) + R"( shift="1e99")", "stof argument out of range"},
    };
    for (const auto& [attributes, error] : cases)
    {
        SCOPED_TRACE(attributes);
        NewView();
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(BuildView(kConstants, R"(<histogram title="H" x="0" y="0" w="320" h="100" )" + attributes + "/>"));
        EXPECT_EQ(Find<Histogram>("H"), nullptr);
        EXPECT_EQ(log.Count(error), 1);
    }
}

// What the sequencer shows is read back from its parameters.
TEST_F(Bars, SequencerReadsItsParameters)
{
    StepSequencer& sequencer = Sequencer(4);
    // Ids: 0 … 3 values, 4 current step, 5 … 8 joins, 9 … 12 accents, 13 length.
    struct Case
    {
        float current, length;
        std::vector<float> joins, accents;
        int currentStep, lengthIndex;
        std::vector<int> joinFlags, accentFlags;
    };
    const Case cases[] = {
        {0.6f, 1.0f, {0.49f, 0.5f, 1.0f, 0.0f}, {1.0f, 0.2f, 0.5f, 0.7f}, 2, 3, {0, 1, 1, 0}, {1, 0, 1, 1}},
        {1.0f, 0.0f, {0, 0, 0, 0}, {0, 0, 0, 0}, 3, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {0.0f, 0.5f, {1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 0.25f}, 0, 2, {1, 1, 1, 1}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.current);
        SetParameter(4, c.current);
        SetParameter(13, c.length);
        for (int i = 0; i < 4; ++i)
        {
            SetParameter(5 + i, c.joins[static_cast<std::size_t>(i)]);
            SetParameter(9 + i, c.accents[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(sequencer.GetCurrentStep(), c.currentStep);
        EXPECT_EQ(sequencer.GetLengthIndex(), c.lengthIndex);
        EXPECT_EQ(sequencer.GetJoins(), c.joinFlags);
        EXPECT_EQ(sequencer.GetAccents(), c.accentFlags);
    }

    // Length 0: only step 0 has a bar and a coloured header.
    SetParameter(4, 0.99f);
    SetParameter(13, 0.0f);
    for (int i = 0; i < 4; ++i)
        SetParameter(i, 1.0f);
    const juce::Image image = Paint(sequencer);
    const int top = sequencer.GetStepTop();
    const auto at = [&](int step, int y)
    { return image.getPixelAt(sequencer.CellX(step) + sequencer.CellWidth(step) / 2, y); };
    EXPECT_EQ(at(0, top + 40), juce::Colour(0xff0000ff));
    EXPECT_EQ(at(1, top + 40), juce::Colour(0xff202020));
    // Headers, away from the centred numbers and the length outline.
    EXPECT_EQ(image.getPixelAt(sequencer.CellX(0) + 5, 10), juce::Colour(0xffffff00));
    EXPECT_EQ(image.getPixelAt(sequencer.CellX(1) + 5, 10), juce::Colour(0xff0000ff));
}

// The line tool, the centring tool, and the two tools that write every step and leave the mouse
// without effect.
TEST_F(Bars, SequencerTools)
{
    StepSequencer& sequencer = Sequencer(8);
    const float left = static_cast<float>(sequencer.GetLeftMargin());
    const float width = sequencer.GetStepWidth();
    const float top = static_cast<float>(sequencer.GetStepTop());
    const auto stepX = [&](int step) { return left + width * (static_cast<float>(step) + 0.5f); };

    CallSlot(sequencer, "selectCurrentTool", 1);
    // From step 2 at the top to below step 6's bottom: the pointer end is clamped.
    Stroke(sequencer, {stepX(2), top}, {stepX(6), 260.0f});
    ExpectValues(Values(2, 5), {1.0f, 0.75f, 0.5f, 0.25f, 0.0f});

    CallSlot(sequencer, "selectCurrentTool", 2);
    Stroke(sequencer, {stepX(0), 150.0f}, {stepX(0), 150.0f});
    EXPECT_FLOAT_EQ(Parameter(0), 0.5f);

    CallSlot(sequencer, "selectCurrentTool", 0);
    Stroke(sequencer, {stepX(7), top + 43.0f}, {stepX(7), top + 43.0f});
    EXPECT_NEAR(Parameter(7), (172.0f - 43.0f) / 172.0f, 1e-5);

    CallSlot(sequencer, "selectCurrentTool", 4);
    ExpectValues(sequencer.GetStepValues(), std::vector<float>(8, 0.5f));
    Stroke(sequencer, {stepX(3), top}, {stepX(3), top});
    EXPECT_FLOAT_EQ(Parameter(3), 0.5f);

    CallSlot(sequencer, "selectCurrentTool", 3);
    bool differ = false;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_GE(Parameter(i), 0.0f);
        EXPECT_LT(Parameter(i), 1.0f);
        differ = differ || Parameter(i) != Parameter(0);
        EXPECT_FLOAT_EQ(sequencer.GetStepValues()[static_cast<std::size_t>(i)], Parameter(i));
    }
    EXPECT_TRUE(differ);
    EXPECT_EQ(sequencer.GetTool(), 3);
}

// A drag is bracketed by an edit start and end on every step; a press left of the margin or above
// the step area does nothing.
TEST_F(Bars, SequencerEditsAreBracketedAndStayInTheStepArea)
{
    nrv::test::WidgetParameters store;
    DeclarativeUI::SmartComponent owner("Owner");
    nrv::test::WidgetTestBuilder generator(&owner, store);
    std::vector<int> ids;
    for (int id = 0; id < 3 * 4 + 2; ++id)
        ids.push_back(100 + id);
    StepSequencerAttributes attributes;
    attributes.maxStep = 4;
    StepSequencer sequencer("Seq", attributes, &generator, ids);
    sequencer.setSize(400, 200);

    sequencer.mouseDown(nrv::test::MouseAt(sequencer, 10.0f, 100.0f));
    sequencer.mouseDown(nrv::test::MouseAt(sequencer, 200.0f, 20.0f));
    EXPECT_EQ(store.begins, 0);
    EXPECT_TRUE(store.writes.empty());

    Stroke(sequencer, {100.0f, 114.0f}, {300.0f, 114.0f});
    EXPECT_EQ(store.begins, 4);
    EXPECT_EQ(store.ends, 4);
    EXPECT_EQ(store.writes, (std::vector<std::string>{"100=0.5", "102=0.5"}));
}

TEST_F(Bars, SequencerRefusesTooFewStepsOrParameters)
{
    const std::pair<std::string, const char*> cases[] = {
        {R"(max-step="16" )" + Ids(49), "Invalid number of parameters, missing lenght param"},
        {R"(max-step="1" )" + Ids(5), "Invalid number of steps, must be at least 2"},
        {Ids(8), "Invalid number of steps, must be at least 2"},
    };
    for (const auto& [attributes, error] : cases)
    {
        SCOPED_TRACE(attributes);
        NewView();
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(
            BuildView(kConstants, R"(<step-sequencer title="S" x="0" y="0" w="400" h="200" )" + attributes + "/>"));
        EXPECT_EQ(Find<StepSequencer>("S"), nullptr);
        EXPECT_EQ(log.Count(error), 1);
    }
    NewView();
    EXPECT_TRUE(BuildView(kConstants,
                          R"(<step-sequencer title="S" x="0" y="0" w="400" h="200" max-step="16" )" + Ids(50) + "/>"));
}
