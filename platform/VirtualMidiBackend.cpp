/*
 * Connects simulated MIDI devices to the host inside one process. Host messages go through
 * DeliverFromHost to the device on the sender's thread; device messages are queued by
 * SendFromDevice, and one input thread hands them to the started input ports. Each Watch has its
 * own thread and queue for arrivals and removals. Where locks nest, mEndpointMutex or
 * mDeliveryMutex comes before mMutex, and mMutex before mQueueMutex or a watch's own lock; another
 * order can deadlock. mQueueMutex also guards the counts of owed answers, which WaitForOwedAnswers
 * checks together with the queue.
 */
#include "platform/VirtualMidiBackend.h"

#include <algorithm>
#include <atomic>

namespace nrv::platform
{
namespace
{
std::string PortName(const VirtualMidiBackend::DeviceSetup& setup, int count, int k)
{
    return count == 1 ? setup.name : setup.name + " " + std::to_string(k + 1);
}

std::string PortIdentifier(int attachment, bool input, int k)
{
    // The first input of attachment 3 is "virtual:3:in:0". Attachment ids come from a rising
    // counter, so an identifier kept from an unplugged device matches no later one.
    return "virtual:" + std::to_string(attachment) + (input ? ":in:" : ":out:") + std::to_string(k);
}
} // namespace

// OpenInput registers the port in the backend's mInputs as a raw pointer, and the destructor takes
// it out. The receiver is held by reference, so it must outlive the port.
class VirtualMidiBackend::InputPort : public MidiInputPort
{
public:
    InputPort(std::shared_ptr<VirtualMidiBackend> backend, MidiPortInfo info, AttachmentId attachment, int port,
              MidiInputReceiver& receiver)
        : mBackend(std::move(backend))
        , mInfo(std::move(info))
        , mAttachment(attachment)
        , mPort(port)
        , mReceiver(receiver)
    {
    }

    // Destroyed on another thread than the input thread, the port first waits in RemoveInput for a
    // delivery in progress, so no call to the receiver is left running.
    ~InputPort() override { mBackend->RemoveInput(this); }

    void Start() override
    {
        std::lock_guard<std::mutex> lock(mBackend->mMutex);
        mStarted = true;
    }

    void Stop() override
    {
        // Taken before mMutex, in the order the input thread uses. Once Stop returns on another
        // thread, no call through this port is running; inside a receiver's own call the recursive
        // lock is simply taken again.
        std::lock_guard<std::recursive_mutex> delivery(mBackend->mDeliveryMutex);
        std::lock_guard<std::mutex> lock(mBackend->mMutex);
        mStarted = false;
    }

    std::string GetName() const override { return mInfo.name; }
    std::string GetIdentifier() const override { return mInfo.identifier; }

    const std::shared_ptr<VirtualMidiBackend> mBackend;
    const MidiPortInfo mInfo;
    const AttachmentId mAttachment;
    const int mPort;
    MidiInputReceiver& mReceiver;
    bool mStarted = false; // under the backend's mMutex
};

class VirtualMidiBackend::OutputPort : public MidiOutputPort
{
public:
    OutputPort(std::shared_ptr<VirtualMidiBackend> backend, MidiPortInfo info, AttachmentId attachment, int port)
        : mBackend(std::move(backend))
        , mInfo(std::move(info))
        , mAttachment(attachment)
        , mPort(port)
    {
    }

    void Send(const juce::MidiMessage& message) override { mBackend->DeliverFromHost(mAttachment, mPort, message); }
    std::string GetName() const override { return mInfo.name; }
    std::string GetIdentifier() const override { return mInfo.identifier; }

private:
    const std::shared_ptr<VirtualMidiBackend> mBackend;
    const MidiPortInfo mInfo;
    const AttachmentId mAttachment;
    const int mPort;
};

// Reports attachments on a thread of its own, as a platform watch reports plugged devices.
class VirtualMidiBackend::Watch : public UsbWatch
{
public:
    explicit Watch(std::shared_ptr<VirtualMidiBackend> backend)
        : mBackend(std::move(backend))
    {
    }

    ~Watch() override { Stop(); }

    void Start(Events& events) override
    {
        if (mThread.joinable())
            return;
        // Set before the thread starts, because Loop reads mEvents without a lock; clearing
        // mStopping lets a stopped watch start again.
        mEvents = &events;
        mStopping = false;
        mThread = std::thread([this] { Loop(); });
        std::lock_guard<std::mutex> lock(mBackend->mMutex);
        mBackend->mWatches.push_back(this);
    }

