#pragma once

#include "platform/MidiBackend.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nrv::platform
{
// In-process MIDI ports for simulated devices. Messages travel whole and unchanged in both
// directions (no parsing, so SysEx data bytes of 0x80 and above or a Note On with velocity 0
// arrive as sent). Messages from a device reach the open input ports on the backend's own input
// thread, never through the message loop, so a reply arrives while the message thread waits.
// Attaching a device is a USB arrival for the backend's USB watches, detaching it a removal.
// Always owned by a std::shared_ptr: open ports and watches keep the backend alive.
class VirtualMidiBackend : public MidiBackend, public std::enable_shared_from_this<VirtualMidiBackend>
{
public:
    // The device side of an attachment. Called on the sending thread while the backend holds its
    // endpoint lock: queue the message and return; never attach or detach from here.
    class DeviceEndpoint
    {
    public:
        virtual void HandleMessageFromHost(int outputPort, const juce::MidiMessage& message) = 0;

    protected:
        ~DeviceEndpoint() = default;
    };

    // The host sees `inputPorts` ports to read from and `outputPorts` ports to write to, named
    // after the device ("Name" for a single port, "Name 1", "Name 2"... otherwise).
    struct DeviceSetup
    {
        std::string name;
        std::optional<UsbId> usb;
        int inputPorts = 1;
        int outputPorts = 1;
    };

    using AttachmentId = int;

    // An answer a device owes to a message it took from the host. A device that answers on a
    // thread of its own takes one in HandleMessageFromHost and releases it (by Release or its
    // destruction) once it has queued the answer with SendFromDevice, or has settled on silence or
    // on answering late on purpose. A device that answers within HandleMessageFromHost needs none.
    // Pulling the device out settles what it owes: it can answer nothing any more.
    class OwedAnswer
    {
    public:
        OwedAnswer() = default;
        OwedAnswer(OwedAnswer&& other) noexcept;
        OwedAnswer& operator=(OwedAnswer&& other) noexcept;
        ~OwedAnswer();
        void Release();

    private:
        friend class VirtualMidiBackend;
        OwedAnswer(std::shared_ptr<VirtualMidiBackend> backend, AttachmentId attachment);

        std::shared_ptr<VirtualMidiBackend> mBackend;
        AttachmentId mAttachment = 0;
    };

    // How long WaitForOwedAnswers waits at most: far past what a loaded machine holds a device's
    // thread back, so only a device that never answers meets it.
    static constexpr std::chrono::milliseconds kOwedAnswerBound{60000};

    explicit VirtualMidiBackend(std::chrono::milliseconds owedAnswerBound = kOwedAnswerBound);
    ~VirtualMidiBackend() override;

    // Adds the device's ports at the end of the port lists and reports a USB arrival.
    AttachmentId AttachDevice(const DeviceSetup& setup, DeviceEndpoint& endpoint);
    // Removes its ports and reports a USB removal; once it returns the endpoint is not called
    // again. Ports the host still holds stay open but carry nothing.
    void DetachDevice(AttachmentId attachment);
    // Queues a message from the device on its `inputPort`-th port; false when detached.
    bool SendFromDevice(AttachmentId attachment, int inputPort, const juce::MidiMessage& message);
    // True once every message queued from devices has been handed to the host's receivers and
    // their calls have returned: a device that answers within the host's send waits for it.
    bool IsIdle() const;
    // Owed by `device` while it is plugged in; a device that is not owes nothing.
    OwedAnswer OweAnswer(const DeviceEndpoint& device);
    // Until no answer is owed and IsIdle holds, at most the bound given at construction (false
    // then); at once on the input thread, which would wait for its own delivery.
    bool WaitForOwedAnswers() override;

    std::vector<MidiPortInfo> GetInputPorts() override;
    std::vector<MidiPortInfo> GetOutputPorts() override;
    std::unique_ptr<MidiInputPort> OpenInput(const std::string& identifier, MidiInputReceiver& receiver) override;
    std::unique_ptr<MidiOutputPort> OpenOutput(const std::string& identifier) override;
    std::unique_ptr<UsbWatch> CreateUsbWatch() override;

private:
    class InputPort;
    class OutputPort;
    class Watch;

    struct Attachment
    {
        AttachmentId id = 0;
        DeviceSetup setup;
        DeviceEndpoint* endpoint = nullptr;
    };

    struct Pending
    {
        AttachmentId attachment;
        int port;
        juce::MidiMessage message;
    };

    std::vector<MidiPortInfo> ListPorts(bool inputs) const; // under mMutex
    void DeliverFromHost(AttachmentId attachment, int outputPort, const juce::MidiMessage& message);
    void InputThreadLoop();
    void RemoveInput(InputPort* port);
    void RemoveWatch(Watch* watch);

    // Attachments, open input ports and started watches.
    mutable std::mutex mMutex;
    std::vector<Attachment> mAttachments;
    AttachmentId mNextAttachment = 1;
    std::vector<InputPort*> mInputs;
    std::vector<Watch*> mWatches;

    // Held while an endpoint is called, so that detaching waits for a call in progress.
    std::mutex mEndpointMutex;
    // Held while receivers are called, so that stopping an input waits for a delivery in progress
    // (recursive: a receiver may stop a port from inside its call).
    std::recursive_mutex mDeliveryMutex;

    mutable std::mutex mQueueMutex;
    std::condition_variable mQueueChanged;
    std::deque<Pending> mQueue;
    bool mDelivering = false; // a message taken from the queue is being handed over
    std::map<AttachmentId, int> mOwedAnswers; // by the plugged-in devices that owe them
    std::condition_variable mSettled;         // no answer owed, nothing queued or being handed over
    const std::chrono::milliseconds mOwedAnswerBound;
    bool mStopping = false;
    std::thread mInputThread;
};
} // namespace nrv::platform
