/*
 * Builds SCList and FileNavigator widgets from small XML snippets and checks how they respond to
 * clicks, keys and direct calls. A test builds the markup, looks the widget up by its title, feeds
 * it synthetic events and compares selection, colours, bounds, paths and emitted signals. Signals
 * are collected in vectors shared between the connected slot and the test, so a recorder has to be
 * connected before the action it should see. Rebuilding through Fresh replaces the root and the
 * builder, so widget pointers from an earlier build must not be used afterwards. The navigator
 * tests also depend on a small folder tree that their fixture recreates on disk for each test.
 */
#include "platform/ScriptedModal.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/widgets/FileNavigator.h"
#include "uilibrary/widgets/SCList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using DeclarativeUI::SmartComponent;
using nrv::test::MouseAt;
using testing::ElementsAre;

namespace
{
// The other two sets add a flag to this one, so a modified click still counts as a left-button
// click.
const juce::ModifierKeys kPlain = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys kControl = kPlain.withFlags(juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys kShift = kPlain.withFlags(juce::ModifierKeys::shiftModifier);
// Same value as active-color="ff00ff00" in the markup below, alpha byte first; change both
// together.
const juce::Colour kActive(0xff00ff00);

// "name,index" for every emission of a (text, int) signal.
std::shared_ptr<std::vector<std::string>> RecordTextInt(DeclarativeUI::Signals& component, const std::string& name)
{
    // The slot holds its own reference to the vector, so an emission that comes after the caller
    // has dropped the result still writes to live memory.
    auto seen = std::make_shared<std::vector<std::string>>();
    DeclarativeUI::SignalSlotEntry entry;
    EXPECT_TRUE(component.GetSignal(name, entry)) << name;
    // The template arguments have to spell out the parameter types of the signal, since the entry
    // itself is looked up by name alone.
    DeclarativeUI::SignalOf<const std::string&, int>(entry)
        ->connect([seen](const std::string& text, int value) { seen->push_back(text + "," + std::to_string(value)); });
    return seen;
}

// One-argument counterpart of RecordTextInt, used for the navigator's path signal.
std::shared_ptr<std::vector<std::string>> RecordText(DeclarativeUI::Signals& component, const std::string& name)
{
    auto seen = std::make_shared<std::vector<std::string>>();
    DeclarativeUI::SignalSlotEntry entry;
    EXPECT_TRUE(component.GetSignal(name, entry)) << name;
    DeclarativeUI::SignalOf<const std::string&>(entry)
        ->connect([seen](const std::string& text) { seen->push_back(text); });
    return seen;
}

// Widget tests that build several views, each into a new root.
class FreshViewTest : public nrv::test::WidgetTest
{
protected:
    // Lets one test build several independent views. The new root must exist before the builder,
    // which is handed a raw pointer to it. Pointers found in the previous view are dead after this
    // call, so callers fetch their widgets again.
    void Fresh()
    {
        root.reset();
        builder.reset();
        root = std::make_unique<SmartComponent>("Root");
        root->setSize(400, 300);
        builder = std::make_unique<BasicUIBuilder>(root.get());
    }
};

// Works on lists whose geometry is easy to compute: items are 10 px high and stacked without gaps,
// so item index i starts at y = 10 * i.
class ListTest : public FreshViewTest
{
protected:
    // A list "L" of `count` items 10 px high, with the attributes given.
    SCList* BuildList(int count, const std::string& attributes = "")
    {
        std::string items;
        // Titles count from 1 while list indexes count from 0: L_Item_3 sits at y = 20 and is
        // index 2.
        for (int n = 1; n <= count; ++n)
            items += "<smartcomponent title=\"L_Item_" + std::to_string(n) + "\" x=\"0\" y=\"" +
                     std::to_string(10 * (n - 1)) + "\" w=\"100\" h=\"10\"/>";
        // The list is exactly as high as its items, for example 30 px for three, so later height
        // checks start from a known value.
        const int height = 10 * count;
        Fresh();
        // The attributes are pasted into the opening tag as raw text, so they must already be
        // valid XML with their quotes.
        EXPECT_TRUE(Build("<sclist title=\"L\" x=\"0\" y=\"0\" w=\"100\" h=\"" + std::to_string(height) + "\" " +
                          attributes + ">" + items + "</sclist>"));
        SCList* list = Find<SCList>("L");
        EXPECT_NE(list, nullptr);
        return list;
    }

    // Sends just the release to the item itself, which is enough for the list to react. The index
    // must exist, as GetItem throws for one out of range.
    static void Click(SCList& list, int index, juce::ModifierKeys modifiers)
    {
        SmartComponent* item = list.GetItem(index);
        item->mouseUp(MouseAt(*item, 2, 2, modifiers));
    }
};
} // namespace

// Items are looked up by number, and the search ends at the first missing one. With 1, 2 and 4
// present the list takes two items, and L_Item_4 stays out although it is a child in the markup.
TEST_F(ListTest, CollectsNumberedItemsUntilTheFirstGap)
{
    nrv::test::CapturedLogLines log("gui info\n");
    ASSERT_TRUE(Build(R"(<sclist title="L" x="0" y="0" w="100" h="60">
        <smartcomponent title="L_Item_1" x="0" y="0" w="100" h="20"/>
        <smartcomponent title="L_Item_2" x="0" y="20" w="100" h="20"/>
        <smartcomponent title="L_Item_4" x="0" y="40" w="100" h="20"/></sclist>)"));
    SCList* list = Find<SCList>("L");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetShownCount(), 2);
    EXPECT_EQ(list->GetItem(1)->getName(), "L_Item_2");
    EXPECT_THROW(list->GetItem(2), std::out_of_range);
    // EXPECT_THROW checks the type alone; this catch compares the message too. A negative index is
    // reported in the same way as one past the end.
    try
    {
        list->GetItem(-1);
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_TRUE(list->getWantsKeyboardFocus());
}

TEST_F(ListTest, AttributesAndTheirFlags)
{
    SCList* list = BuildList(1, R"(fit-on-child-resize="1" allow-empty-selection="0" multi-select-order="1"
        active-color="ff00ff00")");
    EXPECT_TRUE(list->GetFitOnChildResize());
    EXPECT_FALSE(list->GetAllowEmptySelection());
    // The getter has the opposite sense of the attribute: multi-select-order="1" turns following
    // clicks off, hence 0.
    EXPECT_EQ(list->GetFollowClicks(), 0);
    EXPECT_EQ(list->GetActiveColour(), kActive);
    Fresh();
    // The flag has to be numeric. A word such as "yes" makes the whole build fail instead of
    // falling back to a default.
    EXPECT_FALSE(Build(R"(<sclist title="M" x="0" y="0" w="10" h="10" allow-empty-selection="yes"/>)"));
}

// The element carries only its title, bounds and style name, so the four values checked below can
// come from nowhere but the style.
TEST_F(ListTest, AttributesComeFromThePredefinedStyleToo)
{
    ASSERT_TRUE(BuildWithStyles(R"(<predefined-style title="List" fit-on-child-resize="1" allow-empty-selection="1"
        multi-select-order="1" active-color="ff00ff00"/>)",
                                R"(<sclist title="L" x="0" y="0" w="100" h="60" predefined-style="List"/>)"));
    auto* list = Find<SCList>("L");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->GetFitOnChildResize());
    EXPECT_TRUE(list->GetAllowEmptySelection());
    EXPECT_EQ(list->GetFollowClicks(), 0);
    EXPECT_EQ(list->GetActiveColour(), kActive);
}

