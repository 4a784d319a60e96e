#include "app/core/ShownText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace nrv::text
{
juce::String Shown(const juce::String& text, int limit)
{
    auto end = text.getCharPointer();
    for (int i = 0; i < limit && !end.isEmpty(); ++i)
        ++end;
    if (end.isEmpty())
        return text;
    const int length = text.length();
    juce::String shown(text.getCharPointer(), end);
    shown << juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6")) << " (" << length << " characters)";
    return shown;
}

namespace
{
// How many characters of its message an alert window keeps.
constexpr int kAlertWindowCharacters = 2048;

// An alert window lays its message out in lines of whole words, at most as wide as a width it
// takes from the length of the whole text (and at most seven tenths of the screen), and shows a
// word wider than that cut off at both sides: a long file name shows neither its start nor its
// end. Such a word is broken into lines that fit that width. The text is built in one pass, each
// character measured once.
juce::String WithLongWordsBroken(const juce::String& title, const juce::String& shown, bool withIcon)
{
    // The window's margins and the icon's column, when the text meets the screen's bound.
    constexpr int kMargins = 40;
    constexpr int kIconWidth = 80;
    const juce::Font font = juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont();
    const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return shown;
    const int textWidth = juce::jmax(font.getStringWidth(shown), font.getStringWidth(title));
    // The alert window's own rule for the width of its text, less a margin for rounding.
    const int fromLength = 300 + 2 * static_cast<int>(std::sqrt(font.getHeight() * static_cast<float>(textWidth)));
    const int fromScreen = static_cast<int>(static_cast<float>(display->userArea.getWidth()) * 0.7f);
    const float lineWidth =
        static_cast<float>(juce::jmin(fromLength - 8, fromScreen - kMargins - (withIcon ? kIconWidth : 0)));

    juce::MemoryOutputStream result(shown.getNumBytesAsUTF8() + 64);
    // The width of the word so far, as the sum of its characters' widths.
    float wordWidth = 0.0f;
    bool inWord = false;
    for (const juce::juce_wchar c : shown)
    {
        if (juce::CharacterFunctions::isWhitespace(c))
            inWord = false;
        else
        {
            const float width = font.getStringWidthFloat(juce::String::charToString(c));
            if (!inWord || wordWidth + width > lineWidth)
            {
                if (inWord)
                    result << "\n";
                wordWidth = 0.0f;
                inWord = true;
            }
            wordWidth += width;
        }
        result.appendUTF8Char(c);
    }
    return result.toUTF8();
}
} // namespace

juce::String ShownInBox(const juce::String& title, const juce::String& message, bool withIcon)
{
    // Cut first: the layout's cost grows with the length of the text. The line breaks must not
    // push the cut text's end ("… (N characters)") past what the window keeps: the text is cut
    // shorter by as much as they would.
    juce::String shown = WithLongWordsBroken(title, Shown(message, kShownBoxCharacters), withIcon);
    for (int limit = kShownBoxCharacters; shown.length() > kAlertWindowCharacters && limit > 0;)
    {
        limit -= shown.length() - kAlertWindowCharacters;
        shown = WithLongWordsBroken(title, Shown(message, limit), withIcon);
    }
    return shown;
}
} // namespace nrv::text
