#pragma once

// The test panel against a simulated controller: the shipped drum-controller description loaded for
// real, its dialect-2 protocol talking through the MIDI object to a simulated device with the
// value side of the protocol and its factory test mode.
#include "tests/app/midi/MidiTestSupport.h"
#include "tests/support/SimulatedVelmoraDevice.h"

#include "app/core/ProgramFolders.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Editor.h"
#include "app/model/ProtocolFactory.h"
#include "app/shell/Look.h"
#include "app/testmode/TestPanel.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/TestModePersonality.h"
#include "testing/devicesim/VelmoraPersonality.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nrv::test
{
// The device picture as the panel sees it: every colour it is given, in order, and a few control
// buttons.
class RecordingPicture : public ITestPicture
{
public:
    RecordingPicture()
    {
        for (const char* id : {"pad1", "pad2", "knob1"})
        {
            auto button = std::make_unique<juce::ToggleButton>(id);
            mButtons.push_back(std::move(button));
        }
    }

    void SetControlColour(const juce::String& controlId, const juce::String& colour) override
    {
        mLog.push_back("control " + controlId.toStdString() + " " + colour.toStdString());
    }
    void SetZoneColour(int zoneId, const juce::String& colour) override
    {
        mLog.push_back("zone " + std::to_string(zoneId) + " " + colour.toStdString());
        mZones[zoneId] = colour.toStdString();
    }
    std::vector<juce::Button*> GetControlButtons() override
    {
        std::vector<juce::Button*> buttons;
        for (auto& button : mButtons)
            buttons.push_back(button.get());
        return buttons;
    }

    std::vector<std::string> mLog;
    std::map<int, std::string> mZones; // the last colour of each zone
    std::vector<std::unique_ptr<juce::ToggleButton>> mButtons;
};

// The program's controller as the panel sees it.
class RecordingHost : public ITestPanelHost, public juce::Button::Listener
{
public:
    void Sync(bool recall) override
    {
        ++syncs;
        lastRecall = recall;
        Device::GetInstance()->SetSynchronised(true);
    }
    juce::Button::Listener* GetControlButtonListener() override { return this; }
    void buttonClicked(juce::Button*) override {}

    int syncs = 0;
    bool lastRecall = true;
};

// What the navigation controller does with each report of the protocol: the reported item's
// control and the last number and value go to the panel.
class ReportRelay : public juce::ChangeListener
{
public:
    ReportRelay(IProtocol& protocol, TestPanel& panel)
        : mProtocol(protocol)
        , mPanel(panel)
    {
        mProtocol.addChangeListener(this);
    }
    ~ReportRelay() override { mProtocol.removeChangeListener(this); }

    void changeListenerCallback(juce::ChangeBroadcaster*) override
    {
        const Item* item = mProtocol.GetSelectedItem();
        ++reports;
        mPanel.ReceiveMIDIValue(item, mProtocol.GetLastControlNumber(), mProtocol.GetLastControlValue());
    }

    int reports = 0;

private:
    IProtocol& mProtocol;
    TestPanel& mPanel;
};

inline std::vector<std::uint8_t> HexToBytes(const juce::String& hex)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i + 1 < hex.length(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(hex.substring(i, i + 2).getHexValue32()));
    return bytes;
}

// The value the device holds for a key before a check, varied so that a value written to the
// wrong key shows; pad 1's note (range 0 to 127) sits at the top of its range.
inline int DeviceValue(const ValueKey& key)
{
    if (key.itemId == 1 && key.paramId == 1 && key.subItemIds.empty())
        return 127;
    int sum = key.itemId * 7 + key.paramId * 3;
    for (int id : key.subItemIds)
        sum += id * 5;
    return 1 + sum % 100;
}

class TestModeFixture : public testing::Test
{
protected:
    TestModeFixture() { juce::LookAndFeel::setDefaultLookAndFeel(&mLook); }

