/*
 * Drives the simulated V1 and V2 devices by direct calls: a request written as hex text goes
 * through Feed, which hands its bytes to HandleRequest and turns the replies back into hex, so
 * whole messages are compared as text. Values are planted with SetValue or Fill; GetValue then
 * shows what a write changed and GetErrors what the device could not serve. One test lets the
 * host's dialect build the requests and the host's parser read the replies, which holds both sides
 * to the same format. The fault tests swap the fault settings between requests while the planted
 * values stay.
 */
#include "app/midi/SysexPattern.h"
#include "app/midi/VelmoraMessages.h"
#include "app/midi/VelmoraReply.h"
#include "testing/devicesim/VelmoraPersonality.h"
#include "tests/app/midi/VelmoraTestValues.h"

#include <gtest/gtest.h>

using nrv::devicesim::VelmoraFaults;
using nrv::devicesim::VelmoraPersonality;
using nrv::devicesim::VelmoraV1Personality;
using nrv::devicesim::VelmoraV2Personality;
using Texts = std::vector<juce::String>;

namespace
{
// Nothing here checks the text, so broken messages can be fed too. MidiMessage copies the bytes,
// and the block may go when the function returns.
juce::MidiMessage Message(const juce::String& hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString(hex);
    return juce::MidiMessage(block.getData(), static_cast<int>(block.getSize()));
}

// Keeps apart two results that look alike by their replies: a request taken without an answer,
// such as a V1 set, has taken true and no replies, while foreign traffic has taken false.
struct Answer
{
    bool taken = false;
    Texts replies;
};

// Feeds the request text and gives the reply texts.
Answer Feed(VelmoraPersonality& device, const juce::String& request)
{
    std::vector<juce::MidiMessage> replies;
    Answer answer;
    answer.taken = device.HandleRequest(Message(request), replies);
    // The order of the replies is kept, as the tests compare whole lists and expect the end of
    // bulk last.
    for (const juce::MidiMessage& reply : replies)
        answer.replies.push_back(nrv::BytesToHex(reply.getRawData(), static_cast<std::size_t>(reply.getRawDataSize())));
    return answer;
}

// End of bulk: after f0, the id 00 31 7c and the device byte 7f come 02, the code 1c and 00. V2
// sends it after the values of range reads and of reads without sub-item ids, and as the
// acknowledgement of the matching writes. Messages with sub-item ids and the codes 22, 23 or 00 go
// without it.
const juce::String kEnd = "f000317c7f021c00f7";

// Item 3 of parameter 10 = 55; range values of item 4, sub-item 1, parameter 20; items 1 to 20
// of parameter 30; item 3 with sub-items 1, 2 (and 3, 4) of parameter 10.
void Fill(VelmoraPersonality& device, int memory = 0)
{
    device.SetValue(memory, 3, 10, {}, 0x55);
    // Path {1, k} holds 0x40 + k, so the values in a range reply show which slots were read: two
    // values from index 6 must be 46 47.
    for (int k = 0; k < 8; ++k)
        device.SetValue(memory, 4, 20, {1, k}, 0x40 + k);
    // Twenty items are more than the sixteen pairs one reply holds, so a read of all items has to
    // be split into 16 and 4. Item 17 holds 0x31.
    for (int item = 1; item <= 20; ++item)
        device.SetValue(memory, item, 30, {}, item + 0x20);
    // Item 3 now has three values: 0x55 without sub-items, 0x11 under {1, 2} and 0x12 under {1, 2,
    // 3, 4}. A lookup that dropped part of the path would return the wrong one.
    device.SetValue(memory, 3, 10, {1, 2}, 0x11);
    device.SetValue(memory, 3, 10, {1, 2, 3, 4}, 0x12);
}
} // namespace

