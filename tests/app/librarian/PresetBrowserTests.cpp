// The librarian's preset browser over counting trees: its drop rule and the tree operations every
// drop, reorder and selection asks for, its layout and rows, its grid, its project deletion through
// the modal seam and its display-mode slot and attribute.
#include "tests/app/librarian/PresetBrowserRig.h"

#include "app/librarian/PresetBrowserListBoxRow.h"
#include "platform/ScriptedModal.h"
#include "tests/support/Wait.h"
#include "uilibrary/widgets/Button.h"

#include <rapidxml/rapidxml.hpp>

#include <gtest/gtest.h>

using namespace nrv::test;
using Velmora::TorvikRodaru::DragDescription;
using Velmora::TorvikRodaru::PresetBrowser;
using Velmora::TorvikRodaru::PresetBrowserListBox;
using Velmora::TorvikRodaru::PresetBrowserListBoxRow;
using Velmora::TorvikRodaru::PresetBrowserMatrix;

namespace
{
// Runs two partnered preset browsers over counting trees and checks both sides of each gesture:
// what the tree was asked to do and what the browser then shows. A test sets a state, clears the
// trees' records with Forget, acts through a mouse handler, a drag callback or a direct call, and
// compares `calls`, `announced` and Shown. Forget comes after the set-up so that its selections
// are not counted. Names carry their place, \"P1-3-7\" being project 1, bank 3, preset 7, so a row
// tells which bank is on show. The end of a drag is posted and needs the message loop to run.
juce::MouseEvent MouseOn(juce::Component& component, juce::Point<float> at)
{
    const juce::Time now = juce::Time::getCurrentTime();
    // The press position equals the present one, so the event describes a click and not a drag.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                            juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, now, at, now, 1, false);
}

// Calls the handlers directly, so the rows and cells need no window on the screen and the real
// pointer does not matter.
void Press(juce::Component& component)
{
    const juce::Point<float> centre(component.getWidth() / 2.0f, component.getHeight() / 2.0f);
    component.mouseDown(MouseOn(component, centre));
    component.mouseUp(MouseOn(component, centre));
}

// Gives null where the list has no component for the row, for example past its end. Callers that
// dereference the result rely on the row being laid out.
PresetBrowserListBoxRow* Row(PresetBrowserListBox& list, int row)
{
    return dynamic_cast<PresetBrowserListBoxRow*>(list.getComponentForRowNumber(row));
}

// There is no source component, so the browser has to learn all it needs from the description.
// `at` is in the target's own coordinates.
juce::DragAndDropTarget::SourceDetails Drag(const std::string& description, juce::Point<int> at)
{
    return {juce::var(juce::String(description)), nullptr, at};
}

// Reads \"project:bank:preset\" from the widgets and not from the tree, so comparing it with the
// tree's Selection() shows whether the two agree.
std::string Shown(PresetBrowser& browser)
{
    // The grid holds bank and preset itself, while the project comes from the project list in both
    // modes, even on the device, where that list is hidden.
    if (browser.IsGridMode())
        return CountingPresetTree::Numbers({browser.GetProjectList().getSelectedRow(),
                                            browser.GetGrid().GetCurrentBank(), browser.GetGrid().GetCurrentPreset()});
    return CountingPresetTree::Numbers({browser.GetProjectList().getSelectedRow(),
                                        browser.GetBankList().getSelectedRow(),
                                        browser.GetPresetList().getSelectedRow()});
}

using Calls = std::vector<std::string>;
} // namespace

