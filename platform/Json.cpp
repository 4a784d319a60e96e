#include "platform/Json.h"
#include "platform/CLocale.h"
#include "platform/RegularFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Where the number or string (`strings`) that comes `index`-th (from 0) in the text starts. Only
// called for a text the parser read up to that token, so what stands outside strings is
// punctuation, literals and numbers.
std::size_t FindToken(std::string_view text, bool strings, std::size_t index)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const char c = text[i];
        if (c == '"')
        {
            if (strings && index-- == 0)
                return i;
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            ++i;
        }
        else if (c == '-' || (c >= '0' && c <= '9'))
        {
            if (!strings && index-- == 0)
                return i;
            while (i < text.size() && std::string_view("0123456789+-.eE").find(text[i]) != std::string_view::npos)
                ++i;
        }
        else
            ++i;
    }
    return text.size();
}

// Where the first escaped NUL of the string opening at `quote` stands (its backslash).
std::size_t FindEscapedNul(std::string_view text, std::size_t quote)
{
    for (std::size_t i = quote + 1; i < text.size() && text[i] != '"';)
    {
        if (text[i] != '\\')
            ++i;
        else if (text.substr(i + 1, 5) == "u0000")
            return i;
        else
            i += i + 1 < text.size() && text[i + 1] == 'u' ? 6 : 2;
    }
    return quote;
}

// The name of the encoding of a text in UTF-16 or UTF-32, told by its byte-order mark or by the
// zero bytes ASCII characters leave in its first four bytes; nullptr for any other text.
const char* WideEncoding(std::string_view text)
{
    const auto starts = [&](std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; };
    const auto zero = [&](std::size_t i) { return i < text.size() && text[i] == 0; };
    const auto some = [&](std::size_t i) { return i < text.size() && text[i] != 0; };
    using namespace std::string_view_literals;
    if (starts("\0\0\xFE\xFF"sv) || (text.size() >= 4 && zero(0) && zero(1) && zero(2) && some(3)))
        return "UTF-32 (big-endian)";
    if (starts("\xFF\xFE\0\0"sv) || (text.size() >= 4 && some(0) && zero(1) && zero(2) && zero(3)))
        return "UTF-32 (little-endian)";
    if (starts("\xFE\xFF") || (zero(0) && some(1)))
        return "UTF-16 (big-endian)";
    if (starts("\xFF\xFE") || (some(0) && zero(1)))
        return "UTF-16 (little-endian)";
    return nullptr;
}

// Accepts everything the parser accepts and counts nesting; the parser itself keeps an explicit
// stack, so deep text cannot exhaust ours before the bound stops it.
struct Checker
{
    using Json = nlohmann::json;

    int depth = 0;
    bool tooDeep = false;
    // A value the tree cannot hold: the `numbers`-th number, an integer beyond 64 bits, or the
    // `strings`-th string or key, which holds a NUL character.
    bool integerTooLarge = false;
    bool nulCharacter = false;
    std::size_t numbers = 0;
    std::size_t strings = 0;
    std::size_t errorPosition = 0;
    std::string errorReason;

    bool Open()
    {
        if (++depth <= kMaxJsonNesting)
            return true;
        tooDeep = true;
        return false;
    }

    // The parser hands on an integer beyond 64 bits as a floating-point number; the tree keeps
    // integers in 64 signed bits.
    bool Number(bool fits)
    {
        ++numbers;
        integerTooLarge = !fits;
        return fits;
    }
    static bool IsInteger(const Json::string_t& written) { return std::strpbrk(written.c_str(), ".eE") == nullptr; }

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return Number(true); }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        return Number(value <= static_cast<Json::number_unsigned_t>(INT64_MAX));
    }
    bool number_float(Json::number_float_t, const Json::string_t& written) { return Number(!IsInteger(written)); }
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

