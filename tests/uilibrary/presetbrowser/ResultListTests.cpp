/*
 * Drives a preset result list with synthetic clicks, keys, drags and paints, then compares its
 * rows, selection, pixels and reported events with expected values. The first group of tests
 * shares a fixture that builds the list directly, replaces its click clock with a counter and logs
 * listener calls as strings, so one comparison checks both content and order. Drags need a helper
 * window around the list and announce themselves through named signals, not through the listener.
 * The last two tests instead build components from a markup description, once correctly and then
 * with one constant or child button spoiled per case.
 */
#include "tests/uilibrary/presetbrowser/BrowserTestSupport.h"
#include "uilibrary/presetbrowser/PresetBrowserResultList.h"
#include "uilibrary/presetbrowser/PresetBrowserResultListHeader.h"
#include "uilibrary/widgets/ZoomableComponent.h"

#include <gmock/gmock.h>

namespace
{
using Velmora::JuceVelmoraLib::PresetBrowserResultList;
using Row = PresetBrowserResultList::Row;
using nrv::test::MouseAt;
using testing::ElementsAre;

// What the list tells its listener, as text.
struct ListenerLog : PresetBrowserResultList::IListener
{
    void OnPlaylistItemChanged(int position, int row) override
    {
        events.push_back("item " + std::to_string(position) + " " + std::to_string(row));
    }
    void OnSelectionChanged(const std::vector<int>& rows) override
    {
        // An empty selection still leaves the bare word "selection", so a cleared selection can be
        // told apart from no call at all.
        std::string text = "selection";
        for (int row : rows)
            text += " " + std::to_string(row);
        events.push_back(text);
    }
    void OnFavoriteChanged(int row, const Row& contents) override
    {
        events.push_back("favorite " + std::to_string(row) + (contents.favorite ? " on" : " off"));
    }
    std::vector<std::string> events;
};

// A loaded list 200 wide with rows 20 high: the favourite box spans x 150..170, the remove box
// x > 180.
class ResultListTest : public testing::Test
{
protected:
    // The listener is added last, so nothing the list reports while it is set up reaches the log
    // and every test starts with an empty one.
    void SetUp() override
    {
        nrv::test::InstallFonts(nrv::test::MakeResourceFolder());
        list = std::make_unique<PresetBrowserResultList>(
            "PRL Body", juce::Colours::white, juce::Colours::yellow, juce::Colours::black, juce::Colours::darkgrey,
            juce::Colours::blue, juce::Colours::red, juce::Colours::green, "DejaVuSans.ttf", 10.0f, 20.0f);
        list->setSize(200, 20);
        list->UpdateAfterChildrenLoading();
        // The lambda reads the counter at each call, so a test moves time for the list just by
        // changing that field.
        list->SetClickClock([this] { return now; });
        list->SetRows({{"A", "t", false, false},
                       {"B", "t", false, true},
                       {"C", "t", true, false},
                       {"D", "t", false, false},
                       {"E", "t", false, false}});
        list->AddListener(&log);
    }

    // Sends only the mouse release. The clock first jumps by 1000, so successive calls count as
    // separate clicks; a step of 100 is swallowed, as the double-click test shows.
    void ClickAt(int x, int y, juce::ModifierKeys modifiers = juce::ModifierKeys())
    {
        now += 1000;
        list->mouseUp(MouseAt(*list, x, y, modifiers));
    }

