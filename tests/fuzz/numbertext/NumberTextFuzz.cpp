// Arbitrary bytes as a number written in outside text, read by each reader JUCE gives the program
// (String::getDoubleValue and getFloatValue, a text in a var, an XML attribute, JUCE's JSON reader)
// and by the JSON gate. Whatever the bytes, no reader may misbehave; a text that is a decimal number
// (a sign, digits with one point, an exponent of any length) must read as strtod and strtof read it
// in the C locale, to the bit, and the gate must take it exactly when it is finite.
#include "platform/Json.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace
{
// Numbers of any length are read, the long mantissas and exponents where readers have gone wrong
// among them; the bound only keeps one input's work small (every reader runs over it a few times).
constexpr std::size_t kMaxInput = std::size_t{1} << 20;

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

template <typename T> bool SameBits(T a, T b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits from `at`, how many.
std::size_t Digits(const std::string& text, std::size_t& at)
{
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    return at - start;
}

// An exponent [eE] [+-]? digits from `at`: -1 when it is cut, else whether there was one.
int Exponent(const std::string& text, std::size_t& at)
{
    if (at >= text.size() || (text[at] != 'e' && text[at] != 'E'))
        return 0;
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    return Digits(text, at) == 0 ? -1 : 1;
}

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?, the whole text.
bool IsDecimal(const std::string& text)
{
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    std::size_t digits = Digits(text, at);
    if (at < text.size() && text[at] == '.')
    {
        ++at;
        digits += Digits(text, at);
    }
    if (digits == 0)
        return false;
    return Exponent(text, at) >= 0 && at == text.size();
}

// A JSON number with a fraction or an exponent: -? (0 | [1-9] digits) (. digits)? ([eE] [+-]? digits)?
bool IsJsonFloat(const std::string& text)
{
    std::size_t at = 0;
    if (at < text.size() && text[at] == '-')
        ++at;
    const std::size_t start = at;
    const std::size_t whole = Digits(text, at);
    if (whole == 0 || (whole > 1 && text[start] == '0'))
        return false;
    bool floating = false;
    if (at < text.size() && text[at] == '.')
    {
        ++at;
        if (Digits(text, at) == 0)
            return false;
        floating = true;
    }
    const int exponent = Exponent(text, at);
    if (exponent < 0)
        return false;
    return (floating || exponent > 0) && at == text.size();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const juce::String text = juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
    const double read = text.getDoubleValue();
    const float readFloat = text.getFloatValue();
    const double fromVar = juce::var(text);
    juce::XmlElement element("number");
    element.setAttribute("value", text);
    const double fromXml = element.getDoubleAttribute("value");
    juce::var gate;
    const juce::Result gateParsed = nrv::json::ParseJson("[" + bytes + "]", gate);

    if (!IsDecimal(bytes))
        return 0;
    const double expected = strtod_l(bytes.c_str(), nullptr, CLocale());
    if (!SameBits(read, expected) || !SameBits(fromVar, expected) || !SameBits(fromXml, expected) ||
        !SameBits(readFloat, strtof_l(bytes.c_str(), nullptr, CLocale())))
        std::abort();
    if (!IsJsonFloat(bytes))
        return 0;
    if (gateParsed.wasOk() != std::isfinite(expected))
        std::abort();
    if (gateParsed.wasOk() && !SameBits(static_cast<double>(gate[0]), expected))
        std::abort();
    juce::var fromJuce;
    if (juce::JSON::parse("[" + text + "]", fromJuce).failed() || !SameBits(static_cast<double>(fromJuce[0]), expected))
        std::abort();
    return 0;
}
