// The link manager against the simulated synthesizer: connection states, reading and sending
// parameters, the value conversions, the firmware update from another thread, and quitting.
#include "tests/app/synth/FirmwareTestFiles.h"
#include "tests/app/synth/LinkManagerRig.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"

#include "app/core/ProgramFolders.h"
#include "app/core/Resources.h"
#include "app/synth/MidiManager.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"
#include "platform/ScriptedModal.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/devicesim/SynthesizerPersonality.h"
#include "testing/devicesim/SynthesizerUpdatePersonality.h"
#include "tests/support/Wait.h"
#include "uilibrary/interfaces/IParameterListener.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <thread>

using namespace Velmora::TorvikRodaru;
using nrv::devicesim::SimulatedDevice;
using nrv::devicesim::SynthesizerPersonality;
using namespace nrv::test;
using Velmora::JuceVelmoraLib::BasicParameterController;
using Velmora::JuceVelmoraLib::BasicParametersDescriptors;

TEST_F(LinkTest, SetDeviceTakesOnlyTheThreeModelsByTheirExactNames)
{
    MakeLink("Oskel");
    const std::string oskelKey = TorvikModelSettings::GetInstance()->GetKeyText();
    link->SetDevice("Pirrel");
    const TorvikModelSettings* settings = TorvikModelSettings::GetInstance();
    EXPECT_EQ(settings->GetSequenceCount(), 8);
    EXPECT_EQ(settings->GetProductByte(), 5);
    EXPECT_EQ(settings->GetModelNumber(), 2);
    EXPECT_EQ(settings->GetKeyText(), oskelKey);

    for (const std::string name : {"quandor", "Foo", ""})
    {
        SCOPED_TRACE(name);
        OrderedLog log;
        try
        {
            link->SetDevice(name);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_EQ(std::string(error.what()), "Cannot find Device called " + name);
        }
        EXPECT_TRUE(log.States().empty());
        EXPECT_EQ(settings->GetModelName(), "Pirrel");
        EXPECT_EQ(settings->GetProductByte(), 5);
    }
}

TEST(LinkCommandIndex, NamesFindTheirPlaceAndTheEmptyNameNone)
{
    const std::pair<const char*, int> cases[] = {
        {"BLFirmwareUpdate", 0}, {"TorvikLegato", 13}, {"SetClkSync", 60}, {"kGetPresetSequence", 81}, {"", -1},
        {"torvikLegato", -1},    {"Cutoff", -1},
    };
    for (const auto& [name, index] : cases)
        EXPECT_EQ(MidiManager::GetCommandIndex(name), index) << name;
}

TEST_F(LinkTest, WithoutASynthesizerTheLinkEndsWithNoSynthesizerAndItsTimerStopped)
{
    MakeLink();
    OrderedLog log;
    link->StartConnection();
    ASSERT_TRUE(PumpUntil([this] { return link->GetState() == MidiManager::kNoSynthesizer; }));
    EXPECT_EQ(log.States(), (std::vector<int>{0, 0, 2, 6, 12}));
    EXPECT_FLOAT_EQ(controller.GetParameterValue(1), 0.0f);
    EXPECT_FALSE(link->isTimerRunning());
    EXPECT_FALSE(link->IsBusy());
    EXPECT_FALSE(link->SendParameterToDevice(kLegato));
    // The tick decides on the state it read; the detection may end (not found) before the
    // controller looks, never move further.
    for (int state : controller.running)
        EXPECT_TRUE(state == MidiManager::kDetecting || state == MidiManager::kNotFound) << state;
    EXPECT_TRUE(controller.ended.empty());

    // A timer left running in the update states only reports them.
    for (int state : {8, 9, 10})
    {
        link->SetState(state);
        link->timerCallback();
        EXPECT_EQ(log.Count("Unknown status " + std::to_string(state) + " - restart timer"), 1);
        EXPECT_TRUE(link->isTimerRunning());
    }
    link->Quit();
    EXPECT_FALSE(link->isTimerRunning());
}

