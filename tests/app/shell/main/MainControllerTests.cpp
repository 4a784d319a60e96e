// The main controller over simulated devices: device selection and its update sequence, Sync, the
// catalogue's arrivals and removals, the connection poll, devices without a protocol, the busy
// state and the librarian path.
#include "tests/app/shell/main/MainTestSupport.h"

#include "app/editor/ControlButton.h"
#include "app/editor/ItemFieldPanel.h"
#include "app/editor/roll/RollEditor.h"
#include "app/librarian/TorvikUIBuilder.h"
#include "app/model/Editor.h"
#include "app/model/TemplateList.h"
#include "app/shell/EmbeddedImages.h"
#include "app/shell/main/MainWindow.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"
#include "testing/devicesim/SynthesizerUpdatePersonality.h"
#include "tests/app/synth/FirmwareTestFiles.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"

#include <optional>
#include <thread>

using namespace nrv;
using namespace nrv::test;

namespace
{
bool ShownAlert(const platform::ScriptedModal& modal, const juce::String& title, const juce::String& text = {})
{
    for (const auto& record : modal.Records())
        if (record.kind == platform::ScriptedModal::Kind::Alert && record.title == title &&
            (text.isEmpty() || record.text.contains(text)))
            return true;
    return false;
}

// A field id that is already taken makes the load fail after the catalogue has listed the file.
void DuplicateFirstField(juce::DynamicObject& description)
{
    if (auto* fields = description.getProperty("fields").getArray())
        fields->add(fields->getFirst());
}

void SetOwnProductId(juce::DynamicObject& description, int productId)
{
    if (auto* alternatives = description.getProperty("alternatives").getArray())
        for (auto& alternative : *alternatives)
            if (auto* object = alternative.getDynamicObject())
                object->setProperty("usbProductId", productId);
}

// The synthesizer link's waits made short for one test, and put back after it.
class ShortLinkTimings
{
public:
    ShortLinkTimings()
    {
        Velmora::TorvikRodaru::TorvikLinkTiming timing = mSaved;
        timing.detectionSliceMs = 10;
        timing.updateModeWaitMs = 0;
        timing.runnerSliceMs = 20;
        timing.runnerAckTimeoutMs = 1000;
        timing.childPollMs = 5;
        Velmora::TorvikRodaru::TorvikTransfer::SetTiming(timing);
    }
    ~ShortLinkTimings() { Velmora::TorvikRodaru::TorvikTransfer::SetTiming(mSaved); }
    ShortLinkTimings(const ShortLinkTimings&) = delete;
    ShortLinkTimings& operator=(const ShortLinkTimings&) = delete;

private:
    const Velmora::TorvikRodaru::TorvikLinkTiming mSaved = Velmora::TorvikRodaru::TorvikTransfer::GetTiming();
};

// Runs `action` once, on the message thread, as soon as `condition` holds: inside the modal loops
// of the firmware flow as well.
class RunWhen : private juce::Timer
{
public:
    RunWhen(std::function<bool()> condition, std::function<void()> action)
        : mCondition(std::move(condition))
        , mAction(std::move(action))
    {
        startTimer(5);
    }
    ~RunWhen() override { stopTimer(); }
    bool HasRun() const { return mRun; }

private:
    void timerCallback() override
    {
        if (!mCondition())
            return;
        stopTimer();
        mRun = true;
        mAction();
    }

    std::function<bool()> mCondition;
    std::function<void()> mAction;
    bool mRun = false;
};

// Writes another image into the firmware file while the restart prompt shows: after the flow
// has read and checked the file, before the burn.
class ReplacingModal : public platform::ScriptedModal
{
public:
    ReplacingModal(juce::File file, std::vector<std::uint8_t> other)
        : mFile(std::move(file))
        , mOther(std::move(other))
    {
    }

    int RunAlert(juce::AlertWindow& window) override
    {
        if (window.getName() == "Enter Firmware Upgrade Mode")
            test::WriteOvfFile(mFile, mOther, Velmora::TorvikRodaru::TorvikModelSettings::GetInstance()->GetKeyText());
        return ScriptedModal::RunAlert(window);
    }

private:
    juce::File mFile;
    std::vector<std::uint8_t> mOther;
};

} // namespace

class MainControllerTest : public MainControllerFixture
{
protected:
    // The Quandor whose synthesizer also takes a firmware update (then restarts in normal
    // operation) and reports its child chips updated.
    devicesim::SynthesizerUpdatePersonality& PlugUpdatableSynthesizer()
    {
        const juce::var description = juce::JSON::parse(kResourcesDir().getChildFile("Quandor.json"));
        auto& quandor = mDevices["Quandor"];
        quandor = std::make_unique<devicesim::SimulatedDevice>(mBackend, devicesim::ConfigFromDescription(description));
        auto update = std::make_unique<devicesim::SynthesizerUpdatePersonality>(*quandor, "Quandor", 0);
        devicesim::SynthesizerUpdatePersonality& synth = *update;
        synth.SetChildReports({{4, 0, 50}, {1, 3, 12}, {1, 127, 10}});
        // It runs the image it took as the version of the file WriteSynthesizerFirmware names.
        synth.SetFirmwareVersions(quandor->GetConfig().identity.version,
                                  [](const std::vector<std::uint8_t>&) {
                                      return std::optional<std::array<std::uint8_t, 4>>({9, 0, 0, 0});
                                  });
        quandor->AddPersonality(std::move(update));
        quandor->AddPersonality(devicesim::ProtocolPersonalityFromDescription("Quandor.json"));
        quandor->Plug();
        return synth;
    }

