/*
 * Turns hexadecimal digits and decimal text into numbers, reporting unfit text by its return
 * value. ParseWholeInt32 checks only the shape of the text and leaves sign and range to
 * ParseLeadingInt32.
 */
#include "app/core/TextNumbers.h"

#include <cctype>
#include <climits>

int HexDigitValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a') + 10;
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A') + 10;
    return -1;
}

std::optional<std::int32_t> ParseLeadingInt32(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so a long run of digits stops well before 64 bits overflow.
        // One above INT32_MAX may pass, as the sign is not applied yet: 2147483648 is valid after
        // a minus and is refused below without one.
        if (value > static_cast<std::int64_t>(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ParseWholeInt32(std::string_view text)
{
    // A sign alone has as many characters as `digits` counts, so it is refused.
    const std::size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string_view::npos)
        return std::nullopt;
    return ParseLeadingInt32(text);
}
