#pragma once

#include "app/midi/VelmoraMessages.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace nrv
{
// What a SysEx message, as hexadecimal text, gives for the waiting request.
struct ParsedReply
{
    enum class Status
    {
        NotMatching, // not the awaited reply (or nothing is awaited): ignore it
        Parsed,      // the reply; `values` may be empty
        Malformed,   // matches the pattern but its counts overrun the message: no value taken
    };

    Status status = Status::NotMatching;
    std::vector<ReceivedValue> values;
    // Log text of a malformed reply.
    juce::String warning;
};

// Parses a reply of the maker's protocol by its pattern: one value (no item id in the pattern),
// a range reply (command 0C: id count, item id, fixed sub-item ids, range start, value count,
// values), or (item, value) pairs. The parameter id is the byte in front of the first item id,
// which is dialect 2's layout; in dialect 1 that byte is the command, so callers key the values
// by the parameter they asked for. A value is never read from the closing F7 byte.
ParsedReply ParseVelmoraReply(const juce::String& text, const ReplyPattern& pattern);
} // namespace nrv
