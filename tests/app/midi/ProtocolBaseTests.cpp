/*
 * Runs the identity exchange of the protocol base against devices on the virtual backend, checking
 * its result, the number of requests sent and where the replies end up. An exchange sends one
 * request and up to twenty resends, each after a 50 ms wait without an accepted reply, so a failed
 * one shows 21 requests. Replies not taken as the answer go on to the recording protocol's parser.
 * Opening the device runs an exchange as well, so tests that count requests take a count first and
 * compare differences. The last test needs no device and checks member patterns and version
 * formatting.
 */
#include "tests/app/midi/MidiTestSupport.h"
#include "tests/support/Wait.h"

using namespace nrv;
using namespace nrv::test;
using devicesim::Faults;
using devicesim::SimulatedDevice;

namespace
{
// The universal identity request of the MIDI standard: 7e marks a non-realtime message, 7f
// addresses every device, and 06 01 asks for the identity.
const juce::MidiMessage kIdentityRequestMessage = MessageOf({0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7});

class IdentityTest : public MidiFixture
{
protected:
    // Opens the device's ports without the exchange, so each case runs its own request.
    void OpenQuietly(SimulatedDevice& device)
    {
        Faults quiet;
        // The fault stays set after opening, so the test's own requests get no automatic reply
        // either.
        quiet.noReply = true;
        device.SetFaults(quiet);
        ASSERT_EQ(Midi()->OpenDevice(false, true), "");
        // Waits until all 21 requests of the opening exchange have arrived; a late one would
        // otherwise be counted with the test's own.
        ASSERT_TRUE(device.WaitForRequests(21, nrv::test::kPatienceMs));
    }

    int IdentityRequestsSince(const SimulatedDevice& device, std::size_t from)
    {
        const auto received = device.GetReceivedMessages();
        int count = 0;
        // Compares whole messages, so other traffic from the host does not count.
        for (std::size_t i = from; i < received.size(); ++i)
            count += BytesOf(received[i]) == BytesOf(kIdentityRequestMessage) ? 1 : 0;
        return count;
    }
};
} // namespace

