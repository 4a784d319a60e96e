/*
 * Checks the hex text of the SysEx messages built by two dialects of one protocol, along with the
 * reply pattern that each request fills in for the receiving side. Most cases sit in one table of
 * build functions run by a single loop; the rest cover bulk writes, failures and the matching of
 * replies against patterns. Values come from a MapValues, except in the last test, which fills the
 * store of the Editor singleton. A builder reports a problem as a failure text with an empty
 * message, so the result has to be checked before anything is sent.
 */
#include "app/midi/SysexPattern.h"
#include "app/midi/VelmoraMessages.h"
#include "tests/app/midi/VelmoraTestValues.h"
#include "tests/app/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using nrv::Device;
using nrv::HexMessage;
using nrv::ReplyPattern;
using nrv::VelmoraDialectV1;
using nrv::VelmoraDialectV2;
using nrv::test::MapValues;

namespace
{
// The examples use manufacturer id "00317c" and product id "02".
const VelmoraDialectV1 kV1("00317c", "02");
// The last argument decides the memory byte of value and bulk messages. With false the given
// memory is written; with true it is 00 whatever is passed, so memory 5 becomes 00. Store and
// recall keep the given memory even then.
const VelmoraDialectV2 kV2("00317c", "02", false);
const VelmoraDialectV2 kV2Working("00317c", "02", true);

// The kind keeps its default. Item id 0 makes a bulk write collect the items that hold the
// parameter directly.
Device::BulkOperation Plain(int paramId, int itemId)
{
    Device::BulkOperation operation;
    operation.paramId = paramId;
    operation.itemPath = {itemId};
    return operation;
}

// The path is the item followed by the fixed sub-item ids, and first and count run over one
// further id. Range(20, {4, 1}, 0, 8) covers item 4 with sub-items [1][0] to [1][7].
Device::BulkOperation Range(int paramId, std::vector<int> itemIds, int first, int count)
{
    Device::BulkOperation operation;
    operation.kind = Device::BulkOperation::RANGE;
    operation.paramId = paramId;
    operation.itemPath = std::move(itemIds);
    operation.first = first;
    operation.count = count;
    return operation;
}

MapValues Values()
{
    MapValues values;
    // Parameter 10 of item 3 differs at each depth: 0x55 without sub-items, then 5, 64, 6 and 7
    // with one to four ids. A wrong path therefore shows in the value byte.
    values.Set(3, 10, {1, 2}, 64).Set(3, 10, 0x55).Set(-1, 10, 0x11).Set(0, 10, 0x12).Set(7, 4, 0x22);
    values.Set(3, 10, {1}, 5).Set(3, 10, {1, 2, 3}, 6).Set(3, 10, {1, 2, 3, 4}, 7);
    values.Set(9, 5, 0x33);
    // Sub-items [1][0] to [1][7] get 0x40 to 0x47. [1][8] stays unset, which the test of a range
    // with a missing value relies on.
    for (int k = 0; k < 8; ++k)
        values.Set(4, 20, {1, k}, 0x40 + k);
    return values;
}

// The call is kept as a function so that the loop can run each case with a fresh pattern.
struct Golden
{
    const char* name;
    std::function<HexMessage(ReplyPattern&)> build;
    const char* message;
    const char* pattern = ""; // expected reply pattern; "" for hooks without reply
    int firstId = -1;
    int value = -1;
    int subItemIds = 0;
};
} // namespace

