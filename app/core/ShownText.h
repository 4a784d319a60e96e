#pragma once

#include <juce_core/juce_core.h>

// Text from outside (a file's lines, a name, a device's or a server's words) as a box, a list
// row, a title or a tooltip shows it: cut to a bound, so that no outside text can make a window
// wider than the screen or hold the message thread while it is laid out.
namespace nrv::text
{
// How many characters of one outside text a box, a row, a title or a tooltip shows.
inline constexpr int kShownCharacters = 300;

// How many characters of its whole message a box shows.
inline constexpr int kShownBoxCharacters = 2000;

// `text` whole when it has at most `limit` characters; else its first `limit` characters, "…" and
// its full length: "QQQ… (1000000 characters)". Time linear in the length of `text`.
juce::String Shown(const juce::String& text, int limit = kShownCharacters);

// `message` as an alert box titled `title` (with the look's alert font, and an icon beside the
// text when `withIcon`) shows it: cut to kShownBoxCharacters, and each word too wide for the box
// broken into lines the box holds, so that the whole text shows. Message thread only (it measures
// with the default look).
juce::String ShownInBox(const juce::String& title, const juce::String& message, bool withIcon = false);
} // namespace nrv::text
