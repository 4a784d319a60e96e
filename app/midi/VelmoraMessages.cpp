/*
 * Builds the hex text of SysEx messages in two dialects, together with the patterns that recognise
 * the replies. A builder starts a MessageText with the dialect's header, appends bytes and calls
 * Finish, which gives either the normalised text or the first failure. Values come through
 * VelmoraValues, so the builders do not depend on the editor; EditorValues is the source that
 * reads from it. Get and bulk requests also fill a ReplyPattern, whose positions are byte indexes
 * counted from the f0 at 0 and fit a header whose manufacturer and product ids make four bytes
 * together.
 */
#include "app/midi/VelmoraMessages.h"

#include "app/midi/SysexPattern.h"

namespace nrv
{
namespace
{
// Collects a message byte by byte; the first number that is not a SysEx data byte, or a value
// the store lacks, turns the whole message into a failure.
class MessageText
{
public:
    explicit MessageText(juce::String start)
        : mText(std::move(start))
    {
    }

    // Appends without the range check of Byte; headers, commands and the wildcards of reply
    // patterns come in this way.
    MessageText& Raw(const juce::String& text)
    {
        mText << text;
        return *this;
    }

    MessageText& Byte(int value, const char* what)
    {
        if (value < 0 || value > 0x7f)
        {
            // A later failure does not replace an earlier one, so the text reported names the
            // first cause.
            if (mFailure.isEmpty())
                mFailure = juce::String(what) + " " + juce::String(value) + " does not fit in a SysEx data byte";
        }
        else
            mText << ByteToHex(value);
        return *this;
    }

    MessageText& Bytes(const std::vector<int>& values, const char* what)
    {
        for (const int value : values)
            Byte(value, what);
        return *this;
    }

    // Tells a missing value apart from one outside 0 to 127, which Byte reports.
    MessageText& Value(const VelmoraValues& values, const ValueKey& key)
    {
        const std::optional<int> value = values.Find(key);
        if (!value)
        {
            if (mFailure.isEmpty())
                mFailure = juce::String("No value for ") + juce::String(key.ToString());
            return *this;
        }
        return Byte(*value, "Value");
    }

    HexMessage Finish() const
    {
        if (mFailure.isNotEmpty())
            return HexMessage::Fail(mFailure);
        // Normalising here leaves two characters per byte even when the ids hold separators or
        // capitals; SplitBulkBody counts on that.
        return {NormaliseHexText(mText), {}};
    }

    // Gives the text even after a failure. The get and bulk builders can use it for the reply
    // pattern because the same bytes are checked on the request side, which reports the failure.
    const juce::String& Text() const { return mText; }

private:
    juce::String mText;
    juce::String mFailure;
};

// Memory byte of dialect 2's value messages: 00 for devices that work on their working memory
// only, else the memory number.
void AppendMemory(MessageText& text, bool isWorkingMemory, int memory)
{
    if (isWorkingMemory)
        text.Raw("00");
    else
        text.Byte(memory, "Memory");
}

// Bodies of requests carry no values.
class NoValues : public VelmoraValues
{
public:
    std::optional<int> Find(const ValueKey&) const override { return std::nullopt; }
    std::vector<int> ItemIdsWithParam(int) const override { return {}; }
};

int FirstItemId(const Device::BulkOperation& operation)
{
    return operation.itemPath.empty() ? 0 : operation.itemPath.front();
}

// An empty path and a path starting with 0 both mean all items; a range does not count, whatever
// its path.
bool IsAllItemsForm(const Device::BulkOperation& operation)
{
    return operation.kind != Device::BulkOperation::RANGE && FirstItemId(operation) == 0;
}

// Commands of dialect 2 for a value with this many sub-item ids.
const char* SetCommandV2(std::size_t subItemCount)
{
    // Indexed by the number of sub-item ids: two of them give 23, and four or more fall outside
    // the table and give 00.
    static const char* const kCommands[] = {"02", "21", "23", "25"};
    return subItemCount < 4 ? kCommands[subItemCount] : "00";
}

const char* GetCommandV2(std::size_t subItemCount)
{
    // Runs parallel to the table in SetCommandV2, which holds the command expected in the reply:
    // 20 is answered by 21.
    static const char* const kCommands[] = {"01", "20", "22", "24"};
    return subItemCount < 4 ? kCommands[subItemCount] : "00";
}
} // namespace

std::optional<int> EditorValues::Find(const ValueKey& key) const
{
    const Editor* editor = Editor::GetInstance();
    // Asked first so that an unset value reaches the builders as missing and becomes a failure,
    // not a number in a message.
    if (!editor->HasValue(key))
        return std::nullopt;
    return editor->GetValue(key);
}

std::vector<int> EditorValues::ItemIdsWithParam(int paramId) const
{
    if (paramId < 0 || paramId >= static_cast<int>(Editor::kIndexedParamIds))
        return {};
    const std::set<std::int32_t>& ids = Editor::GetInstance()->GetParamItemIds(paramId);
    // The set iterates in ascending order, which becomes the order of the pairs in a bulk write.
    return {ids.begin(), ids.end()};
}

juce::String NormaliseHexText(const juce::String& text)
{
    return text.toLowerCase().retainCharacters("0123456789abcdef?*");
}

juce::String SpacedHexText(const juce::String& text)
{
    // One pass with a pointer: a juce::String finds its i-th character by counting from the start.
    juce::MemoryOutputStream spaced(text.getNumBytesAsUTF8() * 3 / 2 + 1);
    int i = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++i)
    {
        // A space goes in before the characters at 2, 4, 6 and so on: "f07f05" becomes "f0 7f 05".
        if (i > 0 && i % 2 == 0)
            spaced << ' ';
        spaced.appendUTF8Char(p.getAndAdvance());
    }
    return spaced.toUTF8();
}