// Builds the same tree JUCE's reader makes while it checks, so a text is read once. Where JUCE's
// reader gives something else than the plain reading (a root that is no array or object, an
// empty key, a NUL or a character beyond U+FFFF, which it reads from an escaped pair as two
// halves), the builder stops and leaves the text to JUCE's reader.
struct Builder : Checker
{
    // The container being filled; one of `elements` and `properties` is set.
    struct Frame
    {
        juce::var container;
        juce::Array<juce::var>* elements;
        juce::NamedValueSet* properties;
        // The key being filled, held by `identifiers`: copying an identifier counts its text's
        // references, and a description has thousands of keys.
        const juce::Identifier* key;
    };

    juce::var root;
    bool leaveToJuce = false;
    std::vector<Frame> frames;
    // JUCE pools every identifier under a lock; a description repeats a few keys thousands of
    // times.
    std::unordered_map<std::string, juce::Identifier> identifiers;
    // Short string values repeat too (types, units, names made from a pattern): equal ones share
    // one text, as JUCE's strings are shared and never changed in place.
    static constexpr std::size_t kShortText = 24;
    static constexpr std::size_t kMaxSharedTexts = 4096;
    std::unordered_map<std::string, juce::String> sharedTexts;

    // Counts the string and refuses one holding a NUL character, which JUCE's reader would end the
    // text at and the tree cannot hold either. Tells on the way whether it holds a character
    // beyond U+FFFF, which JUCE's reader reads from an escaped pair as two halves: one pass, as
    // most strings are short.
    bool RefuseNul(const std::string& text, bool& readsDifferently)
    {
        ++strings;
        bool nul = false;
        bool beyond = false;
        for (const char c : text)
        {
            const auto byte = static_cast<unsigned char>(c);
            nul |= byte == 0;
            beyond |= byte >= 0xF0;
        }
        nulCharacter = nul;
        readsDifferently = beyond;
        return nul;
    }

    static juce::String Text(const std::string& text)
    {
        return juce::String(juce::CharPointer_UTF8(text.data()), juce::CharPointer_UTF8(text.data() + text.size()));
    }

    // JUCE's reader keeps an int when the magnitude is below 2^31.
    static juce::var Integer(std::uint64_t magnitude, bool negative)
    {
        const auto sum = static_cast<std::int64_t>(magnitude);
        const auto value = negative ? static_cast<std::int64_t>(std::uint64_t{0} - magnitude) : sum;
        return (sum >> 31) != 0 ? juce::var(static_cast<juce::int64>(value)) : juce::var(static_cast<int>(value));
    }

    bool Add(juce::var value)
    {
        if (leaveToJuce)
            return true;
        if (frames.empty())
        {
            // JUCE's reader refuses a bare value with its own words.
            leaveToJuce = !value.isObject() && !value.isArray();
            root = std::move(value);
            return true;
        }
        Frame& top = frames.back();
        if (top.elements != nullptr)
            top.elements->add(std::move(value));
        else
            top.properties->set(*top.key, std::move(value));
        return true;
    }

    bool Open(juce::var container, juce::Array<juce::var>* elements, juce::NamedValueSet* properties)
    {
        if (!Checker::Open())
            return false;
        if (leaveToJuce)
            return true;
        frames.push_back({std::move(container), elements, properties, nullptr});
        return true;
    }

    bool Close()
    {
        --depth;
        if (leaveToJuce)
            return true;
        juce::var done = std::move(frames.back().container);
        frames.pop_back();
        return Add(std::move(done));
    }