TEST(VelmoraV1Personality, AnswersGetsTakesSetsAndIgnoresOtherTraffic)
{
    VelmoraV1Personality device;
    device.SetValue(3, 10, 0x55);
    device.SetValue(7, 10, 0x56);
    // Item -1 means a parameter addressed without an item. Its 0x11 must stay out of the reply for
    // item 00, which lists items 3 and 7.
    device.SetValue(-1, 10, 0x11);

    struct Case
    {
        const char* name;
        const char* request;
        Texts replies;
    };
    // The cases share one device and run in order: the gets of known values come first, since the
    // first set turns item 3 from 0x55 into 0x42. In f000317c020a0103f7 the id is followed by 02,
    // parameter 0a, code 01 for a get and item 03; the reply has code 02, a set has 03.
    const std::vector<Case> cases = {
        {"get with item", "f000317c020a0103f7", {"f000317c020a020355f7"}},
        {"get without item", "f000317c020a01f7", {"f000317c020a0211f7"}},
        {"get of item 00: every item's pair",
         "f000317c020a0100f7",
         {"f000317c020a02035507"
          "56f7"}},
        {"set with item", "f000317c020a030342f7", {}},
        {"set without item", "f000317c020a0343f7", {}},
        {"get of an unknown item", "f000317c020a0109f7", {}},
    };
    for (const Case& c : cases)
    {
        const Answer answer = Feed(device, c.request);
        EXPECT_TRUE(answer.taken) << c.name;
        EXPECT_EQ(answer.replies, c.replies) << c.name;
    }
    EXPECT_EQ(device.GetValue(0, 3, 10), 0x42);
    EXPECT_EQ(device.GetValue(0, -1, 10), 0x43);
    // One for each of the six cases, answered or not. The check stands before the foreign
    // messages, so it says nothing about whether those count.
    EXPECT_EQ(device.GetRequestCount(), 6);
    EXPECT_EQ(device.GetErrors().size(), 1u);

    // The first is a universal identity request. The others are the get of item 3 with one byte
    // changed: 03 for 02, 7d for 7c, and code 09 for 01.
    for (const char* other : {"f07e7f0601f7", "f000317c030a0103f7", "f000317d020a0103f7", "f000317c020a0903f7"})
        EXPECT_FALSE(Feed(device, other).taken) << other;
    std::vector<juce::MidiMessage> replies;
    EXPECT_FALSE(device.HandleRequest(juce::MidiMessage::controllerEvent(1, 7, 1), replies));
}

TEST(VelmoraV2Personality, GoldenRepliesToReads)
{
    VelmoraV2Personality device;
    Fill(device);
    Fill(device, 2);
    // Memory 2 was filled like memory 0; this one different value shows that a read of memory 2
    // does not fall back to the 0x55 of memory 0.
    device.SetValue(2, 3, 10, {}, 0x66);

    juce::String allFirst = "f000317c7f0202001e";
    // Pairs 01 21 up to 10 30. The closing f7 is left off here and added by the case.
    for (int item = 1; item <= 16; ++item)
        allFirst << nrv::ByteToHex(item) << nrv::ByteToHex(item + 0x20);
    struct Case
    {
        const char* name;
        const char* request;
        Texts replies;
    };
    // After the code come the memory and the parameter: f000317c7f0201020a03f7 is code 01, memory
    // 2, parameter 0a, item 3. A range request ends with its first index and count, and the reply
    // repeats both before the values, so 06 02 is followed by 46 47. Item 00 asks for all items,
    // and a parameter without values still gets its end of bulk.
    const std::vector<Case> cases = {
        {"get from memory 2", "f000317c7f0201020a03f7", {"f000317c7f0202020a0366f7", kEnd}},
        {"range",
         "f000317c7f020b00140204010008f7",
         {"f000317c7f020c00140204010008"
          "4041424344454647f7",
          kEnd}},
        {"range of a part",
         "f000317c7f020b00140204010602f7",
         {"f000317c7f020c00140204010602"
          "4647f7",
          kEnd}},
        {"all items, sixteen pairs a message",
         "f000317c7f0201001e00f7",
         {allFirst + "f7", "f000317c7f0202001e1131123213331434f7", kEnd}},
        {"all items of a parameter nobody holds", "f000317c7f0201007000f7", {kEnd}},
        {"two sub-item ids", "f000317c7f0222000a030102f7", {"f000317c7f0223000a03010211f7"}},
        {"four sub-item ids", "f000317c7f0200000a0301020304f7", {"f000317c7f0200000a030102030412f7"}},
        {"unknown value: no answer", "f000317c7f0201000a09f7", {}},
        {"range past the values: no answer", "f000317c7f020b00140204010009f7", {}},
    };
    for (const Case& c : cases)
    {
        const Answer answer = Feed(device, c.request);
        EXPECT_TRUE(answer.taken) << c.name;
        EXPECT_EQ(answer.replies, c.replies) << c.name;
    }
    // Two errors for the two cases without an answer: the unknown item 9, and the range asking for
    // nine values where eight exist.
    EXPECT_EQ(device.GetErrors().size(), 2u);
    // One extra f7 behind an otherwise valid get is enough for the whole message to be refused.
    EXPECT_FALSE(Feed(device, "f000317c7f0201000a03f7f7").taken);
    EXPECT_FALSE(Feed(device, "f000317c7f0399000a03f7").taken);
}