    // Declared before the list, as the log is, so both outlive it: members are destroyed in
    // reverse order, and the list holds a clock that reads this field and a pointer to the log.
    juce::int64 now = 0;
    ListenerLog log;
    std::unique_ptr<PresetBrowserResultList> list;
};

TEST_F(ResultListTest, SelectionByClickControlShiftAndTheMarks)
{
    const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    const auto shift = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    struct Case
    {
        const char* what;
        std::vector<int> before;
        int x;
        int row;
        juce::ModifierKeys modifiers;
        std::vector<int> after;
        std::vector<std::string> events;
    };
    // Expected selections are compared in order: a control click on row 1 with {3} selected
    // appends and gives {3, 1}, not a sorted pair. A shift click on row 1 with {0, 3} selected
    // gives 1 to 3 and drops row 0. Row 1 starts as a favourite, so its box turns it off, and the
    // selection is reported again although it stays {4}.
    const std::vector<Case> cases = {
        {"plain click", {1, 3}, 20, 2, {}, {2}, {"selection 2"}},
        {"control on a selected row", {1, 3, 4}, 20, 3, ctrl, {1, 4}, {"selection 1 4"}},
        {"control on an unselected row", {3}, 20, 1, ctrl, {3, 1}, {"selection 3 1"}},
        {"shift without a selection", {}, 20, 2, shift, {2}, {"selection 2"}},
        {"shift with a selection", {0, 3}, 20, 1, shift, {1, 2, 3}, {"selection 1 2 3"}},
        {"below the last row", {2}, 20, 7, {}, {}, {"selection"}},
        {"the only selected row", {2}, 20, 2, {}, {2}, {"selection 2"}},
        {"favourite box", {4}, 160, 1, {}, {4}, {"favorite 1 off", "selection 4"}},
        {"favourite box below the last row", {4}, 160, 7, {}, {}, {"selection"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // All cases share one list, so the selection left by the previous case is overwritten
        // here. Clearing the log afterwards leaves only what the click itself reports.
        list->SetSelectedRows(c.before, false);
        log.events.clear();
        // The y value lands 5 pixels into the row: row 2 gives 45. Row 7 gives 145, past the 100
        // pixels that five rows fill, which is how the cases below the last row are reached.
        ClickAt(c.x, c.row * 20 + 5, c.modifiers);
        EXPECT_EQ(list->GetSelectedRows(), c.after);
        EXPECT_EQ(log.events, c.events);
    }
    // The shift range anchors at its larger end.
    list->SetSelectedRows({3}, false);
    ClickAt(20, 1 * 20 + 5, shift);
    EXPECT_EQ(list->GetSelectedRows().back(), 3);
}

TEST_F(ResultListTest, ASecondClickWithinTheDoubleClickTimeIsNoClick)
{
    ClickAt(20, 5);
    // The release is sent directly because ClickAt would add 1000 to the clock. At 1100 against
    // 1000 it is ignored even though y 45 is a different row, so row 0 stays the only reported
    // selection.
    now += 100;
    list->mouseUp(MouseAt(*list, 20, 45));
    EXPECT_THAT(log.events, ElementsAre("selection 0"));
    std::vector<std::string> signals;
    nrv::test::RecordVoid(*list, "ListDoubleClicked", signals);
    list->mouseDoubleClick(MouseAt(*list, 20, 5));
    EXPECT_THAT(signals, ElementsAre("ListDoubleClicked"));
}

TEST_F(ResultListTest, ArrowsWrapAndDeleteIsConsumedOnlyInAnEditablePlaylist)
{
    list->SetSelectedRows({4}, false);
    // Down from row 4, the last, wraps to row 0, and up from there wraps back to 4. Both moves are
    // reported, while setting the selection with false as second argument adds no event.
    EXPECT_TRUE(list->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(list->GetSelectedRows(), std::vector<int>{0});
    EXPECT_TRUE(list->keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(list->GetSelectedRows(), std::vector<int>{4});
    EXPECT_THAT(log.events, ElementsAre("selection 0", "selection 4"));
    list->ClearSelection();
    // With nothing selected the arrow has no row to start from, and the key is left unconsumed.
    EXPECT_FALSE(list->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));

    const juce::KeyPress del(juce::KeyPress::deleteKey);
    EXPECT_FALSE(list->keyPressed(del));
    list->SetPlaylistMode(true, true);
    EXPECT_FALSE(list->keyPressed(del));
    list->SetPlaylistMode(true, false);
    // The key is consumed although the selection was cleared above, and all five rows remain.
    EXPECT_TRUE(list->keyPressed(del));
    EXPECT_EQ(list->GetRows().size(), 5u);
}

TEST_F(ResultListTest, RemoveMarkOnlyInAnEditablePlaylist)
{
    list->SetPlaylistMode(true, true);
    // In a read-only playlist x 190 is no remove box, so the click acts as a plain one and selects
    // row 1.
    ClickAt(190, 25);
    EXPECT_EQ(list->GetRows()[1].name, "B");
    EXPECT_THAT(log.events, ElementsAre("selection 1"));
    log.events.clear();
    list->SetPlaylistMode(true, false);
    ClickAt(190, 45);
    // Removal empties the row in place, so index 2 stays valid but has no name. The listener gets
    // position 2 with -1 for the row, then the unchanged selection of row 1: the removed row does
    // not become selected.
    EXPECT_EQ(list->GetRows()[2].name, "");
    EXPECT_THAT(log.events, ElementsAre("item 2 -1", "selection 1"));
}

TEST_F(ResultListTest, RowGeometryAndPaintedRange)
{
    EXPECT_EQ(list->GetRowHeight(), 20);
    EXPECT_EQ(list->getHeight(), 100);
    // The results match integer division that rounds toward zero: -5 / 20 is 0, so a point just
    // above the list still hits row 0, while -25 / 20 is -1. At y 100 the quotient is 5, one past
    // the last row, and the answer is -1.
    EXPECT_EQ(list->GetRowAt(-5), 0);
    EXPECT_EQ(list->GetRowAt(99), 4);
    EXPECT_EQ(list->GetRowAt(100), -1);
    EXPECT_EQ(list->GetRowAt(-25), -1);
    // Without a viewport every row is painted.
    EXPECT_EQ(list->GetPageUpRow(), 0);
    // The end of the painted range is exclusive: five rows give 5, not 4.
    EXPECT_EQ(list->GetPageDownRow(), 5);
}

TEST_F(ResultListTest, NothingIsPaintedBeforeLoadingAndAnEmptyListShowsBackgroundAndSeparator)
{
    PresetBrowserResultList fresh("L", juce::Colours::white, juce::Colours::yellow, juce::Colours::black,
                                  juce::Colours::darkgrey, juce::Colours::blue, juce::Colours::red,
                                  juce::Colours::green, "DejaVuSans.ttf", 10.0f, 20.0f);
    fresh.setSize(200, 40);
    // The image starts fully transparent, so an alpha of 0 after painting proves that the list
    // drew nothing at that point.
    juce::Image image(juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g(image);
        fresh.PaintComponent(g);
    }
    EXPECT_EQ(image.getPixelAt(50, 10).getAlpha(), 0);
    fresh.UpdateAfterChildrenLoading();
    fresh.SetRows({});
    // Setting rows also sets the height, as five rows giving 100 shows in the geometry test, so
    // the size is restored to 40 before the empty list is painted.
    fresh.setSize(200, 40);
    {
        juce::Graphics g(image);
        fresh.PaintComponent(g);
    }
    EXPECT_EQ(image.getPixelAt(50, 10), juce::Colours::darkgrey);
    EXPECT_EQ(image.getPixelAt(100, 30), juce::Colours::darkgrey);
}

TEST_F(ResultListTest, TheRemoveMarkIsDrawnOnlyOnTheHoveredRowOfAnEditablePlaylist)
{
    // The hover must be on row 1, because the pixels compared below are cut from that row.
    list->mouseMove(MouseAt(*list, 20, 25));
    ASSERT_EQ(list->GetHoveredRow(), 1);
    // Paints the whole list in the given mode and cuts out the 20 by 20 square at x 180, y 20,
    // which is the remove box of row 1. The copy gives the result its own pixels instead of a view
    // into the larger image.
    auto removeBox = [this](bool playlist, bool readOnly)
    {
        list->SetPlaylistMode(playlist, readOnly);
        juce::Image image(juce::Image::ARGB, 200, 100, true);
        {
            juce::Graphics g(image);
            list->PaintComponent(g);
        }
        return image.getClippedImage({180, 20, 20, 20}).createCopy();
    };
    auto same = [](const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };
    // The plain result list is the baseline. A read-only playlist must match it pixel for pixel
    // and an editable one must differ, so the test does not depend on the exact look of the mark.
    const juce::Image results = removeBox(false, false);
    EXPECT_TRUE(same(results, removeBox(true, true)));
    EXPECT_FALSE(same(results, removeBox(true, false)));
}

TEST_F(ResultListTest, ReplacedRowsMakeADragStale)
{
    // A drag records the rows' generation; new rows from the controller make its rows stale, so no
    // target reads them as indexes into the new results.
    nrv::test::DragWindow window(*list);
    // An editable playlist would otherwise accept the drop, so the refusal below comes from the
    // stale rows and not from the mode.
    list->SetPlaylistMode(true, false);
    std::vector<std::string> signals;
    nrv::test::Record<int>(*list, "StartDraggingPresetList", signals);
    nrv::test::Record<int>(*list, "StartDraggingPreset", signals);
    window.StartDrag(*list, {20, 5}, {20, 15});
    ASSERT_TRUE(window.isDragAndDropActive());
    // The first signal carries the number of dragged rows, the second the index of the single row.
    // Dragging row 0 does not select it, as the empty selection below shows.
    EXPECT_THAT(signals, ElementsAre("StartDraggingPresetList 1", "StartDraggingPreset 0"));
    EXPECT_EQ(list->GetDraggedRows(), std::vector<int>{0});
    EXPECT_TRUE(list->GetSelectedRows().empty());
    EXPECT_FALSE(list->IsDragStale());
    // The very same rows are put back: replacing them is what makes the drag stale, even when the
    // contents are equal.
    list->SetRows(list->GetRows());
    EXPECT_TRUE(list->IsDragStale());
    const juce::DragAndDropTarget::SourceDetails details(PresetBrowserResultList::kRowDragDescription, list.get(),
                                                         {20, 45});
    EXPECT_FALSE(list->isInterestedInDragSource(details));
    // The drop at y 45 would land on row 2. It must change nothing, so no event is logged and that
    // row is still "C".
    window.Pointer(*list, 20, 45, true);
    window.Pointer(*list, 20, 45, false);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(list->GetRows()[2].name, "C");
}

TEST_F(ResultListTest, DropInAnEditablePlaylistMovesTheRow)
{
    nrv::test::DragWindow window(*list);
    list->SetPlaylistMode(true, false);
    // Dropped on itself: restored, nobody told.
    window.StartDrag(*list, {20, 5}, {20, 12});
    ASSERT_TRUE(window.isDragAndDropActive());
    window.Pointer(*list, 20, 14, true);
    window.Pointer(*list, 20, 14, false);
    EXPECT_EQ(list->GetRows()[0].name, "A");
    EXPECT_TRUE(log.events.empty());
    // The first drag has to be over before a second one can be started in the same window.
    window.WaitForDragEnd();
    ASSERT_FALSE(window.isDragAndDropActive());

    // Capturing begins after the drop onto itself, so the single "Add row " line counted below
    // belongs to the real move.
    nrv::test::CapturedLogLines lines("preset debug\n");
    now += 1000;
    // The dragged row is the one under the pointer when the drag starts.
    window.StartDrag(*list, {20, 5}, {20, 12});
    ASSERT_TRUE(window.isDragAndDropActive());
    window.Pointer(*list, 20, 65, true);
    window.Pointer(*list, 20, 65, false);
    // y 65 is row 3, so the target is reported first with source row 0, then the source position
    // with -1, the same value a removal reports.
    EXPECT_THAT(log.events, ElementsAre("item 3 0", "item 0 -1"));
    EXPECT_EQ(lines.Count("Add row "), 1);
    // A read-only playlist takes no drop.
    list->SetPlaylistMode(true, true);
    EXPECT_FALSE(list->isInterestedInDragSource(
        juce::DragAndDropTarget::SourceDetails(PresetBrowserResultList::kRowDragDescription, list.get(), {20, 65})));
}

TEST_F(ResultListTest, SeveralDraggedRowsAnnounceOnlyTheList)
{
    nrv::test::DragWindow window(*list);
    list->SetSelectedRows({1, 3}, false);
    std::vector<std::string> signals;
    nrv::test::Record<int>(*list, "StartDraggingPresetList", signals);
    nrv::test::Record<int>(*list, "StartDraggingPreset", signals);
    // The drag starts at y 25, on row 1, which belongs to the selection {1, 3}. Both rows are
    // therefore dragged, the count signal says 2, no single-row signal follows, and the selection
    // is kept.
    window.StartDrag(*list, {20, 25}, {20, 35});
    EXPECT_THAT(signals, ElementsAre("StartDraggingPresetList 2"));
    EXPECT_EQ(list->GetDraggedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(list->GetSelectedRows(), (std::vector<int>{1, 3}));
    // Releases the drag so that it is not still running when the window and the list are
    // destroyed.
    window.Pointer(*list, 20, 35, false);
}

using BrowserBuildTest = nrv::test::BrowserTest;

TEST_F(BrowserBuildTest, ComponentsAreBuiltFromTheDescription)
{
    using namespace Velmora::JuceVelmoraLib;
    ASSERT_TRUE(BuildBrowser(R"(
        <zoomablecomponent title="Z" x="0" y="40" w="200" h="100" attached_comp="PRL Body">
          <presetbrowserresultlist title="PRL Body" x="0" y="0" w="200" h="100"/>
        </zoomablecomponent>
        <presetbrowserresultlistheader title="PRL Header" x="0" y="0" w="200" h="40">
          <button title="PRL Header Sort Button 1" x="100" y="20" w="10" h="10"/>
          <button title="PRL Header Sort Button 2" x="120" y="20" w="10" h="10"/>
          <button title="PRL Header Sel Button" x="140" y="20" w="10" h="10"/>
        </presetbrowserresultlistheader>
        <presetbrowserresultlistfooter title="PRL Footer" x="0" y="140" w="200" h="20"/>)"));
    auto* list = Find<PresetBrowserResultList>("PRL Body");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsLoaded());
    // The list's viewport is the zoomable component that encloses it and names it in
    // attached_comp.
    EXPECT_EQ(list->GetViewport(), Find<ZoomableComponent>("Z"));
    // At 20 pixels each, 100 rows are far taller than the 100-pixel view, which leaves room to
    // scroll.
    list->SetRows(std::vector<PresetBrowserResultList::Row>(100, {"n", "t", false, false}));
    EXPECT_EQ(list->GetRowHeight(), 20);
    // In view: rows 0 to 4; the first painted is one above the view, a half row at the bottom is not.
    Find<ZoomableComponent>("Z")->GetViewport().setViewPosition(0, 210);
    // The view covers y 210 to 310. Its top cuts row 10, so painting starts one above, at 9. Its
    // bottom cuts row 15, which is the exclusive end, so row 14 is the last one painted.
    EXPECT_EQ(list->GetPageUpRow(), 9);
    EXPECT_EQ(list->GetPageDownRow(), 15);
    auto* footer = Find<PresetBrowserResultListFooter>("PRL Footer");
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->GetCountText(), "0 of 0 Selected");
    footer->SetCounts(2, 7);
    EXPECT_EQ(footer->GetCountText(), "2 of 7 Selected");
}

// Each case must make the build return false and log its line exactly once.
TEST_F(BrowserBuildTest, BadConstantsEndTheBuild)
{
    struct Case
    {
        std::string constants;
        std::string element;
        std::string line;
    };
    const std::string list = R"(<presetbrowserresultlist title="L" x="0" y="0" w="200" h="100"/>)";
    const std::string footer = R"(<presetbrowserresultlistfooter title="F" x="0" y="0" w="200" h="20"/>)";
    const std::string header = R"(<presetbrowserresultlistheader title="H" x="0" y="0" w="200" h="40">
        <button title="PRL Header Sort Button 1" x="0" y="0" w="10" h="10"/>
        <button title="PRL Header Sel Button" x="0" y="0" w="10" h="10"/></presetbrowserresultlistheader>)";
    const std::string good = nrv::test::BrowserConstants();
    // Cuts one constant's whole tag out of a copy of the good text, from its opening bracket
    // through the closing "/>", whose two characters the + 2 covers. It looks for a double first,
    // then a string. If neither exists, erase throws on the npos position, so a misspelt name
    // cannot pass unnoticed.
    auto without = [&](const std::string& name)
    {
        std::string text = good;
        const auto start = text.find("<double name=\"" + name + "\"");
        const auto at = start != std::string::npos ? start : text.find("<string name=\"" + name + "\"");
        return text.erase(at, text.find("/>", at) + 2 - at);
    };
    // Changes only the first occurrence in a fresh copy; text that is not found makes replace
    // throw.
    auto replaced = [&](const std::string& from, const std::string& to)
    {
        std::string text = good;
        return text.replace(text.find(from), from.size(), to);
    };
    // The lines are matched as logged: a missing BROWSER_FONT is expected under the colour
    // wording, and a missing scrollbar width under the font size wording. "1FF202020" has nine hex
    // digits, one more than 32 bits can hold. The last case keeps the constants good and leaves
    // out the second sort button instead.
    const std::vector<Case> cases = {
        {without("BROWSER_LINE_HEIGHT"), list, "Font size constant is missing : BROWSER_LINE_HEIGHT"},
        {without("BROWSER_FONT"), list, "Color constant is missing : BROWSER_FONT"},
        {without("BROWSER_SPEC_COLOR_4"), list, "Color constant is missing : BROWSER_SPEC_COLOR_4"},
        {replaced("FF202020", "nothex"), list, "invalid stoul argument"},
        {replaced("FF202020", "1FF202020"), footer, "stoul argument out of range"},
        {without("BROWSER_SCROLLBAR_WIDTH"), footer, "Font size constant is missing : BROWSER_SCROLLBAR_WIDTH"},
        {good, header, "PRL component is missing : PRL Header Sort Button 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // The test framework runs the fixture's setup only once per test, so each case tears it
        // down and sets it up again to start with a fresh browser. The framework's own final
        // teardown then pairs with the last setup.
        TearDown();
        SetUp();
        // Created after the setup, so only lines logged by this case's build are counted.
        nrv::test::CapturedLogLines log("gui debug\n");
        EXPECT_FALSE(BuildBrowser(c.element, c.constants));
        EXPECT_EQ(log.Count(c.line), 1);
    }
}
} // namespace
