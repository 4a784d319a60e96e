#include "basictools/NumberReaders.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Velmora::Numbers;

namespace
{
// The exception type and text a reader throws for a text; empty when it reads.
template <typename Read>
std::string Failure(Read read)
{
    try
    {
        read();
    }
    catch (const std::invalid_argument& error)
    {
        return std::string("invalid_argument: ") + error.what();
    }
    catch (const std::out_of_range& error)
    {
        return std::string("out_of_range: ") + error.what();
    }
    return "";
}
} // namespace

TEST(NumberReaders, StrictReadersAcceptWhatTheStandardOnesDo)
{
    std::size_t consumed = 0;
    EXPECT_EQ(ToInt("  -7px", &consumed), -7);
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(ToInt("+12"), 12);
    EXPECT_EQ(ToInt("7fffffff", nullptr, 16), 2147483647);
    EXPECT_EQ(ToULong("ff", nullptr, 16), 255ul);
    EXPECT_EQ(ToULong("0x1F", nullptr, 16), 31ul);
    EXPECT_EQ(ToULong("4294967295"), 4294967295ul);
    // A negative number wraps on 32 bits, as the descriptions' platform did.
    EXPECT_EQ(ToULong("-1"), 4294967295ul);
    EXPECT_FLOAT_EQ(ToFloat("1.5e2kHz", &consumed), 150.0f);
    EXPECT_EQ(consumed, 5u);
}

TEST(NumberReaders, StrictReadersFailWithTheirOwnTexts)
{
    const struct
    {
        std::function<void()> read;
        const char* failure;
    } cases[] = {
        {[] { ToInt("abc"); }, "invalid_argument: invalid stoi argument"},
        {[] { ToInt(""); }, "invalid_argument: invalid stoi argument"},
        {[] { ToInt("2147483648"); }, "out_of_range: stoi argument out of range"},
        {[] { ToInt("-2147483649"); }, "out_of_range: stoi argument out of range"},
        {[] { ToULong("x"); }, "invalid_argument: invalid stoul argument"},
        {[] { ToULong("4294967296"); }, "out_of_range: stoul argument out of range"},
        {[] { ToULong("100000000", nullptr, 16); }, "out_of_range: stoul argument out of range"},
        {[] { ToULong("-4294967296"); }, "out_of_range: stoul argument out of range"},
        {[] { ToFloat("."); }, "invalid_argument: invalid stof argument"},
        {[] { ToFloat("1e39"); }, "out_of_range: stof argument out of range"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Failure(c.read), c.failure);
}

TEST(NumberReaders, LenientReadersTakeTheLeadingNumberOrZero)
{
    EXPECT_EQ(Atoi("12abc"), 12);
    EXPECT_EQ(Atoi("abc"), 0);
    EXPECT_EQ(Atoi("99999999999"), 2147483647);
    EXPECT_DOUBLE_EQ(Atof(" 2.5x"), 2.5);
    EXPECT_DOUBLE_EQ(Atof("x"), 0.0);
    EXPECT_EQ(StrtolBase0("0x10"), 16);
    EXPECT_EQ(StrtolBase0("010"), 8);
    EXPECT_EQ(StrtolBase0("-9z"), -9);
    EXPECT_EQ(StrtolBase0("z"), 0);
}

// A leading unsigned decimal number as C reads one; a sign other than "+" or no digit is none.
TEST(NumberReaders, ReadLeadingUnsignedTakesTheLeadingNumber)
{
    const struct
    {
        const char* text;
        bool read;
        std::uint64_t value;
    } cases[] = {
        {"41", true, 41},
        {" 41", true, 41},
        {"\t\n41", true, 41},
        {"41x", true, 41},
        {"+41 and more", true, 41},
        {"0", true, 0},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0},
        {"-1", false, 0},
        {"x41", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"+", false, 0},
    };
    for (const auto& c : cases)
    {
        std::uint64_t value = 7;
        EXPECT_EQ(Velmora::Numbers::ReadLeadingUnsigned(c.text, value), c.read) << c.text;
        EXPECT_EQ(value, c.read ? c.value : 7u) << c.text;
    }
}