    void Stop() override
    {
        if (!mThread.joinable())
            return;
        // Leaving the backend's list comes first: Report runs under the backend's mMutex, so no
        // new event can arrive after this call.
        mBackend->RemoveWatch(this);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
        }
        mChanged.notify_all();
        // The thread must have ended before mQueue is cleared without a lock; events not yet
        // handed over are dropped.
        mThread.join();
        mQueue.clear();
    }

    std::vector<UsbId> ListPresentDevices() override
    {
        std::vector<UsbId> present;
        std::lock_guard<std::mutex> lock(mBackend->mMutex);
        for (const Attachment& attachment : mBackend->mAttachments)
            if (attachment.setup.usb)
                present.push_back(*attachment.setup.usb);
        return present;
    }

    void Report(UsbId device, bool arrived)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQueue.push_back({device, arrived});
        }
        mChanged.notify_all();
    }

private:
    void Loop()
    {
        for (;;)
        {
            std::pair<UsbId, bool> event;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mChanged.wait(lock, [this] { return mStopping || !mQueue.empty(); });
                if (mStopping)
                    return;
                event = mQueue.front();
                mQueue.pop_front();
            }
            // No lock is held here, so a callback may call back into the backend, for instance to
            // list ports.
            if (event.second)
                mEvents->UsbDeviceArrived(event.first);
            else
                mEvents->UsbDeviceRemoved(event.first);
        }
    }

    const std::shared_ptr<VirtualMidiBackend> mBackend;
    Events* mEvents = nullptr;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::pair<UsbId, bool>> mQueue;
    bool mStopping = false;
};

// The thread is the last member to be built, so the mutexes, the queue and the flags it uses
// already exist when it starts.
VirtualMidiBackend::VirtualMidiBackend(std::chrono::milliseconds owedAnswerBound)
    : mOwedAnswerBound(owedAnswerBound)
    , mInputThread([this] { InputThreadLoop(); })
{
}

VirtualMidiBackend::~VirtualMidiBackend()
{
    {
        // The flag changes under the queue's lock so that the input thread can't miss the wake-up
        // between its check and its wait. Messages still queued are dropped.
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mStopping = true;
    }
    mQueueChanged.notify_all();
    mInputThread.join();
}

VirtualMidiBackend::AttachmentId VirtualMidiBackend::AttachDevice(const DeviceSetup& setup, DeviceEndpoint& endpoint)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const AttachmentId id = mNextAttachment++;
    mAttachments.push_back({id, setup, &endpoint});
    if (setup.usb)
        for (Watch* watch : mWatches)
            watch->Report(*setup.usb, true);
    return id;
}

void VirtualMidiBackend::DetachDevice(AttachmentId attachment)
{
    // Waits for an endpoint call in progress, which is why detaching from inside
    // HandleMessageFromHost would deadlock.
    std::lock_guard<std::mutex> endpointLock(mEndpointMutex);
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = std::find_if(mAttachments.begin(), mAttachments.end(),
                                    [&](const Attachment& entry) { return entry.id == attachment; });
    if (found == mAttachments.end())
        return;
    const std::optional<UsbId> usb = found->setup.usb;
    mAttachments.erase(found);
    {
        std::lock_guard<std::mutex> queueLock(mQueueMutex);
        // WaitForOwedAnswers tests this map for emptiness, so dropping the entry lets a waiting
        // thread go on without this device's answer.
        mOwedAnswers.erase(attachment);
    }
    mSettled.notify_all();
    if (usb)
        for (Watch* watch : mWatches)
            watch->Report(*usb, false);
}

bool VirtualMidiBackend::SendFromDevice(AttachmentId attachment, int inputPort, const juce::MidiMessage& message)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto found = std::find_if(mAttachments.begin(), mAttachments.end(),
                                        [&](const Attachment& entry) { return entry.id == attachment; });
        if (found == mAttachments.end() || inputPort < 0 || inputPort >= found->setup.inputPorts)
            return false;
    }
    {
        std::lock_guard<std::mutex> lock(mQueueMutex);
        mQueue.push_back({attachment, inputPort, message});
    }
    mQueueChanged.notify_all();
    return true;
}

