/*
 * Reads numbers from text and brings computed ones into the int range. The strict readers share
 * one pattern: clear errno, convert, throw when nothing was read or the number does not fit, and
 * report the consumed length last. The lenient ones return what the C conversion gives, with Atoi
 * also clamping to int.
 */
#include "basictools/NumberReaders.h"

#include "basictools/IntConversion.h"
#include "platform/CLocale.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace Velmora::Numbers
{
namespace
{
// The count runs from the start of the text, so skipped white space is included: " 41x" gives 3.
// The callers throw before reaching this, which leaves the count unchanged on failure.
void SetConsumed(std::size_t* consumed, const char* start, const char* end)
{
    if (consumed != nullptr)
        *consumed = static_cast<std::size_t>(end - start);
}
} // namespace

int ToInt(const std::string& text, std::size_t* consumed, int base)
{
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno on failure but does not clear it on success; an old ERANGE would reject a
    // good number.
    errno = 0;
    const long value = std::strtol(start, &end, base);
    if (end == start)
        throw std::invalid_argument("invalid stoi argument");
    // A long may be wider than an int, so a value can pass strtol and still need this range test.
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        throw std::out_of_range("stoi argument out of range");
    SetConsumed(consumed, start, end);
    return static_cast<int>(value);
}

unsigned long ToULong(const std::string& text, std::size_t* consumed, int base)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    // Read the magnitude on 64 bits, then apply the 32-bit rules of the C conversion: a
    // magnitude above 32 bits is out of range, a negative one wraps modulo 2^32.
    const unsigned long long magnitude = std::strtoull(start, &end, base);
    if (end == start)
        throw std::invalid_argument("invalid stoul argument");
    // Skips the same white space as strtoull, to find the sign it saw.
    const char* digits = start;
    while (*digits == ' ' || (*digits >= '\t' && *digits <= '\r'))
        ++digits;
    const bool negative = *digits == '-';
    // strtoull has already negated a negative number; undo that to see the magnitude.
    const unsigned long long unsignedMagnitude = negative ? (0ULL - magnitude) : magnitude;
    if (errno == ERANGE || unsignedMagnitude > UINT32_MAX)
        throw std::out_of_range("stoul argument out of range");
    SetConsumed(consumed, start, end);
    // "-1" has magnitude 1 and becomes 4294967295; "-4294967296" has a magnitude above 32 bits and
    // was refused above.
    const std::uint32_t value = negative
                                    ? static_cast<std::uint32_t>(0U - static_cast<std::uint32_t>(unsignedMagnitude))
                                    : static_cast<std::uint32_t>(unsignedMagnitude);
    return value;
}

namespace
{
// A strict reading with one of the C locale's conversions: the standard exception types, our texts.
template <typename Number>
Number ReadStrict(const std::string& text, std::size_t* consumed, Number (*convert)(const char*, char**),
                  const char* invalid, const char* outOfRange)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const Number value = convert(start, &end);
    if (end == start)
        throw std::invalid_argument(invalid);
    // Tested after the empty reading, so text without a number reports the invalid text and not
    // the range one.
    if (errno == ERANGE)
        throw std::out_of_range(outOfRange);
    SetConsumed(consumed, start, end);
    return value;
}
} // namespace

float ToFloat(const std::string& text, std::size_t* consumed)
{
    return ReadStrict(text, consumed, nrv::platform::CStrtof, "invalid stof argument", "stof argument out of range");
}

double ToDouble(const std::string& text, std::size_t* consumed)
{
    return ReadStrict(text, consumed, nrv::platform::CStrtod, "invalid stod argument", "stod argument out of range");
}

float ToFiniteFloat(const std::string& text)
{
    const float value = ToFloat(text);
    if (!std::isfinite(value))
        throw std::invalid_argument("invalid stof argument");
    return value;
}

std::string ToText(double value)
{
    // The longest finite double takes 309 digits before the point; with sign, point, six decimals
    // and terminator that is 318 characters.
    char text[400];
    nrv::platform::CSnprintf(text, sizeof text, "%f", value);
    return text;
}

int TruncateToInt(double value)
{
    // NaN compares false with both bounds and would reach the cast, so it is caught first.
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

int SaturatingSum(int a, int b)
{
    // The sum is made on 64 bits, where two ints cannot overflow: INT_MAX + 1 is 2147483648 and
    // clamps back to 2147483647.
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp(sum, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
}

int Atoi(const char* text)
{
    // strtol already saturates at the long range, so the two tests below also cover numbers too
    // long for a long.
    const long value = std::strtol(text, nullptr, 10);
    if (value < INT_MIN)
        return INT_MIN;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

double Atof(const char* text)
{
    return nrv::platform::CStrtod(text, nullptr);
}

long StrtolBase0(const char* text)
{
    return std::strtol(text, nullptr, 0);
}

// On false, value keeps what the caller put there.
bool ReadLeadingUnsigned(const std::string& text, std::uint64_t& value)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return false;
    std::uint64_t number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        // Checks before multiplying, as the product could wrap unnoticed. With 1844674407370955161
        // read so far, a next digit 5 gives exactly UINT64_MAX and passes, while 6 is refused.
        if (number > (UINT64_MAX - digit) / 10)
            return false;
        number = number * 10 + digit;
    }
    value = number;
    return true;
}
} // namespace Velmora::Numbers
