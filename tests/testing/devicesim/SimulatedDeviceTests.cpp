/*
 * Exercises a simulated MIDI device through a virtual backend: a test plugs the device in, opens
 * its ports as a Host, sends requests and compares the raw bytes that come back. Messages arrive
 * on other threads, so Host stores them under a mutex and wakes whoever waits. Two steps replace
 * sleeping: WaitForRequests tells that the device has dealt with a request, and a marker emitted
 * afterwards shows that everything sent earlier has arrived. Together they can prove that no reply
 * came. A Host has to be made after Plug, since it opens ports the backend lists by then.
 */
#include "testing/devicesim/SimulatedDevice.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

using namespace nrv::devicesim;
using nrv::platform::UsbId;
using nrv::platform::VirtualMidiBackend;
using Bytes = std::vector<std::uint8_t>;

namespace
{
// The MIDI standard's identity request; 7F in the third byte addresses every device.
const Bytes kIdentityRequest{0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7};
// Control change 127 on channel 16, which no test here sends for another purpose, so it cannot be
// mistaken for a reply.
const juce::MidiMessage kMarker = juce::MidiMessage::controllerEvent(16, 127, 127);

// Messages are compared as plain bytes, so timestamps play no part.
Bytes BytesOf(const juce::MidiMessage& message)
{
    return {message.getRawData(), message.getRawData() + message.getRawDataSize()};
}

juce::MidiMessage MessageOf(const Bytes& bytes)
{
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

// The host side: the device's first port pair, with what arrived and when.
class Host : public nrv::platform::MidiInputReceiver
{
public:
    // The port lookup throws when the device is not plugged in. Start comes last because messages
    // may arrive from then on, and both ports are open by that time.
    explicit Host(VirtualMidiBackend& backend, int port = 0)
    {
        mInput = backend.OpenInput(backend.GetInputPorts().at(static_cast<std::size_t>(port)).identifier, *this);
        mOutput = backend.OpenOutput(backend.GetOutputPorts().at(static_cast<std::size_t>(port)).identifier);
        mInput->Start();
    }

    void HandleIncomingMidi(const juce::MidiMessage& message) override
    {
        {
            // Both lists grow under one lock, so the same index in each belongs to the same
            // message. The lock is released before the notification, so a woken thread need not
            // wait for it.
            std::lock_guard<std::mutex> lock(mMutex);
            mReceived.push_back(BytesOf(message));
            mTimes.push_back(std::chrono::steady_clock::now());
        }
        mChanged.notify_all();
    }

    void Send(const Bytes& bytes) { mOutput->Send(MessageOf(bytes)); }

    // True once at least `count` messages have arrived since the Host was made, false after ten
    // seconds. More may have come.
    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mReceived.size() >= count; });
    }

    // Everything the device sent before a marker it is asked to emit now (markers left out): the
    // input thread delivers in order, so nothing sent earlier is still on its way.
    std::vector<Bytes> ReceivedBefore(SimulatedDevice& device)
    {
        // The lock is held across Emit, so delivery has to happen on another thread: on this one,
        // HandleIncomingMidi would lock the same mutex again. The wait releases it and lets the
        // marker in.
        std::unique_lock<std::mutex> lock(mMutex);
        // Markers of earlier calls stay in the list, so the wait is for one more than there were.
        const std::size_t markers = MarkerCount();
        EXPECT_TRUE(device.Emit(kMarker));
        EXPECT_TRUE(mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return MarkerCount() > markers; }));
        std::vector<Bytes> before;
        // Leaves out the last entry, the marker just awaited; written as i + 1, the bound also
        // holds for an empty list. Nothing is removed from mReceived, so the result covers
        // everything since the Host was made, not just since the last call.
        for (std::size_t i = 0; i + 1 < mReceived.size(); ++i)
            if (mReceived[i] != BytesOf(kMarker))
                before.push_back(mReceived[i]);
        return before;
    }

    // Takes no lock itself: the caller must hold mMutex, as ReceivedBefore does, also within its
    // wait.
    std::size_t MarkerCount() const
    {
        return static_cast<std::size_t>(std::count(mReceived.begin(), mReceived.end(), BytesOf(kMarker)));
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Bytes> mReceived;
    std::vector<std::chrono::steady_clock::time_point> mTimes;
    // The ports are declared after the mutex and the lists, so they are destroyed first, while
    // what the callback uses still exists.
    std::unique_ptr<nrv::platform::MidiInputPort> mInput;
    std::unique_ptr<nrv::platform::MidiOutputPort> mOutput;
};