    bool null() { return Add({}); }
    bool boolean(bool value) { return Add(value); }
    bool number_integer(Json::number_integer_t value)
    {
        // Only "-0" reads as a negative zero: the sign is kept, as in every other number.
        if (value == 0)
            return Number(true) && Add(-0.0);
        return Number(true) && Add(Integer(std::uint64_t{0} - static_cast<std::uint64_t>(value), value < 0));
    }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        return Checker::number_unsigned(value) && Add(Integer(value, false));
    }
    bool number_float(Json::number_float_t, const Json::string_t& written)
    {
        if (!Checker::number_float(0, written))
            return false;
        // Read again as written (with '.', see CLocaleScope), in the C locale whatever the thread's:
        // strtod over every digit and the whole exponent is exact, and so is JUCE's reader as the
        // build mends it: both give the same bits.
        return Add(platform::CStrtod(written.c_str(), nullptr));
    }
    bool string(Json::string_t& text)
    {
        bool readsDifferently = false;
        if (RefuseNul(text, readsDifferently))
            return false;
        if (readsDifferently)
            leaveToJuce = true;
        if (leaveToJuce || text.size() > kShortText)
            return Add(Text(text));
        auto found = sharedTexts.find(text);
        if (found == sharedTexts.end())
        {
            if (sharedTexts.size() >= kMaxSharedTexts)
                return Add(Text(text));
            found = sharedTexts.emplace(text, Text(text)).first;
        }
        return Add(found->second);
    }
    bool start_object(std::size_t)
    {
        auto* object = new juce::DynamicObject();
        juce::var container(object);
        return Open(std::move(container), nullptr, &object->getProperties());
    }
    bool key(Json::string_t& text)
    {
        bool readsDifferently = false;
        if (RefuseNul(text, readsDifferently))
            return false;
        if (leaveToJuce)
            return true;
        if (text.empty() || readsDifferently)
        {
            leaveToJuce = true;
            return true;
        }
        auto found = identifiers.find(text);
        if (found == identifiers.end())
            found = identifiers.emplace(text, juce::Identifier(Text(text))).first;
        frames.back().key = &found->second;
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t)
    {
        juce::var container(juce::Array<juce::var>{});
        juce::Array<juce::var>* elements = container.getArray();
        return Open(std::move(container), elements, nullptr);
    }
    bool end_array() { return Close(); }
};

// Inside a string, a byte that never stops the parser, whatever stands around it: printable ASCII
// but the quote and the backslash.
bool IsPlain(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
}

// The parser quotes the whole string it stops in, however long, before any message can be cut.
// So a text is first checked with the long runs of plain bytes inside its strings cut out: that
// changes neither whether it is refused nor, once cut to its length, the message (which shows no
// more of a string than its first bytes, kept), only where the fault lies, which is mapped back.
// A run is cut only from its second byte and after an escape, so a byte that a lead byte or an
// escape before it makes the fault stays where it was.
class ShortRuns
{
public:
    static constexpr std::size_t kKept = 256;    // every string keeps this many bytes before any cut
    static constexpr std::size_t kShortest = 64; // shorter runs are left alone

    explicit ShortRuns(std::string_view text)
    {
        if (NothingToCut(text))
            return;
        // Most strings are short: only one long enough to be cut is read byte by byte.
        const char* const data = text.data();
        std::size_t i = 0;
        while (const void* quote = i < text.size() ? std::memchr(data + i, '"', text.size() - i) : nullptr)
        {
            const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(quote) - data) + 1;
            const std::size_t end = StringEnd(text, start);
            i = end - start > kKept + kShortest ? CutRuns(text, start) : end + 1;
        }
        if (mCuts.empty())
            return;
        std::size_t copied = 0;
        for (Cut& cut : mCuts)
        {
            mText.append(text.substr(copied, cut.at - copied));
            copied = cut.at + cut.length;
            cut.at = mText.size();
        }
        mText.append(text.substr(copied));
    }

    bool Shortened() const { return !mCuts.empty(); }
    std::string_view Text() const { return mText; }

    // Where the byte at `offset` of the shortened text stands in the whole one.
    std::size_t Whole(std::size_t offset) const
    {
        std::size_t whole = offset;
        for (const Cut& cut : mCuts)
        {
            if (cut.at > offset)
                break;
            whole += cut.length;
        }
        return whole;
    }