TEST_F(PresetBrowserTest, EveryDropReachesTheTargetTreeOnceWithItsArgumentsOrNotAtAll)
{
    struct Case
    {
        const char* name;
        bool onDevice;      // the browser dropped on
        bool grid;          // its display mode
        std::string tree;   // the description's tree name
        int level;          // 2 bank, 3 preset
        std::string source; // the description's path
        std::array<int, 3> target;
        bool alt;
        Calls expected;    // on the target tree
        std::string shown; // afterwards; empty when nothing changed
    };
    // In the expected calls the first number is 1 for \"Comp\", 2 for \"Devi\" and 0 for a name
    // that is neither, where the partner's tree is used as the source. Alt turns a swap into a
    // copy. A path with the wrong number of parts, or with a part that is not wholly a number from
    // zero up within range, asks nothing of the tree.
    const std::vector<Case> cases = {
        {"preset on itself", false, false, "Comp", 3, "0::1::2", {0, 1, 2}, false, {}, ""},
        {"preset elsewhere swaps",
         false,
         false,
         "Comp",
         3,
         "0::1::2",
         {1, 3, 4},
         false,
         {"CopyPreset 1 Comp 0:1:2 -> 1:3:4 swap"},
         "1:3:4"},
        {"preset elsewhere with Alt copies",
         false,
         false,
         "Comp",
         3,
         "0::1::2",
         {1, 3, 4},
         true,
         {"CopyPreset 1 Comp 0:1:2 -> 1:3:4 copy"},
         "1:3:4"},
        {"device preset on the same place",
         false,
         false,
         "Devi",
         3,
         "0::1::2",
         {0, 1, 2},
         false,
         {"CopyPreset 2 Devi 0:1:2 -> 0:1:2 swap"},
         "0:1:2"},
        {"computer preset onto the device",
         true,
         false,
         "Comp",
         3,
         "2::5::6",
         {0, 4, 5},
         true,
         {"CopyPreset 1 Comp 2:5:6 -> 0:4:5 copy"},
         "0:4:5"},
        {"computer preset onto the device grid",
         true,
         true,
         "Comp",
         3,
         "2::5::6",
         {0, 4, 5},
         false,
         {"CopyPreset 1 Comp 2:5:6 -> 0:4:5 swap"},
         "0:4:5"},
        {"bank elsewhere",
         false,
         false,
         "Comp",
         2,
         "0::1",
         {1, 2, 0},
         false,
         {"CopyBank 1 Comp 0:1 -> 1:2 swap"},
         "1:2:0"},
        {"bank on itself", false, true, "Comp", 2, "0::3", {0, 3, 0}, false, {}, ""},
        {"device bank on the same place in the grid",
         false,
         true,
         "Devi",
         2,
         "0::3",
         {0, 3, 0},
         false,
         {"CopyBank 2 Devi 0:3 -> 0:3 swap"},
         "0:3:0"},
        {"an unknown tree is taken as the partner's",
         false,
         false,
         "Else",
         3,
         "0::1::2",
         {1, 1, 2},
         false,
         {"CopyPreset 0 Devi 0:1:2 -> 1:1:2 swap"},
         "1:1:2"},
        {"preset path of two parts", false, false, "Comp", 3, "0::1", {1, 1, 2}, false, {}, ""},
        {"preset path of four parts", false, false, "Comp", 3, "0::1::2::3", {1, 1, 2}, false, {}, ""},
        {"bank path of three parts", false, false, "Comp", 2, "0::1::2", {1, 1, 0}, false, {}, ""},
        {"a part that is no number", false, false, "Comp", 3, "0::x::2", {1, 1, 2}, false, {}, ""},
        {"a part with a number and more", false, false, "Devi", 3, "0::1z::2", {1, 1, 2}, false, {}, ""},
        {"a negative part", false, false, "Comp", 2, "0::-1", {1, 1, 0}, false, {}, ""},
        {"a part out of range", false, false, "Devi", 3, "0::99999999999::2", {1, 1, 2}, false, {}, ""},
        {"an empty path", false, false, "Devi", 3, "", {1, 1, 2}, false, {}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PresetBrowser& target = c.onDevice ? device : computer;
        CountingPresetTree& tree = c.onDevice ? deviceTree : computerTree;
        target.SetDisplayMode(c.grid ? PresetBrowser::kGridMode : PresetBrowser::kListMode);
        target.ShowSelection(c.target[0], c.target[1], c.target[2]);
        // The place of the drop is the shown selection cut to this level: for 1:3:4 that is bank 3
        // of project 1 at level 2, and preset 4 in it at level 3.
        target.SetDragPath(c.level);
        // Taken after the target is selected, because a refused drop has to leave exactly that on
        // show.
        const std::string before = Shown(target);
        computerTree.Forget();
        deviceTree.Forget();
        // Set for each case, so Alt held in one does not carry over into the next.
        HoldAlt(c.alt);

        const DragDescription parts{c.tree, c.level == 2 ? "DragTypeBank" : "DragTypePreset", c.source};
        // The paths include \"x\" and 99999999999, whose failed conversion must not leave the
        // browser as an exception.
        EXPECT_NO_THROW(c.level == 2 ? target.DropBank(parts, c.source) : target.DropPreset(parts, c.source));
        EXPECT_EQ(tree.calls, c.expected);
        // The tree dropped on does the whole work. The other one is not called, even when it is
        // the source.
        EXPECT_TRUE((c.onDevice ? computerTree : deviceTree).calls.empty());
        EXPECT_EQ(Shown(target), c.shown.empty() ? before : c.shown);
        if (!c.shown.empty())
        {
            // After a drop the tree's own selection has moved too, to the dropped preset or to the
            // first preset of the dropped bank.
            EXPECT_EQ(tree.Selection(), c.shown);
        }
    }
}

TEST_F(PresetBrowserTest, TheDropRuleNeedsEqualPartCountsAndAnotherTreeOrPlace)
{
    struct Case
    {
        std::string tree;
        std::vector<std::string> source;
        std::vector<std::string> target;
        bool drops;
    };
    // The same path is refused within the browser's own tree and accepted from any other name, the
    // empty one included. Paths of different lengths, or without parts, do not drop.
    const std::vector<Case> cases = {
        {"Comp", {"0", "1"}, {"0", "1"}, false},      {"Comp", {"0", "1"}, {"0", "2"}, true},
        {"Devi", {"0", "1"}, {"0", "1"}, true},       {"Devi", {"0", "1"}, {"0", "1", "2"}, false},
        {"", {"0", "1", "2"}, {"0", "1", "2"}, true}, {"Comp", {}, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(computer.CanDrop(c.tree, c.source, c.target), c.drops) << c.tree << " " << c.source.size();

    // Without a partner a drop from the other tree has no source to read.
    computer.SetPartner(nullptr);
    computer.ShowSelection(1, 1, 1);
    computer.SetDragPath(3);
    computerTree.Forget();
    computer.DropPreset({"Devi", "DragTypePreset", "0::1::1"}, "0::1::1");
    // The same place in the other tree would be a valid drop, so the missing partner is what stops
    // it.
    EXPECT_TRUE(computerTree.calls.empty());
}

TEST_F(PresetBrowserTest, InsertIndexesFollowTheRowFifthsAndSkipTheDraggedItemsOwnBoundaries)
{
    PresetBrowserListBox& presets = computer.GetPresetList();
    // The y values below rest on this height: a fifth is 4 pixels, and row 8 covers 160 to 179.
    ASSERT_EQ(presets.getRowHeight(), 20);
    // The dragged item is row 5. Inserting it at 5 or at 6 would leave it where it is, so both
    // give -1.
    const std::string own = "Comp:dnd:DragTypePreset:dnd:0::1::5";
    struct Case
    {
        const char* name;
        std::string description;
        std::string current;
        int row;
        int y;
        int expected;
    };
    // In row 8, y 163 is still in the upper fifth and gives 8, 164 is already outside it, and 177
    // lies in the lower fifth and gives 9. In row 6, 121 would give 6, the dragged row's own lower
    // boundary, while 138 gives 7. Source and current path must share the parent; the current
    // path's last part, 9, is not the row used.
    const std::vector<Case> cases = {
        {"upper fifth", own, "0::1::9", 8, 163, 8},
        {"lower fifth", own, "0::1::9", 8, 177, 9},
        {"middle", own, "0::1::9", 8, 170, -1},
        {"upper edge of the fifth", own, "0::1::9", 8, 164, -1},
        {"the boundary below the dragged row", own, "0::1::9", 6, 121, -1},
        {"the boundary above the dragged row", own, "0::1::9", 4, 98, -1},
        {"above the row above", own, "0::1::9", 4, 81, 4},
        {"below the row below", own, "0::1::9", 6, 138, 7},
        {"the dragged row", own, "0::1::9", 5, 101, -1},
        {"an item of the other tree", "Devi:dnd:DragTypePreset:dnd:0::1::5", "0::1::9", 8, 163, -1},
        {"another parent", own, "0::2::9", 8, 163, -1},
        {"a project path", "Comp:dnd:DragTypeProject:dnd:0", "1", 8, 163, -1},
        {"a last part that is no number", "Comp:dnd:DragTypePreset:dnd:0::1::x", "0::1::9", 8, 163, -1},
        {"no description", "Comp:dnd:", "0::1::9", 8, 163, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(presets.GetInsertIndex(c.description, c.current, c.row, c.y), c.expected) << c.name;
}

TEST_F(PresetBrowserTest, AReorderMovesInsideTheParentAndSelectsTheMovedItem)
{
    struct Case
    {
        int level;
        std::string source;
        int insert;
        Calls expected;
        std::string shown;
    };
    // The insert index counts the rows before the move. Bank 2 inserted at 5 ends up at 4, since
    // taking it out shifts the later rows up by one; inserted at 1 it stays at 1. Projects cannot
    // be reordered, and bad paths do nothing.
    const std::vector<Case> cases = {
        {2, "1::2", 5, {"MoveBank 1:2 -> 5"}, "1:4:0"},
        {2, "1::2", 1, {"MoveBank 1:2 -> 1"}, "1:1:0"},
        {3, "1::3::2", 5, {"MovePreset 1:3:2 -> 5"}, "1:3:4"},
        {3, "1::3::2", 1, {"MovePreset 1:3:2 -> 1"}, "1:3:1"},
        {3, "1::3", 5, {}, "0:0:0"},
        {2, "1::y", 5, {}, "0:0:0"},
        {1, "1", 0, {}, "0:0:0"},
    };
    for (const Case& c : cases)
    {
        // Starting from 0:0:0, away from the sources in project 1, lets an ignored reorder be told
        // from one that was done.
        computer.ShowSelection(0, 0, 0);
        computerTree.Forget();
        computer.Reorder(c.level, c.source, c.insert);
        EXPECT_EQ(computerTree.calls, c.expected) << c.source;
        EXPECT_EQ(Shown(computer), c.shown) << c.source;
    }
}

TEST_F(PresetBrowserTest, SelectionsGoToTheTreeOnceAndComeBackWithoutAnEcho)
{
    for (const bool grid : {false, true})
    {
        SCOPED_TRACE(grid ? "grid" : "lists");
        computer.SetDisplayMode(grid ? PresetBrowser::kGridMode : PresetBrowser::kListMode);
        // Switching the mode resets the selection: the first pass ends at 1:6:0, and the second
        // still starts from the first preset.
        EXPECT_EQ(computerTree.Selection(), "0:0:0");
        computer.ShowSelection(1, 4, 5);
        computerTree.Forget();

        // A click on project 2 selects its first bank and preset, told to the tree once.
        Press(*Row(computer.GetProjectList(), 2));
        // One entry in the record: the project, its first bank and its first preset are told
        // together and not as three selections.
        EXPECT_EQ(computerTree.announced, Calls{"2:0:0"});
        EXPECT_EQ(Shown(computer), "2:0:0");

        // The tree's own change is shown without the browser selecting again.
        computerTree.Forget();
        // The change comes from the tree, which announces it once itself. A browser that selected
        // again while showing it would add a second entry.
        computerTree.SetCurrentSelection(1, 3, 7);
        EXPECT_EQ(computerTree.announced, Calls{"1:3:7"});
        EXPECT_EQ(Shown(computer), "1:3:7");
        // The mark for a running update has to be off again, ready for the user's next click.
        EXPECT_FALSE(computer.IsUpdating());
        if (!grid)
        {
            EXPECT_EQ(computer.GetBankList().GetNames()[0], "B0");
            EXPECT_EQ(computer.GetPresetList().GetNames()[7], "P1-3-7");
            // A click on a preset row makes it the tree's preset; on a bank row, its first preset.
            Press(*Row(computer.GetPresetList(), 9));
            Press(*Row(computer.GetBankList(), 6));
            // The first entry is the tree's own change from above, since the record was not
            // cleared in between.
            EXPECT_EQ(computerTree.announced, (Calls{"1:3:7", "1:3:9", "1:6:0"}));
        }
        else
        {
            Press(computer.GetGrid().GetCell(8, 2));
            EXPECT_EQ(computerTree.announced, (Calls{"1:3:7", "1:8:2"}));
            // A bank cell selects the bank alone, silently.
            Press(computer.GetGrid().GetBankCell(5));
            EXPECT_EQ(computer.GetGrid().GetCurrentBank(), 5);
            // No preset is current in the grid, and the tree still has its former selection, as
            // the unchanged count on the next line shows.
            EXPECT_EQ(computer.GetGrid().GetCurrentPreset(), -1);
            EXPECT_EQ(computerTree.announced.size(), 2u);
        }
    }
}

TEST_F(PresetBrowserTest, AChangedTreeIsShownAfreshInListsAndGridAtTheTreesSelection)
{
    for (const bool grid : {false, true})
    {
        SCOPED_TRACE(grid ? "grid" : "lists");
        computer.SetDisplayMode(grid ? PresetBrowser::kGridMode : PresetBrowser::kListMode);
        computer.ShowSelection(1, 2, 3);
        // A false name and false cell flags are planted here, so the later checks pass only if the
        // browser reads the tree again.
        computer.GetPresetList().SetNames({"stale"});
        computer.GetGrid().SetCellFlags(2, 5, false, false);

        // A record replaced: the names and cells are read again, the selection stays.
        Velmora::TorvikRodaru::IPresetTree::Preset record = computerTree.GetCurrentPreset();
        record.name = "renamed";
        // Putting the record back is what tells the browser; no refresh is asked for here.
        computerTree.SetCurrentPreset(record);
        EXPECT_EQ(Shown(computer), "1:2:3");
        if (!grid)
        {
            // Sixteen names again in place of the single planted one.
            ASSERT_EQ(computer.GetPresetList().GetNames().size(), 16u);
            EXPECT_EQ(computer.GetPresetList().GetNames()[3], "renamed");
        }

        // A project added by the tree (an import, say), selected there without a word: listed and
        // shown, its cells as the tree has them.
        computerTree.AddNamed("Imported" + std::to_string(grid), {2 * 16 + 5});
        // The new project is last, so its index is the count less one.
        const int added = computerTree.GetProjectCount() - 1;
        computerTree.SelectQuietly(added, 0, 0);
        computerTree.Forget();
        // Planted again, this time for the new project's cell, which the tree holds as empty.
        computer.GetGrid().SetCellFlags(2, 5, false, false);
        // The selection was changed quietly, so this call is the browser's one notice of both the
        // new project and the new place.
        computerTree.Changed();
        EXPECT_EQ(computer.GetProjectList().GetNames().back(), "Imported" + std::to_string(grid));
        EXPECT_EQ(Shown(computer), std::to_string(added) + ":0:0");
        if (grid)
        {
            // The project was added with slot 2 * 16 + 5 = 37 empty, which is bank 2, preset 5.
            EXPECT_TRUE(computer.GetGrid().GetCell(2, 5).IsEmpty());
        }
        // Shown without selecting again: no echo to the tree.
        EXPECT_TRUE(computerTree.announced.empty());
    }
}

TEST_F(PresetBrowserTest, AClickOnTheCurrentPresetTellsTheTreeOnceMore)
{
    for (const bool grid : {false, true})
    {
        SCOPED_TRACE(grid ? "grid" : "lists");
        computer.SetDisplayMode(grid ? PresetBrowser::kGridMode : PresetBrowser::kListMode);
        computer.ShowSelection(1, 2, 3);
        computerTree.Forget();
        // The current one: announced again, so views showing the other tree come back.
        Press(grid ? static_cast<juce::Component&>(computer.GetGrid().GetCell(2, 3))
                   : *Row(computer.GetPresetList(), 3));
        // The selection does not change here, so a browser that passed on changes alone would
        // leave this record empty.
        EXPECT_EQ(computerTree.announced, Calls{"1:2:3"});
        // Another one: announced once, as a new selection.
        Press(grid ? static_cast<juce::Component&>(computer.GetGrid().GetCell(2, 4))
                   : *Row(computer.GetPresetList(), 4));
        // The second click adds one entry: choosing another preset is not announced both as a
        // click and as a change.
        EXPECT_EQ(computerTree.announced, (Calls{"1:2:3", "1:2:4"}));
    }
}

TEST_F(PresetBrowserTest, DeletingAProjectAsksFirstAndKeepsTheSelectedProject)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped{modal};
    struct Case
    {
        const char* name;
        int deleted;
        bool confirmed;
        bool grid;
        Calls calls;
        std::string shown;
    };
    // Project 2 of four is selected. Deleting one above it moves it up to index 1, deleting one
    // below leaves it at 2, and deleting the project itself falls back to 0:0:0.
    const std::vector<Case> cases = {
        {"above", 0, true, false, {"DeleteProject 0"}, "1:3:4"},
        {"below", 3, true, false, {"DeleteProject 3"}, "2:3:4"},
        {"the selected one", 2, true, false, {"DeleteProject 2"}, "0:0:0"},
        {"cancelled", 0, false, false, {}, "2:3:4"},
        {"above in the grid", 1, true, true, {"DeleteProject 1"}, "1:3:4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Earlier cases have deleted projects, so the tree is filled up to four again and the
        // indexes keep their meaning.
        while (computerTree.GetProjectCount() < 4)
            computerTree.AddNamed("Extra" + std::to_string(computerTree.GetProjectCount()));
        computer.SetDisplayMode(c.grid ? PresetBrowser::kGridMode : PresetBrowser::kListMode);
        computer.ShowSelection(2, 3, 4);
        // Read before the deletion, because the question names the project and afterwards the
        // index may belong to another one.
        const std::string name = computerTree.GetProjectNames()[static_cast<std::size_t>(c.deleted)];
        computerTree.Forget();
        // The modal keeps its records across the cases, so each case counts from here.
        const std::size_t asked = modal.Records().size();
        modal.PressButton(c.confirmed ? "OK" : "Cancel");
        computer.DeleteProject(c.deleted);
        ASSERT_EQ(modal.Records().size(), asked + 1);
        EXPECT_EQ(modal.Records().back().title, "Delete Project");
        EXPECT_EQ(modal.Records().back().text, juce::String("Delete the project " + name + " and all its presets?"));
        EXPECT_EQ(modal.Records().back().items, juce::StringArray({"OK", "Cancel"}));
        EXPECT_EQ(computerTree.calls, c.calls);
        EXPECT_EQ(Shown(computer), c.shown);
    }

    // The Delete key on the project list deletes the selected project; on the other lists nothing.
    computer.SetDisplayMode(PresetBrowser::kListMode);
    computer.ShowSelection(1, 0, 0);
    computerTree.Forget();
    // The key goes straight to the list, with no keyboard focus needed.
    computer.GetBankList().keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
    computer.GetPresetList().keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
    EXPECT_TRUE(computerTree.calls.empty());
    // Queued after the two other lists had their key, so a question wrongly asked there would have
    // had no answer waiting.
    modal.PressButton("OK");
    computer.GetProjectList().keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
    EXPECT_EQ(computerTree.calls, Calls{"DeleteProject 1"});
    // The list asked its question like the direct call did, using up the last answer.
    EXPECT_EQ(modal.UnusedAnswers(), 0);
}

// A delete the tree refuses keeps the list and the selection as they were and says why.
TEST_F(PresetBrowserTest, ADeleteTheTreeRefusesKeepsTheSelectionAndSaysWhy)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped{modal};
    while (computerTree.GetProjectCount() < 3)
        computerTree.AddNamed("Extra" + std::to_string(computerTree.GetProjectCount()));
    // A copy of the names, to prove afterwards that neither their number nor their order changed.
    const std::vector<std::string> names = computerTree.GetProjectNames();
    computer.ShowSelection(2, 3, 4);
    // From here the tree turns down what it is asked and gives the text below as its reason.
    computerTree.refuse = true;
    computerTree.refusal = "The project \"P0\" was not deleted: \"/x\" cannot be changed (Permission denied).";
    // Two answers for two dialogs: the question before the deletion, then the message that it
    // failed.
    modal.PressButton("OK");
    modal.PressButton("OK");
    computer.DeleteProject(0);
    computerTree.refuse = false;
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records().back().title, "Delete failed");
    // The tree's reason is shown word for word, quotation marks and path included.
    EXPECT_EQ(modal.Records().back().text, juce::String(computerTree.refusal));
    EXPECT_EQ(computerTree.GetProjectNames(), names);
    // The failed deletion was of project 0, above the selected one. Moving the selection up before
    // the tree had agreed would show 1:3:4.
    EXPECT_EQ(Shown(computer), "2:3:4");
    EXPECT_TRUE(modal.Problems().isEmpty());
}

TEST_F(PresetBrowserTest, NewProjectIsTheComputerBrowsersAndShowsTheNewProject)
{
    Velmora::JuceVelmoraLib::Button* button = computer.GetNewProjectButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getName(), "New project button");
    EXPECT_EQ(button->GetText(), "New project");
    EXPECT_EQ(button->getParentComponent(), &computer);
    // A fixed place in the top left corner, inside the 35 pixels that the lists leave free above
    // them.
    EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(0, 0, 100, 25));
    Press(*button);
    EXPECT_EQ(computerTree.calls, Calls{"CreateProject "});
    // The tree starts with projects 0 to 2, so the new one is number 3. It opens at its first
    // preset, in the browser and in the tree.
    EXPECT_EQ(Shown(computer), "3:0:0");
    EXPECT_EQ(computerTree.Selection(), "3:0:0");

    EXPECT_EQ(device.GetNewProjectButton(), nullptr);
    EXPECT_FALSE(device.GetProjectList().isVisible());
    // Called directly, since the device browser has no button for it: the method itself has to
    // refuse.
    device.NewProject();
    EXPECT_TRUE(deviceTree.calls.empty());
    EXPECT_EQ(computer.GetListenerName(), "Computer_Listener");
}

TEST_F(PresetBrowserTest, TheDisplayModeSlotAndAttributeChooseListsOrGrid)
{
    Velmora::JuceVelmoraLib::DeclarativeUI::SignalSlotEntry slot;
    ASSERT_TRUE(computer.GetSlot("setdisplaymode", slot));
    EXPECT_EQ(slot.type, 1);
    // The values alternate between grid and lists, so each step is a real change from the one
    // before. 3 and 1 give the grid, 0 and -1 the lists.
    for (const auto& [value, grid] : std::vector<std::pair<int, bool>>{{3, true}, {0, false}, {1, true}, {-1, false}})
    {
        computer.ShowSelection(1, 2, 3);
        // The cast has to name exactly the stored type; with any other one Boost throws and the
        // test ends here.
        boost::any_cast<Velmora::JuceVelmoraLib::DeclarativeUI::SlotFunction<int>>(slot.value)(value);
        EXPECT_EQ(computer.IsGridMode(), grid) << value;
        EXPECT_EQ(computer.GetGrid().isVisible(), grid);
        EXPECT_EQ(computer.GetBankList().isVisible(), !grid);
        EXPECT_EQ(computer.GetPresetList().isVisible(), !grid);
        // Each switch drops the selection 1:2:3 set just before and starts again at the first
        // preset.
        EXPECT_EQ(Shown(computer), "0:0:0");
    }

    struct Case
    {
        const char* element;
        bool grid;
        const char* error;
    };
    // Without the attribute, or with 2, the browser starts with lists. Text that is no number, or
    // one too large for an int, is an error and not a default.
    const std::vector<Case> cases = {
        {R"(<matrixpresetbrowser/>)", false, nullptr},
        {R"(<matrixpresetbrowser displaymode="1"/>)", true, nullptr},
        {R"(<matrixpresetbrowser displaymode="2"/>)", false, nullptr},
        {R"(<matrixpresetbrowser displaymode="abc"/>)", false, "invalid stoi argument"},
        {R"(<matrixpresetbrowser displaymode="99999999999"/>)", false, "stoi argument out of range"},
    };
    for (const Case& c : cases)
    {
        // rapidxml parses in place: it writes into this buffer and its nodes point into it. A copy
        // is needed, and it has to outlive the document's use.
        std::string text = c.element;
        rapidxml::xml_document<char> document;
        document.parse<0>(text.data());
        if (c.error != nullptr)
        {
            try
            {
                // Deleted at once in case nothing is thrown, so the failure reported next does not
                // also leak the browser.
                delete PresetBrowser::Create(document.first_node(), "B", &computerTree, nullptr);
                ADD_FAILURE() << c.element;
            }
            catch (const std::exception& error)
            {
                // Compared letter for letter. The standard leaves the text of stoi's exceptions
                // open, so this wording has to be produced deliberately.
                EXPECT_STREQ(error.what(), c.error);
            }
            continue;
        }
        // The caller owns what Create returns.
        std::unique_ptr<PresetBrowser> browser(
            PresetBrowser::Create(document.first_node(), "B", &computerTree, nullptr));
        EXPECT_EQ(browser->IsGridMode(), c.grid) << c.element;
        EXPECT_EQ(browser->getName(), "B");
    }
}

TEST_F(PresetBrowserTest, TheLayoutFollowsTheTablesForOddSizes)
{
    // With the first three this makes 23 projects. At 9 pixels a row they need 207 pixels, more
    // than the 145 of the project list, so it has to scroll.
    for (int p = 0; p < 20; ++p)
        computerTree.AddNamed("More" + std::to_string(p));
    struct Case
    {
        const char* name;
        bool onDevice;
        bool grid;
        int width;
        int height;
        std::vector<juce::Rectangle<int>> bounds; // project, bank, preset lists, grid
        int rowHeight;
    };
    // For 331 by 200 a third is 110 and the last list takes the odd pixel, 111. The rows get (200
    // - 55) / 16 = 9, so 16 rows fill 144 of the 145 pixels. The grid has what is right of the
    // projects, 331 - 110 = 221, and below the top 35, 165. The device halves 203 into 101 and 102
    // and gives its grid the full width.
    const std::vector<Case> cases = {
        // 331 is no multiple of 3 or 17; 200 - 55 and 200 - 20 no multiples of 16.
        {"computer lists",
         false,
         false,
         331,
         200,
         {{0, 35, 110, 145}, {110, 35, 110, 144}, {220, 35, 111, 144}, {110, 35, 221, 165}},
         9},
        {"computer grid",
         false,
         true,
         331,
         200,
         {{0, 35, 110, 145}, {110, 35, 110, 144}, {220, 35, 111, 144}, {110, 35, 221, 165}},
         9},
        {"device lists", true, false, 203, 203, {{}, {0, 35, 101, 144}, {101, 35, 102, 144}, {0, 35, 203, 168}}, 9},
        {"device grid", true, true, 203, 203, {{}, {0, 35, 101, 144}, {101, 35, 102, 144}, {0, 35, 203, 168}}, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PresetBrowser& browser = c.onDevice ? device : computer;
        browser.SetDisplayMode(c.grid ? PresetBrowser::kGridMode : PresetBrowser::kListMode);
        browser.setSize(c.width, c.height);
        EXPECT_EQ(browser.GetRowHeight(), c.rowHeight);
        // The device's project list is hidden, so its bounds are left open and the table's first
        // rectangle is empty.
        if (!c.onDevice)
        {
            EXPECT_EQ(browser.GetProjectList().getBounds(), c.bounds[0]);
        }
        EXPECT_EQ(browser.GetProjectList().isVisible(), !c.onDevice);
        // The height is overwritten before the comparison, so this checks place and width in both
        // modes. The height itself counts when the lists are shown, just below.
        EXPECT_EQ(browser.GetBankList().getBounds().withHeight(144), c.bounds[1]);
        EXPECT_EQ(browser.GetPresetList().getBounds().withHeight(144), c.bounds[2]);
        if (!c.grid)
        {
            EXPECT_EQ(browser.GetBankList().getBounds(), c.bounds[1]);
            EXPECT_EQ(browser.GetPresetList().getBounds(), c.bounds[2]);
        }
        EXPECT_EQ(browser.GetGrid().getBounds(), c.bounds[3]);
        EXPECT_EQ(browser.GetBankList().isVisible(), !c.grid);
        EXPECT_EQ(browser.GetGrid().isVisible(), c.grid);
        for (PresetBrowserListBox* list : {&browser.GetProjectList(), &browser.GetBankList(), &browser.GetPresetList()})
            EXPECT_EQ(list->getRowHeight(), c.rowHeight);

        // The grid: flush-right columns of W / 17, rows of (H - 20) / 16, the rest to the bank column
        // and above the number strip.
        PresetBrowserMatrix& grid = browser.GetGrid();
        // The computer's grid is 221 wide, so a column is 13 and the bank column 221 - 208 = 13.
        // On the device's 203 a column is 11 and the bank column takes 203 - 176 = 27.
        const int w = grid.getWidth();
        const int h = grid.getHeight();
        const int column = w / 17;
        const int row = (h - 20) / 16;
        EXPECT_EQ(grid.GetBankCell(0).getBounds(), juce::Rectangle<int>(0, 0, w - 16 * column, row));
        // The last column ends exactly at the right edge, because the columns are counted back
        // from there.
        EXPECT_EQ(grid.GetCell(15, 15).getBounds(), juce::Rectangle<int>(w - column, 15 * row, column, row));
        EXPECT_EQ(grid.GetCell(3, 0).getBounds(), juce::Rectangle<int>(w - 16 * column, 3 * row, column, row));
        // Label 4 stands over the fifth preset column, which starts 16 - 4 = 12 columns from the
        // right.
        EXPECT_EQ(grid.GetNumberLabel(4).getBounds(), juce::Rectangle<int>(w - 12 * column, h - 20, column, 20));
        // Sixteen rows of 9 end at 144. The number strip starts at 145 on the computer and at 148
        // on the device, so a gap of 1 or 4 pixels stays above it.
        EXPECT_GT(grid.GetNumberLabel(0).getY() - grid.GetCell(15, 0).getBottom(), 0);
    }
}

// Project, bank and preset names are folder and file names and the synthesizer's bytes: what is no
// UTF-8 in them shows as the replacement character (JUCE would measure "\x80" as the end of the
// text and copy the bytes after it), and the rest of the name as it is.
TEST_F(PresetBrowserTest, NamesThatAreNoUtf8AreShownWithTheReplacementCharacter)
{
    const std::string r = "\xEF\xBF\xBD";
    // The bad byte comes first, so a reader that stopped at it would lose all 30 letters behind
    // it.
    computerTree.AddNamed("\x80" + std::string(30, 'p'));
    // C3 A9 is a valid two-byte character and has to come through unchanged; only the FF after it
    // is replaced.
    computerTree.AddNamed("Warm \xC3\xA9\xFF");
    // E2 82 is a three-byte character without its last byte. The two bytes become one replacement
    // character, not two.
    computerTree.NameBank(3, 2, "B\xE2\x82");
    // Bank and preset rows show the selected project, so the one with the broken names is chosen.
    computer.ShowSelection(3, 2, 0);
    const struct
    {
        PresetBrowserListBox* list;
        int row;
        std::string shown;
    } cases[] = {
        {&computer.GetProjectList(), 3, r + std::string(30, 'p')},
        {&computer.GetProjectList(), 4, "Warm \xC3\xA9" + r},
        {&computer.GetBankList(), 2, "C - B" + r},
        {&computer.GetPresetList(), 1, "1 - " + r + std::string(30, 'p') + "-2-1"},
    };
    for (const auto& c : cases)
    {
        PresetBrowserListBoxRow* row = Row(*c.list, c.row);
        ASSERT_NE(row, nullptr) << c.row;
        EXPECT_EQ(row->GetText(), c.shown) << c.row;
        // Counts characters in the label itself, so text cut short between the row and its label
        // is found too.
        EXPECT_EQ(row->GetLabel().getText().length(), juce::String::fromUTF8(c.shown.c_str()).length()) << c.row;
    }
}

TEST_F(PresetBrowserTest, RowsAndCellsReadAsTheirTablesSay)
{
    struct Case
    {
        PresetBrowserListBox* list;
        int row;
        std::string text;
    };
    // Puts bank 2 of project 1 on show, which the expected preset texts \"P1-2-...\" depend on.
    // The device browser stays at its first bank.
    computer.ShowSelection(1, 2, 0);
    // Rows outside the data give an empty text: 3 with three projects, 16 with sixteen banks, and
    // -1.
    const std::vector<Case> cases = {
        {&computer.GetProjectList(), 1, "P1"},
        {&computer.GetProjectList(), 3, ""},
        {&computer.GetBankList(), 0, "A - B0"},
        {&computer.GetBankList(), 15, "P - B15"},
        {&computer.GetBankList(), 16, ""},
        {&computer.GetBankList(), -1, ""},
        {&computer.GetPresetList(), 0, "0 - P1-2-0"},
        {&computer.GetPresetList(), 15, "15 - P1-2-15"},
        {&device.GetPresetList(), 3, "3 - P0-0-3"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.list->GetRowText(c.row), c.text) << c.row;
        // Not each of these rows has a component, so the shown text is compared just where there
        // is one.
        if (PresetBrowserListBoxRow* row = Row(*c.list, c.row))
        {
            EXPECT_EQ(row->GetText(), c.text);
        }
    }
    // Project rows show the project icon before their name.
    PresetBrowserListBoxRow* project = Row(computer.GetProjectList(), 0);
    ASSERT_NE(project, nullptr);
    ASSERT_TRUE(project->GetIcon().isValid());
    // The label begins 10 pixels after the icon; a wider icon moves the name to the right.
    EXPECT_EQ(project->GetLabel().getX(), project->GetIcon().getWidth() + 10);
    EXPECT_FALSE(Row(computer.GetBankList(), 0)->GetIcon().isValid());

    PresetBrowserMatrix& grid = computer.GetGrid();
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(grid.GetBankCell(i).GetLabel().getText(), juce::String::charToString(static_cast<char>('A' + i)));
        // The strip under the grid counts presets from 1, while the list rows count them from 0.
        EXPECT_EQ(grid.GetNumberLabel(i).getText(), juce::String(i + 1));
    }
}

namespace
{
// The text a label draws in its area, as JUCE fits it: an ellipsis where it does not fit.
juce::String ShownText(juce::Label& label)
{
    // Fits the text with the label's own border, font, justification and smallest horizontal
    // scale, so the result matches what painting would leave visible.
    const juce::Rectangle<int> area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
    const juce::Font font = label.getLookAndFeel().getLabelFont(label);
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(font, label.getText(), static_cast<float>(area.getX()), static_cast<float>(area.getY()),
                         static_cast<float>(area.getWidth()), static_cast<float>(area.getHeight()),
                         label.getJustificationType(),
                         std::max(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight())),
                         label.getMinimumHorizontalScale());
    juce::String shown;
    // The characters are read back from the laid-out glyphs. If the text was shortened, the
    // ellipsis is among them and the string no longer equals the label's text.
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        shown += juce::String::charToString(glyphs.getGlyph(i).getCharacter());
    return shown;
}
} // namespace

