#pragma once

#include "platform/RegularFile.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string_view>

// The one gate every JSON text the program reads goes through: descriptions, companion and test
// descriptions, the device catalogue, the registry stand-in and the update service's replies.
namespace nrv::json
{
// Readers recurse once per level of arrays and objects; deeper text is refused before any of
// them sees it.
inline constexpr int kMaxJsonNesting = 256;

// Checks that `text` (UTF-8) is exactly one JSON text (RFC 8259) nested no deeper than
// kMaxJsonNesting: no comments, trailing commas, single quotes, raw control characters in
// strings, leading zeros, bare decimal points, trailing garbage (a NUL byte included) or empty
// text, and no integer beyond 64 signed bits (readers would get it wrapped). A leading byte-order
// mark is allowed (a text holding nothing else is empty); a text in UTF-16 or UTF-32 is refused by
// the name of its encoding. A refusal's message starts with the line and column, as in
// "line 3, column 7: ...".
juce::Result CheckJson(std::string_view text);

// CheckJson, then the tree JUCE's reader makes of the same text. `text` is the bytes as they were
// read, never a decoded string: decoding first would end the text at a NUL, read UTF-16 and take
// bytes that are no UTF-8 as Windows-1252, letting through what the check refuses. The root must be
// an object or an array; a NUL character written as "\u0000" (which would end a juce::String)
// is refused, and so is an empty key as JUCE's reader refuses it, in the same
// "line L, column C: ..." form. On failure `result` is void.
juce::Result ParseJson(std::string_view text, juce::var& result);

// ParseJson over every byte of the file, read up to `bound`, its kind's (platform/RegularFile.h; most
// JSON files read are device descriptions). A missing file counts as an empty text; one that cannot
// be read fails with why.
juce::Result ParseJsonFile(const juce::File& file, juce::var& result,
                           std::size_t bound = platform::kDescriptionFileBound);
} // namespace nrv::json
