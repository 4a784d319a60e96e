// The template controller over a temporary templates folder: a small description loaded for
// real, a recording stand-in for the device transfers, and the scripted modal seam answering
// every dialog and file chooser.
#include "tests/app/library/PresetControllerTestSupport.h"

#include "app/core/Log.h"
#include "app/library/LibraryMessage.h"
#include "app/model/Protocol.h"
#include "platform/AtomicFile.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/StubProtocol.h"
#include "tests/support/Wait.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace nrv;
using namespace nrv::test;

namespace
{
// This small device yields a handful of values that tests can check by key. A key joins the item
// id, the subitem id where there is one, and the field id: "1_1_1" is Pad 1's Note and "5_2" is
// the Knob's Level. Note has a default of 36 and Level names none, both ranges end at 127, and
// four memories set how many memory commands exist, so changing a number here changes what the
// tests below expect.
const char* const kDescription = R"({
    "name": "Testdev",
    "templateExtension": ".tpl",
    "memories": 4,
    "memories_name": "Memory",
    "memories_title": "DEVICE MEMORIES",
    "templates_name": "Templates",
    "templates_title": "LOCAL TEMPLATES",
    "actions": ["store", "recall", "sync"],
    "fields": [
        {"id": 1, "name": "Note", "paramId": 1, "minValue": 0, "maxValue": 127, "defaultValue": 36},
        {"id": 2, "name": "Level", "paramId": 2, "minValue": 0, "maxValue": 127}
    ],
    "itemTypes": [{"id": "pad", "fields": [1, 2]}, {"id": "bank", "fields": []}],
    "controls": [
        {"id": "pads", "tab_name": "Pads", "items": [{"id": 1, "name": "Pads", "type": "bank", "subitems": [
            {"id": 1, "name": "Pad 1", "type": "pad"},
            {"id": 2, "name": "Pad 2", "type": "pad"}]}]},
        {"id": "knob", "items": [{"id": 5, "name": "Knob", "type": "pad", "hierarchy": "Knobs"}]}
    ]
})";

// The ids here match the ids of the controls in the description above. The fixture writes both
// texts under the same base name, Testdev, before it loads the device.
const char* const kDescriptionUi = R"({
    "uicontrols": [
        {"id": "pads", "x": 0, "y": 0, "width": 10, "height": 10},
        {"id": "knob", "x": 20, "y": 0, "width": 10, "height": 10}
    ]
})";

// Counts the key rebuilds a load asks of the device's protocol.
class IdleProtocol : public StubProtocol<>
{
public:
    // The load test reads this count to see that one successful load rebuilds the keys once.
    void UpdateAllMessageKeys() override { ++keyUpdates; }

    int keyUpdates = 0;
};

// Stands for the communication controller: records each transfer and what the store held when a
// store began; a recall writes `recallValue` into every template value (or fails after writing
// it, when a failure text is set) while the busy state is held and the message loop runs.
class RecordingTransfers : public IMemoryTransfers, public juce::ApplicationCommandTarget
{
public:
    // The values are a copy taken when a store begins, so edits made afterwards do not alter the
    // record. A recall leaves them empty, because at that point nothing has been read yet.
    struct Transfer
    {
        int memory;
        ItemList items;
        ValueMap values;
    };

    juce::Result RecallMemory(int memory, const ItemList& items) override
    {
        // Recorded before anything else happens, so a recall that later fails still counts as one
        // that was asked for.
        recalls.push_back({memory, items, {}});
        // The scope lasts until the function returns, so the hook, the value writes and the pumped
        // messages below all run while the busy state is held.
        const BusyState::Scope busy;
        // The hook runs before any value is written, so a test can look at the store as the
        // controller prepared it, for example check that the target template is already loaded.
        if (duringRecall)
            duringRecall();
        for (const auto& entry : Editor::GetInstance()->GetValueKeys())
            if (!Editor::GetInstance()->IsDeviceGlobalParameter(entry.second.paramId))
                Editor::GetInstance()->SetValue(entry.second, recallValue);
        // Messages posted by the hook are delivered here, while the busy state still holds.
        // Without the pump they would arrive after the recall had ended, and the tests of clicks
        // made during a transfer would prove nothing.
        Pump(20);
        // A failure is returned after the values were overwritten, so the controller has to put
        // the earlier values back itself. Tests that expect the old values after a failed recall
        // depend on this order.
        return failure.isEmpty() ? juce::Result::ok() : juce::Result::fail(failure);
    }
    void StoreMemory(int memory, const ItemList& items) override
    {
        // Copies the whole template map even when the items name just a part, so tests can tell
        // which template was loaded at the moment of the store.
        stores.push_back({memory, items, Editor::GetInstance()->GetTemplateValues()});
    }
    juce::ApplicationCommandTarget* GetCommandTarget() override { return this; }

    // Ends the command chain here. Together with the empty command list and a perform that returns
    // false, this target takes no command away from the template controller.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>&) override {}
    void getCommandInfo(juce::CommandID, juce::ApplicationCommandInfo&) override {}
    bool perform(const InvocationInfo&) override { return false; }

    // Lies within 0 to 127 for both fields and differs from the values 1 to 4 of the standard
    // templates, so finding 77 in the store or in a file means that it came from a recall.
    int recallValue = 77;
    juce::String failure;
    std::function<void()> duringRecall;
    std::vector<Transfer> recalls;
    std::vector<Transfer> stores;
};

class CountingViews : public ITemplateViews
{
public:
    void RefreshViews() override { ++refreshes; }
    int refreshes = 0;
};

// Builds a loaded, connected test device and then the controller harness, in that order, and joins
// the controller to the recording transfers and the counting views. A test usually writes
// templates, queues the answers for the dialogs it expects, acts through a click, command or
// message, and then compares the store, the files and the modal records. Answers are queued before
// the action because dialogs are answered while the action runs.
class PresetControllerTest : public testing::Test
{
protected:
    PresetControllerTest()
    {
        // Both files must be in the resources folder before SetDevice, which is given the
        // description by its file name.
        WriteFile(kResourcesDir().getChildFile("Testdev.json"), kDescription);
        WriteFile(kResourcesDir().getChildFile("Testdev.ui"), kDescriptionUi);
        const juce::Result loaded = Device::GetInstance()->SetDevice("Testdev.json");
        // EXPECT rather than ASSERT, because the fatal form of the macro returns a value-less
        // return from its function and cannot be used in a constructor.
        EXPECT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
        auto protocol = std::make_unique<IdleProtocol>();
        // The raw pointer is taken before the move, as the local unique_ptr is empty afterwards.
        // The device then owns the protocol, and the fixture just reads its counter.
        mProtocol = protocol.get();
        Device::GetInstance()->SetProtocol(std::move(protocol));
        // Recall commands are inactive without a connection, so the device counts as connected
        // before the tests use them.
        Device::GetInstance()->SetConnected(true, 0);

        // Built after the device is loaded and connected, so the controller and its two groups
        // start out with the test device in place.
        mHarness = std::make_unique<PresetControllerHarness>();
        Controller().SetCommunicationController(&mTransfers);
        Controller().SetFieldController(&mViews);
    }

    ~PresetControllerTest() override
    {
        // The fault is set outside the fixture and would outlast it. A test may end with one still
        // set, as the Save As test does with Rename, or leave early through a failed ASSERT, so it
        // is cleared here for the next test.
        platform::SetAtomicWriteFaultForTesting(platform::AtomicWriteFault::None);
        // Members are destroyed in reverse order of declaration, so the transfers and views would
        // go before the harness whose controller was given their addresses. Resetting the harness
        // first ends the controller while both still exist.
        mHarness.reset();
    }

    PresetController& Controller() { return mHarness->controller; }
    TemplateTreeView& Tree() { return mHarness->Tree(); }
    platform::ScriptedModal& Modal() { return mHarness->modal; }

    // User templates lie directly in the folder named after the device, and factory templates in
    // its Factory subfolder.
    static juce::File UserFolder() { return kTemplatesDir().getChildFile("Testdev"); }
    static juce::File UserFile(const juce::String& name) { return UserFolder().getChildFile(name + ".tpl"); }