TEST_F(LinkTest, ConnectingReadsEveryNamedParameterAndAppliesTheValuesWhileStillBusy)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    synth->SetSetting(13, 1);  // legato on
    synth->SetSetting(11, 64); // keyboard mode, the middle item
    synth->SetSetting(9, 100); // gate threshold
    synth->SetSetting(60, 1);  // clock sync, the last item
    MakeLink();
    OrderedLog log;
    Connect();

    EXPECT_EQ(log.States(), (std::vector<int>{0, 0, 2, 3, 4, 5, 11}));
    EXPECT_EQ(log.Count("[From FW] "), 4);
    EXPECT_EQ(log.Count("[From FW] TorvikKeyboardMode : 64 [0.5]"), 1);
    EXPECT_EQ(log.Count("Item value that is not a number in parameter SetClkSync"), 1);
    EXPECT_FLOAT_EQ(controller.GetParameterValue(kLegato), 1.0f);
    EXPECT_FLOAT_EQ(controller.GetParameterValue(kKeyboardMode), 0.5f);
    EXPECT_FLOAT_EQ(controller.GetParameterValue(kGateThreshold), 100.0f / 127.0f);
    EXPECT_FLOAT_EQ(controller.GetParameterValue(kClockSync), 1.0f);
    EXPECT_FLOAT_EQ(controller.GetParameterValue(kUnlisted), 0.0f);
    EXPECT_FLOAT_EQ(controller.GetParameterValue(1), 1.0f);
    EXPECT_FALSE(link->isTimerRunning());
    EXPECT_FALSE(link->IsBusy());
    EXPECT_EQ(link->GetFirmwareVersionString(), "1.2.0.0");

    // The read values come before the state changes to connected, then view parameter 1.
    const std::vector<std::pair<int, float>> expectedTail = {
        {kLegato, 1.0f}, {kKeyboardMode, 0.5f}, {kGateThreshold, 100.0f / 127.0f}, {kClockSync, 1.0f}, {1, 1.0f}};
    ASSERT_GE(controller.sets.size(), expectedTail.size());
    const std::vector<std::pair<int, float>> tail(controller.sets.end() - static_cast<long>(expectedTail.size()),
                                                  controller.sets.end());
    for (std::size_t i = 0; i < tail.size(); ++i)
    {
        EXPECT_EQ(tail[i].first, expectedTail[i].first);
        EXPECT_FLOAT_EQ(tail[i].second, expectedTail[i].second);
    }
    // Applied while still busy, so none would be sent back; view parameter 1 once connected.
    const std::vector<bool> busyTail(controller.busyAtSet.end() - static_cast<long>(expectedTail.size()),
                                     controller.busyAtSet.end());
    EXPECT_EQ(busyTail, (std::vector<bool>{true, true, true, true, false}));
    // The tick decides on the state it read; the task may move it on to the next one (found, read)
    // before the controller looks, never further.
    for (int state : controller.running)
        EXPECT_TRUE(state >= MidiManager::kDetecting && state <= MidiManager::kRead) << state;
    EXPECT_EQ(controller.ended, (std::vector<int>{MidiManager::kFound}));
    // One get request per named parameter, no set command.
    EXPECT_TRUE(SetCommands().empty());
}

namespace
{
// The captured log, holding the thread that logs a line with `text` until released.
class LogHoldingALine final : public CapturedLogLines
{
public:
    explicit LogHoldingALine(std::string text)
        : CapturedLogLines("midi info\ngui notice\n")
        , mText(std::move(text))
    {
    }
    ~LogHoldingALine()
    {
        Release();
        Detach();
    }

    void Write(const std::string& line) override
    {
        CapturedLogLines::Write(line);
        if (line.find(mText) == std::string::npos)
            return;
        std::unique_lock<std::mutex> lock(mMutex);
        mHeld = true;
        mChanged.wait(lock, [this] { return mReleased; });
    }

    bool Holding()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mHeld && !mReleased;
    }

    void Release()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReleased = true;
        mChanged.notify_all();
    }

private:
    const std::string mText;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mHeld = false;
    bool mReleased = false;
};
} // namespace

