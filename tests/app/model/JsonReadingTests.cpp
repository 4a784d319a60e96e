/*
 * Checks how parsed JSON values read as integers, text and floating point, and what lookups give
 * on values of the wrong kind. One table sends each literal through the parser and then through
 * the lenient, strict and is-one integer rules, the text rule and the kind check, so a change to
 * one rule shows beside the others. The other two tests cover missing keys, bad indexes and
 * conversion to double.
 */
#include "app/model/JsonReading.h"
#include "tests/app/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace nrv::json;
using nrv::test::ParseJson;

namespace
{
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct RuleCase
{
    const char* json;
    std::int32_t lenient;
    // Empty when the strict rule refuses the value, which is different from the value reading as
    // 0.
    std::optional<std::int32_t> strict;
    bool integerOne;
    const char* text;
};
} // namespace

TEST(JsonReading, TheThreeIntegerRulesAndTextDifferByValueKind)
{
    const RuleCase cases[] = {
        {"7", 7, 7, false, "7"},
        {"1", 1, 1, true, "1"},
        {"-12", -12, -12, false, "-12"},
        {"2.9", 2, std::nullopt, false, "2.9"},
        {"-2.9", -2, std::nullopt, false, "-2.9"},
        {"1.0", 1, std::nullopt, false, "1.0"},
        {"true", 1, std::nullopt, false, "1"},
        {"false", 0, std::nullopt, false, "0"},
        {"\"12abc\"", 12, std::nullopt, false, "12abc"},
        {"\"  -5x\"", -5, std::nullopt, false, "  -5x"},
        {"\"abc\"", 0, std::nullopt, false, "abc"},
        {"\"1\"", 1, std::nullopt, false, "1"},
        {"\"99999999999\"", kMax, std::nullopt, false, "99999999999"},
        {"null", 0, std::nullopt, false, ""},
        {"[1]", 0, std::nullopt, false, ""},
        {"{\"a\": 1}", 0, std::nullopt, false, ""},
        {"2147483647", kMax, kMax, false, "2147483647"},
        // The parser keeps a magnitude of 2^31 or more as a 64-bit number: not strict.
        {"-2147483648", kMin, std::nullopt, false, "-2147483648"},
        {"3000000000", kMax, std::nullopt, false, "3000000000"},
        {"1e20", kMax, std::nullopt, false, "1e+20"},
        {"-1e20", kMin, std::nullopt, false, "-1e+20"},
    };
    for (const RuleCase& c : cases)
    {
        // The parser takes an object or an array at the top level, so the bare literal is wrapped
        // in an array and taken out again as element 0.
        const juce::var value = ElementAt(ParseJson(std::string("[") + c.json + "]"), 0);
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ReadLenientInteger(value), c.lenient);
        EXPECT_EQ(ReadStrictInteger(value), c.strict);
        EXPECT_EQ(ReadIntegerOne(value), c.integerOne);
        // The text of a double is not compared, so the text column of rows such as 2.9 or 1e20 is
        // informative.
        if (!value.isDouble())
        {
            EXPECT_EQ(ReadText(value).toStdString(), c.text);
        }
        // A row whose literal opens with a quote is the string case: "\"1\"" is text, while 1,
        // true and null are not.
        EXPECT_EQ(IsStrictText(value), c.json[0] == '"');
    }
}

TEST(JsonReading, LookupsOnTheWrongKindReadAsAbsent)
{
    const juce::var object = ParseJson(R"({"a": 1, "n": null, "list": [10, 20]})");
    EXPECT_FALSE(IsAbsent(Get(object, "a")));
    EXPECT_TRUE(IsAbsent(Get(object, "n")));
    EXPECT_TRUE(IsAbsent(Get(object, "missing")));
    EXPECT_TRUE(IsAbsent(Get(Get(object, "list"), "a")));
    EXPECT_TRUE(IsAbsent(Get(juce::var(5), "a")));
    EXPECT_TRUE(IsAbsent(Get(juce::var(), "a")));

    EXPECT_EQ(ArraySize(Get(object, "list")), 2);
    EXPECT_EQ(ArraySize(object), 0);
    EXPECT_EQ(ArraySize(juce::var("text")), 0);
    EXPECT_EQ(ReadLenientInteger(ElementAt(Get(object, "list"), 1)), 20);
    // The list has two elements, so index 2 is the first one past its end.
    EXPECT_TRUE(IsAbsent(ElementAt(Get(object, "list"), 2)));
    EXPECT_TRUE(IsAbsent(ElementAt(Get(object, "list"), -1)));
    EXPECT_TRUE(IsAbsent(ElementAt(object, 0)));
    EXPECT_TRUE(IsAbsent(ElementAt(juce::var(3), 0)));
}

TEST(JsonReading, NumbersReadAsFloatingPoint)
{
    const juce::var values = ParseJson(R"([2.5, 3, "4.5abc", "x", true, null, [1]])");
    const double expected[] = {2.5, 3.0, 4.5, 0.0, 1.0, 0.0, 0.0};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(ReadNumber(ElementAt(values, i)), expected[i]) << i;
}
