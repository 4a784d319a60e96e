#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>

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
} // namespace nrv

// Matches a whole text against a SysEx pattern: "*" any run, "?" one character, "[...]" one
// character of the list (compared exactly, no ranges), other characters themselves (letters
// without regard to case when `ignoreCase` is set). A "[" without a later "]" matches nothing,
// and so does a set where the text has already ended.
bool MatchSysexPattern(const juce::String& text, const juce::String& pattern, bool ignoreCase);