TEST_F(LinkTest, TheFoundTickTellsTheEndOfTheDetectionOnceWhenTheReadingStarts)
{
    PlugSynthesizer();
    MakeLink();
    // The detection's thread is held just after it has set "found", as a thread still ending.
    LogHoldingALine log("[CONNECTION STATUS CHANGED] 3");
    link->StartConnection();
    ASSERT_TRUE(PumpUntil([&log] { return log.Holding(); }));
    for (int tick = 0; tick < 3; ++tick)
        link->timerCallback();
    EXPECT_TRUE(controller.ended.empty());
    EXPECT_EQ(link->GetState(), MidiManager::kFound);

    log.Release();
    ASSERT_TRUE(PumpUntil([this] { return link->GetState() == MidiManager::kConnected; }));
    EXPECT_EQ(controller.ended, (std::vector<int>{MidiManager::kFound}));
    EXPECT_EQ(log.Count("[From FW] "), 4);
}

TEST_F(LinkTest, ConnectingReadsEveryPresetSlotsInformationOnceAndHandsItOverWhileBusy)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    synth->SeedPresets();
    MakeLink();
    Connect();
    ASSERT_EQ(controller.devicePresets.size(), 1u);
    const std::vector<Preset>& presets = controller.devicePresets[0];
    ASSERT_EQ(presets.size(), 256u);
    for (int slot : {0, 17, 255})
    {
        EXPECT_EQ(presets[static_cast<std::size_t>(slot)].name, SynthesizerPersonality::SeededName(slot));
        EXPECT_EQ(presets[static_cast<std::size_t>(slot)].type, slot % 12);
        EXPECT_TRUE(presets[static_cast<std::size_t>(slot)].path.empty());
    }
    EXPECT_EQ(controller.busyAtPresets, (std::vector<bool>{true}));
    EXPECT_TRUE(SetCommands().empty());
}

TEST_F(LinkTest, ASynthesizerSilentAboutItsPresetsStillConnectsAndHandsNoneOver)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    nrv::devicesim::SynthesizerFaults silent;
    silent.silentPresetInfo = true;
    synth->SetFaults(silent);
    SetTiming([](TorvikLinkTiming& timing) { timing.requestSlices = 5; });
    MakeLink();
    OrderedLog log;
    Connect();
    EXPECT_TRUE(controller.devicePresets.empty());
    EXPECT_EQ(log.Count("The synthesizer did not answer for the preset of bank 1 slot 1"), 1);
    // One unanswered request, not one for each slot.
    int requests = 0;
    for (const juce::MidiMessage& message : devices[0]->GetReceivedMessages())
        if (message.getRawDataSize() == 13 && message.getRawData()[8] == 25)
            ++requests;
    EXPECT_LE(requests, 1);
}

TEST_F(LinkTest, DetectingStepsViewParameterTwoAndQuitEndsTheWaitAtOnce)
{
    PlugSynthesizer();
    nrv::devicesim::Faults silent;
    silent.noReply = true;
    devices[0]->SetFaults(silent);
    // Without the stop, each of the detection's attempts would wait for hours.
    SetTiming([](TorvikLinkTiming& timing) { timing.detectionSlices = 1000000; });
    MakeLink();
    OrderedLog log;
    link->StartConnection();
    ASSERT_TRUE(PumpUntil([this] { return !devices[0]->GetReceivedMessages().empty(); }));
    const std::vector<float> before = controller.SetsOf(2);
    for (int tick = 0; tick < 12; ++tick)
        link->timerCallback();
    std::vector<float> steps = controller.SetsOf(2);
    steps.erase(steps.begin(), steps.begin() + static_cast<long>(before.size()));
    ASSERT_EQ(steps.size(), 12u);
    float previous = before.empty() ? 0.0f : before.back();
    for (float step : steps)
    {
        EXPECT_NEAR(step, previous >= 1.0f ? 0.0f : previous + 0.12f, 1e-5f);
        previous = step;
    }
    EXPECT_FLOAT_EQ(controller.GetParameterValue(1), 0.5f);
    EXPECT_EQ(link->GetState(), MidiManager::kDetecting);

    link->Quit();
    EXPECT_EQ(log.Count("[QUIT ASKED]"), 1);
    const std::vector<int> states = log.States();
    EXPECT_EQ(std::vector<int>(states.end() - 3, states.end()), (std::vector<int>{6, 0, 0}));
    EXPECT_FALSE(link->isTimerRunning());
    const std::size_t writes = controller.sets.size();
    Pump(30);
    EXPECT_EQ(controller.sets.size(), writes);
}

