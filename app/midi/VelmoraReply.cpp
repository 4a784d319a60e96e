/*
 * Turns one SysEx message, given as hexadecimal text, into keyed values for the request that
 * awaits it. The text is matched against the reply pattern and decoded to bytes, and the pattern's
 * positions then decide which layout is read. Nothing is kept between calls, so the result depends
 * on the two arguments alone.
 */
#include "app/midi/VelmoraReply.h"

#include "app/midi/SysexPattern.h"

namespace nrv
{
namespace
{
bool ToBytes(const juce::String& text, std::vector<int>& bytes)
{
    if (text.length() % 2 != 0 || !text.containsOnly("0123456789abcdefABCDEF"))
        return false;
    bytes.resize(static_cast<std::size_t>(text.length() / 2));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = text.substring(static_cast<int>(i * 2), static_cast<int>(i * 2 + 2)).getHexValue32();
    return true;
}

ParsedReply Malformed(const char* step, const juce::String& text)
{
    ParsedReply reply;
    reply.status = ParsedReply::Status::Malformed;
    reply.warning = juce::String(step) + " Message not wellformed " + text;
    return reply;
}
} // namespace

ParsedReply ParseVelmoraReply(const juce::String& text, const ReplyPattern& pattern)
{
    ParsedReply reply;
    std::vector<int> b;
    // An empty pattern means nothing is awaited, so it is turned away before any matching.
    if (pattern.text.isEmpty() || !MatchSysexPattern(text, pattern.text, true) || !ToBytes(text, b))
        return reply;
    reply.status = ParsedReply::Status::Parsed;
    const int len = static_cast<int>(b.size());
    // Every value lies before the F7 byte at len - 1.
    const int end = len - 1;
    const int first = pattern.firstIdPosition;
    const int valueAt = pattern.valuePosition;
    // Without a value position the match itself is the result: Parsed, with no values.
    if (valueAt < 1)
        return reply;

    if (first < 1)
    {
        // This reply names no item, so the key is -1, -1 and the caller must know what it asked
        // for.
        if (valueAt < end)
            reply.values.push_back({ValueKey(-1, -1), b[static_cast<std::size_t>(valueAt)]});
        return reply;
    }
    auto at = [&b](int position) { return b[static_cast<std::size_t>(position)]; };

    if (pattern.commandPosition >= 0 && pattern.commandPosition < end && at(pattern.commandPosition) == 0x0c)
    {
        // Item id count D (the item and its fixed sub-items), ids, range start, value count N.
        if (first >= end)
            return Malformed("[Step1]", text);
        const int d = at(first);
        // D counts the item itself, so it is at least 1, and the value count at first + D + 2 must
        // still lie before F7.
        if (d < 1 || first + d + 2 >= end)
            return Malformed("[Step1]", text);
        const int itemId = at(first + 1);
        const int paramId = at(first - 1);
        std::vector<std::int32_t> subItemIds;
        for (int k = first + 2; k <= first + d; ++k)
            subItemIds.push_back(at(k));
        const int rangeStart = at(first + d + 1);
        const int n = at(first + d + 2);
        // Checked before the first value is stored. If the bytes from `first` on are 02 10 03 05
        // 02 40 41 F7, D is 2, the item is 10 (hex), the fixed sub-item 3, the range start 5 and N
        // 2: 40 belongs to sub-items 3, 5 and 41 to 3, 6.
        if (first + d + 3 + n > end)
            return Malformed("[Step2]", text);
        subItemIds.push_back(0);
        for (int k = 0; k < n; ++k)
        {
            subItemIds.back() = rangeStart + k;
            reply.values.push_back({ValueKey(itemId, paramId, subItemIds), at(first + d + 3 + k)});
        }
        return reply;
    }

    if (pattern.subItemIdCount > 0)
    {
        // One value below an item: item id, its sub-item ids, the value.
        if (first + pattern.subItemIdCount >= end || valueAt >= end)
            return reply;
        std::vector<std::int32_t> subItemIds;
        for (int k = 1; k <= pattern.subItemIdCount; ++k)
            subItemIds.push_back(at(first + k));
        reply.values.push_back({ValueKey(at(first), at(first - 1), subItemIds), at(valueAt)});
        return reply;
    }

    // Item ids and values alternate, so both positions advance by two. With first 8, valueAt 9 and
    // end 12, two pairs are read.
    for (int k = 0; valueAt + 2 * k < end && first + 2 * k < end; ++k)
        reply.values.push_back({ValueKey(at(first + 2 * k), at(first - 1)), at(valueAt + 2 * k)});
    return reply;
}
} // namespace nrv
