/*
 * Checks an envelope editor whose points are joined by bendable segments and kept in parameters. A
 * point is a block of two floats from 0 to 1, a segment's bend is stored as a tension, and one
 * more parameter tells which point is the last active one. Values flow both ways: tests set
 * parameters and read the widget's geometry, or click and drag the widget and read what it
 * published. The editor has no points until point data arrives, so it is built first and filled
 * afterwards, as ThreePoints does.
 */
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/widgets/extended/MultiPointEnvelopEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// The bend at full tension. A bend follows from the handle's relative place s between its two
// points as 2 ln(1 / s - 1), with s held within 0.01 and 0.99; s = 0.01 gives 2 ln 99, about 9.19.
const double kFullBend = 2.0 * std::log(99.0);

// Points P0 to P3 (ids 40 to 43), tensions T0 to T3 (50 to 53), the last-active index (60) and
// the play switch (61).
std::string MultiPointParameterFile()
{
    std::string text = nrv::test::ExtendedParameterFile();
    for (int i = 0; i < 4; ++i)
    {
        text += R"(<param name="P)" + std::to_string(i) + R"(" paramid=")" + std::to_string(40 + i) + R"("/>)";
        text += R"(<param name="T)" + std::to_string(i) + R"(" paramid=")" + std::to_string(50 + i) + R"("/>)";
    }
    return text + R"(<param name="Last" paramid="60"/><param name="Play" paramid="61"/>)";
}

// One entry of the editor's nested parameter list: the name picks a parameter from the file above,
// and the title is the label the editor knows it by.
std::string Param(const std::string& name, const std::string& title)
{
    return R"(<multiple_params param=")" + name + R"(" title=")" + title + R"("/>)";
}

std::string Points(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += Param("P" + std::to_string(i), "P" + std::to_string(i));
    return text;
}

std::string Tensions(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += Param("T" + std::to_string(i), "T" + std::to_string(i));
    return text;
}

std::string FullList()
{
    // The last entry is recognised by its title, which is why the parameter itself can be called
    // "Last".
    return Points(4) + Tensions(4) + Param("Last", "EnvelopLastActivePointIndex");
}

class MultiPointTest : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        Parameters(MultiPointParameterFile());
    }

    // A 400 × 200 editor with four points, four tensions, and labels beside it.
    MultiPointEnvelopEditor& Editor(const std::string& attributes = R"(max-points="4")")
    {
        // The label titles are the editor's own title plus a fixed ending, which is how the
        // editor's texts reach them. The element's own param is the play switch; points and
        // tensions come from the nested list.
        EXPECT_TRUE(Build(R"(<label title="Env_XLabel" x="0" y="250" w="100" h="20"/>)"
                          R"(<label title="Env_YLabel" x="100" y="250" w="100" h="20"/>)"
                          R"(<label title="Env_CursorLabel" x="200" y="250" w="100" h="20"/>)"
                          R"(<multipointenvelopeditor title="Env" x="0" y="0" w="400" h="200" param="Play" )" +
                          attributes + ">" + FullList() + "</multipointenvelopeditor>"));
        auto* editor = Find<MultiPointEnvelopEditor>("Env");
        EXPECT_NE(editor, nullptr);
        return *editor;
    }

    static void SetPoint(int index, float x, float y)
    {
        // Stored as the raw 8 bytes of the two floats, x first, the layout in which PointData
        // copies them back.
        const float values[2] = {x, y};
        BasicParametersDescriptors::GetInstance()->SetData(40 + index, values, sizeof(values), true);
    }

    static std::vector<float> PointData(int index)
    {
        const ParameterDescriptor* descriptor = BasicParametersDescriptors::GetInstance()->FindDescriptor(40 + index);
        // An empty vector for a missing parameter or another block size makes the caller's
        // comparison fail instead of copying past the end of the block.
        if (descriptor == nullptr || descriptor->GetDataSize() != 8)
            return {};
        std::vector<float> values(2);
        std::memcpy(values.data(), descriptor->GetData(), 8);
        return values;
    }

    // Three active points, (0, 100), (200, 0) and (400, 100), and a spare one.
    MultiPointEnvelopEditor& ThreePoints(float tension0 = 0.2f, float tension1 = 0.4f)
    {
        // Height 1 is the top edge, so on 200 pixels 0.5 becomes y 100 and 1.0 becomes y 0. The
        // last-active value is a fraction of the three steps between four points: 0.7 × 3 = 2.1
        // reads as index 2, which leaves point 3 as the spare one.
        MultiPointEnvelopEditor& editor = Editor();
        SetPoint(0, 0.0f, 0.5f);
        SetPoint(1, 0.5f, 1.0f);
        SetPoint(2, 1.0f, 0.5f);
        SetPoint(3, 0.0f, 0.0f);
        SetParameter(50, tension0);
        SetParameter(51, tension1);
        SetParameter(60, 0.7f);
        return editor;
    }

    static juce::Point<int> Centre(MultiPointEnvelopEditor& editor, int index)
    {
        return editor.GetPoint(index).GetCentre();
    }
    // Tension maps linearly to the bend, with 10 as the full one: a tension of 0.2 gives 9.19 ×
    // 0.02, about 0.184.
    static float Bend(float tension) { return static_cast<float>(kFullBend * tension / 10.0); }
};
} // namespace