TEST_F(LinkTest, SendsOneSetCommandOnlyWhenConnectedAndOnlyForNamedParameters)
{
    PlugSynthesizer();
    MakeLink();
    Connect();
    ASSERT_TRUE(SetCommands().empty());

    // The value 0.5 is the middle of three items; the gate threshold goes through its mapping.
    controller.SetParameterValue(kKeyboardMode, 0.5f);
    controller.SetParameterValue(kGateThreshold, 33.0f / 127.0f);
    controller.SetParameterValue(kLegato, 1.0f);
    EXPECT_TRUE(link->SendParameterToDevice(kKeyboardMode));
    EXPECT_TRUE(link->SendParameterToDevice(kGateThreshold));
    EXPECT_TRUE(link->SendParameterToDevice(kLegato));
    EXPECT_EQ(SetCommands(), (std::vector<std::pair<int, int>>{{11, 64}, {9, 33}, {13, 1}}));

    for (int id : {kUnlisted, kUnnamed, 55})
        EXPECT_FALSE(link->SendParameterToDevice(id)) << id;

    for (int state : {0, 2, 3, 4, 5, 6, 8, 9, 10, 12})
    {
        link->SetState(state);
        EXPECT_FALSE(link->SendParameterToDevice(kLegato)) << state;
    }
    EXPECT_EQ(SetCommands().size(), 3u);
    link->Quit();
}

TEST(LinkConversions, ListsMatchItemValuesAndContinuousParametersGoThroughTheirMapping)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> items; // none: a continuous parameter over 0 to 127
        float byte;
        float read;
        float value; // normalised value to send
        float sent;
        bool unread;
    };
    const Case cases[] = {
        {"middle of three", {"0", "64", "127"}, 64, 0.5f, 0.5f, 64, false},
        {"last of three", {"0", "64", "127"}, 127, 1.0f, 0.99f, 127, false},
        {"no match", {"0", "64", "127"}, 5, 0.0f, 0.0f, 0, false},
        {"one item", {"7"}, 7, 0.0f, 0.3f, 7, false},
        {"last match wins", {"5", "5", "9"}, 5, 0.5f, 0.4f, 5, false},
        {"text item matches nothing", {"0", "x", "127"}, 127, 1.0f, 0.5f, 0, true},
        {"out of range item", {"0", "300"}, 44, 0.0f, 0.9f, 127, false},
        {"continuous 0", {}, 0, 0.0f, 0.0f, 0, false},
        {"continuous 1", {}, 1, 1.0f / 127.0f, 1.0f / 127.0f, 1, false},
        {"continuous 64", {}, 64, 64.0f / 127.0f, 64.0f / 127.0f, 64, false},
        {"continuous 127", {}, 127, 1.0f, 1.0f, 127, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LinkParameter parameter;
        parameter.name = c.name;
        parameter.isList = !c.items.empty();
        parameter.itemValues = c.items;
        parameter.valueCount = static_cast<int>(c.items.size());
        parameter.mapping = Velmora::MappingTools::Mapping(0.0f, 127.0f, "linear", -1);
        if (parameter.isList)
            parameter.mapping = Velmora::MappingTools::Mapping();
        bool unread = false;
        EXPECT_FLOAT_EQ(MidiManager::DeviceValueToParameterValue(parameter, c.byte, &unread), c.read);
        parameter.value = c.value;
        const int n = parameter.valueCount;
        parameter.index = n > 0 ? std::min(n - 1, static_cast<int>(static_cast<float>(n) * c.value)) : 0;
        EXPECT_FLOAT_EQ(MidiManager::ParameterValueToDeviceValue(parameter, &unread), c.sent);
        EXPECT_EQ(unread, c.unread);
        if (!parameter.isList)
        {
            // A read value sent back is the byte read.
            parameter.value = MidiManager::DeviceValueToParameterValue(parameter, c.byte);
            EXPECT_FLOAT_EQ(MidiManager::ParameterValueToDeviceValue(parameter), c.byte);
        }
    }
}

TEST_F(LinkTest, FirmwareVersionTextOfTheFoundSynthesizer)
{
    const std::pair<std::array<std::uint8_t, 4>, const char*> cases[] = {{{1, 2, 3, 4}, "1.2.3.4"},
                                                                         {{0, 0, 0, 0}, "Unknown"}};
    for (const auto& [version, text] : cases)
    {
        SCOPED_TRACE(text);
        devices.clear();
        PlugSynthesizer("Quandor", version);
        MakeLink();
        Connect();
        EXPECT_EQ(link->GetFirmwareVersionString(), text);
        link->Quit();
    }
}