TEST_F(ListTest, PlainClickMovesTheActiveColourAndEmits)
{
    SCList* list = BuildList(3, R"(active-color="ff00ff00")");
    // Read before the first click, because activating an item overwrites its background and the
    // list has to put this colour back later.
    const juce::Colour original = list->GetItem(0)->GetBackgroundColour();
    auto emitted = RecordTextInt(*list, "SCList_LastActive");
    Click(*list, 0, kPlain);
    EXPECT_EQ(list->GetItem(0)->GetBackgroundColour(), kActive);
    Click(*list, 2, kPlain);
    EXPECT_EQ(list->GetItem(0)->GetBackgroundColour(), original);
    EXPECT_EQ(list->GetItem(2)->GetBackgroundColour(), kActive);
    EXPECT_THAT(list->GetSelection(), ElementsAre(2));
    EXPECT_EQ(list->GetActiveItem(), list->GetItem(2));
    // The text is the title of the list, not of the item, and the index counts from 0.
    EXPECT_THAT(*emitted, ElementsAre("L,0", "L,2"));
}

// With allow-empty-selection="0" a control-click cannot remove the last selected item, so {0}
// stays and the last active index remains 0. With "1" the selection empties and the index becomes
// -1, the value for no active item. Both cases end with one emission, from the plain click;
// emptying the selection emits nothing.
TEST_F(ListTest, ControlClickOnTheOnlySelectedItem)
{
    struct Case
    {
        const char* allowEmpty;
        std::vector<int> selection;
        int lastActive;
        std::size_t emissions;
    };
    for (const Case& c : {Case{"0", {0}, 0, 1}, Case{"1", {}, -1, 1}})
    {
        SCList* list = BuildList(2, std::string("allow-empty-selection=\"") + c.allowEmpty + "\"");
        // Each pass builds a new list, so the recorder has to be connected again.
        auto emitted = RecordTextInt(*list, "SCList_LastActive");
        Click(*list, 0, kPlain);
        Click(*list, 0, kControl);
        EXPECT_EQ(list->GetSelection(), c.selection) << c.allowEmpty;
        EXPECT_EQ(list->GetLastActiveIndex(), c.lastActive) << c.allowEmpty;
        EXPECT_EQ(emitted->size(), c.emissions) << c.allowEmpty;
    }
}

