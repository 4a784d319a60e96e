// JUCE as the build compiles it (cmake/juce-patches): whatever bytes a juce::String is made from,
// it holds well-formed UTF-8, each ill-formed piece replaced as the program's own gate replaces it.
// JUCE measured such bytes by decoding them and then copied them as they were, past the end of what
// it had measured (a lone 0x80 decodes as the text's end).
#include "platform/Utf8.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
const std::string kTail(40, 'x');

// Bytes as names, file contents, the environment and the clipboard bring them, each followed by
// more text, which the old copy wrote past the allocation.
const std::vector<std::string> kBytes = {
    "plain",        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9",
    "\x80",         "a\x80\xBF",
    "\xC0\xAF",     "\xE0\x80\xAF",
    "\xED\xA0\x80", "\xF4\x90\x80\x80",
    "\xF0\x9F\x8E", "\xF5\xFF\xFE",
};

TEST(JuceText, EveryWayOfMakingAStringFromBytesGivesWellFormedText)
{
    struct Way
    {
        const char* name;
        std::function<juce::String(const std::string&)> make;
        // Each ill-formed piece replaced as the program's gate replaces it; else read some other
        // well-formed way.
        bool replaced = true;
    };
    const Way ways[] = {
        {"CharPointer_UTF8", [](const std::string& b) { return juce::String(juce::CharPointer_UTF8(b.c_str())); }},
        {"fromUTF8", [](const std::string& b) { return juce::String::fromUTF8(b.c_str()); }},
        {"sized fromUTF8", [](const std::string& b) { return juce::String::fromUTF8(b.data(), (int)b.size()); }},
        {"std::string", [](const std::string& b) { return juce::String(b); }},
        {"at most n characters",
         [](const std::string& b) { return juce::String(juce::CharPointer_UTF8(b.c_str()), b.size()); }},
        {"appended", [](const std::string& b) { return juce::String("") += b.c_str(); }},
        {"inserted", [](const std::string& b) { return juce::String("-").replaceSection(0, 1, b.c_str()); }},
        // JUCE reads a file's bytes that its own check finds not UTF-8 as Windows-1252.
        {"a stream's text",
         [](const std::string& b)
         {
             juce::MemoryOutputStream stream;
             stream.write(b.data(), b.size());
             return stream.toString();
         },
         false},
    };
    // Long well-formed text before the bytes is checked and copied in blocks up to them, a letter
    // of two bytes inside a block or across the end of one.
    for (const std::string& start : {std::string(), std::string(100, 'p') + "\xC3\xA9" + std::string(70, 'q'),
                                     std::string(15, 'p') + "\xC3\xA9" + std::string(30, 'q')})
    {
        for (const std::string& piece : kBytes)
        {
            const std::string bytes = start + piece + kTail;
            const std::string expected = nrv::text::ValidUtf8(bytes);
            for (const Way& way : ways)
            {
                SCOPED_TRACE(std::string(way.name) + " of \"" + bytes + "\"");
                const std::string text = way.make(bytes).toStdString();
                if (way.replaced || nrv::text::IsValidUtf8(bytes))
                {
                    EXPECT_EQ(text, expected);
                }
                EXPECT_TRUE(nrv::text::IsValidUtf8(text));
                // Copies measure and copy the text again.
                EXPECT_EQ(way.make(bytes).substring(0).toStdString(), text);
                EXPECT_EQ((way.make(bytes) + "!").toStdString(), text + "!");
            }
        }
    }
}

// Strings check many bytes at once (16, 32 or 64 at a time, by masks or by table lookups) and go a
// byte at a time only from the first fault: they give what the program's gate gives, which reads a
// byte at a time, for each kind of sequence, well-formed or not, at each place in and across the
// blocks, after ASCII or after two-byte letters, with text after it or at the text's very end.
TEST(JuceText, BlockChecksGiveWhatAByteAtATimeGives)
{
    const std::vector<std::string> pieces = {
        // Well-formed: each length, at the ends of each lead's range.
        "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xE1\x80\x80", "\xEC\xBF\xBF", "\xED\x9F\xBF", "\xEE\x80\x80",
        "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF1\x80\x80\x80", "\xF3\xBF\xBF\xBF", "\xF4\x8F\xBF\xBF",
        // Overlong, surrogates, above U+10FFFF, bytes never in UTF-8.
        "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xED\xA0\x80",
        "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE", "\xFF",
        // Continuations alone or one too many, and sequences cut short.
        "\x80", "\xBF\xBF", "\xC3\xA9\x80", "\xE2\x82\xAC\xAC", "\xF0\x9F\x8E\xB9\x80", "\xC3", "\xE2", "\xE2\x82",
        "\xF0", "\xF0\x9F", "\xF0\x9F\x8E", "\xC3\xE2\x82\xAC",
        // A NUL ends a String's text.
        std::string(1, '\0') + "\x80",
    };
    const std::string twoByteLetters = [] {
        std::string text;
        while (text.size() < 160)
            text += "ab\xC3\xA9";
        return text;
    }();
    int faults = 0;
    for (const std::string& padding : {std::string(160, 'a'), twoByteLetters})
        for (const std::string& piece : pieces)
            for (std::size_t offset = 0; offset <= 70; ++offset)
                for (const bool atEnd : {false, true})
                {
                    const std::string bytes = padding.substr(0, offset) + piece + (atEnd ? "" : padding.substr(0, 140 - offset));
                    const std::string expected = nrv::text::ValidUtf8(bytes.substr(0, bytes.find('\0')));
                    const std::string made[] = {
                        juce::String::fromUTF8(bytes.data(), (int)bytes.size()).toStdString(),
                        juce::String(bytes).toStdString(),
                        juce::String(juce::CharPointer_UTF8(bytes.c_str())).toStdString(),
                        (juce::String("") += bytes.c_str()).toStdString(),
                        juce::String(juce::CharPointer_UTF8(bytes.c_str()), bytes.size()).toStdString(),
                    };
                    for (const std::string& text : made)
                        if (text != expected && ++faults <= 10)
                            ADD_FAILURE() << "offset " << offset << (atEnd ? " at the end" : "") << ": \"" << bytes
                                          << "\" gave \"" << text << "\"";
                }
    EXPECT_EQ(faults, 0);
}

