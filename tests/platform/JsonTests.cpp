#include "platform/Json.h"
#include "platform/RegistryStore.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using nrv::json::CheckJson;
using nrv::json::kMaxJsonNesting;
using nrv::json::ParseJson;
using nrv::json::ParseJsonFile;
using nrv::test::ProcessLocale;

namespace
{
std::string Nested(int levels)
{
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
}

std::string Message(const juce::Result& result)
{
    return result.getErrorMessage().toStdString();
}

// Same shape, same types (int, 64-bit int, double, ...), same values, doubles to the bit, and
// object properties in the same order.
testing::AssertionResult SameTree(const juce::var& a, const juce::var& b, const std::string& path = "root")
{
    const auto differ = [&path](const std::string& what)
    { return testing::AssertionFailure() << path << ": " << what; };
    if (a.isVoid() != b.isVoid() || a.isBool() != b.isBool() || a.isInt() != b.isInt() || a.isInt64() != b.isInt64() ||
        a.isDouble() != b.isDouble() || a.isString() != b.isString() || a.isArray() != b.isArray() ||
        a.isObject() != b.isObject())
        return differ("types differ: " + a.toString().toStdString() + " / " + b.toString().toStdString());
    if (a.isDouble())
    {
        const double x = a;
        const double y = b;
        if (std::memcmp(&x, &y, sizeof x) != 0)
            return differ("doubles differ");
        return testing::AssertionSuccess();
    }
    if (const juce::Array<juce::var>* first = a.getArray())
    {
        const juce::Array<juce::var>* second = b.getArray();
        if (first->size() != second->size())
            return differ("array sizes differ");
        for (int i = 0; i < first->size(); ++i)
            if (auto same =
                    SameTree(first->getReference(i), second->getReference(i), path + "[" + std::to_string(i) + "]");
                !same)
                return same;
        return testing::AssertionSuccess();
    }
    if (juce::DynamicObject* first = a.getDynamicObject())
    {
        const juce::NamedValueSet& x = first->getProperties();
        const juce::NamedValueSet& y = b.getDynamicObject()->getProperties();
        if (x.size() != y.size())
            return differ("property counts differ");
        for (int i = 0; i < x.size(); ++i)
        {
            const std::string name = x.getName(i).toString().toStdString();
            if (x.getName(i) != y.getName(i))
                return differ("property " + std::to_string(i) + " is " + name + " / " +
                              y.getName(i).toString().toStdString());
            if (auto same = SameTree(*x.getVarPointerAt(i), *y.getVarPointerAt(i), path + "." + name); !same)
                return same;
        }
        return testing::AssertionSuccess();
    }
    if (!a.equalsWithSameType(b))
        return differ("values differ: " + a.toString().toStdString() + " / " + b.toString().toStdString());
    return testing::AssertionSuccess();
}

// What JUCE's own reader makes of a text that passed the check.
juce::Result JuceReading(const std::string& text, juce::var& result)
{
    const std::string body = text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
    return juce::JSON::parse(juce::String::fromUTF8(body.data(), static_cast<int>(body.size())), result);
}
} // namespace

