/*
 * Checks the byte format of the Ferrin frames in both directions: parsing the ids from text,
 * packing 8-bit payloads into 7-bit groups, building frames and reading them back. Payloads go
 * through the local Frame helper, and the results are compared with bytes written out by hand or
 * unpacked again. The rolling sequence number lives in a static counter shared by the whole
 * process, so tests that read it use a fixture that resets it. The last tests cover received data:
 * size limits, out-of-range positions, random bytes and the match on the device ids.
 */
#include "app/midi/FerrinSysexMessage.h"

#include <gtest/gtest.h>

#include <random>

using nrv::FerrinIds;
using nrv::FerrinSysexMessage;
using Bytes = std::vector<std::uint8_t>;

namespace
{
const FerrinIds kIds{{0x00, 0x31, 0x7c}, 0x03};

// A sequence of -1 draws the next number from the shared counter; a number of zero or more is used
// as given, cut to seven bits. A refused frame comes back as an empty vector.
Bytes Frame(int type, const Bytes& payload, bool packed, int sequence)
{
    return FerrinSysexMessage(kIds, type, payload.data(), static_cast<int>(payload.size()), packed, sequence)
        .GetBytes();
}

juce::MidiMessage Message(const Bytes& bytes)
{
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

// Resets the counter on both sides of a test, so the numbers expected here do not depend on which
// tests ran before, and none are left over for those that follow.
class FerrinFrame : public ::testing::Test
{
protected:
    void SetUp() override { FerrinSysexMessage::ResetSequenceCounter(); }
    void TearDown() override { FerrinSysexMessage::ResetSequenceCounter(); }
};
} // namespace

TEST(FerrinIds, ReadFromTheDescriptionTexts)
{
    EXPECT_EQ(FerrinIds::FromText("00317c", "03"), kIds);
    // Surrounding spaces and upper case are accepted, and a single product digit is enough.
    EXPECT_EQ(FerrinIds::FromText(" 00317C ", "3"), kIds);
    // Only the low eight bits of the product id count.
    EXPECT_EQ(FerrinIds::FromText("00317c", "1ff")->product, 0xff);
    // The manufacturer must be exactly six hex digits; the product must be non-empty and carry no
    // 0x prefix.
    for (const auto& [manufacturer, product] : std::vector<std::pair<const char*, const char*>>{
             {"0031", "03"}, {"00317c00", "03"}, {"zz317c", "03"}, {"00317c", ""}, {"00317c", "0x03"}, {"", ""}})
        EXPECT_FALSE(FerrinIds::FromText(manufacturer, product)) << manufacturer << " " << product;
}

TEST(FerrinPacking, RoundTripOfRandomPayloadsThroughFrames)
{
    // The fixed seed gives the same payloads on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round)
    {
        // Runs through lengths 0 to 28, from the empty payload to the largest one a packed frame
        // takes.
        const int length = round % 29;
        Bytes payload(static_cast<std::size_t>(length));
        for (auto& byte : payload)
            byte = static_cast<std::uint8_t>(random() & 0xff);

        Bytes groups(37, 0xaa);
        // Goes in as the room available and comes back as the group bytes written.
        int capacity = 37;
        std::uint8_t checksum = 0xff;
        ASSERT_EQ(FerrinSysexMessage::Pack(payload.data(), length, groups.data(), capacity, checksum), 0);
        // Each started group of seven payload bytes takes eight: 7 bytes give 8, 8 give 16, 28
        // give 32.
        EXPECT_EQ(capacity, 8 * ((length + 6) / 7));
        // One spare byte with a known value shows whether unpacking writes past the requested
        // count.
        Bytes back(payload.size() + 1, 0xee);
        ASSERT_EQ(FerrinSysexMessage::Unpack(groups.data(), length, capacity, back.data(), checksum), 0);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + length), payload);
        EXPECT_EQ(back[static_cast<std::size_t>(length)], 0xee) << "wrote past the count";

