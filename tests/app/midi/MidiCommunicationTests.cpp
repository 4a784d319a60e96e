/*
 * Runs the MIDI communication object against simulated devices on a test backend: opening,
 * identity requests, incoming messages, sending and the burn mode. Traffic is watched in four
 * places: the messages the device received, the protocol double, the posted list and the log. The
 * tests pump the message loop to collect posted messages and batches, and poll the devices with a
 * short sleep. Where earlier traffic could be mistaken for new, they take a count or clear the
 * list before acting. Device and the communication object are shared instances, so a protocol or
 * port set by one step lasts into the next.
 */
#include "tests/app/midi/MidiTestSupport.h"

#include "app/midi/UsbMidiDeviceManager.h"
#include "tests/support/Wait.h"

#include <algorithm>
#include <atomic>

using namespace nrv;
using namespace nrv::test;
using devicesim::Faults;
using devicesim::SimulatedDevice;

namespace
{
const Bytes kIdentityRequest{0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7};
const char* const kFailedToOpen =
    "Failed to open the device. Please verify the device is not in use by another application.";

// A protocol whose identity answers are scripted; each request sends a marker naming its turn,
// so the test can tell which port pair it went to.
class ScriptedProtocol : public RecordingProtocol
{
public:
    // Turn n is answered by answers[n] and turns beyond the list by false, so an empty list means
    // no pair answers.
    explicit ScriptedProtocol(std::vector<bool> answers, bool okvar = false)
        : mAnswers(std::move(answers))
    {
        if (okvar)
            MarkAsOkvarProtocol();
    }

    bool RequestIdentity(bool) override
    {
        // The turn number is the marker's value, so a device that received 1 was asked second. An
        // Okvar protocol sends no marker, as it is used here without MIDI ports.
        const int turn = mRequests++;
        if (!IsOkvarProtocol())
            MidiCommunication::GetInstance()->SendMessageNow(juce::MidiMessage::controllerEvent(1, 20, turn));
        // Set whether or not the turn is answered, so the version check depends on minFirmware
        // alone: 1.4 passes 1.0 and fails 2.0.
        mFirmware = "1.4";
        return turn < static_cast<int>(mAnswers.size()) && mAnswers[static_cast<std::size_t>(turn)];
    }
    const juce::String& GetFirmwareVersion() override { return mFirmware; }

    int mRequests = 0;

private:
    std::vector<bool> mAnswers;
    juce::String mFirmware;
};

// Control changes the device got from the host.
std::vector<int> MarkersReceived(const SimulatedDevice& device)
{
    // Only controller 20 counts, so the probe sent on controller 21 leaves the list unchanged.
    std::vector<int> markers;
    for (const auto& message : device.GetReceivedMessages())
        if (message.isController() && message.getControllerNumber() == 20)
            markers.push_back(message.getControllerValue());
    return markers;
}

class MidiCommunicationTest : public MidiFixture
{
protected:
    ScriptedProtocol* UseScripted(std::vector<bool> answers, bool okvar = false)
    {
        // Device takes ownership, so the raw pointer is read before the move and holds until the
        // next SetProtocol. The fixture's own protocol is replaced here, hence mProtocol is
        // cleared and must not be used afterwards.
        auto protocol = std::make_unique<ScriptedProtocol>(std::move(answers), okvar);
        ScriptedProtocol* raw = protocol.get();
        Device::GetInstance()->SetProtocol(std::move(protocol));
        mProtocol = nullptr;
        return raw;
    }