// Everything RFC 8259 does not allow is refused, each with the line and column of the fault.
TEST(Json, RefusesWhatIsNotStrictJsonWithLineAndColumn)
{
    const struct
    {
        const char* what;
        std::string text;
        const char* location;
    } cases[] = {
        {"trailing garbage", R"({"name": "Pad"}}garbage)", "line 1, column 16: "},
        {"line comment", "// note\n{}", "line 1, column 1: "},
        {"block comment", "{\"a\": 1 /* note */}", "line 1, column 9: "},
        {"trailing comma in an object", "{\n  \"a\": 1,\n}", "line 3, column 1: "},
        {"trailing comma in an array", "[1,]", "line 1, column 4: "},
        {"single quotes", "{'a': 1}", "line 1, column 2: "},
        {"raw tab in a string", "[\"a\tb\"]", "line 1, column 4: "},
        {"raw line feed in a string", "[\"a\nb\"]", "line 1, column 4: "},
        {"leading zero", "[-01]", "line 1, column 4: "},
        {"bare decimal point", "[2.]", "line 1, column 4: "},
        {"empty", "", "line 1, column 1: empty JSON text"},
        {"blank", " \n\t", "line 2, column 2: empty JSON text"},
        {"byte-order mark only", "\xEF\xBB\xBF", "line 1, column 2: empty JSON text"},
        {"lone surrogate", R"(["\ud800"])", "line 1, column 9: "},
        {"bad UTF-8", "[\"\xff\"]", "line 1, column 3: "},
        {"number out of range", "[1e400]", "line 1, column 6: "},
        {"too deep", Nested(kMaxJsonNesting + 1), "line 1, column 257: nested deeper than 256 levels"},
        {"far too deep", std::string(100000, '['), "line 1, column 257: nested deeper than 256 levels"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::Result checked = CheckJson(c.text);
        ASSERT_TRUE(checked.failed());
        EXPECT_EQ(Message(checked).rfind(c.location, 0), 0u) << Message(checked);
        // The message is plain text whatever the input held.
        for (const char ch : Message(checked))
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << Message(checked);

        juce::var result(42);
        const juce::Result parsed = ParseJson(c.text, result);
        EXPECT_TRUE(parsed.failed());
        EXPECT_TRUE(result.isVoid());
    }
}

TEST(Json, ReadsStrictJsonUpToTheNestingBound)
{
    juce::var result;
    ASSERT_TRUE(ParseJson(R"({"a": [1, -2, 2.5, 1e2, "x\u00e9\n", true, false, null], "b": {}})", result).wasOk());
    const juce::var& list = result.getProperty("a", {});
    ASSERT_TRUE(list.isArray());
    ASSERT_EQ(list.size(), 8);
    EXPECT_TRUE(list[0].isInt());
    EXPECT_EQ(static_cast<int>(list[1]), -2);
    EXPECT_TRUE(list[2].isDouble());
    EXPECT_EQ(list[4].toString(), juce::String::fromUTF8("x\xc3\xa9\n"));
    EXPECT_TRUE(result.getProperty("b", {}).isObject());

    EXPECT_TRUE(CheckJson(Nested(kMaxJsonNesting)).wasOk());
    EXPECT_TRUE(ParseJson(Nested(kMaxJsonNesting), result).wasOk());
    // Brackets inside texts are not nesting.
    EXPECT_TRUE(CheckJson("[\"" + std::string(1000, '[') + "\"]").wasOk());

    // A byte-order mark before the text is allowed, in a text and in a file.
    ASSERT_TRUE(ParseJson("\xEF\xBB\xBF{\"name\": \"Pad\"}", result).wasOk());
    EXPECT_EQ(result.getProperty("name", {}).toString(), "Pad");
    const juce::File file = juce::File::createTempFile(".json");
    const std::string marked = "\xEF\xBB\xBF{\"name\": \"Pad\"}";
    ASSERT_TRUE(file.replaceWithData(marked.data(), marked.size()));
    ASSERT_TRUE(ParseJsonFile(file, result).wasOk());
    EXPECT_EQ(result.getProperty("name", {}).toString(), "Pad");
    ASSERT_TRUE(file.replaceWithData("\xEF\xBB\xBF", 3));
    EXPECT_TRUE(ParseJsonFile(file, result).failed());
    file.deleteFile();
}

// The gate reads a text once, building the tree as it checks; the tree is the one JUCE's reader
// makes of the same text, to the type and the bit, and where JUCE's reader refuses a text the
// check let through, the gate refuses it with JUCE's words.
TEST(Json, BuildsTheTreeJucesReaderBuilds)
{
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"integers at the edges of 32 and 64 bits",
         R"({"a": 0, "b": -1, "c": 2147483647, "d": 2147483648, "e": -2147483647, "f": -2147483648,
             "g": -2147483649, "h": 9223372036854775807, "j": -9223372036854775808, "o": -0})"},
        {"fractions and exponents",
         R"([-0.0, 0.1, 1e2, 1E-2, -2.5e+3, 3.141592653589793238462643383279, 1e-400, 12345678901234567890.5,
             2.2250738585072011e-308, 0.30000000000000004, 1.7976931348623157e308])"},
        {"texts and escapes",
         R"(["", "plain", "q \" b \\ s \/ \b \f \n \r \t", "\u00e9\u4e2d\u0001\uffff", "[{\"x\": 1}]"])"},
        {"characters of two and three bytes", "[\"\xC3\xA9\xE4\xB8\xAD\", {\"\xC3\xA9\": 1}]"},
        {"an escaped pair beyond U+FFFF", R"(["\ud83d\ude00"])"},
        {"a character beyond U+FFFF", "[\"\xF0\x9F\x98\x80\"]"},
        {"a key beyond U+FFFF", "{\"\xF0\x9F\x98\x80\": 1}"},
        {"keys given twice", R"({"a": 1, "a": [2], "b": {}, "b": {}, "c": [], "c": [], "a": {"x": null}})"},
        {"nesting", R"([[[]], [{}], [true, false, null], {"a": {"b": {"c": [1, {"d": "e"}]}}}])"},
        {"the deepest nesting allowed", Nested(kMaxJsonNesting)},
        {"a byte-order mark", "\xEF\xBB\xBF{\"name\": \"Pad\"}"},
        {"an empty key", R"({"a": 1, "": 2})"},
        {"a text as the root", R"("text")"},
        {"a number as the root", "12"},
        {"null as the root", "null"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(CheckJson(c.text).wasOk());
        juce::var expected;
        const juce::Result expectedResult = JuceReading(c.text, expected);
        juce::var result(42);
        const juce::Result parsed = ParseJson(c.text, result);
        EXPECT_EQ(parsed.wasOk(), expectedResult.wasOk());
        // A refusal keeps JUCE's reason, given in our form (pinned in RefusalsOfJucesReaderNameLineAndColumn).
        if (expectedResult.failed())
        {
            const std::string juce = Message(expectedResult);
            const std::string ours = Message(parsed);
            EXPECT_EQ(ours.rfind("line ", 0), 0u) << ours;
            ASSERT_NE(juce.find("error: "), std::string::npos) << juce;
            ASSERT_NE(ours.find(": "), std::string::npos) << ours;
            EXPECT_EQ(ours.substr(ours.find(": ") + 2), juce.substr(juce.find("error: ") + 7));
        }
        else
            EXPECT_EQ(Message(parsed), "");
        if (parsed.failed())
            EXPECT_TRUE(result.isVoid());
        else
            EXPECT_TRUE(SameTree(result, expected));
    }

    // The shipped descriptions, companions and test descriptions.
    const juce::Array<juce::File> files =
        juce::File(NRV_SHIPPED_RESOURCES).findChildFiles(juce::File::findFiles, false, "*.json;*.ui");
    ASSERT_FALSE(files.isEmpty());
    for (const juce::File& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        const juce::String text = file.loadFileAsString();
        juce::var expected;
        ASSERT_TRUE(juce::JSON::parse(text, expected).wasOk());
        juce::var result;
        ASSERT_TRUE(ParseJsonFile(file, result).wasOk());
        EXPECT_TRUE(SameTree(result, expected));
    }
}