TEST_F(PresetBrowserTest, EveryBankLetterAndPresetNumberShowsWholeInBothGrids)
{
    // The sizes of the shipped view: the computer's browser and the narrower synthesizer's.
    for (PresetBrowser* browser : {&computer, &device})
    {
        // The narrow grid is the hard case: 220 / 17 gives columns of 12 pixels, and the two-digit
        // numbers have to fit into them. On the computer the grid is 420 - 140 = 280 wide, with
        // columns of 16.
        const int width = browser == &computer ? 420 : 220;
        browser->setBounds(0, 0, width, 380);
        browser->SetDisplayMode(PresetBrowser::kGridMode);
        PresetBrowserMatrix& grid = browser->GetGrid();
        for (int i = 0; i < 16; ++i)
        {
            // ShownText takes a label that is not const, but it reads it without changing it.
            auto& letter = const_cast<juce::Label&>(grid.GetBankCell(i).GetLabel());
            EXPECT_EQ(ShownText(letter), letter.getText()) << width << " bank " << i;
            EXPECT_EQ(ShownText(grid.GetNumberLabel(i)), grid.GetNumberLabel(i).getText()) << width << " preset " << i;
        }
    }
}

TEST_F(PresetBrowserTest, TheNewProjectButtonHasItsOnePixelFrame)
{
    computer.setBounds(0, 0, 420, 380);
    Velmora::JuceVelmoraLib::Button* button = computer.GetNewProjectButton();
    ASSERT_NE(button, nullptr);
    // Paints the button into an image, so no window has to be on the screen.
    const juce::Image image = button->createComponentSnapshot(button->getLocalBounds());
    // The frame's grey (88, 88, 88), give or take the edge's rounding.
    const auto isFrame = [&image](int x, int y)
    {
        // Each channel may be off by 2, which leaves room for antialiasing at the edge without
        // accepting another grey.
        const juce::Colour pixel = image.getPixelAt(x, y);
        return std::abs(pixel.getRed() - 88) <= 2 && std::abs(pixel.getGreen() - 88) <= 2 &&
               std::abs(pixel.getBlue() - 88) <= 2;
    };
    // The samples lie at the middle of the sides, away from the corners.
    const int middle = image.getHeight() / 2;
    EXPECT_TRUE(isFrame(0, middle));
    EXPECT_TRUE(isFrame(image.getWidth() - 1, middle));
    EXPECT_TRUE(isFrame(image.getWidth() / 2, 0));
    // One pixel further in the frame's colour is gone, so the frame is neither thicker nor blurred
    // inwards.
    EXPECT_FALSE(isFrame(1, middle));
    EXPECT_NEAR(button->GetBorderThickness(), 1.0f, 1e-4f);
}

