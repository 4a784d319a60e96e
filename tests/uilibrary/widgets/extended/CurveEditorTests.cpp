/*
 * Builds two pin-based curve editors from markup, moves their pins by mouse or parameter, and
 * checks pixel positions, parameters, paths and painted images. Pin k keeps its x in parameter 10
 * + 2k and its y in 11 + 2k, so a test sets these before the build where the start matters and
 * reads them again after a drag. The basic editor is tested for limits between pins, gaps and the
 * modified flag. The velocity editor is tested for its parameter count, for points spread over a
 * fixed set of pins and for markers that fade with each timer tick.
 */
#include "tests/uilibrary/widgets/extended/CurveEditorTestSupport.h"
#include "uilibrary/widgets/extended/BasicCurveEditor.h"
#include "uilibrary/widgets/extended/VelocityCurveEditor.h"

#include <gtest/gtest.h>

using namespace Velmora::JuceVelmoraLib;

namespace
{
int SubPaths(const juce::Path& path)
{
    int count = 0;
    for (juce::Path::Iterator it(path); it.next();)
        count += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
    return count;
}

// A 200 × 100 editor; a pin's left edge is 190 x and its top 90 - 90 y (truncated).
class BasicCurve : public nrv::test::CurveEditorTest
{
protected:
    // The attributes go unchanged into the opening tag, so each test brings its own quotes. Pin
    // values set before this call are the positions the pins start from; later ones move pins that
    // already exist.
    BasicCurveEditor& Editor(const std::string& attributes, int pins)
    {
        EXPECT_TRUE(Build(R"(<basiccurveeditor title="Curve" x="0" y="0" w="200" h="100" )" + attributes + ">" +
                          Pins(pins) + "</basiccurveeditor>"));
        auto* editor = Find<BasicCurveEditor>("Curve");
        EXPECT_NE(editor, nullptr);
        return *editor;
    }
};

class VelocityCurve : public nrv::test::CurveEditorTest
{
protected:
    VelocityCurveEditor& Editor(int pins)
    {
        EXPECT_TRUE(BuildView(Constants(), R"(<velocitycurveeditor title="Vel" x="0" y="0" w="200" h="100" )" +
                                               VelocityParameters() + ">" + Pins(pins) + "</velocitycurveeditor>"));
        auto* editor = Find<VelocityCurveEditor>("Vel");
        EXPECT_NE(editor, nullptr);
        return *editor;
    }
};
} // namespace