// A string the parser stops in is quoted in the message only up to its length, and its fault is
// placed in the whole text, however long the string ran before it; long strings read whole.
TEST(Json, ALongStringIsQuotedOnlyInPartWhereItsFaultIsPlaced)
{
    const std::string run(1000, 'a');
    const std::string kept(300, 'a');
    const struct
    {
        const char* what;
        std::string text;
        const char* message; // up to the quoted text
    } cases[] = {
        {"unterminated", "[\"" + run,
         "line 1, column 1003: syntax error while parsing value - invalid string: missing closing quote"},
        {"unterminated, a key", "{\"" + run,
         "line 1, column 1003: syntax error while parsing object key - invalid string: missing closing quote"},
        {"unterminated, on a later line", "[\n\"" + run,
         "line 2, column 1002: syntax error while parsing value - invalid string: missing closing quote"},
        {"a raw line feed after a long run", "[\"" + run + "\n" + run + "\"]",
         "line 1, column 1003: syntax error while parsing value - invalid string: control character U+000A (LF) "
         "must be escaped to \\u000A or \\n"},
        {"a Latin-1 byte after a long run", "{\"name\": \"" + run + "caf\xE9\"}",
         "line 1, column 1015: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
        {"a lead byte before a long run", "[\"" + kept + "\xC3" + run + "\xA9\"]",
         "line 1, column 304: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
        {"a first half before a long run", "[\"" + kept + "\\ud800" + run + "\\udc00\"]",
         "line 1, column 309: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be "
         "followed by U+DC00..U+DFFF"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::var ignored;
        for (const juce::Result& result : {CheckJson(c.text), ParseJson(c.text, ignored)})
        {
            const std::string message = Message(result);
            EXPECT_EQ(message.rfind(std::string(c.message) + "; last read: '", 0), 0u) << message;
            EXPECT_LT(message.size(), 300u) << message;
        }
    }

    const std::string text = "[\"" + run + "\\n" + run + "\xC3\xA9" + run + "\\u00e9" + run + "\\\"" + run + "\"]";
    juce::var result;
    ASSERT_TRUE(CheckJson(text).wasOk());
    ASSERT_TRUE(ParseJson(text, result).wasOk());
    ASSERT_TRUE(result.isArray());
    EXPECT_EQ(result[0].toString().toStdString(), run + "\n" + run + "\xC3\xA9" + run + "\xC3\xA9" + run + "\"" + run);
}

// What JUCE's reader refuses after the check let the text through is said our way, with the line
// and column counted as the check counts them.
TEST(Json, RefusalsOfJucesReaderNameLineAndColumn)
{
    const struct
    {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"an empty key", R"({"a": 1, "": 2})", "line 1, column 11: Invalid property name"},
        {"an empty key on a later line", "{\n  \"a\": {\"\": 1}}", "line 2, column 10: Invalid property name"},
        {"an empty key after a byte-order mark", "\xEF\xBB\xBF{\"\": 1}", "line 1, column 4: Invalid property name"},
        {"a text as the root", R"("text")", "line 1, column 1: Expected '{' or '['"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(CheckJson(c.text).wasOk());
        juce::var result(42);
        const juce::Result parsed = ParseJson(c.text, result);
        EXPECT_EQ(Message(parsed), c.message);
        EXPECT_TRUE(result.isVoid());
    }
}

// What the tree cannot hold is refused where it stands, never read as something else: an integer
// beyond 64 signed bits (JUCE's reader wraps it, flipping its sign) and a NUL character, which
// would end the text it is in. A text in UTF-16 or UTF-32 is refused by the name of its encoding.
TEST(Json, WhatTheTreeCannotHoldIsRefusedWithLineAndColumn)
{
    const std::string run(1000, 'a');
    const struct
    {
        const char* what;
        std::string text;
        const char* message;
        bool checked; // the check alone refuses it too
    } cases[] = {
        {"a negative integer beyond 64 bits", "[-123123123123123123123123123123]",
         "line 1, column 2: integer beyond 64 bits (-9223372036854775808 to 9223372036854775807)", true},
        {"an integer beyond 64 bits", "[100000000000000000000]",
         "line 1, column 2: integer beyond 64 bits (-9223372036854775808 to 9223372036854775807)", true},
        {"2^63", R"({"a": -9223372036854775808, "b": 9223372036854775808})",
         "line 1, column 34: integer beyond 64 bits (-9223372036854775808 to 9223372036854775807)", true},
        {"-2^63 - 1", "[1, -2.5e3,\n  -9223372036854775809]",
         "line 2, column 3: integer beyond 64 bits (-9223372036854775808 to 9223372036854775807)", true},
        {"2^64 - 1 after texts with digits", R"({"1-2": "3e4", "x\"5": 18446744073709551615})",
         "line 1, column 24: integer beyond 64 bits (-9223372036854775808 to 9223372036854775807)", true},
        {"after a long text", "[\"" + run + "\", 18446744073709551616]",
         "line 1, column 1006: integer beyond 64 bits (-9223372036854775808 to 9223372036854775807)", true},
        {"a NUL in a text", R"(["a\u0000b"])", "line 1, column 4: a NUL character (\\u0000) in a string is refused",
         false},
        {"a NUL in a key after escapes", R"({"ok": "\\u0000", "a\n\u00001": 1})",
         "line 1, column 23: a NUL character (\\u0000) in a string is refused", false},
        {"a NUL after a long text", "[\"" + run + "\", \"\xC3\xA9\\u0000\"]",
         "line 1, column 1008: a NUL character (\\u0000) in a string is refused", false},
        {"UTF-16, little-endian", std::string("{\0}\0", 4),
         "line 1, column 1: the text is UTF-16 (little-endian); a JSON text is read as UTF-8 only", true},
        {"UTF-16, big-endian, marked", std::string("\xFE\xFF\0[\0]", 6),
         "line 1, column 1: the text is UTF-16 (big-endian); a JSON text is read as UTF-8 only", true},
        {"UTF-16, little-endian, marked", std::string("\xFF\xFE[\0]\0", 6),
         "line 1, column 1: the text is UTF-16 (little-endian); a JSON text is read as UTF-8 only", true},
        {"UTF-32, little-endian, marked", std::string("\xFF\xFE\0\0[\0\0\0]\0\0\0", 12),
         "line 1, column 1: the text is UTF-32 (little-endian); a JSON text is read as UTF-8 only", true},
        {"UTF-32, big-endian", std::string("\0\0\0[\0\0\0]", 8),
         "line 1, column 1: the text is UTF-32 (big-endian); a JSON text is read as UTF-8 only", true},
    };
    const juce::File file = juce::File::createTempFile(".json");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Message(CheckJson(c.text)), c.checked ? c.message : "");
        juce::var result(42);
        EXPECT_EQ(Message(ParseJson(c.text, result)), c.message);
        EXPECT_TRUE(result.isVoid());
        ASSERT_TRUE(file.replaceWithData(c.text.data(), c.text.size()));
        EXPECT_EQ(Message(ParseJsonFile(file, result)), c.message);
    }
    file.deleteFile();
}