    // A firmware file of the synthesizer's own, as the chooser offers it.
    juce::File WriteSynthesizerFirmware(const std::vector<std::uint8_t>& image)
    {
        const juce::File file = test::DataRoot().getChildFile("firmware/Quandor_9.0.0.0.ovf");
        file.getParentDirectory().createDirectory();
        test::WriteOvfFile(file, image, Velmora::TorvikRodaru::TorvikModelSettings::GetInstance()->GetKeyText());
        return file;
    }

    // The set commands the synthesizer received.
    int SetCommandCount(const juce::String& device)
    {
        int count = 0;
        for (const juce::MidiMessage& message : mDevices.at(device)->GetReceivedMessages())
        {
            const std::uint8_t* bytes = message.getRawData();
            if (message.getRawDataSize() == 11 && bytes[1] == 0x00 && bytes[2] == 0x31 && bytes[7] == 1)
                ++count;
        }
        return count;
    }
};

TEST_F(MainControllerTest, SelectingADeviceLoadsItRebuildsItsViewsAndReadsItsFirmware)
{
    Plug("TorranPad");
    Start();

    Device* device = Device::GetInstance();
    EXPECT_TRUE(device->IsConnected());
    EXPECT_FALSE(device->IsSynchronised());
    EXPECT_EQ(mController->GetLastViewDeviceId(), SelectorIdOf("Torran Pad"));
    EXPECT_EQ(mDevicePanel->GetSelectedDeviceId(), SelectorIdOf("Torran Pad"));
    // One open reads the firmware revision, one the device-global parameters; both close again.
    EXPECT_EQ(Script().identityRequests, 2);
    EXPECT_GT(Script().itemReads, 0);
    EXPECT_FALSE(MidiCommunication::GetInstance()->IsOpen());
    EXPECT_FALSE(Picture().GetControlButtons().empty());
    // The template library follows the device.
    EXPECT_EQ(TemplateList::GetInstance()->GetUserFolder().getFileName(), "Torran Pad");
    EXPECT_FALSE(mMain->GetRodaruPanel().GetGlobalPanel()->GetGroup().GetGroups().empty());
    // The test panel has one button per suite of the device's test description.
    EXPECT_FALSE(mTestPanel->GetSuiteButtons().empty());
    EXPECT_EQ(mTestPanel->GetSuiteButtons().size(), device->testSuites.size());
    EXPECT_EQ(StatusText(), MainController::kNotSynchronisedMessage);

    // A disconnected device: no open, no status message.
    Select("Kestrel 49");
    EXPECT_EQ(device->GetName(), "Kestrel 49");
    EXPECT_FALSE(device->IsConnected());
    EXPECT_EQ(Script().identityRequests, 2);
    EXPECT_EQ(mController->GetLastViewDeviceId(), SelectorIdOf("Kestrel 49"));
    EXPECT_EQ(StatusText(), "");
    EXPECT_EQ(TemplateList::GetInstance()->GetUserFolder().getFileName(), "Kestrel 49");
}

TEST_F(MainControllerTest, AFailedLoadKeepsThePreviousDeviceAndItsSelection)
{
    WriteVariant("Brask8", "Broken", "Broken Pad", DuplicateFirstField);
    Plug("TorranPad");
    Start();

    Select("Broken Pad");

    EXPECT_TRUE(ShownAlert(mModal, "Error", "already found"));
    EXPECT_EQ(Device::GetInstance()->GetName(), "Torran Pad");
    EXPECT_EQ(mDevicePanel->GetSelectedDeviceId(), SelectorIdOf("Torran Pad"));
    EXPECT_EQ(mController->GetLastViewDeviceId(), SelectorIdOf("Torran Pad"));
    EXPECT_EQ(TemplateList::GetInstance()->GetUserFolder().getFileName(), "Torran Pad");
}

TEST_F(MainControllerTest, AFailedLoadAtStartUpLeavesNothingSelected)
{
    WriteVariant("Brask8", "Abroken", "Abroken Pad",
                 [](juce::DynamicObject& description)
                 {
                     DuplicateFirstField(description);
                     SetOwnProductId(description, 0x0777);
                 });
    Plug("Abroken");
    Start(false);
    mDevicePanel->ResetDeviceList();
    ASSERT_TRUE(PumpUntil([&] { return !mModal.Records().empty(); }));
    Pump(50);

    EXPECT_TRUE(ShownAlert(mModal, "Error"));
    EXPECT_EQ(Device::GetInstance()->GetName(), "");
    EXPECT_EQ(mDevicePanel->GetSelectedDeviceId(), 0);
    EXPECT_EQ(mController->GetLastViewDeviceId(), 0);
    // The firmware check is not started for a device that did not load.
    EXPECT_EQ(mController->GetFirmwareVersionCheck().GetState(), 0);
}

