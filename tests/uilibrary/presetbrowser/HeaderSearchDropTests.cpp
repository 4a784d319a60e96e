/*
 * Drives the result list header, the search bar and the drop area of the preset browser from small
 * XML descriptions or from directly constructed components. The tests call the components' own
 * handlers (click, key press, timer and drag queries) instead of waiting for a message loop, then
 * read back icons, alphas, emitted signals and log lines. Header events are gathered in a listener
 * log whose exact contents are compared, so an extra notification fails a test as surely as a
 * missing one. Menu answers are scripted and have to be queued before the click that opens the
 * menu.
 */
#include "platform/ScriptedModal.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/presetbrowser/BrowserTestSupport.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/presetbrowser/DropPresetComponent.h"
#include "uilibrary/presetbrowser/PresetBrowserResultList.h"
#include "uilibrary/presetbrowser/PresetBrowserResultListHeader.h"
#include "uilibrary/presetbrowser/SmartSearchBar.h"
#include "uilibrary/widgets/Button.h"

#include <gmock/gmock.h>

namespace
{
using namespace Velmora::JuceVelmoraLib;
using nrv::test::MouseAt;
using testing::ElementsAre;

// Flattens both header callbacks into one list of texts, so a single comparison checks their kind,
// arguments and relative order. A descending sort on column 1 becomes "sort 1 down".
struct HeaderLog : PresetBrowserResultListHeader::IListener
{
    void OnColumnTypeChanged(int type) override { events.push_back("column " + std::to_string(type)); }
    void OnSortChanged(int column, bool ascending) override
    {
        events.push_back("sort " + std::to_string(column) + (ascending ? " up" : " down"));
    }
    std::vector<std::string> events;
};

// Notes which menu items were ticked before answering as scripted.
struct TickNotingModal : nrv::platform::ScriptedModal
{
    // The list is emptied on entry, so it describes the latest menu and not a sum over several.
    // The answer itself still comes from the scripted base class, which also keeps the record of
    // items that the tests read.
    int ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        ticked.clear();
        for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
            if (items.getItem().isTicked)
                ticked.push_back(items.getItem().text.toStdString());
        return ScriptedModal::ShowMenu(menu, options);
    }
    std::vector<std::string> ticked;
};