TEST_F(LinkTest, ActiveSensingNeverReachesTheHandlerEverythingElseDoes)
{
    MakeLink();
    nrv::test::CapturedLogLines log("midi notice\n");
    const std::uint8_t reply[] = {0xF0, 0x00, 0x31, 0x7C, 0x06, 0x01, 0x00, 0x01, 0x0D, 0x01, 0xF7};
    link->HandleIncomingMidi(juce::MidiMessage(0xFE));
    link->HandleIncomingMidi(juce::MidiMessage::noteOn(1, 60, std::uint8_t{100}));
    link->HandleIncomingMidi(juce::MidiMessage(reply, static_cast<int>(sizeof(reply))));
    EXPECT_EQ(log.Count("[In] fe"), 0);
    EXPECT_EQ(log.Count("[In] 903c64"), 1);
    EXPECT_EQ(log.Count("[In] f000317c060100010d01f7"), 1);
}

TEST_F(LinkTest, QuitWhileReadingEndsTheWalkAndAppliesNothing)
{
    // Each read would wait for hours without the stop.
    SynthesizerPersonality* synth = PlugSynthesizerGivingShortReplies();
    synth->SetSetting(13, 1);
    MakeLink();
    OrderedLog log;
    link->StartConnection();
    // The first named parameter's get request is out and waits for its reply.
    ASSERT_TRUE(PumpUntil(
        [this]
        {
            for (const juce::MidiMessage& message : devices[0]->GetReceivedMessages())
                if (message.getRawDataSize() == 10 && message.getRawData()[8] == 14)
                    return true;
            return false;
        }));
    ASSERT_EQ(link->GetState(), MidiManager::kReading);
    link->Quit();

    const std::vector<int> states = log.States();
    EXPECT_EQ(std::vector<int>(states.end() - 4, states.end()), (std::vector<int>{4, 5, 0, 0}));
    EXPECT_EQ(log.Count("[From FW] "), 0);
    EXPECT_EQ(log.Count("Unknown status"), 0);
    const std::size_t writes = controller.sets.size();
    Pump(30);
    EXPECT_EQ(controller.sets.size(), writes);
    EXPECT_TRUE(controller.SetsOf(kLegato).empty());
    EXPECT_NE(controller.GetParameterValue(1), 1.0f);
    EXPECT_FALSE(link->isTimerRunning());
    EXPECT_EQ(link->GetState(), MidiManager::kIdle);
}

namespace
{
// The plain way to the hardware, except that the first parameter read waits until the link is
// told to stop: the reading task has then looked at the quit flag and not yet sent its request.
class HandlerHoldingTheFirstRead final : public HWHandler
{
public:
    bool ReadParameter(int setCommand, int getCommand, nrv::platform::MidiOutputPort* output,
                       std::uint8_t& value) override
    {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            if (!mHeld)
            {
                mHeld = true;
                mChanged.notify_all();
                mChanged.wait(lock, [this] { return mStopped; });
            }
        }
        return HWHandler::ReadParameter(setCommand, getCommand, output, value);
    }

    void RequestStop() override
    {
        HWHandler::RequestStop();
        std::lock_guard<std::mutex> lock(mMutex);
        mStopped = true;
        mChanged.notify_all();
    }

    bool Holding()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mHeld && !mStopped;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mHeld = false;
    bool mStopped = false;
};

// The link's own requests the synthesizer received (the identity requests of the detection are not
// among them).
int LinkRequestsReceived(const SimulatedDevice& device)
{
    int requests = 0;
    for (const juce::MidiMessage& message : device.GetReceivedMessages())
    {
        const std::uint8_t* bytes = message.getRawData();
        if (message.getRawDataSize() > 8 && bytes[1] == 0x00 && bytes[2] == 0x31 && bytes[3] == 0x7C)
            ++requests;
    }
    return requests;
}
} // namespace