// The flags are integers, on only for 1; "true" leaves them off.
TEST_F(BasicCurve, FlagsAreOnOnlyForOne)
{
    struct Case
    {
        const char* attributes;
        bool sequential, first, last;
        int gap;
    };
    // The values are read as numbers, not compared as text, so "01" switches a flag on while "2"
    // and "yes" do not. A gap size that is missing or not a number gives 0.
    const Case cases[] = {
        {R"(seqxaxisconstraint="1" firstxaxisfixed="1" lastxaxisfixed="1" gap-size="7")", true, true, true, 7},
        {R"(seqxaxisconstraint="true" firstxaxisfixed="yes" lastxaxisfixed="2" gap-size="x")", false, false, false, 0},
        {R"(seqxaxisconstraint="01" lastxaxisfixed="0")", true, false, false, 0},
        {"", false, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        NewView();
        BasicCurveEditor& editor = Editor(c.attributes, 2);
        EXPECT_EQ(editor.HasSequentialConstraint(), c.sequential);
        EXPECT_EQ(editor.IsFirstFixed(), c.first);
        EXPECT_EQ(editor.IsLastFixed(), c.last);
        EXPECT_EQ(editor.GetGapSize(), c.gap);
        EXPECT_EQ(editor.GetListenerName(), "Curve_Listener");
    }
}

// Dragging a pin right pushes the next visible pin's limit to one pixel beyond it and gathers the
// hidden pin between them onto it; the visible pins cannot cross.
TEST_F(BasicCurve, SequentialConstraintKeepsPinsInOrder)
{
    // With a left edge of 190 × x, the pins start at 0, 47 (47.5 cut), 95 and 190.
    SetPin(0, 0.0f, 0.0f);
    SetPin(1, 0.25f, 0.5f);
    SetPin(2, 0.5f, 0.5f);
    SetPin(3, 1.0f, 1.0f);
    BasicCurveEditor& editor = Editor(R"(seqxaxisconstraint="1")", 4);
    // Only visible pins limit each other, so hiding pin 2 makes pin 3 the right-hand neighbour of
    // pin 1.
    Pin(2).setVisible(false);
    editor.mouseDown(nrv::test::MouseAt(editor, 100.0f, 50.0f));

    Drag(Pin(1), {5.0f, 5.0f}, {65.0f, 5.0f});
    const int x = Pin(1).getX();
    EXPECT_EQ(x, 107);
    EXPECT_EQ(Pin(2).getPosition(), Pin(1).getPosition());
    // Parameters 14 and 15 belong to pin 2: gathering a hidden pin changes its stored values too,
    // not just its place on screen.
    EXPECT_FLOAT_EQ(Parameter(14), Pin(1).GetX());
    EXPECT_FLOAT_EQ(Parameter(15), Pin(1).GetY());
    EXPECT_EQ(Pin(3).GetMinX(), x + 1);
    EXPECT_EQ(Pin(0).GetMaxX(), x - 1);

    // Both drags aim about 300 pixels away, far past the neighbour, and the one-pixel limits stop
    // the pins at 108 and 106.
    Drag(Pin(3), {5.0f, 5.0f}, {-300.0f, 5.0f});
    EXPECT_EQ(Pin(3).getX(), x + 1);
    Drag(Pin(0), {5.0f, 5.0f}, {300.0f, 5.0f});
    EXPECT_EQ(Pin(0).getX(), x - 1);
}

// Fixed ends move only vertically, and the walk from a middle pin leaves the last pin's limits.
TEST_F(BasicCurve, FixedEndsMoveOnlyVertically)
{
    SetPin(0, 0.3f, 0.2f);
    SetPin(1, 0.5f, 0.5f);
    SetPin(2, 0.8f, 0.5f);
    Editor(R"(seqxaxisconstraint="1" firstxaxisfixed="1" lastxaxisfixed="1")", 3);

    // The pointer goes 60 right and 30 up. Screen y grows downwards, so moving up raises parameter
    // 11 above 0.2, while x stays at 0.
    Drag(Pin(0), {5.0f, 5.0f}, {65.0f, -25.0f});
    EXPECT_EQ(Pin(0).getX(), 0);
    EXPECT_FLOAT_EQ(Parameter(10), 0.0f);
    EXPECT_GT(Parameter(11), 0.2f);

    Drag(Pin(2), {5.0f, 5.0f}, {-100.0f, 5.0f});
    EXPECT_EQ(Pin(2).getX(), 190);
    EXPECT_FLOAT_EQ(Parameter(14), 1.0f);

    // With a free last pin this walk would set its lower limit to one pixel right of pin 1, as in
    // the test above. Here both limits have to stay at 190.
    Drag(Pin(1), {5.0f, 5.0f}, {40.0f, 5.0f});
    EXPECT_EQ(Pin(2).GetMinX(), 190);
    EXPECT_EQ(Pin(2).GetMaxX(), 190);
    EXPECT_EQ(Pin(0).GetMinX(), 0);
    EXPECT_EQ(Pin(0).GetMaxX(), 0);
}

// With one pin both rules apply; the last-fixed one, applied second, wins.
TEST_F(BasicCurve, SinglePinWithBothEndsFixedStaysRight)
{
    Editor(R"(firstxaxisfixed="1" lastxaxisfixed="1")", 1);
    EXPECT_EQ(Pin(0).GetMinX(), 190);
    EXPECT_EQ(Pin(0).GetMaxX(), 190);
}

// Gapped segments stop the gap short of both ends, and the gap grows with the height.
TEST_F(BasicCurve, GapsScaleWithHeight)
{
    SetPin(0, 0.0f, 0.5f);
    SetPin(1, 1.0f, 0.5f);
    BasicCurveEditor& editor = Editor(R"(gap-size="10")", 2);
    EXPECT_EQ(SubPaths(editor.GetCurvePath()), 1);
    // The pin centres lie at x 5 and 195 and at y 45 + 5 = 50. Taking 10 off both ends leaves 15
    // to 185, a width of 170.
    EXPECT_EQ(editor.GetCurvePath().getBounds(), juce::Rectangle<float>(15.0f, 50.0f, 170.0f, 0.0f));

    editor.setSize(200, 200);
    // The load height stays 100 after the resize and is the base of the scale. The gap becomes 10
    // × 200 / 100 = 20, so the line runs from 25 to 175.
    EXPECT_EQ(editor.GetLoadHeight(), 100);
    EXPECT_EQ(editor.GetCurvePath().getBounds(), juce::Rectangle<float>(25.0f, 100.0f, 150.0f, 0.0f));
    // The fill closes along the bottom edge.
    EXPECT_EQ(editor.GetFillPath().getBounds(), juce::Rectangle<float>(0.0f, 100.0f, 200.0f, 100.0f));
}

TEST_F(BasicCurve, LinesWithAndWithoutGaps)
{
    struct Case
    {
        const char* attributes;
        int pins;
        int subPaths;
        juce::Rectangle<float> bounds;
    };
    // Without a gap, three pins share one unbroken line. With one, each segment is its own
    // sub-path, and the ends move in from 5 to 9 and from 195 to 191. A single pin has no segment,
    // so both paths stay empty.
    const Case cases[] = {
        {R"(gap-size="0")", 3, 1, {5.0f, 50.0f, 190.0f, 0.0f}},
        {R"(gap-size="4")", 3, 2, {9.0f, 50.0f, 182.0f, 0.0f}},
        {R"(gap-size="4")", 1, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.attributes) + " " + std::to_string(c.pins));
        NewView();
        SetPin(0, 0.0f, 0.5f);
        SetPin(1, 0.5f, 0.5f);
        SetPin(2, 1.0f, 0.5f);
        if (c.pins == 1)
            SetPin(0, 0.5f, 0.5f);
        BasicCurveEditor& editor = Editor(c.attributes, c.pins);
        EXPECT_EQ(SubPaths(editor.GetCurvePath()), c.subPaths);
        EXPECT_EQ(editor.GetCurvePath().getBounds(), c.bounds);
        if (c.subPaths == 0)
        {
            EXPECT_TRUE(editor.GetFillPath().isEmpty());
        }
    }
}

