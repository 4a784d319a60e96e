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
    for (const std::string& start : kBytes)
    {
        const std::string bytes = start + kTail;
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