SimulatedDevice::Config KeysConfig()
{
    SimulatedDevice::Config config;
    config.name = "Keys";
    config.usb = {0x1c75, 0x0288};
    config.identity.manufacturer = {0x00, 0x31, 0x7c};
    config.identity.family = {0x01, 0x02};
    config.identity.member = {0x03, 0x04};
    config.identity.version = {0x01, 0x04, 0x00, 0x00};
    return config;
}

// The reply to KeysConfig's identity: device id 00 at index 2, manufacturer at 5 to 7, family at 8
// and 9, member at 10 and 11, version at 12 to 15. Tests that change one byte rely on these
// positions.
const Bytes kKeysReply{0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x31, 0x7c, 0x01,
                       0x02, 0x03, 0x04, 0x01, 0x04, 0x00, 0x00, 0xf7};

// Answers F0 55 F7 with three messages, as a bulk dump would, and records its thread.
class DumpPersonality : public Personality
{
public:
    bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) override
    {
        if (BytesOf(request) != Bytes{0xf0, 0x55, 0xf7})
            return false;
        mThread = std::this_thread::get_id();
        for (std::uint8_t part = 1; part <= 3; ++part)
            replies.push_back(MessageOf({0xf0, 0x55, part, 0xf7}));
        return true;
    }

    // Atomic because the device's thread writes it and the test's thread reads it.
    std::atomic<std::thread::id> mThread{};
};

class SimulatedDeviceTest : public testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so none sees ports left by another.
    // It outlives the device and Host, which are locals of the test body.
    const std::shared_ptr<VirtualMidiBackend> mBackend = std::make_shared<VirtualMidiBackend>();
};
} // namespace

TEST_F(SimulatedDeviceTest, AnswersTheIdentityRequestWithOneOrThreeByteManufacturerIds)
{
    struct Case
    {
        std::vector<std::uint8_t> manufacturer;
        std::uint8_t deviceId;
        Bytes expected;
    };
    // The one-byte manufacturer id makes the reply 15 bytes long instead of 17, and the device id
    // 10 appears in its third byte.
    const Case cases[] = {
        {{0x00, 0x31, 0x7c}, 0x00, kKeysReply},
        {{0x41}, 0x10, {0xf0, 0x7e, 0x10, 0x06, 0x02, 0x41, 0x01, 0x02, 0x03, 0x04, 0x01, 0x04, 0x00, 0x00, 0xf7}},
    };
    for (const Case& c : cases)
    {
        SimulatedDevice::Config config = KeysConfig();
        config.identity.manufacturer = c.manufacturer;
        config.identity.deviceId = c.deviceId;
        SimulatedDevice device(mBackend, config);
        device.Plug();
        Host host(*mBackend);
        host.Send({0xf0, 0x7e, 0x05, 0x06, 0x01, 0xf7}); // addressed to another device
        host.Send({0x90, 0x3c, 0x40});                   // not a request
        host.Send(kIdentityRequest);
        // Only the last of the three messages counts as a request. As they are taken in order, the
        // two before it have been seen by now, which the count of received messages relies on.
        ASSERT_TRUE(device.WaitForRequests(1, nrv::test::kPatienceMs));
        EXPECT_EQ(host.ReceivedBefore(device), std::vector<Bytes>{c.expected});
        EXPECT_EQ(device.GetRequestCount(), 1);
        EXPECT_EQ(device.GetReceivedMessages().size(), 3u);
    }
}