    ~TestModeFixture() override
    {
        mRelay.reset();
        mPanel.reset();
        if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
            midi->CloseDevice();
        mDevice.reset();
        ProtocolFactory::Unregister("velmora_v1");
        ProtocolFactory::Unregister("velmora_v2");
        platform::SelectMidiBackend(nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    // Installs the shipped resources, with `testDescription` in place of the drum controller's
    // own when it is given, and loads the drum controller.
    void LoadDevice(const char* testDescription = nullptr)
    {
        platform::SelectMidiBackend(mBackend);
        ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
        if (testDescription != nullptr)
            WriteTestDescription(testDescription);
        RegisterVelmoraProtocols();
        const juce::Result loaded = Device::GetInstance()->SetDevice("TorranPad.json");
        ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
        ASSERT_TRUE(Device::GetInstance()->GetTestDescriptionResult().wasOk())
            << Device::GetInstance()->GetTestDescriptionResult().getErrorMessage();
    }

    static void WriteTestDescription(const char* text)
    {
        WriteFile(kResourcesDir().getChildFile("TorranPadTest.json"), text);
    }

    // Reloads the test description in `mode` and rebuilds the panel's suite buttons.
    void SelectMode(int mode)
    {
        const juce::Result loaded = Device::GetInstance()->SetDeviceTest(mode);
        ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
        if (mPanel)
        {
            mPanel->BuildSuiteButtons();
            mPanel->Exit();
        }
    }

    // Plugs the simulated device (test mode first, then the value side holding DeviceValue for
    // every key of the store), opens the ports, and gives the four pads controllers 21 to 24 so
    // that their reports name them. The template is left unmodified.
    void Connect()
    {
        Device& device = *Device::GetInstance();
        mProtocol = dynamic_cast<VelmoraProtocol*>(device.GetProtocol());
        ASSERT_NE(mProtocol, nullptr);

        mDevice = MakeSimulatedDevice(mBackend, device);
        auto testMode =
            std::make_unique<devicesim::TestModePersonality>(*mDevice, HexToBytes(mProtocol->GetMessageHeader()));
        mTestMode = testMode.get();
        mDevice->AddPersonality(std::move(testMode));

        auto values = MakeVelmoraValues(device, {});
        mValues = values.get();
        for (const auto& entry : Editor::GetInstance()->GetValueKeys())
        {
            const ValueKey& key = entry.second;
            if (entry.first != mKeyTheDeviceLacks)
                mValues->SetValue(0, key.itemId, key.paramId, key.subItemIds, DeviceValue(key));
        }
        mDevice->AddPersonality(std::move(values));
        PlugIn(*mDevice, device);
        ASSERT_EQ(MidiCommunication::GetInstance()->OpenDevice(false, false), "");

        Editor* editor = Editor::GetInstance();
        for (int pad = 1; pad <= 4; ++pad)
        {
            editor->SetValue(ValueKey(pad, 1), 1); // controller
            editor->SetValue(ValueKey(pad, 2), 0); // channel 1
            editor->SetValue(ValueKey(pad, 3), 20 + pad);
        }
        mProtocol->UpdateAllMessageKeys();
        editor->SetModified(false, true);
    }

    void MakePanel()
    {
        mPanel = std::make_unique<TestPanel>(&mHost, &mPicture);
        mPanel->setBounds(0, 0, 900, 150);
        mPanel->BuildSuiteButtons();
        if (mProtocol != nullptr)
            mRelay = std::make_unique<ReportRelay>(*mProtocol, *mPanel);
    }

    static std::optional<juce::MidiMessage> PadMessage(const juce::String& controlId, int value)
    {
        if (!controlId.startsWith("pad"))
            return std::nullopt;
        return juce::MidiMessage::controllerEvent(1, 20 + controlId.substring(3).getIntValue(), value);
    }

    const nrv::Test& CurrentTest() const
    {
        const auto& suite = Device::GetInstance()->testSuites.at(static_cast<std::size_t>(mPanel->GetCurrentSuite()));
        return suite.GetTests().at(static_cast<std::size_t>(mPanel->GetCurrentTest()));
    }

    void ClickStart() { mPanel->buttonClicked(&mPanel->GetStartButton()); }
    void ClickSuite(int index)
    {
        mPanel->buttonClicked(mPanel->GetSuiteButtons().at(static_cast<std::size_t>(index)).get());
    }

    // Plays the tester: performs what each test expects, or presses "Next" for a test validated by
    // hand, until the run ends or `maxSteps` tests have been passed.
    void RunToTheEnd(int maxSteps = 40)
    {
        for (int step = 0; step < maxSteps && mPanel->GetCurrentSuite() != -1; ++step)
        {
            const nrv::Test& test = CurrentTest();
            const std::string before =
                std::to_string(mPanel->GetCurrentSuite()) + "/" + std::to_string(mPanel->GetCurrentTest());
            if (test.GetExpectedMsgs().empty())
            {
                ClickStart();
                continue;
            }
            ASSERT_TRUE(mTestMode->PerformExpected(test, &PadMessage)) << "test " << test.GetId();
            ASSERT_TRUE(PumpUntil(
                [&] {
                    return std::to_string(mPanel->GetCurrentSuite()) + "/" + std::to_string(mPanel->GetCurrentTest()) !=
                           before;
                }))
                << "test " << test.GetId() << " not passed: " << mPanel->GetStatusText();
        }
    }

    // Runs `action` from inside the parameter check, which runs the message loop after each value:
    // a message posted before the click is taken there. mCheckHookRan tells whether it came while
    // the check ran; a message left over after the test does nothing.
    void WhenTheCheckRuns(std::function<void()> action)
    {
        mCheckHookRan = false;
        juce::MessageManager::callAsync(
            [alive = std::weak_ptr<int>(mAlive), this, action = std::move(action)]
            {
                if (alive.expired() || mPanel == nullptr || !mPanel->IsParameterCheckRunning())
                    return;
                mCheckHookRan = true;
                action();
            });
    }

    // The check's writes await no answer: its last restore may still be on its way to the device.
    bool RequestsReach(int count)
    {
        return PumpUntil([&] { return mValues->GetRequestCount() >= count; });
    }

    // Every value of the store against the device's, and against what the store held.
    void ExpectDeviceAndStoreUnchanged(const std::map<std::string, int>& storeBefore)
    {
        const auto expectedOnDevice = [&](const std::string& keyText, const ValueKey& key)
        { return keyText == mKeyTheDeviceLacks ? std::nullopt : std::optional<int>(DeviceValue(key)); };
        const auto onDevice = [&](const ValueKey& key)
        { return mValues->GetValue(0, key.itemId, key.paramId, key.subItemIds); };
        // A write awaits no answer: the last restore may still be on its way to the device.
        PumpUntil(
            [&]
            {
                for (const auto& entry : Editor::GetInstance()->GetValueKeys())
                    if (onDevice(entry.second) != expectedOnDevice(entry.first, entry.second))
                        return false;
                return true;
            });
        int checked = 0;
        for (const auto& entry : Editor::GetInstance()->GetValueKeys())
        {
            const ValueKey& key = entry.second;
            EXPECT_EQ(onDevice(key), expectedOnDevice(entry.first, key)) << key.ToString();
            EXPECT_EQ(Editor::GetInstance()->GetValue(key), storeBefore.at(entry.first)) << key.ToString();
            ++checked;
        }
        EXPECT_GT(checked, 100);
        EXPECT_FALSE(Editor::GetInstance()->IsModified());
    }

    static std::map<std::string, int> StoreValues()
    {
        std::map<std::string, int> values;
        for (const auto& entry : Editor::GetInstance()->GetValueKeys())
            values[entry.first] = Editor::GetInstance()->GetValue(entry.second);
        return values;
    }

    // A key of the store that the simulated device does not hold, so reading it fails.
    std::string mKeyTheDeviceLacks;
    Look mLook;
    const std::shared_ptr<platform::VirtualMidiBackend> mBackend = std::make_shared<platform::VirtualMidiBackend>();
    std::unique_ptr<devicesim::SimulatedDevice> mDevice;
    devicesim::TestModePersonality* mTestMode = nullptr;
    devicesim::VelmoraPersonality* mValues = nullptr;
    VelmoraProtocol* mProtocol = nullptr;
    RecordingPicture mPicture;
    RecordingHost mHost;
    std::unique_ptr<TestPanel> mPanel;
    std::unique_ptr<ReportRelay> mRelay;
    bool mCheckHookRan = false;
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
};
} // namespace nrv::test
