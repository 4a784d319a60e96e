/*
 * Adapts JUCE's MIDI device classes to the program's backend interface. Callers list the ports,
 * then pass a listed identifier back to open one; a port that cannot be opened comes back as null.
 * An opened input hands each message straight to the caller's receiver, while an output sends from
 * the thread that calls it. The backend keeps nothing but the proc root, so each listing asks JUCE
 * afresh.
 */
#include "platform/AlsaMidiBackend.h"

#include "platform/LibusbWatch.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace nrv::platform
{
namespace
{
class AlsaInputPort : public MidiInputPort, private juce::MidiInputCallback
{
public:
    explicit AlsaInputPort(MidiInputReceiver& receiver)
        : mReceiver(receiver)
    {
    }

    ~AlsaInputPort() override
    {
        // JUCE's stop waits for the input thread to leave the callback.
        mInput.reset();
    }

    bool Open(const std::string& identifier)
    {
        // JUCE keeps `this` as the callback, so the port must already be at its final address;
        // OpenInput therefore creates it on the heap first.
        mInput = juce::MidiInput::openDevice(juce::String(identifier), this);
        return mInput != nullptr;
    }

    // This and the methods below use mInput unchecked, which holds because OpenInput gives out a
    // port only after Open succeeded.
    void Start() override { mInput->start(); }
    void Stop() override { mInput->stop(); }
    std::string GetName() const override { return mInput->getName().toStdString(); }
    std::string GetIdentifier() const override { return mInput->getIdentifier().toStdString(); }

private:
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        mReceiver.HandleIncomingMidi(message);
    }

    // Not owned: the receiver must outlive the port, as messages can arrive until mInput is gone.
    MidiInputReceiver& mReceiver;
    std::unique_ptr<juce::MidiInput> mInput;
};

class AlsaOutputPort : public MidiOutputPort
{
public:
    explicit AlsaOutputPort(std::unique_ptr<juce::MidiOutput> output)
        : mOutput(std::move(output))
    {
    }

    void Send(const juce::MidiMessage& message) override { mOutput->sendMessageNow(message); }
    std::string GetName() const override { return mOutput->getName().toStdString(); }
    std::string GetIdentifier() const override { return mOutput->getIdentifier().toStdString(); }

private:
    std::unique_ptr<juce::MidiOutput> mOutput;
};

class AlsaMidiBackend : public MidiBackend
{
public:
    explicit AlsaMidiBackend(std::string procRoot)
        : mProcRoot(std::move(procRoot))
    {
    }

    std::vector<MidiPortInfo> GetInputPorts() override { return Describe(juce::MidiInput::getAvailableDevices()); }
    std::vector<MidiPortInfo> GetOutputPorts() override { return Describe(juce::MidiOutput::getAvailableDevices()); }

    std::unique_ptr<MidiInputPort> OpenInput(const std::string& identifier, MidiInputReceiver& receiver) override
    {
        auto port = std::make_unique<AlsaInputPort>(receiver);
        if (!port->Open(identifier))
            return nullptr;
        return port;
    }

    std::unique_ptr<MidiOutputPort> OpenOutput(const std::string& identifier) override
    {
        auto output = juce::MidiOutput::openDevice(juce::String(identifier));
        // AlsaOutputPort never checks its output, so a failed open has to stop here.
        if (output == nullptr)
            return nullptr;
        return std::make_unique<AlsaOutputPort>(std::move(output));
    }

    std::unique_ptr<UsbWatch> CreateUsbWatch() override { return CreateLibusbWatch(); }

private:
    std::vector<MidiPortInfo> Describe(const juce::Array<juce::MidiDeviceInfo>& devices) const
    {
        std::vector<MidiPortInfo> ports;
        for (int i = 0; i < devices.size(); ++i)
        {
            const std::string identifier = devices[i].identifier.toStdString();
            // The index is only the place in this listing: with two devices they get 0 and 1, and
            // inputs and outputs count separately. Opening goes by identifier instead.
            ports.push_back(
                {i, devices[i].name.toStdString(), identifier, UsbIdOfSequencerPort(mProcRoot, identifier)});
        }
        return ports;
    }

    const std::string mProcRoot;
};
} // namespace

std::shared_ptr<MidiBackend> CreateAlsaMidiBackend(const std::string& procRoot)
{
    return std::make_shared<AlsaMidiBackend>(procRoot);
}
} // namespace nrv::platform