// Every press on the editor and every move of a child marks the curve modified.
TEST_F(BasicCurve, PressesAndMovesMarkModified)
{
    BasicCurveEditor& editor = Editor("", 2);
    // A newly built editor already counts as modified, so the flag is cleared before each action
    // to show that the action itself sets it.
    EXPECT_TRUE(editor.IsModified());
    editor.SetModified(false);
    editor.mouseDown(nrv::test::MouseAt(editor, 50.0f, 50.0f));
    EXPECT_TRUE(editor.IsModified());
    editor.SetModified(false);
    SetPin(1, 0.7f, 0.7f);
    EXPECT_TRUE(editor.IsModified());
}

TEST_F(VelocityCurve, NeedsExactly128Parameters)
{
    for (const int count : {127, 129})
    {
        SCOPED_TRACE(count);
        NewView();
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(BuildView(Constants(), R"(<velocitycurveeditor title="Vel" x="0" y="0" w="200" h="100" )" +
                                                VelocityParameters(count) + ">" + Pins(2) + "</velocitycurveeditor>"));
        EXPECT_EQ(log.Count("Velocity curve editor - Wrong number of parameters"), 1);
    }
}

TEST_F(VelocityCurve, SetPointsPlacesAndHidesPins)
{
    using Points = std::vector<VelocityCurveEditor::Point>;
    struct Case
    {
        const char* name;
        Points points;
        std::vector<bool> visible;
        Points pins;
        Points read;
    };
    // The last point goes to the last pin and the others fill the pins from the first on. Spare
    // pins are hidden but still take the last point, and GetPoints skips them; with a single point
    // even the first pin is hidden. With five points for four pins, the fourth, at 0.4, is
    // dropped. Coordinates are clamped to the range 0 to 1.
    const Case cases[] = {
        {"one point",
         {{0.3f, 0.6f}},
         {false, false, false, true},
         {{0.3f, 0.6f}, {0.3f, 0.6f}, {0.3f, 0.6f}, {0.3f, 0.6f}},
         {{0.3f, 0.6f}}},
        {"fewer points than pins",
         {{0.1f, 0.2f}, {0.9f, 0.8f}},
         {true, false, false, true},
         {{0.1f, 0.2f}, {0.9f, 0.8f}, {0.9f, 0.8f}, {0.9f, 0.8f}},
         {{0.1f, 0.2f}, {0.9f, 0.8f}}},
        {"as many",
         {{0.0f, 0.1f}, {0.25f, 0.3f}, {0.5f, 0.6f}, {1.0f, 0.9f}},
         {true, true, true, true},
         {{0.0f, 0.1f}, {0.25f, 0.3f}, {0.5f, 0.6f}, {1.0f, 0.9f}},
         {{0.0f, 0.1f}, {0.25f, 0.3f}, {0.5f, 0.6f}, {1.0f, 0.9f}}},
        {"more, the last one to the last pin",
         {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}, {0.4f, 0.4f}, {0.5f, 0.5f}},
         {true, true, true, true},
         {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}, {0.5f, 0.5f}},
         {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}, {0.5f, 0.5f}}},
        {"clamped",
         {{-0.5f, 2.0f}, {2.0f, -0.5f}},
         {true, false, false, true},
         {{0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}},
         {{0.0f, 1.0f}, {1.0f, 0.0f}}},
    };
    VelocityCurveEditor& editor = Editor(4);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        editor.SetPoints(c.points);
        for (int k = 0; k < 4; ++k)
        {
            const auto kk = static_cast<std::size_t>(k);
            EXPECT_EQ(Pin(k).isVisible(), c.visible[kk]) << k;
            EXPECT_FLOAT_EQ(Pin(k).GetX(), c.pins[kk].first) << k;
            EXPECT_FLOAT_EQ(Pin(k).GetY(), c.pins[kk].second) << k;
            EXPECT_FLOAT_EQ(Parameter(10 + 2 * k), c.pins[kk].first) << k;
        }
        EXPECT_EQ(editor.GetPoints(), c.read);
    }
    // An empty list has no last point: nothing changes.
    editor.SetPoints({});
    EXPECT_EQ(editor.GetPoints(), cases[4].read);
}