TEST_F(PresetBrowserTest, TheGridClearsOutOfRangeSelectionsSilentlyAndMarksTheHoveredBank)
{
    computer.SetDisplayMode(PresetBrowser::kGridMode);
    PresetBrowserMatrix& grid = computer.GetGrid();
    computer.ShowSelection(1, 2, 3);
    computerTree.Forget();
    // In each pair one number lies outside 0 to 15; the other is valid, yet both have to be
    // cleared.
    for (const auto& [bank, preset] : std::vector<std::pair<int, int>>{{16, 0}, {0, -1}, {-1, 4}, {3, 16}})
    {
        // A valid cell is selected first, so there is something to clear. What that may have
        // announced is forgotten on the next line.
        grid.SelectPreset(2, 3);
        computerTree.Forget();
        grid.SelectPreset(bank, preset);
        EXPECT_EQ(grid.GetCurrentBank(), -1);
        EXPECT_EQ(grid.GetCurrentPreset(), -1);
        EXPECT_FALSE(grid.GetCell(2, 3).IsSelected());
        EXPECT_TRUE(computerTree.announced.empty());
    }

    // A bank dragged over the grid marks the 16 cells of the bank under the pointer.
    const auto marked = [&grid]
    {
        // Each bank with marked cells becomes bank * 100 + number of cells: 416 is bank 4 with all
        // 16 cells, 501 is bank 5 with one.
        std::vector<int> banks;
        for (int b = 0; b < 16; ++b)
        {
            int cells = 0;
            for (int p = 0; p < 16; ++p)
                cells += grid.GetCell(b, p).IsDropTarget() ? 1 : 0;
            if (cells > 0)
                banks.push_back(b * 100 + cells);
        }
        return banks;
    };
    const std::string bankDrag = "Devi:dnd:DragTypeBank:dnd:0::7";
    // For a bank drag the row alone decides. The column is arbitrary and does not appear in the
    // drag path.
    const int x = grid.GetColumnLeft(6) + 2;
    grid.itemDragMove(Drag(bankDrag, {x, grid.GetRowTop(4) + 1}));
    EXPECT_EQ(marked(), std::vector<int>{416});
    // The path has two parts for a bank. Its project, 1, comes from the browser's selection, since
    // the grid knows banks and presets alone.
    EXPECT_EQ(computer.GetDragPath(), "1::4");
    grid.itemDragMove(Drag(bankDrag, {x, grid.GetRowTop(9) + 2}));
    // Moving on clears the marks of bank 4, otherwise 416 would still be in the result.
    EXPECT_EQ(marked(), std::vector<int>{916});
    EXPECT_EQ(computer.GetDragPath(), "1::9");
    grid.itemDragExit(Drag(bankDrag, {}));
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(grid.GetDropBank(), -1);

    // A preset drag marks one cell; projects and unknown kinds are refused.
    const std::string presetDrag = "Devi:dnd:DragTypePreset:dnd:0::7::1";
    grid.itemDragMove(Drag(presetDrag, grid.GetCell(5, 6).getBounds().getCentre()));
    EXPECT_EQ(marked(), std::vector<int>{501});
    // A preset drag adds the column as a third part.
    EXPECT_EQ(computer.GetDragPath(), "1::5::6");
    EXPECT_TRUE(grid.isInterestedInDragSource(Drag(presetDrag, {})));
    EXPECT_TRUE(grid.isInterestedInDragSource(Drag(bankDrag, {})));
    EXPECT_FALSE(grid.isInterestedInDragSource(Drag("Comp:dnd:DragTypeProject:dnd:0", {})));
    EXPECT_FALSE(grid.isInterestedInDragSource(Drag("Comp:dnd:DragTypeSomething:dnd:0::1", {})));

    // Dropped there, the device preset is copied onto that cell.
    computerTree.Forget();
    grid.itemDropped(Drag(presetDrag, grid.GetCell(5, 6).getBounds().getCentre()));
    // Path 1::5::6 from the drag becomes the target. Alt is not held, so it is a swap.
    EXPECT_EQ(computerTree.calls, Calls{"CopyPreset 2 Devi 0:7:1 -> 1:5:6 swap"});
    // The drop clears its marks itself, with no itemDragExit before this check.
    EXPECT_TRUE(marked().empty());
}