        // The same through a whole frame, read back as the boot loader's replies are.
        const Bytes frame = Frame(FerrinSysexMessage::kFirmwareChunk, payload, true, round);
        // Eleven bytes surround the groups: F0, three manufacturer bytes, the product, 01,
        // sequence, length, type, checksum and the closing F7.
        ASSERT_EQ(frame.size(), static_cast<std::size_t>(11 + capacity));
        EXPECT_EQ(frame.front(), 0xf0);
        EXPECT_EQ(frame.back(), 0xf7);
        // Everything between F0 and F7 must be a MIDI data byte, with the top bit clear. Rounds
        // above 127 also show that the sequence number is masked.
        for (std::size_t i = 1; i + 1 < frame.size(); ++i)
            ASSERT_LT(frame[i], 0x80) << "byte " << i;
        const auto received = FerrinSysexMessage::FromBytes(frame.data(), frame.size());
        ASSERT_TRUE(received);
        Bytes out(28, 0x55);
        // Position 9 is the checksum, with the groups starting right after it; the count is read
        // from the frame's own length byte.
        ASSERT_EQ(received->UnpackPayload(out.data(), out.size(), frame[7], 9, static_cast<int>(frame.size()) - 11), 0);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + length), payload);
    }
}

TEST(FerrinPacking, KnownVectors)
{
    struct Case
    {
        Bytes payload;
        Bytes groups;
        std::uint8_t checksum;
    };
    // A group holds seven payload bytes shifted right by one, then a byte collecting their low
    // bits, the first payload byte in bit 0. For 01 02 03 that is 00 01 01, four zeros, and 05 for
    // bits 0 and 2. The checksum is the payload sum cut to seven bits: seven times FF is 6F9,
    // which leaves 79.
    const std::vector<Case> cases{
        {{0x01, 0x02, 0x03}, {0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x05}, 0x06},
        {Bytes(7, 0xff), Bytes(8, 0x7f), 0x79},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
         {0x00, 0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0x55, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         0x24},
        {{}, {}, 0x00},
    };
    for (const Case& c : cases)
    {
        Bytes groups(37, 0xaa);
        int capacity = 37;
        std::uint8_t checksum = 0xff;
        ASSERT_EQ(FerrinSysexMessage::Pack(c.payload.data(), static_cast<int>(c.payload.size()), groups.data(),
                                           capacity, checksum),
                  0);
        EXPECT_EQ(Bytes(groups.begin(), groups.begin() + capacity), c.groups);
        EXPECT_EQ(checksum, c.checksum);
    }
}

TEST(FerrinPacking, UnpackRefusesAMismatchedLengthAndReportsABadChecksum)
{
    const Bytes group{0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x05};
    Bytes out(8, 0xaa);
    // Eight bytes need sixteen group bytes: nothing is written.
    EXPECT_EQ(FerrinSysexMessage::Unpack(group.data(), 8, 8, out.data(), 0x06), -1);
    EXPECT_EQ(out, Bytes(8, 0xaa));
    EXPECT_EQ(FerrinSysexMessage::Unpack(group.data(), 3, 16, out.data(), 0x06), -1);
    EXPECT_EQ(out, Bytes(8, 0xaa));

    EXPECT_EQ(FerrinSysexMessage::Unpack(group.data(), 3, 8, out.data(), 0x06), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0x01, 0x02, 0x03}));
    // Asking for seven bytes also matches one group; the padding unpacks to zeros, so the sum
    // stays 06.
    EXPECT_EQ(FerrinSysexMessage::Unpack(group.data(), 7, 8, out.data(), 0x06), 0);

    out.assign(8, 0xaa);
    // The checksum is verified over the unpacked bytes, so the output is already filled when -1
    // comes back. A caller must check the result before using it.
    EXPECT_EQ(FerrinSysexMessage::Unpack(group.data(), 3, 8, out.data(), 0x07), -1);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0x01, 0x02, 0x03})) << "written either way";
}

