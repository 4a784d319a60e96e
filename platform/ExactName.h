#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A name is shown as its bytes made text, each piece that is not UTF-8 as U+FFFD: one text can then
// stand for several names of a folder, and for a name that is not UTF-8 it names another file or
// none. A file chosen or dropped is taken only where its name is UTF-8 and names exactly that file.
namespace nrv::platform
{
// The entries of a folder (names as bytes) that the chosen name `text` could mean: none when it
// names exactly one of them, whose name is UTF-8, or a new one (no entry shows as it); else each
// entry that shows as it (at least one of which is not UTF-8).
std::vector<std::string> LookalikeEntries(const std::vector<std::string>& entries, std::string_view text);

// A part of a path that names no one file: the path and the part's folder as text, the part as
// shown, and the names (bytes) it could mean.
struct UnclearName
{
    std::string path;
    std::string folder;
    std::string shown;
    std::vector<std::string> entries;
};

// The first part of the chosen path, from the root, that names no one file of its folder (read
// from the disk where the part holds U+FFFD); none when every part names one file or a new one.
std::optional<UnclearName> FindUnclearChoice(const juce::File& chosen);

// The first part of a path given as bytes (a dropped file's) that is not UTF-8; none when it all is.
std::optional<UnclearName> FindUnreadablePart(std::string_view path);

// The path, as bytes, of a local file's URI (a line of a text/uri-list drop: "file:///…" or
// "file://localhost/…", each %XX one byte); none for another URI, a bad escape or a NUL in it.
std::optional<std::string> PathOfFileUri(std::string_view uri);

// What refuses it: the title names the part as shown, the message every name it could mean.
juce::String UnclearNameTitle(const UnclearName& name);
juce::String UnclearNameMessage(const UnclearName& name);
} // namespace nrv::platform
