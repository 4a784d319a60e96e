// The template controller end to end: the shipped dialect-2 pad description, its simulated device
// on the virtual ports, the real communication controller reached through the controller's link,
// and the dialogs answered by the scripted modal seam.
#include "tests/app/library/PresetControllerTestSupport.h"
#include "tests/support/SimulatedVelmoraDevice.h"
#include "tests/support/Wait.h"

#include "app/library/LibraryMessage.h"
#include "app/midi/CommunicationController.h"
#include "app/midi/FerrinProtocol.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/OkvarProtocol.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/ProtocolFactory.h"
#include "app/shell/StatusBar.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/devicesim/VelmoraPersonality.h"

#include <chrono>
#include <functional>

using namespace nrv;
using namespace nrv::test;
using devicesim::SimulatedDevice;

namespace
{
// Looks at the top level of the hierarchy alone, so anything below Pads counts. A key without a
// hierarchy counts as outside, and the empty check must come first because front() on an empty
// container is undefined.
bool InPads(const ValueKey& key)
{
    return !key.hierarchy.empty() && key.hierarchy.front() == "Pads";
}

// What the value store announced, as the window title shows it: the template's name, with "*"
// while it is marked modified.
struct AnnouncedTitles : juce::ChangeListener
{
    AnnouncedTitles() { Editor::GetInstance()->addChangeListener(this); }
    ~AnnouncedTitles() override { Editor::GetInstance()->removeChangeListener(this); }
    // The title is put together when the callback runs, so it records the editor's state at
    // delivery, in order of arrival.
    void changeListenerCallback(juce::ChangeBroadcaster*) override
    {
        const Editor& editor = *Editor::GetInstance();
        titles.add(editor.GetTemplateName() + (editor.IsModified() ? "*" : ""));
    }
    juce::StringArray titles;
};

// Joins the real template and communication controllers to a simulated pad on virtual MIDI ports.
// The constructor wires the controllers and views, but a test has no device until it calls
// Connect. The tests then act through the tree, the commands or messages, and compare four places:
// the value store, the files on disk, the device's memories and the dialogs shown.
class PresetControllerDeviceTest : public testing::Test
{
protected:
    PresetControllerDeviceTest()
    {
        // The backend is chosen before the harness is built and before Connect creates the MIDI
        // singleton, so that both meet the virtual ports.
        platform::SelectMidiBackend(mBackend);
        mWindow.setSize(400, 300);
        mWindow.addAndMakeVisible(mStatusBar);
        mStatusBar.setBounds(0, 270, 400, 30);
        mCommunication.SetViews(&mWindow, &mStatusBar, nullptr, nullptr);
        // Built here and not as a plain member, so that it comes after the backend and the views,
        // and so that the destructor can take it down first.
        mHarness = std::make_unique<PresetControllerHarness>();
        mHarness->controller.SetCommunicationController(&mLink);
    }

    // Takes things down in the reverse order of use: the harness, whose controller holds a pointer
    // to mLink, then the MIDI connection, then the device it talked to, and last the backend.
    // GetExistingInstance is asked so that a test which stopped before Connect made the singleton
    // does not create one here. The protocol names are taken out because the registry is shared by
    // the tests of this process.
    ~PresetControllerDeviceTest() override
    {
        mHarness.reset();
        if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
            midi->CloseDevice();
        ProtocolFactory::Unregister("velmora_v1");
        ProtocolFactory::Unregister("velmora_v2");
        mDevice.reset();
        platform::SelectMidiBackend(nullptr);
    }