TEST_F(MainControllerTest, SyncRecallsTheWorkingMemoryAndRemovalEndsIt)
{
    Plug("TorranPad");
    Start();
    Device* device = Device::GetInstance();
    ASSERT_TRUE(IsActive(CommandIds::kSync));

    EXPECT_TRUE(Invoke(CommandIds::kSync));
    EXPECT_TRUE(device->IsSynchronised());
    EXPECT_EQ(Script().bulkReads, std::vector<int>{0});
    EXPECT_TRUE(MidiCommunication::GetInstance()->IsOpen());
    EXPECT_TRUE(IsTicked(CommandIds::kSync));

    Unplug("TorranPad");
    ASSERT_TRUE(PumpUntil([&] { return !device->IsSynchronised(); }));
    EXPECT_FALSE(device->IsConnected());
    EXPECT_FALSE(MidiCommunication::GetInstance()->IsOpen());
    EXPECT_FALSE(IsActive(CommandIds::kSync));
}

struct FailedSyncCase
{
    const char* name;
    bool identityAnswer;
    bool recallFails;
};

class FailedSyncTest : public MainControllerFixture, public testing::WithParamInterface<FailedSyncCase>
{
};

TEST_P(FailedSyncTest, EndsNotSynchronisedWithItsPortsClosed)
{
    Plug("TorranPad");
    Start();
    Script().identityAnswer = GetParam().identityAnswer;
    if (GetParam().recallFails)
        Script().bulkResult = juce::Result::fail("The transfer has been interrupted.");

    Invoke(CommandIds::kSync);

    EXPECT_FALSE(Device::GetInstance()->IsSynchronised());
    EXPECT_FALSE(MidiCommunication::GetInstance()->IsOpen());
    EXPECT_FALSE(IsTicked(CommandIds::kSync));
    // One failure, one error window.
    int errors = 0;
    for (const auto& record : mModal.Records())
        errors += record.title == "Error" ? 1 : 0;
    EXPECT_EQ(errors, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedSyncTest,
                         testing::Values(FailedSyncCase{"OpenRefused", false, false},
                                         FailedSyncCase{"RecallFails", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PollCase
{
    const char* name;
    bool identityAnswer;
    bool openAtArrival;         // the ports opened before the poll's first step
    std::vector<int> pollOpens; // the poll's step at each open it made
};

class ConnectionPollTest : public MainControllerFixture, public testing::WithParamInterface<PollCase>
{
};

TEST_P(ConnectionPollTest, PluggingTheSelectedDeviceInOpensItsPortsAtMostFourTimes)
{
    const PollCase& c = GetParam();
    Start();
    Select("Torran Pad");
    ASSERT_FALSE(Device::GetInstance()->IsConnected());
    Script().identityAnswer = c.identityAnswer;

    // Looks in the message that handles the arrival, right after the controller has started its
    // poll: the poll is seen started however soon its timer fires and ends it (a loaded machine's
    // can fire at once).
    struct Arrival : juce::ChangeListener
    {
        void changeListenerCallback(juce::ChangeBroadcaster*) override
        {
            if (handled || !Device::GetInstance()->IsConnected())
                return;
            handled = true;
            pollStarted = controller->IsConnectionPollRunning();
        }
        MainController* controller = nullptr;
        bool handled = false;
        bool pollStarted = false;
    } arrival;
    arrival.controller = mController.get();
    // Every open asks for the identity in the message that opens: the poll's own are those made
    // once it has started, each noted with the step it made it in. The arrival's device list reselects the device,
    // whose recall opens and closes the ports in a transfer: the ports opened "already" are opened after it. Held busy
    // from that recall on, the poll's steps wait for the test, however soon its timer fires.
    std::vector<int> pollOpens;
    std::optional<BusyState::Scope> hold;
    Script().onIdentityRequest = [&]
    {
        if (!arrival.handled)
            return;
        if (mController->GetConnectionPollCount() > 0)
            pollOpens.push_back(mController->GetConnectionPollCount());
        else if (c.openAtArrival && BusyState::IsBusy() && !hold)
            hold.emplace();
    };
    // JUCE calls a broadcaster's listeners last added first: the controller is added again after.
    DevicesInfo* catalogue = DevicesInfo::GetInstance();
    catalogue->removeChangeListener(mController.get());
    catalogue->addChangeListener(&arrival);
    catalogue->addChangeListener(mController.get());
    Plug("TorranPad");
    const bool handled = PumpUntil([&] { return arrival.handled; });
    catalogue->removeChangeListener(&arrival);
    ASSERT_TRUE(handled);
    EXPECT_TRUE(arrival.pollStarted);
    if (c.openAtArrival)
    {
        ASSERT_TRUE(PumpUntil([&] { return hold.has_value(); }));
        ASSERT_FALSE(MidiCommunication::GetInstance()->IsOpen());
        EXPECT_EQ(MidiCommunication::GetInstance()->OpenDevice(false, false), "");
        hold.reset();
    }
    // A tick that came during a transfer stops the timer and runs its step once the transfer has
    // ended, in a message posted then: the poll has ended when neither is left.
    const auto pollEnded = [&] { return !mController->IsConnectionPollRunning() && !BusyState::IsBusy(); };
    do
    {
        ASSERT_TRUE(PumpUntil(pollEnded));
        ASSERT_TRUE(DeliverPosted());
    } while (!pollEnded());
    Script().onIdentityRequest = nullptr;

    // One open a step at most, and no step past the fourth.
    EXPECT_EQ(pollOpens, c.pollOpens);
    EXPECT_EQ(mController->GetConnectionPollCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionPollTest,
                         testing::Values(PollCase{"DeviceNeverAnswers", false, false, {1, 2, 3, 4}},
                                         PollCase{"DeviceAnswersAtOnce", true, false, {1}},
                                         PollCase{"PortsAlreadyOpen", true, true, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainControllerTest, ADeviceWithoutProtocolIsShownWithItsTransfersInactive)
{
    WriteVariant("TorranPad", "Silent", "Silent Pad",
                 [](juce::DynamicObject& description)
                 {
                     description.removeProperty("protocol");
                     SetOwnProductId(description, 0x0778);
                 });
    Plug("Silent");
    Start();

    Device* device = Device::GetInstance();
    ASSERT_EQ(device->GetName(), "Silent Pad");
    EXPECT_EQ(device->GetProtocol(), nullptr);
    EXPECT_TRUE(device->IsConnected());
    EXPECT_EQ(StatusText(), MainController::kTransfersUnsupportedMessage);
    EXPECT_FALSE(IsActive(CommandIds::kSync));
    EXPECT_FALSE(IsActive(CommandIds::kStoreMemoryBase));
    EXPECT_FALSE(IsActive(CommandIds::kRecallMemoryBase + 1));
    EXPECT_TRUE(IsActive(CommandIds::kFirmwareUpgrade));
    EXPECT_EQ(Script().itemReads, 0);
    EXPECT_EQ(mController->GetLastViewDeviceId(), SelectorIdOf("Silent Pad"));

    // Unplugged and plugged again: nothing to poll.
    Unplug("Silent");
    ASSERT_TRUE(PumpUntil([&] { return !device->IsConnected(); }));
    Plug("Silent");
    ASSERT_TRUE(PumpUntil([&] { return device->IsConnected(); }));
    Pump(100);
    EXPECT_FALSE(mController->IsConnectionPollRunning());
}

TEST_F(MainControllerTest, ATransferMakesSyncAndFirmwareInactiveAndDefersTheCatalogue)
{
    Plug("TorranPad");
    Start();
    Device* device = Device::GetInstance();
    ASSERT_TRUE(IsActive(CommandIds::kSync));
    {
        BusyState::Scope transfer;
        EXPECT_FALSE(IsActive(CommandIds::kSync));
        EXPECT_FALSE(IsActive(CommandIds::kFirmwareUpgrade));
        EXPECT_FALSE(IsActive(CommandIds::kRecallMemoryBase));
        Unplug("TorranPad");
        Pump(300);
        EXPECT_TRUE(device->IsConnected());
    }
    ASSERT_TRUE(PumpUntil([&] { return !device->IsConnected(); }));
    EXPECT_TRUE(IsActive(CommandIds::kFirmwareUpgrade));
}

TEST_F(MainControllerTest, AnOkvarDeviceShowsTheLibrarianUntilAnotherDeviceIsPicked)
{
    using Velmora::TorvikRodaru::MidiManager;
    Plug("TorranPad");
    PlugSynthesizer();
    Start();
    // The selector's first entry is the Quandor: start from the pad.
    Select("Torran Pad");
    const juce::Rectangle<int> defaultSize = mMain->getLocalBounds();

    Select("Quandor");
    auto* librarian = mController->GetLibrarian();
    ASSERT_NE(librarian, nullptr);
    EXPECT_TRUE(librarian->IsInitialised());
    EXPECT_EQ(librarian->GetOwner(), &mController->GetLibrarianLink());
    EXPECT_FALSE(mMain->IsLibraryVisible());
    EXPECT_FALSE(mMain->GetRodaruPanel().GetTabs().isVisible());
    const juce::Component* view = librarian->GetView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getParentComponent(), &mMain->GetRodaruPanel());
    EXPECT_GT(view->getWidth(), 0);
    EXPECT_EQ(mMain->getWidth(), view->getWidth() + 228);
    EXPECT_EQ(mMain->getHeight(), view->getHeight() + 6);

    MidiManager* link = librarian->GetMidiManager();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(mController->GetLibrarianLink().GetMidiManager(), link);
    ASSERT_TRUE(PumpUntil([&] { return link->GetState() == MidiManager::kConnected; }));
    // The protocol reads the synthesizer's version through the link.
    const juce::String version = link->GetFirmwareVersionString();
    EXPECT_NE(version, "Unknown");
    EXPECT_EQ(Device::GetInstance()->GetProtocol()->GetFirmwareVersion(), version);
    EXPECT_TRUE(PumpUntil([&] { return mDevicePanel->GetFirmwareButton().getButtonText() == version; }));

    Select("Torran Pad");
    EXPECT_EQ(mController->GetLibrarian(), nullptr);
    EXPECT_EQ(mController->GetLibrarianLink().GetMidiManager(), nullptr);
    EXPECT_FALSE(mController->GetLibrarianLink().GetFirmwareVersionString().has_value());
    EXPECT_TRUE(mMain->IsLibraryVisible());
    EXPECT_TRUE(mMain->GetRodaruPanel().GetTabs().isVisible());
    EXPECT_EQ(mMain->getLocalBounds(), defaultSize);
}

TEST_F(MainControllerTest, ALibrarianWhoseDescriptionIsDamagedSaysSoAndKeepsTheDefaultSize)
{
    Plug("TorranPad");
    PlugSynthesizer();
    Start();
    // The selector's first entry is the Quandor: start from the pad.
    Select("Torran Pad");
    const juce::Rectangle<int> defaultSize = mMain->getLocalBounds();
    ASSERT_TRUE(kResourcesDir().getChildFile("okvar/QuandorRizazi.xml").replaceWithText("not a description"));

    Select("Quandor");
    ASSERT_NE(mController->GetLibrarian(), nullptr);
    EXPECT_FALSE(mController->GetLibrarian()->IsInitialised());
    EXPECT_TRUE(
        ShownAlert(mModal, "Librarian", "The librarian for Quandor could not be opened. See the log for details."));
    EXPECT_EQ(mMain->getLocalBounds(), defaultSize);

    Select("Torran Pad");
    EXPECT_EQ(mController->GetLibrarian(), nullptr);
    EXPECT_EQ(Device::GetInstance()->GetName(), "Torran Pad");
    EXPECT_TRUE(mMain->IsLibraryVisible());
}

TEST_F(MainControllerTest, TheFirmwareGoesThroughTheOpenLibrarianToTheSynthesizer)
{
    Plug("TorranPad");
    devicesim::SynthesizerUpdatePersonality* synth = &PlugUpdatingSynthesizer();
    Start();
    Select("Torran Pad");
    LibrarianLink& link = mController->GetLibrarianLink();
    // No librarian: nothing runs and nothing succeeds.
    EXPECT_TRUE(link.IsFirmwareUpdateFinished());
    EXPECT_FALSE(link.IsFirmwareUpdateSuccessful());

    Select("Quandor");
    ASSERT_NE(mController->GetLibrarian(), nullptr);
    ASSERT_NE(link.GetMidiManager(), nullptr);

    const juce::File file = test::DataRoot().getChildFile("firmware/Quandor_2.0.0.0.ovf");
    const std::vector<std::uint8_t> image = test::CountingImage(60);
    test::WriteOvfFile(file, image, Velmora::TorvikRodaru::TorvikModelSettings::GetInstance()->GetKeyText());
    // Started from another thread, as the flow's worker does.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    std::thread worker([&] { link.StartFirmwareUpdate(file.getFullPathName(), bytes); });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return synth->BootLoader().IsComplete(); }));
    EXPECT_EQ(synth->BootLoader().GetImage(), image);

    Select("Torran Pad");
    EXPECT_EQ(mController->GetLibrarian(), nullptr);
    EXPECT_EQ(link.GetMidiManager(), nullptr);
}

TEST_F(MainControllerTest, TheLightsFlashWhileTheLibrarianConnectsAndWhenAKnobSendsItsValue)
{
    using Velmora::TorvikRodaru::MidiManager;
    Plug("TorranPad");
    // Slow answers keep the link detecting and reading over many of its ticks.
    devicesim::Faults slow;
    slow.replyDelayMs = 30;
    PlugSynthesizer().SetFaults(slow);
    Start();
    Select("Torran Pad");
    const juce::Image inLit = GetEmbeddedImage(7);
    const juce::Image outOff = GetEmbeddedImage(8);
    const juce::Image outLit = GetEmbeddedImage(9);

    Select("Quandor");
    auto* librarian = mController->GetLibrarian();
    ASSERT_NE(librarian, nullptr);
    MidiManager* link = librarian->GetMidiManager();
    ASSERT_NE(link, nullptr);
    bool inLitWhileConnecting = false;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            inLitWhileConnecting |= mDevicePanel->GetMidiInIndicator().getImage() == inLit;
            return link->GetState() == MidiManager::kConnected;
        }));
    EXPECT_TRUE(inLitWhileConnecting);
    ASSERT_TRUE(PumpUntil([&] { return mDevicePanel->GetMidiOutIndicator().getImage() == outOff; }));

    // The knob dragged upwards with the mouse.
    auto* knob = librarian->GetView()->GetBuilder()->FindComponent("QuandorAudioGateThreshold");
    ASSERT_NE(knob, nullptr);
    const float before = librarian->GetParameterValue(12);
    const int sent = SetCommandCount("Quandor");
    const float x = knob->getWidth() / 2.0f;
    const float y = knob->getHeight() / 2.0f;
    const float to = before < 0.5f ? y - 40.0f : y + 40.0f;
    knob->mouseDown(MouseAt(*knob, x, y));
    knob->mouseDrag(DragEvent(*knob, x, y, x, to));
    knob->mouseUp(DragEvent(*knob, x, y, x, to));
    EXPECT_NE(librarian->GetParameterValue(12), before);
    EXPECT_EQ(mDevicePanel->GetMidiOutIndicator().getImage(), outLit);
    EXPECT_TRUE(PumpUntil([&] { return SetCommandCount("Quandor") > sent; }));

    // Another device: the link's task is over and the protocol no longer reaches the librarian.
    Select("Torran Pad");
    EXPECT_EQ(mController->GetLibrarian(), nullptr);
    EXPECT_EQ(mController->GetLibrarianLink().GetMidiManager(), nullptr);
}

TEST_F(MainControllerTest, WithoutTheSynthesizerTheLibrarianSaysNoneAnsweredAndItsUpdateFails)
{
    using Velmora::TorvikRodaru::MidiManager;
    const ShortLinkTimings timings;
    Plug("TorranPad");
    Start();
    Select("Torran Pad");

    Select("Quandor");
    auto* librarian = mController->GetLibrarian();
    ASSERT_NE(librarian, nullptr);
    ASSERT_TRUE(librarian->IsInitialised());
    MidiManager* link = librarian->GetMidiManager();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return link->GetState() == MidiManager::kNoSynthesizer; }));
    EXPECT_FLOAT_EQ(librarian->GetParameterValue(1), 0.0f);
    EXPECT_EQ(mDevicePanel->GetFirmwareButton().getButtonText(), "Unknown");

    const juce::File file = WriteSynthesizerFirmware(test::CountingImage(60));
    mModal.PressButton("Upgrade");
    mModal.ChooseFiles({file});
    mModal.PressButton("OK");
    mModal.PressButton("OK");
    mModal.PressButton("Ok");
    mController->FirmwareUpgrade(false);
    EXPECT_TRUE(ShownAlert(mModal, "Firmware Update Error", "Update failed"));
    EXPECT_TRUE(mModal.Problems().isEmpty()) << mModal.Problems().joinIntoString("\n");
    EXPECT_FALSE(mController->IsFirmwareUpdateRunning());
}

