/*
 * Drives a small curve view and a curve editor through parameter writes, slot calls and
 * constructed mouse events, then checks samples, paths, undo steps and pixels. All data passes
 * through one shared registry: a test writes a block of floats under an id, the bound widget
 * rebuilds itself, and the editor commits its strokes to the same block, where the test reads them
 * back. A widget is bound to its parameters by role name when it is built. The curve's arrival
 * also updates tracking and remanence, so several tests write it after the other values.
 */
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/widgets/extended/CurveEditor.h"
#include "uilibrary/widgets/extended/CurveSmallView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// These ids appear again as plain text in CurveParameterFile, so a change here needs the same
// change there.
constexpr int kCurveId = 70;
constexpr int kRemanenceId = 71;
constexpr int kQuantizationId = 72;
constexpr int kTrackingId = 73;
constexpr int kActiveId = 74;
constexpr int kSamples = 48;

// The curve, its remanence, an eight-step quantization, the tracking value and the active switch.
std::string CurveParameterFile()
{
    return std::string(nrv::test::ExtendedParameterFile()) +
           R"(<param name="CurveData" paramid="70"/><param name="RemanenceData" paramid="71"/>
              <param name="Quant" paramid="72"><item from="0" to="7"/></param>
              <param name="Track" paramid="73"/><param name="Act" paramid="74"/>)";
}

std::string Role(int id, const std::string& role)
{
    return R"(<multiple_params param=")" + std::to_string(id) + R"(" title=")" + role + R"("/>)";
}

void SetFloats(int id, const std::vector<float>& values)
{
    // SetData counts in bytes, hence the multiplication. A widget bound to the id has reacted by
    // the time the call returns, so tests can check it on the next line.
    BasicParametersDescriptors::GetInstance()->SetData(id, values.data(), values.size() * sizeof(float), true);
}

std::vector<float> Floats(int id)
{
    // The result is a copy, so one taken before a stroke still holds the old curve afterwards. An
    // unknown id or a parameter without a block gives an empty vector, which the size checks in
    // the tests catch.
    const ParameterDescriptor* descriptor = BasicParametersDescriptors::GetInstance()->FindDescriptor(id);
    std::vector<float> values;
    if (descriptor == nullptr || descriptor->GetData() == nullptr)
        return values;
    values.resize(descriptor->GetDataSize() / sizeof(float));
    std::memcpy(values.data(), descriptor->GetData(), values.size() * sizeof(float));
    return values;
}

// The y of every line-to of a path, in order.
std::vector<float> LineYs(const juce::Path& path)
{
    // For a line-to, x1 and y1 hold its end point. The start of the sub-path is left out; the
    // view's path has one line-to per sample, so this gives one y per sample.
    std::vector<float> ys;
    juce::Path::Iterator it(path);
    while (it.next())
        if (it.elementType == juce::Path::Iterator::lineTo)
            ys.push_back(it.y1);
    return ys;
}

float DiscreteValue(int index)
{
    // The middle of one of eight equal steps: index 1 gives 1.5 / 8 = 0.1875. Staying half a step
    // away from the borders keeps rounding from choosing a neighbour.
    return (static_cast<float>(index) + 0.5f) / 8.0f;
}

class CurveViewTest : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        Parameters(CurveParameterFile());
    }

    template <typename Widget>
    Widget* BuildWidget(const std::string& element, const std::string& roles, const std::string& attributes = "")
    {
        const bool built = Build("<" + element + R"( title="C" x="0" y="0" w="376" h="200" )" + attributes + ">" +
                                 roles + "</" + element + ">");
        EXPECT_TRUE(built);
        auto* widget = Find<Widget>("C");
        EXPECT_NE(widget, nullptr);
        return widget;
    }
};

using CurveSmallViewTest = CurveViewTest;

TEST_F(CurveSmallViewTest, QuantizationHoldsEachStepFromItsFirstSample)
{
    // A rising ramp from 0 to 0.94 has a different value at each sample, so a wrong held index
    // shows up as a wrong y.
    std::vector<float> curve(kSamples);
    for (int i = 0; i < kSamples; ++i)
        curve[static_cast<std::size_t>(i)] = static_cast<float>(i) / 50.0f;
    auto* view = BuildWidget<CurveSmallView>("curve-small-view",
                                             Role(kCurveId, "Curve") + Role(kQuantizationId, "Quantization"));
    ASSERT_NE(view, nullptr);
    SetFloats(kCurveId, curve);
    // Samples per hold for the eight settings. Dividing 48 by them gives 48, 16, 12, 8, 6, 4, 3
    // and 2 steps, with no remainder.
    const int holds[8] = {1, 3, 4, 6, 8, 12, 16, 24};
    for (int index = 0; index < 8; ++index)
    {
        SCOPED_TRACE(index);
        SetParameter(kQuantizationId, DiscreteValue(index));
        const std::vector<float> ys = LineYs(view->GetCurvePath());
        ASSERT_EQ(ys.size(), static_cast<std::size_t>(kSamples));
        for (int i = 0; i < kSamples; ++i)
        {
            // Integer division cuts down to the start of the hold: with a hold of 3, sample 5
            // gives 5 / 3 = 1, and 1 × 3 = 3.
            const int held = (i / holds[index]) * holds[index];
            EXPECT_EQ(view->HeldIndex(i), held) << i;
            EXPECT_EQ(ys[static_cast<std::size_t>(i)], view->ScreenY(curve[static_cast<std::size_t>(held)])) << i;
        }
    }
    SetParameter(kQuantizationId, DiscreteValue(1));
    EXPECT_EQ(view->GetQuantSteps(), 16);
    for (int i : {0, 1, 2})
        EXPECT_EQ(view->HeldIndex(i), 0);
    for (int i : {3, 4, 5})
        EXPECT_EQ(view->HeldIndex(i), 3);
}

