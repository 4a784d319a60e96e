/*
 * Plays a USB-MIDI device whose answers come from a worker thread. The backend hands a host
 * message to HandleMessageFromHost, which queues it; ThreadLoop takes it out, offers it to the
 * personalities in order, and Answer sends what they produced, bent by the fault settings. Three
 * mutexes split the state: one for the attachment, one for the personalities, and mMutex for the
 * queue, faults and counters. The one condition variable serves both the worker and callers of
 * WaitForRequests, which is why changes are announced with notify_all.
 */
#include "testing/devicesim/SimulatedDevice.h"

#include <chrono>

namespace nrv::devicesim
{
SimulatedDevice::SimulatedDevice(std::shared_ptr<nrv::platform::VirtualMidiBackend> backend, Config config)
    : mBackend(std::move(backend))
    , mConfig(std::move(config))
{
    // The identity answerer goes in before the thread starts and stays at the front, the place
    // that SetIdentity and SetIdentityPersonality overwrite.
    mPersonalities.push_back(std::make_unique<IdentityPersonality>(mConfig.identity));
    mThread = std::thread([this] { ThreadLoop(); });
}

SimulatedDevice::~SimulatedDevice()
{
    Unplug();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Set under the mutex, so the worker cannot test the flag, miss the change and then sleep
        // through the notification.
        mStopping = true;
    }
    mChanged.notify_all();
    mThread.join();
}

void SimulatedDevice::Plug()
{
    std::lock_guard<std::mutex> lock(mPlugMutex);
    if (mAttachment)
        return;
    mAttachment = mBackend->AttachDevice({mConfig.name, mConfig.usb, mConfig.inputPorts, mConfig.outputPorts}, *this);
}

void SimulatedDevice::Unplug()
{
    std::lock_guard<std::mutex> lock(mPlugMutex);
    if (!mAttachment)
        return;
    mBackend->DetachDevice(*mAttachment);
    mAttachment.reset();
}

bool SimulatedDevice::IsPlugged() const
{
    std::lock_guard<std::mutex> lock(mPlugMutex);
    return mAttachment.has_value();
}

void SimulatedDevice::AddPersonality(std::unique_ptr<Personality> personality)
{
    // The worker holds this mutex while a personality handles a request, so a call from inside
    // HandleRequest would lock it twice.
    std::lock_guard<std::mutex> lock(mPersonalityMutex);
    mPersonalities.push_back(std::move(personality));
}

namespace
{
// Takes identity requests and says nothing.
class SilentIdentity : public Personality
{
public:
    bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>&) override
    {
        const std::uint8_t* data = request.getRawData();
        // The device id in data[2] is not compared. Returning true without a reply keeps later
        // personalities from seeing the request and still lets it be counted.
        return request.getRawDataSize() == 6 && data[0] == 0xf0 && data[1] == 0x7e && data[3] == 0x06 &&
               data[4] == 0x01 && data[5] == 0xf7;
    }
};
} // namespace

void SimulatedDevice::SetIdentity(const std::optional<DeviceIdentity>& identity)
{
    std::lock_guard<std::mutex> lock(mPersonalityMutex);
    if (identity)
        mPersonalities.front() = std::make_unique<IdentityPersonality>(*identity);
    else
        mPersonalities.front() = std::make_unique<SilentIdentity>();
}

void SimulatedDevice::SetIdentityPersonality(std::unique_ptr<Personality> personality)
{
    std::lock_guard<std::mutex> lock(mPersonalityMutex);
    mPersonalities.front() = std::move(personality);
}

void SimulatedDevice::SetFaults(const Faults& faults)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFaults = faults;
    // mRequests is left alone: WaitForRequests counts from the device's creation, not from the
    // last fault change.
    mFaultRequests = 0;
    mRepliesSent = 0;
    mMessagesTaken = 0;
}

bool SimulatedDevice::SendControlChange(int channel, int controller, int value, int port)
{
    return Emit(juce::MidiMessage::controllerEvent(channel, controller, value), port);
}

bool SimulatedDevice::Emit(const juce::MidiMessage& message, int port)
{
    return SendToHost(message, port);
}

std::vector<juce::MidiMessage> SimulatedDevice::GetReceivedMessages() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReceived;
}

int SimulatedDevice::GetRequestCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

bool SimulatedDevice::WaitForRequests(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return mRequests >= count; });
}