private:
    // Without a backslash every quote starts or ends a string, so a string long enough to be cut
    // is a run without quotes that holds a whole block of half that length: a text whose every
    // block holds a quote is passed at a glance, without finding each string.
    static bool NothingToCut(std::string_view text)
    {
        constexpr std::size_t kBlock = (kKept + kShortest) / 2;
        if (std::memchr(text.data(), '\\', text.size()) != nullptr)
            return false;
        for (std::size_t at = 0; at + kBlock <= text.size(); at += kBlock)
            if (std::memchr(text.data() + at, '"', kBlock) == nullptr)
                return false;
        return true;
    }

    // Where the string whose text starts at `start` ends: its closing quote, the first one after an
    // even run of backslashes (the text's end when there is none).
    static std::size_t StringEnd(std::string_view text, std::size_t start)
    {
        for (std::size_t i = start; i < text.size();)
        {
            const void* quote = std::memchr(text.data() + i, '"', text.size() - i);
            if (quote == nullptr)
                break;
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
            std::size_t backslashes = 0;
            while (at - backslashes > start && text[at - backslashes - 1] == '\\')
                ++backslashes;
            if (backslashes % 2 == 0)
                return at;
            i = at + 1;
        }
        return text.size();
    }

    // Notes the runs to cut in the string whose text starts at `start`, reading it as the parser
    // does; answers where the string ends, after its closing quote.
    std::size_t CutRuns(std::string_view text, std::size_t start)
    {
        for (std::size_t i = start; i < text.size();)
        {
            const char c = text[i];
            if (c == '"')
                return i + 1;
            if (c == '\\')
                i += i + 1 < text.size() && text[i + 1] == 'u' ? 6 : 2;
            else if (!IsPlain(c))
                ++i;
            else
            {
                std::size_t end = i + 1;
                while (end < text.size() && IsPlain(text[end]))
                    ++end;
                const std::size_t from = std::max(i + 1, start + kKept);
                if (end > from && end - from >= kShortest)
                    mCuts.push_back({from, end - from});
                i = end;
            }
        }
        return text.size();
    }

    // `length` bytes gone at `at`, first an offset of the whole text, then of the shortened one.
    struct Cut
    {
        std::size_t at;
        std::size_t length;
    };
    std::vector<Cut> mCuts;
    std::string mText;
};

// Words the refusal of the handler's run; `whole` maps an offset of the text the parser read to
// `text`.
template <typename Mapping> juce::Result Refusal(std::string_view text, const Checker& handler, const Mapping& whole)
{
    if (handler.tooDeep)
        return juce::Result::fail(juce::String(Location(text, FindTooDeep(text))) + ": nested deeper than " +
                                  juce::String(kMaxJsonNesting) + " levels");
    // Strings are never cut away whole, so the count holds in `text`.
    if (handler.integerTooLarge)
        return juce::Result::fail(juce::String(Location(text, FindToken(text, false, handler.numbers - 1))) +
                                  ": integer beyond 64 bits (-9223372036854775808 to 9223372036854775807)");
    if (handler.nulCharacter)
        return juce::Result::fail(
            juce::String(Location(text, FindEscapedNul(text, FindToken(text, true, handler.strings - 1)))) +
            ": a NUL character (\\u0000) in a string is refused");
    // The parser counts from 1 and reports the last character it read.
    const std::size_t offset = whole(handler.errorPosition > 0 ? handler.errorPosition - 1 : 0);
    return juce::Result::fail(
        juce::String(Location(text, offset)) + ": " +
        juce::String::fromUTF8(handler.errorReason.data(), static_cast<int>(handler.errorReason.size())));
}

template <typename Handler> bool SaxParse(std::string_view text, Handler& handler)
{
    // The parser reads the locale's decimal mark once, then writes each number with it for its
    // strtod: in the C locale whatever the process's (the user's while JUCE's key handler runs).
    const platform::CLocaleScope cLocale;
    return nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &handler,
                                     nlohmann::json::input_format_t::json, true, false);
}

