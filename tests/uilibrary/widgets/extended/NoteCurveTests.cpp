/*
 * Drives a note curve editor by clicks, moves and raw data blocks, then checks its points,
 * segments, published parameters and painting. The fixture registers the parameters first, because
 * the 400 by 200 editor that every test builds binds them by name. Edits go out through the shared
 * parameter descriptors, where Data() reads them back, while Load() sends blocks the other way.
 * Size ties stored fractions to pixels: a stored y of 0.5 is row 100.
 */
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/widgets/extended/NoteCurveEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
constexpr int kFirstNote = 100;
constexpr int kCurveId = 228;
constexpr int kValuesId = 229;
const char* const kCorrupted = "Note curve editor : corrupted preset data";

// Notes N0 to N127 (ids 100 to 227), the curve data (228) and the note values (229).
std::string NoteCurveParameterFile()
{
    std::string text = nrv::test::ExtendedParameterFile();
    for (int i = 0; i < 128; ++i)
        text += R"(<param name="N)" + std::to_string(i) + R"(" paramid=")" + std::to_string(kFirstNote + i) + R"("/>)";
    return text + R"(<param name="Curve" paramid="228"/><param name="Values" paramid="229"/>)";
}

// Lists the parameters in binding order: notes, curve block, note values. A count of 129 stops
// after Curve, and anything from 130 up gives the same full list, so a caller has to append a
// 131st entry itself.
std::string List(int count)
{
    std::string text;
    for (int i = 0; i < count && i < 128; ++i)
        text += R"(<multiple_params param="N)" + std::to_string(i) + R"("/>)";
    if (count > 128)
        text += R"(<multiple_params param="Curve"/>)";
    if (count > 129)
        text += R"(<multiple_params param="Values"/>)";
    return text;
}

// Returns a copy, so a block that a test keeps is unaffected by later publishing. An unknown id
// and a parameter without data both give an empty vector.
std::vector<std::uint8_t> Data(int id)
{
    const ParameterDescriptor* descriptor = BasicParametersDescriptors::GetInstance()->FindDescriptor(id);
    if (descriptor == nullptr || descriptor->GetData() == nullptr)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(descriptor->GetData());
    return std::vector<std::uint8_t>(bytes, bytes + descriptor->GetDataSize());
}

void PutFloat(std::vector<std::uint8_t>& bytes, std::size_t at, float value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(value));
}

// A curve block by hand: `count` then (x, y) entries and bends.
std::vector<std::uint8_t> Block(std::uint32_t count, const std::vector<std::pair<float, float>>& entries,
                                const std::vector<float>& bends = {})
{
    // The count takes 4 bytes, then come 32 x values from byte 4, 32 y values from 132 and 31
    // bends from 260, ending at 384. Entry 1 has its x at byte 8 and its y at 136. Slots past the
    // count must be zero in a valid block, hence the zero fill.
    std::vector<std::uint8_t> bytes(NoteCurveEditor::kCurveDataSize, 0);
    std::memcpy(bytes.data(), &count, sizeof(count));
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        PutFloat(bytes, 4 + 4 * i, entries[i].first);
        PutFloat(bytes, 4 + 128 + 4 * i, entries[i].second);
    }
    for (std::size_t i = 0; i < bends.size(); ++i)
        PutFloat(bytes, 4 + 256 + 4 * i, bends[i]);
    return bytes;
}