    // Factory Default (1) and Alpha (2), user Bass (3) and Lead (4): ids 0 to 3.
    void StandardTemplates() { Templates({{"Default", 1}, {"Alpha", 2}}, {{"Bass", 3}, {"Lead", 4}}); }

    // Writes the files, then has the controller update from the folder. Files from an earlier call
    // stay, since this just adds or overwrites: a repeated call restores a damaged Lead, while
    // empty lists write nothing. A failed ASSERT leaves this helper and not the calling test.
    void Templates(std::vector<std::pair<const char*, int>> factory, std::vector<std::pair<const char*, int>> user)
    {
        for (const auto& [name, value] : factory)
            ASSERT_TRUE(TemplateFile(UserFolder().getChildFile("Factory").getChildFile(juce::String(name) + ".tpl"),
                                     "Testdev", false)
                            .Save(ValuesOf(value)));
        for (const auto& [name, value] : user)
            ASSERT_TRUE(TemplateFile(UserFile(name), "Testdev", false).Save(ValuesOf(value)));
        // The argument skips the first selection, so on a fresh fixture no template is selected or
        // loaded until the test does so itself.
        Controller().UpdateForDevice(true);
    }

    // Selects the template through the tree, as a click does, and runs the posted Load.
    void Click(int id)
    {
        Tree().SelectItem(id, false);
        // The load is posted, not run by the selection, so without the pump the store would still
        // hold the previous template when the test goes on.
        Pump(30);
    }

    // Edits one template value, as a field widget does.
    static void Edit(int value)
    {
        // Changes the first key alone, so the map is no longer uniform: after Edit(50) on Bass,
        // whose values are all 3, CurrentValue gives -1. Tests that follow an edit therefore
        // compare whole maps.
        const ValueKey key = Editor::GetInstance()->GetValueKeys().begin()->second;
        Editor::GetInstance()->SetValue(key, value);
    }

    // The label of the selected row, while the tree holds one for it.
    juce::Label* SelectedLabel()
    {
        // Null at any step gives null: no selected row, no component for the row at present, or a
        // first child that is not a label. Callers check for null instead of assuming that the row
        // is shown.
        ILibraryTreeViewItem* row = Tree().FindItemById(Tree().GetSelectedId());
        juce::Component* holder = row != nullptr ? Tree().getItemComponent(row) : nullptr;
        return holder != nullptr ? dynamic_cast<juce::Label*>(holder->getChildComponent(0)) : nullptr;
    }
    // The selected row's name editor is open, or asked for at the row's next paint.
    bool NameEditorOfSelected()
    {
        juce::Label* label = SelectedLabel();
        return Tree().IsRenameOnNextPaint() || (label != nullptr && label->isBeingEdited());
    }
    void CloseNameEditor()
    {
        // The pending request is dropped as well as an open editor closed, because a request left
        // behind would open the editor at the row's next paint. Passing true to hideEditor
        // discards the typed text, so closing renames nothing.
        Tree().SetRenameOnNextPaint(false);
        if (juce::Label* label = SelectedLabel())
            label->hideEditor(true);
    }

    static int CurrentValue() { return UniformValue(Editor::GetInstance()->GetTemplateValues()); }
    static bool Modified() { return Editor::GetInstance()->IsModified(); }
    static juce::String Name() { return Editor::GetInstance()->GetTemplateName(); }
    // Leaves file choosers out, as the modal records hold those too. The titles stay in the order
    // shown, and since records add up over a test, callers compare counts with an earlier state or
    // look at the last title.
    juce::StringArray AlertTitles()
    {
        juce::StringArray titles;
        for (const auto& record : Modal().Records())
            if (record.kind == platform::ScriptedModal::Kind::Alert)
                titles.add(record.title);
        return titles;
    }

    // Declared before the transfers and views it points to, which is why the destructor resets it
    // by hand.
    std::unique_ptr<PresetControllerHarness> mHarness;
    RecordingTransfers mTransfers;
    CountingViews mViews;
    // Not owned: it points into the device, so it is valid for as long as the device keeps this
    // protocol.
    IdleProtocol* mProtocol = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Commands

TEST_F(PresetControllerTest, CommandListAndAvailability)
{
    StandardTemplates();
    juce::Array<juce::CommandID> ids;
    Controller().getAllCommands(ids);
    // Memory commands are a base plus the memory number, in pairs. Memory 0 is the working memory
    // and the description adds four more, so the pairs run from 100 and 200 to 104 and 204. The
    // order of the list is checked as well as its content.
    const juce::Array<juce::CommandID> expected{4, 5, 8, 2, 3, 6, 7, 100, 200, 101, 201, 102, 202, 103, 203, 104, 204};
    EXPECT_EQ(ids, expected);

    juce::ApplicationCommandInfo info(0);
    Controller().getCommandInfo(203, info);
    EXPECT_EQ(info.shortName, "Memory 3");
    EXPECT_EQ(info.categoryName, "Device");
    Controller().getCommandInfo(100, info);
    EXPECT_EQ(info.shortName, "Working Memory");
    EXPECT_EQ(info.description,
              "Store the current template in the selected memory.\nThis will also overwrite the working memory.");
    EXPECT_FALSE(mHarness->Perform(105)) << "beyond the memory count";
    EXPECT_FALSE(mHarness->Perform(9));

    struct Case
    {
        const char* what;
        int selected;
        bool modified;
        bool save, remove, load;
    };
    // Save needs both a user template and a change, so the modified factory template and the
    // unmodified user template each fail one half of that. Delete needs just a user template, and
    // Load just a selection.
    for (const Case& c :
         {Case{"nothing selected", -1, false, false, false, false},
          Case{"factory, modified", 0, true, false, false, true}, Case{"user, unmodified", 2, false, false, true, true},
          Case{"user, modified", 3, true, true, true, true}})
    {
        SCOPED_TRACE(c.what);
        Tree().SetSelectedId(c.selected);
        Editor::GetInstance()->SetModified(c.modified, true);
        EXPECT_EQ(mHarness->IsActive(CommandIds::kSave), c.save);
        EXPECT_EQ(mHarness->IsActive(CommandIds::kDelete), c.remove);
        EXPECT_EQ(mHarness->IsActive(CommandIds::kLoad), c.load);
        EXPECT_TRUE(mHarness->IsActive(CommandIds::kNew));
        EXPECT_TRUE(mHarness->IsActive(CommandIds::kStoreMemoryBase + 4));
    }

    {
        // A transfer running: every template and memory command is inactive.
        const BusyState::Scope busy;
        // The scope ends with this block, so the checks after it see the effect of the connection
        // and of the tree on their own.
        for (int id : expected)
            EXPECT_FALSE(mHarness->IsActive(id)) << id;
    }
    Device::GetInstance()->SetConnected(false, 0);
    EXPECT_FALSE(mHarness->IsActive(CommandIds::kRecallMemoryBase));

    // Without a tree Save, Load and Delete are unavailable.
    Controller().SetTemplateGroup(nullptr);
    // Marked as modified so that an inactive Save comes from the absent tree and not from there
    // being nothing to save.
    Editor::GetInstance()->SetModified(true, true);
    for (int id : {CommandIds::kSave, CommandIds::kLoad, CommandIds::kDelete})
        EXPECT_FALSE(mHarness->IsActive(id)) << id;
}

TEST_F(PresetControllerTest, DeviceChangeSelectsAndLoadsTheFirstTemplateUnlessSkipped)
{
    StandardTemplates();
    EXPECT_EQ(Tree().GetSelectedId(), -1) << "skipped";
    Controller().UpdateForDevice(false);
    Pump(30);
    EXPECT_EQ(Tree().GetSelectedId(), 0);
    EXPECT_EQ(Name(), "Default");
    EXPECT_EQ(CurrentValue(), 1);
    EXPECT_EQ(mHarness->memoryGroup.getText(), "DEVICE MEMORIES");
    EXPECT_EQ(mHarness->templateGroup.getText(), "LOCAL TEMPLATES");

    // The memory commands follow a larger memory count.
    Device::GetInstance()->memories = 6;
    // The description's four memories end at 204. After the count is raised to 6, the update has
    // to register the added commands before 206 can be found.
    Controller().UpdateForDevice(false);
    EXPECT_NE(Commands::GetInstance()->getCommandForID(206), nullptr);
}

// A device's update, with or without a first template loaded, forgets a name editor asked for: it
// was asked for a row of the list the update replaces.
TEST_F(PresetControllerTest, ADeviceUpdateForgetsTheNameEditorAskedFor)
{
    StandardTemplates();
    for (const bool skipFirstSelection : {true, false})
    {
        SCOPED_TRACE(skipFirstSelection);
        Click(2);
        // Asked while the template still loads, so the editor waits for a paint.
        Editor::GetInstance()->SetTemplateName("still loading");
        Tree().RenameSelectedRow();
        // Makes sure that the request is really waiting, since otherwise the check after the
        // update would pass without showing anything.
        ASSERT_TRUE(Tree().IsRenameOnNextPaint());
        Controller().UpdateForDevice(skipFirstSelection);
        EXPECT_FALSE(Tree().IsRenameOnNextPaint());
    }
}

// ---------------------------------------------------------------------------------------------
// Unsaved changes

TEST_F(PresetControllerTest, AskToSaveChangesAnswers)
{
    StandardTemplates();
    Click(2);
    ASSERT_EQ(Name(), "Bass");

    EXPECT_TRUE(Controller().AskToSaveChanges(false, false)) << "nothing modified";
    EXPECT_TRUE(Modal().Records().empty());

    // The value on disk tells the outcomes apart: 3 is what Bass was written with and 9 is the
    // edit. The successful Save comes last because it changes the file that the earlier cases
    // expect to find at 3.
    struct Case
    {
        const char* button;
        bool failWrite;
        bool result;
        bool modifiedAfter;
        int onDisk;
    };
    // Without saving, the edits stay marked until the step asked for replaces them.
    for (const Case& c : {Case{"Cancel", false, false, true, 3}, Case{"Continue without saving", false, true, true, 3},
                          Case{"Save", true, false, true, 3}, Case{"Save", false, true, false, 9}})
    {
        SCOPED_TRACE(juce::String(c.button) + (c.failWrite ? " failing" : ""));
        for (const auto& entry : Editor::GetInstance()->GetValueKeys())
            Editor::GetInstance()->SetValue(entry.second, 9);
        // From the second case on the values are already 9, so the mark is set by hand instead of
        // relying on SetValue to see a change.
        Editor::GetInstance()->SetModified(true, true);
        Modal().PressButton(c.button);
        if (c.failWrite)
        {
            // A failing save shows two boxes, the question and then the error, so a second answer
            // is queued after the first. Answers are taken in the order queued.
            platform::SetAtomicWriteFaultForTesting(platform::AtomicWriteFault::Write);
            Modal().PressButton("Ok");
        }

        EXPECT_EQ(Controller().AskToSaveChanges(false, false), c.result);

        platform::SetAtomicWriteFaultForTesting(platform::AtomicWriteFault::None);
        EXPECT_EQ(Modified(), c.modifiedAfter);
        EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile("Bass"))), c.onDisk);
        EXPECT_TRUE(Modal().Problems().isEmpty()) << Modal().Problems().joinIntoString("; ");
        if (c.failWrite)
        {
            EXPECT_EQ(Modal().Records().back().title, "Template save failed.");
        }
        if (!c.result || c.onDisk == 9)
            Editor::GetInstance()->SetModified(false, true);
    }

    // A factory template cannot be saved into: the question's Save button is disabled.
    Click(0);
    Edit(5);
    Modal().PressButton("Cancel");
    // With true as the first argument the middle button reads "Close without saving", where the
    // calls with false above answer "Continue without saving".
    EXPECT_FALSE(Controller().AskToSaveChanges(true, false));
    const auto& question = Modal().Records().back();
    EXPECT_EQ(question.title, "Unsaved Modifications");
    EXPECT_EQ(question.items, juce::StringArray({"Save", "Close without saving", "Cancel"}));
    EXPECT_FALSE(question.enabled[0]);
}

