/*
 * Checks a row of on/off cells stored as the bits of one parameter, and the container that draws a
 * grid and a hover cross over several such rows. Bit n of the value belongs to column n, and a
 * mask says which columns exist. Each test builds widgets from XML text, sends them mouse events
 * or parameter values, then reads back the parameter, the hover state or painted pixels. The
 * fixture registers parameters and pictures before a row is built, since a row with a missing
 * picture is refused.
 */
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/widgets/extended/MatrixHighlight.h"
#include "uilibrary/widgets/extended/MatrixLine.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::MouseAt;

namespace
{
// Has to equal the paramid given to "Bits" in SetUp, because the tests read and write the value by
// id while the XML binds it by name.
constexpr int kBits = 30;

// Rows of 24 cells 10 pixels high over 250 pixels: the pitch is 240 / 23.
class MatrixTest : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        Parameters(std::string(nrv::test::ExtendedParameterFile()) +
                   R"(<param name="Bits" paramid="30"/><param name="OtherBits" paramid="31"/>)");
        // A row forms its picture names from img-path plus "On.png" or "Off.png", so
        // img-path="cell" needs both of these. The plain colours let one pixel tell an on cell
        // from an off cell.
        Picture("cellOn.png", 10, 10, juce::Colours::lime);
        Picture("cellOff.png", 10, 10, juce::Colours::red);
    }

    // Sets the value, builds one row with the extra attributes and finds it by title. The checks
    // are EXPECT because gtest's ASSERT macros need a function returning void, so the callers
    // assert on the pointer themselves.
    MatrixLine* Line(const std::string& attributes, float value = 0.0f)
    {
        SetParameter(kBits, value);
        const bool built = Build(R"(<matrixline title="Row" x="0" y="0" w="250" h="10" param="Bits" img-path="cell" )" +
                                 attributes + "/>");
        EXPECT_TRUE(built);
        auto* line = Find<MatrixLine>("Row");
        EXPECT_NE(line, nullptr);
        return line;
    }

    // A press a pixel right of the cell's left edge.
    static void Click(MatrixLine& line, int column)
    {
        line.mouseDown(MouseAt(line, static_cast<float>(column) * line.GetColumnPitch() + 1.0f, 5.0f));
        line.mouseUp(MouseAt(line, static_cast<float>(column) * line.GetColumnPitch() + 1.0f, 5.0f));
    }
};
} // namespace

// Prefixes count as in C: "0x" is hexadecimal and a leading 0 octal, so "010" is 8. Bits beyond
// the columns are dropped, so "0xff" in 4 columns leaves 0xf. A result of 0 logs one warning,
// whether the text was "0" or no number.
TEST_F(MatrixTest, MaskReadsCNotationKeepingTheRowsColumns)
{
    struct Case
    {
        const char* text;
        int columns;
        int mask;
        int logged;
    };
    const Case cases[] = {
        {"0x5", 24, 5, 0},       {"05", 24, 5, 0},
        {"5", 24, 5, 0},         {"010", 24, 8, 0},
        {"0", 24, 0, 1},         {"none", 24, 0, 1},
        {"0xff", 4, 0xf, 0},     {"0x1ffffff", 24, 0xffffff, 0},
        {"-1", 24, 0xffffff, 0}, {"99999999999999999999", 24, 0xffffff, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        nrv::test::CapturedLogLines log("description warning\n");
        EXPECT_EQ(MatrixLine::ReadMask(c.text, c.columns), c.mask);
        EXPECT_EQ(log.Count(std::string("unknown mask :") + c.text), c.logged);
    }
    MatrixLine* line = Line(R"(mask="0x5")");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetMask(), 5);
    EXPECT_EQ(line->GetColumnCount(), 24);
}

// Mask 0x7 leaves columns 0 to 2, and the start value 5 is binary 101. Clicking column 1 sets bit
// 1 (7), a second click clears it (5), and clicking column 0 clears bit 0 (4).
TEST_F(MatrixTest, ClicksToggleExistingCellsOnly)
{
    MatrixLine* line = Line(R"(mask="0x7")", 5.0f);
    ASSERT_NE(line, nullptr);
    ASSERT_NEAR(line->GetColumnPitch(), 240.0f / 23.0f, 1e-4f);
    Click(*line, 1);
    EXPECT_EQ(Parameter(kBits), 7.0f);
    Click(*line, 1);
    EXPECT_EQ(Parameter(kBits), 5.0f);
    Click(*line, 0);
    EXPECT_EQ(Parameter(kBits), 4.0f);

    // A masked column, and presses past either end of the row (as a listener may pass on).
    for (const float x : {4.0f * line->GetColumnPitch() + 1.0f, 1.0e9f, -50.0f, 24.0f * line->GetColumnPitch()})
    {
        // Four pitches plus 1 is x 42.7, in column 4, whose mask bit is 0. Twenty-four pitches is
        // x 250.4, one column past the last, 23.
        SCOPED_TRACE(x);
        line->mouseDown(MouseAt(*line, x, 5.0f));
        EXPECT_EQ(Parameter(kBits), 4.0f);
    }
    line->ToggleColumn(24);
    line->ToggleColumn(-1);
    EXPECT_EQ(Parameter(kBits), 4.0f);

    // A value beyond the 24 bits (or below 0) is limited before it is read as a bit set.
    SetParameter(kBits, 1.0e12f);
    // Converting a float as large as 1e12 to int is undefined in C++, so the limit has to come
    // before the conversion.
    EXPECT_EQ(line->ReadValue(), MatrixLine::kMaxValue);
    SetParameter(kBits, -3.0f);
    EXPECT_EQ(line->ReadValue(), 0);
}