namespace
{
// The centre of a row of a list, in the list's own coordinates.
juce::Point<int> RowCentre(PresetBrowserListBox& list, int row)
{
    // With `true` JUCE gives the row relative to the list's own corner, scrolling included, which
    // is what the drag callbacks expect.
    return list.getRowPosition(row, true).getCentre();
}
} // namespace

// In the order the window system gives them: the dragged row is told of the mouse-up first (its
// list's OnDragEnded), then the target of the drop.
TEST_F(PresetBrowserTest, ADropLandsWhereTheListsAndTheGridShow)
{
    const std::string presetDrag = "Devi:dnd:DragTypePreset:dnd:0::1::2";
    // A drag of the synthesizer's preset over the computer browser shown in `mode` at (0, 0, 0).
    const auto start = [&](int mode)
    {
        computer.SetDisplayMode(mode);
        computer.ShowSelection(0, 0, 0);
        // The drag begins in the device browser, but both browsers hide their selection, which is
        // why both are checked for its return at the end.
        device.OnPresetDragStarted(true);
    };
    // The release: the dragged row's mouse-up, then the drop at `at` of `target`; the tree call it
    // made, once the drag has ended.
    const auto release = [&](juce::DragAndDropTarget& target, juce::Point<int> at)
    {
        computerTree.Forget();
        // The end is told before the drop, yet it must not put the lists back at once: the drop
        // still needs the bank that the drag opened. The restoring is therefore posted.
        device.GetPresetList().OnDragEnded();
        target.itemDropped(Drag(presetDrag, at));
        // Waits for that posted end, so the checks after a release see the browsers at rest.
        EXPECT_TRUE(PumpUntil([&] { return computer.GetProjectList().IsShowingSelection(); }));
        return computerTree.calls;
    };
    struct Case
    {
        const char* name;
        bool opened;  // the pointer rests on bank F until it opens
        bool backOnD; // before that, it comes back to the shown bank D
        std::string target;
    };
    // Preset 7 is the row dropped on in each case. The bank comes from what is open at that
    // moment: 5 if the wait on it ran out, otherwise still 3.
    const std::vector<Case> cases = {
        {"passing over a bank", false, false, "0:3:7"},
        {"back on the shown bank before the wait ends", false, true, "0:3:7"},
        {"resting until the bank opens", true, false, "0:5:7"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        start(PresetBrowser::kListMode);
        PresetBrowserListBox& banks = computer.GetBankList();
        PresetBrowserListBox& presets = computer.GetPresetList();

        // Bank D opens first.
        banks.itemDragMove(Drag(presetDrag, RowCentre(banks, 3)));
        ASSERT_TRUE(banks.isTimerRunning());
        // Calling the timer's handler stands for the end of the wait, so the test does not depend
        // on real time.
        banks.timerCallback();
        EXPECT_EQ(presets.GetNames()[0], "P0-3-0");

        banks.itemDragMove(Drag(presetDrag, RowCentre(banks, 5)));
        EXPECT_EQ(banks.GetHighlightedRow(), 3); // nothing opened yet: bank D is shown
        if (c.backOnD)
        {
            banks.itemDragMove(Drag(presetDrag, RowCentre(banks, 3)));
            // Coming back to the open bank takes back the pending one and stops the timer, so bank
            // F cannot open later under the pointer.
            EXPECT_EQ(banks.GetPendingRow(), -1);
            EXPECT_FALSE(banks.isTimerRunning());
        }
        if (c.opened)
        {
            ASSERT_TRUE(banks.isTimerRunning());
            banks.timerCallback(); // the wait is over
            EXPECT_EQ(presets.GetNames()[0], "P0-5-0");
        }
        banks.itemDragExit(Drag(presetDrag, RowCentre(banks, 5)));
        // Leaving the list also ends the wait. A timer still running could change the presets
        // while the pointer is already over them.
        EXPECT_FALSE(banks.isTimerRunning());
        EXPECT_EQ(presets.GetNames()[0], c.opened ? "P0-5-0" : "P0-3-0");

        presets.itemDragMove(Drag(presetDrag, RowCentre(presets, 7)));
        // The drop goes to the bank whose presets are on show, not to the last bank row the
        // pointer crossed.
        EXPECT_EQ(release(presets, RowCentre(presets, 7)), Calls{"CopyPreset 2 Devi 0:1:2 -> " + c.target + " swap"});
        // The lists show the dropped preset, no row is a target any more.
        EXPECT_TRUE(presets.IsShowingSelection());
        EXPECT_EQ(Shown(computer), c.target);
        EXPECT_EQ(presets.GetHighlightedRow(), -1);
        EXPECT_EQ(banks.GetHighlightedRow(), -1);
        // The browser the drag came from shows its selection again as well.
        EXPECT_TRUE(device.GetPresetList().IsShowingSelection());
    }

    // The grid: a project passed over in the project list is not the one whose cells are shown; one
    // rested on until it opens is.
    for (const bool opened : {false, true})
    {
        SCOPED_TRACE(opened ? "project opened" : "project passed over");
        start(PresetBrowser::kGridMode);
        PresetBrowserListBox& projects = computer.GetProjectList();
        PresetBrowserMatrix& grid = computer.GetGrid();
        projects.itemDragMove(Drag(presetDrag, RowCentre(projects, 2)));
        if (opened)
            projects.timerCallback();
        projects.itemDragExit(Drag(presetDrag, RowCentre(projects, 2)));
        grid.itemDragMove(Drag(presetDrag, grid.GetCell(4, 6).getBounds().getCentre()));
        // Opened, project 2 is the target; merely crossed, project 0 stays the target, since the
        // cells on show are still its own.
        const std::string target = opened ? "2:4:6" : "0:4:6";
        EXPECT_EQ(release(grid, grid.GetCell(4, 6).getBounds().getCentre()),
                  Calls{"CopyPreset 2 Devi 0:1:2 -> " + target + " swap"});
        EXPECT_TRUE(grid.IsShowingSelection());
        EXPECT_EQ(Shown(computer), target);
        // The highlight on the project list is gone too, even if the project had been opened by
        // the drag.
        EXPECT_EQ(projects.GetHighlightedRow(), -1);
    }
}

// Under load the release and the next press can come in one batch of the display's events: the
// next drag starts before the end the release posted has run. That end comes first then, and when
// it runs late it leaves the new drag alone.
TEST_F(PresetBrowserTest, ADragStartedBeforeTheLastOnesEndRanEndsThatOneFirst)
{
    computer.ShowSelection(0, 2, 3);
    device.OnPresetDragStarted(true);
    // Opens bank 5 as a hover would, so the first drag leaves something behind that its end has to
    // undo.
    computer.PreviewRow(2, 5);
    // This only posts the end of the first drag. Nothing has run the message loop yet when the
    // next one starts.
    device.GetPresetList().OnDragEnded();

    computer.OnPresetDragStarted(true);
    // Row 2 is the selected bank. Had the first drag's end not been done before the new start, the
    // highlight would still be on row 5.
    EXPECT_EQ(computer.GetBankList().GetHighlightedRow(), 2);
    EXPECT_EQ(computer.GetPresetList().GetNames()[0], "P0-2-0");
    // Now the late end runs. The selections stay hidden and the highlight stays on, because the
    // second drag is still under way.
    DeliverPosted();
    EXPECT_FALSE(computer.GetPresetList().IsShowingSelection());
    EXPECT_FALSE(device.GetPresetList().IsShowingSelection());
    EXPECT_EQ(computer.GetBankList().GetHighlightedRow(), 2);

    computer.GetPresetList().OnDragEnded();
    // The second drag's own end does restore the selection, so leaving out the late one did not
    // block the later one.
    EXPECT_TRUE(PumpUntil([&] { return computer.GetPresetList().IsShowingSelection(); }));
    EXPECT_EQ(computer.GetBankList().GetHighlightedRow(), -1);
    EXPECT_EQ(Shown(computer), "0:2:3");
}

TEST_F(PresetBrowserTest, AFailedDropWarnsAndKeepsTheSelection)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped{modal};
    struct Case
    {
        const char* name;
        bool onDevice;
        std::string tree;
        int level;
        std::string source;
        bool alt;
        std::string refusal;
        std::string text;
    };
    // The tree that refused says which side failed and why; the warning passes it on.
    const std::vector<Case> cases = {
        {"computer preset onto the synthesizer", true, "Comp", 3, "0::1::2", true, "The computer's file is missing.",
         "The preset could not be copied.\nThe computer's file is missing."},
        {"plain drop onto the synthesizer", true, "Devi", 3, "0::1::2", false, "The synthesizer does not answer.",
         "The preset could not be copied.\nThe synthesizer does not answer."},
        {"synthesizer bank onto the computer", false, "Devi", 2, "0::4", false, "The synthesizer does not answer.",
         "The bank could not be copied.\nThe synthesizer does not answer."},
        {"computer preset swapped", false, "Comp", 3, "1::1::2", false, "", "The preset could not be swapped."},
    };
    // The text says \"swapped\" for the move inside the computer's tree. The cases that touch the
    // synthesizer say \"copied\", although Alt is held in just one of them. A refusal without a
    // reason ends after the first sentence, with no empty line.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PresetBrowser& target = c.onDevice ? device : computer;
        CountingPresetTree& tree = c.onDevice ? deviceTree : computerTree;
        // This place differs from each source path, so the drop is a valid one and reaches the
        // tree, where it is refused.
        target.ShowSelection(0, 2, 3);
        target.SetDragPath(c.level);
        tree.refuse = true;
        tree.refusal = c.refusal;
        tree.Forget();
        HoldAlt(c.alt);
        const std::size_t before = modal.Records().size();
        // One answer for the one warning.
        modal.PressButton("OK");
        const DragDescription parts{c.tree, c.level == 2 ? "DragTypeBank" : "DragTypePreset", c.source};
        c.level == 2 ? target.DropBank(parts, c.source) : target.DropPreset(parts, c.source);
        tree.refuse = false;
        // Asked once: a refused copy is not tried again.
        EXPECT_EQ(tree.calls.size(), 1u);
        ASSERT_EQ(modal.Records().size(), before + 1);
        EXPECT_EQ(modal.Records().back().title, "Drop failed");
        EXPECT_EQ(modal.Records().back().text, juce::String(c.text));
        EXPECT_EQ(Shown(target), "0:2:3");
        // The refused drop changes nothing on show and tells the tree of no selection either.
        EXPECT_TRUE(tree.announced.empty());
    }
    EXPECT_TRUE(modal.Problems().isEmpty());
}