// --- Dialect 1 --------------------------------------------------------------------------------

VelmoraDialectV1::VelmoraDialectV1(const juce::String& manufacturerId, const juce::String& productId)
    : mHeader("f0" + manufacturerId + productId)
{
}

HexMessage VelmoraDialectV1::BuildSetMessage(const VelmoraValues& values, int /*memory*/, int itemId, int paramId,
                                             const std::vector<int>& /*subItemIds*/) const
{
    MessageText message(mHeader);
    message.Byte(paramId, "Parameter id").Raw("03");
    // Without a positive item id the byte is left out. Parameter 5 with value 10 gives 05 03 0a f7
    // after the header; for item 2 it gives 05 03 02 0a f7.
    if (itemId > 0)
        message.Byte(itemId, "Item id");
    message.Value(values, ValueKey(itemId, paramId)).Raw("f7");
    return message.Finish();
}

HexMessage VelmoraDialectV1::BuildGetMessage(int /*memory*/, int itemId, int paramId,
                                             const std::vector<int>& /*subItemIds*/, ReplyPattern& replyPattern) const
{
    MessageText request(mHeader);
    MessageText reply(mHeader);
    request.Byte(paramId, "Parameter id").Raw("01");
    reply.Byte(paramId, "Parameter id").Raw("02");
    if (itemId >= 1)
    {
        request.Byte(itemId, "Item id");
        reply.Byte(itemId, "Item id");
        // The header takes bytes 0 to 4, the parameter 5 and the command 6, so the item id is at 7
        // and the value at 8. Without an item byte the value moves up to 7, and -1 marks the
        // absent id.
        replyPattern.firstIdPosition = 7;
        replyPattern.valuePosition = 8;
    }
    else
    {
        replyPattern.firstIdPosition = -1;
        replyPattern.valuePosition = 7;
    }
    request.Raw("f7");
    reply.Raw("??f7");
    replyPattern.subItemIdCount = 0;
    replyPattern.text = NormaliseHexText(reply.Text());
    return request.Finish();
}

// Dialect 1 builds no text for storing or recalling; the caller gets a default HexMessage, not one
// made by Fail.
HexMessage VelmoraDialectV1::BuildStoreMessage(int /*memory*/) const
{
    return {};
}

HexMessage VelmoraDialectV1::BuildRecallMessage(int /*memory*/) const
{
    return {};
}

HexMessage VelmoraDialectV1::BuildBulkRequest(int /*memory*/, const Device::BulkOperation& operation,
                                              ReplyPattern& replyPattern) const
{
    MessageText request(mHeader);
    MessageText reply(mHeader);
    request.Byte(operation.paramId, "Parameter id").Raw("01").Byte(FirstItemId(operation), "Item id").Raw("f7");
    // The star takes whatever stands between the command and f7, so the pattern does not fix how
    // many bytes come back.
    reply.Byte(operation.paramId, "Parameter id").Raw("02*f7");
    replyPattern.text = NormaliseHexText(reply.Text());
    replyPattern.firstIdPosition = 7;
    replyPattern.valuePosition = 8;
    replyPattern.subItemIdCount = 0;
    return request.Finish();
}

HexMessages VelmoraDialectV1::BuildBulkWriteMessages(const VelmoraValues& /*values*/, int /*memory*/,
                                                     const Device::BulkOperation& /*operation*/) const
{
    return {};
}