TEST_F(MatrixTest, CellsShowTheBitsAndTheLastIsClippedToTheRow)
{
    // 100 × 11 with ten columns: the pitch is 10, so the last cell starts at 90 and is drawn 10
    // pixels wide instead of 11.
    SetParameter(kBits, 2.0f);
    // Mask 0x203 holds bits 0, 1 and 9, so only the first two columns and the last exist; the
    // value 2 turns on column 1 alone.
    ASSERT_TRUE(Build(R"(<matrixline title="Row" x="0" y="0" w="100" h="11" param="Bits" img-path="cell"
        nb-column="10" mask="0x203"/>)"));
    auto* line = Find<MatrixLine>("Row");
    ASSERT_NE(line, nullptr);
    const juce::Image row = Paint(*line);
    EXPECT_EQ(row.getPixelAt(3, 5), juce::Colours::red);                                             // column 0, off
    EXPECT_EQ(row.getPixelAt(static_cast<int>(line->GetColumnPitch()) + 3, 5), juce::Colours::lime); // 1, on
    EXPECT_EQ(row.getPixelAt(static_cast<int>(2 * line->GetColumnPitch()) + 3, 5), juce::Colours::transparentBlack);

    // Thirty pixels wider than the row, so anything drawn past the row's right edge shows up
    // instead of being cut off by the image.
    juce::Image wide(juce::Image::ARGB, 130, 11, true);
    {
        // The graphics context ends with this block, so its drawing is finished before the pixels
        // are read.
        juce::Graphics g(wide);
        line->DrawCell(g, 9, true);
    }
    EXPECT_EQ(wide.getPixelAt(95, 5), juce::Colours::lime);
    EXPECT_EQ(wide.getPixelAt(99, 5).getAlpha(), 255);
    EXPECT_EQ(wide.getPixelAt(100, 5), juce::Colours::transparentBlack);
    EXPECT_EQ(wide.getPixelAt(101, 5), juce::Colours::transparentBlack);
}

TEST_F(MatrixTest, PropertiesCarryTheValueToEveryBinding)
{
    MatrixLine* line = Line(R"(mask="0xffffff")", 5.0f);
    ASSERT_NE(line, nullptr);
    const std::map<std::string, std::string> properties = line->GetProperties();
    EXPECT_EQ(properties.at("name"), "Row");
    EXPECT_EQ(properties.at("MatrixLinevalue"), "5");
    EXPECT_TRUE(line->SetProperties({{"name", "Row"}, {"MatrixLinevalue", "6"}}));
    EXPECT_EQ(Parameter(kBits), 6.0f);
    try
    {
        // Unlike a mask, text that is no number throws here instead of reading as 0, and the
        // parameter has to keep the 6 written before.
        line->SetProperties({{"name", "Row"}, {"MatrixLinevalue", "abc"}});
        ADD_FAILURE() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "invalid stof argument");
    }
    EXPECT_EQ(Parameter(kBits), 6.0f);
}