// The flow checks the file's bytes before the synthesizer is asked to leave: the hand-off sends
// those, not what the file holds when the burn starts.
TEST_F(MainControllerTest, TheFirmwareCommandUpdatesTheSynthesizerThroughTheOpenLibrarian)
{
    using Velmora::TorvikRodaru::MidiManager;
    const ShortLinkTimings timings;
    Plug("TorranPad");
    devicesim::SynthesizerUpdatePersonality& synth = PlugUpdatableSynthesizer();
    Start();
    Select("Torran Pad");
    Select("Quandor");
    ASSERT_NE(mController->GetLibrarian(), nullptr);
    MidiManager* link = mController->GetLibrarian()->GetMidiManager();
    ASSERT_TRUE(PumpUntil([&] { return link->GetState() == MidiManager::kConnected; }));

    const std::vector<std::uint8_t> image = test::CountingImage(300);
    const juce::File file = WriteSynthesizerFirmware(image);
    ReplacingModal modal(file, {image.rbegin(), image.rend()});
    const platform::ScopedModal inPlace(modal);
    modal.PressButton("Upgrade");
    modal.ChooseFiles({file});
    modal.PressButton("OK"); // ready to update
    modal.PressButton("OK"); // the synthesizer's restart
    modal.PressButton("Ok"); // the result
    mController->FirmwareUpgrade(false);

    EXPECT_TRUE(synth.BootLoader().IsComplete());
    EXPECT_EQ(synth.BootLoader().GetImage(), image);
    EXPECT_TRUE(ShownAlert(modal, "Firmware Update Result", "The burn process completed without error."));
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
    EXPECT_EQ(modal.UnusedAnswers(), 0);
    EXPECT_FALSE(mController->IsFirmwareUpdateRunning());
    EXPECT_EQ(link->GetState(), MidiManager::kUpdateSucceeded);

    // The synthesizer selected again: a new librarian, whose new link connects.
    mController->comboBoxChanged(&mDevicePanel->GetDeviceSelector());
    ASSERT_NE(mController->GetLibrarian(), nullptr);
    MidiManager* rebuilt = mController->GetLibrarianLink().GetMidiManager();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt->GetState(), MidiManager::kUpdateSucceeded);
    EXPECT_TRUE(PumpUntil([&] { return rebuilt->GetState() == MidiManager::kConnected; }));
    EXPECT_EQ(mController->GetLibrarian()->GetView()->getParentComponent(), &mMain->GetRodaruPanel());
}