// ---------------------------------------------------------------------------------------------
// Load

TEST_F(PresetControllerTest, LoadCancelledOrFailedKeepsThePreviousTemplate)
{
    StandardTemplates();
    Click(2);
    ASSERT_EQ(Name(), "Bass");
    EXPECT_EQ(mProtocol->keyUpdates, 1);

    // Cancel at the question: Bass stays loaded and selected with its edit.
    Edit(50);
    // Queued before the click because the question comes up while the posted load runs inside the
    // pump.
    Modal().PressButton("Cancel");
    Click(3);
    EXPECT_EQ(Tree().GetSelectedId(), 2);
    EXPECT_EQ(Name(), "Bass");
    EXPECT_TRUE(Modified());

    // A template of another device fails to load: Bass stays with its edit, still to be saved.
    const ValueMap edited = Editor::GetInstance()->GetTemplateValues();
    // The template's content is otherwise valid. Just the device name written into it differs, and
    // that is what the load refuses.
    ASSERT_TRUE(TemplateFile(UserFile("Lead"), "Otherdev", false).Save(ValuesOf(4)));
    Modal().PressButton("Continue without saving");
    Modal().PressButton("Ok");
    Click(3);
    ASSERT_FALSE(Modal().Records().empty());
    EXPECT_EQ(Modal().Records().back().title, "Error loading template");
    EXPECT_EQ(Modal().Records().back().text,
              "There was an error while loading the template:\nThis is a template for the Otherdev, not the "
              "Testdev.");
    EXPECT_EQ(Tree().GetSelectedId(), 2);
    EXPECT_EQ(Name(), "Bass");
    // The whole map is compared because the edit changed one value, and a check for a uniform
    // value could not tell the edited state from other mixed ones.
    EXPECT_EQ(Editor::GetInstance()->GetTemplateValues(), edited);
    EXPECT_TRUE(Modified());
    EXPECT_TRUE(mHarness->IsActive(CommandIds::kSave));
    EXPECT_TRUE(Modal().Problems().isEmpty()) << Modal().Problems().joinIntoString("; ");
}

