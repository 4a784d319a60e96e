/*
 * Checks GroupVoiceManager, which links each voice's drop-down and edit button to a group and
 * keeps one group as the edited one. The tests generate numbered voices, build the action over
 * them, then click, choose from scripted menus or write parameters. The outcome is read from the
 * current edited group, the toggle states of the edit buttons and the groups announced by signal.
 * Titles and menu texts count voices and groups from 1, while the action's own indexes and its log
 * count from 0. A menu choice has to be scripted before the click that opens the menu.
 */
#include "platform/ScriptedModal.h"
#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "uilibrary/actions/GroupVoiceManager.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/Combobox.h"

#include <map>
#include <utility>

namespace nrv::test
{
namespace
{
using Velmora::JuceVelmoraLib::Button;
using Velmora::JuceVelmoraLib::Combobox;
using Velmora::JuceVelmoraLib::GroupVoiceManager;
namespace ui = Velmora::JuceVelmoraLib::DeclarativeUI;

// "Edited" (1) is the action's parameter; "V1" to "V9" (11 to 19) the voices' groups; all with
// eight items.
std::string Parameters()
{
    std::string text = R"(<param name="Edited" paramid="1"><item from="0" to="7" text="E"/></param>)";
    // Nine voices, one more than the manager accepts, so that the case with too many children has
    // a ninth to name.
    for (int v = 1; v <= 9; ++v)
        text += "<param name=\"V" + std::to_string(v) + "\" paramid=\"" + std::to_string(10 + v) +
                "\"><item from=\"0\" to=\"7\" text=\"G\"/></param>";
    return text;
}

// Voice v's drop-down "C<v>" and edit button "B<v>".
std::string Voices(int count, const std::string& comboboxExtra = "")
{
    std::string text;
    for (int v = 1; v <= count; ++v)
    {
        // Rows lie 25 apart and are 20 high, so no two voices overlap.
        const std::string y = std::to_string(v * 25);
        text += "<combobox title=\"C" + std::to_string(v) + "\" param=\"V" + std::to_string(v) + "\" x=\"0\" y=\"" + y +
                "\" w=\"60\" h=\"20\" " + comboboxExtra + "/>";
        text += "<button title=\"B" + std::to_string(v) + "\" x=\"80\" y=\"" + y + "\" w=\"20\" h=\"20\"/>";
    }
    return text;
}

// The titles must match those made by Voices. The order of the children sets the voice index: "C1"
// belongs to voice 0.
std::string Children(int count)
{
    std::string text;
    for (int v = 1; v <= count; ++v)
        text +=
            "<children group_component=\"C" + std::to_string(v) + "\" edit_component=\"B" + std::to_string(v) + "\"/>";
    return text;
}

std::string Manager(const std::string& children, const std::string& attributes = "nb-voices=\"8\" param=\"Edited\"")
{
    return "<groupvoicemanager title=\"GV\" " + attributes + ">" + children + "</groupvoicemanager>";
}

// Every item of a menu in order: "#" a header, "-" a separator, "text=id", "*" for a tick.
std::vector<std::string> Structure(const juce::PopupMenu& menu)
{
    std::vector<std::string> items;
    // Lists the top level only, as the iterator does not enter submenus unless asked to.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            items.push_back("-");
        else if (item.isSectionHeader)
            items.push_back("#" + item.text.toStdString());
        else
            items.push_back(item.text.toStdString() + "=" + std::to_string(item.itemID) + (item.isTicked ? "*" : ""));
    }
    return items;
}

// Writes down every ApplyPresetToSlot.
struct RecordingPresetManager : Velmora::JuceVelmoraLib::BasicPresetManager
{
    // Copies nothing and reports success, so the manager carries on as after a real copy. Pairs
    // are kept as source, then destination.
    bool ApplyPresetToSlot(int source, int destination) override
    {
        copies.emplace_back(source, destination);
        return true;
    }
    std::vector<std::pair<int, int>> copies;
};

class GroupVoiceManagerTest : public ViewHarness
{
protected:
    void SetUp() override
    {
        ViewHarness::SetUp();
        LoadParameters(Parameters());
        // Drops what loading the parameters logged, so that counts start with the build.
        log.Clear();
    }