TEST(VelmoraMessages, GoldenBytesOfEveryHook)
{
    const MapValues values = Values();
    // Dialect 1 has no memory byte, so memory 3 in the first case leaves no trace. An item id of 0
    // or below means no item, and its byte is left out of the message.
    const std::vector<Golden> cases = {
        // Dialect 1: header f0 00317c 02, parameter, command 01/02/03.
        {"v1 set with item", [&](ReplyPattern&) { return kV1.BuildSetMessage(values, 3, 7, 4, {}); },
         "f000317c0204030722f7"},
        {"v1 set without item", [&](ReplyPattern&) { return kV1.BuildSetMessage(values, 0, 0, 10, {}); },
         "f000317c020a0312f7"},
        {"v1 set ignores sub-item ids",
         [&](ReplyPattern&) {
             // The value sent is 0x55, stored directly on the item, and not the 64 found below
             // sub-items 1 and 2.
             return kV1.BuildSetMessage(values, 0, 3, 10, {1, 2});
         },
         "f000317c020a030355f7"},
        {"v1 get without item", [&](ReplyPattern& p) { return kV1.BuildGetMessage(0, 0, 10, {}, p); },
         "f000317c020a01f7", "f000317c020a02??f7", -1, 7},
        {"v1 get with a negative item", [&](ReplyPattern& p) { return kV1.BuildGetMessage(0, -1, 10, {}, p); },
         "f000317c020a01f7", "f000317c020a02??f7", -1, 7},
        {"v1 get with item", [&](ReplyPattern& p) { return kV1.BuildGetMessage(0, 3, 10, {}, p); },
         "f000317c020a0103f7", "f000317c020a0203??f7", 7, 8},
        {"v1 store", [&](ReplyPattern&) { return kV1.BuildStoreMessage(3); }, ""},
        {"v1 recall", [&](ReplyPattern&) { return kV1.BuildRecallMessage(3); }, ""},
        {"v1 bulk request", [&](ReplyPattern& p) { return kV1.BuildBulkRequest(0, Plain(10, 3), p); },
         "f000317c020a0103f7", "f000317c020a02*f7", 7, 8},
        {"v1 bulk request without item",
         [&](ReplyPattern& p) { return kV1.BuildBulkRequest(0, Device::BulkOperation{}, p); }, "f000317c02000100f7",
         "f000317c020002*f7", 7, 8},

        // Dialect 2: send header f0 00317c 7f 02, command, memory, parameter, item.
        {"v2 set, two sub-items",
         [&](ReplyPattern&) {
             // The command depends on the number of sub-item ids: 02, 21, 23 and 25 for none to
             // three, 00 for four. Here 23 is followed by memory 00, parameter 0a, item 03, the
             // ids 01 02 and the value 40.
             return kV2.BuildSetMessage(values, 0, 3, 10, {1, 2});
         },
         "f000317c7f0223000a03010240f7"},
        {"v2 set, no sub-items", [&](ReplyPattern&) { return kV2.BuildSetMessage(values, 2, 3, 10, {}); },
         "f000317c7f0202020a0355f7"},
        {"v2 set, one sub-item", [&](ReplyPattern&) { return kV2.BuildSetMessage(values, 0, 3, 10, {1}); },
         "f000317c7f0221000a030105f7"},
        {"v2 set, three sub-items",
         [&](ReplyPattern&) {
             return kV2.BuildSetMessage(values, 0, 3, 10, {1, 2, 3});
         },
         "f000317c7f0225000a0301020306f7"},
        {"v2 set, four sub-items",
         [&](ReplyPattern&) {
             return kV2.BuildSetMessage(values, 0, 3, 10, {1, 2, 3, 4});
         },
         "f000317c7f0200000a030102030407f7"},
        {"v2 set, working memory", [&](ReplyPattern&) { return kV2Working.BuildSetMessage(values, 5, 3, 10, {}); },
         "f000317c7f0202000a0355f7"},
        {"v2 get", [&](ReplyPattern& p) { return kV2.BuildGetMessage(2, 3, 10, {}, p); }, "f000317c7f0201020a03f7",
         "f000317c??0202020a03??f7", 9, 10},
        {"v2 get, one sub-item", [&](ReplyPattern& p) { return kV2.BuildGetMessage(0, 3, 10, {1}, p); },
         "f000317c7f0220000a0301f7", "f000317c??0221000a0301??f7", 9, 11, 1},
        {"v2 get, two sub-items",
         [&](ReplyPattern& p) {
             // A get has commands of its own, 01, 20, 22 and 24, and its reply carries the command
             // of the matching set: 22 is answered with 23.
             return kV2.BuildGetMessage(0, 3, 10, {1, 2}, p);
         },
         "f000317c7f0222000a030102f7", "f000317c??0223000a030102??f7", 9, 12, 2},
        {"v2 get, three sub-items",
         [&](ReplyPattern& p) {
             return kV2.BuildGetMessage(0, 3, 10, {1, 2, 3}, p);
         },
         "f000317c7f0224000a03010203f7", "f000317c??0225000a03010203??f7", 9, 13, 3},
        {"v2 get, four sub-items",
         [&](ReplyPattern& p) {
             // With four ids the request and its reply share command 00, so the added value byte
             // is what tells them apart.
             return kV2.BuildGetMessage(0, 3, 10, {1, 2, 3, 4}, p);
         },
         "f000317c7f0200000a0301020304f7", "f000317c??0200000a0301020304??f7", 9, 14, 4},
        {"v2 store", [&](ReplyPattern&) { return kV2Working.BuildStoreMessage(3); }, "f000317c7f020603f7"},
        {"v2 recall", [&](ReplyPattern&) { return kV2Working.BuildRecallMessage(3); }, "f000317c7f020503f7"},
        {"v2 bulk request, range",
         [&](ReplyPattern& p) {
             return kV2Working.BuildBulkRequest(4, Range(20, {4, 1}, 0, 8), p);
         },
         "f000317c7f020b00140204010008f7", "f000317c??020c00140204010008*f7", 9, 10},
        {"v2 bulk request, plain", [&](ReplyPattern& p) { return kV2.BuildBulkRequest(1, Plain(5, 9), p); },
         "f000317c7f0201010509f7", "f000317c??0202010509*f7", 9, 10},
        {"v2 bulk request, all items", [&](ReplyPattern& p) { return kV2.BuildBulkRequest(0, Plain(5, 0), p); },
         "f000317c7f02010005"
         "00f7",
         "f000317c??02020005*f7", 9, 10},
    };
    for (const Golden& golden : cases)
    {
        ReplyPattern pattern;
        // A hook without a reply must leave the pattern alone; this marker shows whether it wrote
        // anything.
        pattern.text = "untouched";
        const HexMessage message = golden.build(pattern);
        EXPECT_TRUE(message.IsOk()) << golden.name << ": " << message.failure;
        EXPECT_EQ(message.text, golden.message) << golden.name;
        if (juce::String(golden.pattern).isEmpty())
        {
            EXPECT_EQ(pattern.text, "untouched") << golden.name;
            continue;
        }
        EXPECT_EQ(pattern.text, golden.pattern) << golden.name;
        // Both dialects have the command at byte 6, though by different routes: dialect 1 puts the
        // parameter before it, dialect 2 the device byte.
        EXPECT_EQ(pattern.commandPosition, 6) << golden.name;
        EXPECT_EQ(pattern.firstIdPosition, golden.firstId) << golden.name;
        EXPECT_EQ(pattern.valuePosition, golden.value) << golden.name;
        EXPECT_EQ(pattern.subItemIdCount, golden.subItemIds) << golden.name;
    }
}