TEST_F(IdentityTest, RepliesOfTheDescribedDevice)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> manufacturer;
        std::array<std::uint8_t, 2> member;
        const char* manufacturerId; // of the description
        bool acceptUpdateOnly;
        bool confirmed;
        const char* memberText;
        const char* version;
    };
    const std::vector<Case> cases{
        {"three-byte manufacturer", {0x00, 0x3a, 0x5c}, {0x00, 0x01}, "003a5c", false, true, "0001", "1.4"},
        {"one-byte manufacturer", {0x41}, {0x00, 0x01}, "41", false, true, "0001", "1.4"},
        {"other manufacturer", {0x42}, {0x00, 0x01}, "41", false, false, "", ""},
        {"update-only member without the flag", {0x41}, {0x01, 0x07}, "41", false, false, "", ""},
        {"update-only member with the flag", {0x41}, {0x01, 0x07}, "41", true, true, "0107", "1.4"},
        {"unknown member", {0x41}, {0x02, 0x07}, "41", true, false, "", ""},
    };
    LogLines log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Device* model = Device::GetInstance();
        model->manufacturerId = c.manufacturerId;
        // Matches 01, then 0 or 7, then any one character: 0107 fits, 0207 fails at its second
        // character. The member 0001 is covered by the normal pattern of the fixture and needs no
        // flag.
        model->alternatives[0].updateOnlyFamilyMemberId = "01[07]?";
        devicesim::DeviceIdentity identity = DeviceConfig().identity;
        identity.manufacturer = c.manufacturer;
        identity.member = c.member;
        // The format "$0.$1" uses only the first two numbers, so the nines must not show up in the
        // expected 1.4.
        identity.version = {1, 4, 9, 9};
        const juce::MidiMessage reply = devicesim::IdentityPersonality(identity).MakeReply();
        // Answers every identity request at once: its reply is taken, as the answer or by the
        // parser, before the request's wait begins.
        int requests = 0;
        // These counts are taken before each reply goes out. The reply has been handled once
        // either one grows: the log count if it was accepted, the parser's list if it was passed
        // on.
        std::size_t parsedBefore = 0;
        int acceptedBefore = 0;
        PromptDevice device(
            *mBackend, {kVendor, kProduct},
            [&](const juce::MidiMessage& fromHost)
            {
                if (BytesOf(fromHost) != BytesOf(kIdentityRequestMessage))
                    return std::optional<juce::MidiMessage>();
                ++requests;
                parsedBefore = mProtocol->Sysex().size();
                acceptedBefore = log.Count("[In] Received device OK");
                return std::optional<juce::MidiMessage>(reply);
            },
            [&]
            {
                return mProtocol->Sysex().size() > parsedBefore ||
                       log.Count("[In] Received device OK") > acceptedBefore;
            });
        ASSERT_EQ(Midi()->OpenDevice(false, true), ""); // the exchange runs once while opening
        // Clears what the opening exchange may have stored, so the texts checked below can come
        // only from the request made here.
        mProtocol->ResetDeviceInfo();
        EXPECT_EQ(mProtocol->GetIdentityText(), "");
        const int before = requests;
        const int resendsBefore = log.Count(kIdentityResend);
        const std::size_t sysexBefore = mProtocol->Sysex().size();

        EXPECT_EQ(mProtocol->RequestIdentity(c.acceptUpdateOnly), c.confirmed);
        EXPECT_EQ(mProtocol->GetIdentityText(), c.memberText);
        EXPECT_EQ(mProtocol->GetFirmwareVersionText(), c.version);
        EXPECT_EQ(mProtocol->GetFirmwareVersion(), c.version);
        // A confirmed device answered the first request: nothing is sent again. A rejected one
        // gets all twenty resends, and its replies go on to the parser.
        const int resends = log.Count(kIdentityResend) - resendsBefore;
        EXPECT_EQ(requests - before, 1 + resends);
        EXPECT_EQ(resends, c.confirmed ? 0 : 20);
        if (!c.confirmed)
        {
            // One reply for each request: the first and its twenty resends.
            EXPECT_EQ(mProtocol->Sysex().size() - sysexBefore, 21u);
        }
        // Closed while the device is still attached; it detaches at the end of this pass, and the
        // next case attaches its own.
        Midi()->CloseDevice();
    }
}

TEST_F(IdentityTest, ShortRepliesAreNeverAccepted)
{
    // With a one-byte manufacturer a full reply has 15 bytes: five of header, one manufacturer,
    // two family, two member, four version and the closing f7. The reply below has only three
    // version bytes.
    Device::GetInstance()->manufacturerId = "41";
    SimulatedDevice device(mBackend, DeviceConfig());
    device.Plug();
    OpenQuietly(device);

    // 14 bytes that match the pattern, sent in answer to the first request.
    const juce::MidiMessage shortReply =
        MessageOf({0xf0, 0x7e, 0x00, 0x06, 0x02, 0x41, 0x01, 0x01, 0x00, 0x01, 0x01, 0x04, 0x00, 0xf7});
    const int requestsBefore = device.GetRequestCount();
    // RequestIdentity blocks this thread until it gives up, so the reply has to be sent from
    // another one, once the first new request has arrived.
    std::thread responder(
        [&]
        {
            if (device.WaitForRequests(requestsBefore + 1, nrv::test::kPatienceMs))
                device.Emit(shortReply);
        });
    EXPECT_FALSE(mProtocol->RequestIdentity(false));
    responder.join();
    // The short reply did not end the exchange: all resends still went out.
    EXPECT_EQ(device.GetRequestCount() - requestsBefore, 21);
    const auto sysex = mProtocol->Sysex();
    EXPECT_NE(std::find(sysex.begin(), sysex.end(), BytesOf(shortReply)), sysex.end());
}

TEST_F(IdentityTest, SilentDeviceGetsTwentyOneRequests)
{
    SimulatedDevice device(mBackend, DeviceConfig());
    device.Plug();
    OpenQuietly(device);
    const std::size_t before = device.GetReceivedMessages().size();
    LogLines log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mProtocol->RequestIdentity(false));
    // The last request gets its full wait too: 21 waits of 50 ms make at least 1050 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(21 * 50));
    // 21 requests from opening and 21 from the call above.
    ASSERT_TRUE(device.WaitForRequests(42, nrv::test::kPatienceMs));
    EXPECT_EQ(IdentityRequestsSince(device, before), 21);
    EXPECT_EQ(log.Count(kIdentityResend), 20);
    EXPECT_EQ(log.Count(std::string(kIdentityResend) + "20 of 20"), 1);
    EXPECT_EQ(mProtocol->GetIdentityText(), "");
}