    // Voice v (from 1) shows group `group`, before or after the build.
    static void SetGroup(int voice, int group) { Registry().SetValue(10 + voice, group / 7.0f, true); }

    // Null when the component found is not a combobox.
    Combobox* Box(int voice) { return dynamic_cast<Combobox*>(Find("C" + std::to_string(voice))); }
    Button* Edit(int voice) { return dynamic_cast<Button*>(Find("B" + std::to_string(voice))); }
    // Entry 0 is voice 1. The buttons up to `count` must exist, as they are used unchecked.
    std::vector<bool> ButtonStates(int count)
    {
        std::vector<bool> states;
        for (int v = 1; v <= count; ++v)
            states.push_back(Edit(v)->GetToggleState());
        return states;
    }

    // Records every "CurrentEditedGroupChanged" of `manager`.
    void Watch(GroupVoiceManager& manager)
    {
        ui::SignalSlotEntry entry;
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(manager.GetSignal("CurrentEditedGroupChanged", entry));
        EXPECT_EQ(entry.type, 1);
        // Hears only what is emitted from now on, not what the build announced. Watching the same
        // manager twice would record each group twice.
        ui::SignalOf<int>(entry)->connect([this](int group) { announced.push_back(group); });
    }

    // Builds voices 1..count with the given groups and the manager over them.
    GroupVoiceManager* BuildWith(const std::vector<int>& groups, const std::string& attributes = "")
    {
        // The groups are written before the build because the end of the build already reads them
        // to pick the edited group. {2, 0, 2} puts voices 1 and 3 in group 2 and voice 2 in group
        // 0.
        for (std::size_t v = 0; v < groups.size(); ++v)
            SetGroup(static_cast<int>(v) + 1, groups[v]);
        const int count = static_cast<int>(groups.size());
        const bool built =
            Build(Voices(count), Manager(Children(count), "nb-voices=\"8\" param=\"Edited\" " + attributes));
        // EXPECT, since ASSERT can only be used in functions returning void. Callers check the
        // returned pointer, which is null when the action was not found.
        EXPECT_TRUE(built);
        auto* manager = FindAction<GroupVoiceManager>("GV");
        if (manager != nullptr)
            Watch(*manager);
        return manager;
    }

    // Calls the manager's handler directly, past the component's own mouse handling, so a toggle
    // seen afterwards is the manager's doing.
    void Click(GroupVoiceManager& manager, ui::SmartComponent* component)
    {
        manager.onSmartComponentClicked(component, MouseOn(*component, juce::ModifierKeys()));
    }