TEST_F(MainControllerTest, AnotherDevicePickedDuringTheFirmwareUpdateDeletesTheLibrarianOnlyAfterIt)
{
    using Velmora::TorvikRodaru::MidiManager;
    const ShortLinkTimings timings;
    Plug("TorranPad");
    devicesim::SynthesizerUpdatePersonality& synth = PlugUpdatableSynthesizer();
    Start();
    Select("Torran Pad");
    Select("Quandor");
    ASSERT_NE(mController->GetLibrarian(), nullptr);
    MidiManager* link = mController->GetLibrarian()->GetMidiManager();
    juce::Component* view = mController->GetLibrarian()->GetView();
    ASSERT_TRUE(PumpUntil([&] { return link->GetState() == MidiManager::kConnected; }));

    const std::vector<std::uint8_t> image = test::CountingImage(300);
    mModal.PressButton("Upgrade");
    mModal.ChooseFiles({WriteSynthesizerFirmware(image)});
    mModal.PressButton("OK");
    mModal.PressButton("OK");
    mModal.PressButton("Ok");
    // While the link updates, the user picks the pad: the view goes at once, the link stays.
    bool viewLeft = false;
    bool linkKept = false;
    const RunWhen switchAway([&] { return link->GetState() == MidiManager::kUpdating; },
                             [&]
                             {
                                 Select("Torran Pad");
                                 viewLeft = view->getParentComponent() == nullptr;
                                 linkKept = mController->GetLibrarianLink().GetMidiManager() == link;
                             });
    mController->FirmwareUpgrade(false);

    ASSERT_TRUE(switchAway.HasRun());
    EXPECT_TRUE(viewLeft);
    EXPECT_TRUE(linkKept);
    EXPECT_EQ(mController->GetLibrarian(), nullptr);
    EXPECT_EQ(Device::GetInstance()->GetName(), "Torran Pad");
    EXPECT_EQ(synth.BootLoader().GetImage(), image);
    EXPECT_TRUE(ShownAlert(mModal, "Firmware Update Result", "The burn process completed without error."));
    EXPECT_TRUE(mModal.Problems().isEmpty()) << mModal.Problems().joinIntoString("\n");
    // The flow has ended: the librarian goes.
    EXPECT_TRUE(PumpUntil([&] { return mController->GetLibrarianLink().GetMidiManager() == nullptr; }));
    EXPECT_TRUE(mMain->IsLibraryVisible());
}