// "Continue without saving" lets the edits go only for the step it was asked for: when that step
// does not happen, Bass's edit is still shown and marked, Save takes it, the next way out asks
// about it, and Bass's file is as it was.
TEST_F(PresetControllerTest, EditsLetGoForAStepThatDoesNotHappenStayMarkedAndAreAskedAboutAgain)
{
    // Cutting the last three bytes takes away the end of the text, which the loader reports as a
    // damaged file.
    const auto damageLead = [&]
    {
        const std::string lead = ReadFile(UserFile("Lead"));
        WriteFile(UserFile("Lead"), lead.substr(0, lead.size() - 3));
    };
    // The fault surrounds the command alone. The copy is written during Perform, so it is refused
    // there, and lifting the fault at once leaves later writes unaffected.
    const auto newWithFault = [&]
    {
        platform::SetAtomicWriteFaultForTesting(platform::AtomicWriteFault::Write);
        mHarness->Perform(CommandIds::kNew);
        platform::SetAtomicWriteFaultForTesting(platform::AtomicWriteFault::None);
    };
    const auto recall = [&] { mHarness->Perform(CommandIds::kRecallMemoryBase + 2); };
    // A case damages something, loads and edits Bass, and then runs a step that cannot succeed.
    // The flag says whether the controller shows an error box after the question. A failed recall
    // shows none here, as reporting it is left to the transfer.
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        std::function<void()> step;
        // The box the failure shows, if any.
        bool box;
        // Bass's id in the tree.
        int bass;
    };
    // Bass has id 2 behind the two factory templates. In the last case the Factory folder is
    // deleted, so Bass moves up to id 0.
    const Case cases[] = {
        {"a template of another device",
         [&] { ASSERT_TRUE(TemplateFile(UserFile("Lead"), "Otherdev", false).Save(ValuesOf(4))); },
         [&] { Click(3); }, true, 2},
        {"a damaged template", damageLead, [&] { Click(3); }, true, 2},
        {"New, its copy refused", [] {}, newWithFault, true, 2},
        {"a memory dropped on a template that does not load", damageLead,
         [&] { Controller().actionListenerCallback("MemToTemp 1 3"); }, true, 2},
        {"a recall that fails", [&] { mTransfers.failure = "lost"; }, recall, false, 2},
        {"a recall that fails, no template file selected", [&] { mTransfers.failure = "lost"; },
         [&]
         {
             Tree().SetSelectedId(-1);
             recall();
         },
         false, 2},
        {"New without a factory template",
         [&]
         {
             ASSERT_TRUE(UserFolder().getChildFile("Factory").deleteRecursively());
             Controller().UpdateForDevice(true);
         },
         newWithFault, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Writes the standard files again, which undoes the damage the previous case did to Lead.
        StandardTemplates();
        // The previous case ends with its edit still marked. Without clearing the mark, the click
        // on Bass below could bring up a question that this round has no answer queued for.
        Editor::GetInstance()->SetModified(false, true);
        mTransfers.failure = {};
        c.prepare();
        Click(c.bass);
        ASSERT_EQ(Name(), "Bass");
        Edit(50);
        const ValueMap edited = Editor::GetInstance()->GetTemplateValues();
        const std::string onDisk = ReadFile(UserFile("Bass"));
        const juce::StringArray before = AlertTitles();
        Modal().PressButton("Continue without saving");
        if (c.box)
            Modal().PressButton("Ok");

        c.step();
        Pump(30);

        // Counts the boxes of this round alone: one question, plus the error box where the case
        // expects one. A damaged Lead gives 2 more titles than before, a failed recall 1.
        EXPECT_EQ(AlertTitles().size(), before.size() + (c.box ? 2 : 1)) << AlertTitles().joinIntoString("|");
        // The recall cases read memory 2, while the drop names memory 1. A drop that went on to
        // recall although its target did not load would therefore fail this check.
        EXPECT_TRUE(mTransfers.recalls.empty() || mTransfers.recalls.back().memory == 2);
        EXPECT_EQ(Name(), "Bass");
        EXPECT_EQ(Editor::GetInstance()->GetTemplateValues(), edited);
        EXPECT_TRUE(Modified());
        EXPECT_TRUE(mHarness->IsActive(CommandIds::kSave));
        EXPECT_EQ(ReadFile(UserFile("Bass")), onDisk);
        EXPECT_FALSE(UserFile("New Template").exists());
        Modal().PressButton("Cancel");
        // Asking again is the real proof that the edit was kept: had the mark been dropped when
        // the first question was answered, this would return true without showing a box.
        EXPECT_FALSE(Controller().AskToSaveChanges(true, false));
        EXPECT_EQ(AlertTitles().joinIntoString("|").fromLastOccurrenceOf("|", false, false), "Unsaved Modifications");
        EXPECT_TRUE(Modal().Problems().isEmpty()) << Modal().Problems().joinIntoString("; ");
        // Cleared so that the check on recalls in the next round sees that round's transfers
        // alone.
        mTransfers.recalls.clear();
    }
}

TEST_F(PresetControllerTest, ADamagedTemplateChangesNothingAndIsReportedOnce)
{
    StandardTemplates();
    // MakeText gives the text of an intact template without writing it, so the first case differs
    // from a good file just by its missing end.
    const std::string lead = TemplateFile(UserFile("Lead"), "Testdev", false).MakeText(ValuesOf(4));
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // The binary case passes its length explicitly because the bytes contain zeros, at which a
    // plain C string would end.
    const Case cases[] = {
        {"cut short", lead.substr(0, lead.size() - 3), "Template file is damaged."},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\n}", 19), "Template file is damaged."},
        {"another device", "{\n\t\"device\": \"Otherdev\",\n}",
         "This is a template for the Otherdev, not the Testdev."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Click(2);
        ASSERT_EQ(Name(), "Bass");
        WriteFile(UserFile("Lead"), c.bytes);
        // A new capture for each case, opened before the click, so the counts below cover this
        // load alone.
        CapturedLogLines log("");
        Modal().PressButton("Ok");
        Click(3);

        ASSERT_FALSE(Modal().Records().empty());
        EXPECT_EQ(Modal().Records().back().title, "Error loading template");
        EXPECT_EQ(Modal().Records().back().text,
                  juce::String("There was an error while loading the template:\n") + c.message);
        EXPECT_EQ(log.Count(std::string("Template Lead: ") + c.message), 1);
        EXPECT_EQ(log.Count("Load preset Lead:OK"), 0);
        EXPECT_EQ(Tree().GetSelectedId(), 2);
        EXPECT_EQ(Name(), "Bass");
        EXPECT_EQ(CurrentValue(), 3);
        // A load that fails must not repair or rewrite the file: its bytes are compared, not its
        // values.
        EXPECT_EQ(ReadFile(UserFile("Lead")), c.bytes);
        EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile("Bass"))), 3);
        EXPECT_TRUE(Modal().Problems().isEmpty()) << Modal().Problems().joinIntoString("; ");
    }
}

TEST_F(PresetControllerTest, EachFailedTemplateOperationIsLoggedOnceWithItsCause)
{
    StandardTemplates();
    // A folder that carries the template extension passes as a template by name, so the import has
    // to notice that it is not a regular file.
    const juce::File folder = DataRoot().getChildFile("a folder.tpl");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    struct Case
    {
        const char* what;
        std::function<void()> run;
        std::string logged;
    };
    // Perform returns true for New even though its copy fails, because the result says that the
    // command was handled, not that it worked. The import fails for its own reason, whatever write
    // fault is set.
    const Case cases[] = {
        {"save", [&] { EXPECT_FALSE(Controller().Save()); }, "Template Bass: "},
        {"save as", [&] { EXPECT_FALSE(Controller().SaveAs("Solo")); }, "Template Solo: "},
        {"new", [&] { EXPECT_TRUE(mHarness->Perform(CommandIds::kNew)); }, "Template New Template: "},
        {"import", [&] { Controller().actionListenerCallback(LibraryMessage::MakeImport({folder.getFullPathName()})); },
         "Import of " + folder.getFullPathName().toStdString() + " failed: not a regular file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Click(2);
        ASSERT_EQ(Name(), "Bass");
        Modal().PressButton("Ok");
        CapturedLogLines log("");
        platform::SetAtomicWriteFaultForTesting(platform::AtomicWriteFault::Write);
        c.run();
        platform::SetAtomicWriteFaultForTesting(platform::AtomicWriteFault::None);

        // The first count allows a single error line in all, and the second shows that this line
        // names the right cause. Either check alone would let through a doubled or a vague report.
        EXPECT_EQ(log.Count("| preset          | error  | "), 1);
        EXPECT_EQ(log.Count(c.logged), 1);
        EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile("Bass"))), 3);
        EXPECT_TRUE(Modal().Problems().isEmpty()) << Modal().Problems().joinIntoString("; ");
    }
}