TEST(VelmoraMessages, HeadersAndAcknowledgement)
{
    EXPECT_EQ(kV1.GetMessageHeader(), "f000317c02");
    EXPECT_EQ(kV1.GetBulkAcknowledgePattern(), "");
    EXPECT_EQ(kV2.GetMessageHeader(), "f000317c7f02");
    EXPECT_EQ(kV2.GetBulkAcknowledgePattern(), "f000317c7f021C00f7");
    // The pattern spells 1C with a capital and the message does not, so the match has to disregard
    // case.
    EXPECT_TRUE(::MatchSysexPattern("f000317c7f021c00f7", kV2.GetBulkAcknowledgePattern(), true));
    // Item 3 does have parameter 10, so the empty result means that dialect 1 offers no bulk
    // write, not that a value is missing. Callers have to write value by value.
    EXPECT_TRUE(kV1.BuildBulkWriteMessages(Values(), 0, Plain(10, 3)).texts.empty());
}

TEST(VelmoraMessages, ReplyPatternsAcceptAnyDeviceIdAndOneValue)
{
    ReplyPattern pattern;
    // Only the pattern matters here; it holds memory 02, parameter 0a and item 03 as fixed bytes.
    kV2.BuildGetMessage(2, 3, 10, {}, pattern);
    EXPECT_TRUE(::MatchSysexPattern("f000317c000202020a0341f7", pattern.text, true));
    EXPECT_TRUE(::MatchSysexPattern("F000317C7F0202020A0341F7", pattern.text, true));
    EXPECT_FALSE(::MatchSysexPattern("f000317c000202020a034142f7", pattern.text, true));
    EXPECT_FALSE(::MatchSysexPattern("f000317c000202020a04f7", pattern.text, true));
    EXPECT_FALSE(::MatchSysexPattern("f000317c000202030a0341f7", pattern.text, true)); // other memory
}