TEST_F(SimulatedDeviceTest, EmitsControlMessagesOnDemandAndStopsWhenUnplugged)
{
    SimulatedDevice device(mBackend, KeysConfig());
    EXPECT_FALSE(device.SendControlChange(1, 7, 100));
    device.Plug();
    EXPECT_TRUE(device.IsPlugged());
    Host host(*mBackend);
    EXPECT_TRUE(device.SendControlChange(3, 7, 100));
    // Channels count from 1, so channel 3 gives status B0 + 2 = B2; controller 7 is 07 and value
    // 100 is 64 in hex.
    EXPECT_EQ(host.ReceivedBefore(device), (std::vector<Bytes>{{0xb2, 0x07, 0x64}}));
    device.Unplug();
    EXPECT_FALSE(device.IsPlugged());
    EXPECT_FALSE(device.SendControlChange(1, 7, 100));
    EXPECT_TRUE(mBackend->GetInputPorts().empty());
}

TEST_F(SimulatedDeviceTest, AnswersOnItsOwnThreadWhileTheMessageThreadWaits)
{
    SimulatedDevice device(mBackend, KeysConfig());
    auto dump = std::make_unique<DumpPersonality>();
    // Ownership moves to the device below, so this plain pointer is kept to read the thread id
    // while the device lives.
    DumpPersonality* personality = dump.get();
    device.AddPersonality(std::move(dump));
    device.Plug();
    Host host(*mBackend);
    // A precondition: the wait below shows something only if this thread is the one JUCE would
    // deliver messages on.
    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    host.Send({0xf0, 0x55, 0xf7});
    ASSERT_TRUE(host.WaitFor(3)); // blocks the message thread
    // Read without the lock: the personality sends three messages for one request, and all three
    // have arrived.
    EXPECT_EQ(host.mReceived,
              (std::vector<Bytes>{{0xf0, 0x55, 1, 0xf7}, {0xf0, 0x55, 2, 0xf7}, {0xf0, 0x55, 3, 0xf7}}));
    EXPECT_NE(personality->mThread.load(), std::this_thread::get_id());
}

TEST_F(SimulatedDeviceTest, NoReplyAndReplyAfterNRequests)
{
    SimulatedDevice device(mBackend, KeysConfig());
    device.Plug();
    Host host(*mBackend);

    device.SetFaults({/*noReply*/ true});
    for (int i = 0; i < 3; ++i)
        host.Send(kIdentityRequest);
    // Unanswered requests are counted too, which lets the test wait for a silence.
    ASSERT_TRUE(device.WaitForRequests(3, nrv::test::kPatienceMs));
    EXPECT_TRUE(host.ReceivedBefore(device).empty());

    Faults silentTwice;
    silentTwice.silentRequests = 2;
    // Replaces the earlier faults, so noReply is off again. The two silent requests count from
    // here, not from the three already sent.
    device.SetFaults(silentTwice);
    for (int request = 1; request <= 4; ++request)
    {
        host.Send(kIdentityRequest);
        ASSERT_TRUE(device.WaitForRequests(3 + request, nrv::test::kPatienceMs));
        // ReceivedBefore returns all replies so far, so the numbers add up: 0, 0, 1 and 2 after
        // requests 1 to 4.
        const std::size_t expected = request <= 2 ? 0 : static_cast<std::size_t>(request - 2);
        EXPECT_EQ(host.ReceivedBefore(device).size(), expected) << "after request " << request;
    }
}

TEST_F(SimulatedDeviceTest, DelayedReplyComesNoSoonerThanTheDelay)
{
    SimulatedDevice device(mBackend, KeysConfig());
    device.Plug();
    Host host(*mBackend);
    Faults delayed;
    delayed.replyDelayMs = 150;
    device.SetFaults(delayed);
    // Taken before sending, so the measured time cannot come out shorter than the device's own
    // delay. No upper limit is checked, as a busy machine may add to it.
    const auto sent = std::chrono::steady_clock::now();
    host.Send(kIdentityRequest);
    ASSERT_TRUE(host.WaitFor(1));
    EXPECT_GE(host.mTimes[0] - sent, std::chrono::milliseconds(150));
    EXPECT_EQ(host.mReceived[0], kKeysReply);
}

