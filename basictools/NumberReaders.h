#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The number readers every reader of the UI library uses. The strict ones accept what the
// standard conversions accept (leading white space, a sign, the longest number that follows) and
// fail with the standard exception types and the texts the descriptions' error messages quote;
// the lenient ones read a leading number and give 0 when there is none. All read as the C locale
// does ('.' as the decimal mark) whatever the process's locale (platform/CLocale.h).
namespace Velmora::Numbers
{
// std::invalid_argument "invalid stoi argument", std::out_of_range "stoi argument out of range".
int ToInt(const std::string& text, std::size_t* consumed = nullptr, int base = 10);

// A 32-bit unsigned number, as the program's descriptions were written for: a larger magnitude
// fails with "stoul argument out of range"; a negative number wraps as the C conversion does.
// Base 16 accepts an optional "0x". std::invalid_argument "invalid stoul argument".
unsigned long ToULong(const std::string& text, std::size_t* consumed = nullptr, int base = 10);

// std::invalid_argument "invalid stof argument", std::out_of_range "stof argument out of range".
float ToFloat(const std::string& text, std::size_t* consumed = nullptr);
// std::invalid_argument "invalid stod argument", std::out_of_range "stod argument out of range".
double ToDouble(const std::string& text, std::size_t* consumed = nullptr);
// ToFloat refusing "nan" and "inf" as it refuses an unreadable number.
float ToFiniteFloat(const std::string& text);

// std::to_string's text of a number (six decimals), with '.' whatever the process's locale.
std::string ToText(double value);

// The leading decimal number (clamped to the int range), 0 when none.
int Atoi(const char* text);
// The leading floating-point number, 0 when none.
double Atof(const char* text);
// The leading number in C's base-0 notation (decimal, 0x hexadecimal, 0 octal), clamped to the
// long range; 0 when none.
long StrtolBase0(const char* text);
// The leading unsigned decimal number as C reads one (white space, an optional "+", digits; what
// follows is ignored): " 41" and "41x" give 41. False when no digit comes first (a minus sign
// included) or the number needs more than 64 bits.
bool ReadLeadingUnsigned(const std::string& text, std::uint64_t& value);
} // namespace Velmora::Numbers