    // The pad description with its device plugged in, holding values in memories 0, 2 and 3, and
    // two user templates: Bass (every value 5, or the nearest its field allows) and Lead (9).
    void Connect()
    {
        // A fatal failure inside the loader only returns from the loader, so the wrapper is needed
        // to stop Connect from going on without a description.
        ASSERT_NO_FATAL_FAILURE(LoadShippedDescription("TorranPad.json"));
        Device& device = *Device::GetInstance();

        auto personality = MakeVelmoraValues(device, {0, 2, 3}, PatternValue);
        // The raw pointer is taken before the personality is moved away below. The tests use it to
        // read the device's memories and to set faults, which is possible while mDevice lives.
        mPersonality = personality.get();
        mDevice = PlugSimulatedDevice(mBackend, device, std::move(personality));
        // Called for its effect: it creates the MIDI singleton now that the device is already on
        // the ports.
        MidiCommunication::GetInstance();

        for (const auto& [name, value] : {std::pair<const char*, int>{"Bass", 5}, {"Lead", 9}})
            ASSERT_TRUE(TemplateFile(UserFile(name), device.GetName(), false).Save(FieldValuesOf(value)));
        // Comes after the files are saved, since no Rescan follows and this is the step that
        // brings Bass and Lead into the list.
        mHarness->controller.UpdateForDevice(true);
    }

    // Gives the path of a user template directly in the device's folder, without creating
    // anything. The extension is that of the pad's description, so the helper fits no other
    // device.
    static juce::File UserFile(const juce::String& name)
    {
        return kTemplatesDir().getChildFile(Device::GetInstance()->GetName()).getChildFile(name + ".trnpad");
    }
    // The position in the list is also the row's id in the tree. It is looked up anew at each use
    // because a new template can shift the ones after it.
    static int IndexOf(const juce::String& name)
    {
        return TemplateList::GetInstance()->IndexOf(TemplateList::GetInstance()->MakeUserTemplateFile(name));
    }
    void Click(const juce::String& name)
    {
        mHarness->Tree().SelectItem(IndexOf(name), false);
        // Selecting a row only posts the Load, so the message loop has to run before the editor
        // holds the template.
        Pump(30);
    }
    // Lists the device's folder without its subfolders, so that files deeper down do not count.
    // The names are sorted to make two lists comparable, and "x" serves only to reach the folder.
    juce::StringArray UserFiles()
    {
        juce::StringArray names;
        for (const auto& file : UserFile("x").getParentDirectory().findChildFiles(juce::File::findFiles, false))
            names.add(file.getFileName());
        names.sort(false);
        return names;
    }
    // Every key the description's bulk read covers holds the device's value in `memory`.
    static bool StoreHoldsMemory(int memory)
    {
        int checked = 0;
        for (const auto& entry : Editor::GetInstance()->GetValueKeys())
            if (InBulk(entry.second))
            {
                ++checked;
                if (Editor::GetInstance()->GetValue(entry.second) != PatternValue(entry.second, memory))
                    return false;
            }
        // With no key to check, the loop would find no difference; asking for at least one keeps
        // an empty store from passing as a match.
        return checked > 0;
    }