void SimulatedDevice::HandleMessageFromHost(int outputPort, const juce::MidiMessage& message)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Owed from the host's send on, so a host that waits for it never finds it missing.
        mQueue.push_back({outputPort, message, mSlow ? OwedAnswer() : mBackend->OweAnswer(*this)});
        mReceived.push_back(message);
    }
    mChanged.notify_all();
}

void SimulatedDevice::ThreadLoop()
{
    for (;;)
    {
        // Built by move construction: JUCE 7.0.5's move assignment of MidiMessage leaks.
        std::optional<Incoming> incoming;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [this] { return mStopping || !mQueue.empty(); });
            if (mStopping)
                return;
            // The first message after SetFaults is number 0, so the default of -1 holds nothing
            // back. The wait releases mMutex, so the host can go on queueing, and it yields true
            // only when the device is being stopped.
            if (mMessagesTaken++ == mFaults.heldBackMessage &&
                mChanged.wait_for(lock, std::chrono::milliseconds(mFaults.heldBackMs), [this] { return mStopping; }))
                return;
            incoming.emplace(std::move(mQueue.front()));
            mQueue.pop_front();
        }
        std::vector<juce::MidiMessage> replies;
        bool handled = false;
        {
            std::lock_guard<std::mutex> lock(mPersonalityMutex);
            for (const auto& personality : mPersonalities)
                if ((handled = personality->HandleRequest(incoming->message, replies)))
                    break;
        }
        // Answer runs after mPersonalityMutex is released, so a reply delay does not block
        // SetIdentity or AddPersonality.
        if (handled)
            Answer(*incoming, replies);
    }
}

void SimulatedDevice::Answer(Incoming& incoming, const std::vector<juce::MidiMessage>& replies)
{
    const int port = incoming.port;
    Faults faults;
    bool silent = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        faults = mFaults;
        // With silentRequests at 2, requests 1 and 2 stay silent and the third is answered.
        // noReply ends the test early and leaves the count where it is.
        silent = faults.noReply || ++mFaultRequests <= faults.silentRequests;
    }
    // Counted only now, so a waiter sees the request after its fate is settled.
    auto countRequest = [this]
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ++mRequests;
        }
        mChanged.notify_all();
    };
    if (silent || replies.empty())
        return countRequest();
    if (faults.replyDelayMs > 0)
    {
        // The answer in hand is released here; SetSlow does the same for the messages still queued
        // behind it.
        incoming.owed.Release();
        SetSlow(true);
        const bool waited = WaitOrStop(faults.replyDelayMs);
        SetSlow(false);
        if (!waited)
            return countRequest();
    }

    // A request on the host's k-th output is answered on its k-th input when there is one.
    const int replyPort = port < mConfig.inputPorts ? port : 0;
    for (const juce::MidiMessage& reply : replies)
    {
        bool unplug = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Counted over all requests since SetFaults: with a value of 2, two replies go out and
            // the third pulls the plug, dropping the rest of this answer.
            unplug = faults.unplugAfterReplies >= 0 && mRepliesSent >= faults.unplugAfterReplies;
            if (!unplug)
                ++mRepliesSent;
        }
        if (unplug)
        {
            Unplug();
            break;
        }
        if (faults.corruptByteIndex >= 0 && faults.corruptByteIndex < reply.getRawDataSize())
        {
            std::vector<std::uint8_t> bytes(reply.getRawData(), reply.getRawData() + reply.getRawDataSize());
            bytes[static_cast<std::size_t>(faults.corruptByteIndex)] ^= 0x01;
            SendToHost(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size())), replyPort);
        }
        else
            SendToHost(reply, replyPort);
    }
    countRequest();
}

void SimulatedDevice::SetSlow(bool slow)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSlow = slow;
    for (Incoming& queued : mQueue)
        queued.owed = slow ? OwedAnswer() : mBackend->OweAnswer(*this);
}

bool SimulatedDevice::SendToHost(const juce::MidiMessage& message, int port)
{
    // Held through the send, so Unplug cannot detach the device between the check and the use of
    // the attachment.
    std::lock_guard<std::mutex> lock(mPlugMutex);
    return mAttachment && mBackend->SendFromDevice(*mAttachment, port, message);
}

bool SimulatedDevice::WaitOrStop(int milliseconds)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // True when the full time passed, false when the destructor cut it short.
    return !mChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return mStopping; });
}
} // namespace nrv::devicesim