juce::String VelmoraDialectV1::GetBulkAcknowledgePattern() const
{
    return {};
}

// Returns the header as the constructor joined it, not passed through NormaliseHexText.
juce::String VelmoraDialectV1::GetMessageHeader() const
{
    return mHeader;
}

// --- Dialect 2 --------------------------------------------------------------------------------

VelmoraDialectV2::VelmoraDialectV2(const juce::String& manufacturerId, const juce::String& productId,
                                   bool isWorkingMemory)
    : mSendHeader("f0" + manufacturerId + "7f" + productId)
    , mReplyHeader("f0" + manufacturerId + "??" + productId)
    , mIsWorkingMemory(isWorkingMemory)
{
}

HexMessage VelmoraDialectV2::BuildSetMessage(const VelmoraValues& values, int memory, int itemId, int paramId,
                                             const std::vector<int>& subItemIds) const
{
    MessageText message(mSendHeader);
    message.Raw(SetCommandV2(subItemIds.size()));
    AppendMemory(message, mIsWorkingMemory, memory);
    // The order of the bytes is fixed by the dialect: parameter 5 of item 3, sub-item 2, with
    // value 10 in memory 1 gives 21 01 05 03 02 0a f7 after the header, and 00 in place of 01 on a
    // device with working memory only.
    message.Byte(paramId, "Parameter id")
        .Byte(itemId, "Item id")
        .Bytes(subItemIds, "Sub-item id")
        .Value(values, ValueKey(itemId, paramId, subItemIds))
        .Raw("f7");
    return message.Finish();
}

HexMessage VelmoraDialectV2::BuildGetMessage(int memory, int itemId, int paramId, const std::vector<int>& subItemIds,
                                             ReplyPattern& replyPattern) const
{
    MessageText request(mSendHeader);
    MessageText reply(mReplyHeader);
    request.Raw(GetCommandV2(subItemIds.size()));
    reply.Raw(SetCommandV2(subItemIds.size()));
    for (MessageText* text : {&request, &reply})
    {
        AppendMemory(*text, mIsWorkingMemory, memory);
        text->Byte(paramId, "Parameter id").Byte(itemId, "Item id").Bytes(subItemIds, "Sub-item id");
    }
    request.Raw("f7");
    reply.Raw("??f7");
    replyPattern.text = NormaliseHexText(reply.Text());
    replyPattern.firstIdPosition = 9;
    replyPattern.subItemIdCount = static_cast<int>(subItemIds.size());
    // The sub-item ids follow the item id at 9, so with two of them, at 10 and 11, the value is at
    // 12.
    replyPattern.valuePosition = 10 + replyPattern.subItemIdCount;
    return request.Finish();
}

HexMessage VelmoraDialectV2::BuildStoreMessage(int memory) const
{
    // Uses Byte and not AppendMemory, so the memory number is written out whatever
    // mIsWorkingMemory says.
    return MessageText(mSendHeader).Raw("06").Byte(memory, "Memory").Raw("f7").Finish();
}

HexMessage VelmoraDialectV2::BuildRecallMessage(int memory) const
{
    return MessageText(mSendHeader).Raw("05").Byte(memory, "Memory").Raw("f7").Finish();
}

// Makes the part between the memory byte and f7 for both requests and writes. A missing value
// fails the whole body in the range and single-item forms, while the all-items form leaves that
// item out.
HexMessage VelmoraDialectV2::BuildBulkBody(const VelmoraValues& values, const Device::BulkOperation& operation,
                                           bool withValues) const
{
    MessageText body({});
    body.Byte(operation.paramId, "Parameter id");
    if (operation.kind == Device::BulkOperation::RANGE)
    {
        if (operation.itemPath.empty())
            return HexMessage::Fail("Range bulk operation of parameter " + juce::String(operation.paramId) +
                                    " has no item id");
        // Parameter 5 with path 3, 1, start 4 and count 2 gives 05 02 03 01 04 02. With values,
        // those of item 3 under sub-items 1, 4 and 1, 5 follow. The path must not be empty, since
        // its first entry is the item id and the rest are sub-item ids.
        body.Byte(static_cast<int>(operation.itemPath.size()), "Item id count")
            .Bytes(operation.itemPath, "Item id")
            .Byte(operation.first, "Range start")
            .Byte(operation.count, "Range count");
        if (withValues)
        {
            std::vector<int> subItemIds(operation.itemPath.begin() + 1, operation.itemPath.end());
            // Adds a slot for the running index, which the loop overwrites in each round.
            subItemIds.push_back(0);
            for (int k = 0; k < operation.count; ++k)
            {
                subItemIds.back() = operation.first + k;
                body.Value(values, ValueKey(operation.itemPath.front(), operation.paramId, subItemIds));
            }
        }
    }
    else if (IsAllItemsForm(operation))
    {
        if (!withValues)
            body.Raw("00");
        else
            for (const int itemId : values.ItemIdsWithParam(operation.paramId))
            {
                // An item that holds the parameter only below sub-items has no place in a pair.
                const std::optional<int> value = values.Find(ValueKey(itemId, operation.paramId));
                if (value)
                    body.Byte(itemId, "Item id").Byte(*value, "Value");
            }
    }
    else
    {
        body.Byte(FirstItemId(operation), "Item id");
        if (withValues)
            body.Value(values, ValueKey(FirstItemId(operation), operation.paramId));
    }
    return body.Finish();
}