// A template whose lines cannot all be taken as written loads as its fields allow: a key it does
// not hold at its field's default, a value out of range brought into it. One box names the lines,
// shown once the load is done; the template is left modified, its file as it was, and a
// synchronised device gets the values shown.
TEST_F(PresetControllerTest, ATemplatesMissingAndOutOfRangeLinesAreNamedInOneBox)
{
    StandardTemplates();
    std::string text = ReadFile(UserFile("Bass"));
    // The first pair removes the line of "1_1_1". The second puts an unknown key "9_9" before
    // "5_2" and raises that value from 3 to 500. One load thus meets a missing, an unreadable and
    // an out-of-range line.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\t\"1_1_1\": 3,\n", ""},
                                   {"\t\"5_2\": 3", "\t\"9_9\": 1,\n\t\"5_2\": 500"}})
    {
        // Stops the test if the line to replace is not in the file, since replacing at npos would
        // throw.
        ASSERT_NE(text.find(from), std::string::npos) << text;
        text.replace(text.find(from), from.size(), to);
    }
    WriteFile(UserFile("Bass"), text);
    Device::GetInstance()->SetSynchronised(true);
    Modal().PressButton("Ok");
    Click(2);

    EXPECT_EQ(Name(), "Bass");
    // Nobody edited anything, but the store now differs from the file: "1_1_1" holds the default
    // 36 and "5_2" the limit 127. The mark makes Save available to write those values.
    EXPECT_TRUE(Modified());
    EXPECT_EQ(ReadFile(UserFile("Bass")), text);
    const ValueMap& values = Editor::GetInstance()->GetTemplateValues();
    EXPECT_EQ(values.at("1_1_1"), 36);
    EXPECT_EQ(values.at("5_2"), 127);
    ASSERT_EQ(mTransfers.stores.size(), 1u);
    // The device must get the corrected values. Sending those of the file would leave device and
    // display apart.
    EXPECT_EQ(mTransfers.stores[0].values, values);

    ASSERT_EQ(AlertTitles(), juce::StringArray{PresetController::kCorrectedTitle});
    const platform::ScriptedModal::Record& box = Modal().Records().back();
    EXPECT_TRUE(box.async);
    EXPECT_EQ(box.text, "\"Bass\" was opened with these changes; its file stays as it is until you save it.\n"
                        "Out of range, brought into range:\n  \"5_2\" (Level): 500, now 127\n"
                        "Missing, set to the default:\n  \"1_1_1\" (Note): 36\n"
                        "Not read:\n  \"9_9\": 1,");
    EXPECT_TRUE(Modal().Problems().isEmpty()) << Modal().Problems().joinIntoString("; ");

    // Saved, the file holds what was shown, and opens without a word.
    Controller().Save();
    EXPECT_FALSE(Modified());
    // Leaving Bass and coming back reads the saved file again. The number of alerts staying at one
    // shows that the rewritten lines need no more correction.
    Click(3);
    Click(2);
    EXPECT_EQ(AlertTitles().size(), 1);
    EXPECT_EQ(Editor::GetInstance()->GetTemplateValues().at("5_2"), 127);
}

TEST_F(PresetControllerTest, LoadSendsToASynchronisedDeviceOnly)
{
    StandardTemplates();
    Click(1);
    EXPECT_TRUE(mTransfers.stores.empty());
    Device::GetInstance()->SetSynchronised(true);
    Click(2);
    ASSERT_EQ(mTransfers.stores.size(), 1u);
    // A synchronised load goes to memory 0, the working memory, and an empty item list stands for
    // the whole template.
    EXPECT_EQ(mTransfers.stores[0].memory, 0);
    EXPECT_TRUE(mTransfers.stores[0].items.empty());
    EXPECT_EQ(UniformValue(mTransfers.stores[0].values), 3);
    // Loading as part of a store to a memory sends nothing of its own.
    EXPECT_TRUE(Controller().Load(3, true));
    EXPECT_EQ(mTransfers.stores.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Save, Save As, New, Delete

TEST_F(PresetControllerTest, SaveAsTakesTheNextFreeNameAndOpensItsEditor)
{
    // Bass and Bass_1 are both taken, so the first free form is Bass_2. Later the list still names
    // the deleted Bass_2, which makes Bass_3 the next.
    Templates({{"Default", 1}}, {{"Bass", 3}, {"Bass_1", 5}});
    Click(1);
    Edit(8);
    ASSERT_TRUE(mHarness->Perform(CommandIds::kSaveAs));
    EXPECT_TRUE(UserFile("Bass_2").existsAsFile());
    EXPECT_EQ(mHarness->SelectedName(), "Bass_2");
    EXPECT_EQ(Name(), "Bass_2");
    EXPECT_FALSE(Modified());
    EXPECT_TRUE(NameEditorOfSelected());
    EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile("Bass"))), 3) << "the source is left alone";

    // Save of a template whose file went away makes a new one under a free form of its name
    // (the list still names the missing file).
    Edit(11);
    ASSERT_TRUE(UserFile("Bass_2").deleteFile());
    ASSERT_TRUE(mHarness->Perform(CommandIds::kSave));
    EXPECT_TRUE(UserFile("Bass_3").existsAsFile());
    EXPECT_EQ(mHarness->SelectedName(), "Bass_3");
    EXPECT_FALSE(Modified());

    // A save that cannot write says so and keeps the edit.
    Edit(12);
    // This fault stays set to the end of the test and is cleared by the fixture's destructor.
    platform::SetAtomicWriteFaultForTesting(platform::AtomicWriteFault::Rename);
    Modal().PressButton("Ok");
    EXPECT_FALSE(Controller().Save());
    EXPECT_EQ(AlertTitles().joinIntoString("|"), "Template save failed.");
    EXPECT_TRUE(Modified());
}

TEST_F(PresetControllerTest, NewCopiesTheDefaultFactoryTemplateUnderAFreeName)
{
    // Alpha is written first, so finding the value 1 in the copy shows that Default is chosen by
    // name and not by the order in which the files were made.
    Templates({{"Alpha", 2}, {"Default", 1}}, {});
    for (const char* expected : {"New Template", "New Template_1"})
    {
        ASSERT_TRUE(mHarness->Perform(CommandIds::kNew));
        Pump(30);
        EXPECT_EQ(mHarness->SelectedName(), expected);
        EXPECT_EQ(Name(), expected);
        EXPECT_EQ(CurrentValue(), 1) << "a copy of Default";
        EXPECT_TRUE(NameEditorOfSelected());
        // Closed before the second round, so that the editor found there belongs to the second new
        // template.
        CloseNameEditor();
    }

    // Without a factory template nothing is made and the selection stays.
    ASSERT_TRUE(UserFolder().getChildFile("Factory").deleteRecursively());
    // The update drops the deleted factory templates from the list. The two templates made above
    // remain, now with ids 0 and 1.
    Controller().UpdateForDevice(true);
    Tree().SetSelectedId(0);
    mHarness->Perform(CommandIds::kNew);
    Pump(30);
    EXPECT_EQ(TemplateList::GetInstance()->GetCount(), 2);
    EXPECT_EQ(Tree().GetSelectedId(), 0);
}

// A new template that does not load (a copy of a damaged factory template) leaves no name editor
// asked for: it would open on the template that stays, or on the next one loaded, and Return would
// rename that one.
TEST_F(PresetControllerTest, ANewTemplateThatFailsToLoadLeavesNoRenameBehind)
{
    StandardTemplates();
    Click(2);
    ASSERT_EQ(Name(), "Bass");
    const juce::File factory = UserFolder().getChildFile("Factory").getChildFile("Default.tpl");
    const std::string whole = ReadFile(factory);
    // New copies the file without reading its values, so the damaged text is copied successfully
    // and the failure shows up when the copy is loaded.
    WriteFile(factory, whole.substr(0, whole.size() - 3));
    Modal().PressButton("Ok");

    ASSERT_TRUE(mHarness->Perform(CommandIds::kNew));
    // The load is posted, so the error box appears some time after Perform returns. Waiting for a
    // record avoids relying on a fixed pump time.
    ASSERT_TRUE(PumpUntil([&] { return !Modal().Records().empty(); }));
    EXPECT_EQ(AlertTitles().joinIntoString("|"), "Error loading template");
    // The file that was made stays on disk. Just the selection and the store go back to Bass.
    ASSERT_TRUE(UserFile("New Template").existsAsFile());
    EXPECT_EQ(mHarness->SelectedName(), "Bass");
    EXPECT_EQ(Name(), "Bass");
    EXPECT_FALSE(NameEditorOfSelected());

    // A request left behind would come to light here, at the next template that loads
    // successfully.
    Click(3);
    EXPECT_EQ(Name(), "Lead");
    EXPECT_FALSE(NameEditorOfSelected());
    EXPECT_TRUE(Modal().Problems().isEmpty()) << Modal().Problems().joinIntoString("; ");
}