TEST_F(IdentityTest, AReplyToTheLastRequestConfirmsTheDevice)
{
    // Silent until the request numbered `answerAt`, which it answers before the last wait begins:
    // the reply must come within that wait, and a loaded machine could hold it back past it.
    LogLines log;
    const juce::MidiMessage reply = devicesim::IdentityPersonality(DeviceConfig().identity).MakeReply();
    int requests = 0;
    // The counter is at least 1 when compared, so -1 keeps the device silent while opening.
    int answerAt = -1;
    PromptDevice device(
        *mBackend, {kVendor, kProduct},
        [&](const juce::MidiMessage& fromHost)
        {
            // The counter moves only for identity requests, because the bytes are compared first.
            const bool answered = BytesOf(fromHost) == BytesOf(kIdentityRequestMessage) && ++requests == answerAt;
            return answered ? std::optional<juce::MidiMessage>(reply) : std::nullopt;
        },
        [&] { return log.Count("[In] Received device OK") == 1; });
    ASSERT_EQ(Midi()->OpenDevice(false, true), "");
    const int before = requests;
    const int resendsBefore = log.Count(kIdentityResend);
    // Counted from the requests already seen: after 21 while opening, the device answers number
    // 42.
    answerAt = before + 21;
    EXPECT_TRUE(mProtocol->RequestIdentity(false));
    EXPECT_EQ(requests - before, 21);
    EXPECT_EQ(log.Count(kIdentityResend) - resendsBefore, 20);
    EXPECT_EQ(mProtocol->GetIdentityText(), "0001");
}

TEST_F(IdentityTest, RepliesOutsideARequestGoToTheParser)
{
    SimulatedDevice device(mBackend, DeviceConfig());
    device.Plug();
    // The device replies here, so the opening exchange stores the member 0001 that the last check
    // expects unchanged. That reply was taken as the answer, so the parser's list is still empty
    // when the late one is sent.
    ASSERT_EQ(Midi()->OpenDevice(false, false), "");
    devicesim::IdentityPersonality identity(DeviceConfig().identity);
    const juce::MidiMessage reply = identity.MakeReply();
    // Even a fully matching reply is refused while no request is running.
    EXPECT_FALSE(mProtocol->IsIdentityReply(reply));

    // A late reply neither changes the texts nor is taken as an answer.
    device.Emit(reply);
    ASSERT_TRUE(PumpUntil([&] { return mProtocol->Sysex().size() == 1; }));
    EXPECT_EQ(mProtocol->Sysex()[0], BytesOf(reply));
    EXPECT_EQ(mProtocol->GetIdentityText(), "0001");
}

TEST(ProtocolBaseTest, FamilyMembersArePatternsOfTheDescription)
{
    Device* model = Device::GetInstance();
    Alternative first;
    // Each question mark stands for one character, so 03ab fits. In the second pattern the third
    // character must be 1 or 2, which lets 0420 in and keeps 0430 out.
    first.familyMemberId = "03??";
    Alternative second;
    second.familyMemberId = "04[12]0";
    second.updateOnlyFamilyMemberId = "0500";
    model->alternatives = {first, second};
    RecordingProtocol protocol;
    EXPECT_TRUE(protocol.IsKnownFamilyMember("03ab"));
    EXPECT_TRUE(protocol.IsKnownFamilyMember("0420"));
    EXPECT_FALSE(protocol.IsKnownFamilyMember("0430"));
    EXPECT_FALSE(protocol.IsKnownFamilyMember("0500")); // update-only, no request with the flag runs
    // $0 and $1 become 1 and 4, while $n2, whose number is 0 here, adds no text and leaves the dot
    // before it in place.
    EXPECT_EQ(ProtocolBase::FormatFirmwareVersion("$0.$1.$n2", {1, 4, 0, 0}), "1.4.");
}