TEST(VelmoraMessages, BulkWritesRangePlainAndAllItemsSplitIntoSixteenPairs)
{
    MapValues values = Values();
    const auto range = kV2Working.BuildBulkWriteMessages(values, 0, Range(20, {4, 1}, 0, 8));
    ASSERT_TRUE(range.IsOk()) << range.failure;
    // A range write repeats the fields of the request with command 0c in place of 0b and appends
    // the values in index order.
    EXPECT_EQ(range.texts, std::vector<juce::String>{"f000317c7f020c0014020401000840414243444546"
                                                     "47f7"});

    const auto plain = kV2.BuildBulkWriteMessages(values, 1, Plain(5, 9));
    EXPECT_EQ(plain.texts, std::vector<juce::String>{"f000317c7f0202010509"
                                                     "33f7"});

    // Twenty items hold parameter 30; item 40 holds it below a sub-item only and has no pair.
    MapValues many;
    // Adding 0x20 makes each pair easy to read: item 1 gives 01 21, item 17 gives 11 31.
    for (int item = 1; item <= 20; ++item)
        many.Set(item, 30, item + 0x20);
    many.Set(40, 30, {1}, 9);
    const auto all = kV2Working.BuildBulkWriteMessages(many, 0, Plain(30, 0));
    ASSERT_TRUE(all.IsOk()) << all.failure;
    ASSERT_EQ(all.texts.size(), 2u);
    // These 18 characters run from the header to parameter 1e and open each of the messages, so
    // each can be understood alone. They are cut off again below to get at the pairs.
    juce::String first = "f000317c7f0202001e";
    for (int item = 1; item <= 16; ++item)
        first << nrv::ByteToHex(item) << nrv::ByteToHex(item + 0x20);
    EXPECT_EQ(all.texts[0], first + "f7");
    EXPECT_EQ(all.texts[1], "f000317c7f0202001e1131123213331434f7");

    // Exactly 16 pairs give one message; none give no message at all.
    EXPECT_EQ(VelmoraDialectV2::SplitBulkBody("1e" + first.substring(18)).size(), 1u);
    EXPECT_TRUE(VelmoraDialectV2::SplitBulkBody("1e").empty());
    EXPECT_TRUE(kV2.BuildBulkWriteMessages(MapValues(), 0, Plain(30, 0)).texts.empty());
}

