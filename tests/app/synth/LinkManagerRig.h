#pragma once

// The link manager over the simulated synthesizer: a librarian controller of its own over a small
// parameter file, the captured log in order and a fixture with the link's waits shortened.
#include "tests/app/synth/SynthLinkRig.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/Wait.h"

#include "app/synth/HWHandler.h"
#include "app/synth/MidiManager.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/devicesim/SynthesizerPersonality.h"
#include "uilibrary/interfaces/IParameterListener.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace nrv::test
{
using namespace Velmora::TorvikRodaru;
using nrv::devicesim::SimulatedDevice;
using nrv::devicesim::SynthesizerPersonality;
using Velmora::JuceVelmoraLib::BasicParameterController;
using Velmora::JuceVelmoraLib::BasicParametersDescriptors;

inline const std::string kParameterFile = std::string(NRV_SYNTH_FIXTURES_DIR) + "/LinkRizazi.xml";

// The parameters of the fixture file that name a command, with their codes on the synthesizer.
constexpr int kLegato = 10;        // "TorvikLegato", code 13, items 0 and 1
constexpr int kKeyboardMode = 11;  // "TorvikKeyboardMode", code 11, items 0, 64, 127
constexpr int kGateThreshold = 12; // "TorvikAudioGateThreshold", code 9, 0 to 127
constexpr int kClockSync = 13;     // "SetClkSync", code 60, items 0, "x", 1
constexpr int kUnlisted = 14;      // "Cutoff", no command
constexpr int kUnnamed = 99;       // no description, so no name

// The librarian controller as the tests need it: registry-backed controllers in list order (a null
// entry first), every write and notification recorded with the link's state at that moment.
class TestLinkController final : public ILinkController, public Velmora::JuceVelmoraLib::IParameterListener
{
public:
    TestLinkController()
    {
        mEntries.push_back({kLegato, nullptr});
        for (int id : {1, 2, kLegato, kKeyboardMode, kGateThreshold, kClockSync, kUnlisted, kUnnamed})
        {
            mControllers.push_back(std::make_unique<BasicParameterController>(id, this));
            mEntries.push_back({id, mControllers.back().get()});
        }
    }

    float GetParameterValue(int id) override
    {
        auto* controller = Find(id);
        return controller != nullptr ? controller->GetValue() : 0.0f;
    }
    void SetParameterValue(int id, float value) override
    {
        if (auto* controller = Find(id))
            controller->SetValue(value, true);
        sets.emplace_back(id, value);
        busyAtSet.push_back(link->IsBusy());
    }
    void NotifyTransferRunning() override { running.push_back(link->GetState()); }
    void NotifyTransferEnded() override { ended.push_back(link->GetState()); }
    std::vector<LinkedParameter> GetParameterControllers() override { return mEntries; }
    void ApplyDevicePresets(const std::vector<Preset>& presets) override
    {
        devicePresets.push_back(presets);
        busyAtPresets.push_back(link->IsBusy());
    }

    void OnParameterChanged(int) override {}
    std::string GetValueText(int) override { return {}; }

    // The values written to one parameter, in order.
    std::vector<float> SetsOf(int id) const
    {
        std::vector<float> values;
        for (const auto& [setId, value] : sets)
            if (setId == id)
                values.push_back(value);
        return values;
    }

    MidiManager* link = nullptr;
    std::vector<std::pair<int, float>> sets;
    std::vector<bool> busyAtSet;
    std::vector<int> running;
    std::vector<int> ended;
    std::vector<std::vector<Preset>> devicePresets; // each reading's slots
    std::vector<bool> busyAtPresets;

private:
    Velmora::JuceVelmoraLib::IParameterController* Find(int id)
    {
        for (const LinkedParameter& entry : mEntries)
            if (entry.id == id && entry.controller != nullptr)
                return entry.controller;
        return nullptr;
    }

    std::vector<std::unique_ptr<BasicParameterController>> mControllers;
    std::vector<LinkedParameter> mEntries;
};

// The captured lines in order, for the state sequence.
class OrderedLog final : public CapturedLogLines
{
public:
    OrderedLog()
        : CapturedLogLines("midi info\ngui notice\n")
    {
    }
    ~OrderedLog() { Detach(); }
    void Write(const std::string& line) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mOrdered.push_back(line);
        }
        CapturedLogLines::Write(line);
    }
    std::vector<int> States()
    {
        static const std::string kMark = "[CONNECTION STATUS CHANGED] ";
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<int> states;
        for (const std::string& line : mOrdered)
        {
            const std::size_t at = line.find(kMark);
            if (at != std::string::npos)
                states.push_back(std::stoi(line.substr(at + kMark.size())));
        }
        return states;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mOrdered;
};