TEST_F(MatrixTest, RefusedDescriptionsFailWithTheirTexts)
{
    const std::string line = R"(<matrixline title="Row" x="0" y="0" w="250" h="10" param="Bits" )";
    struct Case
    {
        std::string xml;
        const char* error;
    };
    // For a row, 1 and 25 columns are both refused, while 4, 10 and 24 are built elsewhere. The
    // highlight refuses 1 and negative counts but accepts 0. An img-off name replaces the one
    // derived from img-path, so gone.png is reported although cellOff.png exists.
    const Case cases[] = {
        {line + R"(nb-column="25"/>)", "Invalid value 25 for attribute nb-column in node matrixline"},
        {line + R"(nb-column="1"/>)", "Invalid value 1 for attribute nb-column in node matrixline"},
        {line + R"(nb-column="-3"/>)", "Invalid value -3 for attribute nb-column in node matrixline"},
        {line + R"(img-path="none"/>)", "Can't find image noneOn.png for matrixline Row"},
        {line + R"(img-path="cell" img-off="gone.png"/>)", "Can't find image gone.png for matrixline Row"},
        {line + R"(mouse-to-parent="yes"/>)",
         "Invalid argument for attribute mouse-to-parent in node matrixline: required 0 or 1"},
        {R"(<matrixhighlight title="M" x="0" y="0" w="10" h="10" columns="1"/>)",
         "Invalid value 1 for attribute columns in node matrixhighlight"},
        {R"(<matrixhighlight title="M" x="0" y="0" w="10" h="10" columns="-2"/>)",
         "Invalid value -2 for attribute columns in node matrixhighlight"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        NewView();
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(Build(c.xml));
        EXPECT_GE(log.Count(c.error), 1);
    }
}

class MatrixHighlightTest : public MatrixTest
{
protected:
    // Four columns over rows 71 wide and 10 high (pitch 61 / 3, nearest integer 20): centres 5,
    // 25, 45 and 66. Rows at y 0 and 20; the second does not forward to its parent.
    MatrixHighlight* Matrix(const std::string& columns = "4")
    {
        // Row0 is bound to "Bits", while Row1 and Row2 share "OtherBits". Only Row2, at y 30, has
        // mouse-to-parent="0".
        const bool built = Build(R"(<matrixhighlight title="M" x="0" y="0" w="100" h="200" columns=")" + columns +
                                 R"(" color="ff808080" hl-color="ffffff00">
            <matrixline title="Row0" x="0" y="0" w="71" h="10" param="Bits" nb-column="4" mask="0xf"/>
            <matrixline title="Row1" x="0" y="20" w="71" h="10" param="OtherBits" nb-column="4" mask="0xf"/>
            <matrixline title="Row2" x="0" y="30" w="71" h="10" param="OtherBits" nb-column="4" mask="0xf"
                mouse-to-parent="0"/></matrixhighlight>)");
        EXPECT_TRUE(built);
        auto* matrix = Find<MatrixHighlight>("M");
        EXPECT_NE(matrix, nullptr);
        return matrix;
    }
};

// Centres use the exact pitch and are cut to whole numbers: 5 + 2 × 61 / 3 = 45.67 gives 45. A
// column reaches half the integer pitch to each side, so 76 (66 + 10) is still column 3 and 77 is
// none. On a tie the lower column wins: 15 is 10 away from both 5 and 25 and gives 0.
TEST_F(MatrixHighlightTest, FindColumnUsesTheNearestIntegerPitch)
{
    MatrixHighlight* matrix = Matrix();
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->GetRowCount(), 3);
    EXPECT_EQ(matrix->GetColumnCentres(), (std::vector<int>{5, 25, 45, 66}));
    EXPECT_EQ(matrix->GetRowPositions(), (std::vector<int>{0, 20, 30}));
    const std::pair<int, int> cases[] = {{5, 0},  {15, 0},  {16, 1},  {35, 1}, {36, 2},
                                         {76, 3}, {77, -1}, {-6, -1}, {-5, 0}};
    for (const auto& [x, column] : cases)
        EXPECT_EQ(matrix->FindColumn(x), column) << x;
}

TEST_F(MatrixHighlightTest, TheCrossFollowsTheRowsMoveNotices)
{
    MatrixHighlight* matrix = Matrix();
    ASSERT_NE(matrix, nullptr);
    auto* row0 = Find<MatrixLine>("Row0");
    auto* row1 = Find<MatrixLine>("Row1");
    auto* row2 = Find<MatrixLine>("Row2");
    ASSERT_TRUE(row0 != nullptr && row1 != nullptr && row2 != nullptr);
    // Column and row read 0 before any event, so IsInside alone tells that no pointer is there.
    EXPECT_EQ(matrix->GetHoveredColumn(), 0);
    EXPECT_EQ(matrix->GetHoveredRowY(), 0);
    EXPECT_FALSE(matrix->IsInside());

    row1->mouseEnter(MouseAt(*row1, 25.0f, 5.0f));
    EXPECT_TRUE(matrix->IsInside());
    row1->mouseMove(MouseAt(*row1, 25.0f, 5.0f));
    EXPECT_EQ(matrix->GetHoveredColumn(), 1);
    EXPECT_EQ(matrix->GetHoveredRowY(), 20);
    // Far from every centre: no column, but the row still moves.
    row0->mouseMove(MouseAt(*row0, 90.0f, 5.0f));
    EXPECT_EQ(matrix->GetHoveredColumn(), -1);
    EXPECT_EQ(matrix->GetHoveredRowY(), 0);
    // A row that keeps its notices to itself.
    row2->mouseMove(MouseAt(*row2, 45.0f, 5.0f));
    // Had Row2 forwarded these, the move would have given column 2 and the exit would have cleared
    // IsInside.
    row2->mouseExit(MouseAt(*row2, 45.0f, 5.0f));
    EXPECT_EQ(matrix->GetHoveredColumn(), -1);
    EXPECT_TRUE(matrix->IsInside());
    row0->mouseExit(MouseAt(*row0, 90.0f, 5.0f));
    EXPECT_FALSE(matrix->IsInside());
}