TEST_F(FerrinFrame, PayloadLimits)
{
    const Bytes payload(40, 0x11);
    Bytes groups(64, 0xaa);
    int capacity = 37;
    std::uint8_t checksum = 0x33;
    // 29 bytes need five groups, 40 bytes, which exceeds the room of 37. A refusal must leave the
    // capacity, checksum and buffer untouched.
    EXPECT_EQ(FerrinSysexMessage::Pack(payload.data(), 29, groups.data(), capacity, checksum), -1);
    EXPECT_EQ(capacity, 37);
    EXPECT_EQ(checksum, 0x33);
    EXPECT_EQ(groups, Bytes(64, 0xaa));
    EXPECT_EQ(FerrinSysexMessage::Pack(payload.data(), 28, groups.data(), capacity, checksum), 0);
    EXPECT_EQ(capacity, 32);

    // The largest frames fill the buffer at most; one byte more is refused and takes no number.
    EXPECT_EQ(Frame(3, Bytes(28, 0x11), true, -1).size(), 43u);
    // Unpacked payloads have no checksum byte, so 38 bytes plus ten around them reach the limit of
    // 48.
    EXPECT_EQ(Frame(3, Bytes(38, 0x11), false, -1).size(), 48u);
    EXPECT_EQ(FerrinSysexMessage::sequenceCounter.load(), 2);
    EXPECT_TRUE(Frame(3, Bytes(29, 0x11), true, -1).empty());
    EXPECT_TRUE(Frame(3, Bytes(39, 0x11), false, -1).empty());
    // A type above 7F cannot be sent as a MIDI data byte.
    EXPECT_TRUE(Frame(0x80, {}, false, -1).empty());
    // A null payload is refused when its length is not zero; with length zero it is valid, as the
    // start frame in the counter test shows.
    EXPECT_TRUE(FerrinSysexMessage(kIds, 3, nullptr, 4, true, 0).IsEmpty());
    EXPECT_EQ(FerrinSysexMessage::sequenceCounter.load(), 2);
}