// Shortens the link's waits for an answer while it lives, for a stretch where the synthesizer is
// meant to stay silent; an answer the test expects never meets them.
class ShortWaits
{
public:
    enum class Scope
    {
        Everything,
        // A transfer's wait for its next message only: for a transfer the host breaks off, whose
        // silence is waited out while the requests around it are answered.
        TransferSilence,
    };

    explicit ShortWaits(Scope scope = Scope::Everything)
        : mSaved(TorvikTransfer::GetTiming())
    {
        TorvikLinkTiming timing = mSaved;
        if (scope == Scope::Everything)
            timing.requestSlices = 10;
        timing.templateSilenceMs = 300;
        TorvikTransfer::SetTiming(timing);
    }
    ~ShortWaits() { TorvikTransfer::SetTiming(mSaved); }
    ShortWaits(const ShortWaits&) = delete;
    ShortWaits& operator=(const ShortWaits&) = delete;

private:
    const TorvikLinkTiming mSaved;
};

class LinkTest : public testing::Test
{
protected:
    // The link wakes often, and every wait for an answer of the synthesizer lasts half a minute:
    // a loaded machine can hold the simulated synthesizer's thread back for seconds, and a wait
    // ends as soon as the answer is there. Tests of silence shorten them (ShortWaits).
    LinkTest()
    {
        TorvikLinkTiming timing = PatientLinkTiming();
        timing.detectionSliceMs = 5;
        timing.detectionSlices = 6000;
        timing.linkTickMs = 5;
        timing.updateModeWaitMs = 0;
        timing.runnerSliceMs = 20;
        timing.runnerAckTimeoutMs = 30000;
        timing.childPollMs = 5;
        TorvikTransfer::SetTiming(timing);
        nrv::platform::SelectMidiBackend(backend);
        EXPECT_TRUE(BasicParametersDescriptors::GetInstance()->LoadFile(kParameterFile));
    }

    ~LinkTest() override
    {
        link.reset();
        devices.clear();
        nrv::platform::SelectMidiBackend(nullptr);
    }

    // With `handler`, the link reaches the synthesizer through it.
    void MakeLink(const std::string& model = "Quandor", std::unique_ptr<HWHandler> handler = nullptr)
    {
        link = handler ? std::make_unique<MidiManager>(&controller, std::move(handler))
                       : std::make_unique<MidiManager>(&controller);
        controller.link = link.get();
        link->SetDevice(model);
    }

    SynthesizerPersonality* PlugSynthesizer(const std::string& model = "Quandor",
                                            const std::array<std::uint8_t, 4>& version = {1, 2, 0, 0})
    {
        SimulatedDevice::Config config;
        config.name = model;
        config.identity = *SynthesizerPersonality::IdentityOf(model, version);
        devices.push_back(std::make_unique<SimulatedDevice>(backend, config));
        auto personality = std::make_unique<SynthesizerPersonality>(*SynthesizerPersonality::ProductByteOf(model));
        SynthesizerPersonality* synth = personality.get();
        devices.back()->AddPersonality(std::move(personality));
        devices.back()->Plug();
        return synth;
    }

    // A synthesizer whose replies are too short for a value: a read waits until it is stopped.
    SynthesizerPersonality* PlugSynthesizerGivingShortReplies()
    {
        SynthesizerPersonality* synth = PlugSynthesizer();
        nrv::devicesim::SynthesizerFaults shortReplies;
        shortReplies.shortReplies = true;
        synth->SetFaults(shortReplies);
        SetTiming([](TorvikLinkTiming& timing) { timing.requestSlices = 1000000; });
        return synth;
    }

    void Connect()
    {
        link->StartConnection();
        ASSERT_TRUE(PumpUntil([this] { return link->GetState() == MidiManager::kConnected; }));
    }

    static void SetTiming(const std::function<void(TorvikLinkTiming&)>& change)
    {
        TorvikLinkTiming timing = TorvikTransfer::GetTiming();
        change(timing);
        TorvikTransfer::SetTiming(timing);
    }

    // The set commands the synthesizer received, as (code, value).
    std::vector<std::pair<int, int>> SetCommands(std::size_t device = 0) const
    {
        std::vector<std::pair<int, int>> commands;
        for (const juce::MidiMessage& message : devices.at(device)->GetReceivedMessages())
        {
            const std::uint8_t* bytes = message.getRawData();
            if (message.getRawDataSize() == 11 && bytes[1] == 0x00 && bytes[2] == 0x31 && bytes[7] == 1)
                commands.emplace_back(bytes[8], bytes[9]);
        }
        return commands;
    }

    std::shared_ptr<nrv::platform::VirtualMidiBackend> backend = std::make_shared<nrv::platform::VirtualMidiBackend>();
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    TestLinkController controller;
    std::unique_ptr<MidiManager> link;
};
} // namespace nrv::test