// The parser ends a text at a NUL byte; the check does not: a NUL outside a string is an error
// wherever it stands, and one after a complete value is no end.
TEST(Json, ANulByteOutsideAStringIsRefused)
{
    const struct
    {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"garbage after a NUL after an object", std::string("{\"a\":1}\0garbage", 15),
         "line 1, column 8: NUL byte outside a string"},
        {"a number then a NUL", std::string("123\0", 4), "line 1, column 4: NUL byte outside a string"},
        {"a NUL on a later line", std::string("[1,\n 2]\n\0", 10), "line 3, column 1: NUL byte outside a string"},
        {"a NUL inside an array", std::string("[1,\0 2]", 7), "line 1, column 4: "},
        {"a NUL alone", std::string("\0", 1), "line 1, column 1: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::Result checked = CheckJson(c.text);
        ASSERT_TRUE(checked.failed());
        EXPECT_EQ(Message(checked).rfind(c.message, 0), 0u) << Message(checked);
    }
}

// The registry stand-in reads its file through the same gate: a damaged file reads as empty.
TEST(Json, TheRegistryStoreReadsADeepFileAsEmpty)
{
    using namespace nrv::platform;
    ASSERT_TRUE(WriteRegistryText(RegistryRoot::CurrentUser, "Software\\Velmora", "Version", "1.2"));
    EXPECT_EQ(ReadRegistryText(RegistryRoot::CurrentUser, "Software\\Velmora", "Version"), "1.2");

    ASSERT_TRUE(juce::File(juce::String(GetRegistryStorePath())).replaceWithText(std::string(100000, '[')));
    EXPECT_EQ(ReadRegistryText(RegistryRoot::CurrentUser, "Software\\Velmora", "Version"), std::nullopt);
}

