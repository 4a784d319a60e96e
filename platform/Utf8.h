#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

// The one gate bytes from outside (file and folder names, file contents, device bytes, service
// replies, the clipboard, the environment) pass through to become text. JUCE measures a text by
// decoding it and then copies its bytes as they are, so a byte that is no part of well-formed
// UTF-8 would be copied past the buffer it measured: such bytes never reach a juce::String.
namespace nrv::text
{
// What a byte that is no part of well-formed UTF-8 becomes: U+FFFD REPLACEMENT CHARACTER.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Whether `bytes` is well-formed UTF-8: no stray continuation byte, no cut or overlong sequence,
// no surrogate, nothing past U+10FFFF. A NUL byte is well-formed.
bool IsValidUtf8(std::string_view bytes);

// `bytes` with each maximal piece that is no part of well-formed UTF-8 replaced by kReplacement,
// as decoders replace them; well-formed text comes back as it is.
std::string ValidUtf8(std::string_view bytes);

// The text of `bytes` (ValidUtf8 of them). It ends at a NUL byte, as every juce::String does.
juce::String TextFromBytes(std::string_view bytes);

// The same for a NUL-ended C string; nullptr gives the empty text.
juce::String TextFromBytes(const char* bytes);
} // namespace nrv::text