// With multi-select-order="1" a control-click extends the selection without taking over the active
// item. From item 1, control-clicking 3 gives {1, 3} with 1 still active and 3 not painted in the
// active colour. Control-clicking 1 then takes it out, and 3, the one left, becomes active.
TEST_F(ListTest, MultiSelectOrderKeepsTheLastActiveItem)
{
    SCList* list = BuildList(4, R"(multi-select-order="1" active-color="ff00ff00")");
    auto emitted = RecordTextInt(*list, "SCList_LastActive");
    // The call emits "L,1" even with false as its second argument, which is why that entry leads
    // the recorded list.
    list->SetCurrentIndex(1, false);
    Click(*list, 3, kControl);
    EXPECT_THAT(list->GetSelection(), ElementsAre(1, 3));
    EXPECT_EQ(list->GetLastActiveIndex(), 1);
    EXPECT_NE(list->GetItem(3)->GetBackgroundColour(), kActive);
    Click(*list, 1, kControl);
    EXPECT_EQ(list->GetLastActiveIndex(), 3);
    // Three actions but two entries: the click that merely added item 3 left the active item alone
    // and emitted nothing.
    EXPECT_THAT(*emitted, ElementsAre("L,1", "L,3"));

    // Following clicks, a control-click adds and activates the item.
    SCList* following = BuildList(4);
    following->SetCurrentIndex(1, false);
    Click(*following, 3, kControl);
    EXPECT_THAT(following->GetSelection(), ElementsAre(1, 3));
    EXPECT_EQ(following->GetLastActiveIndex(), 3);
}

// The last active item is the anchor. From 2 to 5 the list selects 3, 4 and 5 and then puts 2 at
// the end, and the last entry is the active one. The anchor therefore stays at 2 after the
// shift-click.
TEST_F(ListTest, ShiftClickSelectsTheRangeAndEndsOnTheAnchor)
{
    SCList* list = BuildList(6, R"(active-color="ff00ff00")");
    auto emitted = RecordTextInt(*list, "SCList_LastActive");
    list->SetCurrentIndex(2, false);
    Click(*list, 5, kShift);
    EXPECT_THAT(list->GetSelection(), ElementsAre(3, 4, 5, 2));
    EXPECT_EQ(list->GetLastActiveIndex(), 2);
    // Without multi-select-order the whole selection is painted in the active colour, not just the
    // last active item.
    for (int i : {2, 3, 4, 5})
        EXPECT_EQ(list->GetItem(i)->GetBackgroundColour(), kActive) << i;
    // The single entry belongs to SetCurrentIndex. The shift-click ends on the same active item
    // and adds none.
    EXPECT_THAT(*emitted, ElementsAre("L,2"));

    // Without a last active item shift acts as a plain click.
    list->ClearSelection();
    Click(*list, 4, kShift);
    EXPECT_THAT(list->GetSelection(), ElementsAre(4));
}