TEST_F(MainControllerTest, CancellingTheUnsavedChangesQuestionKeepsThePreviousDevice)
{
    Plug("TorranPad");
    Start();
    // The check the start made has ended, so that one the switch started would show.
    ASSERT_TRUE(PumpUntil([&] { return mController->GetFirmwareVersionCheck().GetState() == 0; }));
    Editor::GetInstance()->SetModified(true, true);
    mModal.PressButton("Cancel");

    Select("Kestrel 49");

    EXPECT_EQ(Device::GetInstance()->GetName(), "Torran Pad");
    EXPECT_EQ(mDevicePanel->GetSelectedDeviceId(), SelectorIdOf("Torran Pad"));
    EXPECT_EQ(TemplateList::GetInstance()->GetUserFolder().getFileName(), "Torran Pad");
    // A switch the user called off starts nothing: no firmware check of the device that stays.
    EXPECT_EQ(mController->GetFirmwareVersionCheck().GetState(), 0);
}

// "Continue without saving" before a device change or a Sync that then fails: the edit stays
// shown and marked, and the next way out asks about it.
TEST_F(MainControllerTest, EditsLetGoForADeviceChangeOrSyncThatFailsStayMarked)
{
    WriteVariant("Brask8", "Broken", "Broken Pad", DuplicateFirstField);
    Plug("TorranPad");
    Start();
    struct Case
    {
        const char* what;
        std::function<void()> step;
    };
    const Case cases[] = {
        {"a device whose description does not load", [&] { Select("Broken Pad"); }},
        {"Sync whose ports do not open",
         [&]
         {
             Script().identityAnswer = false;
             Invoke(CommandIds::kSync);
         }},
        {"Sync whose recall fails",
         [&]
         {
             Script().identityAnswer = true;
             Script().bulkResult = juce::Result::fail("The transfer has been interrupted.");
             Invoke(CommandIds::kSync);
         }},
    };
    Editor* editor = Editor::GetInstance();
    const auto questions = [&]
    {
        int count = 0;
        for (const auto& record : mModal.Records())
            count += record.title == "Unsaved Modifications" ? 1 : 0;
        return count;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto [key, value] = *editor->GetTemplateValues().begin();
        editor->SetValue(key, value == 5 ? 6 : 5);
        ASSERT_TRUE(editor->IsModified());
        const ValueMap edited = editor->GetTemplateValues();
        const juce::String name = editor->GetTemplateName();
        mModal.PressButton("Continue without saving");
        // The failure's box.
        mModal.PressButton("Ok");
        const int asked = questions();

        c.step();
        Pump(50);

        EXPECT_EQ(questions(), asked + 1);
        EXPECT_TRUE(mModal.Problems().isEmpty()) << mModal.Problems().joinIntoString("; ");
        EXPECT_EQ(Device::GetInstance()->GetName(), "Torran Pad");
        EXPECT_FALSE(Device::GetInstance()->IsSynchronised());
        EXPECT_EQ(editor->GetTemplateName(), name);
        EXPECT_EQ(editor->GetTemplateValues(), edited);
        EXPECT_TRUE(editor->IsModified());
        mModal.PressButton("Cancel");
        EXPECT_FALSE(mController->AskToLeave());
        EXPECT_EQ(mModal.Records().back().title, "Unsaved Modifications");
    }
}