TEST_F(LinkTest, AQuitBetweenTheReadingsLookAtTheFlagAndItsRequestEndsTheCloseAtOnce)
{
    // A read that went out would wait for hours.
    PlugSynthesizerGivingShortReplies();
    auto handler = std::make_unique<HandlerHoldingTheFirstRead>();
    HandlerHoldingTheFirstRead* holding = handler.get();
    MakeLink("Quandor", std::move(handler));
    OrderedLog log;
    link->StartConnection();
    ASSERT_TRUE(PumpUntil([holding] { return holding->Holding(); }));
    ASSERT_EQ(link->GetState(), MidiManager::kReading);

    // The stop comes while the read is held; the read goes on after it. A stop lost there would
    // leave the close waiting for the whole request.
    link->Quit();
    EXPECT_EQ(LinkRequestsReceived(*devices[0]), 0);
    EXPECT_EQ(log.Count("[From FW] "), 0);
    const std::vector<int> states = log.States();
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(std::vector<int>(states.end() - 4, states.end()), (std::vector<int>{4, 5, 0, 0}));
    EXPECT_EQ(link->GetState(), MidiManager::kIdle);
}

TEST_F(LinkTest, AfterAStopNothingGoesOutUntilTheNextTaskAndTheNextLinkTalksAgain)
{
    // One process for the whole story: the link's state outlives every link manager.
    SynthesizerPersonality* synth = PlugSynthesizer();
    synth->SetSetting(13, 1); // legato on
    MakeLink();
    Connect();
    link->Quit();

    // Until a task starts, a request fails at once and leaves nothing on the cable.
    const auto output = backend->OpenOutput(backend->GetOutputPorts().at(0).identifier);
    const int afterQuit = LinkRequestsReceived(*devices[0]);
    std::uint8_t value = 0;
    EXPECT_FALSE(TorvikTransfer::ReadParameter(13, 14, output.get(), value));
    EXPECT_EQ(LinkRequestsReceived(*devices[0]), afterQuit);

    // The next librarian's link reads the synthesizer again.
    OrderedLog log;
    synth->SetSetting(13, 0);
    MakeLink();
    Connect();
    EXPECT_EQ(log.Count("[From FW] TorvikLegato : 0 [0]"), 1);
    EXPECT_EQ(log.Count("[From FW] "), 4);
    EXPECT_GT(LinkRequestsReceived(*devices[0]), afterQuit);

    // A link closed and connected again reads again too.
    link->CloseDevice();
    synth->SetSetting(13, 1);
    Connect();
    EXPECT_EQ(log.Count("[From FW] TorvikLegato : 1 [1]"), 1);
    EXPECT_EQ(log.Count("[From FW] "), 8);
    link->Quit();
}

namespace
{
// A Quandor whose boot loader takes a firmware update, with the shipped resources the update reads.
class LinkUpdateTest : public LinkTest
{
protected:
    nrv::devicesim::SynthesizerUpdatePersonality* PlugUpdatingQuandor()
    {
        nrv::InstallShippedResources(juce::File(NRV_RESOURCES_DIR), nrv::kResourcesDir());
        Velmora::Resources::GetInstance()->AddNewResourcesPath(
            nrv::kResourcesDir().getChildFile("okvar").getFullPathName().toStdString());
        SimulatedDevice::Config config;
        config.name = "Quandor";
        devices.push_back(std::make_unique<SimulatedDevice>(backend, config));
        auto personality =
            std::make_unique<nrv::devicesim::SynthesizerUpdatePersonality>(*devices.back(), "Quandor", 0);
        auto* synth = personality.get();
        devices.back()->AddPersonality(std::move(personality));
        devices.back()->Plug();
        return synth;
    }
};
} // namespace

TEST_F(LinkUpdateTest, QuitEndsAFirmwareUpdateWaitingForABoxOnTheBlockedMessageThread)
{
    auto* synth = PlugUpdatingQuandor();
    MakeLink();
    const juce::File file = nrv::test::DataRoot().getChildFile("firmware/Quandor_2.0.0.0.ovf");
    const std::vector<std::uint8_t> image = nrv::test::CountingImage(60);
    nrv::test::WriteOvfFile(file, image, TorvikModelSettings::GetInstance()->GetKeyText());

    OrderedLog log;
    // Started from the updater's thread, as the firmware flow does.
    std::thread updater([&] { link->StartFirmwareUpdate(file.getFullPathName()); });
    updater.join();
    WaitUntil([&] { return synth->BootLoader().IsComplete(); });
    EXPECT_EQ(synth->BootLoader().GetImage(), image);
    // The reboot box is posted to this thread, which never runs it: only the stop answers it.
    link->Quit();
    const std::vector<int> states = log.States();
    EXPECT_EQ(states, (std::vector<int>{0, 8, 9, 0, 0}));
    EXPECT_FALSE(link->IsFirmwareUpdateFinished());
}