    const std::shared_ptr<platform::VirtualMidiBackend> mBackend = std::make_shared<platform::VirtualMidiBackend>();
    std::unique_ptr<SimulatedDevice> mDevice;
    devicesim::VelmoraPersonality* mPersonality = nullptr;
    juce::Component mWindow{"Main Component"};
    StatusBar mStatusBar;
    CommunicationController mCommunication;
    // Refers to mCommunication, so it is declared after it, and before mHarness, whose controller
    // uses the link.
    MemoryTransfersLink<CommunicationController> mLink{mCommunication};
    std::unique_ptr<PresetControllerHarness> mHarness;
};

TEST_F(PresetControllerDeviceTest, StoreToAndRecallFromTheDevicesMemories)
{
    Connect();
    Click("Bass");
    ASSERT_EQ(Editor::GetInstance()->GetTemplateName(), "Bass");

    // Store To memory 5: the device keeps Bass's values there.
    ASSERT_TRUE(mHarness->IsActive(CommandIds::kStoreMemoryBase + 5));
    mHarness->Perform(CommandIds::kStoreMemoryBase + 5);
    // One key, the first in the map, stands as a sample for the whole template.
    const ValueKey key = Editor::GetInstance()->GetValueKeys().begin()->second;
    const int bass = FieldValuesOf(5).at(Editor::MakeKeyText(key));
    // The device takes in the messages in its own time after the command returns, so the value is
    // waited for and not read at once.
    EXPECT_TRUE(PumpUntil([&] { return mPersonality->GetValue(5, key.itemId, key.paramId, key.subItemIds) == bass; }));
    EXPECT_EQ(mStatusBar.GetMessageLabel().getText(), "Configuration stored to memory 5.");

    // Recall From memory 3 into a new template; a click on Lead while the memory is being read
    // posts a Load that is dropped.
    const juce::StringArray before = UserFiles();
    // Posted before the command, this runs when the recall first lets the message loop turn. A
    // direct call would select Lead before the recall had begun.
    juce::MessageManager::callAsync([this] { mHarness->Tree().SelectItem(IndexOf("Lead"), false); });
    mHarness->Perform(CommandIds::kRecallMemoryBase + 3);
    Pump(50);

    const juce::String made = mHarness->SelectedName();
    EXPECT_TRUE(made.startsWith("Memory 3 ")) << made;
    EXPECT_EQ(Editor::GetInstance()->GetTemplateName(), made);
    EXPECT_FALSE(Editor::GetInstance()->IsModified());
    EXPECT_TRUE(StoreHoldsMemory(3));
    EXPECT_EQ(UserFiles().size(), before.size() + 1);
    // The file must hold what the store holds, or the unmodified state checked above would be
    // wrong.
    EXPECT_EQ(ValuesOnDisk(UserFile(made)), Editor::GetInstance()->GetTemplateValues());
    EXPECT_EQ(ValuesOnDisk(UserFile("Lead")), FieldValuesOf(9));
    EXPECT_TRUE(mHarness->modal.Records().empty());
}

TEST_F(PresetControllerDeviceTest, DropsBetweenTheTreesTransferEndToEnd)
{
    Connect();
    Click("Bass");

    // A memory dropped on Lead: Lead is loaded without sending, then filled from memory 2.
    mHarness->controller.actionListenerCallback("MemToTemp 2 " + juce::String(IndexOf("Lead")));
    Pump(30);
    EXPECT_EQ(mHarness->SelectedName(), "Lead");
    EXPECT_EQ(Editor::GetInstance()->GetTemplateName(), "Lead");
    EXPECT_TRUE(StoreHoldsMemory(2));
    EXPECT_TRUE(Editor::GetInstance()->IsModified());
    EXPECT_EQ(ValuesOnDisk(UserFile("Lead")), FieldValuesOf(9)) << "no file written";

    // The pads of Bass dropped on memory 3: only the pad values go.
    mHarness->modal.PressButton("Continue without saving");
    mHarness->controller.actionListenerCallback(
        LibraryMessage::MakeTemplateToMemory({juce::String(IndexOf("Bass")), "Pads"}, 3));
    EXPECT_EQ(Editor::GetInstance()->GetTemplateName(), "Bass");
    const ValueMap bass = FieldValuesOf(5);
    // Both counts must end above zero: pads shows that the loop met pad values at all, and others
    // that part of the memory still differs from Bass.
    int pads = 0, others = 0;
    for (const auto& entry : Editor::GetInstance()->GetValueKeys())
    {
        const ValueKey& k = entry.second;
        if (Editor::GetInstance()->IsDeviceGlobalParameter(k.paramId))
            continue;
        const auto stored = mPersonality->GetValue(3, k.itemId, k.paramId, k.subItemIds);
        if (InPads(k))
        {
            ++pads;
            const int value = bass.at(Editor::MakeKeyText(k));
            EXPECT_TRUE(
                PumpUntil([&] { return mPersonality->GetValue(3, k.itemId, k.paramId, k.subItemIds) == value; }))
                << k.ToString();
        }
        else if (stored != bass.at(Editor::MakeKeyText(k)))
        {
            // Not each value outside the pads has to differ, since the device's own value can
            // happen to equal Bass's. One difference is enough to show that the template was not
            // sent whole.
            ++others;
        }
    }
    EXPECT_GT(pads, 0);
    EXPECT_GT(others, 0) << "values outside the pads were not sent as Bass's";
    EXPECT_TRUE(mHarness->modal.Problems().isEmpty()) << mHarness->modal.Problems().joinIntoString("; ");
}

// A memory dropped on a template, and the device leaves the recall's last single read (a value no
// bulk reply carries) unanswered: the recall fails naming that value, and the template keeps every
// value it had, unmodified.
TEST_F(PresetControllerDeviceTest, ARecallThatMissesOneSingleReadLeavesTheTemplateAsItWas)
{
    Connect();
    // A whole recall first, to count its requests; its single reads come last.
    const int before = mPersonality->GetRequestCount();
    // Called on the communication controller directly, so that the difference of the two counts is
    // the number of requests of one recall.
    ASSERT_TRUE(mCommunication.RecallMemory(2).wasOk());
    const int requests = mPersonality->GetRequestCount() - before;
    // The recall made for counting has changed the values in the store, so the click on Lead meets
    // the question about unsaved changes.
    mHarness->modal.PressButton("Continue without saving");
    Click("Lead");
    ASSERT_EQ(Editor::GetInstance()->GetTemplateName(), "Lead");
    ASSERT_FALSE(Editor::GetInstance()->IsModified());

    devicesim::VelmoraFaults lastReadUnanswered;
    // Requests count from 0 here: if a recall takes ten, the value is 9, so nine are answered and
    // the tenth, the last single read, is not.
    lastReadUnanswered.silentFromRequest = requests - 1;
    mPersonality->SetFaults(lastReadUnanswered);
    mHarness->modal.PressButton("Ok");
    // Created after Lead has loaded, so that it records the titles of the drop and not those of
    // the steps that prepared it.
    const AnnouncedTitles announced;
    mHarness->controller.actionListenerCallback("MemToTemp 2 " + juce::String(IndexOf("Lead")));
    Pump(30);
    // Not even while the memory was being read.
    EXPECT_FALSE(announced.titles.contains("Lead*")) << announced.titles.joinIntoString(", ");

    ASSERT_FALSE(mHarness->modal.Records().empty());
    EXPECT_EQ(mHarness->modal.Records().back().title, "Error");
    // The last single read of the pad is its Sensitivity.
    EXPECT_EQ(mHarness->modal.Records().back().text,
              "The device did not answer: the value of Sensitivity (7_41) was not read.");
    EXPECT_EQ(Editor::GetInstance()->GetTemplateName(), "Lead");
    // All but the last read had succeeded by then, so this shows that values already received do
    // not stay in the store after a failure.
    EXPECT_EQ(Editor::GetInstance()->GetTemplateValues(), FieldValuesOf(9));
    EXPECT_FALSE(Editor::GetInstance()->IsModified());
    EXPECT_EQ(ValuesOnDisk(UserFile("Lead")), FieldValuesOf(9));
    EXPECT_TRUE(mHarness->modal.Problems().isEmpty()) << mHarness->modal.Problems().joinIntoString("; ");
}

TEST_F(PresetControllerDeviceTest, ALostRecallLeavesNothingOnDiskAndNoOlderTemplateDeleted)
{
    Connect();
    Click("Bass");
    // Templates under the names a recall of this second or the next would take.
    const juce::Time now = juce::Time::getCurrentTime();
    for (int s : {0, 1})
        ASSERT_TRUE(TemplateFile(
                        UserFile("Memory 3 " +
                                 (now + juce::RelativeTime::seconds(s)).formatted(PresetController::kRecallTimeFormat)),
                        Device::GetInstance()->GetName(), false)
                        .Save(ValuesOf(40 + s)));
    TemplateList::GetInstance()->Rescan();
    // The files were written behind the list's back; after the rescan the id of Bass is looked up
    // again, as positions may have changed.
    mHarness->Tree().SetSelectedId(IndexOf("Bass"));
    const juce::StringArray before = UserFiles();

    devicesim::VelmoraFaults silent;
    // Both faults strike after 40 messages or replies, with the memory partly read. In one case
    // the device stays on its port and falls silent, in the other it leaves the port.
    silent.stopAfterMessages = 40;
    devicesim::Faults unplugged;
    unplugged.unplugAfterReplies = 40;
    struct Case
    {
        const char* name;
        devicesim::VelmoraFaults velmora;
        devicesim::Faults device;
    };
    for (const Case& c : {Case{"silent", silent, {}}, Case{"unplugged", {}, unplugged}})
    {
        SCOPED_TRACE(c.name);
        // Both kinds of fault are set in each round, the unused one to its default, so that a
        // single fault is at work at a time.
        mPersonality->SetFaults(c.velmora);
        mDevice->SetFaults(c.device);
        mHarness->modal.PressButton("Ok");

        const juce::String failure = mHarness->controller.RecallMemoryToNewTemplate(3);

        EXPECT_TRUE(failure.isNotEmpty());
        EXPECT_EQ(mHarness->modal.Records().back().title, "Error");
        // The equal lists show two things at once: no half-read template was left behind, and
        // neither older one was removed.
        EXPECT_EQ(UserFiles(), before);
        for (int s : {0, 1})
        {
            const juce::String older =
                "Memory 3 " + (now + juce::RelativeTime::seconds(s)).formatted(PresetController::kRecallTimeFormat);
            // A file can keep its name and still be overwritten, so the contents are checked as
            // well.
            EXPECT_EQ(UniformValue(ValuesOnDisk(UserFile(older))), 40 + s);
        }
        EXPECT_EQ(mHarness->SelectedName(), "Bass");
        EXPECT_EQ(Editor::GetInstance()->GetTemplateValues(), FieldValuesOf(5));
        EXPECT_FALSE(Editor::GetInstance()->IsModified());

        // The faults are cleared before the device is plugged in again, so that the next case
        // starts with one that answers. After the unplugged case the connected flag also has to be
        // set by hand, with the product id of the simulated device.
        mPersonality->SetFaults({});
        mDevice->SetFaults({});
        if (!mDevice->IsPlugged())
        {
            mDevice->Plug();
            Device::GetInstance()->SetConnected(true, mDevice->GetConfig().usb.productId);
        }
    }
    EXPECT_TRUE(mHarness->modal.Problems().isEmpty()) << mHarness->modal.Problems().joinIntoString("; ");
}
} // namespace

