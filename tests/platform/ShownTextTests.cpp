#include "platform/ShownText.h"

#include <gtest/gtest.h>

namespace
{
const juce::String kEllipsis(juce::CharPointer_UTF8("\xe2\x80\xa6"));
const juce::String kE(juce::CharPointer_UTF8("\xc3\xa9"));
} // namespace

TEST(ShownText, ATextWithinTheBoundIsShownWholeALongerOneIsCutAndItsLengthNamed)
{
    const struct
    {
        juce::String text;
        int limit;
        juce::String shown;
    } cases[] = {
        {"", 3, ""},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc" + kEllipsis + " (4 characters)"},
        // Characters, not bytes: a two-byte letter counts once and is never split.
        {kE + kE + kE, 3, kE + kE + kE},
        {kE + kE + kE + kE, 2, kE + kE + kEllipsis + " (4 characters)"},
        {"ab", 0, kEllipsis + " (2 characters)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nrv::text::Shown(c.text, c.limit), c.shown) << c.text << " " << c.limit;
    EXPECT_EQ(nrv::text::Shown(juce::String::repeatedString("x", nrv::text::kShownCharacters)),
              juce::String::repeatedString("x", nrv::text::kShownCharacters));
}

TEST(ShownText, MegabytesOfTextAreCutToTheBound)
{
    for (const int length : {1000000, 10000000})
    {
        const juce::String text = juce::String::repeatedString("Q", length);
        EXPECT_EQ(nrv::text::Shown(text), juce::String::repeatedString("Q", nrv::text::kShownCharacters) + kEllipsis +
                                              " (" + juce::String(length) + " characters)");
    }
}

// A text of many short lines would make a box taller than the screen: it is cut before the end
// of its last line shown, however its lines end.
TEST(ShownText, ATextOfManyLinesIsCutAfterItsFirstLines)
{
    const int lines = nrv::text::kShownLines;
    for (const juce::String end : {"\n", "\r\n", "\r"})
    {
        SCOPED_TRACE(end.replace("\r", "\\r").replace("\n", "\\n"));
        const juce::String line = "Q" + end;
        const juce::String within = juce::String::repeatedString(line, lines - 1) + "Q";
        EXPECT_EQ(nrv::text::Shown(within), within);
        const juce::String whole = juce::String::repeatedString(line, 10000);
        EXPECT_EQ(nrv::text::Shown(whole), within + kEllipsis + " (" + juce::String(whole.length()) + " characters)");
        // Its characters' bound holds as well.
        EXPECT_EQ(nrv::text::Shown(whole, 3),
                  whole.substring(0, 3) + kEllipsis + " (" + juce::String(whole.length()) + " characters)");
    }
    // A box's whole message keeps its own bound of lines.
    const juce::String message = juce::String::repeatedString("Q\n", nrv::text::kShownBoxLines - 1) + "Q";
    EXPECT_EQ(nrv::text::Shown(message, nrv::text::kShownBoxCharacters, nrv::text::kShownBoxLines), message);
}

TEST(ShownText, OutsideBytesAreTheirTextShown)
{
    EXPECT_EQ(nrv::text::ShownBytes("a\xFF"
                                    "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(
        nrv::text::ShownBytes(std::string(100000, '\xFF')),
        (nrv::text::Shown(juce::String::repeatedString(juce::String::charToString(0xFFFD), 100000))).toStdString());
    EXPECT_EQ(nrv::text::ShownBytes(std::string(1000, 'Q')),
              std::string(nrv::text::kShownCharacters, 'Q') + "\xE2\x80\xA6 (1000 characters)");
}

// A list of names, one a line, shows its first names within its bounds of lines and characters,
// then how many more there are: thousands of names leave the text after the list in the box.
TEST(ShownText, AListShowsItsFirstEntriesAndHowManyMore)
{
    const auto names = [](std::size_t count, const juce::String& name)
    {
        return nrv::text::ShownList(
            count, [&](std::size_t i) { return name + juce::String(i); }, "  ");
    };
    EXPECT_EQ(names(0, "a"), "");
    EXPECT_EQ(names(2, "a"), "\n  a0\n  a1");
    const int lines = nrv::text::kShownListLines;
    juce::String first;
    for (int i = 0; i < lines; ++i)
        first << "\n  a" << i;
    EXPECT_EQ(names(static_cast<std::size_t>(lines), "a"), first);
    EXPECT_EQ(names(static_cast<std::size_t>(lines) + 1, "a"), first + "\n  and 1 more");
    EXPECT_EQ(names(10000, "a"), first + "\n  and " + juce::String(10000 - lines) + " more");

    // Long entries: as many as the characters' bound holds, at least the first.
    const juce::String longName = juce::String::repeatedString("Q", nrv::text::kShownCharacters);
    const juce::String longList = names(10000, longName);
    const int fit = nrv::text::kShownListCharacters / (longName.length() + 4);
    EXPECT_EQ(longList.substring(0, longList.lastIndexOf("\n")),
              [&]
              {
                  juce::String list;
                  for (int i = 0; i < fit; ++i)
                      list << "\n  " << longName << i;
                  return list;
              }());
    EXPECT_TRUE(longList.endsWith("\n  and " + juce::String(10000 - fit) + " more")) << longList;
    const juce::String huge = juce::String::repeatedString("Q", 5000);
    EXPECT_EQ(names(3, huge), "\n  " + huge + "0\n  and 2 more");

    // Entries of several lines: their lines count.
    const juce::String threeLines = "x\ny\nz";
    const juce::String tall = names(10000, threeLines);
    EXPECT_EQ(tall, "\n  x\ny\nz0\n  x\ny\nz1\n  x\ny\nz2\n  and 9997 more");
    EXPECT_LE(juce::StringArray::fromLines(tall).size(), lines + 2);
}