// Text read from UTF-16 with a byte-order mark (a file loaded as text, an XML document): a surrogate
// pair is one character and a lone surrogate, which UTF-8 cannot hold, becomes U+FFFD.
TEST(JuceText, Utf16TextGivesWellFormedText)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";
    const std::string replaced = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"little-endian pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), emoji},
        {"big-endian pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), emoji},
        {"lone high, little-endian", std::string("\xFF\xFE\x00\xD8\x41\x00", 6), replaced + "A"},
        {"lone high at the end, big-endian", std::string("\xFE\xFF\x00\x41\xD8\x00", 6), "A" + replaced},
        {"lone low, little-endian", std::string("\xFF\xFE\x00\xDC\x41\x00", 6), replaced + "A"},
        {"low before high, big-endian", std::string("\xFE\xFF\xDC\x00\xD8\x3D", 6), replaced + replaced},
        {"plain, big-endian", std::string("\xFE\xFF\x00\xE9\x20\xAC\x00\x41", 8), "\xC3\xA9\xE2\x82\xAC" "A"},
    };
    const juce::File file = nrv::test::DataRoot().getChildFile("utf16.txt");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(juce::String::createStringFromData(c.bytes.data(), (int)c.bytes.size()).toStdString(), c.expected);
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        const std::string loaded = file.loadFileAsString().toStdString();
        EXPECT_EQ(loaded, c.expected);
        EXPECT_TRUE(nrv::text::IsValidUtf8(loaded));
    }
}

// Appending a String to another, as every way of joining Strings does, keeps both texts whole,
// leaves a copy sharing the first text as it was, and appends a String to itself.
TEST(JuceText, AppendingStringsKeepsTheirText)
{
    const std::vector<std::string> texts = {
        "", "plain", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9", std::string(100, 'x') + "\xC3\xA9", std::string(1000, 'y'),
    };
    for (const std::string& first : texts)
        for (const std::string& second : texts)
        {
            SCOPED_TRACE("\"" + first + "\" + \"" + second + "\"");
            juce::String joined(first);
            const juce::String copy = joined;
            joined += juce::String(second);
            EXPECT_EQ(joined.toStdString(), first + second);
            EXPECT_EQ(copy.toStdString(), first);
            EXPECT_EQ((juce::String(first) + juce::String(second)).toStdString(), first + second);
            joined += joined;
            EXPECT_EQ(joined.toStdString(), first + second + first + second);
        }
}

// A folder's listing makes each name's text: names that are not UTF-8 come with each unreadable
// piece replaced, and the good name beside them as it is.
TEST(JuceText, AFoldersListingGivesEachNameReplaced)
{
    const juce::File folder = nrv::test::DataRoot().getChildFile("names");
    ASSERT_TRUE(folder.createDirectory());
    std::vector<std::string> expected{"good.txt"};
    for (const std::string& start : kBytes)
    {
        if (start == "plain")
            continue;
        const std::string name = start + "name.txt";
        std::ofstream(folder.getFullPathName().toStdString() + "/" + name) << "x";
        expected.push_back(nrv::text::ValidUtf8(name));
    }
    ASSERT_TRUE(folder.getChildFile("good.txt").replaceWithText("good"));
    std::vector<std::string> listed;
    for (const juce::File& file : folder.findChildFiles(juce::File::findFiles, false, "*"))
        listed.push_back(file.getFileName().toStdString());
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(folder.getChildFile("good.txt").loadFileAsString(), "good");
}
} // namespace