TEST(VelmoraV2Personality, TakesWritesAcknowledgingBulkMessages)
{
    VelmoraV2Personality device;
    Fill(device);
    struct Case
    {
        const char* name;
        const char* request;
        Texts replies;
    };
    // Writes carry the codes of the replies: 02 for values, 0c for a range, 23 below an item. With
    // four sub-item ids the code is 00 for reads and writes alike, so the added value byte, here
    // 23, is what tells the write from the read.
    const std::vector<Case> cases = {
        {"single set", "f000317c7f0202000a0301f7", {kEnd}},
        {"pairs", "f000317c7f0202001e01020203f7", {kEnd}},
        {"range", "f000317c7f020c001402040106027071f7", {kEnd}},
        {"set below an item", "f000317c7f0223000a03010222f7", {}},
        {"set with four sub-item ids", "f000317c7f0200000a030102030423f7", {}},
    };
    for (const Case& c : cases)
    {
        const Answer answer = Feed(device, c.request);
        EXPECT_TRUE(answer.taken) << c.name;
        EXPECT_EQ(answer.replies, c.replies) << c.name;
    }
    EXPECT_EQ(device.GetValue(0, 3, 10), 1);
    EXPECT_EQ(device.GetValue(0, 1, 30), 2);
    EXPECT_EQ(device.GetValue(0, 2, 30), 3);
    // The range write starts at index 6 with a count of 2, so 70 and 71 land in {1, 6} and {1, 7}.
    EXPECT_EQ(device.GetValue(0, 4, 20, {1, 6}), 0x70);
    EXPECT_EQ(device.GetValue(0, 4, 20, {1, 7}), 0x71);
    EXPECT_EQ(device.GetValue(0, 3, 10, {1, 2}), 0x22);
    EXPECT_EQ(device.GetValue(0, 3, 10, {1, 2, 3, 4}), 0x23);
    EXPECT_TRUE(device.GetErrors().empty());
}

TEST(VelmoraV2Personality, StoreAndRecallCopyMemories)
{
    VelmoraV2Personality device;
    Fill(device);
    EXPECT_TRUE(Feed(device, "f000317c7f020603f7").replies.empty()); // store into memory 3
    // Changed after the store, so that memory 3 still giving 0x55 proves a copy and the recall
    // below has something to restore.
    device.SetValue(0, 3, 10, {}, 0x01);
    EXPECT_EQ(device.GetValue(3, 3, 10), 0x55);
    EXPECT_EQ(Feed(device, "f000317c7f0201030a03f7").replies.front(), "f000317c7f0202030a0355f7");

    EXPECT_TRUE(Feed(device, "f000317c7f020503f7").replies.empty()); // recall memory 3
    EXPECT_EQ(device.GetValue(0, 3, 10), 0x55);
    Feed(device, "f000317c7f020509f7"); // memory 9 holds nothing: the working memory stays
    EXPECT_EQ(device.GetValue(0, 3, 10), 0x55);
    EXPECT_EQ(device.GetErrors().size(), 1u);
}

// The host's own requests and patterns against the device: both sides agree, also on reads with
// sub-item ids.
TEST(VelmoraV2Personality, AgreesWithTheHostDialect)
{
    nrv::devicesim::VelmoraDeviceIds ids;
    ids.deviceId = 0x05; // value replies carry another device id than requests
    VelmoraV2Personality device(ids);
    Fill(device);
    const nrv::VelmoraDialectV2 dialect("00317c", "02", true);
    struct Read
    {
        int item;
        std::vector<int> subItemIds;
        int value;
    };
    for (const Read& read : std::vector<Read>{{3, {}, 0x55}, {3, {1, 2}, 0x11}, {3, {1, 2, 3, 4}, 0x12}})
    {
        nrv::ReplyPattern pattern;
        // Builds the request and fills the pattern that the parser needs for its reply, hence a
        // fresh pattern for each read.
        const nrv::HexMessage request = dialect.BuildGetMessage(0, read.item, 10, read.subItemIds, pattern);
        const Answer answer = Feed(device, request.text);
        ASSERT_FALSE(answer.replies.empty());
        const nrv::ParsedReply parsed = nrv::ParseVelmoraReply(answer.replies.front(), pattern);
        ASSERT_EQ(parsed.values.size(), 1u) << request.text;
        EXPECT_EQ(parsed.values[0].key.subItemIds, read.subItemIds);
        EXPECT_EQ(parsed.values[0].value, read.value);
    }

    // A bulk write of the host's values, read back by the host's bulk request.
    nrv::test::MapValues host;
    // Item 1 gets 0x6f, item 20 gets 0x5c. None of these equals a value from Fill (0x21 to 0x34),
    // so the read below cannot pass on old values.
    for (int item = 1; item <= 20; ++item)
        host.Set(item, 30, 0x70 - item);
    nrv::Device::BulkOperation all;
    all.paramId = 30;
    all.itemPath = {0};
    // Each message of the write is acknowledged by itself. The acknowledgement equals kEnd with
    // its 7f, even though this device was given the id 05.
    for (const juce::String& text : dialect.BuildBulkWriteMessages(host, 0, all).texts)
        EXPECT_EQ(Feed(device, text).replies, Texts{kEnd});
    nrv::ReplyPattern pattern;
    const Answer answer = Feed(device, dialect.BuildBulkRequest(0, all, pattern).text);
    // Sixteen pairs, four pairs and the end of bulk, which adds no value to the twenty collected
    // below.
    ASSERT_EQ(answer.replies.size(), 3u);
    std::vector<int> values;
    for (const juce::String& reply : answer.replies)
        for (const nrv::ReceivedValue& received : nrv::ParseVelmoraReply(reply, pattern).values)
            values.push_back(received.value);
    ASSERT_EQ(values.size(), 20u);
    EXPECT_EQ(values.front(), 0x6f);
    EXPECT_EQ(values.back(), 0x5c);
    EXPECT_TRUE(::MatchSysexPattern(answer.replies.back(), dialect.GetBulkAcknowledgePattern(), true));
}

