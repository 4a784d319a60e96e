#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The value of one hexadecimal digit of either case; -1 for any other character.
int HexDigitValue(char32_t c);

// A decimal 32-bit number at the start of the text (white space and a sign allowed before it);
// what follows the digits is ignored. Nothing when there is no digit or the number does not fit.
std::optional<std::int32_t> ParseLeadingInt32(std::string_view text);

// A decimal 32-bit number as the program writes one: a sign at most before its digits and nothing
// after them. Anything else (45zz, 2.7, 0x, blanks) is nothing, never read as its leading digits.
std::optional<std::int32_t> ParseWholeInt32(std::string_view text);