// Runs the strict parser over `text` with `handler` and words a refusal.
template <typename Handler> juce::Result Run(std::string_view text, Handler& handler)
{
    if (const char* encoding = WideEncoding(text))
        return juce::Result::fail(juce::String("line 1, column 1: the text is ") + encoding +
                                  "; a JSON text is read as UTF-8 only");
    // The parser skips a byte-order mark itself; an empty text is worth its own words.
    std::string_view body = text;
    if (body.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        body.remove_prefix(kByteOrderMark.size());
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return juce::Result::fail(juce::String(Location(text, text.size())) + ": empty JSON text");

    const ShortRuns shortRuns(text);
    bool checked = false;
    if (shortRuns.Shortened())
    {
        Checker checker;
        if (!SaxParse(shortRuns.Text(), checker))
            return Refusal(text, checker, [&](std::size_t offset) { return shortRuns.Whole(offset); });
        // The same verdict on the whole text: a plain check is done.
        checked = std::is_same_v<Handler, Checker>;
    }
    if (!checked && !SaxParse(text, handler))
        return Refusal(text, handler, [](std::size_t offset) { return offset; });
    // The parser ends the text at a NUL byte; strings cannot hold a raw one, so any NUL of an
    // accepted text lies outside them.
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos)
        return juce::Result::ok();
    return juce::Result::fail(juce::String(Location(text, nul)) + ": NUL byte outside a string");
}
// JUCE's reader words a refusal "L:C: error: reason", counting from the text it was given; the
// same in our form, the byte-order mark it did not see counted as the first character.
juce::Result JuceRefusal(const juce::String& message, bool marked)
{
    const juce::String line = message.upToFirstOccurrenceOf(":", false, false);
    const juce::String rest = message.fromFirstOccurrenceOf(":", false, false);
    const juce::String column = rest.upToFirstOccurrenceOf(":", false, false);
    const juce::String reason = rest.fromFirstOccurrenceOf(": error: ", false, false);
    if (!line.containsOnly("0123456789") || line.isEmpty() || !column.containsOnly("0123456789") ||
        column.isEmpty() || reason.isEmpty())
        return juce::Result::fail("line 1, column 1: " + message);
    const int shift = marked && line.getIntValue() == 1 ? 1 : 0;
    return juce::Result::fail("line " + line + ", column " + juce::String(column.getIntValue() + shift) + ": " +
                              reason);
}
} // namespace

juce::Result CheckJson(std::string_view text)
{
    Checker checker;
    return Run(text, checker);
}

juce::Result ParseJson(std::string_view text, juce::var& result)
{
    result = juce::var();
    Builder builder;
    const juce::Result checked = Run(text, builder);
    if (checked.failed())
        return checked;
    if (!builder.leaveToJuce)
    {
        result = std::move(builder.root);
        return checked;
    }
    // JUCE's reader does not know the byte-order mark. The text is checked UTF-8 without a NUL.
    const bool marked = text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (marked)
        text.remove_prefix(kByteOrderMark.size());
    const juce::Result parsed =
        juce::JSON::parse(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())), result);
    if (parsed.wasOk())
        return parsed;
    result = juce::var();
    return JuceRefusal(parsed.getErrorMessage(), marked);
}

juce::Result ParseJsonFile(const juce::File& file, juce::var& result, std::size_t bound)
{
    const platform::RegularFileRead read = platform::ReadRegularFile(file.getFullPathName().toStdString(), bound);
    if (read.result != platform::FileReadResult::Read && read.result != platform::FileReadResult::Missing)
    {
        result = juce::var();
        return juce::Result::fail("Not read: " + juce::String::fromUTF8(read.reason.c_str()));
    }
    return ParseJson(read.bytes, result);
}
} // namespace nrv::json