TEST_F(MainControllerTest, TheWindowTitleFollowsOnlyTheValueStoreAnnouncements)
{
    mController = std::make_unique<MainController>();
    Commands::GetInstance()->setFirstCommandTarget(mController.get());
    MainWindow window(*mController);
    Editor* editor = Editor::GetInstance();

    editor->SetTemplateName("Basic");
    Pump(50);
    EXPECT_EQ(window.getName(), "Norvane - Basic");

    editor->SetModified(true, true);
    Pump(50);
    EXPECT_EQ(window.getName(), "Norvane - Basic");

    editor->SetModified(false, true);
    editor->SetModified(true, false);
    Pump(50);
    EXPECT_EQ(window.getName(), "Norvane - Basic*");

    editor->SetModified(false, false);
    Pump(50);
    EXPECT_EQ(window.getName(), "Norvane - Basic");
    mController->SetMainWindow(nullptr);
    DevicesInfo::GetInstance()->removeChangeListener(mController.get());
}

TEST_F(MainControllerTest, EachSelectionChecksTheFirmwareAndTheDevicePanelShowsTheOffer)
{
    WriteFile(kFirmwareDir().getChildFile("TRN-PAD_Firmware_Update_99.5.0.0.nfw"), "image");
    Plug("TorranPad");
    Start();
    FirmwareVersionCheck& check = mController->GetFirmwareVersionCheck();
    ASSERT_TRUE(PumpUntil([&] { return check.GetState() == 0 && check.IsFirmwareUpdateAvailable(); }));
    EXPECT_EQ(check.GetLatestFirmwareVersion(), "99.5.0.0");
    EXPECT_EQ(mDevicePanel->GetUpdateLabel().getText(), "Update Available (99.5.0.0)");

    // Another device clears the offer. The check for it may not have begun when the selection
    // returns, so the idle state alone could still be the first device's.
    Select("Kestrel 49");
    ASSERT_TRUE(PumpUntil([&] { return check.GetState() == 0 && !check.IsFirmwareUpdateAvailable(); }));
    EXPECT_EQ(mDevicePanel->GetUpdateLabel().getText(), "Update Available");
}

