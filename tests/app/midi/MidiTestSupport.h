#pragma once

#include "app/core/Log.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/ProtocolBase.h"
#include "app/model/Device.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/StubProtocol.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nrv::test
{
using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(const juce::MidiMessage& message)
{
    return {message.getRawData(), message.getRawData() + message.getRawDataSize()};
}

inline juce::MidiMessage MessageOf(const Bytes& bytes)
{
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

// A family protocol with nothing of its own: records what reaches it and on which thread.
class RecordingProtocol : public StubProtocol<ProtocolBase>
{
public:
    void ProcessSysex(const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mSysex.push_back(BytesOf(message));
        mSysexThread = std::this_thread::get_id();
    }
    void HandleMidiMessages(const std::vector<juce::MidiMessage>& messages) override
    {
        std::vector<Bytes> batch;
        for (const auto& message : messages)
            batch.push_back(BytesOf(message));
        std::lock_guard<std::mutex> lock(mMutex);
        mBatches.push_back(batch);
        mBatchTimes.push_back(std::chrono::steady_clock::now());
        if (onBatch)
            onBatch();
    }

    std::vector<Bytes> Sysex()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSysex;
    }
    // Identity replies that reached the parser: those that came while no request ran.
    int IdentityRepliesParsed()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return static_cast<int>(std::count_if(mSysex.begin(), mSysex.end(),
                                              [](const Bytes& bytes)
                                              {
                                                  return bytes.size() > 4 && bytes[1] == 0x7e && bytes[3] == 0x06 &&
                                                         bytes[4] == 0x02;
                                              }));
    }
    std::vector<std::vector<Bytes>> Batches()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mBatches;
    }
    std::vector<std::chrono::steady_clock::time_point> BatchTimes()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mBatchTimes;
    }
    std::thread::id SysexThread()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSysexThread;
    }

    std::function<void()> onBatch; // message thread

private:
    std::mutex mMutex;
    std::vector<Bytes> mSysex;
    std::vector<std::vector<Bytes>> mBatches;
    std::vector<std::chrono::steady_clock::time_point> mBatchTimes;
    std::thread::id mSysexThread;
};

// A listener of the MIDI object: every posted message, in arrival order.
class PostedMessages : public juce::MessageListener
{
public:
    struct Posted
    {
        Bytes bytes;
        int direction;
    };

    void handleMessage(const juce::Message& message) override
    {
        if (const auto* posted = dynamic_cast<const MidiCommunication::MidiComMessage*>(&message))
            mPosted.push_back({BytesOf(posted->message), posted->direction});
    }

    std::vector<Posted> mPosted; // message thread
};

// A device that answers within the host's send: the send returns only once `handled` holds (the
// answer has been taken on the host's side) and the backend has ended its delivery, as a fast
// device on a busy machine can, so no wait of the host can run out before the answer is there.
// `answer` gives the reply to a host message, or none; a request on the k-th of `portPairs` output
// ports is answered on the k-th input port.
class PromptDevice : public platform::VirtualMidiBackend::DeviceEndpoint
{
public:
    using Answer = std::function<std::optional<juce::MidiMessage>(const juce::MidiMessage& fromHost)>;

    PromptDevice(platform::VirtualMidiBackend& backend, platform::UsbId usb, Answer answer,
                 std::function<bool()> handled, int portPairs = 1)
        : mBackend(backend)
        , mAnswer(std::move(answer))
        , mHandled(std::move(handled))
    {
        mAttachment = mBackend.AttachDevice({"Test Keys", usb, portPairs, portPairs}, *this);
    }
    ~PromptDevice() { mBackend.DetachDevice(mAttachment); }

    PromptDevice(const PromptDevice&) = delete;
    PromptDevice& operator=(const PromptDevice&) = delete;

    void HandleMessageFromHost(int port, const juce::MidiMessage& message) override
    {
        const std::optional<juce::MidiMessage> reply = mAnswer(message);
        if (!reply)
            return;
        mBackend.SendFromDevice(mAttachment, port, *reply);
        WaitUntil([this] { return mHandled() && mBackend.IsIdle(); });
    }

    // A message the device sends by itself.
    bool Emit(const juce::MidiMessage& message) { return mBackend.SendFromDevice(mAttachment, 0, message); }

private:
    platform::VirtualMidiBackend& mBackend;
    const Answer mAnswer;
    const std::function<bool()> mHandled;
    platform::VirtualMidiBackend::AttachmentId mAttachment = 0;
};

// The line the identity exchange logs before it sends its request again: it does so only once a
// wait has run out, so an exchange sends one request more than it logs these.
inline constexpr const char* kIdentityResend = "Identity request: no reply within 50 ms, resend ";

// Lines of the log engine, with the "midi" category opened down to info.
class LogLines : public CapturedLogLines
{
public:
    LogLines()
        : CapturedLogLines("midi info\ninit notice\n")
    {
    }
    ~LogLines() { Detach(); }
};

// The virtual backend selected, a described device in the model with a recording protocol, and
// the MIDI object's listener detached again at the end.
class MidiFixture : public testing::Test
{
protected:
    static constexpr std::uint16_t kVendor = 0x2f33;
    static constexpr std::uint16_t kProduct = 0x0120;

    MidiFixture()
    {
        platform::SelectMidiBackend(mBackend);
        Device* device = Device::GetInstance();
        device->name = "Test Keys";
        device->usbVendorId = kVendor;
        device->manufacturerId = "003a5c";
        device->familyId = "0101";
        device->firmwareFormat = "$0.$1";
        device->minFirmware = "1.4";
        Alternative alternative;
        alternative.usbProductId = kProduct;
        alternative.familyMemberId = "0001";
        device->alternatives = {alternative};
        device->SetConnected(true, kProduct);
        auto protocol = std::make_unique<RecordingProtocol>();
        mProtocol = protocol.get();
        device->SetProtocol(std::move(protocol));
    }

    ~MidiFixture() override
    {
        if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
        {
            midi->RemoveListener(&mPosted);
            midi->CloseDevice();
        }
        platform::SelectMidiBackend(nullptr);
    }

    devicesim::SimulatedDevice::Config DeviceConfig(int inputs = 1, int outputs = 1) const
    {
        devicesim::SimulatedDevice::Config config;
        config.name = "Test Keys";
        config.usb = {kVendor, kProduct};
        config.inputPorts = inputs;
        config.outputPorts = outputs;
        config.identity.manufacturer = {0x00, 0x3a, 0x5c};
        config.identity.family = {0x01, 0x01};
        config.identity.member = {0x00, 0x01};
        config.identity.version = {1, 4, 0, 0};
        return config;
    }

    MidiCommunication* Midi()
    {
        MidiCommunication* midi = MidiCommunication::GetInstance();
        if (!mListening)
        {
            midi->AddListener(&mPosted);
            mListening = true;
        }
        return midi;
    }

    const std::shared_ptr<platform::VirtualMidiBackend> mBackend = std::make_shared<platform::VirtualMidiBackend>();
    RecordingProtocol* mProtocol = nullptr;
    PostedMessages mPosted;
    bool mListening = false;
};
} // namespace nrv::test