std::vector<MidiPortInfo> VirtualMidiBackend::ListPorts(bool inputs) const
{
    std::vector<MidiPortInfo> ports;
    for (const Attachment& attachment : mAttachments)
    {
        const int count = inputs ? attachment.setup.inputPorts : attachment.setup.outputPorts;
        // The first field is a running position over all devices: after one device with two ports,
        // the next device's first port has position 2.
        for (int k = 0; k < count; ++k)
            ports.push_back({static_cast<int>(ports.size()), PortName(attachment.setup, count, k),
                             PortIdentifier(attachment.id, inputs, k), attachment.setup.usb});
    }
    return ports;
}

std::vector<MidiPortInfo> VirtualMidiBackend::GetInputPorts()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return ListPorts(true);
}

std::vector<MidiPortInfo> VirtualMidiBackend::GetOutputPorts()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return ListPorts(false);
}

std::unique_ptr<MidiInputPort> VirtualMidiBackend::OpenInput(const std::string& identifier, MidiInputReceiver& receiver)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Identifiers are rebuilt and compared rather than parsed, so a malformed one or one of an
    // unplugged device just matches nothing.
    for (const Attachment& attachment : mAttachments)
        for (int k = 0; k < attachment.setup.inputPorts; ++k)
            if (PortIdentifier(attachment.id, true, k) == identifier)
            {
                auto port = std::make_unique<InputPort>(
                    shared_from_this(),
                    MidiPortInfo{-1, PortName(attachment.setup, attachment.setup.inputPorts, k), identifier,
                                 attachment.setup.usb},
                    attachment.id, k, receiver);
                mInputs.push_back(port.get());
                return port;
            }
    return nullptr;
}

std::unique_ptr<MidiOutputPort> VirtualMidiBackend::OpenOutput(const std::string& identifier)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const Attachment& attachment : mAttachments)
        for (int k = 0; k < attachment.setup.outputPorts; ++k)
            if (PortIdentifier(attachment.id, false, k) == identifier)
                return std::make_unique<OutputPort>(
                    shared_from_this(),
                    MidiPortInfo{-1, PortName(attachment.setup, attachment.setup.outputPorts, k), identifier,
                                 attachment.setup.usb},
                    attachment.id, k);
    return nullptr;
}

std::unique_ptr<UsbWatch> VirtualMidiBackend::CreateUsbWatch()
{
    return std::make_unique<Watch>(shared_from_this());
}

void VirtualMidiBackend::DeliverFromHost(AttachmentId attachment, int outputPort, const juce::MidiMessage& message)
{
    // Held through the endpoint's call, so DetachDevice can't return while the endpoint is in use.
    // mMutex covers just the lookup: HandleMessageFromHost may call SendFromDevice or OweAnswer,
    // which lock it themselves.
    std::lock_guard<std::mutex> endpointLock(mEndpointMutex);
    DeviceEndpoint* endpoint = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (const Attachment& entry : mAttachments)
            if (entry.id == attachment)
                endpoint = entry.endpoint;
    }
    // An unplugged device takes nothing; the message is lost as on a real cable.
    if (endpoint != nullptr)
        endpoint->HandleMessageFromHost(outputPort, message);
}

void VirtualMidiBackend::InputThreadLoop()
{
    for (;;)
    {
        // Built by move construction: JUCE 7.0.5's move assignment of MidiMessage leaks.
        std::optional<Pending> pending;
        {
            std::unique_lock<std::mutex> lock(mQueueMutex);
            mQueueChanged.wait(lock, [this] { return mStopping || !mQueue.empty(); });
            if (mStopping)
                return;
            pending.emplace(std::move(mQueue.front()));
            mQueue.pop_front();
            // Set under the same lock as the pop, so that IsIdle can't see an empty queue while
            // the message is still on its way.
            mDelivering = true;
        }
        {
            std::lock_guard<std::recursive_mutex> delivery(mDeliveryMutex);
            // A copy of the matching ports, as receivers may open or close ports and so change
            // mInputs during the calls.
            std::vector<InputPort*> targets;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                for (InputPort* port : mInputs)
                    if (port->mAttachment == pending->attachment && port->mPort == pending->port)
                        targets.push_back(port);
            }
            for (InputPort* port : targets)
            {
                // A receiver may have stopped or closed another target during this delivery.
                bool live = false;
                {
                    std::lock_guard<std::mutex> lock(mMutex);
                    // The search comes first: a closed port's pointer may dangle, and && reads
                    // mStarted only once the pointer was found in the list. mMutex is released
                    // again before the receiver is called, so the receiver can use the backend.
                    live = std::find(mInputs.begin(), mInputs.end(), port) != mInputs.end() && port->mStarted;
                }
                if (live)
                    port->mReceiver.HandleIncomingMidi(pending->message);
            }
        }
        {
            std::lock_guard<std::mutex> lock(mQueueMutex);
            mDelivering = false;
        }
        mSettled.notify_all();
    }
}