// Every listener of a row hears its moves, the parent among them, whether or not the row forwards
// its enter and exit to the parent; a disabled row tells nobody.
TEST_F(MatrixHighlightTest, EveryListenerOfARowHearsItsMoves)
{
    // Keeps each notice as the sending row and the x within it, so one comparison covers sender,
    // position, order and count.
    struct MoveRecorder : DeclarativeUI::ISmartComponentListener
    {
        MoveRecorder()
            : ISmartComponentListener("MoveRecorder")
        {
        }
        void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
        void OnComponentMouseMove(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override
        {
            moves.push_back({component, event.x});
        }
        std::vector<std::pair<DeclarativeUI::SmartComponent*, int>> moves;
    };

    MatrixHighlight* matrix = Matrix();
    ASSERT_NE(matrix, nullptr);
    auto* row1 = Find<MatrixLine>("Row1");
    auto* row2 = Find<MatrixLine>("Row2");
    ASSERT_TRUE(row1 != nullptr && row2 != nullptr);
    MoveRecorder first;
    MoveRecorder second;
    for (MatrixLine* row : {row1, row2})
    {
        row->AddListener(&first);
        row->AddListener(&second);
    }

    row1->mouseMove(MouseAt(*row1, 25.0f, 5.0f));
    row2->mouseMove(MouseAt(*row2, 45.0f, 5.0f));
    const std::vector<std::pair<DeclarativeUI::SmartComponent*, int>> heard = {{row1, 25}, {row2, 45}};
    EXPECT_EQ(first.moves, heard);
    EXPECT_EQ(second.moves, heard);
    // Both recorders heard Row2, yet the matrix still holds Row1's column and y:
    // mouse-to-parent="0" keeps Row2 from moving the cross, not from telling added listeners.
    EXPECT_EQ(matrix->GetHoveredColumn(), 1);
    EXPECT_EQ(matrix->GetHoveredRowY(), 20);

    row1->setEnabled(false);
    // x 66 is the centre of column 3, so a notice that got through would change the recorders and
    // the hovered column alike.
    row1->mouseMove(MouseAt(*row1, 66.0f, 5.0f));
    EXPECT_EQ(first.moves, heard);
    EXPECT_EQ(matrix->GetHoveredColumn(), 1);
    // The recorders are locals of this test while the rows belong to the view, so they are removed
    // before they go out of scope.
    for (MatrixLine* row : {row1, row2})
    {
        row->RemoveListener(&first);
        row->RemoveListener(&second);
    }
}

// The grid in the colour; the cross only while the pointer is inside; "columns" 0 draws nothing.
TEST_F(MatrixHighlightTest, PaintsTheGridAndTheCrossInside)
{
    MatrixHighlight* matrix = Matrix();
    ASSERT_NE(matrix, nullptr);
    auto* row1 = Find<MatrixLine>("Row1");
    ASSERT_NE(row1, nullptr);
    // Picks column 2 without an enter: the cross has a place but must not be drawn yet.
    row1->mouseMove(MouseAt(*row1, 45.0f, 5.0f));
    const auto colourAt = [&](int x, int y) { return Paint(*matrix).getPixelAt(x, y); };
    // Column 2's line at x 45, between the rows (y 12).
    EXPECT_EQ(colourAt(45, 12).getRed(), colourAt(25, 12).getRed());
    // The highlight colour has red 0xff against the grid's 0x80, so red alone tells the cross from
    // a plain grid line; column 1's line at x 25 is the reference.
    matrix->mouseEnter(MouseAt(*matrix, 45.0f, 25.0f));
    EXPECT_GT(colourAt(45, 12).getRed(), colourAt(25, 12).getRed());
    EXPECT_GT(colourAt(45, 12).getRed(), 0x90);
    matrix->mouseExit(MouseAt(*matrix, 45.0f, 25.0f));
    EXPECT_EQ(colourAt(45, 12).getRed(), colourAt(25, 12).getRed());

    NewView();
    MatrixHighlight* empty = Matrix("0");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->GetColumnCentres().empty());
    const juce::Image picture = Paint(*empty);
    // With four columns a grid line would pass through this pixel.
    EXPECT_EQ(picture.getPixelAt(5, 12), juce::Colours::transparentBlack);
}