// Each shipped device has its factory template installed beside the program's others, and New
// starts a template from it: every value at its field's default.
TEST(ShippedFactoryTemplates, NewStartsATemplateFromTheDefaultsOfEachShippedDevice)
{
    platform::SelectMidiBackend(std::make_shared<platform::VirtualMidiBackend>());
    // This test has no fixture, so it registers the protocols itself before the first description
    // is loaded, and takes them out at its end.
    RegisterVelmoraProtocols();
    RegisterFerrinProtocol();
    RegisterOkvarProtocol();
    const juce::File shipped(NRV_RESOURCES_DIR);
    // The counts must be above zero, or a wrong resources folder would only show up later as
    // missing files.
    ASSERT_GT(InstallShippedResources(shipped, kResourcesDir()), 0);
    ASSERT_GT(InstallFactoryTemplates(ShippedFactoryTemplatesDir(shipped), kTemplatesDir()), 0);

    int devices = 0;
    for (const juce::File& file : kResourcesDir().findChildFiles(juce::File::findFiles, false, "*.json"))
    {
        if (file.getFileName().endsWith("Test.json"))
            continue;
        SCOPED_TRACE(file.getFileName().toStdString());
        ++devices;
        Device& device = *Device::GetInstance();
        ASSERT_TRUE(device.SetDevice(file.getFileName()).wasOk());
        Editor& editor = *Editor::GetInstance();
        // Read straight after SetDevice, while the store still holds the defaults of the fields;
        // this is what New has to bring back.
        const ValueMap defaults = editor.GetTemplateValues();
        // Something else in the store first, so that New's values can only come from the template.
        for (const auto& entry : defaults)
            editor.SetValue(std::string(entry.first), entry.second + 1);
        // Changing the values may mark the store modified. The mark is cleared so that New does
        // not stop at a question about unsaved changes.
        editor.SetModified(false, true);

        // A new harness for each device, made after SetDevice and gone at the end of the round, so
        // that no selection or list passes from one device to the next.
        PresetControllerHarness harness;
        harness.controller.UpdateForDevice(true);
        ASSERT_EQ(TemplateList::GetInstance()->GetFactoryCount(), 1);
        ASSERT_TRUE(harness.IsActive(CommandIds::kNew));
        ASSERT_TRUE(harness.Perform(CommandIds::kNew));
        Pump(30);
        EXPECT_EQ(harness.SelectedName(), "New Template");
        EXPECT_EQ(editor.GetTemplateName(), "New Template");
        EXPECT_TRUE(kTemplatesDir()
                        .getChildFile(device.GetName())
                        .getChildFile("New Template" + device.GetTemplateExtension())
                        .existsAsFile());
        EXPECT_TRUE(editor.GetTemplateValues() == defaults);
        EXPECT_FALSE(editor.IsModified());
    }
    // Guards against a loop that skipped descriptions. The number has to follow when a shipped
    // description is added or removed.
    EXPECT_EQ(devices, 5);
    // The device lets go of its protocol before the protocols are unregistered, and the backend
    // goes last.
    Device::GetInstance()->SetProtocol(nullptr);
    ProtocolFactory::Unregister("velmora_v1");
    ProtocolFactory::Unregister("velmora_v2");
    ProtocolFactory::Unregister("ferrin");
    ProtocolFactory::Unregister("okvar");
    platform::SelectMidiBackend(nullptr);
}