class NoteCurveTest : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        Parameters(NoteCurveParameterFile());
    }

    // A 400 × 200 editor.
    NoteCurveEditor& Editor()
    {
        EXPECT_TRUE(Build(R"(<notecurveeditor title="Curve" x="0" y="0" w="400" h="200" bg-color="ff00ff00" )"
                          R"(fg-color="ff0000ff">)" +
                          List(130) + "</notecurveeditor>"));
        auto* editor = Find<NoteCurveEditor>("Curve");
        EXPECT_NE(editor, nullptr);
        return *editor;
    }

    // With true as the last argument the editor takes the block during the call. Passing false, as
    // a later test does, changes the stored bytes and leaves the editor's curve alone.
    static void Load(const std::vector<std::uint8_t>& bytes)
    {
        BasicParametersDescriptors::GetInstance()->SetData(kCurveId, bytes.data(), bytes.size(), true);
    }

    // The ASSERTs guard the indexed reads after them, but a failed one leaves only this helper,
    // and the calling test goes on.
    static void ExpectDefault(NoteCurveEditor& editor)
    {
        ASSERT_EQ(editor.GetPointCount(), 2);
        ASSERT_EQ(editor.GetSegmentCount(), 1);
        EXPECT_EQ(editor.GetPointCentre(0), juce::Point<int>(0, 100));
        EXPECT_EQ(editor.GetPointCentre(1), juce::Point<int>(400, 100));
        EXPECT_EQ(editor.GetSegment(0).GetBend(), 0.0f);
    }

    // Adds inner points at (100, 50) and (300, 150) by clicks.
    static void TwoClicks(NoteCurveEditor& editor)
    {
        editor.mouseDown(nrv::test::MouseAt(editor, 100.0f, 50.0f));
        editor.mouseDown(nrv::test::MouseAt(editor, 300.0f, 150.0f));
    }
};
} // namespace

TEST_F(NoteCurveTest, BuildsWithExactly130ParametersAndStartsFlat)
{
    ASSERT_NE(DeclarativeUI::ComponentElementTable().count("notecurveeditor"), 0u);
    NoteCurveEditor& editor = Editor();
    EXPECT_EQ(editor.GetColour(), juce::Colour(0xff00ff00));
    EXPECT_EQ(editor.GetGridColour(), juce::Colour(0xff0000ff));
    EXPECT_EQ(editor.GetNoteParameterIds().front(), kFirstNote);
    EXPECT_EQ(editor.GetNoteParameterIds().back(), kFirstNote + 127);
    EXPECT_EQ(editor.GetCurveDataParameterId(), kCurveId);
    EXPECT_EQ(editor.GetNoteValuesParameterId(), kValuesId);
    ExpectDefault(editor);
    EXPECT_EQ(editor.GetPoint(0).getWidth(), 60);
    // The bend handle is centred on the segment's middle, (200, 100), which puts its top-left
    // corner at (190, 85).
    EXPECT_EQ(editor.GetSegment(0).getBounds(), juce::Rectangle<int>(200 - 10, 100 - 15, 20, 31));
    // Building publishes nothing.
    EXPECT_TRUE(Data(kCurveId).empty());

    // One parameter too few and one too many must each fail with a single log line. The capture
    // starts before Build so that it receives the message.
    for (int count : {129, 131})
    {
        NewView();
        nrv::test::CapturedLogLines log("gui error\n");
        std::string list = List(130);
        if (count == 131)
            list += R"(<multiple_params param="Mix"/>)";
        else
            list = List(128) + R"(<multiple_params param="Curve"/>)";
        EXPECT_FALSE(
            Build(R"(<notecurveeditor title="Curve" x="0" y="0" w="400" h="200">)" + list + "</notecurveeditor>"));
        EXPECT_EQ(log.Count("Note curve editor - Wrong number of parameters"), 1) << count;
    }
}

