#include "platform/Json.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace nrv::json
{
namespace
{
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kMaxReasonLength = 200;

// "line L, column C" of the byte at `offset`; columns count characters, not bytes.
std::string Location(std::string_view text, std::size_t offset)
{
    if (offset > text.size())
        offset = text.size();
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n')
        {
            ++line;
            lineStart = i + 1;
        }
    std::size_t column = 1;
    for (std::size_t i = lineStart; i < offset; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++column;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The parser's own words without its tag and position, which are given our way.
std::string Reason(const std::string& what)
{
    std::string reason = what;
    if (!reason.empty() && reason.front() == '[')
        if (const std::size_t end = reason.find("] "); end != std::string::npos)
            reason.erase(0, end + 2);
    if (reason.rfind("parse error", 0) == 0)
        if (const std::size_t colon = reason.find(": "); colon != std::string::npos)
            reason.erase(0, colon + 2);
    if (reason.size() > kMaxReasonLength)
        reason = reason.substr(0, kMaxReasonLength) + "...";
    // It quotes what it last read, which may be any bytes: keep the message plain text.
    for (char& c : reason)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = '?';
    return reason;
}

// Where the first array or object deeper than the bound opens. Only called for a text whose
// start the parser accepted, so strings are double-quoted with backslash escapes.
std::size_t FindTooDeep(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxJsonNesting)
                return i;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return text.size();
}

// Accepts everything the parser accepts and counts nesting; the parser itself keeps an explicit
// stack, so deep text cannot exhaust ours before the bound stops it.
struct Checker
{
    using Json = nlohmann::json;

    int depth = 0;
    bool tooDeep = false;
    std::size_t errorPosition = 0;
    std::string errorReason;

    bool Open()
    {
        if (++depth <= kMaxJsonNesting)
            return true;
        tooDeep = true;
        return false;
    }

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return Open(); }
    bool key(Json::string_t&) { return true; }
    bool end_object()
    {
        --depth;
        return true;
    }
    bool start_array(std::size_t) { return Open(); }
    bool end_array()
    {
        --depth;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error)
    {
        errorPosition = position;
        errorReason = Reason(error.what());
        return false;
    }
};
} // namespace

juce::Result CheckJson(std::string_view text)
{
    // The parser skips a byte-order mark itself; an empty text is worth its own words.
    std::string_view body = text;
    if (body.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        body.remove_prefix(kByteOrderMark.size());
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return juce::Result::fail(juce::String(Location(text, text.size())) + ": empty JSON text");

    Checker checker;
    const char* begin = text.data();
    if (nlohmann::json::sax_parse(begin, begin + text.size(), &checker, nlohmann::json::input_format_t::json, true,
                                  false))
        return juce::Result::ok();
    if (checker.tooDeep)
        return juce::Result::fail(juce::String(Location(text, FindTooDeep(text))) + ": nested deeper than " +
                                  juce::String(kMaxJsonNesting) + " levels");
    // The parser counts from 1 and reports the last character it read.
    const std::size_t offset = checker.errorPosition > 0 ? checker.errorPosition - 1 : 0;
    return juce::Result::fail(
        juce::String(Location(text, offset)) + ": " +
        juce::String::fromUTF8(checker.errorReason.data(), static_cast<int>(checker.errorReason.size())));
}

juce::Result ParseJson(const juce::String& text, juce::var& result)
{
    result = juce::var();
    const juce::Result checked =
        CheckJson(std::string_view(text.toRawUTF8(), static_cast<std::size_t>(text.getNumBytesAsUTF8())));
    if (checked.failed())
        return checked;
    // JUCE's reader does not know the byte-order mark.
    auto start = text.getCharPointer();
    if (*start == 0xFEFF)
        ++start;
    const juce::Result parsed = juce::JSON::parse(juce::String(start), result);
    if (parsed.failed())
        result = juce::var();
    return parsed;
}
} // namespace nrv::json