TEST_F(PresetControllerTest, DeleteAsksAndSelectsANeighbour)
{
    Templates({{"Default", 1}}, {{"Bass", 3}, {"Lead", 4}});
    Click(2);
    Modal().PressButton("No");
    mHarness->Perform(CommandIds::kDelete);
    EXPECT_TRUE(UserFile("Lead").existsAsFile());
    EXPECT_EQ(Modal().Records().back().title, "Delete Templates");
    EXPECT_EQ(Modal().Records().back().text, "Are you sure you want to delete the template \"Lead\" ?");

    // The last template goes: the one before it is selected and loaded.
    Modal().PressButton("Yes");
    mHarness->Perform(CommandIds::kDelete);
    // The neighbour's load is posted like that of a click, so the name in the store is right only
    // after the pump.
    Pump(30);
    EXPECT_FALSE(UserFile("Lead").exists());
    EXPECT_EQ(mHarness->SelectedName(), "Bass");
    EXPECT_EQ(Name(), "Bass");

    // A factory template is never deleted.
    Click(0);
    mHarness->Perform(CommandIds::kDelete);
    EXPECT_EQ(TemplateList::GetInstance()->GetCount(), 2);

    // The only template gone: nothing is selected.
    Templates({}, {});
    // Bass is the one user file left, so without the Factory folder the update selects and loads
    // it, and the delete below then empties the list.
    ASSERT_TRUE(UserFolder().getChildFile("Factory").deleteRecursively());
    Controller().UpdateForDevice(false);
    Pump(30);
    Modal().PressButton("Yes");
    mHarness->Perform(CommandIds::kDelete);
    Pump(30);
    EXPECT_EQ(TemplateList::GetInstance()->GetCount(), 0);
    EXPECT_EQ(Tree().GetSelectedId(), -1);
    EXPECT_TRUE(Modal().Problems().isEmpty()) << Modal().Problems().joinIntoString("; ");
}

// ---------------------------------------------------------------------------------------------
// Import and export

TEST_F(PresetControllerTest, ImportCopiesUnderFreeNamesAndKeepsTheSelection)
{
    StandardTemplates();
    Click(3);
    const juce::File outside = DataRoot().getChildFile("elsewhere");
    // Bears the name of a user template but holds 21 where that one holds 3, so a replaced file
    // could be told from one copied under a free name.
    ASSERT_TRUE(TemplateFile(outside.getChildFile("Bass.tpl"), "Testdev", false).Save(ValuesOf(21)));
    ASSERT_TRUE(TemplateFile(outside.getChildFile("Pluck.tpl"), "Testdev", false).Save(ValuesOf(22)));

    Modal().ChooseFiles({outside.getChildFile("Bass.tpl"), outside.getChildFile("Pluck.tpl")});
    mHarness->Perform(CommandIds::kImport);
    ASSERT_FALSE(Modal().Records().empty());
    EXPECT_EQ(Modal().Records().back().title, "Import Templates");
    EXPECT_EQ(Modal().Records().back().text, "*.tpl");
    EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile("Bass_1"))), 21);
    EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile("Pluck"))), 22);
    // Compared by name because imported files can shift the ids of the rows, while the selection
    // has to stay with the same template.
    EXPECT_EQ(mHarness->SelectedName(), "Lead");
    EXPECT_EQ(Controller().GetLastFolder(), outside);

    // A file that cannot be copied is reported; the others still come in.
    Modal().ChooseFiles({outside.getChildFile("Missing.tpl"), outside.getChildFile("Pluck.tpl")});
    // One answer for the single error box. The missing file is listed first, so Pluck arriving as
    // Pluck_1 shows that the import went on after the failure.
    Modal().PressButton("Ok");
    mHarness->Perform(CommandIds::kImport);
    EXPECT_EQ(Modal().Records().back().title, "Error");
    EXPECT_TRUE(Modal().Records().back().text.contains("Missing.tpl"));
    EXPECT_TRUE(UserFile("Pluck_1").existsAsFile());

    // Files dropped on the tree come as one message of quoted, encoded paths.
    const juce::File spaced = outside.getChildFile("My \"Pad\" 1.tpl");
    // Spaces and quotes in the file name would break a message that simply joined paths with
    // separators, so this name tests the encoding both ways.
    ASSERT_TRUE(TemplateFile(spaced, "Testdev", false).Save(ValuesOf(23)));
    Controller().actionListenerCallback(LibraryMessage::MakeImport({spaced.getFullPathName()}));
    EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile("My \"Pad\" 1"))), 23);
    EXPECT_EQ(mHarness->SelectedName(), "Lead");
    EXPECT_TRUE(Modal().Problems().isEmpty()) << Modal().Problems().joinIntoString("; ");
}

TEST_F(PresetControllerTest, ExportAppendsTheExtensionAndAsksBeforeReplacing)
{
    StandardTemplates();
    Click(2);
    const juce::File out = DataRoot().getChildFile("out");
    ASSERT_TRUE(out.createDirectory().wasOk());
    WriteFile(out.getChildFile("Taken.tpl"), "keep");

    // The answers follow one export through a refusal: the chooser gives Taken, the extension
    // makes it the existing Taken.tpl, Cancel declines to replace it, and the chooser opens a
    // second time and gives Fresh. That makes the three records checked below.
    Modal().ChooseFiles({out.getChildFile("Taken")});
    Modal().PressButton("Cancel");
    Modal().ChooseFiles({out.getChildFile("Fresh")});
    mHarness->Perform(CommandIds::kExport);

    EXPECT_EQ(ReadFile(out.getChildFile("Taken.tpl")), "keep");
    EXPECT_EQ(UniformValue(ValuesOnDisk(out.getChildFile("Fresh.tpl"))), 3);
    EXPECT_EQ(Controller().GetLastFolder(), out);
    const auto& records = Modal().Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].title, "Export a template");
    EXPECT_EQ(records[1].title, "Confirm Overwrite");
    EXPECT_EQ(records[1].text, "Taken.tpl already exists.\nDo you want to replace it ?");
    EXPECT_EQ(records[2].title, "Export a template");

    // Overwrite replaces; a folder that does not exist is reported.
    Modal().ChooseFiles({out.getChildFile("Taken.tpl")});
    // The chosen name already ends in the extension here, and the file is found as Taken.tpl, so
    // the extension is not added twice.
    Modal().PressButton("Overwrite");
    mHarness->Perform(CommandIds::kExport);
    EXPECT_EQ(UniformValue(ValuesOnDisk(out.getChildFile("Taken.tpl"))), 3);
    Modal().ChooseFiles({out.getChildFile("no/such/folder/X.tpl")});
    Modal().PressButton("Ok");
    mHarness->Perform(CommandIds::kExport);
    EXPECT_EQ(Modal().Records().back().title, "Error");
    EXPECT_TRUE(Modal().Problems().isEmpty()) << Modal().Problems().joinIntoString("; ");
}

// ---------------------------------------------------------------------------------------------
// Rename