TEST(VelmoraMessages, MissingValuesAndOversizedBytesFailInsteadOfSending)
{
    const MapValues values = Values();
    ReplyPattern pattern;
    struct Failing
    {
        const char* name;
        HexMessage message;
        const char* failure;
    };
    // A SysEx data byte ends at 7F, so 128 is the first value refused. Dialect 1 reads item -1 as
    // no item, while dialect 2 writes an item byte and has to refuse it.
    const std::vector<Failing> cases = {
        {"v1 set of a missing value", kV1.BuildSetMessage(values, 0, 8, 10, {}), "No value for Item:[8] Param:[10]"},
        {"v2 set of a missing sub-item value", kV2.BuildSetMessage(values, 0, 3, 10, {9}),
         "No value for Item:[3] Param:[10] SubItems:[9]"},
        {"v2 get of a negative item", kV2.BuildGetMessage(0, -1, 10, {}, pattern),
         "Item id -1 does not fit in a SysEx data byte"},
        {"v2 get of memory 200", kV2.BuildGetMessage(200, 3, 10, {}, pattern),
         "Memory 200 does not fit in a SysEx data byte"},
        {"v2 set of a parameter above 7F", kV2.BuildSetMessage(MapValues().Set(1, 200, 1), 0, 1, 200, {}),
         "Parameter id 200 does not fit in a SysEx data byte"},
        {"v2 set of a value above 7F", kV2.BuildSetMessage(MapValues().Set(1, 2, 128), 0, 1, 2, {}),
         "Value 128 does not fit in a SysEx data byte"},
        {"v2 store of a negative memory", kV2.BuildStoreMessage(-1), "Memory -1 does not fit in a SysEx data byte"},
    };
    for (const Failing& failing : cases)
    {
        EXPECT_FALSE(failing.message.IsOk()) << failing.name;
        EXPECT_EQ(failing.message.failure, failing.failure) << failing.name;
        EXPECT_TRUE(failing.message.text.isEmpty()) << failing.name;
    }

    // One missing value of a range fails the whole write.
    MapValues gap = Values();
    // Count 9 reaches [1][8], which has no value. The eight values that exist are not sent either,
    // so a device does not get half a range.
    const auto range = kV2.BuildBulkWriteMessages(gap, 0, Range(20, {4, 1}, 0, 9));
    EXPECT_TRUE(range.texts.empty());
    EXPECT_EQ(range.failure, "No value for Item:[4] Param:[20] SubItems:[1][8]");
    // An empty path is an error for a range and is not taken as a request for all items.
    EXPECT_FALSE(kV2.BuildBulkWriteMessages(gap, 0, Range(20, {}, 0, 1)).IsOk());
}

TEST(VelmoraMessages, NormaliseAndSpacedText)
{
    // Letters become lowercase, hex digits and the wildcards stay, and everything else goes,
    // including the spaces, the dash and the zz.
    EXPECT_EQ(nrv::NormaliseHexText("F0 00-31 7C ?? * zz"), "f000317c??*");
    EXPECT_EQ(nrv::SpacedHexText("f000317cf7"), "f0 00 31 7c f7");
    EXPECT_EQ(nrv::SpacedHexText(""), "");
    // A single digit left over at the end is kept as a group of its own.
    EXPECT_EQ(nrv::SpacedHexText("f0a"), "f0 a");
}

TEST(EditorValues, PresenceAndItemIndexComeFromTheValueStore)
{
    nrv::Item::ResetCounter();
    nrv::FieldTable fields;
    nrv::ItemTypeTable itemTypes;
    nrv::ItemTable items;
    fields[1] = nrv::Field(nrv::test::ParseJson(R"({"id": 1, "paramId": 5, "defaultValue": 10})"), fields);
    // The address of the table's own entry is passed, so the field must be in the table first;
    // at() throws if it is not.
    itemTypes["knob"].SetFields({&fields.at(1)});
    for (const char* id : {"12", "20"})
    {
        const juce::var object =
            nrv::test::ParseJson(std::string(R"({"name": "K", "type": "knob", "id": )") + id + "}");
        nrv::Item& item = items[id] = nrv::Item(object, itemTypes, items, fields, id);
        item.SetType(&itemTypes["knob"]);
        item.AssignHierarchy(nullptr);
    }
    // EditorValues has no store of its own and reads the one filled here, so this has to come
    // before the lookups.
    nrv::Editor::GetInstance()->CreateValueMap(items, {}, -1);

    const nrv::EditorValues values;
    // Nothing sets this value; 10 is the default of the field that the type of item 12 uses.
    EXPECT_EQ(values.Find(nrv::ValueKey(12, 5)), 10);
    EXPECT_FALSE(values.Find(nrv::ValueKey(12, 6)).has_value());
    EXPECT_EQ(values.ItemIdsWithParam(5), (std::vector<int>{12, 20}));
    // Ids that no item holds give an empty list, negative ones included.
    EXPECT_TRUE(values.ItemIdsWithParam(300).empty());
    EXPECT_TRUE(values.ItemIdsWithParam(-1).empty());
}