bool VirtualMidiBackend::IsIdle() const
{
    std::lock_guard<std::mutex> lock(mQueueMutex);
    return mQueue.empty() && !mDelivering;
}

VirtualMidiBackend::OwedAnswer VirtualMidiBackend::OweAnswer(const DeviceEndpoint& device)
{
    // Under the attachments' lock, so that the device is not pulled out between the look and the
    // count.
    std::lock_guard<std::mutex> lock(mMutex);
    // Searched from the end, so an endpoint attached more than once owes through its latest
    // attachment.
    const auto found = std::find_if(mAttachments.rbegin(), mAttachments.rend(),
                                    [&](const Attachment& entry) { return entry.endpoint == &device; });
    if (found == mAttachments.rend())
        return OwedAnswer();
    {
        std::lock_guard<std::mutex> queueLock(mQueueMutex);
        ++mOwedAnswers[found->id];
    }
    return OwedAnswer(shared_from_this(), found->id);
}

bool VirtualMidiBackend::WaitForOwedAnswers()
{
    if (std::this_thread::get_id() == mInputThread.get_id())
        return true;
    std::unique_lock<std::mutex> lock(mQueueMutex);
    // Having no debt left is not enough: a device queues its answer and then releases the debt, so
    // the answer may still be in mQueue or on its way to a receiver.
    return mSettled.wait_for(lock, mOwedAnswerBound,
                             [this] { return mOwedAnswers.empty() && mQueue.empty() && !mDelivering; });
}

VirtualMidiBackend::OwedAnswer::OwedAnswer(std::shared_ptr<VirtualMidiBackend> backend, AttachmentId attachment)
    : mBackend(std::move(backend))
    , mAttachment(attachment)
{
}

// A moved-from shared_ptr is empty, so the source's Release does nothing and the debt is settled
// once.
VirtualMidiBackend::OwedAnswer::OwedAnswer(OwedAnswer&& other) noexcept
    : mBackend(std::move(other.mBackend))
    , mAttachment(other.mAttachment)
{
}

VirtualMidiBackend::OwedAnswer& VirtualMidiBackend::OwedAnswer::operator=(OwedAnswer&& other) noexcept
{
    if (this != &other)
    {
        // The debt held so far is settled before the other is taken over; the self-check above
        // keeps self-assignment from settling it early.
        Release();
        mBackend = std::move(other.mBackend);
        mAttachment = other.mAttachment;
    }
    return *this;
}

VirtualMidiBackend::OwedAnswer::~OwedAnswer()
{
    Release();
}

void VirtualMidiBackend::OwedAnswer::Release()
{
    if (!mBackend)
        return;
    {
        // Nothing to settle when the device was pulled out meanwhile.
        std::lock_guard<std::mutex> lock(mBackend->mQueueMutex);
        // Two debts of attachment 3 go from 2 to 1, and the second release erases the entry, since
        // waiting threads look for an empty map.
        const auto owed = mBackend->mOwedAnswers.find(mAttachment);
        if (owed != mBackend->mOwedAnswers.end() && --owed->second == 0)
            mBackend->mOwedAnswers.erase(owed);
    }
    // Notified before the reset, because mSettled belongs to the backend and this may be its last
    // reference. The emptied pointer makes a second Release do nothing.
    mBackend->mSettled.notify_all();
    mBackend.reset();
}

void VirtualMidiBackend::RemoveInput(InputPort* port)
{
    std::lock_guard<std::recursive_mutex> delivery(mDeliveryMutex);
    std::lock_guard<std::mutex> lock(mMutex);
    mInputs.erase(std::remove(mInputs.begin(), mInputs.end(), port), mInputs.end());
}

void VirtualMidiBackend::RemoveWatch(Watch* watch)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mWatches.erase(std::remove(mWatches.begin(), mWatches.end(), watch), mWatches.end());
}
} // namespace nrv::platform