TEST_F(PresetControllerTest, RenameKeepsNamesFreeAndLegal)
{
    StandardTemplates();
    Click(2);
    struct Case
    {
        juce::String name;
        const char* expectedFile; // the name the edited template has afterwards, empty for no change
        const char* box;          // how the box that says why the name was not taken ends, if one shows
    };
    const char* const unsafe = ": a template name cannot begin with a dot, or hold \"..\", \"/\", \"\\\" or a control "
                               "character.";
    const char* const blank = ": a template name cannot be blank.";
    // Each renames the template being edited (Bass at first).
    for (const Case& c :
         {Case{"Lead", "Lead_1", nullptr}, Case{"Lead_1", "Lead_1", nullptr}, Case{"", "", blank},
          Case{"   ", "", blank}, Case{" Lead_1\t", "Lead_1", nullptr},
          Case{"Lead", "", ": another template is named Lead."}, Case{"../Escape", "", unsafe}, Case{"a/b", "", unsafe},
          Case{juce::String::repeatedString("L", 300), "", "File name too long"}, Case{"My Bass", "My Bass", nullptr}})
    {
        SCOPED_TRACE(c.name.substring(0, 10));
        const juce::String before = mHarness->SelectedName();
        const std::size_t boxes = Modal().Records().size();
        if (c.box != nullptr)
            Modal().PressButton("Ok");
        Controller().actionListenerCallback(LibraryMessage::MakeRename(Tree().GetSelectedId(), c.name));
        // An empty expected name means that the rename was refused, so the file, the selection and
        // the store must all keep the name from before.
        const juce::String after = juce::String(c.expectedFile).isEmpty() ? before : juce::String(c.expectedFile);
        EXPECT_TRUE(UserFile(after).existsAsFile());
        EXPECT_EQ(mHarness->SelectedName(), after);
        EXPECT_EQ(Name(), after);
        EXPECT_TRUE(UserFile("Lead").existsAsFile()) << "never replaced";
        // Fatal, because the checks after it read the last record, which would be a wrong one if
        // no box had been shown.
        ASSERT_EQ(Modal().Records().size(), boxes + (c.box != nullptr ? 1 : 0));
        if (c.box != nullptr)
        {
            EXPECT_EQ(Modal().Records().back().title, "Error");
            EXPECT_TRUE(Modal().Records().back().text.startsWith("Couldn't rename the template " + before + " to "));
            EXPECT_TRUE(Modal().Records().back().text.endsWith(c.box)) << Modal().Records().back().text;
        }
    }
    EXPECT_TRUE(Modal().Problems().isEmpty()) << Modal().Problems().joinIntoString("; ");
    // "../Escape" taken literally would leave the device's folder and land here, one level up.
    EXPECT_FALSE(kTemplatesDir().getChildFile("Escape.tpl").exists());

    // Renaming a template other than the one being edited leaves the selection and the name.
    const int lead = TemplateList::GetInstance()->IndexOf(TemplateList::GetInstance()->MakeUserTemplateFile("Lead"));
    Controller().actionListenerCallback(LibraryMessage::MakeRename(lead, "Zed"));
    EXPECT_TRUE(UserFile("Zed").existsAsFile());
    EXPECT_EQ(mHarness->SelectedName(), "My Bass");
    EXPECT_EQ(Name(), "My Bass");

    // Factory templates are not renamed.
    Controller().actionListenerCallback(LibraryMessage::MakeRename(0, "Renamed"));
    EXPECT_FALSE(UserFolder().getChildFile("Factory").getChildFile("Renamed.tpl").exists());
}

// ---------------------------------------------------------------------------------------------
// Transfers

TEST_F(PresetControllerTest, RecallIntoANewTemplateWritesOnlyAfterSuccess)
{
    StandardTemplates();
    Click(2);
    // Names of this second and the next are taken already: the recall takes a free form.
    const juce::Time now = juce::Time::getCurrentTime();
    juce::StringArray taken;
    // Covers the clock moving on by a second between this line and the moment the controller forms
    // its name. Whichever of the two seconds it takes, the plain name is already in use.
    for (int s : {0, 1})
    {
        const juce::String name =
            "Memory 2 " + (now + juce::RelativeTime::seconds(s)).formatted(PresetController::kRecallTimeFormat);
        ASSERT_TRUE(TemplateFile(UserFile(name), "Testdev", false).Save(ValuesOf(40 + s)));
        taken.add(name);
    }
    // The files were written without the list knowing of them, so it has to read the folder again.
    // Ids may shift with that, and Bass is selected again by its position.
    TemplateList::GetInstance()->Rescan();
    Tree().SetSelectedId(
        TemplateList::GetInstance()->IndexOf(TemplateList::GetInstance()->MakeUserTemplateFile("Bass")));

    // An empty string means success. On failure the text of the transfer comes back, as the second
    // half of the test shows.
    EXPECT_EQ(Controller().RecallMemoryToNewTemplate(2), "");
    ASSERT_EQ(mTransfers.recalls.size(), 1u);
    EXPECT_EQ(mTransfers.recalls[0].memory, 2);
    const juce::String made = mHarness->SelectedName();
    EXPECT_TRUE(made.startsWith("Memory 2 ")) << made;
    EXPECT_FALSE(taken.contains(made)) << made;
    EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile(made))), 77);
    // The two files that held the names keep 40 and 41, so the recalled 77 went into a file of its
    // own.
    EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile(taken[0]))), 40);
    EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile(taken[1]))), 41);
    EXPECT_EQ(Name(), made);
    EXPECT_FALSE(Modified());
    EXPECT_TRUE(NameEditorOfSelected());

    // A failed recall leaves nothing new on disk and the selected template back in the store.
    Click(2);
    const int filesBefore = UserFolder().getNumberOfChildFiles(juce::File::findFiles);
    mTransfers.failure = "Device not responding";
    EXPECT_EQ(Controller().RecallMemoryToNewTemplate(2), "Device not responding");
    EXPECT_EQ(UserFolder().getNumberOfChildFiles(juce::File::findFiles), filesBefore);
    EXPECT_EQ(mHarness->SelectedName(), "Bass");
    // The transfer had written 77 into the store before it failed, so a 3 here means that Bass's
    // values were put back.
    EXPECT_EQ(CurrentValue(), 3);
    EXPECT_FALSE(Modified());
    EXPECT_TRUE(Modal().Records().empty()) << "the transfer shows its own failure";
}

TEST_F(PresetControllerTest, RecalledValuesThatCannotBeWrittenStayToBeSaved)
{
    StandardTemplates();
    Click(2);
    platform::SetAtomicWriteFaultForTesting(platform::AtomicWriteFault::Write);
    Modal().PressButton("Ok");
    // The recall itself succeeded, so Sync still counts the device synchronised.
    EXPECT_EQ(Controller().RecallMemoryToNewTemplate(1), "");
    platform::SetAtomicWriteFaultForTesting(platform::AtomicWriteFault::None);

    EXPECT_EQ(AlertTitles().joinIntoString("|"), "Template save failed.");
    EXPECT_EQ(CurrentValue(), 77);
    EXPECT_TRUE(Modified());
    const juce::String name = Name();
    EXPECT_TRUE(name.startsWith("Memory 1 "));
    // With no row selected, a later Save cannot write the recalled values over Bass.
    EXPECT_EQ(Tree().GetSelectedId(), -1) << "Bass is not the template being edited";
    EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile("Bass"))), 3);

    // Save then makes the recalled template.
    EXPECT_TRUE(mHarness->IsActive(CommandIds::kSave));
    mHarness->Perform(CommandIds::kSave);
    // The file gets the name chosen at the recall, which the store kept while there was no file
    // for it.
    EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile(name))), 77);
    EXPECT_FALSE(Modified());
}

TEST_F(PresetControllerTest, RecallCommandAsksFirstAndStoreCommandSendsTheStore)
{
    StandardTemplates();
    Click(2);
    Edit(60);
    Modal().PressButton("Cancel");
    mHarness->Perform(CommandIds::kRecallMemoryBase + 3);
    // Cancel has to stop the command before the transfer begins, not merely before its result is
    // used.
    EXPECT_TRUE(mTransfers.recalls.empty());

    Modal().PressButton("Continue without saving");
    mHarness->Perform(CommandIds::kRecallMemoryBase + 3);
    ASSERT_EQ(mTransfers.recalls.size(), 1u);
    EXPECT_EQ(mTransfers.recalls[0].memory, 3);

    // Store asks nothing and sends the values being edited.
    Edit(61);
    // Loads and recalls above may have refreshed the views too, so the store is judged by the
    // increase from here.
    const int refreshes = mViews.refreshes;
    mHarness->Perform(CommandIds::kStoreMemoryBase + 4);
    ASSERT_EQ(mTransfers.stores.size(), 1u);
    EXPECT_EQ(mTransfers.stores[0].memory, 4);
    EXPECT_TRUE(mTransfers.stores[0].items.empty());
    EXPECT_EQ(mTransfers.stores[0].values, Editor::GetInstance()->GetTemplateValues());
    EXPECT_GT(mViews.refreshes, refreshes);
    // Both records are the questions before the two recalls, which shows that the store command
    // asked nothing.
    EXPECT_EQ(Modal().Records().size(), 2u);
}