// No value has been sent yet, so the four segment handles exist but the first is still hidden and
// the point count is 0. The description sets only max-points, so the attributes read here are the
// defaults.
TEST_F(MultiPointTest, SplitsItsParametersByKind)
{
    ASSERT_NE(DeclarativeUI::ComponentElementTable().count("multipointenvelopeditor"), 0u);
    MultiPointEnvelopEditor& editor = Editor();
    EXPECT_EQ(editor.GetPointParameterIds(), (std::vector<int>{40, 41, 42, 43}));
    EXPECT_EQ(editor.GetTensionParameterIds(), (std::vector<int>{50, 51, 52, 53}));
    EXPECT_EQ(editor.GetLastActiveParameterId(), 60);
    EXPECT_EQ(editor.GetPlayParameterId(), 61);
    EXPECT_EQ(editor.GetSegmentCount(), 4);
    EXPECT_EQ(editor.GetSegment(0).getName(), "MultiPointEnvelopEditorSegment0");
    EXPECT_FALSE(editor.GetSegment(0).isVisible());
    // Half of this size is the 11 and 17 with which other tests turn a handle's corner into its
    // centre.
    EXPECT_EQ(editor.GetSegment(0).getBounds(), juce::Rectangle<int>(0, 0, 22, 34));
    EXPECT_EQ(editor.GetPointCount(), 0);
    const MultiPointEnvelopEditor::Attributes& a = editor.GetAttributes();
    EXPECT_EQ(a.cursorWidth, 4);
    EXPECT_EQ(a.cursorRate, 50.0f);
    EXPECT_EQ(a.cursorColour, juce::Colour(127, 0, 0));
    EXPECT_EQ(a.maxX, 40.0f);
    EXPECT_EQ(a.minY, -1.0f);
    EXPECT_EQ(a.maxTension, 10.0f);
    EXPECT_TRUE(a.segmentColour.isTransparent());
}

// The whole numbers read as C reads them, and no tooltip step (the catalogue gives the editor none).
TEST_F(MultiPointTest, WholeNumbersReadAsCDoesAndNoTooltipStep)
{
    // Reading stops at the first character that is no digit, so "4px" is 4 and "6px" is 6.
    EXPECT_EQ(Editor(R"(max-points="4px" cursor-width="6px")").GetAttributes().cursorWidth, 6);
    EXPECT_EQ(Find<MultiPointEnvelopEditor>("Env")->GetPointParameterIds().size(), 4u);

    // Created directly instead of through Build, so that the context can carry a recording tooltip
    // manager. The description asks for a tooltip with param-tooltip="1", and still nothing may be
    // added to the manager.
    std::string text = R"(<multipointenvelopeditor title="Env" param="Play" max-points="4" param-tooltip="1">)" +
                       FullList() + "</multipointenvelopeditor>";
    rapidxml::xml_document<> document;
    // rapidxml parses in place: it writes into the text and its nodes point into it, so the string
    // has to be writable and outlive the document.
    document.parse<0>(text.data());
    nrv::test::RecordingParamTooltipManager manager;
    DeclarativeUI::SmartComponentAttributes& context = builder->GetAttributes();
    context.mParamTooltipManager = &manager;
    std::unique_ptr<MultiPointEnvelopEditor> editor(
        MultiPointEnvelopEditor::Create(document.first_node(), "Env", builder.get(), context));
    // The context belongs to the builder and outlives the local manager, so the pointer is taken
    // out again before the manager goes away.
    context.mParamTooltipManager = nullptr;
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(manager.added.empty());
}