// What is published loads back to the same curve, a point at the top edge included.
TEST_F(NoteCurveTest, PublishedCurveLoadsBackExactly)
{
    NoteCurveEditor& editor = Editor();
    TwoClicks(editor);
    ASSERT_EQ(editor.GetPointCount(), 4);
    EXPECT_EQ(editor.GetPointCentre(1), juce::Point<int>(100, 50));
    EXPECT_EQ(editor.GetPointCentre(2), juce::Point<int>(300, 150));
    // MovePoint takes the handle's top-left corner, 30 pixels from its centre, so a y of -30 puts
    // the centre on row 0. The x of 123 has no effect, as an end point stays on its edge.
    editor.MovePoint(0, 123, -30);
    EXPECT_EQ(editor.GetPointCentre(0), juce::Point<int>(0, 0));
    editor.DragSegment(1, 70);
    editor.DragSegment(2, 100);
    const float bend1 = editor.GetSegment(1).GetBend();
    ASSERT_NE(bend1, 0.0f);
    const std::vector<std::uint8_t> published = Data(kCurveId);
    ASSERT_EQ(published, editor.CurveData());
    ASSERT_EQ(published.size(), 384u);

    // The reset changes the editor without publishing, so the stored block survives. It also gives
    // the load something to undo: without it, a load that did nothing would pass.
    editor.ResetCurve();
    ExpectDefault(editor);
    EXPECT_EQ(Data(kCurveId), published);
    Load(published);
    ASSERT_EQ(editor.GetPointCount(), 4);
    EXPECT_EQ(editor.GetPointCentre(0), juce::Point<int>(0, 0));
    EXPECT_EQ(editor.GetPointCentre(1), juce::Point<int>(100, 50));
    EXPECT_EQ(editor.GetSegment(1).GetBend(), bend1);
    EXPECT_EQ(editor.CurveData(), published);

    // Odd pixels and a bent curve survive as well.
    for (int step = 0; step < 5; ++step)
    {
        // The y values put the centre on rows 43 to 71. The block is read after the move, so the
        // check holds wherever the point lands, and comparing bytes catches any rounding that
        // would shift the curve at each reload.
        editor.MovePoint(1, 37 + 61 * step, 13 + 7 * step);
        const std::vector<std::uint8_t> before = editor.CurveData();
        Load(before);
        EXPECT_EQ(editor.CurveData(), before) << step;
    }
}

TEST_F(NoteCurveTest, CorruptedBlocksGiveTheFlatCurve)
{
    NoteCurveEditor& editor = Editor();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<float, float>> three = {{0.0f, 0.2f}, {0.5f, 0.7f}, {1.0f, 0.4f}};
    // The fourth entry ends up behind a count of 3, so a slot that should be empty holds data.
    std::vector<std::pair<float, float>> four = three;
    four.emplace_back(0.8f, 0.5f);
    std::vector<std::uint8_t> shortBlock = Block(3, three);
    shortBlock.pop_back();
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"count 3 with 4 non-zero entries", Block(3, four)},
        {"count 1", Block(1, {{0.0f, 0.5f}})},
        {"count 33", Block(33, three)},
        {"383 bytes", shortBlock},
        {"a NaN x", Block(3, {{0.0f, 0.2f}, {nan, 0.7f}, {1.0f, 0.4f}})},
        {"a y past the bottom", Block(3, {{0.0f, 0.2f}, {0.5f, 1.5f}, {1.0f, 0.4f}})},
        {"empty", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A good curve goes in first, so the flat one afterwards can only come from the bad block.
        // Loading it before the capture starts keeps its messages out of the count.
        Load(Block(3, three, {1.0f, -1.0f}));
        ASSERT_EQ(editor.GetPointCount(), 3);
        nrv::test::CapturedLogLines log("preset error\n");
        Load(c.bytes);
        EXPECT_EQ(log.Count(kCorrupted), 1);
        ExpectDefault(editor);
    }

    // A point stored at (0, 0) is a point; a bend beyond the handle's range is clamped.
    nrv::test::CapturedLogLines log("preset error\n");
    // Neither bend is logged as corruption. The checks below see the result of the second load,
    // where 1.0e30 ends up as 2 ln 99, about 9.19.
    Load(Block(2, {{0.0f, 0.0f}, {1.0f, 1.0f}}, {nan}));
    Load(Block(2, {{0.0f, 0.0f}, {1.0f, 1.0f}}, {1.0e30f}));
    EXPECT_EQ(log.Count(kCorrupted), 0);
    ASSERT_EQ(editor.GetPointCount(), 2);
    EXPECT_EQ(editor.GetPointCentre(0), juce::Point<int>(0, 0));
    EXPECT_EQ(editor.GetPointCentre(1), juce::Point<int>(400, 200));
    EXPECT_FLOAT_EQ(editor.GetSegment(0).GetBend(), static_cast<float>(2.0 * std::log(99.0)));
}

