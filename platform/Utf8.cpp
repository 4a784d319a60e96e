/*
 * Checks bytes against the well-formed UTF-8 sequences and turns them into text. One scanner,
 * ReadSequence, serves both the check and the repair, so the two agree on what is ill-formed.
 * TextFromBytes builds its string only from bytes that passed the check or came out of the repair.
 */
#include "platform/Utf8.h"

#include <cstring>

namespace nrv::text
{
namespace
{
// Reads the sequence starting at `at` by the Unicode standard's table of well-formed byte
// sequences. Returns how many of its bytes are well-formed so far (at least 1) and sets `whole`
// when they make a whole character; otherwise those bytes are one ill-formed piece.
std::size_t ReadSequence(std::string_view bytes, std::size_t at, bool& whole)
{
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    whole = true;
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        // Only the second byte has a narrowed range: after 0xE0 a byte below 0xA0 would be
        // overlong, after 0xED one above 0x9F would be a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    else
    {
        whole = false;
        return 1;
    }
    std::size_t read = 1;
    for (; read < length; ++read)
    {
        // The offending byte is not counted, so the next read starts on it: E2 82 41 gives an
        // ill-formed piece of 2 bytes and then "A".
        if (at + read >= bytes.size() || byte(at + read) < low || byte(at + read) > high)
        {
            whole = false;
            return read;
        }
        low = 0x80;
        high = 0xBF;
    }
    return read;
}
} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();)
    {
        if (static_cast<unsigned char>(bytes[at]) < 0x80)
        {
            ++at;
            continue;
        }
        bool whole = false;
        at += ReadSequence(bytes, at, whole);
        if (!whole)
            return false;
    }
    return true;
}

std::string ValidUtf8(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string valid;
    valid.reserve(bytes.size() + 8);
    for (std::size_t at = 0; at < bytes.size();)
    {
        bool whole = false;
        const std::size_t length = ReadSequence(bytes, at, whole);
        if (whole)
            valid.append(bytes.substr(at, length));
        else
            valid.append(kReplacement);
        at += length;
    }
    return valid;
}

juce::String TextFromBytes(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    const auto make = [](std::string_view valid)
    { return juce::String(juce::CharPointer_UTF8(valid.data()), juce::CharPointer_UTF8(valid.data() + valid.size())); };
    if (IsValidUtf8(bytes))
        return make(bytes);
    // The repaired string is a temporary that lives until make has returned, so the view into it
    // stays valid.
    return make(ValidUtf8(bytes));
}

juce::String TextFromBytes(const char* bytes)
{
    if (bytes == nullptr)
        return {};
    return TextFromBytes(std::string_view(bytes, std::strlen(bytes)));
}
} // namespace nrv::text