namespace
{
// A number as JSON writes it, and the value it reads as: an int, a 64-bit int or a double, each
// to the bit.
struct NumberShape
{
    const char* text;
    juce::var value;
};

std::vector<NumberShape> NumberShapes()
{
    return {
        {"0", 0},
        {"-0", -0.0},
        {"-0.0", -0.0},
        {"-0e0", -0.0},
        {"0.1", 0.1},
        {"1.5", 1.5},
        {"-1.5", -1.5},
        {"1e5", 1e5},
        {"1E-2", 1e-2},
        {"-2.5e+3", -2.5e3},
        {"0.30000000000000004", 0.30000000000000004},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"1e-400", 0.0},
        {"12345678901234567890.5", 12345678901234567890.5},
        {"2147483647", 2147483647},
        {"-2147483648", static_cast<juce::int64>(-2147483648LL)},
        {"2147483648", static_cast<juce::int64>(2147483648LL)},
        {"9223372036854775807", static_cast<juce::int64>(9223372036854775807LL)},
        {"-9223372036854775808", static_cast<juce::int64>(-9223372036854775807LL - 1)},
    };
}

// The shape read in an array (our tree) and after a character beyond U+FFFF (which leaves the text
// to JUCE's reader): each gives the value, whatever the process's locale.
void ExpectEachShapeReads(const char* locale)
{
    SCOPED_TRACE(locale);
    const ProcessLocale scope(locale);
    for (const NumberShape& shape : NumberShapes())
        for (const std::string& text : {"[" + std::string(shape.text) + "]", "[\"\xF0\x9F\x8E\xB9\", " + std::string(shape.text) + "]"})
        {
            SCOPED_TRACE(text);
            EXPECT_EQ(Message(CheckJson(text)), "");
            juce::var result;
            ASSERT_EQ(Message(ParseJson(text, result)), "");
            ASSERT_TRUE(result.isArray());
            const juce::var read = result[result.size() - 1];
            EXPECT_TRUE(SameTree(read, shape.value));
        }
}
} // namespace