// A missing max-points ends in the same message as 0 or 1 would. The middle cases each leave one
// kind of parameter out of the list, and the last gives the time axis no length. A refused editor
// must not be findable in the view, and its message is logged exactly once.
TEST_F(MultiPointTest, RefusedDescriptions)
{
    const struct
    {
        std::string attributes;
        std::string list;
        std::string message;
    } cases[] = {
        {"", FullList(), "MultiPointEnvelopEditor needs at least 2 points"},
        {R"(max-points="1")", FullList(), "MultiPointEnvelopEditor needs at least 2 points"},
        // Whole numbers are read as C reads them: text that is no number is 0.
        {R"(max-points="abc")", FullList(), "MultiPointEnvelopEditor needs at least 2 points"},
        {R"(max-points="4")", Points(4) + Param("Last", "EnvelopLastActivePointIndex"),
         "MultiPointEnvelopEditor needs at least 1 segment"},
        {R"(max-points="4")", Points(4) + Tensions(4),
         "MultiPointEnvelopEditor needs a parameter named EnvelopLastActivePointIndex"},
        {R"(max-points="4" max-x="0")", FullList(),
         "Invalid value 0 for attribute max-x in node multipointenvelopeditor"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message + " " + c.attributes);
        NewView();
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(Build(R"(<multipointenvelopeditor title="Env" x="0" y="0" w="400" h="200" param="Play" )" +
                           c.attributes + ">" + c.list + "</multipointenvelopeditor>"));
        EXPECT_EQ(Find<MultiPointEnvelopEditor>("Env"), nullptr);
        EXPECT_EQ(log.Count(c.message), 1);
    }
}

