#include "app/library/LibraryMessage.h"

#include <gtest/gtest.h>

using nrv::DecodeMessagePart;
using nrv::EncodeMessagePart;

namespace
{
struct Case
{
    const char* text;
    const char* encoded;
};

const Case kCases[] = {
    {"Pad 1", "Pad%201"},
    {"3", "3"},
    {"-1", "-1"},
    {"", ""},
    {"Bass \"Deep\"", "Bass%20%22Deep%22"},
    {"it's", "it%27s"},
    {"A/B", "A%2FB"},
    {"100%", "100%25"},
    {"tab\there", "tab%09here"},
    {"line\r\nbreak", "line%0D%0Abreak"},
    {"/home/me/My Bass.tpl", "%2Fhome%2Fme%2FMy%20Bass.tpl"},
    {"\xc3\x9c"
     "ber Pad",
     "\xc3\x9c"
     "ber%20Pad"},
};
} // namespace

TEST(LibraryMessage, EncodesTheCharactersThatWouldSplitAWordAndDecodesThemBack)
{
    for (const Case& c : kCases)
    {
        const juce::String text = juce::String::fromUTF8(c.text);
        const juce::String encoded = EncodeMessagePart(text);
        EXPECT_EQ(encoded, juce::String::fromUTF8(c.encoded)) << c.text;
        EXPECT_EQ(DecodeMessagePart(encoded), text) << c.text;
        for (const char bad : {' ', '\t', '\r', '\n', '"', '\'', '/'})
            EXPECT_FALSE(encoded.containsChar(bad)) << c.text;
    }
}

TEST(LibraryMessage, DecodingLeavesAStrayPercentAlone)
{
    EXPECT_EQ(DecodeMessagePart("50%"), "50%");
    EXPECT_EQ(DecodeMessagePart("%4"), "%4");
    EXPECT_EQ(DecodeMessagePart("%zz1"), "%zz1");
    EXPECT_EQ(DecodeMessagePart("%2f%2F"), "//") << "either case of hexadecimal digits";
    EXPECT_EQ(DecodeMessagePart("%%41"), "%A");
}

TEST(LibraryMessage, MessagesKeepOneWordPerPart)
{
    using namespace nrv::LibraryMessage;
    EXPECT_EQ(MakeRename(4, "My Bass"), "RenameTemp 4 \"My%20Bass\"");
    EXPECT_EQ(MakeMemoryToTemplate("2", -1), "MemToTemp 2 -1");
    EXPECT_EQ(MakeTemplateToMemory({"-1", "Pads", "Pad 1"}, 3), "TempToMem -1/Pads/Pad%201 3");
    EXPECT_EQ(MakeTemplateToMemory({"3", "A/B"}, 0), "TempToMem 3/A%2FB 0");
    EXPECT_EQ(MakeImport({"/tmp/a b.tpl", "/tmp/\"c\".tpl"}), "Import \"%2Ftmp%2Fa%20b.tpl\" \"%2Ftmp%2F%22c%22.tpl\"");
    EXPECT_EQ(MakeImport({}), "");
}