// Movement is clamped to the list: down from 2 of 3 stays at 2, page up from 1 stops at 0, and
// page down from 23 of 25 stops at 24. Page down from 0 in a list of 25 lands on 3. With nothing
// active, both up and down pick item 0.
TEST_F(ListTest, KeysMoveWithinTheShownItems)
{
    struct Case
    {
        int items;
        int from;
        int key;
        int expected;
    };
    const Case cases[] = {
        {3, 2, juce::KeyPress::downKey, 2},        {25, 0, juce::KeyPress::pageDownKey, 3},
        {25, 1, juce::KeyPress::pageUpKey, 0},     {3, -1, juce::KeyPress::upKey, 0},
        {3, -1, juce::KeyPress::downKey, 0},       {3, 1, juce::KeyPress::upKey, 0},
        {25, 23, juce::KeyPress::pageDownKey, 24},
    };
    nrv::test::CapturedLogLines log("gui notice\n");
    for (const Case& c : cases)
    {
        SCList* list = BuildList(c.items);
        // A start of -1 means no call at all, which leaves the new list without an active item.
        if (c.from >= 0)
            list->SetCurrentIndex(c.from, false);
        // Connected after the start position is set, so the emission of SetCurrentIndex is not
        // counted.
        auto emitted = RecordTextInt(*list, "SCList_LastActive");
        EXPECT_TRUE(list->MoveForKey(c.key));
        EXPECT_EQ(list->GetLastActiveIndex(), c.expected) << c.items << " " << c.from << " " << c.key;
        EXPECT_THAT(list->GetSelection(), ElementsAre(c.expected));
        // A key that cannot move any further still emits: down from 2 of 3 reports "L,2" again.
        EXPECT_THAT(*emitted, ElementsAre("L," + std::to_string(c.expected)));
    }
    // The log line carries the index after the move. The page down from 0 ends on 3, the one from
    // 23 on 24, so this text appears once.
    EXPECT_EQ(log.Count("pageDownKey pressed on SCList L, current idx = 3"), 1);
    SCList* list = BuildList(2);
    // MoveForKey reports false for a key it does not handle.
    EXPECT_FALSE(list->MoveForKey('a'));
    // Every key event is consumed while focused.
    EXPECT_TRUE(list->keyStateChanged(true));
}

