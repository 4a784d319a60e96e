#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Text from outside (a file's lines, a name, a path, a device's or a server's words) as a box, a
// list row, a title or a tooltip shows it: cut to a bound where it is put into the text, so that no
// outside text can make a window wider or taller than the screen, push the program's own words out
// of a box, or hold the message thread while it is laid out.
namespace nrv::text
{
// How many characters and lines of one outside text a box, a row, a title or a tooltip shows.
inline constexpr int kShownCharacters = 300;
inline constexpr int kShownLines = 5;

// How many characters and lines of its whole message a box shows.
inline constexpr int kShownBoxCharacters = 2000;
inline constexpr int kShownBoxLines = 40;

// How much of a list of outside texts, one a line, a box shows: its first entries within these
// many lines and characters, then how many more there are.
inline constexpr int kShownListLines = 10;
inline constexpr int kShownListCharacters = 1000;

// `text` whole when it has at most `limit` characters and `lines` lines; else its start up to the
// first bound, "…" and its full length: "QQQ… (1000000 characters)". A line ends at "\n", "\r\n"
// or "\r". Time linear in the length of `text`.
juce::String Shown(const juce::String& text, int limit = kShownCharacters, int lines = kShownLines);

// The same for outside bytes put into a text built of bytes: their text (TextFromBytes) shown, in
// UTF-8.
std::string ShownBytes(std::string_view bytes);

// The first of `count` entries (`entry(i)` is the i-th, its outside parts shown), each on a line
// of its own after "\n" and `indent`, within kShownListLines lines and kShownListCharacters
// characters but at least one; past them a last line "and K more". Empty for no entries.
juce::String ShownList(std::size_t count, const std::function<juce::String(std::size_t)>& entry,
                       const juce::String& indent = {});

// `message` as an alert box titled `title` (with the look's alert font, and an icon beside the
// text when `withIcon`) shows it: cut to kShownBoxCharacters and kShownBoxLines, and each word too
// wide for the box broken into lines the box holds, so that the whole text shows. Message thread
// only (it measures with the default look).
juce::String ShownInBox(const juce::String& title, const juce::String& message, bool withIcon = false);
} // namespace nrv::text