    // Waits until the device has seen `count` host messages.
    static bool WaitForReceived(const SimulatedDevice& device, std::size_t count)
    {
        // More messages than count also satisfy the wait, and a count of 0 returns at once, so
        // callers check the exact number themselves. After ten seconds it gives up with false.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (device.GetReceivedMessages().size() < count)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};
} // namespace

TEST_F(MidiCommunicationTest, BlockingIdentityRequestGetsItsReplyOnTheInputThread)
{
    LogLines log;
    // Answers the identity request at once, on the backend's input thread, before the request's
    // wait begins.
    const juce::MidiMessage reply = devicesim::IdentityPersonality(DeviceConfig().identity).MakeReply();
    // Counts identity requests only; anything else gets no reply. The last callback turns true
    // once the log shows an accepted reply for each request.
    int requests = 0;
    PromptDevice device(
        *mBackend, {kVendor, kProduct},
        [&](const juce::MidiMessage& fromHost)
        {
            if (BytesOf(fromHost) != kIdentityRequest)
                return std::optional<juce::MidiMessage>();
            ++requests;
            return std::optional<juce::MidiMessage>(reply);
        },
        [&] { return log.Count("[In] Received device OK") == requests; });

    // An empty string means success; a failure returns the text that explains it.
    EXPECT_EQ(Midi()->OpenDevice(false, false), "");
    EXPECT_TRUE(Midi()->IsOpen());
    // A device that answers at once gets one request, and its reply is taken as the answer.
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(log.Count(kIdentityResend), 0);
    EXPECT_EQ(log.Count("[Out] f0 7e 7f 06 01 f7 \n"), 1);
    EXPECT_EQ(mProtocol->GetIdentityText(), "0001");
    EXPECT_EQ(mProtocol->GetFirmwareVersionText(), "1.4");
    EXPECT_EQ(log.Count("Ports (Test Keys,Test Keys) opened"), 1);
    EXPECT_EQ(log.Count("[In] Received device OK"), 1);
    EXPECT_EQ(mProtocol->IdentityRepliesParsed(), 0);

    // The request and its reply are posted, out then in.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            return std::any_of(mPosted.mPosted.begin(), mPosted.mPosted.end(),
                               [](const auto& posted) { return posted.direction == MidiCommunication::kReceived; });
        }));
    EXPECT_EQ(mPosted.mPosted[0].bytes, kIdentityRequest);
    EXPECT_EQ(mPosted.mPosted[0].direction, MidiCommunication::kSent);

    // Later SysEx goes to the protocol's parser, on the input thread.
    const std::size_t parsed = mProtocol->Sysex().size();
    device.Emit(MessageOf({0xf0, 0x3a, 0x01, 0xf7}));
    ASSERT_TRUE(PumpUntil([&] { return mProtocol->Sysex().size() == parsed + 1; }));
    EXPECT_EQ(mProtocol->Sysex().back(), (Bytes{0xf0, 0x3a, 0x01, 0xf7}));
    EXPECT_NE(mProtocol->SysexThread(), std::this_thread::get_id());
}

TEST_F(MidiCommunicationTest, ARequestIsPostedBeforeTheAnswerItCauses)
{
    // Every host message is answered with a SysEx, which reaches the parser before the send returns.
    const Bytes answer{0xf0, 0x3a, 0x02, 0xf7};
    // Noted just before each answer, so the callback below sees growth by this answer and not by
    // an earlier one.
    std::size_t parsedBefore = 0;
    PromptDevice device(
        *mBackend, {kVendor, kProduct},
        [&](const juce::MidiMessage&)
        {
            parsedBefore = mProtocol->Sysex().size();
            return std::optional<juce::MidiMessage>(MessageOf(answer));
        },
        [&] { return mProtocol->Sysex().size() > parsedBefore; });
    ASSERT_EQ(Midi()->OpenDevice(false, true), "");
    // Opening has its own traffic. It is pumped through and dropped, so index 0 is the controller
    // request.
    Pump(50);
    mPosted.mPosted.clear();

    const auto request = juce::MidiMessage::controllerEvent(1, 20, 1);
    Midi()->SendMessageNow(request);

    ASSERT_TRUE(PumpUntil([&] { return mPosted.mPosted.size() >= 2; }));
    EXPECT_EQ(mPosted.mPosted[0].bytes, BytesOf(request));
    EXPECT_EQ(mPosted.mPosted[0].direction, MidiCommunication::kSent);
    EXPECT_EQ(mPosted.mPosted[1].bytes, answer);
    EXPECT_EQ(mPosted.mPosted[1].direction, MidiCommunication::kReceived);
}