    CapturedLogLines log{"gui debug\ndescription debug\nparameters debug\ninternal assert\n"};
    platform::ScriptedModal modal;
    // Declared after `modal`, which it refers to: members are destroyed in reverse order, so this
    // one goes first.
    platform::ScopedModal scopedModal{modal};
    // Groups in the order they were emitted, counted from 0, with -1 when there is no voice.
    std::vector<int> announced;
};

TEST_F(GroupVoiceManagerTest, VoiceCountIsAnExpressionTruncatedTowardZero)
{
    // (10-1)/2 is 4.5 and becomes 4. -0.5 becomes 0, where rounding down would give -1.
    const std::pair<const char*, int> cases[] = {{"2*4", 8}, {"7.9", 7}, {"(10-1)/2", 4}, {"-0.5", 0}};
    for (const auto& [text, count] : cases)
    {
        SetUp();
        ASSERT_TRUE(Build(Voices(1), Manager("", std::string("nb-voices=\"") + text + "\" param=\"Edited\""))) << text;
        auto* manager = FindAction<GroupVoiceManager>("GV");
        ASSERT_NE(manager, nullptr);
        // The count comes from the attribute alone; this manager has no children at all.
        EXPECT_EQ(manager->GetNbVoices(), count) << text;
        // The prefix used when the description gives none.
        EXPECT_EQ(manager->GetGroupPrefix(), "G");
        TearDown();
    }
}

TEST_F(GroupVoiceManagerTest, EachWrongDescriptionEndsTheBuildWithItsMessage)
{
    const struct
    {
        std::string actions;
        std::string message;
    } cases[] = {
        {Manager(Children(1), "param=\"Edited\""), "Attribute (nb-voices) required not defined"},
        {Manager(Children(1), "nb-voices=\"8\""), "No parameter passed to component: GV"},
        {Manager("<children edit_component=\"B1\"/>"), "Attribute (group_component) required not defined"},
        {Manager("<children group_component=\"C1\"/>"), "Attribute (edit_component) required not defined"},
        {Manager("<children group_component=\"Nope\" edit_component=\"B1\"/>"),
         "Child component Nope not found for GroupVoiceManager GV"},
        {Manager("<children group_component=\"B1\" edit_component=\"B1\"/>"),
         "Child component B1 should be a combobox for GroupVoiceManager GV"},
        {Manager("<children group_component=\"C1\" edit_component=\"Nope\"/>"),
         "Child component Nope not found for GroupVoiceManager GV"},
        {Manager("<children group_component=\"C1\" edit_component=\"C2\"/>"),
         "Child component C2 should be a button for GroupVoiceManager GV"},
        {Manager(Children(9)), "Too many children [9] for component GV_Listener[Max=8]"},
    };
    for (const auto& c : cases)
    {
        SetUp();
        EXPECT_FALSE(Build(Voices(9), c.actions)) << c.message;
        // Exactly one error line: the first wrong thing ends the parse.
        EXPECT_EQ(log.Count("[XML] Error on parse file"), 1) << c.message;
        EXPECT_EQ(log.Count(" : " + c.message), 1) << c.message;
        // No listener is left on the components: clicking and deleting them reaches nothing.
        for (int v = 1; v <= 9; ++v)
            for (auto* component : {Find("B" + std::to_string(v)), Find("C" + std::to_string(v))})
            {
                // The components are still there after the action was refused, so they can be
                // clicked.
                ASSERT_NE(component, nullptr);
                component->mouseUp(MouseOn(*component, juce::ModifierKeys()));
            }
        TearDown();
    }
}

TEST_F(GroupVoiceManagerTest, TheBuildAnnouncesTheFirstVoicesGroupAndLightsItsVoices)
{
    GroupVoiceManager* manager = BuildWith({2, 0, 2});
    ASSERT_NE(manager, nullptr);
    // Voice 1 decides: its group, 2, becomes the edited one, and voice 3 lights up too because it
    // shares that group.
    EXPECT_EQ(manager->GetCurrentEditedGroup(), 2);
    EXPECT_EQ(ButtonStates(3), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(manager->GetChildren().size(), 3u);
    EXPECT_EQ(manager->GetChildren()[2].voiceIndex, 2);

    // The slot does what the end of the build did.
    SetGroup(1, 0);
    ASSERT_TRUE(manager->HasSlot("EditGroup1"));
    ui::SignalSlotEntry slot;
    ASSERT_TRUE(manager->GetSlot("EditGroup1", slot));
    // The cast must name the exact type stored, here a slot without arguments, or boost::any_cast
    // throws.
    boost::any_cast<ui::SlotFunction<>>(slot.value)();
    EXPECT_EQ(announced, (std::vector<int>{0}));
    // Voices 1 and 2 now both stand in group 0, so their buttons light up and that of voice 3 goes
    // out.
    EXPECT_EQ(ButtonStates(3), (std::vector<bool>{true, true, false}));

    // Clicking voice 3's edit button makes its group (2) the edited one.
    Click(*manager, Edit(3));
    EXPECT_EQ(announced, (std::vector<int>{0, 2}));
    EXPECT_EQ(ButtonStates(3), (std::vector<bool>{false, false, true}));
    // Edit buttons change the edited group without opening a menu.
    EXPECT_EQ(modal.Records().size(), 0u);
}

TEST_F(GroupVoiceManagerTest, WithoutVoicesTheBuildAnnouncesMinusOne)
{
    ASSERT_TRUE(Build(Voices(1), Manager("")));
    auto* manager = FindAction<GroupVoiceManager>("GV");
    ASSERT_NE(manager, nullptr);
    Watch(*manager);
    // The build made its announcement before the test was listening, so the same step is run again
    // to record one.
    manager->InitAfterAllGUILoaded();
    EXPECT_EQ(announced, (std::vector<int>{-1}));
    // With no group in use the lowest one, 0, is free.
    EXPECT_EQ(manager->GetFreeGroup({}), 0);
}

TEST_F(GroupVoiceManagerTest, ClickingAnEditButtonEditsThatVoicesGroup)
{
    GroupVoiceManager* manager = BuildWith({2, 0, 2});
    ASSERT_NE(manager, nullptr);
    Click(*manager, Edit(2));
    EXPECT_EQ(manager->GetCurrentEditedGroup(), 0);
    EXPECT_EQ(ButtonStates(3), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(announced, (std::vector<int>{0}));
    // A component the action does not watch changes nothing.
    Click(*manager, root.get());
    // Still the single entry from the click before.
    EXPECT_EQ(announced, (std::vector<int>{0}));
}

TEST_F(GroupVoiceManagerTest, TheDropDownMenuOffersTheUsedGroupsAndANewOne)
{
    GroupVoiceManager* manager = BuildWith({2, 0, 2});
    ASSERT_NE(manager, nullptr);
    log.Clear();
    modal.ChooseMenuItem("G1");
    Click(*manager, Box(1));
    ASSERT_EQ(modal.Records().size(), 1u);
    const auto& record = modal.Records()[0];
    // Used groups appear once each, although two voices share group 2. An item's id is its group
    // plus one, because JUCE returns 0 for a menu closed without a choice. The new group's id, 9,
    // is the voice count 8 plus one, which keeps it clear of the ids 1 to 8 of the groups.
    EXPECT_EQ(Structure(record.menu),
              (std::vector<std::string>{"#Assign To", "G1=1", "G3=3", "-", "Create New group=9"}));
    EXPECT_EQ(record.options.getTargetComponent(), Box(1));
    EXPECT_EQ(Box(1)->GetParamIndex(), 0);
    EXPECT_EQ(manager->GetCurrentEditedGroup(), 0);
    // Assigning a voice also makes its new group the edited one, so both drop-down choices in this
    // test are announced.
    EXPECT_EQ(announced, (std::vector<int>{0}));
    EXPECT_EQ(ButtonStates(3), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(log.Count("Assign Voice 0 to group 0"), 1);

    // Voice 2 moves to group 2; the drop-down writes its own parameter.
    modal.ChooseMenuItem("G3");
    Click(*manager, Box(2));
    // "G3" is group 2, stored as 2 / 7 on a parameter of eight items.
    EXPECT_FLOAT_EQ(Registry().GetDescriptor(12).mValue, 2 / 7.0f);
    EXPECT_EQ(announced, (std::vector<int>{0, 2}));
    EXPECT_EQ(ButtonStates(3), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(log.Count("Assign Voice 1 to group 2"), 1);
}

TEST_F(GroupVoiceManagerTest, TheGroupPrefixNamesTheItems)
{
    GroupVoiceManager* manager = BuildWith({0, 2}, "group-prefix=\"Part \"");
    ASSERT_NE(manager, nullptr);
    modal.DismissMenu();
    Click(*manager, Box(2));
    ASSERT_EQ(modal.Records().size(), 1u);
    // The prefix is used as written, with its trailing blank, and followed by the group number
    // counted from 1. `items` holds only what can be chosen, without header or separator.
    EXPECT_EQ(modal.Records()[0].items, juce::StringArray({"Part 1", "Part 3", "Create New group"}));
}

TEST_F(GroupVoiceManagerTest, ADismissedMenuChangesNothing)
{
    GroupVoiceManager* manager = BuildWith({0, 2, 2});
    ASSERT_NE(manager, nullptr);
    modal.DismissMenu();
    Click(*manager, Box(3));
    // A dismissed menu returns 0, which comes out as group 0 - 1 = -1. The attempt is logged, but
    // neither the drop-down nor the edited group follows it.
    EXPECT_EQ(log.Count("Assign Voice 2 to group -1"), 1);
    EXPECT_EQ(Box(3)->GetParamIndex(), 2);
    EXPECT_EQ(manager->GetCurrentEditedGroup(), 0);
    EXPECT_TRUE(announced.empty());
}

TEST_F(GroupVoiceManagerTest, WhenEveryGroupIsUsedNoNewGroupIsOffered)
{
    SetGroup(1, 1);
    SetGroup(2, 0);
    ASSERT_TRUE(Build(Voices(2), Manager(Children(2), "nb-voices=\"2\" param=\"Edited\"")));
    auto* manager = FindAction<GroupVoiceManager>("GV");
    ASSERT_NE(manager, nullptr);
    modal.DismissMenu();
    Click(*manager, Box(1));
    ASSERT_EQ(modal.Records().size(), 1u);
    // Groups are listed in their own order, not that of the voices: voice 1 holds group 1, yet
    // "G1", group 0, comes first. With two voices, groups 0 and 1 are all there are, so separator
    // and new item are left out.
    EXPECT_EQ(Structure(modal.Records()[0].menu), (std::vector<std::string>{"#Assign To", "G1=1", "G2=2"}));
    EXPECT_EQ(manager->GetFreeGroup(manager->GetUsedGroups()), -1);
}

TEST_F(GroupVoiceManagerTest, ANewGroupStartsAsACopyOfTheEditedOne)
{
    SetGroup(1, 0);
    SetGroup(2, 2);
    // Only the widgets are built here. The managers are made by hand below, so that the test can
    // choose the preset manager handed to them.
    ASSERT_TRUE(Build(Voices(2), ""));
    RecordingPresetManager recording;
    for (RecordingPresetManager* presetManager : {static_cast<RecordingPresetManager*>(nullptr), &recording})
    {
        // The first pass leaves voice 1 in group 1, so it is put back before the second.
        SetGroup(1, 0);
        announced.clear();
        log.Clear();
        GroupVoiceManager manager("GV", 8, presetManager, builder.get(), 1);
        manager.AddChild(Box(1), Edit(1));
        manager.AddChild(Box(2), Edit(2));
        Watch(manager);
        // The build knows nothing of this manager, so its closing step has to be called by hand,
        // after the children were added. It announces group 0, that of voice 1.
        manager.InitAfterAllGUILoaded();
        // Makes group 2 the edited one, so that the source of the copy differs from group 0, which
        // the clicked voice is leaving.
        Click(manager, Edit(2));
        ASSERT_EQ(manager.GetCurrentEditedGroup(), 2);

        modal.ChooseMenuItem("Create New group");
        Click(manager, Box(1));
        // Groups 0 and 2 are in use, so the lowest free one is 1.
        EXPECT_EQ(log.Count("Assign Voice 0 to NEW group 1"), 1);
        EXPECT_EQ(Box(1)->GetParamIndex(), 1);
        EXPECT_EQ(manager.GetCurrentEditedGroup(), 1);
        EXPECT_EQ(announced, (std::vector<int>{0, 2, 1}));
        EXPECT_EQ(ButtonStates(2), (std::vector<bool>{true, false}));
        // The copy runs from the edited group 2 to the new group 1. Without a preset manager the
        // voice still moves and the new group is still announced; only the copy is replaced by a
        // log line.
        if (presetManager != nullptr)
            EXPECT_EQ(presetManager->copies, (std::vector<std::pair<int, int>>{{2, 1}}));
        else
            EXPECT_EQ(log.Count("no preset manager"), 1);
    }
}

TEST_F(GroupVoiceManagerTest, ADropDownShowingNoItemCountsAsGroupZeroWithItsButtonOff)
{
    for (int v = 1; v <= 2; ++v)
        SetGroup(v, 5);
    // The drop-downs offer only items 0 to 2, so group 5 has no entry to show.
    ASSERT_TRUE(Build(Voices(2, "display-order=\"0_1_2\""), Manager(Children(2))));
    auto* manager = FindAction<GroupVoiceManager>("GV");
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(Box(1)->GetParamIndex(), -1);
    EXPECT_EQ(manager->GetCurrentEditedGroup(), 0);
    // At least once, as the number of times the drop-down is read is not part of what is checked.
    EXPECT_GE(log.Count("GroupVoiceManager : Invalid Value for GroupID recorded for combobox C1 : -1"), 1);
    // Although the edited group is 0 and both voices count as group 0, no button lights up: an
    // index of -1 does not match the edited group.
    EXPECT_EQ(ButtonStates(2), (std::vector<bool>{false, false}));
    log.Clear();
    // Two voices have the indexes 0 and 1, so 2 is the first one past the end. Both bad indexes
    // give group 0 and one log line each.
    EXPECT_EQ(manager->GetVoiceGroup(2), 0);
    EXPECT_EQ(manager->GetVoiceGroup(-1), 0);
    EXPECT_EQ(log.Count("GroupVoiceManager : Invalid Voice Idx : 2"), 1);
    EXPECT_EQ(log.Count("GroupVoiceManager : Invalid Voice Idx : -1"), 1);
}

TEST_F(GroupVoiceManagerTest, OnlyAChangedParameterIndexMovesTheEditedGroup)
{
    GroupVoiceManager* manager = BuildWith({2, 0});
    ASSERT_NE(manager, nullptr);
    // Voice 1 already made group 2 the edited one, so this write changes nothing and is not
    // announced.
    Registry().SetValue(1, 2 / 7.0f, true);
    EXPECT_TRUE(announced.empty());
    Registry().SetValue(1, 5 / 7.0f, true);
    EXPECT_EQ(announced, (std::vector<int>{5}));
    EXPECT_EQ(manager->GetCurrentEditedGroup(), 5);
    // No voice is in group 5, so no button is lit.
    EXPECT_EQ(ButtonStates(2), (std::vector<bool>{false, false}));
    // The action never writes its own parameter.
    EXPECT_FLOAT_EQ(Registry().GetDescriptor(1).mValue, 5 / 7.0f);
}

TEST_F(GroupVoiceManagerTest, ADestroyedDropDownEmptiesTheVoiceList)
{
    GroupVoiceManager* manager = BuildWith({2, 0, 2});
    ASSERT_NE(manager, nullptr);
    Combobox* box = Box(2);
    auto* parent = dynamic_cast<ui::SmartComponent*>(box->getParentComponent());
    ASSERT_NE(parent, nullptr);
    // RemoveChildComponent hands the detached component back, and deleting it is what the manager
    // reacts to. The whole voice list goes, not just the entry of voice 2.
    delete parent->RemoveChildComponent("C2");
    EXPECT_TRUE(manager->GetChildren().empty());
    // Clicks on the other voices reach nothing; the announcement goes on alone.
    Edit(1)->mouseDown(MouseOn(*Edit(1), juce::ModifierKeys()));
    Edit(1)->mouseUp(MouseOn(*Edit(1), juce::ModifierKeys()));
    Click(*manager, Box(1));
    // Even the direct call of the handler opens no menu, as the drop-down no longer belongs to any
    // voice.
    EXPECT_TRUE(modal.Records().empty());
    EXPECT_TRUE(announced.empty());
    manager->UpdateEditedGroup();
    // The edited group outlives the voice list: 2, taken from voice 1 at the build, is announced
    // again.
    EXPECT_EQ(announced, (std::vector<int>{2}));
}
} // namespace
} // namespace nrv::test