TEST_F(CurveSmallViewTest, TrackingAgesFollowThePlayPosition)
{
    // Each run starts stopped at sample 24 with every age 0 (the curve's arrival updates once).
    struct Range
    {
        int from;
        int to;
        int age;
    };
    struct Case
    {
        const char* name;
        std::vector<float> values;
        int direction;
        int position;
        std::vector<Range> ages;
    };
    // The value carries direction and place: near 100 is forward, near -100 backward, near 0
    // stopped. The rest after taking off the 100, r from -1 to 1, gives sample (r + 1) × 23.5,
    // rounded: 100.5 gives 35.25, so 35. A move sets the samples it passes to age 0 and ages the
    // others by one. In "forward wrap", going from 35 to 0 passes 35 to 47; samples 24 to 34,
    // fresh from the first move, become 1 and the others 2. Stopping sets all ages to 0.
    const std::vector<Case> cases = {
        {"forward", {100.5f}, 1, 35, {{0, 23, 1}, {24, 35, 0}, {36, 47, 1}}},
        {"forward wrap", {100.5f, 99.0f}, 1, 0, {{0, 23, 2}, {24, 34, 1}, {35, 47, 0}}},
        {"backward", {-101.0f}, -1, 0, {{0, 24, 0}, {25, 47, 1}}},
        {"backward wrap", {-99.5f}, -1, 35, {{0, 23, 0}, {24, 34, 1}, {35, 47, 0}}},
        {"stopped", {100.5f, 0.5f}, 0, 35, {{0, 47, 0}}},
        {"far out", {1.0e9f, -1.0e9f, std::numeric_limits<float>::quiet_NaN()}, 0, 24, {{0, 47, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewView();
        // Set before the build, so the view loads stopped at 23.5, rounded to sample 24, and not
        // at the value the previous row ended with.
        SetParameter(kTrackingId, 0.0f);
        auto* view =
            BuildWidget<CurveSmallView>("curve-small-view", Role(kCurveId, "Curve") + Role(kTrackingId, "Tracking"));
        ASSERT_NE(view, nullptr);
        SetFloats(kCurveId, std::vector<float>(kSamples, 0.0f));
        ASSERT_EQ(view->GetTrackPos(), 24);
        for (float value : c.values)
            SetParameter(kTrackingId, value);
        EXPECT_EQ(view->GetTrackDirection(), c.direction);
        EXPECT_EQ(view->GetTrackPos(), c.position);
        const std::vector<int>& ages = view->GetAges();
        ASSERT_EQ(ages.size(), static_cast<std::size_t>(kSamples));
        for (const Range& r : c.ages)
            for (int i = r.from; i <= r.to; ++i)
                EXPECT_EQ(ages[static_cast<std::size_t>(i)], r.age) << i;
    }
}

TEST_F(CurveSmallViewTest, TrackingGradientStopsInsideLongFadingRuns)
{
    auto* view =
        BuildWidget<CurveSmallView>("curve-small-view", Role(kCurveId, "Curve") + Role(kTrackingId, "Tracking"));
    ASSERT_NE(view, nullptr);
    SetFloats(kCurveId, std::vector<float>(kSamples, 0.0f));
    // Step forward one sample at a time: the passed samples fade behind the position.
    for (int pos = 0; pos < kSamples; ++pos)
        SetParameter(kTrackingId, 100.0f + static_cast<float>(pos) / 23.5f - 1.0f);
    ASSERT_EQ(view->GetTrackPos(), kSamples - 1);
    const juce::ColourGradient& gradient = view->GetTrackingGradient();
    std::vector<double> stops;
    for (int i = 0; i < gradient.getNumColours(); ++i)
        stops.push_back(gradient.getColourPosition(i));
    // Stop positions run from 0 to 1, so a difference times 48 is a distance in samples. A long
    // fading run therefore needs stops within it, at most 11.5 samples apart.
    for (std::size_t i = 1; i < stops.size(); ++i)
        EXPECT_LE((stops[i] - stops[i - 1]) * kSamples, 11.5) << i;

    SetParameter(kTrackingId, 0.5f);
    const juce::ColourGradient& plain = view->GetTrackingGradient();
    ASSERT_EQ(plain.getNumColours(), 2);
    EXPECT_EQ(plain.getColour(0).getAlpha(), 255);
    EXPECT_EQ(plain.getColour(1).getAlpha(), 255);
}

TEST_F(CurveSmallViewTest, ShortCurveBlocksLogAndLeaveTheCurveEmpty)
{
    auto* view = BuildWidget<CurveSmallView>("curve-small-view", Role(kCurveId, "Curve"));
    ASSERT_NE(view, nullptr);
    for (std::size_t size = 0; size <= 3; ++size)
    {
        SCOPED_TRACE(size);
        // A valid block comes first in each round, so the empty path afterwards is the doing of
        // the short one, whose 0 to 3 bytes are less than one float. The log is captured after it
        // for the same reason.
        SetFloats(kCurveId, std::vector<float>(8, 0.5f));
        ASSERT_FALSE(view->GetCurvePath().isEmpty());
        nrv::test::CapturedLogLines log("parameters error\n");
        const unsigned char bytes[3] = {1, 2, 3};
        BasicParametersDescriptors::GetInstance()->SetData(kCurveId, bytes, size, true);
        // The registry keeps no block of no bytes.
        if (size == 0)
        {
            EXPECT_EQ(log.Count("Data not found for parameter"), 1);
        }
        else
        {
            EXPECT_EQ(log.Count("Data number incorrect CurveData"), 1);
        }
        EXPECT_TRUE(view->GetCurvePath().isEmpty());
    }
}

TEST_F(CurveSmallViewTest, RolesAreCheckedByName)
{
    {
        nrv::test::CapturedLogLines log("parameters error\n");
        // An unknown role costs a log line but not the view. In the next block, the missing Curve
        // role makes the whole build fail.
        auto* view = BuildWidget<CurveSmallView>("curve-small-view", Role(kCurveId, "Curve") + Role(0, "Cutoff"));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(log.Count("Invalid param name for curve view"), 1);
        EXPECT_EQ(view->GetColour(), juce::Colours::white);
    }
    NewView();
    {
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(Build(R"(<curve-small-view title="C" x="0" y="0" w="376" h="200">)" +
                           Role(kTrackingId, "Tracking") + "</curve-small-view>"));
        EXPECT_EQ(log.Count("An IViewControlled does not have its IParameterController param_id -1"), 1);
    }
    NewView();
    // The digits are alpha, red, green and blue in hex. The trail keeps the alpha and moves each
    // colour part towards white: red 16 becomes 255 - 239 / 1.4 = 84.3, cut to 84.
    auto* red = BuildWidget<CurveSmallView>("curve-small-view", Role(kCurveId, "Curve"), R"(color="80102030")");
    ASSERT_NE(red, nullptr);
    const juce::Colour trail = red->GetTrailColour();
    EXPECT_EQ(trail.getAlpha(), 0x80);
    EXPECT_EQ(trail.getRed(), static_cast<int>(255 - (255 - 0x10) / 1.4));
    EXPECT_EQ(trail.getGreen(), static_cast<int>(255 - (255 - 0x20) / 1.4));
    EXPECT_EQ(trail.getBlue(), static_cast<int>(255 - (255 - 0x30) / 1.4));
}

// Two rows of remanence with two entries each: the first voice at 0, the second at 30 having come
// from 20.
std::vector<float> Remanence(float firstHead, float secondHead, float secondPast)
{
    // Entries 0 and 1 are the head and past of the first voice, 2 and 3 those of the second; the
    // rest stay at -1, which draws nothing. Were the first voice drawn in spite of a head at 0, it
    // would stretch the bounds that the tests measure to the left.
    std::vector<float> rows(64, -1.0f);
    rows[0] = firstHead;
    rows[1] = 5.0f;
    rows[2] = secondHead;
    rows[3] = secondPast;
    return rows;
}

TEST_F(CurveSmallViewTest, VoiceAtStartDrawsNoDotOrTrail)
{
    auto* view =
        BuildWidget<CurveSmallView>("curve-small-view", Role(kCurveId, "Curve") + Role(kRemanenceId, "Remanence"));
    ASSERT_NE(view, nullptr);
    SetFloats(kRemanenceId, Remanence(0.0f, -1.0f, 0.0f));
    SetFloats(kCurveId, std::vector<float>(kSamples, 0.0f));
    EXPECT_TRUE(view->GetHeadDots().isEmpty());
    ASSERT_EQ(view->GetTrails().size(), 2u);
    EXPECT_TRUE(view->GetTrails()[1].isEmpty());

    SetFloats(kRemanenceId, Remanence(0.0f, 30.0f, 20.0f));
    const float scale = 376.0f / kSamples;
    // Sample 30 lies at 30 × 7.83 = 235, and the trail starts at 20 × 7.83 = 156.7. The bounds
    // cover all dots, so this match also shows that the first voice adds none.
    EXPECT_NEAR(view->GetHeadDots().getBounds().getCentreX(), 30.0f * scale, 0.01f);
    const juce::Rectangle<float> trail = view->GetTrails()[1].getBounds();
    EXPECT_NEAR(trail.getX(), 20.0f * scale, 0.01f);
    EXPECT_NEAR(trail.getRight(), 30.0f * scale, 0.01f);
}

// A bound Remanence parameter without a block is reported where the view reads it, and draws nothing.
TEST_F(CurveSmallViewTest, AMissingRemanenceBlockIsLoggedWhereItIsRead)
{
    auto* view =
        BuildWidget<CurveSmallView>("curve-small-view", Role(kCurveId, "Curve") + Role(kRemanenceId, "Remanence"));
    ASSERT_NE(view, nullptr);
    nrv::test::CapturedLogLines log("parameters error\n");
    // Nothing has been written under the remanence id. The curve's arrival makes the view read
    // that block as well, and there it finds it missing.
    SetFloats(kCurveId, std::vector<float>(kSamples, 0.0f));
    EXPECT_EQ(log.Count("Data not found for parameter"), 1);
    EXPECT_EQ(log.Count("[ Velmora::JuceVelmoraLib::CurveSmallView::UpdateRemanence ] Data not found for parameter"),
              1);
    EXPECT_TRUE(view->GetTrails().empty());
    EXPECT_TRUE(view->GetHeadDots().isEmpty());
}

TEST_F(CurveSmallViewTest, InactiveTrackingDrawsOnlyTheTrails)
{
    auto* view = BuildWidget<CurveSmallView>("curve-small-view",
                                             Role(kCurveId, "Curve") + Role(kRemanenceId, "Remanence") +
                                                 Role(kTrackingId, "Tracking") + Role(kActiveId, "Active"),
                                             R"(color="ffff0000")");
    ASSERT_NE(view, nullptr);
    SetParameter(kActiveId, 1.0f);
    SetFloats(kRemanenceId, Remanence(-1.0f, 10.0f, 5.0f));
    SetFloats(kCurveId, std::vector<float>(kSamples, 0.0f));
    // The trail runs from sample 5 to 10, so sample 7 lies on it and sample 40 on the curve alone.
    // Both are at value 0, halfway down at y 100.
    const int curveX = static_cast<int>(40 * 376.0f / kSamples);
    const int trailX = static_cast<int>(7 * 376.0f / kSamples);
    EXPECT_GT(Paint(*view).getPixelAt(curveX, 100).getAlpha(), 50);
    SetParameter(kActiveId, 0.0f);
    EXPECT_FALSE(view->IsActive());
    const juce::Image image = Paint(*view);
    EXPECT_EQ(image.getPixelAt(curveX, 100).getAlpha(), 0);
    EXPECT_GT(image.getPixelAt(trailX, 100).getAlpha(), 50);
}

TEST_F(CurveSmallViewTest, ChangingBlocksAndWildValuesStayInBounds)
{
    auto* view = BuildWidget<CurveSmallView>("curve-small-view",
                                             Role(kCurveId, "Curve") + Role(kRemanenceId, "Remanence") +
                                                 Role(kTrackingId, "Tracking") + Role(kQuantizationId, "Quantization"));
    ASSERT_NE(view, nullptr);
    SetFloats(kCurveId, std::vector<float>(kSamples, 0.25f));
    SetParameter(kQuantizationId, DiscreteValue(7));
    // Puts the position at 1.9 × 23.5 = 44.65, rounded to sample 45, which the ten-sample curve
    // below no longer has.
    SetParameter(kTrackingId, 100.9f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Most entries are far beyond the last sample. Among the first, 47 is valid now and out of
    // range once the curve shrinks, while a negative number, not-a-number and infinity would all
    // make bad indices if converted unchecked.
    std::vector<float> wild(32 * 3, 1.0e9f);
    wild[0] = 47.0f;
    wild[1] = -5.0f;
    wild[2] = nan;
    wild[3] = 40.0f;
    wild[4] = std::numeric_limits<float>::infinity();
    SetFloats(kRemanenceId, wild);
    // The curve shrinks after loading: the view follows the block it has now.
    SetFloats(kCurveId, {0.5f, nan, -0.5f, 2.0f, 0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
    EXPECT_EQ(view->GetSampleCount(), 10);
    EXPECT_EQ(view->GetAges().size(), 10u);
    EXPECT_LE(view->GetTrackPos(), 9);
    EXPECT_EQ(view->GetSamples()[1], 0.0f);
    SetParameter(kTrackingId, -1.0e30f);
    SetParameter(kTrackingId, nan);
    EXPECT_GE(view->GetTrackPos(), 0);
    EXPECT_LE(view->GetTrackPos(), 9);
    (void)Paint(*view);
}

class CurveDrawingTest : public CurveViewTest
{
protected:
    // A 376 × 200 editor over 48 samples: sample i lies at x 8 i, value v at y (1 − v) × 100.
    CurveEditor& Editor(const std::string& attributes = "")
    {
        auto* editor = BuildWidget<CurveEditor>("curve-editor", Role(kCurveId, "Curve"), attributes);
        EXPECT_NE(editor, nullptr);
        return *editor;
    }

    // Screen y runs downwards: value 0.5 is at y 50, 0 at 100 and -0.5 at 150. The last sample,
    // 47, falls on x 376, the right edge.
    static juce::Point<float> At(float sample, float value) { return {sample * 8.0f, (1.0f - value) * 100.0f}; }

    // The argument types are deduced from the call, and boost::any_cast needs the stored function
    // type to match exactly. An int slot must be given an int; an enum or a float would make the
    // cast throw.
    template <typename... Args>
    static void CallSlot(DeclarativeUI::Slots& component, const std::string& name, Args... arguments)
    {
        DeclarativeUI::SignalSlotEntry entry;
        ASSERT_TRUE(component.GetSlot(name, entry)) << name;
        boost::any_cast<DeclarativeUI::SlotFunction<Args...>>(entry.value)(arguments...);
    }

    static juce::MouseEvent Event(juce::Component& component, juce::Point<float> at)
    {
        // The press point and time are those of the event itself, so a drag event carries no
        // distance from the press. The editor has to remember the press from mouseDown, which is
        // why tests send down, drag and up in that order.
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                                juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                &component, now, at, now, 1, false);
    }
};

TEST_F(CurveDrawingTest, ToolsWriteTheirSegmentAndKeepItsFirstSample)
{
    struct Case
    {
        const char* name;
        int tool;
        juce::Point<float> from;
        juce::Point<float> to;
        std::function<float(int)> expected; // The committed value at sample i.
    };
    const float base = 0.25f;
    // The left end keeps the curve's value and the right end is written, whichever way the stroke
    // is drawn.
    const auto inside = [base](int from, int to, std::function<float(int)> value)
    { return [=](int i) { return i > from && i <= to ? value(i) : base; }; };
    const double e1 = 1.0 - std::exp(-1.0);
    // Straight: sample 20 lies halfway from 10 to 30, so it gets 0.5 - 10 / 20 = 0. Exponential is
    // divided by 1 - 1/e so that it reaches 1 at sample 47. Sine makes one full wave over ten
    // samples, with the end height of 0.5 as amplitude. Square is -1 up to sample 4 and 1 from 5
    // on. The eraser is the exception: it takes no height and also clears its first sample.
    const std::vector<Case> cases = {
        {"straight", 1, At(10, 0.5f), At(30, -0.5f),
         inside(10, 30, [](int i) { return 0.5f - static_cast<float>(i - 10) / 20.0f; })},
        {"straight backwards", 1, At(30, -0.5f), At(10, 0.5f),
         inside(10, 30, [](int i) { return 0.5f - static_cast<float>(i - 10) / 20.0f; })},
        {"exponential", 2, At(0, 0.0f), At(47, 1.0f),
         inside(0, 47, [e1](int i) { return static_cast<float>((1.0 - std::exp(-i / 47.0)) / e1); })},
        {"sine", 3, At(10, 0.0f), At(20, 0.5f),
         inside(10, 20, [](int i) { return static_cast<float>(std::sin((i - 10) * 6.2831855 / 10.0) * 0.5); })},
        {"square", 5, At(0, 0.0f), At(9, 1.0f), inside(0, 9, [](int i) { return i < 5 ? -1.0f : 1.0f; })},
        {"eraser", 6, At(10, 0.7f), At(30, 0.9f), [base](int i) { return i >= 10 && i <= 30 ? 0.0f : base; }},
    };
    CurveEditor& editor = Editor();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetFloats(kCurveId, std::vector<float>(kSamples, base));
        CallSlot(editor, "SetActive", c.tool);
        ASSERT_EQ(editor.GetTool(), c.tool);
        Drag(editor, c.from, c.to);
        const std::vector<float> data = Floats(kCurveId);
        ASSERT_EQ(data.size(), static_cast<std::size_t>(kSamples));
        for (int i = 0; i < kSamples; ++i)
            EXPECT_NEAR(data[static_cast<std::size_t>(i)], c.expected(i), 1e-5) << i;
    }
}

TEST_F(CurveDrawingTest, ExponentialPreviewStartsAtZeroAndCurvatureFollows)
{
    CurveEditor& editor = Editor();
    SetFloats(kCurveId, std::vector<float>(kSamples, 0.25f));
    editor.SetTool(CurveEditor::kExponential);
    editor.mouseDown(Event(editor, At(0, 0.0f)));
    editor.mouseDrag(Event(editor, At(47, 1.0f)));
    // During the drag the buffer starts with the function's own 0, whereas the commit keeps the
    // curve's 0.25 there, as the first-sample rule above demands.
    EXPECT_FLOAT_EQ(editor.GetEditBuffer()[0], 0.0f);
    EXPECT_FLOAT_EQ(editor.GetEditBuffer()[47], 1.0f);
    EXPECT_FALSE(editor.GetPreviewPath().isEmpty());
    editor.mouseUp(Event(editor, At(47, 1.0f)));
    EXPECT_EQ(editor.GetTool(), CurveEditor::kCurvature);
    // The next press goes back to the exponential tool; the drag's height bends the last segment.
    editor.mouseDown(Event(editor, At(20, 0.0f)));
    EXPECT_EQ(editor.GetTool(), CurveEditor::kExponential);
    editor.SetTool(CurveEditor::kCurvature);
    editor.ApplyTool(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(editor.GetCurvature(), 25.0f);
}

TEST_F(CurveDrawingTest, NoiseStartsAtTheCurveAndNeverRepeats)
{
    CurveEditor& editor = Editor();
    std::vector<std::vector<float>> strokes;
    for (int stroke = 0; stroke < 2; ++stroke)
    {
        SetFloats(kCurveId, std::vector<float>(kSamples, 0.25f));
        editor.SetTool(CurveEditor::kNoise);
        // The press is at height 1, far from the curve's 0.25, so sample 10 shows which of the two
        // the noise starts from. The first round checks this in the preview too, before the
        // release.
        editor.mouseDown(Event(editor, At(10, 1.0f)));
        editor.mouseDrag(Event(editor, At(20, 1.0f)));
        if (stroke == 0)
        {
            EXPECT_FLOAT_EQ(editor.GetEditBuffer()[10], 0.25f);
        }
        editor.mouseUp(Event(editor, At(20, 1.0f)));
        strokes.push_back(Floats(kCurveId));
    }
    EXPECT_NE(strokes[0], strokes[1]);
    EXPECT_FLOAT_EQ(strokes[1][10], 0.25f);
}

TEST_F(CurveDrawingTest, UndoAndRedoWalkTheCommittedStates)
{
    CurveEditor& editor = Editor();
    const std::vector<float> first(kSamples, 0.0f);
    SetFloats(kCurveId, first);
    // Loading a curve makes the first step. With none before it, Undo leaves the curve as it is.
    ASSERT_EQ(editor.GetUndoSteps().size(), 1u);
    editor.Undo();
    EXPECT_EQ(Floats(kCurveId), first);

    editor.SetTool(CurveEditor::kStraight);
    // Each stroke commits one step. Both strokes are level, so samples 11 to 20 become 0.5 and
    // then samples 31 to 40 become -0.5, which gives three distinct states to walk through.
    Drag(editor, At(10, 0.5f), At(20, 0.5f));
    const std::vector<float> second = Floats(kCurveId);
    Drag(editor, At(30, -0.5f), At(40, -0.5f));
    const std::vector<float> third = Floats(kCurveId);
    ASSERT_NE(second, first);
    ASSERT_NE(third, second);
    ASSERT_EQ(editor.GetUndoSteps().size(), 3u);

    CallSlot(editor, "Undo");
    EXPECT_EQ(Floats(kCurveId), second);
    editor.Undo();
    EXPECT_EQ(Floats(kCurveId), first);
    CallSlot(editor, "Redo");
    EXPECT_EQ(Floats(kCurveId), second);
    editor.Redo();
    EXPECT_EQ(Floats(kCurveId), third);
    // Redo right after a commit re-applies it as a duplicate entry.
    Drag(editor, At(0, 1.0f), At(5, 1.0f));
    const std::size_t steps = editor.GetUndoSteps().size();
    const std::vector<float> fourth = Floats(kCurveId);
    editor.Redo();
    EXPECT_EQ(Floats(kCurveId), fourth);
    EXPECT_EQ(editor.GetUndoSteps().size(), steps + 1);
}

TEST_F(CurveDrawingTest, UndoFromAShorterEntryCopiesOnlyItsSamples)
{
    CurveEditor& editor = Editor();
    // A curve of another length makes a step of its own, so the first step has 10 samples while
    // the store now has 48. Undo keeps the block's length: it overwrites ten samples and leaves
    // the other 38 at 0.1.
    SetFloats(kCurveId, std::vector<float>(10, 0.5f));
    SetFloats(kCurveId, std::vector<float>(kSamples, 0.1f));
    ASSERT_EQ(editor.GetUndoSteps().size(), 2u);
    editor.Undo();
    const std::vector<float> data = Floats(kCurveId);
    ASSERT_EQ(data.size(), static_cast<std::size_t>(kSamples));
    for (int i = 0; i < kSamples; ++i)
        EXPECT_FLOAT_EQ(data[static_cast<std::size_t>(i)], i < 10 ? 0.5f : 0.1f) << i;
}

TEST_F(CurveDrawingTest, ClearedDrawingFlagKeepsTheCurve)
{
    CurveEditor& editor = Editor();
    const std::vector<float> curve(kSamples, 0.25f);
    SetFloats(kCurveId, curve);
    editor.SetDrawing(false);
    for (int tool : {0, 1, 6})
    {
        editor.SetTool(tool);
        Drag(editor, At(10, 0.5f), At(30, -0.5f));
        EXPECT_EQ(Floats(kCurveId), curve) << tool;
    }
    // The flag stops the writing, not the handling of a press: the tool still changes back, and
    // the press point is still taken, with y 50 stored as the value 0.5 and not in pixels.
    editor.SetTool(CurveEditor::kCurvature);
    editor.mouseDown(Event(editor, At(10, 0.5f)));
    EXPECT_EQ(editor.GetTool(), CurveEditor::kExponential);
    EXPECT_FLOAT_EQ(editor.GetPressPoint().y, 0.5f);
}

// A notice of another bound parameter in the middle of an eraser stroke reloads the curve from the
// store: the part erased before it stays erased, and no undo step holds the curve without it.
TEST_F(CurveDrawingTest, AnEraserStrokeSurvivesNoticesOfTheOtherParameters)
{
    struct Case
    {
        const char* name;
        std::function<void()> notice;
    };
    const std::vector<Case> cases = {
        {"tracking", [] { SetParameter(kTrackingId, 0.5f); }},
        {"remanence", [] { SetFloats(kRemanenceId, Remanence(3.0f, 10.0f, 5.0f)); }},
        {"quantization", [] { SetParameter(kQuantizationId, DiscreteValue(0)); }},
    };
    const float base = 0.5f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A full restart gives each case freshly loaded parameters, so a block written by the case
        // before plays no part. Each TearDown here is followed by a SetUp, which leaves the
        // framework's final TearDown its partner.
        TearDown();
        SetUp();
        auto* editor = BuildWidget<CurveEditor>("curve-editor", Role(kCurveId, "Curve") +
                                                                    Role(kRemanenceId, "Remanence") +
                                                                    Role(kQuantizationId, "Quantization") +
                                                                    Role(kTrackingId, "Tracking"));
        ASSERT_NE(editor, nullptr);
        SetFloats(kCurveId, std::vector<float>(kSamples, base));
        ASSERT_EQ(editor->GetUndoSteps().size(), 1u);
        editor->SetTool(CurveEditor::kEraser);
        // The stroke clears 10 to 20, meets the notice and goes on to 30. The first part is the
        // one at risk: if the reload brought back a curve without it, those samples would return
        // to 0.5.
        editor->mouseDown(Event(*editor, At(10, 0.9f)));
        editor->mouseDrag(Event(*editor, At(20, 0.9f)));
        c.notice();
        editor->mouseDrag(Event(*editor, At(30, 0.9f)));
        editor->mouseUp(Event(*editor, At(30, 0.9f)));
        const std::vector<float> data = Floats(kCurveId);
        ASSERT_EQ(data.size(), static_cast<std::size_t>(kSamples));
        for (int i = 0; i < kSamples; ++i)
            EXPECT_FLOAT_EQ(data[static_cast<std::size_t>(i)], i >= 10 && i <= 30 ? 0.0f : base) << i;
        // The first step is the curve before the stroke; every later one holds what was erased.
        const auto& steps = editor->GetUndoSteps();
        ASSERT_GE(steps.size(), 2u);
        EXPECT_EQ(steps.back(), data);
        // Sample 15 was erased before the notice, so a step that still held 0.5 there would let
        // Undo bring the erased part back.
        for (std::size_t k = 1; k < steps.size(); ++k)
            EXPECT_FLOAT_EQ(steps[k][15], 0.0f) << "step " << k;
    }
}

// The curve's glow comes from an image of the committed curve with only the segment's
// surroundings stroked again; every paint must match stroking the paths themselves.
TEST_F(CurveDrawingTest, PaintsMatchTheGlowOfTheirPaths)
{
    // Curves with corners everywhere, long straight runs and steps, over fewer and more samples
    // than pixels.
    const auto wave = [](int i, int) { return 0.9f * static_cast<float>(std::sin(0.3 * i)); };
    const auto ramp = [](int i, int count) { return -0.9f + 1.8f * static_cast<float>(i) / static_cast<float>(count); };
    const auto steps = [](int i, int) { return (i / 17) % 2 != 0 ? 0.5f : -0.25f; };
    struct Case
    {
        const char* name;
        int count;
        std::function<float(int, int)> curve;
        float from;            // The sample pressed; a negative one makes no drag.
        std::vector<float> to; // The samples the pointer moves through.
        float glowSize;
    };
    // The moves mix long jumps, short steps back and crossings of the press, so the segment grows,
    // shrinks and changes sides between paints. In "one sample" the pointer never leaves sample
    // 20. With 700 or 1000 samples on 376 pixels, several samples share a column.
    const std::vector<Case> cases = {
        {"to the right", kSamples, wave, 6, {40, 41.5f, 44}, 1.0f},
        {"to the left", kSamples, wave, 41, {4, 5.5f, 2, 1}, 1.0f},
        {"close", kSamples, wave, 20, {23, 22, 24}, 1.0f},
        {"one sample", kSamples, wave, 20, {20, 20.2f}, 1.0f},
        {"across the press", kSamples, wave, 24, {30, 18, 36, 10}, 1.0f},
        {"whole width", kSamples, wave, 0, {47, 46}, 1.0f},
        {"at rest", kSamples, wave, -1, {}, 1.0f},
        {"narrow glow", kSamples, wave, 10, {14, 30, 31}, 0.2f},
        {"wide glow", kSamples, wave, 12, {40, 41}, 3.0f},
        {"straight runs", 200, ramp, 90, {150, 40, 160, 170}, 1.0f},
        {"steps", 700, steps, 350, {470, 130, 480, 690}, 2.0f},
        {"steps to the left", 1000, steps, 600, {300, 280, 20}, 1.0f},
    };
    // The reference strokes everything from the paths onto an empty image and uses nothing the
    // editor keeps between paints. The order of curve, fill and preview matters, because
    // translucent layers blend differently in another order. The width of 3, the glow factor of 50
    // and the fill's alpha of 0.3 have to equal the editor's own.
    const auto expected = [](const CurveEditor& editor)
    {
        juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g(image);
        ALookAndFeel* look = ALookAndFeel::GetInstance();
        const float glow = editor.GetGlowSize() * 50.0f;
        look->DrawGlowPath(g, editor.GetCurvePath(), 3.0f, glow, juce::Colours::white);
        g.setColour(juce::Colours::white.withAlpha(0.3f));
        g.fillPath(editor.GetFillPath());
        look->DrawGlowPath(g, editor.GetPreviewPath(), 3.0f, glow, editor.GetPreviewColour());
        return image;
    };
    // The largest difference of a colour component over the picture.
    const auto difference = [](const juce::Image& a, const juce::Image& b)
    {
        // getPixelARGB gives colours multiplied by their alpha, so the colour of a faint pixel
        // counts no more than it shows. Returning the largest difference, not a yes or no, tells
        // how far off a failure is.
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const juce::PixelARGB p = a.getPixelAt(x, y).getPixelARGB();
                const juce::PixelARGB q = b.getPixelAt(x, y).getPixelARGB();
                largest = std::max({largest, std::abs(p.getAlpha() - q.getAlpha()), std::abs(p.getRed() - q.getRed()),
                                    std::abs(p.getGreen() - q.getGreen()), std::abs(p.getBlue() - q.getBlue())});
            }
        return largest;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewView();
        CurveEditor& editor = Editor("glow-size=\"" + std::to_string(c.glowSize) + "\"");
        std::vector<float> curve(static_cast<std::size_t>(c.count));
        for (int i = 0; i < c.count; ++i)
            curve[static_cast<std::size_t>(i)] = c.curve(i, c.count);
        SetFloats(kCurveId, curve);
        editor.SetTool(CurveEditor::kStraight);
        // The width of a sample depends on the count here, so At with its fixed 8 pixels does not
        // fit: with 1000 samples it is 0.376 pixels.
        const float sampleWidth = 376.0f / static_cast<float>(c.count);
        const auto at = [sampleWidth](float sample, float value)
        { return juce::Point<float>(sample * sampleWidth, (1.0f - value) * 100.0f); };
        // The first paint of a curve strokes it, the next ones draw it from the image.
        for (int paint = 0; paint < 3; ++paint)
            EXPECT_EQ(difference(Paint(editor), expected(editor)), 0) << "before " << paint;
        if (c.from < 0.0f)
            continue;
        editor.mouseDown(Event(editor, at(c.from, 0.0f)));
        float value = 0.9f;
        for (float to : c.to)
        {
            // The sign flips with each move, so the pointer swings between y 190 and y 10. The old
            // segment has to vanish from the picture, glow included, before the new one appears
            // elsewhere.
            value = -value;
            editor.mouseDrag(Event(editor, at(to, value)));
            for (int paint = 0; paint < 2; ++paint)
                EXPECT_EQ(difference(Paint(editor), expected(editor)), 0) << "at " << to << " " << paint;
        }
        editor.mouseUp(Event(editor, at(c.to.back(), value)));
        for (int paint = 0; paint < 3; ++paint)
            EXPECT_EQ(difference(Paint(editor), expected(editor)), 0) << "released " << paint;
        // The committed curve, once a change rebuilds the paths.
        editor.OnParameterChanged(kCurveId);
        for (int paint = 0; paint < 3; ++paint)
            EXPECT_EQ(difference(Paint(editor), expected(editor)), 0) << "committed " << paint;
    }
    // Strokes of random lengths both ways over noise, steps and a ramp.
    juce::Random random(7);
    // The fixed seed makes a failure repeatable. The noise curve draws from the same generator as
    // the strokes, so one extra draw anywhere changes all that follow.
    const std::vector<std::function<float(int, int)>> curves = {
        [&random](int, int) { return random.nextFloat() * 2.0f - 1.0f; }, steps, ramp};
    // Paired with the curves by index: the noise has 200 samples, the steps 700 and the ramp 1000,
    // with glow sizes of 0.5, 1.5 and 2.5.
    const int counts[] = {200, 700, 1000};
    for (std::size_t k = 0; k < curves.size(); ++k)
    {
        SCOPED_TRACE(k);
        NewView();
        CurveEditor& editor = Editor("glow-size=\"" + std::to_string(0.5f + static_cast<float>(k)) + "\"");
        std::vector<float> curve(static_cast<std::size_t>(counts[k]));
        for (int i = 0; i < counts[k]; ++i)
            curve[static_cast<std::size_t>(i)] = curves[k](i, counts[k]);
        SetFloats(kCurveId, curve);
        editor.SetTool(CurveEditor::kStraight);
        for (int stroke = 0; stroke < 3; ++stroke)
        {
            (void)Paint(editor);
            float x = random.nextFloat() * 376.0f;
            editor.mouseDown(Event(editor, {x, 100.0f}));
            for (int step = 0; step < 5; ++step)
            {
                // Even steps move up to 100 pixels either way and odd ones up to 15, so long jumps
                // and small corrections alternate. The clamp keeps x within the 376 columns.
                x = std::clamp(x + (random.nextFloat() - 0.5f) * (step % 2 != 0 ? 30.0f : 200.0f), 0.0f, 375.0f);
                editor.mouseDrag(Event(editor, {x, random.nextFloat() * 200.0f}));
                (void)Paint(editor);
                EXPECT_EQ(difference(Paint(editor), expected(editor)), 0) << stroke << " " << step;
            }
            editor.mouseUp(Event(editor, {x, 50.0f}));
            // Rebuilds the paths from the store, so the next stroke begins on the committed curve.
            editor.OnParameterChanged(kCurveId);
        }
    }
}

TEST_F(CurveDrawingTest, DisabledEditorDrawsOnlyTheFaintCurve)
{
    CurveEditor& editor = Editor(R"(glow-size="0.2" alpha-value="1")");
    EXPECT_FLOAT_EQ(editor.GetGlowSize(), 0.2f);
    SetFloats(kCurveId, std::vector<float>(kSamples, 0.5f));
    const auto strongest = [](const juce::Image& image)
    {
        int alpha = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                alpha = std::max(alpha, static_cast<int>(image.getPixelAt(x, y).getAlpha()));
        return alpha;
    };
    // The enabled picture gives the measure: above 200 here, at most 30 once disabled. The last
    // check, for more than 0, keeps an empty picture from passing as a faint one.
    EXPECT_GT(strongest(Paint(editor)), 200);
    editor.setEnabled(false);
    const juce::Image image = Paint(editor);
    EXPECT_LE(strongest(image), 30);
    EXPECT_GT(strongest(image), 0);
}
} // namespace