// A child named after its item with "_Clean" appended acts as a button for that item. Clicking it
// emits SCList_CleanItem with the index of the item, here 1, and the click does not go on to
// select the item.
TEST_F(ListTest, CleanChildEmitsItsItemWithoutSelecting)
{
    ASSERT_TRUE(Build(R"(<sclist title="L" x="0" y="0" w="100" h="40">
        <smartcomponent title="L_Item_1" x="0" y="0" w="100" h="20"/>
        <smartcomponent title="L_Item_2" x="0" y="20" w="100" h="20">
          <smartcomponent title="L_Item_2_Clean" x="0" y="0" w="10" h="10"/></smartcomponent></sclist>)"));
    SCList* list = Find<SCList>("L");
    auto cleaned = RecordTextInt(*list, "SCList_CleanItem");
    SmartComponent* clean = list->GetItem(1)->GetChildComponent("L_Item_2_Clean", false);
    ASSERT_NE(clean, nullptr);
    clean->mouseUp(MouseAt(*clean, 1, 1));
    EXPECT_THAT(*cleaned, ElementsAre("L,1"));
    EXPECT_TRUE(list->GetSelection().empty());
}

TEST_F(ListTest, InsertedItemsAreOwnedAndStacked)
{
    nrv::test::CapturedLogLines log("gui info\n");
    SCList* list = BuildList(1, R"(fit-on-child-resize="1")");
    // A null item is logged and skipped, so the count stays at 1 and no gap appears in the list.
    list->InsertItem(nullptr, true);
    EXPECT_EQ(log.Count("Attemp to insert a nullptr in SCList L_Listener"), 1);
    EXPECT_EQ(list->GetItemCount(), 1);

    auto* extra = new SmartComponent("Extra");
    extra->setSize(50, 30);
    list->InsertItem(extra, true);
    // An inserted item keeps its own height of 30, while its x, y and width come from the list: it
    // starts below the first item at y = 10 and is stretched from 50 to 100.
    EXPECT_EQ(extra->getBounds(), juce::Rectangle<int>(0, 10, 100, 30));
    // fit-on-child-resize makes the list follow its content: 10 + 30 = 40.
    EXPECT_EQ(list->getHeight(), 40);
    EXPECT_EQ(list->GetItemCount(), 2);

    std::vector<SmartComponent*> more{new SmartComponent("A"), new SmartComponent("B")};
    more[0]->setSize(10, 5);
    more[1]->setSize(10, 7);
    list->AddItems(more);
    // AddItems empties the caller's vector, so the items must be reached through the list from
    // here on.
    EXPECT_TRUE(more.empty());
    // B is index 3, below 10 + 30 + 5 = 45 px of other items.
    EXPECT_EQ(list->GetItem(3)->getBounds(), juce::Rectangle<int>(0, 45, 100, 7));

    // Takes A and B off the end, 5 + 7 px, which brings the height from 52 back to 40.
    list->RemoveLastItems(true, 2);
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->getHeight(), 40);
}

TEST_F(ListTest, HidingAnItemRestacksAndShrinksTheList)
{
    SCList* list = BuildList(3, R"(fit-on-child-resize="1")");
    // A hidden item keeps its index but takes no room: item 2 moves up from y = 20 to 10 and the
    // list shrinks from 30 to 20.
    list->SetItemVisible(list->GetItem(1), false);
    EXPECT_FALSE(list->GetItem(1)->isVisible());
    EXPECT_EQ(list->GetItem(2)->getY(), 10);
    EXPECT_EQ(list->getHeight(), 20);
    // Counted from the restacked item on.
    EXPECT_EQ(list->GetShownCount(), 1);

    // After a restack from an index above 0 the shown count limits the keys.
    list->SetItemVisible(list->GetItem(1), true);
    EXPECT_EQ(list->GetItem(2)->getY(), 20);
    EXPECT_EQ(list->getHeight(), 30);
    // The restack began at index 1, so items 1 and 2 are counted and item 0 is not.
    EXPECT_EQ(list->GetShownCount(), 2);
    // With a shown count of 2 the last index the keys can reach is 1, so page down from 0 stops
    // there although the list holds three items.
    list->SetCurrentIndex(0, false);
    list->MoveForKey(juce::KeyPress::pageDownKey);
    EXPECT_EQ(list->GetLastActiveIndex(), 1);

    nrv::test::CapturedLogLines log("gui info\n");
    // An index past the end is logged and refused; valid ones for this list are 0 to 2.
    list->ReorganizeToFit(5);
    EXPECT_EQ(log.Count("SCList: ReorganizeToFit called with invalid index 5 (size = 3)"), 1);
}