namespace
{
template <typename Number> std::string Bits(Number value)
{
    unsigned char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    std::string text;
    for (const unsigned char byte : bytes)
        text += "0123456789abcdef"[byte >> 4], text += "0123456789abcdef"[byte & 15];
    return text;
}

// What a reader made of a text: the value's bits and the characters taken, or its failure.
template <typename Read> std::string Outcome(Read read)
{
    std::string outcome;
    const std::string failure = Failure([&] { outcome = read(); });
    return failure.empty() ? outcome : failure;
}

// One reader of a text, ours and the standard conversion it stands for (read in the C locale).
struct NumberReader
{
    const char* name;
    std::function<std::string(const std::string&)> ours;
    std::function<std::string(const std::string&)> standard;
};

// A strict reader's value and the characters it took.
template <typename Number>
std::string Strict(Number (*read)(const std::string&, std::size_t*), const std::string& text)
{
    std::size_t consumed = 0;
    const Number value = read(text, &consumed);
    return Bits(value) + "/" + std::to_string(consumed);
}

std::vector<NumberReader> NumberReadersOfText()
{
    return {
        {"ToFloat", [](const std::string& text) { return Strict(ToFloat, text); },
         [](const std::string& text) { return Strict(std::stof, text); }},
        {"ToDouble", [](const std::string& text) { return Strict(ToDouble, text); },
         [](const std::string& text) { return Strict(std::stod, text); }},
        {"Atof", [](const std::string& text) { return Bits(Atof(text.c_str())); },
         [](const std::string& text) { return Bits(std::atof(text.c_str())); }},
    };
}

// Decimal marks, exponents, hexadecimal, the special values, ranges, and text after a number.
const char* const kNumberTexts[] = {"0.5",     "-1.25e2",  "  3.75px", "+.5",      "5.",       "1,5",
                                    "0,5",     "1.5e",     "0x1.8p1",  "inf",      "-nan",     "1e-50",
                                    "1e-320",  "1e39",     "1e400",    "0.1f",     "1.",       ".",
                                    "abc",     "",         "7",        "-0.0",     "3.4028235e38"};

// The standard exception texts stand for ours, which keep the descriptions' ones.
std::string AsOurs(const char* reader, std::string outcome)
{
    const std::string name = std::string(reader) == "ToFloat" ? "stof" : "stod";
    if (outcome == "invalid_argument: " + name)
        return "invalid_argument: invalid " + name + " argument";
    if (outcome == "out_of_range: " + name)
        return "out_of_range: " + name + " argument out of range";
    return outcome;
}
} // namespace

// Every reader reads a text as the standard conversion does in the C locale, in the C locale and
// in one whose decimal mark is a comma: JUCE's key handler sets the process's to the user's.
TEST(NumberReaders, ReadTheSameWhateverTheLocale)
{
    NRV_NEED_COMMA_LOCALE(comma);
    for (const NumberReader& reader : NumberReadersOfText())
        for (const char* text : kNumberTexts)
        {
            SCOPED_TRACE(std::string(reader.name) + " \"" + text + "\"");
            std::string standard;
            {
                const nrv::test::ProcessLocale c("C");
                standard = AsOurs(reader.name, Outcome([&] { return reader.standard(text); }));
            }
            for (const char* locale : {"C", comma, "C.UTF-8"})
            {
                const nrv::test::ProcessLocale scope(locale);
                EXPECT_EQ(Outcome([&] { return reader.ours(text); }), standard) << locale;
            }
        }
    // ToFiniteFloat is ToFloat refusing what is not finite.
    const nrv::test::ProcessLocale scope(comma);
    EXPECT_EQ(ToFiniteFloat("0.5"), 0.5f);
    EXPECT_EQ(ToFiniteFloat(" -2.25e1 dB"), -22.5f);
    EXPECT_EQ(Failure([] { ToFiniteFloat("inf"); }), "invalid_argument: invalid stof argument");
    EXPECT_EQ(Failure([] { ToFiniteFloat("0,5x"); }), "");
    EXPECT_EQ(ToFiniteFloat("0,5x"), 0.0f);
}
