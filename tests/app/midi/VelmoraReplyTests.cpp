/*
 * Checks how a reply in hex text is matched against a pattern and turned into keyed values,
 * refusals included. Each test hands ParseVelmoraReply a text and a ReplyPattern, then compares
 * the status or the values, which Describe flattens into one string so that keys and order are
 * checked together. Positions in a pattern count bytes from 0 at the leading F0, so byte 7 of
 * f000317c020a0245f7 is 0x45, or 69. The first tests spell out their patterns; the last takes them
 * from the V2 dialect, which ties request building to reply parsing.
 */
#include "app/midi/VelmoraMessages.h"
#include "app/midi/VelmoraReply.h"

#include <gtest/gtest.h>

using nrv::ParsedReply;
using nrv::ParseVelmoraReply;
using nrv::ReplyPattern;
using Status = nrv::ParsedReply::Status;

namespace
{
// The parameter id has no position of its own: in the replies below it is the byte just before
// firstId. With firstId 9 in f000317c000202020a0341f7, byte 8 (0a) is parameter 10, byte 9 is item
// 3 and byte 10 (41) is the value 65.
ReplyPattern Pattern(const char* text, int firstId, int value, int subItemIds = 0)
{
    ReplyPattern pattern;
    pattern.text = text;
    pattern.firstIdPosition = firstId;
    pattern.valuePosition = value;
    pattern.subItemIdCount = subItemIds;
    return pattern;
}

// "item/param[/sub...]=value" for each value, joined by blanks.
std::string Describe(const ParsedReply& reply)
{
    std::string text;
    for (const nrv::ReceivedValue& received : reply.values)
    {
        if (!text.empty())
            text += " ";
        text += std::to_string(received.key.itemId) + "/" + std::to_string(received.key.paramId);
        for (const int id : received.key.subItemIds)
            text += "/" + std::to_string(id);
        text += "=" + std::to_string(received.value);
    }
    return text;
}

// Byte 4, the device id, is open and so is the tail, while the 14 at byte 8 fixes parameter 20.
// Values follow as pairs of item and value from byte 9 on.
const ReplyPattern kPairs = Pattern("f000317c??02020014*f7", 9, 10);
// The same positions serve a 0c reply, yet its byte 9 holds the number of ids; then come the ids,
// the first index of the range, the value count and the values.
const ReplyPattern kRange = Pattern("f000317c??020c0014*f7", 9, 10);
} // namespace

TEST(VelmoraReply, SingleValuesPairsAndSubItemReplies)
{
    struct Case
    {
        const char* name;
        const char* text;
        ReplyPattern pattern;
        std::string values;
    };
    const std::vector<Case> cases = {
        {"v1 reply without item: item -1, value from byte 7", "f000317c020a0245f7",
         Pattern("f000317c020a02??f7", -1, 7), "-1/-1=69"},
        // Dialect 1 has its command byte before the item id: callers key by the requested parameter.
        {"v1 reply with item", "f000317c020a020345f7", Pattern("f000317c020a0203??f7", 7, 8), "3/2=69"},
        {"v2 single reply, other device id", "f000317c000202020a0341f7", Pattern("f000317c??0202020a03??f7", 9, 10),
         "3/10=65"},
        {"three pairs", "f000317c7f02020014010a020b030cf7", kPairs, "1/20=10 2/20=11 3/20=12"},
        {"a pair whose value would be the F7 byte is not taken", "f000317c7f02020014010a020b03f7", kPairs,
         "1/20=10 2/20=11"},
        {"no pairs", "f000317c7f02020014f7", kPairs, ""},
        {"sub-item reply keys the value with its ids", "f000317c7f0223000a03010240f7",
         Pattern("f000317c??0223000a030102??f7", 9, 12, 2), "3/10/1/2=64"},
        {"pattern without value position", "f000317c7f02020014f7", Pattern("f000317c??02020014f7", 9, -1), ""},
    };
    for (const Case& c : cases)
    {
        const ParsedReply reply = ParseVelmoraReply(c.text, c.pattern);
        EXPECT_EQ(reply.status, Status::Parsed) << c.name;
        EXPECT_EQ(Describe(reply), c.values) << c.name;
    }
}