TEST_F(NoteCurveTest, SamplesMatchTheEndPoints)
{
    NoteCurveEditor& editor = Editor();
    TwoClicks(editor);
    editor.MovePoint(0, 0, 40 - 30);
    editor.MovePoint(3, 0, 170 - 30);
    editor.DragSegment(0, 20);
    // The two moves put the end centres on rows 40 and 170. Values grow upwards while rows grow
    // downwards, so the ends give 0.8 and 0.15, and the bend in the first segment must not change
    // them.
    const std::vector<float> values = editor.NoteValues();
    EXPECT_FLOAT_EQ(values.front(), 1.0f - 40.0f / 200.0f);
    EXPECT_FLOAT_EQ(values.back(), 1.0f - 170.0f / 200.0f);
    const std::vector<std::uint8_t> sampled = Data(kValuesId);
    ASSERT_EQ(sampled.size(), 512u);
    std::vector<float> published(128);
    std::memcpy(published.data(), sampled.data(), sampled.size());
    EXPECT_EQ(published, values);
}

TEST_F(NoteCurveTest, RightPressRemovesInnerPointsOnly)
{
    NoteCurveEditor& editor = Editor();
    TwoClicks(editor);
    editor.GetSegment(0).SetBend(1.5f);
    editor.GetSegment(2).SetBend(-2.5f);
    const auto rightPress = [&](int index)
    {
        NoteCurveEditor::DraggablePoint& point = editor.GetPoint(index);
        point.mouseDown(nrv::test::MouseAt(point, 30.0f, 30.0f, juce::ModifierKeys::rightButtonModifier));
    };
    rightPress(0);
    rightPress(3);
    EXPECT_EQ(editor.GetPointCount(), 4);
    // A right drag moves nothing.
    NoteCurveEditor::DraggablePoint& inner = editor.GetPoint(2);
    inner.mouseDrag(nrv::test::DragEvent(inner, 30.0f, 30.0f, 80.0f, 80.0f, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(editor.GetPointCentre(2), juce::Point<int>(300, 150));

    // Removing point 1 drops segment 1, on its right. The bends tell them apart: 1.5 stays at
    // index 0, while -2.5 moves from index 2 to 1.
    rightPress(1);
    ASSERT_EQ(editor.GetPointCount(), 3);
    ASSERT_EQ(editor.GetSegmentCount(), 2);
    EXPECT_EQ(editor.GetPointCentre(1), juce::Point<int>(300, 150));
    EXPECT_EQ(editor.GetPoint(1).GetIndex(), 1);
    EXPECT_EQ(editor.GetSegment(0).GetBend(), 1.5f);
    EXPECT_EQ(editor.GetSegment(1).GetBend(), -2.5f);
    EXPECT_EQ(editor.GetSegment(1).GetIndex(), 1);
    EXPECT_EQ(Data(kCurveId), editor.CurveData());

    // A left drag stops at the neighbours.
    NoteCurveEditor::DraggablePoint& moved = editor.GetPoint(1);
    moved.mouseDown(nrv::test::MouseAt(moved, 30.0f, 30.0f));
    // The drag asks for 470 pixels to the right, a centre at 770. The end point stops it at 400,
    // so two points may share an x.
    moved.mouseDrag(nrv::test::DragEvent(moved, 30.0f, 30.0f, 500.0f, 30.0f));
    EXPECT_EQ(editor.GetPointCentre(1), juce::Point<int>(400, 150));
}

TEST_F(NoteCurveTest, AThirtyThirdPointIsRefusedButStillPublishes)
{
    NoteCurveEditor& editor = Editor();
    // Clicks at x 10, 22 and so on up to 358 add 30 points to the two ends, filling the 32 slots
    // of a block.
    for (int i = 0; i < 30; ++i)
        editor.mouseDown(nrv::test::MouseAt(editor, 10.0f + 12.0f * static_cast<float>(i), 60.0f));
    ASSERT_EQ(editor.GetPointCount(), 32);
    EXPECT_EQ(editor.GetSegmentCount(), 31);
    // One-byte markers replace the published data without reaching the editor. Full sizes after
    // the refused click show that it published both parameters again.
    BasicParametersDescriptors::GetInstance()->SetData(kCurveId, std::string("x"), false);
    BasicParametersDescriptors::GetInstance()->SetData(kValuesId, std::string("x"), false);
    editor.mouseDown(nrv::test::MouseAt(editor, 395.0f, 60.0f));
    EXPECT_EQ(editor.GetPointCount(), 32);
    EXPECT_EQ(Data(kCurveId).size(), 384u);
    EXPECT_EQ(Data(kValuesId).size(), 512u);
    for (int i = 0; i < editor.GetPointCount(); ++i)
        EXPECT_EQ(editor.GetPoint(i).GetIndex(), i);
    (void)Paint(editor);
}

TEST_F(NoteCurveTest, AFullNoteFlashesAFullBarFadingOverTwentyTicks)
{
    NoteCurveEditor& editor = Editor();
    SetParameter(kFirstNote + 60, 0.5f);
    EXPECT_EQ(editor.GetFlashCounter(60), 20);
    EXPECT_EQ(editor.GetFlashHeight(60), 0);
    SetParameter(kFirstNote + 64, 1.0f);
    EXPECT_EQ(editor.GetFlashHeight(64), 200);
    EXPECT_TRUE(editor.isTimerRunning());
    const juce::Image picture = Paint(editor);
    // Note 64 falls at 64 / 127 × 400 = 201.57, cut to 201. Row 150 is well below the flat curve
    // on row 100, so the green found there belongs to the bar.
    const int x = static_cast<int>(64.0 / 127.0 * 400.0);
    EXPECT_GT(picture.getPixelAt(x, 150).getGreen(), 0);
    EXPECT_EQ(picture.getPixelAt(x + 20, 150).getAlpha(), 0);
    // Ticking by hand avoids waiting for the timer. Nineteen ticks leave the counter at 1; the
    // twentieth clears it and stops the timer.
    for (int tick = 1; tick < 20; ++tick)
        editor.timerCallback();
    EXPECT_EQ(editor.GetFlashCounter(64), 1);
    EXPECT_TRUE(editor.isTimerRunning());
    editor.timerCallback();
    EXPECT_EQ(editor.GetFlashCounter(64), 0);
    EXPECT_FALSE(editor.isTimerRunning());
    // A note turning off starts nothing.
    SetParameter(kFirstNote + 64, 0.0f);
    EXPECT_EQ(editor.GetFlashCounter(64), 0);
}

TEST_F(NoteCurveTest, HandlesDrawInTheCurveColour)
{
    NoteCurveEditor& editor = Editor();
    EXPECT_EQ(editor.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::CrosshairCursor));
    NoteCurveEditor::DraggablePoint& point = editor.GetPoint(0);
    NoteCurveEditor::BendableSegment& segment = editor.GetSegment(0);
    EXPECT_EQ(point.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::DraggingHandCursor));
    EXPECT_EQ(segment.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::UpDownResizeCursor));
    EXPECT_EQ(point.getName(), "Note Curve Editor Point 0");
    EXPECT_EQ(segment.getName(), "Note Curve Editor Segment 0");

    const juce::Image disc = Paint(point);
    // JUCE returns the colour with premultiplication undone, so green reads near full although
    // alpha is about 204, or 0.8 of 255. Pixel (5, 5) is 35 from the centre, outside a disc of
    // radius 30.
    EXPECT_GT(disc.getPixelAt(30, 30).getGreen(), 240);
    EXPECT_NEAR(disc.getPixelAt(30, 30).getAlpha(), 204, 2);
    EXPECT_EQ(disc.getPixelAt(5, 5).getAlpha(), 0);

    // 20 × 31: arrows 7 wide, the upper one from y = 9, the lower one from y = 18.
    const juce::Image arrows = Paint(segment);
    const juce::Colour arrow = juce::Colour(0xff00ff00).brighter(0.4f);
    // Forcing alpha to full compares the colour alone; the next checks ask only whether something
    // is drawn. Row 14 lies in the gap between the arrows.
    EXPECT_EQ(arrows.getPixelAt(8, 11).withAlpha(1.0f), arrow);
    EXPECT_GT(arrows.getPixelAt(8, 11).getAlpha(), 0);
    EXPECT_GT(arrows.getPixelAt(8, 19).getAlpha(), 0);
    EXPECT_EQ(arrows.getPixelAt(8, 14).getAlpha(), 0);
    EXPECT_EQ(arrows.getPixelAt(1, 1).getAlpha(), 0);
}