// A click left of point 1 makes a new point 1 with a straight segment after it and moves the later
// bends one place on; removing it moves them back.
TEST_F(MultiPointTest, InsertAndRemoveShiftTheBends)
{
    MultiPointEnvelopEditor& editor = ThreePoints();
    // The count includes the spare point; the last-active index, not the count, says how many
    // points are in use.
    ASSERT_EQ(editor.GetPointCount(), 4);
    ASSERT_EQ(editor.GetLastActiveIndex(), 2);
    EXPECT_EQ(Centre(editor, 0), juce::Point<int>(0, 100));
    EXPECT_EQ(Centre(editor, 1), juce::Point<int>(200, 0));
    EXPECT_EQ(Centre(editor, 2), juce::Point<int>(400, 100));
    // A spare point waits one pixel past the right edge, 400 + 1.
    EXPECT_EQ(Centre(editor, 3).x, 401);
    EXPECT_TRUE(editor.GetPoint(2).isVisible());
    EXPECT_FALSE(editor.GetPoint(3).isVisible());
    EXPECT_TRUE(editor.GetSegment(1).isVisible());
    EXPECT_FALSE(editor.GetSegment(2).isVisible());

    // x 100 lies between points 0 and 1, so the new point takes index 1 and the former points 1
    // and 2 become 2 and 3. Its pixel is published as 100 / 400 = 0.25 and 1 - 150 / 200 = 0.25.
    // The last-active index 3, out of 3 steps, is published as 1.
    editor.mouseDown(nrv::test::MouseAt(editor, 100.0f, 150.0f));
    EXPECT_EQ(editor.GetLastActiveIndex(), 3);
    EXPECT_EQ(Centre(editor, 1), juce::Point<int>(100, 150));
    EXPECT_EQ(Centre(editor, 2), juce::Point<int>(200, 0));
    EXPECT_EQ(Centre(editor, 3), juce::Point<int>(400, 100));
    EXPECT_FLOAT_EQ(editor.GetSegment(0).GetBend(), Bend(0.2f));
    EXPECT_EQ(editor.GetSegment(1).GetBend(), 0.0f);
    EXPECT_FLOAT_EQ(editor.GetSegment(2).GetBend(), Bend(0.4f));
    // Everything in use is published.
    EXPECT_FLOAT_EQ(Parameter(60), 1.0f);
    EXPECT_EQ(PointData(1), (std::vector<float>{0.25f, 0.25f}));
    EXPECT_EQ(PointData(3), (std::vector<float>{1.0f, 0.5f}));
    EXPECT_NEAR(Parameter(51), 0.0f, 1e-6);
    EXPECT_NEAR(Parameter(52), 0.4f, 1e-6);

    // No spare point is left: a click adds nothing.
    editor.mouseDown(nrv::test::MouseAt(editor, 300.0f, 50.0f));
    EXPECT_EQ(editor.GetLastActiveIndex(), 3);

    // The first and the last active point cannot be removed, nor can a left press remove one.
    for (int index : {0, 3})
        editor.GetPoint(index).mouseDown(
            nrv::test::MouseAt(editor.GetPoint(index), 13.0f, 13.0f, juce::ModifierKeys::rightButtonModifier));
    editor.GetPoint(1).mouseDown(nrv::test::MouseAt(editor.GetPoint(1), 13.0f, 13.0f));
    EXPECT_EQ(editor.GetLastActiveIndex(), 3);

    // 13 is half the point's width of 26, so the press lands on its centre. The removal takes the
    // index back to 2, published as 2 / 3, and the tension 0.4 returns from place 2 to place 1.
    editor.GetPoint(1).mouseDown(
        nrv::test::MouseAt(editor.GetPoint(1), 13.0f, 13.0f, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(editor.GetLastActiveIndex(), 2);
    EXPECT_EQ(Centre(editor, 1), juce::Point<int>(200, 0));
    EXPECT_EQ(Centre(editor, 2), juce::Point<int>(400, 100));
    // Parked past the right edge at the value 0.
    EXPECT_EQ(Centre(editor, 3), juce::Point<int>(401, 100));
    EXPECT_FALSE(editor.GetPoint(3).isVisible());
    EXPECT_FLOAT_EQ(editor.GetSegment(0).GetBend(), Bend(0.2f));
    EXPECT_FLOAT_EQ(editor.GetSegment(1).GetBend(), Bend(0.4f));
    EXPECT_NEAR(Parameter(60), 2.0f / 3.0f, 1e-6);
    EXPECT_NEAR(Parameter(51), 0.4f, 1e-6);
}

// The wanted place is the point's centre. An inner point's x is held between its neighbours'
// centres, here 0 and 400, while an end point keeps its own x and takes only the y. The cases
// build on each other: point 1 stays at x 0 after the third, and the handle check at the end
// relies on it.
TEST_F(MultiPointTest, InnerPointsStopAtTheirNeighboursEndPointsMoveOnlyVertically)
{
    MultiPointEnvelopEditor& editor = ThreePoints();
    const struct
    {
        int index;
        juce::Point<int> wanted;
        juce::Point<int> reached;
    } cases[] = {
        {1, {350, 40}, {350, 40}}, {1, {500, 40}, {400, 40}}, {1, {-30, 60}, {0, 60}},
        {0, {150, 180}, {0, 180}}, {2, {50, 20}, {400, 20}},
    };
    for (const auto& c : cases)
    {
        DraggablePoint& point = editor.GetPoint(c.index);
        editor.OnPointDragged(&point, c.index, c.wanted.x, c.wanted.y);
        EXPECT_EQ(point.GetCentre(), c.reached) << c.index;
        const std::vector<float> published = PointData(c.index);
        ASSERT_EQ(published.size(), 2u);
        // The place reached is published, not the one wanted: a centre at (400, 40) gives 1 and 1
        // - 40 / 200 = 0.8.
        EXPECT_FLOAT_EQ(published[0], static_cast<float>(c.reached.x) / 400.0f);
        EXPECT_FLOAT_EQ(published[1], 1.0f - static_cast<float>(c.reached.y) / 200.0f);
    }
    // Dragging the end point re-placed the segment before it.
    const juce::Rectangle<int> handle = editor.GetSegment(1).getBounds();
    // Half way between x 0 and 400 is 200, and less half the handle's width that is a left edge of
    // 189.
    EXPECT_EQ(handle.getX(), (Centre(editor, 1).x + 400) / 2 - 11);
}

// PlaceSegment puts the handle where ComputeBend reads the same bend back, within the pixel.
TEST_F(MultiPointTest, PlacedBendReadsBack)
{
    MultiPointEnvelopEditor& editor = ThreePoints(0.0f, 0.0f);
    for (float height : {0.0f, 0.3f, 0.9f})
        for (float bend : {-8.0f, -3.0f, -0.5f, 0.5f, 2.0f, 6.0f})
        {
            SetPoint(1, 0.5f, height);
            // None of the heights equals point 0's 0.5, so this is not zero and can be divided by
            // below: the three heights give 100, 40 and -80 pixels.
            const int difference = Centre(editor, 1).y - Centre(editor, 0).y;
            // PlaceSegment turns the bend into a handle position and ComputeBend derives a bend
            // from that position again, so a change to only one of the two formulas breaks the
            // round trip.
            editor.GetSegment(0).SetBend(bend);
            editor.PlaceSegment(0);
            editor.ComputeBend(0);
            // The handle sits on a whole pixel: the bend read back is that of a centre at most one
            // pixel away.
            const auto bendAt = [](double s) { return 2.0 * std::log(1.0 / std::clamp(s, 0.01, 0.99) - 1.0); };
            // The inverse of bendAt: a bend of 2 gives s = 1 / (e + 1) = 0.269, and 2 ln(1 / 0.269
            // - 1) is 2 again.
            const double s = 1.0 / (std::exp(bend / 2.0) + 1.0);
            const double pixel = 1.0 / std::abs(difference);
            // The curve steepens towards both ends, so a pixel up and a pixel down change the bend
            // by different amounts and the larger one is allowed. The clamp in bendAt keeps the
            // logarithm finite when that extra pixel goes past 0 or 1.
            const double tolerance =
                std::max(std::abs(bendAt(s - pixel) - bend), std::abs(bendAt(s + pixel) - bend)) + 1e-4;
            EXPECT_NEAR(editor.GetSegment(0).GetBend(), bend, tolerance) << height << " " << bend;
            // ComputeBend also publishes its result, so the tension parameter agrees with the
            // handle without a further call.
            EXPECT_NEAR(Parameter(50), editor.TensionOf(editor.GetSegment(0).GetBend()), 1e-6);
        }
}

TEST_F(MultiPointTest, SegmentHandleDragsDoubleClicksAndRightDrags)
{
    MultiPointEnvelopEditor& editor = ThreePoints(0.0f, 0.0f);
    MultiPointEnvelopEditor::BendableSegment& handle = editor.GetSegment(0);
    // Segment 0 runs from y = 100 down the screen to y = 0; its handle's centre sits at 50.
    ASSERT_EQ(handle.getY() + 17, 50);
    // DragSegment takes the handle's top edge, 17 above its centre. A centre at 100 is level with
    // point 0, so s is 0, held at 0.01, and the bend is the full one.
    editor.DragSegment(0, 100 - 17);
    EXPECT_EQ(handle.getY() + 17, 100);
    EXPECT_NEAR(handle.GetBend(), kFullBend, 1e-5);
    EXPECT_NEAR(Parameter(50), 10.0f * handle.GetBend() / kFullBend, 1e-5);
    // The centre stops at point 1's height, y 0. There s is 1, held at 0.99, which gives the full
    // bend in the other direction.
    editor.DragSegment(0, -200);
    EXPECT_EQ(handle.getY() + 17, 0);
    EXPECT_NEAR(handle.GetBend(), -kFullBend, 1e-5);
    // In the middle s is 0.5, and 2 ln(2 - 1) is exactly 0.
    editor.DragSegment(0, 50 - 17);
    EXPECT_EQ(handle.GetBend(), 0.0f);

    // Through the handle's own mouse handling; a right drag does nothing.
    handle.mouseDown(nrv::test::MouseAt(handle, 11.0f, 17.0f));
    // Twenty pixels down take the centre from 50 to 70, so s is (100 - 70) / 100 = 0.3 and the
    // bend 2 ln(1 / 0.3 - 1), about 1.69.
    handle.mouseDrag(nrv::test::DragEvent(handle, 11.0f, 17.0f, 11.0f, 37.0f));
    EXPECT_EQ(handle.getY() + 17, 70);
    const float bent = handle.GetBend();
    EXPECT_GT(bent, 0.0f);
    handle.mouseDown(nrv::test::MouseAt(handle, 11.0f, 17.0f, juce::ModifierKeys::rightButtonModifier));
    handle.mouseDrag(
        nrv::test::DragEvent(handle, 11.0f, 17.0f, 11.0f, -30.0f, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(handle.GetBend(), bent);

    handle.mouseDoubleClick(nrv::test::MouseAt(handle, 11.0f, 17.0f));
    EXPECT_EQ(handle.GetBend(), 0.0f);
    EXPECT_EQ(handle.getY() + 17, 50);
    EXPECT_EQ(Parameter(50), 0.0f);

    // Equal heights: the handle cannot bend the segment.
    SetPoint(1, 0.5f, 0.5f);
    // Both points are now at y 100. With no height between them there is nothing to take a
    // fraction of, so the handle stays put and the bend remains 0.
    editor.PlaceSegment(0);
    const int rest = handle.getY();
    editor.DragSegment(0, rest + 30);
    EXPECT_EQ(handle.getY(), rest);
    EXPECT_EQ(handle.GetBend(), 0.0f);
}

TEST_F(MultiPointTest, LabelsAndCursor)
{
    MultiPointEnvelopEditor& editor = ThreePoints();
    auto* x = Find<DeclarativeUI::SmartComponent>("Env_XLabel");
    auto* y = Find<DeclarativeUI::SmartComponent>("Env_YLabel");
    auto* cursor = Find<DeclarativeUI::SmartComponent>("Env_CursorLabel");
    ASSERT_TRUE(x != nullptr && y != nullptr && cursor != nullptr);
    // The width covers 0 to 40 s and the height runs from 1 down to -1. So x 50 is 50 / 400 × 40 =
    // 5 s, shown as 5000 ms, and y 150 is 1 - 2 × 150 / 200 = -0.5.
    editor.mouseMove(nrv::test::MouseAt(editor, 0.0f, 0.0f));
    EXPECT_EQ(x->GetText(), "Time: 0 ms");
    EXPECT_EQ(y->GetText(), "Value: 1.00");
    editor.mouseMove(nrv::test::MouseAt(editor, 400.0f, 200.0f));
    EXPECT_EQ(x->GetText(), "Time: 40.000 s");
    EXPECT_EQ(y->GetText(), "Value: -1.00");
    editor.mouseMove(nrv::test::MouseAt(editor, 50.0f, 150.0f));
    EXPECT_EQ(x->GetText(), "Time: 5000 ms");
    EXPECT_EQ(y->GetText(), "Value: -0.50");

    EXPECT_EQ(editor.GetCursorPosition(), -1.0f);
    // The reference while playback is off. The pixel lies within the 4 pixel wide cursor at
    // position 0 and well below the curve, which starts at y 100.
    const juce::Colour still = Paint(editor).getPixelAt(1, 150);
    SetParameter(61, 1.0f);
    EXPECT_NE(Paint(editor).getPixelAt(1, 150), still);
    EXPECT_EQ(editor.GetCursorPosition(), 0.0f);
    EXPECT_TRUE(editor.isTimerRunning());
    // 400 pixels cross 40 s; a tick of 50 ms moves 0.5 pixel.
    for (int i = 0; i < 4; ++i)
        editor.timerCallback();
    // Calling the ticks by hand spares the test from waiting for the timer. Four ticks make 2
    // pixels, and 2 / 400 × 40 s is the 200 ms in the label.
    EXPECT_FLOAT_EQ(editor.GetCursorPosition(), 2.0f);
    EXPECT_EQ(cursor->GetText(), "Cursor: 200 ms");
    SetParameter(61, 0.0f);
    // Stopping puts back -1, the position that stands for no cursor, so the next start begins at 0
    // again.
    EXPECT_EQ(editor.GetCursorPosition(), -1.0f);
    EXPECT_FALSE(editor.isTimerRunning());
    EXPECT_EQ(Paint(editor).getPixelAt(1, 150), still);
}

// Whatever order the notices come in and whatever they hold, the editor stays in bounds.
TEST_F(MultiPointTest, NoticesInAnyOrderStayInBounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case sends its notices to a new editor that has no points yet, and gives the point
    // count and last-active index that must come out.
    const struct
    {
        const char* name;
        std::function<void(MultiPointTest&, MultiPointEnvelopEditor&)> run;
        int points;
        int lastActive;
    } cases[] = {
        {"last active before any point", [](MultiPointTest&, MultiPointEnvelopEditor&) { SetParameter(60, 1.0f); }, 0,
         0},
        {"click before any point",
         [](MultiPointTest&, MultiPointEnvelopEditor& e) { e.mouseDown(nrv::test::MouseAt(e, 20.0f, 20.0f)); }, 0, 0},
        {"index far beyond the points",
         [](MultiPointTest&, MultiPointEnvelopEditor&)
         {
             // Data for point 3 alone brings the count to 4, so the points below it come into
             // being with it.
             SetPoint(3, 0.5f, 0.5f);
             SetParameter(60, 1.0f);
         },
         4, 3},
        {"ids out of order",
         [](MultiPointTest&, MultiPointEnvelopEditor&)
         {
             // Point 2 comes first and already makes three points; the later data for 0 and 1
             // fills in places that exist.
             SetPoint(2, 1.0f, 0.2f);
             SetPoint(0, 0.0f, 0.3f);
             SetParameter(60, 0.5f);
             SetPoint(1, 0.4f, 0.9f);
         },
         3, 1},
        {"last active out of range",
         [](MultiPointTest&, MultiPointEnvelopEditor&)
         {
             SetPoint(0, 0.0f, 0.3f);
             SetPoint(1, 1.0f, 0.3f);
             SetParameter(60, 1.0f);
             SetParameter(50, 1.0f);
         },
         2, 1},
        {"blocks not 8 bytes and odd numbers",
         [nan](MultiPointTest&, MultiPointEnvelopEditor&)
         {
             // Three characters are no pair of floats. The points that follow hold NaN, infinity
             // and values outside 0 to 1, and still count as two; with no value for id 60 the
             // last-active index stays 0.
             BasicParametersDescriptors::GetInstance()->SetData(41, std::string("abc"), true);
             SetPoint(0, nan, std::numeric_limits<float>::infinity());
             SetPoint(1, 7.0f, -3.0f);
         },
         2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewView();
        MultiPointEnvelopEditor& editor = Editor();
        c.run(*this, editor);
        EXPECT_EQ(editor.GetPointCount(), c.points);
        EXPECT_EQ(editor.GetLastActiveIndex(), c.lastActive);
        // Every later gesture keeps to the points there are.
        editor.mouseDown(nrv::test::MouseAt(editor, 30.0f, 30.0f));
        editor.PublishAll();
        editor.PublishInactive();
        // The editor has four segments however few points it holds, so this also drags and resets
        // handles whose end points do not exist.
        for (int i = 0; i < editor.GetSegmentCount(); ++i)
        {
            editor.DragSegment(i, 10);
            editor.ResetBend(i);
        }
        editor.setSize(300, 150);
        (void)Paint(editor);
        // With no points the highest index allowed is 0, not -1.
        EXPECT_LE(editor.GetLastActiveIndex(), std::max(0, editor.GetPointCount() - 1));
    }
    // A non-finite or out-of-range coordinate reads as a clamped one.
    NewView();
    MultiPointEnvelopEditor& editor = Editor();
    SetPoint(0, nan, 2.0f);
    // NaN reads as 0, and the height 2 is limited to 1, the top edge at y 0.
    EXPECT_EQ(Centre(editor, 0), juce::Point<int>(0, 0));
}

TEST_F(MultiPointTest, HandlesAndTheirArrows)
{
    MultiPointEnvelopEditor& editor = Editor(R"(max-points="4" segment-color="ff204080")");
    EXPECT_EQ(editor.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::CrosshairCursor));
    MultiPointEnvelopEditor::BendableSegment& handle = editor.GetSegment(1);
    EXPECT_EQ(handle.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::UpDownResizeCursor));
    const juce::Image picture = Paint(handle);
    const juce::Colour arrow = juce::Colour(0xff204080).brighter(0.4f);
    // The handle's centre is at (11, 17). The arrows show four pixels above and below it in a
    // brighter segment colour, while the gap between them and the corner stay transparent.
    EXPECT_EQ(picture.getPixelAt(10, 13), arrow);
    EXPECT_EQ(picture.getPixelAt(10, 21), arrow);
    EXPECT_EQ(picture.getPixelAt(10, 17).getAlpha(), 0);
    EXPECT_EQ(picture.getPixelAt(2, 2).getAlpha(), 0);
    // Point 0 exists only once its data has arrived, so this has to come before GetPoint.
    SetPoint(0, 0.0f, 0.5f);
    EXPECT_EQ(editor.GetPoint(0).getWidth(), 26);
    EXPECT_EQ(editor.GetPoint(0).getName(), "Point 0");
}