TEST_F(PresetControllerTest, MemoryToTemplateLoadsItsTargetThenRecalls)
{
    StandardTemplates();
    Click(2);
    // Target -1: a new template from Default, selected, with the memory's values unsaved.
    Controller().actionListenerCallback("MemToTemp 2 -1");
    Pump(30);
    ASSERT_EQ(mTransfers.recalls.size(), 1u);
    EXPECT_EQ(mTransfers.recalls[0].memory, 2);
    EXPECT_EQ(mHarness->SelectedName(), "New Template");
    EXPECT_EQ(Name(), "New Template");
    EXPECT_EQ(CurrentValue(), 77);
    EXPECT_TRUE(Modified());
    EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile("New Template"))), 1) << "no recalled value written";

    // A named target: loaded without sending, nothing posted that could load another template.
    Editor::GetInstance()->SetModified(false, true);
    // A load into a synchronised device normally sends a store. Switching this on gives the check
    // for empty stores below its meaning.
    Device::GetInstance()->SetSynchronised(true);
    // Differs from the 77 of the first recall, so the values found afterwards can come from this
    // one alone.
    mTransfers.recallValue = 88;
    mTransfers.duringRecall = [&] { EXPECT_EQ(Name(), "Lead"); };
    Controller().actionListenerCallback("MemToTemp 1 3");
    EXPECT_TRUE(mTransfers.stores.empty());
    // A load posted by mistake would run here and replace the recalled 88 with the 4 from Lead's
    // file.
    Pump(30);
    EXPECT_EQ(mHarness->SelectedName(), "Lead");
    EXPECT_EQ(CurrentValue(), 88);
    EXPECT_TRUE(Modified());
    EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile("Lead"))), 4);

    // A drop on a row below a template means that template; a failed recall puts its values back.
    mTransfers.duringRecall = nullptr;
    Editor::GetInstance()->SetModified(false, true);
    const ILibraryTreeViewItem* bassRow = Tree().FindItemById(2);
    ASSERT_NE(bassRow, nullptr);
    ASSERT_GT(bassRow->getNumSubItems(), 0);
    // Rows below a template have ids of their own. The id sent is the child's, and the controller
    // has to find the template that the child belongs to.
    const int below = static_cast<const ILibraryTreeViewItem*>(bassRow->getSubItem(0))->GetId();
    mTransfers.failure = "lost";
    Controller().actionListenerCallback("MemToTemp 1 " + juce::String(below));
    EXPECT_EQ(mHarness->SelectedName(), "Bass");
    EXPECT_EQ(CurrentValue(), 3);
    EXPECT_FALSE(Modified());
}

// The drop was for a new template: its Cancel does not turn it into a recall over the selected one.
TEST_F(PresetControllerTest, MemoryToNewTemplateCancelledEndsTheDrop)
{
    StandardTemplates();
    Click(2);
    Edit(9);
    Modal().PressButton("Cancel");
    // Left over on purpose: if the cancelled drop went on to a recall of its own, a second
    // question would take this answer and the recall would start. One alert and no recall show
    // that it ended at the first.
    Modal().PressButton("Continue without saving");
    Controller().actionListenerCallback("MemToTemp 2 -1");
    EXPECT_EQ(AlertTitles().size(), 1);
    EXPECT_TRUE(mTransfers.recalls.empty());
    EXPECT_FALSE(UserFile("New Template").exists());
    EXPECT_EQ(mHarness->SelectedName(), "Bass");
    EXPECT_TRUE(Modified());
}

TEST_F(PresetControllerTest, TemplateToMemoryStoresTheChosenPart)
{
    StandardTemplates();
    Click(2);
    // A normal load would now send a store itself, so finding exactly one store in each case shows
    // that the load inside the drop is silent.
    Device::GetInstance()->SetSynchronised(true);
    // An item occurs once for each of its fields, so repeated names are dropped to leave a list of
    // the items meant.
    const auto itemNames = [&](const IMemoryTransfers::ItemList& items)
    {
        juce::StringArray names;
        for (const auto& pair : items)
            names.addIfNotAlreadyThere(pair.first->GetName());
        return names.joinIntoString(",");
    };
    struct Case
    {
        juce::StringArray path;
        int memory;
        const char* items;
        int storedValue;
        const char* selectedAfter;
    };
    // The path starts with a template id, followed by the names of the rows below it. "Pads" takes
    // in both pads, and a name that matches nothing gives an empty list. The id -1 keeps the
    // template already loaded, here Alpha from the case before, so 2 is stored again.
    for (const Case& c : {Case{{"3", "Pads", "Pad 1"}, 1, "Pad 1", 4, "Lead"},
                          Case{{"1", "Pads"}, 2, "Pad 1,Pad 2", 2, "Alpha"}, Case{{"1", "Nothing"}, 2, "", 2, "Alpha"},
                          Case{{"-1", "Knobs"}, 0, "Knob", 2, "Alpha"}, Case{{"2"}, 4, "", 3, "Bass"}})
    {
        SCOPED_TRACE(c.path.joinIntoString("/"));
        mTransfers.stores.clear();
        Controller().actionListenerCallback(LibraryMessage::MakeTemplateToMemory(c.path, c.memory));
        ASSERT_EQ(mTransfers.stores.size(), 1u) << "the load itself sends nothing";
        EXPECT_EQ(mTransfers.stores[0].memory, c.memory);
        EXPECT_EQ(itemNames(mTransfers.stores[0].items), c.items);
        if (juce::String(c.items).isNotEmpty())
        {
            // Every pad or knob has two fields, so the list has an even length: both pads give
            // four entries.
            EXPECT_EQ(mTransfers.stores[0].items.size() % 2, 0u) << "each item's two fields";
        }
        EXPECT_EQ(UniformValue(mTransfers.stores[0].values), c.storedValue);
        EXPECT_EQ(mHarness->SelectedName(), c.selectedAfter);
        EXPECT_EQ(Name(), c.selectedAfter);
    }
}

TEST_F(PresetControllerTest, MalformedOrForeignMessagesStoreNothing)
{
    StandardTemplates();
    Click(2);
    // The messages have an empty or non-numeric id, an id beyond the four templates, a number too
    // many or too few, an unknown word, no text, or incomplete arguments.
    for (const char* message : {"TempToMem  1", "TempToMem x 1", "TempToMem 9 1", "TempToMem 1 2 3", "TempToMem 1",
                                "Nonsense 1 2", "", "RenameTemp  2 \"X\"", "Import"})
    {
        SCOPED_TRACE(message);
        Controller().actionListenerCallback(message);
    }
    // Gives a command posted by mistake the chance to run before the checks.
    Pump(30);
    EXPECT_TRUE(mTransfers.stores.empty());
    EXPECT_TRUE(mTransfers.recalls.empty());
    EXPECT_EQ(TemplateList::GetInstance()->GetCount(), 4);
    EXPECT_EQ(mHarness->SelectedName(), "Bass");
    EXPECT_TRUE(Modal().Records().empty());
}

TEST_F(PresetControllerTest, PostedLoadAndMessagesDuringARecallChangeNothing)
{
    StandardTemplates();
    Click(2);
    Edit(5);
    Modal().PressButton("Continue without saving");
    // A click on Lead (its posted Load) and a drop arrive while the memory is being read.
    mTransfers.duringRecall = [&]
    {
        Tree().SelectItem(3, false);
        Controller().actionListenerCallback("TempToMem 2 1");
        // Delivers the posted load while the recall still holds the busy state. Lead's values must
        // not reach the store at this point.
        Pump(30);
    };
    mHarness->Perform(CommandIds::kRecallMemoryBase + 2);
    // A second pump after the recall, so that a load merely put off until the busy state ended
    // would show up too.
    Pump(30);
    EXPECT_TRUE(mTransfers.stores.empty());
    EXPECT_TRUE(Name().startsWith("Memory 2 "));
    EXPECT_EQ(CurrentValue(), 77);
    // The edit of 5 was let go for the recall, and its target is a new template, so Bass's file
    // keeps its 3.
    EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile("Bass"))), 3);
    EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile("Lead"))), 4);
    EXPECT_EQ(AlertTitles().size(), 1) << "only the question before the recall";
}
} // namespace