TEST_F(MidiCommunicationTest, NonSysexMessagesArriveAsOneOrderedBatchAfterTheLast)
{
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t kCount = 20;
    std::vector<juce::MidiMessage> messages;
    for (int i = 0; i < static_cast<int>(kCount); ++i) // MIDI Machine Control goes to the batch as well
        messages.push_back(i == 10 ? MessageOf({0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7})
                                   : juce::MidiMessage::controllerEvent(1, 7, i));
    const std::size_t postedBefore = mPosted.mPosted.size();
    // Holds how many messages had been posted at each hand-over, for the order check at the end of
    // the loop.
    std::vector<std::size_t> postedAtBatch;
    mProtocol->onBatch = [&] { postedAtBatch.push_back(mPosted.mPosted.size()); };

    // Messages 5 ms apart, handed in as the input thread hands them, each between two readings of
    // the clock. A stalled machine may make a real pause of 20 ms between two of them, which ends a
    // batch; the checks below allow a batch to end exactly there and nowhere else.
    std::vector<Clock::time_point> before(kCount);
    // A message is handed in between its two readings, so after[next] - before[next - 1] is never
    // shorter than the true gap. If even that is below the wait, the batch ended too early.
    std::vector<Clock::time_point> after(kCount);
    std::thread input(
        [&]
        {
            for (std::size_t i = 0; i < kCount; ++i)
            {
                before[i] = Clock::now();
                // The callback is called directly, with no input as its source, so no device or
                // open port is needed.
                Midi()->handleIncomingMidiMessage(nullptr, messages[i]);
                after[i] = Clock::now();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    // Sums over the batches, since a stall may have split the twenty messages.
    const auto handedOver = [&]
    {
        std::size_t count = 0;
        for (const auto& batch : mProtocol->Batches())
            count += batch.size();
        return count;
    };
    const bool all = PumpUntil([&] { return handedOver() >= kCount; });
    // Joined before the assertion, which returns from the test on failure; destroying a joinable
    // std::thread would end the program.
    input.join();
    ASSERT_TRUE(all);

    const auto batches = mProtocol->Batches();
    const auto times = mProtocol->BatchTimes();
    constexpr auto kQuietMs = MidiCommunication::kHandOverMs;
    const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    std::size_t next = 0; // the first message after the batch
    for (std::size_t b = 0; b < batches.size(); ++b)
    {
        SCOPED_TRACE("batch " + std::to_string(b));
        for (const Bytes& bytes : batches[b])
        {
            // Checked first, because a message handed over twice would take next past the end of
            // messages.
            ASSERT_LT(next, kCount);
            EXPECT_EQ(bytes, BytesOf(messages[next]));
            ++next;
        }
        // Handed over a whole wait after its last message, and only where the next came later.
        EXPECT_GE(ms(times[b] - before[next - 1]), kQuietMs);
        if (next < kCount)
        {
            EXPECT_GE(ms(after[next] - before[next - 1]), kQuietMs) << "ended before message " << next;
        }
        // Every message was posted, as received, before its batch was handed over.
        EXPECT_GE(postedAtBatch[b] - postedBefore, next);
    }
    // With the comparisons above, this shows nothing lost, repeated or reordered. The Machine
    // Control message is SysEx by form, yet the SysEx parser must not have seen it.
    EXPECT_EQ(next, kCount);
    EXPECT_TRUE(mProtocol->Sysex().empty());
    for (std::size_t i = postedBefore; i < mPosted.mPosted.size(); ++i)
        EXPECT_EQ(mPosted.mPosted[i].direction, MidiCommunication::kReceived);
}

TEST_F(MidiCommunicationTest, ListenerClosingThePortsFromTheBatchDoesNotDeadlock)
{
    SimulatedDevice device(mBackend, DeviceConfig());
    device.Plug();
    ASSERT_EQ(Midi()->OpenDevice(false, false), "");
    // Closes the ports from inside the hand-over, while the emitter may still be sending, so the
    // close meets both the batch delivery and incoming messages.
    mProtocol->onBatch = [&] { Midi()->CloseDevice(); };
    std::thread emitter(
        [&]
        {
            for (int i = 0; i < 50; ++i)
            {
                device.SendControlChange(1, 1, i % 128);
                // The 30 ms pause after every tenth message leaves room for a batch to end during
                // the run rather than only after the last message.
                std::this_thread::sleep_for(std::chrono::milliseconds(i % 10 == 9 ? 30 : 1));
            }
        });
    ASSERT_TRUE(PumpUntil([&] { return !mProtocol->Batches().empty(); }));
    emitter.join();
    EXPECT_FALSE(Midi()->IsOpen());
}

TEST_F(MidiCommunicationTest, WithoutAProtocolIncomingMessagesAreDropped)
{
    SimulatedDevice device(mBackend, DeviceConfig());
    device.Plug();
    ASSERT_EQ(Midi()->OpenDevice(false, false), "");
    // The protocol goes while the ports stay open, so both a SysEx and a controller message reach
    // the point where it is missing. Each logs one line, hence the count of 2.
    Device::GetInstance()->SetProtocol(nullptr);
    mProtocol = nullptr;
    LogLines log;
    device.Emit(MessageOf({0xf0, 0x3a, 0x01, 0xf7}));
    device.SendControlChange(1, 7, 1);
    ASSERT_TRUE(PumpUntil([&] { return log.Count("no protocol loaded") == 2; }));
}

TEST_F(MidiCommunicationTest, BurnModePostsNothingAndHandsInputToTheBurnCallback)
{
    // The callback runs on the input thread and Count() on the test's, so both take the mutex.
    struct BurnInput : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(BytesOf(message));
        }
        std::size_t Count()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return received.size();
        }
        std::mutex mutex;
        std::vector<Bytes> received;
    } burn;
    SimulatedDevice bootloader(mBackend, DeviceConfig());
    bootloader.Plug();
    Midi();

    // USB product ids have 16 bits, so 0x1ffff matches no device and the second id in the list has
    // to be tried.
    EXPECT_EQ(Midi()->OpenDeviceForBurn(kVendor, {0x1ffff, kProduct}, &burn), "");
    Midi()->Send("f0010203f7");
    Midi()->SendMessageNow(juce::MidiMessage::noteOn(1, 60, 0.5f));
    bootloader.SendControlChange(1, 2, 3);
    ASSERT_TRUE(PumpUntil([&] { return burn.Count() == 1; }));
    ASSERT_TRUE(WaitForReceived(bootloader, 2));
    // An absence can only be shown by waiting: a message posted by mistake gets these 100 ms to
    // turn up.
    Pump(100);
    EXPECT_TRUE(mPosted.mPosted.empty());
    EXPECT_TRUE(mProtocol->Batches().empty());

    Midi()->CloseDevice();
    EXPECT_FALSE(Midi()->IsOpen());
}

