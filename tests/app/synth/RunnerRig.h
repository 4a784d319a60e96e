#pragma once

// The transfer runner against the simulated Ferrin boot loader of a Quandor in update mode, on the
// virtual ports; the host's input hands every message to the runner.

#include "app/synth/LPC23XXUpdater.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/BootLoaderPersonality.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "tests/support/Wait.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nrv::test
{
// A device in update mode answering the runner on the virtual ports.
class RunnerRig final : public nrv::platform::MidiInputReceiver
{
public:
    // Another receiver may take the host's input instead of the runner. A wait ends at the
    // acknowledgement, but a loaded machine can hold the simulated boot loader back for long: only
    // tests of silence wait briefly.
    explicit RunnerRig(int ackTimeoutMs = 30000, nrv::platform::MidiInputReceiver* receiver = nullptr)
    {
        Velmora::TorvikRodaru::TorvikModelSettings::GetInstance()->SelectModel("Quandor");
        Velmora::TorvikRodaru::TorvikLinkTiming timing;
        timing.runnerSliceMs = 20;
        timing.runnerAckTimeoutMs = ackTimeoutMs;
        Velmora::TorvikRodaru::TorvikTransfer::SetTiming(timing);
        nrv::devicesim::SimulatedDevice::Config config;
        config.name = "Quandor";
        device = std::make_unique<nrv::devicesim::SimulatedDevice>(backend, config);
        auto loader = std::make_unique<nrv::devicesim::FerrinBootLoader>(nrv::FerrinIds{{0x00, 0x31, 0x7C}, 6});
        bootLoader = loader.get();
        device->AddPersonality(std::move(loader));
        device->Plug();
        input = backend->OpenInput(backend->GetInputPorts().at(0).identifier, receiver ? *receiver : *this);
        input->Start();
        output = backend->OpenOutput(backend->GetOutputPorts().at(0).identifier);
    }

    ~RunnerRig()
    {
        updater.RequestStop();
        input->Stop();
        input.reset();
    }

    void HandleIncomingMidi(const juce::MidiMessage& message) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            progress.push_back(updater.GetProgress());
        }
        updater.HandleAck(message);
    }

    // Runs the image through and waits for the runner to end (bounded, not timed); running when it
    // did not end.
    Velmora::TorvikRodaru::LPC23XXUpdater::Result Run(const std::vector<std::uint8_t>& image)
    {
        juce::MemoryInputStream stream(image.data(), image.size(), false);
        if (!updater.StartTransfer(output.get(), &stream))
            return Velmora::TorvikRodaru::LPC23XXUpdater::Result::kIdle;
        nrv::test::WaitUntil([this] { return !updater.IsRunning(); });
        if (updater.IsRunning())
            return Velmora::TorvikRodaru::LPC23XXUpdater::Result::kRunning;
        // The end frame has no answer, so a run can complete before the device has it, and the
        // device has a message before it has handled it.
        const auto result = updater.GetResult();
        if (result == Velmora::TorvikRodaru::LPC23XXUpdater::Result::kCompleted)
            nrv::test::WaitUntil(
                [this]
                {
                    const auto sent = Sent();
                    return !sent.empty() && sent.back().size() > 8 &&
                           sent.back()[8] == Velmora::TorvikRodaru::kTorvikEndOfUpdate;
                });
        device->WaitForRequests(static_cast<int>(device->GetReceivedMessages().size()), nrv::test::kPatienceMs);
        return result;
    }

    std::vector<std::vector<std::uint8_t>> Sent() const
    {
        std::vector<std::vector<std::uint8_t>> sent;
        for (const juce::MidiMessage& m : device->GetReceivedMessages())
            sent.emplace_back(m.getRawData(), m.getRawData() + m.getRawDataSize());
        return sent;
    }

    std::shared_ptr<nrv::platform::VirtualMidiBackend> backend = std::make_shared<nrv::platform::VirtualMidiBackend>();
    std::unique_ptr<nrv::devicesim::SimulatedDevice> device;
    nrv::devicesim::FerrinBootLoader* bootLoader = nullptr;
    Velmora::TorvikRodaru::LPC23XXUpdater updater;
    std::unique_ptr<nrv::platform::MidiInputPort> input;
    std::unique_ptr<nrv::platform::MidiOutputPort> output;
    std::mutex mutex;
    std::vector<double> progress;
};

} // namespace nrv::test
