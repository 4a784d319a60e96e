#include "platform/Json.h"
#include "platform/RegistryStore.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>

using nrv::json::CheckJson;
using nrv::json::kMaxJsonNesting;
using nrv::json::ParseJson;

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
        const juce::Result parsed =
            ParseJson(juce::String::fromUTF8(c.text.data(), static_cast<int>(c.text.size())), result);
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

    // A byte-order mark before the text is allowed, whether the file reader dropped it or not.
    ASSERT_TRUE(ParseJson(juce::String::fromUTF8("\xEF\xBB\xBF{\"name\": \"Pad\"}"), result).wasOk());
    EXPECT_EQ(result.getProperty("name", {}).toString(), "Pad");
    const juce::File file = juce::File::createTempFile(".json");
    const std::string marked = "\xEF\xBB\xBF{\"name\": \"Pad\"}";
    ASSERT_TRUE(file.replaceWithData(marked.data(), marked.size()));
    ASSERT_TRUE(ParseJson(file.loadFileAsString(), result).wasOk());
    EXPECT_EQ(result.getProperty("name", {}).toString(), "Pad");
    ASSERT_TRUE(file.replaceWithData("\xEF\xBB\xBF", 3));
    EXPECT_TRUE(ParseJson(file.loadFileAsString(), result).failed());
    file.deleteFile();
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