namespace
{
// Gives each test the same folder: two files that match *.ovseq, with b.txt between them in name
// order, and two subfolders for the folder mode.
class NavigatorTest : public FreshViewTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        folder = nrv::test::DataRoot().getChildFile("nav");
        // Wiped first, because anything left from an earlier run, such as the extra file one test
        // writes, would change the stepping order.
        folder.deleteRecursively();
        folder.createDirectory();
        for (const char* name : {"a.ovseq", "b.txt", "c.ovseq"})
            nrv::test::WriteFile(folder.getChildFile(name), "x");
        folder.getChildFile("sub1").createDirectory();
        folder.getChildFile("sub2").createDirectory();
    }

    FileNavigator* BuildNavigator(const std::string& attributes)
    {
        // Set up before the build because both buttons name n.png as their image.
        Picture("n.png", 10, 10);
        // Each call replaces the previous view, so a navigator returned earlier must no longer be
        // used.
        Fresh();
        EXPECT_TRUE(Build("<file_navigator title=\"N\" x=\"0\" y=\"0\" w=\"200\" h=\"20\" " + attributes +
                          "><smartcomponent title=\"file_selector\" x=\"0\" y=\"0\" w=\"100\" h=\"20\"/>"
                          "<button title=\"next_file\" x=\"100\" y=\"0\" w=\"20\" h=\"20\" img-on=\"n.png\" "
                          "img-off=\"n.png\"/>"
                          "<button title=\"previous_file\" x=\"120\" y=\"0\" w=\"20\" h=\"20\" img-on=\"n.png\" "
                          "img-off=\"n.png\"/></file_navigator>"));
        FileNavigator* navigator = Find<FileNavigator>("N");
        EXPECT_NE(navigator, nullptr);
        return navigator;
    }

    // Joins the name to the folder without looking at the disk, so it also yields paths that do
    // not exist.
    std::string Path(const char* name) const { return folder.getChildFile(name).getFullPathName().toStdString(); }

    juce::File folder;
};
} // namespace

// Stepping runs through the matching files in name order and wraps at both ends: from a.ovseq the
// next button skips b.txt to c.ovseq, SelectNext wraps to a.ovseq, and the previous button wraps
// back to c.ovseq.
TEST_F(NavigatorTest, StepsThroughMatchingFilesWithItsButtons)
{
    FileNavigator* navigator = BuildNavigator(R"(wildcard="*.ovseq")");
    auto changed = RecordText(*navigator, "FileChanged");
    ASSERT_TRUE(navigator->SetCurrentPath(Path("a.ovseq"), false));
    SmartComponent* next = navigator->GetChildComponent("next_file", false);
    SmartComponent* previous = navigator->GetChildComponent("previous_file", false);
    // The buttons get both press and release, unlike the list items above, for which the release
    // suffices.
    next->mouseDown(MouseAt(*next, 1, 1));
    next->mouseUp(MouseAt(*next, 1, 1));
    EXPECT_EQ(navigator->GetCurrentPath(), Path("c.ovseq"));
    // The selector shows the bare file name, while GetCurrentPath holds the full path.
    EXPECT_EQ(navigator->GetChildComponent("file_selector", false)->GetText(), "c.ovseq");
    EXPECT_TRUE(navigator->SelectNext());
    EXPECT_EQ(navigator->GetCurrentPath(), Path("a.ovseq"));
    previous->mouseDown(MouseAt(*previous, 1, 1));
    previous->mouseUp(MouseAt(*previous, 1, 1));
    EXPECT_EQ(navigator->GetCurrentPath(), Path("c.ovseq"));
    // Three steps give three entries. The starting path was set with false and is not reported.
    EXPECT_THAT(*changed, ElementsAre(Path("c.ovseq"), Path("a.ovseq"), Path("c.ovseq")));
}

// A file passes when its extension occurs in the wildcard text. ".ovseq" is not part of "*", so
// a.ovseq does not qualify by default, whereas a file without an extension fits any wildcard.
TEST_F(NavigatorTest, ExtensionFilterIsASubstringOfTheWildcard)
{
    // With "*" only files without an extension qualify; they qualify with any wildcard.
    nrv::test::WriteFile(folder.getChildFile("plain"), "x");
    FileNavigator* navigator = BuildNavigator("");
    ASSERT_TRUE(navigator->SetCurrentPath(Path("a.ovseq"), false));
    EXPECT_TRUE(navigator->SelectNext());
    EXPECT_EQ(navigator->GetCurrentPath(), Path("plain"));
    // The only match is its own successor, so the step succeeds and the path stays the same.
    EXPECT_TRUE(navigator->SelectNext());
    EXPECT_EQ(navigator->GetCurrentPath(), Path("plain"));
    FileNavigator* ovseq = BuildNavigator(R"(wildcard="*.ovseq")");
    ASSERT_TRUE(ovseq->SetCurrentPath(Path("c.ovseq"), false));
    // The candidates are now a.ovseq, c.ovseq and plain, in that order, so plain follows c.ovseq.
    EXPECT_TRUE(ovseq->SelectNext());
    EXPECT_EQ(ovseq->GetCurrentPath(), Path("plain"));

    // Folders in mode 1.
    FileNavigator* folders = BuildNavigator(R"(mode="1")");
    ASSERT_TRUE(folders->SetCurrentPath(Path("sub1"), false));
    // Only the two folders are candidates here, so stepping back from sub1 wraps to sub2.
    EXPECT_TRUE(folders->SelectPrevious());
    EXPECT_EQ(folders->GetCurrentPath(), Path("sub2"));
}