TEST_F(FerrinFrame, BytesOfEveryFrameType)
{
    const Bytes h{0xf0, 0x00, 0x31, 0x7c, 0x03, 0x01};
    auto with = [&](Bytes rest)
    {
        Bytes all = h;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    const Bytes twos(16, 0x02); // each byte packs to 01 with its low bit clear
    struct Case
    {
        int type;
        Bytes payload;
        bool packed;
        int sequence;
        Bytes expected;
    };
    // The length byte counts payload bytes, not group bytes: sixteen twos give 10 hex although 24
    // group bytes follow. An empty packed frame still carries its checksum 00, while an unpacked
    // one ends right after the type. Sequence 130 goes out as 02.
    const std::vector<Case> cases{
        {0x00, {}, false, 5, with({0x05, 0x00, 0x00, 0xf7})},
        {0x01, {}, false, 0, with({0x00, 0x00, 0x01, 0xf7})},
        {0x02, {}, false, 9, with({0x09, 0x00, 0x02, 0xf7})},
        {0x03,
         {0x01, 0x02, 0x03},
         true,
         1,
         with({0x01, 0x03, 0x03, 0x06, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x05, 0xf7})},
        {0x04, {0x00}, true, 3, with({0x03, 0x01, 0x04, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xf7})},
        {0x07, {}, true, 0, with({0x00, 0x00, 0x07, 0x00, 0xf7})},
        {0x08, twos, true, 17,
         with({0x11, 0x10, 0x08, 0x20, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0xf7})},
        {0x09, {0x03}, true, 127, with({0x7f, 0x01, 0x09, 0x03, 0x01, 0, 0, 0, 0, 0, 0, 0x01, 0xf7})},
        {0x0a, {0x00}, true, 130, with({0x02, 0x01, 0x0a, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xf7})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Frame(c.type, c.payload, c.packed, c.sequence), c.expected) << "type " << c.type;
    EXPECT_EQ(FerrinSysexMessage::sequenceCounter.load(), 0) << "given numbers leave the counter alone";
}

TEST_F(FerrinFrame, RollingSequenceCounter)
{
    const Bytes start = Frame(0x07, {}, true, -1);
    EXPECT_EQ(start, (Bytes{0xf0, 0x00, 0x31, 0x7c, 0x03, 0x01, 0x00, 0x00, 0x07, 0x00, 0xf7}));
    EXPECT_EQ(FerrinSysexMessage::sequenceCounter.load(), 1);
    // Numbers 1 to 127 follow the start frame's 0, after which the counter wraps to 0 rather than
    // reaching 128.
    for (int i = 1; i < 128; ++i)
        EXPECT_EQ(Frame(0x01, {}, false, -1)[6], i);
    EXPECT_EQ(FerrinSysexMessage::sequenceCounter.load(), 0);
    EXPECT_EQ(Frame(0x01, {}, false, -1)[6], 0);
    // The frame above moved the counter to 1, so the 0 expected next can only come from the reset.
    FerrinSysexMessage::ResetSequenceCounter();
    EXPECT_EQ(FerrinSysexMessage(kIds, 0x07, nullptr, 0, true, -1).GetSequence(), 0);
}

TEST(FerrinReceive, LongOrEmptyMessagesAreRefusedAndIndexesStayInside)
{
    const Bytes big(49, 0x10);
    EXPECT_FALSE(FerrinSysexMessage::FromBytes(big.data(), big.size()));
    EXPECT_FALSE(FerrinSysexMessage::FromBytes(big.data(), 0));
    EXPECT_FALSE(FerrinSysexMessage::FromBytes(nullptr, 5));
    // Only the size decides here: 48 bytes are taken even though they do not start with F0.
    ASSERT_TRUE(FerrinSysexMessage::FromBytes(big.data(), 48));

    // A reply: status 05 packed.
    const Bytes reply = Frame(0x04, {0x05}, true, 1);
    const auto frame = FerrinSysexMessage::FromBytes(reply.data(), reply.size());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetSize(), 19);
    std::uint8_t out[28];
    EXPECT_EQ(frame->UnpackPayload(out, sizeof out, 1, 9, 8), 0);
    EXPECT_EQ(out[0], 0x05);
    // Groups that would run into F7 or past the frame, a negative position, an output too small.
    EXPECT_EQ(frame->UnpackPayload(out, sizeof out, 1, 9, 9), -1);
    EXPECT_EQ(frame->UnpackPayload(out, sizeof out, 1, 40, 8), -1);
    EXPECT_EQ(frame->UnpackPayload(out, sizeof out, 1, -1, 8), -1);
    EXPECT_EQ(frame->UnpackPayload(out, 0, 1, 9, 8), -1);
    // A count of 127 would need 19 groups, 152 bytes, so it does not match the 8 given.
    EXPECT_EQ(frame->UnpackPayload(out, sizeof out, 127, 9, 8), -1);

    // Whatever arrives, reading it back stays inside the buffers (the sanitizers watch).
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round)
    {
        Bytes bytes(1 + random() % 48);
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        const auto any = FerrinSysexMessage::FromBytes(bytes.data(), bytes.size());
        ASSERT_TRUE(any);
        // The count may be as large as 255, and the group size below turns negative for messages
        // shorter than 11 bytes. Results are ignored, since random input may be refused or happen
        // to unpack.
        const int count = bytes.size() > 7 ? bytes[7] : 0;
        Bytes target(28);
        any->UnpackPayload(target.data(), target.size(), count, static_cast<int>(random() % 60) - 5,
                           static_cast<int>(bytes.size()) - 11);
        any->GetSequence();
        any->GetType();
    }
}

TEST(FerrinReceive, IsForThisDevice)
{
    // The ids alone are enough for a match; nothing has to follow the product byte.
    EXPECT_TRUE(FerrinSysexMessage::IsForThisDevice(Message({0xf0, 0x00, 0x31, 0x7c, 0x03, 0xf7}), kIds));
    // With the product missing, F7 stands in its place and must not be taken for it.
    EXPECT_FALSE(FerrinSysexMessage::IsForThisDevice(Message({0xf0, 0x00, 0x31, 0x7c, 0xf7}), kIds));
    EXPECT_FALSE(FerrinSysexMessage::IsForThisDevice(Message({0xf0, 0x00, 0x31, 0x7c, 0x04, 0x01, 0xf7}), kIds));
    EXPECT_FALSE(FerrinSysexMessage::IsForThisDevice(Message({0xf0, 0x00, 0x31, 0x7d, 0x03, 0x01, 0xf7}), kIds));
    EXPECT_FALSE(FerrinSysexMessage::IsForThisDevice(juce::MidiMessage::controllerEvent(1, 0, 49), kIds));
}