TEST(VelmoraReply, RangeRepliesAndTheirMalformedForms)
{
    // Two ids (item 4, fixed sub-item 1), range from 2, four values.
    const ParsedReply range = ParseVelmoraReply("f000317c7f020c00140204010204"
                                                "40414243f7",
                                                kRange);
    EXPECT_EQ(range.status, Status::Parsed);
    EXPECT_EQ(Describe(range), "4/20/1/2=64 4/20/1/3=65 4/20/1/4=66 4/20/1/5=67");

    // A single id: the item alone, the range is its only sub-item level.
    EXPECT_EQ(Describe(ParseVelmoraReply("f000317c7f020c001401070002"
                                         "0506f7",
                                         kRange)),
              "7/20/0=5 7/20/1=6");

    struct Bad
    {
        const char* name;
        const char* text;
        const char* step;
    };
    const std::vector<Bad> bad = {
        // The fifth value would be read from the F7 byte.
        {"five values announced, four present",
         "f000317c7f020c00140204010205"
         "40414243f7",
         "[Step2]"},
        {"five values announced and present",
         "f000317c7f020c00140204010205"
         "4041424344f7",
         nullptr},
        {"count announced, values all missing", "f000317c7f020c0014020401027ff7", "[Step2]"},
        {"id count beyond the message", "f000317c7f020c001409040102f7", "[Step1]"},
        {"value count would be the F7 byte", "f000317c7f020c0014020401f7", "[Step1]"},
        {"zero ids",
         "f000317c7f020c00140002"
         "04f7",
         "[Step1]"},
    };
    for (const Bad& b : bad)
    {
        const ParsedReply reply = ParseVelmoraReply(b.text, kRange);
        // A null step marks the row that must parse: it announces five values like the first row
        // but carries all five, so the refusal hinges on the missing byte.
        if (b.step == nullptr)
        {
            EXPECT_EQ(reply.status, Status::Parsed) << b.name;
            EXPECT_EQ(reply.values.size(), 5u) << b.name;
            continue;
        }
        EXPECT_EQ(reply.status, Status::Malformed) << b.name;
        // A refusal is all or nothing: the four values that were present are not handed out
        // either.
        EXPECT_TRUE(reply.values.empty()) << b.name;
        EXPECT_EQ(reply.warning, juce::String(b.step) + " Message not wellformed " + b.text) << b.name;
    }
}

TEST(VelmoraReply, OnlyTheAwaitedReplyIsTaken)
{
    // Another memory, another parameter, the 1C end of bulk, and nothing awaited at all.
    EXPECT_EQ(ParseVelmoraReply("f000317c7f02020114010af7", kPairs).status, Status::NotMatching);
    EXPECT_EQ(ParseVelmoraReply("f000317c7f02020015010af7", kPairs).status, Status::NotMatching);
    EXPECT_EQ(ParseVelmoraReply("f000317c7f021c00f7", kPairs).status, Status::NotMatching);
    EXPECT_EQ(ParseVelmoraReply("f000317c7f02020014010af7", ReplyPattern()).status, Status::NotMatching);
    // A pattern of "*" alone matches text that is not hexadecimal bytes; nothing is parsed.
    EXPECT_EQ(ParseVelmoraReply("f00", Pattern("*", 1, 2)).status, Status::NotMatching);
}

TEST(VelmoraReply, RepliesToTheDialectsOwnRequestsRoundTrip)
{
    const nrv::VelmoraDialectV2 v2("00317c", "02", true);
    ReplyPattern pattern;
    // The pattern comes back through the last argument. Three sub-item ids move the value to byte
    // 13, where the reply below holds 77, or 119.
    v2.BuildGetMessage(0, 3, 10, {1, 2, 3}, pattern);
    EXPECT_EQ(Describe(ParseVelmoraReply("f000317c000225000a03010203"
                                         "77f7",
                                         pattern)),
              "3/10/1/2/3=119");
    // The reply for another sub-item is not this request's.
    EXPECT_EQ(ParseVelmoraReply("f000317c000225000a03010204"
                                "77f7",
                                pattern)
                  .status,
              Status::NotMatching);

    nrv::Device::BulkOperation operation;
    operation.kind = nrv::Device::BulkOperation::RANGE;
    operation.paramId = 20;
    operation.itemPath = {4, 1};
    operation.count = 2;
    // The keys follow the start and count bytes of the reply (00 and 02), which give indexes 0 and
    // 1 below item 4, sub-item 1.
    v2.BuildBulkRequest(0, operation, pattern);
    EXPECT_EQ(Describe(ParseVelmoraReply("f000317c7f020c0014020401000201"
                                         "02f7",
                                         pattern)),
              "4/20/1/0=1 4/20/1/1=2");
}