// A velocity of 1 marks the right end under the curve; a release leaves none; each tick fades the
// marker by 0.05 and the twentieth removes it and stops the timer.
TEST_F(VelocityCurve, MarkersFadeAndStop)
{
    VelocityCurveEditor& editor = Editor(4);
    editor.SetPoints({{0.0f, 0.0f}, {1.0f / 3.0f, 1.0f / 3.0f}, {2.0f / 3.0f, 2.0f / 3.0f}, {1.0f, 1.0f}});
    SetParameter(kFirstVelocity + 5, 0.0f);
    SetParameter(kFirstVelocity + 127, 1.0f);
    EXPECT_EQ(editor.GetMarkerLife(5), 0);
    EXPECT_EQ(editor.GetMarkerLife(127), 20);
    EXPECT_FLOAT_EQ(editor.GetMarkerVelocity(127), 1.0f);
    EXPECT_TRUE(editor.IsFading());

    // Calling the callback directly makes the number of ticks exact, with no waiting. After one
    // tick 19 of 20 lives are left, an alpha of 19 × 0.05 = 0.95.
    editor.timerCallback();
    EXPECT_EQ(editor.GetMarkerLife(127), 19);
    const juce::Image image = Paint(editor);
    // x = (200 - 10) × 1 + 10 / 2; the curve's last point is at y 5.
    EXPECT_NEAR(image.getPixelAt(195, 50).getFloatAlpha(), 0.95f, 0.01f);
    EXPECT_NEAR(image.getPixelAt(195, 50).getRed(), 211, 3);
    EXPECT_NEAR(image.getPixelAt(195, 99).getRed(), 211, 3);
    EXPECT_EQ(image.getPixelAt(194, 60).getAlpha(), 0);

    for (int tick = 2; tick < 20; ++tick)
        editor.timerCallback();
    EXPECT_EQ(editor.GetMarkerLife(127), 1);
    EXPECT_TRUE(editor.IsFading());
    editor.timerCallback();
    EXPECT_EQ(editor.GetMarkerLife(127), 0);
    EXPECT_FALSE(editor.IsFading());
    EXPECT_EQ(Paint(editor).getPixelAt(195, 50).getAlpha(), 0);
}

TEST_F(VelocityCurve, SecondVelocityRestartsItsSlot)
{
    VelocityCurveEditor& editor = Editor(2);
    SetParameter(kFirstVelocity + 3, 0.5f);
    // Five ticks take the life from 20 to 15, so the return to 20 is the second velocity's doing.
    // That velocity also replaces the stored one, and the neighbouring slot stays empty.
    for (int tick = 0; tick < 5; ++tick)
        editor.timerCallback();
    EXPECT_EQ(editor.GetMarkerLife(3), 15);
    SetParameter(kFirstVelocity + 3, 0.7f);
    EXPECT_EQ(editor.GetMarkerLife(3), 20);
    EXPECT_FLOAT_EQ(editor.GetMarkerVelocity(3), 0.7f);
    EXPECT_EQ(editor.GetMarkerLife(4), 0);
}