TEST_F(MainControllerTest, TheTestPanelSynchronisesWithoutARecallAndListensThroughTheNavigation)
{
    Plug("TorranPad");
    Start();
    ITestPanelHost& host = mController->GetTestPanelHost();
    EXPECT_EQ(host.GetControlButtonListener(), &mController->GetNavigationController());

    host.Sync(false);
    EXPECT_TRUE(Device::GetInstance()->IsSynchronised());
    EXPECT_TRUE(Script().bulkReads.empty());
    EXPECT_TRUE(MidiCommunication::GetInstance()->IsOpen());
}

// A test description the device's picture cannot hold: the device loads, the user is told, and
// the test mode says it is unavailable instead of opening empty.
TEST_F(MainControllerTest, ABrokenTestDescriptionIsShownAndTestModeReportsItselfUnavailable)
{
    const juce::File testFile = kResourcesDir().getChildFile("TorranPadTest.json");
    juce::var test = juce::JSON::parse(testFile);
    ASSERT_TRUE(test.isObject());
    test.getDynamicObject()->setProperty(
        "zones", juce::JSON::parse(R"([{"id": [1, 2], "x": [0], "y": [0, 0], "w": 4, "h": 4}])"));
    ASSERT_TRUE(testFile.replaceWithText(juce::JSON::toString(test)));
    Plug("TorranPad");
    Start();

    Device* device = Device::GetInstance();
    EXPECT_EQ(device->GetName(), "Torran Pad");
    EXPECT_TRUE(ShownAlert(mModal, "Error", "Test mode is unavailable for Torran Pad"));
    EXPECT_TRUE(ShownAlert(mModal, "Error", "TorranPadTest.json"));
    EXPECT_TRUE(ShownAlert(mModal, "Error", "[Zone] Invalid zone at idx 0"));

    const std::size_t shown = mModal.Records().size();
    EXPECT_TRUE(Invoke(CommandIds::kDiagnosis));
    EXPECT_FALSE(mTestPanel->isVisible());
    ASSERT_EQ(mModal.Records().size(), shown + 1);
    EXPECT_TRUE(mModal.Records().back().text.contains("Test mode is unavailable for Torran Pad"));

    // A device whose test description loads has its test mode back, without a word.
    testFile.deleteFile();
    InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir());
    Select("Kestrel 49");
    Select("Torran Pad");
    EXPECT_EQ(mModal.Records().size(), shown + 1);
    EXPECT_TRUE(Invoke(CommandIds::kDiagnosis));
    EXPECT_TRUE(mTestPanel->isVisible());
}

// A device change while the test panel is shown stops the run; a connected device gets a new one.
TEST_F(MainControllerTest, ADeviceChangeWhileTestingStopsTheRunAndStartsAnotherOnAConnectedDevice)
{
    Plug("TorranPad");
    Start();
    ASSERT_TRUE(Invoke(CommandIds::kDiagnosis));
    ASSERT_TRUE(mTestPanel->isVisible());

    Select("Kestrel 49");
    EXPECT_FALSE(Device::GetInstance()->IsConnected());
    EXPECT_EQ(mTestPanel->GetStatusText(), "Exit called. Click on Start to restart the test suite");
    EXPECT_EQ(mTestPanel->GetStartButton().getButtonText(), "Start");

    Select("Torran Pad");
    ASSERT_TRUE(Device::GetInstance()->IsConnected());
    EXPECT_EQ(mTestPanel->GetStartButton().getButtonText(), "Next");
    EXPECT_TRUE(mTestPanel->GetExitButton().isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return !mTestPanel->IsParameterCheckRunning(); }));

    // Hidden, the panel is left alone by the next change.
    ASSERT_TRUE(Invoke(CommandIds::kDiagnosis));
    ASSERT_FALSE(mTestPanel->isVisible());
    const juce::String status = mTestPanel->GetStatusText();
    Select("Kestrel 49");
    EXPECT_EQ(mTestPanel->GetStatusText(), status);
}

// The running program shows a sequencer item's steps in its step editor.
TEST_F(MainControllerTest, APickedSequencerItemShowsItsStepEditorInTheCentrePanel)
{
    Plug("Stepra");
    Start(false);
    mMain->setSize(1000, 740);
    Select("Stepra 16");
    WaitForDevice("Stepra 16");
    const std::vector<juce::Button*> buttons = Picture().GetControlButtons();
    ASSERT_FALSE(buttons.empty());

    buttons.front()->triggerClick();
    Pump(50);
    const Control* melody = dynamic_cast<ControlButton*>(buttons.front())->GetItem();
    ASSERT_NE(melody, nullptr);
    ItemFieldPanel* fields = mMain->GetRodaruPanel().GetFieldPanel(melody->GetTabName());
    ASSERT_NE(fields, nullptr);
    ASSERT_FALSE(fields->GetTabRecords().empty());
    auto* editor = dynamic_cast<RollEditor*>(fields->GetTabRecords().front().editor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetStepCount(), 16);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_GT(editor->getHeight(), 0);
}