TEST_F(PresetBrowserTest, ABankDroppedOnTheGridBankOfTheSamePathIsCopiedFromTheOtherTreeOnly)
{
    computer.SetDisplayMode(PresetBrowser::kGridMode);
    computer.ShowSelection(0, 0, 0);
    PresetBrowserMatrix& grid = computer.GetGrid();
    const int x = grid.GetColumnLeft(3);
    // Path 0::3 is both source and target. From the browser's own tree that would copy the bank
    // onto itself and is skipped; from the device it is another bank.
    for (const auto& [tree, expected] :
         std::vector<std::pair<std::string, Calls>>{{"Comp", {}}, {"Devi", {"CopyBank 2 Devi 0:3 -> 0:3 swap"}}})
    {
        const std::string description = tree + ":dnd:DragTypeBank:dnd:0::3";
        // The move comes first, as in a real drag, and sets the drag path that the drop then uses.
        grid.itemDragMove(Drag(description, {x, grid.GetRowTop(3) + 3}));
        computerTree.Forget();
        grid.itemDropped(Drag(description, {x, grid.GetRowTop(3) + 3}));
        EXPECT_EQ(computerTree.calls, expected) << tree;
    }
}

TEST_F(PresetBrowserTest, TheBankDragImageCoversTheRowWithFilledPresetsAndAVeil)
{
    // Slots 35 and 39 are empty, that is presets 3 and 7 of bank 2.
    computerTree.AddNamed("Holes", {2 * 16 + 3, 2 * 16 + 7});
    // A third of 510 goes to the projects and leaves 340, or 17 columns of 20. Below the top 35
    // pixels 340 are left too: 16 rows of 20 and the number strip.
    computer.setSize(510, 375); // the grid: 340 x 340, columns and rows of 20
    computer.SetDisplayMode(PresetBrowser::kGridMode);
    computer.ShowSelection(3, 2, 0);
    PresetBrowserMatrix& grid = computer.GetGrid();
    ASSERT_EQ(grid.getWidth(), 340);
    ASSERT_EQ(grid.GetColumnLeft(0), 20);
    // The image is made from the grid's current bank, so that has to be chosen first.
    grid.SelectBank(2);
    const juce::Image image = grid.CreateBankDragImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.getWidth(), grid.getWidth());
    // The image is one row high, from the top of bank 2 to the top of bank 3.
    EXPECT_EQ(image.getHeight(), grid.GetRowTop(3) - grid.GetRowTop(2));

    // Half a column, 10 pixels, puts a sample in the middle of its cell, clear of the lines
    // between the columns.
    const int half = (grid.GetColumnLeft(1) - grid.GetColumnLeft(0)) / 2;
    const int y = image.getHeight() / 2;
    struct Sample
    {
        const char* name;
        int x;
        juce::Colour colour;
    };
    // With columns of 20 the samples lie at x 50, 90, 18, 120 and 339. The empty preset has the
    // filled one's blue at alpha 0.3; 18 is still inside the bank column, and 120 is exactly the
    // left edge of column 5.
    const std::vector<Sample> samples = {
        {"filled preset", grid.GetColumnLeft(1) + half, juce::Colour(24, 135, 240)},
        {"empty preset", grid.GetColumnLeft(3) + half, juce::Colour(24, 135, 240).withAlpha(0.3f)},
        {"bank cell under the veil", grid.GetColumnLeft(0) / 2 + 8, juce::Colour(39, 72, 103)},
        {"column line under the veil", grid.GetColumnLeft(5), juce::Colour(69, 102, 134)},
        {"outline", grid.getWidth() - 1, juce::Colour(24, 135, 240)},
    };
    for (const Sample& s : samples)
    {
        const juce::Colour pixel = image.getPixelAt(s.x, y);
        // A tolerance of 3 is needed because JUCE stores the pixels premultiplied by alpha, so a
        // translucent colour does not come back exactly.
        EXPECT_NEAR(pixel.getRed(), s.colour.getRed(), 3) << s.name;
        EXPECT_NEAR(pixel.getGreen(), s.colour.getGreen(), 3) << s.name;
        EXPECT_NEAR(pixel.getBlue(), s.colour.getBlue(), 3) << s.name;
        EXPECT_NEAR(pixel.getAlpha(), s.colour.getAlpha(), 3) << s.name;
    }
    grid.SelectBank(-1);
    // Without a current bank there is no image, so a caller has to allow for a null one.
    EXPECT_TRUE(grid.CreateBankDragImage().isNull());
}

