/*
 * Runs the real main controller and its views in Google Test cases, with simulated devices on a
 * virtual MIDI backend. The fixture's constructor resets the script, installs the resource files
 * and selects the backend. A test then plugs devices, calls Start, and drives the program through
 * the selector or the command manager. The protocols that the factory creates for three of the
 * four registered families keep no results of their own: they answer from one process-wide script
 * and note there what reached them. The destructor undoes the setup in an order that leaves no
 * listener pointing at a destroyed controller.
 */
#pragma once

#include "app/console/MidiConsole.h"
#include "app/core/CommandIds.h"
#include "app/core/Commands.h"
#include "app/core/ProgramFolders.h"
#include "app/librarian/TorvikRodaruController.h"
#include "app/librarian/TorvikRodaruView.h"
#include "app/midi/DevicePanel.h"
#include "app/midi/DevicesInfo.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/OkvarProtocol.h"
#include "app/midi/ProtocolBase.h"
#include "app/model/Device.h"
#include "app/model/ProtocolFactory.h"
#include "app/shell/StatusBar.h"
#include "app/shell/main/AboutPanel.h"
#include "app/shell/main/MainComponent.h"
#include "app/shell/main/MainController.h"
#include "app/shell/main/RodaruPanel.h"
#include "app/synth/MidiManager.h"
#include "app/testmode/TestPanel.h"
#include "platform/ScriptedModal.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/devicesim/SynthesizerUpdatePersonality.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"
#include "tests/uilibrary/look/LookTestSupport.h"
#include "uilibrary/actions/Actions.h"
#include "uilibrary/declarative/widgetparts/WidgetParts.h"
#include "uilibrary/widgets/BaseWidgets.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nrv::test
{
// What every scripted protocol answers, and what reached them, across device changes.
struct ProtocolScript
{
    bool identityAnswer = true;
    // A failure set here is handed back by GetBulk, but the read is still entered in bulkReads.
    juce::Result bulkResult = juce::Result::ok();
    int identityRequests = 0;
    // Called at every identity request, where a test notes what the program was doing then.
    std::function<void()> onIdentityRequest;
    // The memory arguments in call order, with repeats kept, so the size is also the number of
    // reads.
    std::vector<int> bulkReads;
    int itemReads = 0;
    // Not owned: the protocol passes the pointer on as it is, so the item must outlive its use by
    // the program.
    const Item* selectedItem = nullptr;
    // -1 lies outside the MIDI controller range of 0 to 127, so it cannot be mistaken for a real
    // controller.
    int lastControlNumber = -1;
    int lastControlValue = -1;
};

// The function-local static is shared by the translation units that include this header and is
// built at the first call. The caller gets the object itself, so a test's change takes effect at
// the next protocol call.
inline ProtocolScript& Script()
{
    static ProtocolScript script;
    return script;
}

// A family protocol that answers from the script at once: the ports are real (the simulated
// device's), the identity and the transfers are not.
class ScriptedProtocol : public ProtocolBase
{
public:
    // Writes succeed without a trace in the script, so a test cannot tell from it that one took
    // place.
    juce::Result WriteItem(int, const Item*, const Field*) override { return juce::Result::ok(); }
    juce::Result WriteItemValues(int, const Item*) override { return juce::Result::ok(); }
    juce::Result SetBulk(int) override { return juce::Result::ok(); }
    juce::Result ReadItem(int, const Item*, const Field*) override
    {
        ++Script().itemReads;
        return juce::Result::ok();
    }
    juce::Result GetBulk(int memory) override
    {
        Script().bulkReads.push_back(memory);
        return Script().bulkResult;
    }
    void SendStoreMessage(int) override {}
    void SendRecallMessage(int) override {}
    double* GetProgress() override { return &mProgress; }
    void ProcessSysex(const juce::MidiMessage&) override {}
    void HandleMidiMessages(const std::vector<juce::MidiMessage>&) override {}
    juce::String GetMessageHeader() override { return {}; }
    // Counts, then runs the hook, then reads the answer, so a hook can decide the very request
    // that called it. If it sets identityAnswer to false once identityRequests is 2, the first
    // request returns true and the second false.
    bool RequestIdentity(bool) override
    {
        ++Script().identityRequests;
        if (Script().onIdentityRequest)
            Script().onIdentityRequest();
        return Script().identityAnswer;
    }
    // Returned by reference, so the text has to be a member and not a temporary.
    const juce::String& GetFirmwareVersion() override { return mVersion; }
    const Item* GetSelectedItem() override { return Script().selectedItem; }
    int GetLastControlNumber() override { return Script().lastControlNumber; }
    int GetLastControlValue() override { return Script().lastControlValue; }

private:
    double mProgress = 0.0;
    juce::String mVersion = "99.0.0.0";
};

// The main controller with every view it talks to, wired as the main component does, over the
// shipped descriptions and simulated devices on a virtual MIDI backend.
class MainControllerFixture : public testing::Test
{
protected:
    MainControllerFixture()
    {
        // The script outlives each fixture; without this, counts and answers from the previous
        // test would carry over.
        Script() = ProtocolScript();
        InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir());
        // The librarian's look reads its fonts beside its descriptions; its widgets reach the
        // builder as in the program, once per process.
        InstallFonts(kResourcesDir().getChildFile("okvar"));
        static const bool registered = []
        {
            Velmora::JuceVelmoraLib::RegisterBaseWidgets();
            Velmora::JuceVelmoraLib::RegisterActions();
            Velmora::JuceVelmoraLib::RegisterWidgetParts();
            return true;
        }();
        (void)registered;
        platform::SelectMidiBackend(mBackend);
    }

    ~MainControllerFixture() override
    {
        // A test's hook may point into its body, which a failed assertion has already left.
        Script().onIdentityRequest = nullptr;
        // Null when the test never called Start; nothing was registered then.
        if (mController != nullptr)
        {
            DevicesInfo::GetInstance()->removeChangeListener(mController.get());
            if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
            {
                midi->RemoveListener(&mController->GetCommunicationController());
                midi->CloseDevice();
            }
        }
        // The main component was built with a reference to the controller, so it goes first. The
        // devices follow while their backend is still the selected one.
        mMain.reset();
        mController.reset();
        mDevices.clear();
        platform::SelectMidiBackend(nullptr);
    }

    // A copy of a shipped description under another file and device name, changed by `edit`.
    static void WriteVariant(const juce::String& shipped, const juce::String& file, const juce::String& name,
                             const std::function<void(juce::DynamicObject&)>& edit)
    {
        const juce::File folder = kResourcesDir();
        juce::var description = juce::JSON::parse(folder.getChildFile(shipped + ".json"));
        // A missing or malformed file parses to a non-object and ends this function, but the
        // calling test carries on.
        ASSERT_TRUE(description.isObject());
        auto* object = description.getDynamicObject();
        object->setProperty("name", name);
        // Runs after the name is set, so an edit may replace the name as well.
        if (edit)
            edit(*object);
        ASSERT_TRUE(folder.getChildFile(file + ".json").replaceWithText(juce::JSON::toString(description)));
        folder.getChildFile(shipped + ".ui").copyFileTo(folder.getChildFile(file + ".ui"));
    }

    // Builds the device at the first call for a file and reuses it later, so plugging in again
    // after Unplug returns the same object. A description changed in between has no effect on it.
    devicesim::SimulatedDevice& Plug(const juce::String& file)
    {
        const juce::var description = juce::JSON::parse(kResourcesDir().getChildFile(file + ".json"));
        auto& device = mDevices[file];
        if (device == nullptr)
            device =
                std::make_unique<devicesim::SimulatedDevice>(mBackend, devicesim::ConfigFromDescription(description));
        device->Plug();
        return *device;
    }

    // The device stays in the map, so references to it remain valid. A file that was never plugged
    // makes at() throw.
    void Unplug(const juce::String& file) { mDevices.at(file)->Unplug(); }

    // The Quandor with its synthesizer answering, as the program's simulated devices attach it.
    devicesim::SimulatedDevice& PlugSynthesizer()
    {
        const juce::var description = juce::JSON::parse(kResourcesDir().getChildFile("Quandor.json"));
        auto& device = mDevices["Quandor"];
        // Replaces an earlier entry under this key, which ends the life of that device and of
        // references to it.
        device = std::make_unique<devicesim::SimulatedDevice>(mBackend, devicesim::ConfigFromDescription(description));
        device->AddPersonality(devicesim::ProtocolPersonalityFromDescription("Quandor.json"));
        device->Plug();
        return *device;
    }

    // The Quandor as its update mode answers: it takes a firmware image and runs it.
    devicesim::SynthesizerUpdatePersonality& PlugUpdatingSynthesizer()
    {
        const juce::var description = juce::JSON::parse(kResourcesDir().getChildFile("Quandor.json"));
        auto& device = mDevices["Quandor"];
        device = std::make_unique<devicesim::SimulatedDevice>(mBackend, devicesim::ConfigFromDescription(description));
        auto personality = std::make_unique<devicesim::SynthesizerUpdatePersonality>(*device, "Quandor", 0);
        // Taken before the move empties the pointer. The device owns the personality from then on,
        // so the returned reference lasts only as long as this map entry.
        devicesim::SynthesizerUpdatePersonality& synth = *personality;
        device->AddPersonality(std::move(personality));
        device->Plug();
        return synth;
    }

    // Builds the controller and the main component, which wires the views to it and has the
    // selector pick its first device; with `selectFirst` the test waits for that selection.
    void Start(bool selectFirst = true)
    {
        mController = std::make_unique<MainController>();
        Commands::GetInstance()->setFirstCommandTarget(mController.get());
        mMain = std::make_unique<MainComponent>(*mController);
        mDevicePanel = &mMain->GetDevicePanel();
        mConsole = &mMain->GetMidiConsole();
        mTestPanel = &mMain->GetTestPanel();
        mAbout = &mMain->GetAboutPanel();
        if (selectFirst)
            WaitForDevice(mDevicePanel->GetDeviceSelector().getItemText(0));
    }

    // Picks a device in the selector as the user does, and waits for its update sequence.
    void Select(const juce::String& name)
    {
        juce::ComboBox& selector = mDevicePanel->GetDeviceSelector();
        for (int i = 0; i < selector.getNumItems(); ++i)
            if (selector.getItemText(i) == name)
            {
                // The synchronous notification runs the selector's listeners before returning, but
                // work they queue may finish later, so callers follow with WaitForDevice. Picking
                // the entry that is already selected notifies nobody.
                selector.setSelectedItemIndex(i, juce::sendNotificationSync);
                return;
            }
        // Does not stop the test, which goes on with the device it had.
        ADD_FAILURE() << "no selector entry " << name;
    }

    void WaitForDevice(const juce::String& name)
    {
        ASSERT_TRUE(PumpUntil([&] { return Device::GetInstance()->GetName() == name; })) << name;
        // The name can match while messages queued by the change are still waiting; this gives
        // them time to run.
        Pump(50);
    }

    int SelectorIdOf(const juce::String& name) const
    {
        if (const auto* entry = DevicesInfo::GetInstance()->FindByName(name))
            return entry->number;
        // JUCE combo boxes reserve 0 for no selection, so it cannot be the id of an entry.
        return 0;
    }

    // The lookup also fills in the flags, so it must come before the test of isDisabled. A command
    // without a target counts as inactive.
    bool IsActive(juce::CommandID id)
    {
        juce::ApplicationCommandInfo info(id);
        Commands* commands = Commands::GetInstance();
        return commands->getTargetForCommand(id, info) != nullptr &&
               (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }

    // Without a target the flags stay at their initial zero and the answer is false.
    bool IsTicked(juce::CommandID id)
    {
        juce::ApplicationCommandInfo info(id);
        Commands::GetInstance()->getTargetForCommand(id, info);
        return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    }

    // The false asks for a synchronous call, so the command has run by the time this returns.
    bool Invoke(juce::CommandID id) { return Commands::GetInstance()->invokeDirectly(id, false); }

    // Null when the current protocol is of another class, as for the okvar family.
    ScriptedProtocol* Protocol() { return dynamic_cast<ScriptedProtocol*>(Device::GetInstance()->GetProtocol()); }

    // Needs mMain, which Start fills; a fixture that opens its own window instead, as
    // MainWindowTest does, has to go through that window.
    juce::String StatusText() { return mMain->GetStatusBar().GetMessageLabel().getText(); }
    DeviceImageComponent& Picture() { return mMain->GetRodaruPanel().GetDeviceImageComponent(); }

    // Declared ahead of the devices built on it, so it is destroyed after them.
    const std::shared_ptr<platform::VirtualMidiBackend> mBackend = std::make_shared<platform::VirtualMidiBackend>();
    platform::ScriptedModal mModal;
    // Holds on to mModal and so must be declared after it.
    platform::ScopedModal mModalInPlace{mModal};
    // The factory makes a new protocol at each call, which is why results are kept in the script
    // and not in the object.
    ProtocolFactory::ScopedRegistration mV1{"velmora_v1",
                                            [](const Device&) { return std::make_unique<ScriptedProtocol>(); }};
    ProtocolFactory::ScopedRegistration mV2{"velmora_v2",
                                            [](const Device&) { return std::make_unique<ScriptedProtocol>(); }};
    ProtocolFactory::ScopedRegistration mFerrin{"ferrin",
                                                [](const Device&) { return std::make_unique<ScriptedProtocol>(); }};
    // This family gets the real protocol, so its traffic leaves the script untouched.
    ProtocolFactory::ScopedRegistration mOkvar{"okvar",
                                               [](const Device&) { return std::make_unique<OkvarProtocol>(); }};

    // Keyed by description file, not by device name: the tests plug "Stepra" but select "Stepra
    // 16".
    std::map<juce::String, std::unique_ptr<devicesim::SimulatedDevice>> mDevices;
    std::unique_ptr<MainController> mController;
    std::unique_ptr<MainComponent> mMain;
    // These four point into the main component, which owns the panels; they are null until it has
    // been built.
    DevicePanel* mDevicePanel = nullptr;
    MidiConsole* mConsole = nullptr;
    TestPanel* mTestPanel = nullptr;
    AboutPanel* mAbout = nullptr;
};
} // namespace nrv::test
