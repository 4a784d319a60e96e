/*
 * Checks that well-formed UTF-8 passes unchanged and that ill-formed bytes become replacement
 * characters, first on byte strings through a table of cases, then on the JUCE text built from
 * such bytes.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct Case
{
    const char* name;
    // Holds its length, so the NUL row keeps all three bytes where a C string would end after "a".
    std::string bytes;
    bool valid;
    std::string replaced;
};

const std::string R(nrv::text::kReplacement);

TEST(Utf8, IllFormedPiecesAreEachReplacedOnce)
{
    // A cut-off but so far valid sequence gets one mark (E2 82 gives one); bytes that cannot start
    // or continue a sequence get one each (E0 80 AF gives three).
    const Case cases[] = {
        {"plain", "abc", true, "abc"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9"},
        {"lone continuation first", "\x80x", false, R + "x"},
        {"continuations", "a\x80\xBF", false, "a" + R + R},
        {"overlong two", "\xC0\xAF", false, R + R},
        {"overlong three", "\xE0\x80\xAF", false, R + R + R},
        {"surrogate", "\xED\xA0\x80", false, R + R + R},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, R + R + R + R},
        {"cut at the end", "ab\xE2\x82", false, "ab" + R},
        {"cut before ASCII", "\xF0\x9F\x8Ex", false, R + "x"},
        {"invalid lead bytes", "\xF5\xFF", false, R + R},
        {"NUL is text", std::string("a\0b", 3), true, std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nrv::text::IsValidUtf8(c.bytes), c.valid);
        const std::string replaced = nrv::text::ValidUtf8(c.bytes);
        EXPECT_EQ(replaced, c.replaced);
        // The output must itself be valid, whatever the input was.
        EXPECT_TRUE(nrv::text::IsValidUtf8(replaced));
    }
}

TEST(Utf8, TextFromBytesHoldsTheReplacedText)
{
    // JUCE would measure "\x80" as an empty text and then copy the bytes after it.
    const std::string bytes = "\x80" + std::string(64, 'x');
    const juce::String text = nrv::text::TextFromBytes(bytes);
    // One replacement character plus 64 letters; as UTF-8 that is 67 bytes.
    EXPECT_EQ(text.length(), 65);
    EXPECT_EQ(text[0], static_cast<juce::juce_wchar>(0xFFFD));
    EXPECT_EQ(text.toStdString(), R + std::string(64, 'x'));
    EXPECT_EQ(nrv::text::TextFromBytes(static_cast<const char*>(nullptr)), juce::String());
    EXPECT_EQ(nrv::text::TextFromBytes("name\xFF"), juce::String::fromUTF8("name\xEF\xBF\xBD"));
}
} // namespace