TEST_F(PresetBrowserTest, DragStartsAndEndsHideAndRestoreTheSelectionInBothBrowsers)
{
    computer.ShowSelection(1, 2, 3);
    // One browser shows lists and the other the grid, so both ways of hiding the selection are
    // covered.
    device.SetDisplayMode(PresetBrowser::kGridMode);
    computer.OnPresetDragStarted(true);
    EXPECT_FALSE(computer.GetProjectList().IsShowingSelection());
    EXPECT_FALSE(computer.GetPresetList().IsShowingSelection());
    // While the selection is hidden, the highlight marks the open project and bank in its place.
    EXPECT_EQ(computer.GetProjectList().GetHighlightedRow(), 1);
    EXPECT_EQ(computer.GetBankList().GetHighlightedRow(), 2);
    EXPECT_FALSE(device.GetGrid().IsShowingSelection());

    // Hovering project 0 for the wait shows its banks and presets; the end restores the lists.
    computer.PreviewRow(1, 0);
    EXPECT_EQ(computer.GetProjectList().GetHighlightedRow(), 0);
    // Hovering the project changes the project alone: bank 2 stays the open one.
    EXPECT_EQ(computer.GetPresetList().GetNames()[0], "P0-2-0");
    // Set by hand, as if the drag had stopped between two rows, to see that the end removes it.
    computer.GetPresetList().SetInsertMarker(4);
    computer.OnPresetDragEnded(true);
    EXPECT_TRUE(computer.GetProjectList().IsShowingSelection());
    EXPECT_TRUE(computer.GetBankList().IsShowingSelection());
    EXPECT_EQ(computer.GetProjectList().GetHighlightedRow(), -1);
    EXPECT_EQ(computer.GetBankList().GetHighlightedRow(), -1);
    EXPECT_EQ(computer.GetPresetList().GetInsertMarker(), -1);
    // The names are those of project 1 again. The preview was display only, and the selection
    // checked last is the one from before the drag.
    EXPECT_EQ(computer.GetPresetList().GetNames()[0], "P1-2-0");
    EXPECT_TRUE(device.GetGrid().IsShowingSelection());
    EXPECT_EQ(Shown(computer), "1:2:3");
}