// A pair is four hex digits, so the cuts fall between pairs, and each piece repeats the parameter
// byte to stand as a message of its own. One pair more than kPairsPerMessage gives two pieces, the
// second with a single pair; a body without pairs gives none.
std::vector<juce::String> VelmoraDialectV2::SplitBulkBody(const juce::String& body)
{
    constexpr int kPieceLength = kPairsPerMessage * 4;
    std::vector<juce::String> pieces;
    const juce::String prefix = body.substring(0, 2);
    for (int start = 2; start < body.length(); start += kPieceLength)
        pieces.push_back(prefix + body.substring(start, start + kPieceLength));
    return pieces;
}

HexMessage VelmoraDialectV2::BuildBulkRequest(int memory, const Device::BulkOperation& operation,
                                              ReplyPattern& replyPattern) const
{
    const bool range = operation.kind == Device::BulkOperation::RANGE;
    const HexMessage body = BuildBulkBody(NoValues(), operation, false);
    if (!body.IsOk())
        return body;
    MessageText request(mSendHeader);
    MessageText reply(mReplyHeader);
    // For parameter 5 of all items in memory 1, the request after the header is 01 01 05 00 f7 and
    // the reply pattern is 02 01 05 * f7.
    request.Raw(range ? "0b" : "01");
    reply.Raw(range ? "0c" : "02");
    AppendMemory(request, mIsWorkingMemory, memory);
    AppendMemory(reply, mIsWorkingMemory, memory);
    request.Raw(body.text).Raw("f7");
    // The all-items reply names the parameter only, then the pairs.
    reply.Raw(IsAllItemsForm(operation) ? body.text.substring(0, 2) : body.text).Raw("*f7");
    replyPattern.text = NormaliseHexText(reply.Text());
    replyPattern.firstIdPosition = 9;
    replyPattern.valuePosition = 10;
    replyPattern.subItemIdCount = 0;
    return request.Finish();
}

HexMessages VelmoraDialectV2::BuildBulkWriteMessages(const VelmoraValues& values, int memory,
                                                     const Device::BulkOperation& operation) const
{
    HexMessages messages;
    const HexMessage body = BuildBulkBody(values, operation, true);
    if (!body.IsOk())
    {
        messages.failure = body.failure;
        return messages;
    }
    const bool range = operation.kind == Device::BulkOperation::RANGE;
    std::vector<juce::String> pieces;
    // Only the all-items body is a plain run of pairs that can be cut; a range has its counts at
    // the front and must go out whole.
    if (IsAllItemsForm(operation))
        pieces = SplitBulkBody(body.text);
    else
        pieces.push_back(body.text);
    // When no item holds a value there are no pieces, and the result has neither texts nor a
    // failure.
    for (const juce::String& piece : pieces)
    {
        MessageText message(mSendHeader);
        // A write carries the same command that BuildBulkRequest expects in a reply: 0c for a
        // range, 02 otherwise.
        message.Raw(range ? "0c" : "02");
        AppendMemory(message, mIsWorkingMemory, memory);
        const HexMessage text = message.Raw(piece).Raw("f7").Finish();
        // A failure, such as a memory number above 127, drops the texts built so far, so the
        // caller never gets part of a write.
        if (!text.IsOk())
            return {{}, text.failure};
        messages.texts.push_back(text.text);
    }
    return messages;
}

juce::String VelmoraDialectV2::GetBulkAcknowledgePattern() const
{
    return mSendHeader + "1C" + "00" + "f7";
}

juce::String VelmoraDialectV2::GetMessageHeader() const
{
    return mSendHeader;
}
} // namespace nrv
