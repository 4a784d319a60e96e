/*
 * Checks that a text is shown whole up to a limit in characters and otherwise cut there, with an
 * ellipsis and its full length behind it.
 */
#include "app/core/ShownText.h"

#include <gtest/gtest.h>

namespace
{
// JUCE takes a plain char literal as ASCII, so text beyond that is built from its UTF-8 bytes.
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
    // Without a limit the default applies, and a text of exactly that length is not cut.
    EXPECT_EQ(nrv::text::Shown(juce::String::repeatedString("x", nrv::text::kShownCharacters)),
              juce::String::repeatedString("x", nrv::text::kShownCharacters));
}

TEST(ShownText, MegabytesOfTextAreCutToTheBound)
{
    for (const int length : {1000000, 10000000})
    {
        const juce::String text = juce::String::repeatedString("Q", length);
        // The number named is the length of the whole text, not of the part cut off.
        EXPECT_EQ(nrv::text::Shown(text), juce::String::repeatedString("Q", nrv::text::kShownCharacters) + kEllipsis +
                                              " (" + juce::String(length) + " characters)");
    }
}
