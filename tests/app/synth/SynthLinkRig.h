#pragma once

// The link against a simulated synthesizer on the virtual ports: the host's input calls the
// request matcher and then the template dispatch, as the hardware handler's incoming path does.

#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/devicesim/SynthesizerPersonality.h"

#include <memory>
#include <string>

namespace nrv::test
{
// The link's waits for an answer, made long: a loaded machine can hold the simulated synthesizer's
// thread back for seconds, and every wait ends as soon as its answer is there. Tests of silence
// shorten the waits they run into.
inline Velmora::TorvikRodaru::TorvikLinkTiming PatientLinkTiming()
{
    Velmora::TorvikRodaru::TorvikLinkTiming timing;
    timing.requestSliceMs = 5;
    timing.requestSlices = 6000;
    timing.templateSilenceMs = 30000;
    return timing;
}

class SynthLinkRig final : public nrv::platform::MidiInputReceiver
{
public:
    // Another receiver may take the host's input instead of the link.
    explicit SynthLinkRig(const std::string& model = "Quandor", nrv::platform::MidiInputReceiver* receiver = nullptr)
    {
        Velmora::TorvikRodaru::TorvikModelSettings::GetInstance()->SelectModel(model);
        devicesim::SimulatedDevice::Config config;
        config.name = model;
        config.identity = *devicesim::SynthesizerPersonality::IdentityOf(model, {1, 2, 0, 0});
        device = std::make_unique<devicesim::SimulatedDevice>(backend, config);
        auto personality = std::make_unique<devicesim::SynthesizerPersonality>(
            *devicesim::SynthesizerPersonality::ProductByteOf(model));
        synth = personality.get();
        device->AddPersonality(std::move(personality));
        device->Plug();
        input = backend->OpenInput(backend->GetInputPorts().at(0).identifier, receiver ? *receiver : *this);
        input->Start();
        output = backend->OpenOutput(backend->GetOutputPorts().at(0).identifier);
    }

    ~SynthLinkRig()
    {
        input->Stop();
        input.reset();
        output.reset();
        device.reset();
    }

    SynthLinkRig(const SynthLinkRig&) = delete;
    SynthLinkRig& operator=(const SynthLinkRig&) = delete;

    void HandleIncomingMidi(const juce::MidiMessage& message) override
    {
        Velmora::TorvikRodaru::TorvikTransfer::HandleIncomingReply(message);
        Velmora::TorvikRodaru::TorvikTransfer::DispatchToTemplateTransfers(message);
    }

    // What the host sent, as bytes.
    std::vector<std::vector<std::uint8_t>> Sent() const
    {
        std::vector<std::vector<std::uint8_t>> sent;
        for (const juce::MidiMessage& message : device->GetReceivedMessages())
            sent.emplace_back(message.getRawData(), message.getRawData() + message.getRawDataSize());
        return sent;
    }

    std::shared_ptr<nrv::platform::VirtualMidiBackend> backend = std::make_shared<nrv::platform::VirtualMidiBackend>();
    std::unique_ptr<devicesim::SimulatedDevice> device;
    devicesim::SynthesizerPersonality* synth = nullptr;
    std::unique_ptr<nrv::platform::MidiInputPort> input;
    std::unique_ptr<nrv::platform::MidiOutputPort> output;
};
} // namespace nrv::test