TEST(VelmoraV2Personality, FaultModes)
{
    VelmoraV2Personality device;
    Fill(device);

    // Silent from the second request on.
    device.SetFaults({1, -1, false});
    // The 1 lets one request through, and -1 leaves the other fault off, so this read still gets
    // its value and the end of bulk.
    EXPECT_EQ(Feed(device, "f000317c7f0201000a03f7").replies.size(), 2u);
    EXPECT_TRUE(Feed(device, "f000317c7f0201000a03f7").replies.empty());
    // A write loses its acknowledgement too.
    EXPECT_TRUE(Feed(device, "f000317c7f0202000a0301f7").replies.empty());

    // Stops in the middle of an all-items reply: the first message, no end of bulk, then nothing.
    device.SetFaults({-1, 1, false});
    const Answer cut = Feed(device, "f000317c7f0201001e00f7");
    ASSERT_EQ(cut.replies.size(), 1u);
    EXPECT_TRUE(cut.replies[0].startsWith("f000317c7f0202001e0121"));
    EXPECT_TRUE(Feed(device, "f000317c7f0201000a03f7").replies.empty());

    // Malformed: the range reply carries seven of its eight values; a single reply loses its value.
    device.SetFaults({-1, -1, true});
    nrv::ReplyPattern range;
    range.text = "f000317c??020c00140204010008*f7";
    range.firstIdPosition = 9;
    range.valuePosition = 10;
    const Answer bad = Feed(device, "f000317c7f020b00140204010008f7");
    // The reply still states a count of 08 but carries 40 to 46; the parser has to notice the
    // mismatch. The end of bulk follows as usual.
    EXPECT_EQ(bad.replies, (Texts{"f000317c7f020c00140204010008"
                                  "40414243444546f7",
                                  kEnd}));
    EXPECT_EQ(nrv::ParseVelmoraReply(bad.replies[0], range).status, nrv::ParsedReply::Status::Malformed);
    EXPECT_EQ(Feed(device, "f000317c7f0201000a03f7").replies, (Texts{"f000317c7f0202000a03f7", kEnd}));

    // Default settings turn the faults off again, and the planted values have survived them.
    device.SetFaults({});
    EXPECT_EQ(Feed(device, "f000317c7f0201000a03f7").replies.size(), 2u);
}

TEST(VelmoraV1Personality, FaultModes)
{
    VelmoraV1Personality device;
    device.SetValue(3, 10, 0x55);
    device.SetValue(4, 10, 0x56);
    // In a list of pairs just the last byte goes: 03 55 04 56 becomes 03 55 04, which leaves item
    // 4 without a value.
    device.SetFaults({-1, -1, true});
    EXPECT_EQ(Feed(device, "f000317c020a0103f7").replies, Texts{"f000317c020a0203f7"});
    EXPECT_EQ(Feed(device, "f000317c020a0100f7").replies, Texts{"f000317c020a02035504f7"});
    // With 0 the device is silent from its first request.
    device.SetFaults({0, -1, false});
    EXPECT_TRUE(Feed(device, "f000317c020a0103f7").replies.empty());
}
