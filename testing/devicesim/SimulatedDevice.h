#pragma once

#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/IdentityPersonality.h"
#include "testing/devicesim/Personality.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace nrv::devicesim
{
// Misbehaviour applied to the answers of the device's personalities.
struct Faults
{
    bool noReply = false;        // every request goes unanswered
    int silentRequests = 0;      // the first N requests go unanswered, later ones are answered
    int replyDelayMs = 0;        // each answer waits this long first
    int corruptByteIndex = -1;   // this byte of every reply message is altered (low bit flipped)
    int unplugAfterReplies = -1; // after this many reply messages the device is pulled out instead
    // The device's thread is held back this long before it takes the host's message number
    // `heldBackMessage` (from 0, counted from when the faults are set), as a loaded machine holds
    // it back: unlike a reply delay, the device is not slow, its answer is only late.
    int heldBackMessage = -1;
    int heldBackMs = 0;
};

// A USB-MIDI device on the virtual backend. It answers requests on a thread of its own,
// through its personalities; the identity personality is always the first.
class SimulatedDevice : private nrv::platform::VirtualMidiBackend::DeviceEndpoint
{
public:
    struct Config
    {
        std::string name = "Simulated Device";
        nrv::platform::UsbId usb;
        int inputPorts = 1;  // ports the host reads from
        int outputPorts = 1; // ports the host writes to
        DeviceIdentity identity;
    };

    // The identity comes from the caller; DescribedDevices.h builds it from a description.
    SimulatedDevice(std::shared_ptr<nrv::platform::VirtualMidiBackend> backend, Config config);
    // Unplugs the device and ends its thread.
    ~SimulatedDevice();

    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    // Plugging in is a USB arrival on the backend, pulling out a removal.
    void Plug();
    void Unplug();
    bool IsPlugged() const;

    // Asked after the personalities added before it.
    void AddPersonality(std::unique_ptr<Personality> personality);
    // Answers identity requests with a new identity from now on, or leaves them unanswered (none),
    // as a device does while it restarts.
    void SetIdentity(const std::optional<DeviceIdentity>& identity);
    // Puts another identity answerer in the identity's place (for identities that change by themselves).
    void SetIdentityPersonality(std::unique_ptr<Personality> personality);
    // Replaces the fault settings and restarts their request and reply counts.
    void SetFaults(const Faults& faults);

    // Messages the device sends by itself, as when a control is moved. False when unplugged.
    bool SendControlChange(int channel, int controller, int value, int port = 0);
    bool Emit(const juce::MidiMessage& message, int port = 0);

    // Every message the host sent, in order, and how many of them were requests.
    std::vector<juce::MidiMessage> GetReceivedMessages() const;
    int GetRequestCount() const;
    // Waits until at least `count` requests have been handled (answered or not).
    bool WaitForRequests(int count, int timeoutMs) const;

    const Config& GetConfig() const { return mConfig; }

private:
    using OwedAnswer = nrv::platform::VirtualMidiBackend::OwedAnswer;

    struct Incoming
    {
        int port;
        juce::MidiMessage message;
        OwedAnswer owed; // released once the device is done with it
    };

    void HandleMessageFromHost(int outputPort, const juce::MidiMessage& message) override;
    void ThreadLoop();
    void Answer(Incoming& incoming, const std::vector<juce::MidiMessage>& replies);
    // A slow device's reply delay counts against the host's deadline, and so does the wait of
    // every message behind it: while it lasts the device owes no answer.
    void SetSlow(bool slow);
    bool SendToHost(const juce::MidiMessage& message, int port);
    bool WaitOrStop(int milliseconds);

    const std::shared_ptr<nrv::platform::VirtualMidiBackend> mBackend;
    const Config mConfig;

    mutable std::mutex mPlugMutex;
    std::optional<nrv::platform::VirtualMidiBackend::AttachmentId> mAttachment;

    std::mutex mPersonalityMutex;
    std::vector<std::unique_ptr<Personality>> mPersonalities;

    // Queue from the host, fault settings and counters.
    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    std::deque<Incoming> mQueue;
    std::vector<juce::MidiMessage> mReceived;
    Faults mFaults;
    int mRequests = 0;
    int mFaultRequests = 0;
    int mRepliesSent = 0;
    int mMessagesTaken = 0; // since the faults were set
    bool mSlow = false;     // in a reply delay
    bool mStopping = false;
    std::thread mThread;
};
} // namespace nrv::devicesim
