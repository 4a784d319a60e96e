#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace nrv
{
// Two lower-case hexadecimal digits ("05", "ab"); only the low 8 bits of `value` count.
juce::String ByteToHex(int value);

// Every byte as ByteToHex, in order, without separators.
juce::String BytesToHex(const std::uint8_t* data, std::size_t length);

// Fills a firmware format with the four version bytes: "$d" (d from 0 to 3) is that byte in
// decimal, "$nd" the same but nothing when the byte is 0; other digits and a dangling "$" give
// nothing; everything else is copied. "$0.$1.$n2" with 1, 4, 0, 0 gives "1.4.".
juce::String FormatFirmwareVersion(const juce::String& format, const std::array<std::uint8_t, 4>& bytes);

// The reverse: the four version bytes a text written in the format stands for ("V1.2" in
// "V$0.$1" gives 1, 2, 0, 0). "$d" takes one or more decimal digits, "$nd" none or more (none is
// 0), everything else must be there as it is; bytes the format does not name are 0 and a number
// above 255 reads 255. Nothing when the text does not follow the format.
std::optional<std::array<std::uint8_t, 4>> ReadFirmwareVersion(const juce::String& format, const juce::String& text);
} // namespace nrv

// Matches a whole text against a SysEx pattern: "*" any run, "?" one character, "[...]" one
// character of the list (compared exactly, no ranges), other characters themselves (letters
// without regard to case when `ignoreCase` is set). A "[" without a later "]" matches nothing,
// and so does a set where the text has already ended.
bool MatchSysexPattern(const juce::String& text, const juce::String& pattern, bool ignoreCase);
