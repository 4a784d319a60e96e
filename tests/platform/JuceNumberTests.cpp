// Numbers written in outside text, read by JUCE as the build compiles it (cmake/juce-patches) and by
// the JSON gate: every reader gives the value strtod gives in the C locale, to the bit, whatever
// the length of the exponent or of the mantissa. JUCE's reader kept 18 digits, summed the exponent
// in an int (1e-4294967295 read as 10, and undefined behaviour) and gave zero or infinity by the
// written exponent alone (1e-310 as 0, 0.000001e310 as infinity).
#include "platform/Json.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

namespace
{
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// strtod's value of the whole text, which it must read to its end.
double Expected(const std::string& text)
{
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, CLocale());
    EXPECT_EQ(end, text.c_str() + text.size()) << text;
    return value;
}

float ExpectedFloat(const std::string& text)
{
    return strtof_l(text.c_str(), nullptr, CLocale());
}

template <typename T> bool SameBits(T a, T b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string Shown(const std::string& text)
{
    return text.size() <= 120 ? text : text.substr(0, 60) + "..." + text.substr(text.size() - 50);
}

juce::String Text(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// 1 + 2^-53, halfway between 1 and the next double: alone it rounds to 1 (to even), with a digit
// that is not zero after it, however far, it rounds up.
const std::string kHalfway = "1.00000000000000011102230246251565404236316680908203125";

// Mantissas: plain, zero, a fraction behind many zeros, more digits than a double holds, and a
// halfway point decided by a last digit past 800 zeros.
const std::vector<std::string> kMantissas = {
    "1",
    "0",
    "0.0",
    "7.25",
    "0.00000000000000000000000000000000000000001234",
    "123456789012345678901234567890.123456789",
    kHalfway + std::string(800, '0') + "1",
};

// Exponents of `length` digits: leading zeros before a small one, the range's edges behind leading
// zeros, a one followed by zeros, nines, and sums that wrap an int or an unsigned one.
std::vector<std::string> Exponents(std::size_t length)
{
    std::vector<std::string> exponents = {
        std::string(length - 1, '0') + "5",
        std::string(length, '9'),
        "1" + std::string(length - 1, '0'),
    };
    for (const std::string edge : {"308", "309", "310", "323", "324", "325"})
        if (length >= 3)
            exponents.push_back(std::string(length - 3, '0') + edge);
    for (const std::string wrap : {"4294967295", "4294967290", "3294967296", "2147483648", "4294967296"})
        if (length >= wrap.size())
        {
            exponents.push_back(std::string(length - wrap.size(), '0') + wrap);
            exponents.push_back(wrap + std::string(length - wrap.size(), '0'));
        }
    return exponents;
}

// Every text of the table: each mantissa with each exponent of 1 to 400 digits, each exponent
// sign, minus or no sign before the mantissa, 'e' or 'E'.
std::vector<std::string> Table()
{
    std::vector<std::string> texts;
    for (std::size_t length = 1; length <= 400; ++length)
        for (const std::string& exponent : Exponents(length))
            for (const std::string& mantissa : kMantissas)
                for (const char* exponentSign : {"", "+", "-"})
                {
                    const bool negative = (texts.size() % 2) == 1;
                    const char* e = (texts.size() % 3) == 0 ? "E" : "e";
                    texts.push_back((negative ? "-" : "") + mantissa + e + exponentSign + exponent);
                }
    return texts;
}

// Texts around the edges of the range, written with short exponents and with their digits moved.
const std::vector<std::string> kEdges = {
    "4.9406564584124654e-324", // the smallest denormal
    "2.4703282292062328e-324", // just above half of it: rounds up to it
    "2.4703282292062327e-324", // just below half of it: zero
    "1e-310",
    "12345e-312",
    "100000e-310",
    "2.2250738585072011e-308",
    "2.2250738585072014e-308",
    "0.000001e310",
    "1797.6931348623157e305",
    "1797.6931348623159e305", // past the largest double
    "0.00000000000000000000001",
    "1.401298464324817e-45",  // the smallest float denormal
    "3.4028235677973366e38",  // past the largest float once rounded to a float
    "1.00000005960464477550", // just above a float halfway point, which a double would land on
    kHalfway,
    kHalfway + "e0",
    kHalfway + std::string(800, '0') + "1",
    kHalfway + std::string(800, '0') + "1e-0000000000000000000000000000000000000000000000000000000001",
    "0." + std::string(1000, '0') + "1e1000",
    std::string(1000, '9') + "e-1000",
    std::string(400, '1') + "." + std::string(400, '1') + "e-400",
};
} // namespace

// String::getDoubleValue and getFloatValue, a text in a var, an XML attribute, JUCE's JSON reader
// and the JSON gate (its own tree and the one it leaves to JUCE's reader) all read each text of the
// table as strtod and strtof do. The gate refuses a number past the largest double, naming it; every
// other reader gives infinity there, and zero or a denormal below the smallest normal number.
TEST(JuceNumbers, EveryReaderGivesStrtodsValueForExponentsOfAnyLength)
{
    std::vector<std::string> texts = Table();
    texts.insert(texts.end(), kEdges.begin(), kEdges.end());
    for (const std::string& edge : kEdges)
        texts.push_back("-" + edge);

    int failures = 0;
    for (const std::string& text : texts)
    {
        const double expected = Expected(text);
        const juce::String string = Text(text);
        const auto check = [&](const char* reader, auto value, auto wanted)
        {
            if (SameBits(value, wanted) || ++failures > 20)
                return;
            ADD_FAILURE() << reader << " reads " << Shown(text) << " as " << value << ", not " << wanted;
        };
        check("String::getDoubleValue", string.getDoubleValue(), expected);
        check("String::getFloatValue", string.getFloatValue(), ExpectedFloat(text));
        check("a text in a var", static_cast<double>(juce::var(string)), expected);

        juce::XmlElement element("number");
        element.setAttribute("value", string);
        check("XmlElement::getDoubleAttribute", element.getDoubleAttribute("value"), expected);

        juce::var fromJuce;
        ASSERT_TRUE(juce::JSON::parse(Text("[" + text + " ]"), fromJuce).wasOk()) << Shown(text);
        check("juce::JSON", static_cast<double>(fromJuce[0]), expected);

        // The gate builds its own tree, or leaves one with a character beyond U+FFFF to JUCE's reader.
        for (const std::string& whole : {"[" + text + "]", "[\"\xF0\x9F\x98\x80\", " + text + "]"})
        {
            juce::var tree;
            const juce::Result parsed = nrv::json::ParseJson(whole, tree);
            if (std::isinf(expected))
            {
                EXPECT_TRUE(parsed.failed()) << Shown(text);
                EXPECT_NE(parsed.getErrorMessage().indexOf("number overflow"), -1) << Shown(text);
            }
            else
            {
                ASSERT_TRUE(parsed.wasOk()) << Shown(text) << ": " << parsed.getErrorMessage();
                check("nrv::json::ParseJson", static_cast<double>(tree[tree.size() - 1]), expected);
            }
        }
    }
}

// The texts the issue names, and what JUCE's reader made of them: the long exponent no longer
// wraps, an exponent of zero digits is no exponent, and reading stops where the number ends.
TEST(JuceNumbers, ALongExponentNeitherWrapsNorStopsTheReader)
{
    juce::var tree;
    ASSERT_TRUE(nrv::json::ParseJson(R"({"a": [0e-3294967296]})", tree).wasOk());
    EXPECT_TRUE(SameBits(static_cast<double>(tree["a"][0]), 0.0));
    EXPECT_EQ(juce::String("1e-4294967295").getDoubleValue(), 0.0);
    EXPECT_EQ(juce::String("1e-4294967290").getDoubleValue(), 0.0);
    EXPECT_EQ(juce::String("1e4294967296").getDoubleValue(), HUGE_VAL);
    EXPECT_EQ(juce::String("-1e4294967297").getFloatValue(), -HUGE_VALF);

    // What follows the number is not read: the first value is the number alone.
    const struct
    {
        const char* text;
        double value;
    } ends[] = {
        {"1e", 1.0},
        {"1e+", 1.0},
        {"2E-x", 2.0},
        {"3e5e5", 3e5},
        {"4.5.6", 4.5},
        {".5", 0.5},
        {"5.", 5.0},
        {".", 0.0},
        {"-", 0.0},
        {"+.e5", 0.0},
        {"  -7e-1x", -0.7},
        {"0x10", 0.0},
        {"-inf", -HUGE_VAL},
        {"infinity", HUGE_VAL},
        {"1e-0000000000000000000000000000000000000000005", 1e-5},
    };
    for (const auto& end : ends)
    {
        SCOPED_TRACE(end.text);
        EXPECT_TRUE(SameBits(juce::String(end.text).getDoubleValue(), end.value));
    }
    EXPECT_TRUE(std::isnan(juce::String("nan").getDoubleValue()));
    EXPECT_TRUE(SameBits(juce::String("-0").getDoubleValue(), -0.0));

    // JUCE's JSON reader goes on after a number whose exponent is long.
    juce::var list;
    ASSERT_TRUE(
        juce::JSON::parse("[1e-" + juce::String::repeatedString("9", 400) + ", 2.5e+0000000001]", list).wasOk());
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(SameBits(static_cast<double>(list[0]), 0.0));
    EXPECT_EQ(static_cast<double>(list[1]), 25.0);

    // JUCE's expressions read their numbers the same way.
    juce::String error;
    EXPECT_EQ(juce::Expression("1e-4294967295 + 1", error).evaluate(), 1.0);
    EXPECT_EQ(juce::Expression("2e-0000000000000000000000000000000000000000001 * 10", error).evaluate(), 2.0);
    EXPECT_TRUE(error.isEmpty()) << error;
}