TEST_F(LinkUpdateTest, AFoundTickNeitherWaitsForNorOverwritesAnUpdateStartedMeanwhile)
{
    auto* synth = PlugUpdatingQuandor();
    MakeLink();
    const juce::File file = nrv::test::DataRoot().getChildFile("firmware/Quandor_2.0.0.0.ovf");
    const std::vector<std::uint8_t> image = nrv::test::CountingImage(60);
    nrv::test::WriteOvfFile(file, image, TorvikModelSettings::GetInstance()->GetKeyText());

    // An update that ended after the tick saw "found" keeps its outcome for the firmware flow.
    {
        nrv::platform::ScriptedModal modal;
        nrv::platform::ScopedModal scoped(modal);
        modal.PressButton("OK");
        link->SetState(MidiManager::kFound);
        std::thread failing([&] { link->StartFirmwareUpdate(DataRoot().getChildFile("absent.ovf").getFullPathName()); });
        failing.join();
        ASSERT_TRUE(PumpUntil([this] { return link->IsFirmwareUpdateFinished(); }));
        EXPECT_FALSE(link->ReadAllParameters());
        EXPECT_EQ(link->GetState(), MidiManager::kUpdateFailed);
    }

    // The tick saw "found"; the updater's thread starts the update before the tick starts reading.
    link->SetState(MidiManager::kFound);
    std::thread updater([&] { link->StartFirmwareUpdate(file.getFullPathName()); });
    updater.join();
    // Not pumped: the reboot box the update posts to this thread must stay unanswered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!synth->BootLoader().IsComplete() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(synth->BootLoader().IsComplete());
    // The update now waits for its reboot box on this thread: a tick that waited would never return.
    auto tick = std::async(std::launch::async, [this] { return link->ReadAllParameters(); });
    const bool returned = tick.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    link->Quit();
    ASSERT_TRUE(returned);
    EXPECT_FALSE(tick.get());
}

TEST_F(LinkTest, FirmwareUpdateFromAnotherThreadWhileParametersAreSent)
{
    PlugSynthesizer();
    MakeLink();
    Connect();
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    modal.PressButton("OK");
    std::atomic<bool> started{false};
    std::thread updater(
        [&]
        {
            link->StartFirmwareUpdate(nrv::test::DataRoot().getChildFile("absent.ovf").getFullPathName());
            started.store(true);
        });
    // Sends until the update has closed the ports under the sender.
    int sent = 0;
    while (!started.load())
        sent += link->SendParameterToDevice(kLegato) ? 1 : 0;
    updater.join();
    EXPECT_FALSE(link->SendParameterToDevice(kLegato));
    ASSERT_TRUE(PumpUntil([this] { return link->IsFirmwareUpdateFinished(); }));
    EXPECT_FALSE(link->IsFirmwareUpdateSuccessful());
    EXPECT_EQ(link->GetState(), MidiManager::kUpdateFailed);
    EXPECT_TRUE(link->IsBusy());
    EXPECT_LE(static_cast<int>(SetCommands().size()), sent);
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].title, "Loading error");
    link->Quit();
}

TEST_F(LinkTest, ALinkDestroyedWithoutQuitEndsItsTaskFirst)
{
    PlugSynthesizer();
    nrv::devicesim::Faults silent;
    silent.noReply = true;
    devices[0]->SetFaults(silent);
    SetTiming([](TorvikLinkTiming& timing) { timing.detectionSlices = 1000000; });
    MakeLink();
    OrderedLog log;
    link->StartConnection();
    ASSERT_TRUE(PumpUntil([this] { return !devices[0]->GetReceivedMessages().empty(); }));
    link.reset();
    EXPECT_EQ(log.Count("[QUIT ASKED]"), 1);
    const std::vector<int> states = log.States();
    EXPECT_EQ(states.back(), 0);
    // Nothing of the link runs any more.
    const std::size_t writes = controller.sets.size();
    Pump(30);
    EXPECT_EQ(controller.sets.size(), writes);
}