// Numbers read the same in the C locale and in one whose decimal mark is a comma: the parser
// reads the process's locale, which JUCE's key handler sets to the user's.
TEST(Json, NumbersReadTheSameWhateverTheLocale)
{
    NRV_NEED_COMMA_LOCALE(comma);
    for (const char* locale : {"C", comma, "C.UTF-8"})
        ExpectEachShapeReads(locale);
}

// One thread reads numbers while another sets the process's locale to the user's and back, as
// JUCE's key handler does around each key press: every reading is the same.
TEST(Json, NumbersReadTheSameWhileAnotherThreadSetsTheLocale)
{
    NRV_NEED_COMMA_LOCALE(comma);
    // Our tree, and JUCE's reader's (which a character beyond U+FFFF leaves it to).
    const std::string texts[] = {R"({"a": [0.1, 1.5, -2.25e1, -0, 7]})",
                                 "{\"a\": [0.1, 1.5, -2.25e1, -0, 7], \"b\": \"\xF0\x9F\x8E\xB9\", \"c\": 0.5}"};
    const nrv::test::LocaleFlipFaults faults = nrv::test::ReadWhileTheLocaleFlips(
        comma,
        [&](int i) -> std::string
        {
            const std::string& text = texts[i % 2];
            juce::var result;
            const juce::Result parsed = ParseJson(text, result);
            if (parsed.failed())
                return "refused: " + Message(parsed);
            if (!SameTree(result.getProperty("a", {}), juce::var(juce::Array<juce::var>{0.1, 1.5, -22.5, -0.0, 7})) ||
                (i % 2 == 1 && !SameTree(result.getProperty("c", {}), 0.5)))
                return "wrong: " + juce::JSON::toString(result, true).toStdString();
            return "";
        });
    EXPECT_EQ(faults.count, 0) << faults.first;
}
