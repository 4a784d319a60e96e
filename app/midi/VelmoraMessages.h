#pragma once

#include "app/model/Device.h"
#include "app/model/Editor.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace nrv
{
// What a waiting request expects back, and where the reply keeps its ids and values. Byte
// positions count from the F0 byte.
struct ReplyPattern
{
    juce::String text;        // SysEx pattern: lower-case hexadecimal with "?" and "*"
    int commandPosition = 6;  // same in both dialects
    int firstIdPosition = -1; // below 1: the reply carries no item id
    int valuePosition = -1;   // below 1: the reply carries no value
    // Sub-item ids that follow the item id in a single-value reply (dialect 2 reads of values
    // below an item); the value comes after them.
    int subItemIdCount = 0;
};

// One value taken from a reply: its key (item id, parameter id, sub-item ids) and the byte.
struct ReceivedValue
{
    ValueKey key;
    int value = 0;
};

// A message text ready for sending, or why it could not be built. Nothing is sent for a failure:
// a missing value or a number that does not fit in a SysEx data byte would otherwise give a
// message the device cannot read (or, for bytes above 7F, a stray status byte).
struct HexMessage
{
    juce::String text;
    juce::String failure;

    bool IsOk() const { return failure.isEmpty(); }
    static HexMessage Fail(const juce::String& why) { return {{}, why}; }
};

struct HexMessages
{
    std::vector<juce::String> texts;
    juce::String failure;

    bool IsOk() const { return failure.isEmpty(); }
};

// The values that messages carry. Presence is asked explicitly: a stored value may be anything.
class VelmoraValues
{
public:
    virtual ~VelmoraValues() = default;
    // Nothing when the store does not hold the key.
    virtual std::optional<int> Find(const ValueKey& key) const = 0;
    // Ascending ids of the items that hold a value of the parameter (the all-items bulk form).
    virtual std::vector<int> ItemIdsWithParam(int paramId) const = 0;
};

// The value store of the loaded description, looked up afresh at every call.
class EditorValues : public VelmoraValues
{
public:
    std::optional<int> Find(const ValueKey& key) const override;
    // Parameter ids outside 0 to 255 have no item index: none.
    std::vector<int> ItemIdsWithParam(int paramId) const override;
};

// Lower case; only "0123456789abcdef?*" kept.
juce::String NormaliseHexText(const juce::String& text);
// A blank after every second character but the last pair ("f0 00 31"), for log lines.
juce::String SpacedHexText(const juce::String& text);

// The message texts and reply patterns of one dialect of the maker's SysEx protocol. Every
// message is built from the description's manufacturer and product id texts and the arguments;
// values come from `values`. "memory" is a device memory number, 0 the working memory.
class VelmoraDialect
{
public:
    virtual ~VelmoraDialect() = default;

    virtual HexMessage BuildSetMessage(const VelmoraValues& values, int memory, int itemId, int paramId,
                                       const std::vector<int>& subItemIds) const = 0;
    virtual HexMessage BuildGetMessage(int memory, int itemId, int paramId, const std::vector<int>& subItemIds,
                                       ReplyPattern& replyPattern) const = 0;
    // Empty text: the dialect has no such message.
    virtual HexMessage BuildStoreMessage(int memory) const = 0;
    // Whether value messages name the memory they go into, rather than the working memory: a
    // store into a memory is then done once its values are sent, and the store message would copy
    // the working memory over them.
    virtual bool WritesIntoTheMemory() const { return false; }
    virtual HexMessage BuildRecallMessage(int memory) const = 0;
    virtual HexMessage BuildBulkRequest(int memory, const Device::BulkOperation& operation,
                                        ReplyPattern& replyPattern) const = 0;
    virtual HexMessages BuildBulkWriteMessages(const VelmoraValues& values, int memory,
                                               const Device::BulkOperation& operation) const = 0;
    // Empty: every matching reply ends a bulk step's wait.
    virtual juce::String GetBulkAcknowledgePattern() const = 0;
    virtual juce::String GetMessageHeader() const = 0;
};

// Dialect 1: F0, manufacturer id, product id, parameter id, command (01 get, 02 reply, 03 set),
// then the item id and the value. No memories, no bulk writes, no acknowledgement.
class VelmoraDialectV1 : public VelmoraDialect
{
public:
    VelmoraDialectV1(const juce::String& manufacturerId, const juce::String& productId);

    HexMessage BuildSetMessage(const VelmoraValues& values, int memory, int itemId, int paramId,
                               const std::vector<int>& subItemIds) const override;
    HexMessage BuildGetMessage(int memory, int itemId, int paramId, const std::vector<int>& subItemIds,
                               ReplyPattern& replyPattern) const override;
    HexMessage BuildStoreMessage(int memory) const override;
    HexMessage BuildRecallMessage(int memory) const override;
    HexMessage BuildBulkRequest(int memory, const Device::BulkOperation& operation,
                                ReplyPattern& replyPattern) const override;
    HexMessages BuildBulkWriteMessages(const VelmoraValues& values, int memory,
                                       const Device::BulkOperation& operation) const override;
    juce::String GetBulkAcknowledgePattern() const override;
    juce::String GetMessageHeader() const override;

private:
    juce::String mHeader;
};

// Dialect 2: F0, manufacturer id, device id (7F out, any in replies), product id, command,
// memory, parameter id, item id, then sub-item ids and values. Bulk steps end with the device's
// command 1C.
//
// Reads of values below an item: the request is the send header, 20/22/24 (00 for four or more
// ids), memory, parameter, item id and the sub-item ids in order; the reply mirrors it with
// 21/23/25 (00) and the value after the last sub-item id, so the reply pattern names the ids and
// the parser keys the value with them.
class VelmoraDialectV2 : public VelmoraDialect
{
public:
    // With `isWorkingMemory` every value message addresses memory 00, whatever the number.
    VelmoraDialectV2(const juce::String& manufacturerId, const juce::String& productId, bool isWorkingMemory);

    HexMessage BuildSetMessage(const VelmoraValues& values, int memory, int itemId, int paramId,
                               const std::vector<int>& subItemIds) const override;
    HexMessage BuildGetMessage(int memory, int itemId, int paramId, const std::vector<int>& subItemIds,
                               ReplyPattern& replyPattern) const override;
    HexMessage BuildStoreMessage(int memory) const override;
    HexMessage BuildRecallMessage(int memory) const override;
    bool WritesIntoTheMemory() const override { return !mIsWorkingMemory; }
    HexMessage BuildBulkRequest(int memory, const Device::BulkOperation& operation,
                                ReplyPattern& replyPattern) const override;
    HexMessages BuildBulkWriteMessages(const VelmoraValues& values, int memory,
                                       const Device::BulkOperation& operation) const override;
    juce::String GetBulkAcknowledgePattern() const override;
    juce::String GetMessageHeader() const override;

    // The operation's body: without values what a request names; with values what a write
    // carries. The all-items form (a plain operation of item 0) carries (item, value) pairs for
    // every item that holds a value of the parameter without sub-items.
    HexMessage BuildBulkBody(const VelmoraValues& values, const Device::BulkOperation& operation,
                             bool withValues) const;
    // The parameter id, then pieces of 16 (item, value) pairs, each behind the parameter id. A
    // body without pairs gives nothing.
    static std::vector<juce::String> SplitBulkBody(const juce::String& body);

    static constexpr int kPairsPerMessage = 16;

private:
    juce::String mSendHeader;
    juce::String mReplyHeader;
    bool mIsWorkingMemory;
};
} // namespace nrv