TEST_F(SimulatedDeviceTest, CorruptedByteAltersOnlyThatByte)
{
    SimulatedDevice device(mBackend, KeysConfig());
    device.Plug();
    Host host(*mBackend);
    Faults corrupt;
    // Index 10 is the first member byte: 03 becomes 02 when its lowest bit flips.
    corrupt.corruptByteIndex = 10;
    device.SetFaults(corrupt);
    host.Send(kIdentityRequest);
    ASSERT_TRUE(host.WaitFor(1));
    Bytes expected = kKeysReply;
    expected[10] ^= 0x01;
    EXPECT_EQ(host.mReceived[0], expected);
}

TEST_F(SimulatedDeviceTest, UnplugMidTransferSendsThePartBeforeAndIsAUsbRemoval)
{
    class Removals : public nrv::platform::UsbWatch::Events
    {
    public:
        void UsbDeviceArrived(UsbId) override {}
        void UsbDeviceRemoved(UsbId device) override
        {
            // Stored before the signal, so the test finds the id once its wait returns.
            mRemoved = device;
            mEvent.signal();
        }
        UsbId mRemoved;
        juce::WaitableEvent mEvent;
    } removals;
    auto watch = mBackend->CreateUsbWatch();
    // Started before the device is plugged in, and `removals` is declared before the watch, so the
    // receiver outlives it.
    watch->Start(removals);

    SimulatedDevice device(mBackend, KeysConfig());
    device.AddPersonality(std::make_unique<DumpPersonality>());
    device.Plug();
    Host host(*mBackend);
    Faults unplug;
    // The personality makes three replies to one request; the device sends the first, then unplugs
    // itself.
    unplug.unplugAfterReplies = 1;
    device.SetFaults(unplug);
    host.Send({0xf0, 0x55, 0xf7});
    ASSERT_TRUE(device.WaitForRequests(1, nrv::test::kPatienceMs));
    EXPECT_FALSE(device.IsPlugged());
    ASSERT_TRUE(removals.mEvent.wait(10000));
    EXPECT_EQ(removals.mRemoved, (UsbId{0x1c75, 0x0288}));
    watch->Stop();
    EXPECT_TRUE(mBackend->GetInputPorts().empty());
    // The reply sent before the unplugging still reaches the Host, although the backend no longer
    // lists the port.
    ASSERT_TRUE(host.WaitFor(1));
    EXPECT_EQ(host.mReceived, (std::vector<Bytes>{{0xf0, 0x55, 1, 0xf7}}));
}

TEST_F(SimulatedDeviceTest, SetIdentityAnswersWithTheNewOneOrNotAtAllWhileRestarting)
{
    SimulatedDevice device(mBackend, KeysConfig());
    device.Plug();
    Host host(*mBackend);

    // Without an identity the device still counts the request but does not answer it.
    device.SetIdentity(std::nullopt);
    host.Send(kIdentityRequest);
    ASSERT_TRUE(device.WaitForRequests(1, nrv::test::kPatienceMs));
    EXPECT_TRUE(host.ReceivedBefore(device).empty());

    DeviceIdentity restarted = KeysConfig().identity;
    restarted.member = {0x03, 0x03};
    device.SetIdentity(restarted);
    host.Send(kIdentityRequest);
    ASSERT_TRUE(device.WaitForRequests(2, nrv::test::kPatienceMs));
    Bytes expected = kKeysReply;
    // Index 11 is the second member byte, the only one that differs: 03 04 became 03 03.
    expected[11] = 0x03;
    // The list covers both requests, so a single entry also shows that the first one was not
    // answered late.
    EXPECT_EQ(host.ReceivedBefore(device), std::vector<Bytes>{expected});
}