TEST_F(MidiCommunicationTest, FailedBurnOpeningKeepsNoPortHalfOpen)
{
    // One input and no output: the input may open before the output fails, and must then be
    // released again.
    SimulatedDevice inputOnly(mBackend, DeviceConfig(1, 0));
    inputOnly.Plug();
    EXPECT_EQ(Midi()->OpenDeviceForBurn(kVendor, {kProduct, 0x7777}, nullptr), kFailedToOpen);
    EXPECT_FALSE(Midi()->HoldsInputPort());
    EXPECT_FALSE(Midi()->HoldsOutputPort());
}

TEST_F(MidiCommunicationTest, OpenDeviceWithAProtocolDouble)
{
    // One scenario for two port pairs. A marker list of {0} for the first and {1} for the second
    // means that both were asked, in that order.
    struct Case
    {
        const char* name;
        std::vector<bool> answers;
        bool connected;
        bool openWithoutIdentity;
        const char* badInquiry;
        const char* minFirmware;
        const char* expected;
        std::vector<int> firstMarkers;  // identity turns the first device saw
        std::vector<int> secondMarkers; // and the second
        bool open;
    };
    // A pair with firmware 1.4 under a minimum of 2.0 is passed over like a silent one, so the
    // second is still asked. An empty badInquiry falls back to the general text. Opening without
    // identity still asks both pairs, then keeps the first.
    const std::vector<Case> cases{
        {"second pair answers", {false, true}, true, false, "", "1.0", "", {0}, {1}, true},
        {"none answers", {false, false}, true, false, "Nobody home.", "1.0", "Nobody home.", {0}, {1}, false},
        {"none answers, no text", {}, true, false, "", "1.0", "The device has been disconnected.", {0}, {1}, false},
        {"firmware too old",
         {true, true},
         true,
         false,
         "",
         "2.0",
         "The device has been disconnected.",
         {0},
         {1},
         false},
        {"opened without identity", {}, true, true, "", "1.0", "", {0}, {1}, true},
        {"not connected", {true}, false, false, "", "1.0", "Device not connected.", {}, {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two devices with the same USB ids: two port pairs.
        SimulatedDevice first(mBackend, DeviceConfig());
        SimulatedDevice second(mBackend, DeviceConfig());
        first.Plug();
        second.Plug();
        // A new protocol per case starts its turns at 0 again.
        UseScripted(c.answers);
        Device* device = Device::GetInstance();
        device->SetConnected(c.connected, c.connected ? kProduct : -1);
        device->badInquiryMessage = c.badInquiry;
        device->minFirmware = c.minFirmware;

        EXPECT_EQ(Midi()->OpenDevice(false, c.openWithoutIdentity), c.expected);
        EXPECT_EQ(Midi()->IsOpen(), c.open);
        if (!c.open)
        {
            EXPECT_FALSE(Midi()->HoldsInputPort());
            EXPECT_FALSE(Midi()->HoldsOutputPort());
        }
        ASSERT_TRUE(WaitForReceived(first, c.firstMarkers.size()));
        ASSERT_TRUE(WaitForReceived(second, c.secondMarkers.size()));
        EXPECT_EQ(MarkersReceived(first), c.firstMarkers);
        EXPECT_EQ(MarkersReceived(second), c.secondMarkers);
        if (c.open)
        {
            // The pair left open is the one that answered (the second), or the first without identity.
            SimulatedDevice& held = c.openWithoutIdentity ? first : second;
            // Which pair is held shows only by sending: the probe must reach this device.
            const std::size_t before = held.GetReceivedMessages().size();
            Midi()->SendMessageNow(juce::MidiMessage::controllerEvent(1, 21, 1));
            EXPECT_TRUE(WaitForReceived(held, before + 1));
        }
        Midi()->CloseDevice();
        Pump(20);
        mPosted.mPosted.clear();
    }
}

TEST_F(MidiCommunicationTest, OpenDeviceWithoutPortsAndForTheOkvarFamily)
{
    LogLines log;
    UseScripted({true});
    EXPECT_EQ(Midi()->OpenDevice(false, true), kFailedToOpen); // connected, but nothing plugged in

    ScriptedProtocol* okvar = UseScripted({true, false}, true);
    // The result here follows the scripted answers, true then false, with nothing plugged in and
    // no input port held.
    EXPECT_EQ(Midi()->OpenDevice(true, false), "");
    EXPECT_EQ(Midi()->OpenDevice(true, false), kFailedToOpen);
    EXPECT_EQ(okvar->mRequests, 2);
    EXPECT_FALSE(Midi()->HoldsInputPort());
    const int closedBefore = log.Count("Ports closed");
    Midi()->CloseDevice();
    EXPECT_EQ(log.Count("Ports closed"), closedBefore);
}

TEST_F(MidiCommunicationTest, OpenDeviceWithTheSimulatedDevice)
{
    LogLines log;
    {
        // Two port pairs; the first stays silent for its 21 requests, the second answers at once.
        const juce::MidiMessage reply = devicesim::IdentityPersonality(DeviceConfig().identity).MakeReply();
        int requests = 0;
        int acceptedBefore = 0;
        PromptDevice device(
            *mBackend, {kVendor, kProduct},
            [&](const juce::MidiMessage& fromHost)
            {
                // The count rises only for identity requests, as || skips its right side
                // otherwise. Requests 1 to 21 are one first try and twenty resends on the first
                // pair; number 22 is the second pair's first.
                if (BytesOf(fromHost) != kIdentityRequest || ++requests <= 21)
                    return std::optional<juce::MidiMessage>();
                acceptedBefore = log.Count("[In] Received device OK");
                return std::optional<juce::MidiMessage>(reply);
            },
            [&] { return log.Count("[In] Received device OK") > acceptedBefore; }, 2);
        EXPECT_EQ(Midi()->OpenDevice(false, false), "");
        EXPECT_TRUE(Midi()->IsOpen());
        // Two exchanges: twenty resends on the silent pair, none on the one that answers at once.
        EXPECT_EQ(log.Count(kIdentityResend), 20);
        EXPECT_EQ(requests, 22);
        EXPECT_EQ(log.Count("Ports (Test Keys 2,Test Keys 2) opened"), 1);
        Midi()->CloseDevice();
    }
    {
        SimulatedDevice device(mBackend, DeviceConfig(2, 2));
        Faults faults;
        faults.noReply = true;
        device.SetFaults(faults);
        device.Plug();
        Device::GetInstance()->badInquiryMessage = "The keys did not answer.";
        // The log still holds the first block's lines, so the counts below are taken as
        // differences.
        const int closedBefore = log.Count("Ports closed");
        const int resendsBefore = log.Count(kIdentityResend);
        EXPECT_EQ(Midi()->OpenDevice(false, false), "The keys did not answer.");
        EXPECT_EQ(log.Count("Ports closed") - closedBefore, 2); // on entry and at the end
        EXPECT_FALSE(Midi()->HoldsInputPort());
        EXPECT_FALSE(Midi()->HoldsOutputPort());
        // Two pairs with 21 requests each make 42, of which 2 * 20 = 40 are resends.
        EXPECT_TRUE(device.WaitForRequests(42, nrv::test::kPatienceMs));
        EXPECT_EQ(device.GetRequestCount(), 42);
        EXPECT_EQ(log.Count(kIdentityResend) - resendsBefore, 40);
    }
}

TEST_F(MidiCommunicationTest, SendTable)
{
    SimulatedDevice device(mBackend, DeviceConfig());
    Faults quiet;
    quiet.noReply = true;
    device.SetFaults(quiet);
    device.Plug();
    LogLines log;
    struct Case
    {
        const char* text;
        bool open;
        Bytes sent; // empty: nothing sent
        const char* logged;
    };
    // Text is logged as given, in pairs, even with no port open. An odd number of digits is logged
    // but not sent. A character that is no hex digit counts as 0, so zz becomes 00 and z1 becomes
    // 01.
    const std::vector<Case> cases{
        {"f07e7f0601f7", true, kIdentityRequest, "[Out] f0 7e 7f 06 01 f7 \n"},
        {"F07E7F0601F7", true, kIdentityRequest, "[Out] F0 7E 7F 06 01 F7 \n"},
        {"f07e7", true, {}, "[Out] f0 7e 7\n"},
        {"f0zz12f7", true, {0xf0, 0x00, 0x12, 0xf7}, "[Out] f0 zz 12 f7 \n"},
        {"f0z112f7", true, {0xf0, 0x01, 0x12, 0xf7}, "[Out] f0 z1 12 f7 \n"},
        {"", true, {}, "[Out] \n"},
        {"b07f01", false, {}, "[Out] b0 7f 01 \n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        if (c.open && !Midi()->IsOpen())
        {
            ASSERT_EQ(Midi()->OpenDevice(false, true), "");
        }
        if (!c.open)
            Midi()->CloseDevice();
        // Opening or the previous case may still have posts under way; they are flushed so that
        // index 0 belongs to this case.
        Pump(100);
        mPosted.mPosted.clear();
        const std::size_t before = device.GetReceivedMessages().size();
        const int loggedBefore = log.Count(c.logged);

        Midi()->Send(c.text);
        Midi()->SendMessageNow(juce::MidiMessage::controllerEvent(1, 99, 1)); // a fence behind it

        EXPECT_EQ(log.Count(c.logged), loggedBefore + 1);
        // With the ports open the fence arrives in any case, so 1 means that Send itself sent
        // nothing, and 2 that its message came first. With the ports closed neither gets out.
        const std::size_t expected = c.open ? (c.sent.empty() ? 1u : 2u) : 0u;
        // Closed ports give no fence to wait for, so a fixed pause has to do.
        if (c.open)
            ASSERT_TRUE(WaitForReceived(device, before + expected));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto received = device.GetReceivedMessages();
        ASSERT_EQ(received.size(), before + expected);
        if (!c.sent.empty())
        {
            EXPECT_EQ(BytesOf(received[before]), c.sent);
        }
        Pump(20);
        // The posted list must match the wire: text that Send did not send is not posted as sent
        // either.
        ASSERT_EQ(mPosted.mPosted.size(), expected);
        if (!c.sent.empty())
        {
            EXPECT_EQ(mPosted.mPosted[0].bytes, c.sent);
            EXPECT_EQ(mPosted.mPosted[0].direction, MidiCommunication::kSent);
        }
    }
}

TEST_F(MidiCommunicationTest, ConsecutiveSendsAreAtLeastTwoMillisecondsApart)
{
    SimulatedDevice device(mBackend, DeviceConfig());
    device.Plug();
    ASSERT_EQ(Midi()->OpenDevice(false, true), "");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i)
    {
        const auto before = std::chrono::steady_clock::now();
        // The three ways of sending take turns with the same bytes, b0 01 01, so the pause has to
        // hold between different ones as well.
        if (i % 3 == 0)
            Midi()->Send("b00101");
        else if (i % 3 == 1)
            Midi()->SendMessageNow(juce::MidiMessage::controllerEvent(1, 1, 1));
        else
        {
            const std::uint8_t bytes[] = {0xb0, 0x01, 0x01};
            Midi()->SendBytes(bytes, 3);
        }
        // The wait is part of the call itself, even for the first one, so ten calls take at least
        // 10 * 2 = 20 ms.
        EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}