// Holds a header built with its two sort buttons and its selection button, with the log attached
// as listener. BuildHeader has to run before any other helper, since header is null until then.
class HeaderTest : public nrv::test::BrowserTest
{
protected:
    void BuildHeader()
    {
        ASSERT_TRUE(BuildBrowser(R"(<presetbrowserresultlistheader title="PRL Header" x="0" y="0" w="200" h="40">
          <button title="PRL Header Sort Button 1" x="100" y="20" w="10" h="10"/>
          <button title="PRL Header Sort Button 2" x="120" y="20" w="10" h="10"/>
          <button title="PRL Header Sel Button" x="140" y="20" w="10" h="10"/>
        </presetbrowserresultlistheader>)"));
        header = Find<PresetBrowserResultListHeader>("PRL Header");
        ASSERT_NE(header, nullptr);
        header->AddListener(&log);
    }
    void ClickButton(const std::string& name)
    {
        auto* button = Find<Button>(name);
        // Hands the click straight to the header with the button as the clicked component, so the
        // outcome depends on how the header tells its buttons apart and not on mouse dispatch.
        header->onSmartComponentClicked(button, MouseAt(*button, 1, 1));
    }
    std::string Icon(const std::string& name) { return Find<Button>(name)->GetIconAttributes().mIconText; }

    PresetBrowserResultListHeader* header = nullptr;
    HeaderLog log;
};

TEST_F(HeaderTest, SortButtonsReportTheirColumnAndShowTheDirection)
{
    BuildHeader();
    // The direction is shown by an icon glyph, compared as UTF-8 text. The first click on a sort
    // button gives the down glyph, and a second click on the same button flips it to up.
    const std::string down = juce::String::charToString(0xE913).toStdString();
    const std::string up = juce::String::charToString(0xE906).toStdString();
    ClickButton("PRL Header Sort Button 1");
    EXPECT_EQ(Icon("PRL Header Sort Button 1"), down);
    ClickButton("PRL Header Sort Button 1");
    EXPECT_EQ(Icon("PRL Header Sort Button 1"), up);
    // The second sort button follows the selected column type: after type 6 is set, its click
    // reports column 6 and starts at down again. Setting the type from code sends no column event,
    // as the exact list below shows.
    header->SetColumnType(6);
    ClickButton("PRL Header Sort Button 2");
    EXPECT_THAT(log.events, ElementsAre("sort 1 down", "sort 1 up", "sort 6 down"));
}

TEST_F(HeaderTest, TheColumnMenuTicksTheCurrentTypeAndADismissalReportsNothing)
{
    BuildHeader();
    TickNotingModal modal;
    nrv::platform::ScopedModal scoped(modal);
    header->SetColumnType(3);
    // The menu answer and the column type are different numbers: answering 4 leaves the header on
    // type 6. The tick is noted before that answer takes effect, so it belongs to type 3, whose
    // menu text is "Sound Designer".
    modal.ChooseMenuItem(4);
    ClickButton("PRL Header Sel Button");
    EXPECT_THAT(modal.ticked, ElementsAre("Sound Designer"));
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_FALSE(modal.Records()[0].items.contains("Instrument"));
    EXPECT_EQ(modal.Records()[0].items.size(), 4);
    EXPECT_EQ(header->GetColumnType(), 6);
    modal.DismissMenu();
    // A dismissed menu must keep type 6 and stay silent, so the log still holds just the event of
    // the earlier choice.
    ClickButton("PRL Header Sel Button");
    EXPECT_EQ(header->GetColumnType(), 6);
    EXPECT_THAT(log.events, ElementsAre("column 6"));
}

TEST_F(HeaderTest, TitlesAndPlaylistMode)
{
    BuildHeader();
    // Playlist mode puts the playlist's name in the title and hides both sort buttons. Leaving it
    // brings them back and ignores the name passed, so "Live" does not appear in "Results".
    header->SetTitle(true, "Live");
    EXPECT_EQ(header->GetTitle(), "Playlist : Live");
    EXPECT_FALSE(Find<Button>("PRL Header Sort Button 1")->isVisible());
    EXPECT_FALSE(Find<Button>("PRL Header Sort Button 2")->isVisible());
    header->SetTitle(false, "Live");
    EXPECT_EQ(header->GetTitle(), "Results");
    EXPECT_TRUE(Find<Button>("PRL Header Sort Button 1")->isVisible());
    // Types 1, 2 and 7 all give "TYPE", while 3 to 6 have titles of their own. The loop streams
    // the type, so a failure tells which entry was wrong.
    const std::vector<std::pair<int, std::string>> titles = {
        {1, "TYPE"}, {2, "TYPE"}, {3, "DESIGNER"}, {4, "FAVORITE"}, {5, "INSTRUMENT"}, {6, "BANK"}, {7, "TYPE"}};
    for (const auto& [type, title] : titles)
        EXPECT_EQ(PresetBrowserResultListHeader::ColumnTitle(type), title) << type;
}

using SearchBarTest = nrv::test::BrowserTest;

TEST_F(SearchBarTest, RefreshDelayAndInputRestrictions)
{
    ASSERT_TRUE(BuildBrowser(R"(<smartsearchbar title="S1" x="0" y="0" w="200" h="20"/>
        <smartsearchbar title="S2" x="0" y="20" w="200" h="20" refresh-delay="500"/>
        <smartsearchbar title="S3" x="0" y="40" w="200" h="20" refresh-delay="abc"/>)"));
    // A missing refresh-delay gives 250, a number is taken as it is, and text that is not a number
    // gives 0 and not the default. The build succeeds in all three cases.
    EXPECT_EQ(Find<SmartSearchBar>("S1")->GetRefreshDelay(), 250);
    EXPECT_EQ(Find<SmartSearchBar>("S2")->GetRefreshDelay(), 500);
    EXPECT_EQ(Find<SmartSearchBar>("S3")->GetRefreshDelay(), 0);
    SmartSearchBar* bar = Find<SmartSearchBar>("S1");
    EXPECT_TRUE(bar->IsEditable());
    juce::TextEditor& editor = bar->GetEditor();
    // Text goes in at the caret, as typing would, so the editor's input restrictions apply: the
    // slash and the colon are dropped and the rest is kept.
    editor.insertTextAtCaret("abc/de:f");
    EXPECT_EQ(editor.getText(), "abcdef");
    editor.setText("");
    // The editor was emptied first, so the earlier letters do not count towards the limit. Of the
    // 22 digits inserted, 21 remain.
    editor.insertTextAtCaret("0123456789012345678901");
    EXPECT_EQ(editor.getText().length(), 21);
}

TEST_F(SearchBarTest, EscapeAndCommitsEmitAtOnceAndKeysOnceMoreAfterTheDelay)
{
    ASSERT_TRUE(BuildBrowser(R"(<smartsearchbar title="S" x="0" y="0" w="200" h="20" refresh-delay="500"/>)"));
    SmartSearchBar* bar = Find<SmartSearchBar>("S");
    std::vector<std::string> signals;
    nrv::test::RecordVoid(*bar, "SearchChanged", signals);
    // A new text emits at once, while setting the same text again emits nothing. Escape emits
    // without such a change.
    bar->SetTextValue("ab");
    EXPECT_EQ(signals.size(), 1u);
    bar->SetTextValue("ab");
    EXPECT_EQ(signals.size(), 1u);
    bar->textEditorEscapeKeyPressed(bar->GetEditor());
    EXPECT_EQ(signals.size(), 2u);
    // A key press starts the delay; the delayed emission comes from the timer.
    EXPECT_FALSE(bar->keyPressed(juce::KeyPress(juce::KeyPress::leftKey), &bar->GetEditor()));
    // The left arrow changes no text and still starts the delay, with the interval taken from
    // refresh-delay. The handler returned false, which leaves the key to the editor.
    EXPECT_TRUE(bar->isTimerRunning());
    EXPECT_EQ(bar->getTimerInterval(), 500);
    EXPECT_EQ(signals.size(), 2u);
    // Calling the callback by hand stands for the delay running out. It emits once and stops the
    // timer, so one key press does not lead to repeated searches.
    bar->timerCallback();
    EXPECT_FALSE(bar->isTimerRunning());
    EXPECT_EQ(signals.size(), 3u);
}

using DropTest = nrv::test::BrowserTest;

TEST_F(DropTest, SlotAndDragColourFromTheDescription)
{
    ASSERT_TRUE(BuildBrowser(R"(<droppresetcomponent title="D" x="0" y="0" w="50" h="50" slot="2"
        fg_drag_color="DRAG_COLOUR"/>)"));
    auto* drop = Find<DropPresetComponent>("D");
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->GetSlot(), 2);
    EXPECT_EQ(drop->GetDragColour(), juce::Colour(0xFFFF0000));

    struct Case
    {
        std::string attributes;
        std::string line;
    };
    // The two colour cases fail at different stages: "NOPE" is not found among the constants,
    // while "NOT_A_COLOUR" gets past the lookup and fails when its value is converted to a number.
    const std::vector<Case> cases = {
        {R"(slot="x")", "invalid stoi argument"},
        {R"(slot="99999999999")", "stoi argument out of range"},
        {R"(fg_drag_color="NOPE")", "Color constant is missing : NOPE"},
        {R"(fg_drag_color="NOT_A_COLOUR")", "invalid stoul argument"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // The fixture is cycled by hand so that each bad description meets a fresh environment.
        // The framework's own SetUp and TearDown still enclose the whole loop.
        TearDown();
        SetUp();
        nrv::test::CapturedLogLines log("gui debug\n");
        EXPECT_FALSE(
            BuildBrowser("<droppresetcomponent title=\"D\" x=\"0\" y=\"0\" w=\"50\" h=\"50\" " + c.attributes + "/>"));
        EXPECT_EQ(log.Count(c.line), 1);
    }
}

TEST_F(DropTest, AFlashStepsDownToTenPercentAndHolds)
{
    DropPresetComponent drop("D", 2, nullptr);
    drop.SetDragColour(juce::Colour(0xFFFF0000));
    // A component on slot 2 does not react to a drag announced with 1, but starts its 10 ms timer
    // for 0.
    drop.OnStartDraggingPreset(1);
    EXPECT_FALSE(drop.isTimerRunning());
    drop.OnStartDraggingPreset(0);
    EXPECT_EQ(drop.getTimerInterval(), 10);
    std::vector<int> alphas;
    for (int i = 0; i < 12; ++i)
    {
        drop.timerCallback();
        alphas.push_back(drop.GetForegroundColour().getAlpha());
    }
    // The alpha falls by about a tenth of 255 per tick, from 255 over 230 and 204 down to 25 on
    // the tenth tick. The timer has stopped by the end, and the two further calls leave the alpha
    // at 25 instead of fading it out.
    EXPECT_THAT(alphas, ElementsAre(255, 230, 204, 179, 153, 127, 102, 76, 51, 25, 25, 25));
    EXPECT_FALSE(drop.isTimerRunning());
    // Slot 0 flashes for a multi preset too.
    DropPresetComponent any("A", 0, nullptr);
    any.OnStartDraggingPreset(1);
    EXPECT_TRUE(any.isTimerRunning());
}

TEST_F(DropTest, PresetIdentityButtonIgnoresTheReleaseEndingItsDrag)
{
    PresetDataIdComponent button("P");
    button.setBounds(0, 0, 50, 20);
    button.SetIgnoreAlpha(true);
    nrv::test::DragWindow window(button, 100, 100);
    PresetDataId id;
    id.name = "Lead";
    id.pack = "Factory";
    button.SetPresetDataId(id);
    nrv::test::CapturedLogLines log("gui debug\n");
    // The pointer moves 25 pixels across, which is enough to begin a drag. The release that
    // follows also reaches the button as a mouse up, and must be ignored once so that it does not
    // count as a click.
    window.StartDrag(button, {5, 5}, {30, 10});
    EXPECT_EQ(log.Count("start dragging preset "), 1);
    EXPECT_TRUE(window.isDragAndDropActive());
    window.Pointer(button, 30, 10, false);
    EXPECT_EQ(log.Count("ignore mouse up "), 1);
}

} // namespace

namespace
{
// Interest depends on the drag's description, on its source component and on the number of rows
// dragged. The checks spoil one of these at a time.
TEST_F(DropTest, OnlyAFreshSingleRowDragFromTheResultListInterestsTheDropArea)
{
    PresetBrowserResultList list("PRL Body", juce::Colours::white, juce::Colours::yellow, juce::Colours::black,
                                 juce::Colours::darkgrey, juce::Colours::blue, juce::Colours::red, juce::Colours::green,
                                 "DejaVuSans.ttf", 10.0f, 20.0f);
    list.setSize(200, 20);
    list.UpdateAfterChildrenLoading();
    list.SetRows({{"A", "t", false, false}, {"B", "t", false, false}});
    nrv::test::DragWindow window(list);
    DropPresetComponent drop("D", 0, nullptr);
    const juce::DragAndDropTarget::SourceDetails fromList(PresetBrowserResultList::kRowDragDescription, &list, {1, 1});
    // Another description, another source (the identity button's drags among them).
    EXPECT_FALSE(drop.isInterestedInDragSource({"PresetBrowser_drag_type", &list, {1, 1}}));
    EXPECT_FALSE(drop.isInterestedInDragSource({PresetBrowserResultList::kRowDragDescription, &window, {1, 1}}));
    // Two dragged rows.
    list.SetSelectedRows({0, 1}, false);
    // Both rows are selected before the drag begins inside the selection, so it carries both. The
    // same source details are then refused because the list reports two dragged rows.
    window.StartDrag(list, {20, 5}, {20, 15});
    EXPECT_EQ(list.GetDraggedRows().size(), 2u);
    EXPECT_FALSE(drop.isInterestedInDragSource(fromList));
    // Releases the pointer so that the drag has ended before the window and the list are
    // destroyed.
    window.Pointer(list, 20, 15, false);
}
} // namespace