// The Device menu names the memories of every shipped device as its memory list does.
TEST(ShippedMemoryNames, TheDeviceMenuAndTheMemoryListNameEachMemoryAlike)
{
    platform::SelectMidiBackend(std::make_shared<platform::VirtualMidiBackend>());
    RegisterVelmoraProtocols();
    RegisterFerrinProtocol();
    RegisterOkvarProtocol();
    ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
    int memories = 0;
    for (const juce::File& file : kResourcesDir().findChildFiles(juce::File::findFiles, false, "*.json"))
    {
        if (file.getFileName().endsWith("Test.json"))
            continue;
        SCOPED_TRACE(file.getFileName().toStdString());
        ASSERT_TRUE(Device::GetInstance()->SetDevice(file.getFileName()).wasOk());
        PresetControllerHarness harness;
        harness.controller.UpdateForDevice(true);
        ILibraryTreeViewItem& root = harness.memoryGroup.GetTreeView().GetRoot();
        // One row more than the device has memories, for the working memory at index 0. The row's
        // index therefore serves below as the memory's number in the command ids.
        ASSERT_EQ(root.getNumSubItems(), Device::GetInstance()->memories + 1);
        for (int memory = 0; memory < root.getNumSubItems(); ++memory)
        {
            const juce::String row = static_cast<ILibraryTreeViewItem*>(root.getSubItem(memory))->GetName();
            // The same row text must come back for two commands: for memory 2, the store base plus
            // 2 and the recall base plus 2.
            for (const int base : {CommandIds::kStoreMemoryBase, CommandIds::kRecallMemoryBase})
            {
                juce::ApplicationCommandInfo info(base + memory);
                harness.controller.getCommandInfo(base + memory, info);
                EXPECT_EQ(info.shortName, row) << base + memory;
            }
            ++memories;
        }
    }
    // Five devices with nothing but a working memory would give exactly 5, so a higher count shows
    // that numbered memories were compared too.
    EXPECT_GT(memories, 5);
    Device::GetInstance()->SetProtocol(nullptr);
    ProtocolFactory::Unregister("velmora_v1");
    ProtocolFactory::Unregister("velmora_v2");
    ProtocolFactory::Unregister("ferrin");
    ProtocolFactory::Unregister("okvar");
    platform::SelectMidiBackend(nullptr);
}