// Mode 0 takes existing files and mode 1 existing folders. A refused path returns false and leaves
// the current one in place.
TEST_F(NavigatorTest, RefusesPathsOfTheWrongKind)
{
    struct Case
    {
        const char* mode;
        const char* path;
        bool accepted;
    };
    const Case cases[] = {{"0", "a.ovseq", true}, {"0", "sub1", false},    {"0", "missing", false},
                          {"1", "sub1", true},    {"1", "a.ovseq", false}, {"1", "missing", false}};
    for (const Case& c : cases)
    {
        FileNavigator* navigator = BuildNavigator(std::string("mode=\"") + c.mode + "\"");
        // The starting path must suit the mode and differ from the path under test, otherwise a
        // refusal could not be told from an acceptance.
        const std::string kept = Path(std::string(c.mode) == "0" ? "b.txt" : "sub2");
        ASSERT_TRUE(navigator->SetCurrentPath(kept, false));
        EXPECT_EQ(navigator->SetCurrentPath(Path(c.path), true), c.accepted) << c.mode << " " << c.path;
        EXPECT_EQ(navigator->GetCurrentPath(), c.accepted ? Path(c.path) : kept);
    }
    FileNavigator* navigator = BuildNavigator("");
    EXPECT_FALSE(navigator->SetCurrentPath("", true));
    EXPECT_EQ(navigator->GetChildComponent("file_selector", false)->GetText(), "Click to choose a file");
    // With no current path there is nothing to step from, so SelectNext reports false.
    EXPECT_FALSE(navigator->SelectNext());
    Fresh();
    EXPECT_FALSE(Build(R"(<file_navigator title="Bad" x="0" y="0" w="10" h="10" mode="one"/>)"));
}

TEST_F(NavigatorTest, AttributesComeFromThePredefinedStyleToo)
{
    // The navigator has no selector or button children here, and the build still succeeds.
    ASSERT_TRUE(BuildWithStyles(R"(<predefined-style title="Files" mode="1" wildcard="*.wav"/>)",
                                R"(<file_navigator title="N" x="0" y="0" w="200" h="20" predefined-style="Files"/>)"));
    auto* navigator = Find<FileNavigator>("N");
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(navigator->GetMode(), 1);
    EXPECT_EQ(navigator->GetWildcard(), "*.wav");
}

TEST_F(NavigatorTest, TheSelectorOpensTheChooser)
{
    FileNavigator* navigator = BuildNavigator(R"(wildcard="*.ovseq;*.wav")");
    auto changed = RecordText(*navigator, "FileChanged");
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scope(modal);
    // Answers are used up in the order they are queued: the click on the selector gets c.ovseq and
    // the later ChooseFile call gets the cancel.
    modal.ChooseFiles({folder.getChildFile("c.ovseq")});
    modal.CancelFileChooser();
    SmartComponent* selector = navigator->GetChildComponent("file_selector", false);
    selector->mouseUp(MouseAt(*selector, 1, 1));
    EXPECT_EQ(navigator->GetCurrentPath(), Path("c.ovseq"));
    // A cancelled chooser returns false, keeps the path and emits nothing, so one change is
    // recorded although two choosers were opened.
    EXPECT_FALSE(navigator->ChooseFile());
    EXPECT_EQ(navigator->GetCurrentPath(), Path("c.ovseq"));
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[0].title, "Please select the moose you want to load...");
    // The chooser receives the wildcard attribute unchanged, with both patterns.
    EXPECT_EQ(modal.Records()[0].text, "*.ovseq;*.wav");
    EXPECT_EQ(changed->size(), 1u);
}
