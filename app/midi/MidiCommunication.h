#pragma once

#include "app/core/Singleton.h"
#include "app/midi/MidiTraffic.h"
#include "app/midi/UsbMidiDeviceManager.h"
#include "platform/MidiBackend.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace nrv
{
// Owner of the current device's MIDI input and output port, on the selected MIDI backend. Opens
// and confirms the device by the identity exchange, opens a boot-loader for a burn, sends hex
// text, messages and byte blocks (each followed by a 2 ms pause), and posts every message sent or
// received to its listeners (MidiTraffic.h); a message sent is posted before it leaves, so its reply
// follows it.
//
// Received SysEx (other than MIDI Machine Control) goes to the current protocol at once on the
// input thread, so that a reply reaches a request blocking the message thread. Everything else
// is queued and handed to the protocol as one batch on the message thread, 20 ms after the last
// message arrived.
class MidiCommunication : public juce::MidiInputCallback,
                          public juce::Timer,
                          public CSingleton<MidiCommunication>,
                          private platform::MidiInputReceiver
{
public:
    static constexpr int kSent = 0;
    static constexpr int kReceived = 1;
    static constexpr int kHandOverMs = 20;
    static constexpr int kSendPauseMs = 2;

    // One message sent or received, as each listener receives it.
    using MidiComMessage = MidiTraffic::MidiComMessage;

    static void DeleteInstance() { ReleaseInstance(); }
    // The instance when one exists; never creates it.
    static MidiCommunication* GetExistingInstance() { return sHolder.instance.load(std::memory_order_acquire); }

    // Registers the device catalogue with the USB device manager, with every described pair; the
    // devices present now are marked connected before the constructor returns.
    MidiCommunication();
    ~MidiCommunication() override;

    MidiCommunication(const MidiCommunication&) = delete;
    MidiCommunication& operator=(const MidiCommunication&) = delete;

    // Empty on success, else the text to show. Ports stay open only on success.
    juce::String OpenDevice(bool acceptUpdateOnlyMembers, bool openWithoutIdentity);
    // Opens the first pair of the first product id whose two ports open, without identity check,
    // with input to `callback` (its source argument is null). Nothing is posted until CloseDevice.
    juce::String OpenDeviceForBurn(int vendorId, const std::vector<int>& productIds, juce::MidiInputCallback* callback);
    void CloseDevice();
    bool IsOpen() const;
    bool HoldsInputPort() const;
    bool HoldsOutputPort() const;

    void Send(const juce::String& hex);
    void SendMessageNow(const juce::MidiMessage& message);
    void SendBytes(const void* data, int size);
    // Until the answers that simulated devices owe to what was sent have arrived, within the
    // backend's bound (at once for real devices).
    void WaitForOwedAnswers() { mBackend->WaitForOwedAnswers(); }

    // Message thread, before ports are opened.
    void AddListener(juce::MessageListener* listener);
    void RemoveListener(juce::MessageListener* listener);
    // Any thread: the listeners receive it on the message thread, after every message posted
    // before it.
    void PostToListeners(const juce::MidiMessage& message, int direction);

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void timerCallback() override;

private:
    // Hands burn input to a juce::MidiInputCallback.
    class BurnReceiver : public platform::MidiInputReceiver
    {
    public:
        explicit BurnReceiver(juce::MidiInputCallback* callback)
            : mCallback(callback)
        {
        }
        void HandleIncomingMidi(const juce::MidiMessage& message) override
        {
            if (mCallback != nullptr)
                mCallback->handleIncomingMidiMessage(nullptr, message);
        }

    private:
        juce::MidiInputCallback* const mCallback;
    };

    void HandleIncomingMidi(const juce::MidiMessage& message) override;

    // Opens the pair's ports, each replacing the one held; true when both are held.
    bool OpenPair(const UsbMidiDeviceManager::PortPair& pair, platform::MidiInputReceiver& receiver);
    void ReleasePorts();
    void StartInput();
    juce::String HeldPortNames();
    bool SendWhenOpen(const juce::MidiMessage& message);

    const std::shared_ptr<platform::MidiBackend> mBackend;

    // Guards the two ports; never held while a port is destroyed, so a delivery in progress can
    // still send.
    mutable std::mutex mPortMutex;
    std::unique_ptr<platform::MidiInputPort> mInput;
    std::unique_ptr<platform::MidiOutputPort> mOutput;
    std::unique_ptr<BurnReceiver> mBurnReceiver;
    std::atomic<bool> mBurnMode{false};

    std::mutex mQueueMutex;
    std::vector<juce::MidiMessage> mQueue;
    std::chrono::steady_clock::time_point mLastArrival;

    MidiTraffic mTraffic;
};
} // namespace nrv
