/*
 * Finds out whether a path still names exactly one file, and words the refusal when it does not. A
 * chosen path comes as text, its unreadable bytes already turned to U+FFFD, so FindUnclearChoice
 * compares such parts with the real entries on the disk. A dropped path comes as bytes, the form
 * PathOfFileUri yields, so FindUnreadablePart needs no disk. Both fill an UnclearName, from which
 * the title and message are built.
 */
#include "platform/ExactName.h"

#include "platform/Directory.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cctype>

namespace nrv::platform
{
namespace
{
// The parts of a path between its separators, empty ones left out.
std::vector<std::string_view> PathParts(std::string_view path)
{
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at < path.size();)
    {
        // With no separator left, find gives npos and the minimum makes it the path's end, so the
        // loop stops after the last part. "/a//b" gives "a" and "b".
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

std::string Joined(const std::string& folder, std::string_view part)
{
    // The root already ends in its separator: "/" and "a" make "/a", not "//a".
    return (folder == "/" ? folder : folder + "/") + std::string(part);
}

// A name with each byte that is no part of a UTF-8 character written \xNN, so two names that show
// alike read apart.
std::string Spelled(std::string_view name)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string spelled;
    for (std::size_t at = 0; at < name.size();)
    {
        const auto lead = static_cast<unsigned char>(name[at]);
        // The lead byte only claims a length; IsValidUtf8 judges the bytes. On failure a single
        // byte is escaped and reading resumes at the next: in C3 62, C3 claims two bytes and
        // fails, so it is written \xC3 and the "b" after it is kept.
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (at + length <= name.size() && text::IsValidUtf8(name.substr(at, length)))
        {
            spelled.append(name.substr(at, length));
            at += length;
            continue;
        }
        spelled += "\\x";
        spelled += kHex[lead >> 4];
        spelled += kHex[lead & 0x0F];
        ++at;
    }
    return spelled;
}

bool StartsWithNoCase(std::string_view text, std::string_view start)
{
    if (text.size() < start.size())
        return false;
    // Only `text` is lowered, so `start` must be given in lower case.
    for (std::size_t i = 0; i < start.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != start[i])
            return false;
    return true;
}
} // namespace

std::vector<std::string> LookalikeEntries(const std::vector<std::string>& entries, std::string_view text)
{
    std::vector<std::string> alike;
    for (const std::string& entry : entries)
        if (text::ValidUtf8(entry) == text)
            alike.push_back(entry);
    // A lone match that is UTF-8 is exactly the name chosen. A lone match that is not stays in the
    // list, because the shown text would not open it.
    if (alike.size() == 1 && text::IsValidUtf8(alike.front()))
        alike.clear();
    return alike;
}

std::optional<UnclearName> FindUnclearChoice(const juce::File& chosen)
{
    const std::string path = chosen.getFullPathName().toStdString();
    // Only a name that is not UTF-8 shows U+FFFD; a part without one is its own bytes.
    if (path.find(text::kReplacement) == std::string::npos)
        return std::nullopt;
    std::string folder = "/";
    for (const std::string_view part : PathParts(path))
    {
        if (part.find(text::kReplacement) != std::string_view::npos)
        {
            // Earlier parts were found clear, so `folder` is spelled with its real bytes here.
            // With no lookalikes the part is taken as it stands and the walk goes on below it.
            std::vector<std::string> alike = LookalikeEntries(ListDirectorySorted(folder), part);
            if (!alike.empty())
                return UnclearName{path, folder, std::string(part), std::move(alike)};
        }
        folder = Joined(folder, part);
    }
    return std::nullopt;
}

std::optional<UnclearName> FindUnreadablePart(std::string_view path)
{
    if (text::IsValidUtf8(path))
        return std::nullopt;
    std::string folder = "/";
    for (const std::string_view part : PathParts(path))
    {
        // The separator is ASCII, so splitting never cuts a character in two. The one entry given
        // makes UnclearNameMessage use its single-name wording.
        if (!text::IsValidUtf8(part))
            return UnclearName{text::ValidUtf8(path), folder, text::ValidUtf8(part), {std::string(part)}};
        folder = Joined(folder, part);
    }
    return std::nullopt;
}

std::optional<std::string> PathOfFileUri(std::string_view uri)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!uri.empty() && blank(uri.front()))
        uri.remove_prefix(1);
    while (!uri.empty() && blank(uri.back()))
        uri.remove_suffix(1);
    if (!StartsWithNoCase(uri, "file:"))
        return std::nullopt;
    uri.remove_prefix(5);
    if (uri.substr(0, 2) == "//")
    {
        uri.remove_prefix(2);
        const std::size_t slash = uri.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = uri.substr(0, slash);
        // The length test turns the prefix test into a whole match, so "localhost2" is refused.
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost")))
            return std::nullopt;
        uri.remove_prefix(slash);
    }
    if (uri.empty() || uri.front() != '/')
        return std::nullopt;
    std::string path;
    for (std::size_t at = 0; at < uri.size(); ++at)
    {
        if (uri[at] != '%')
        {
            path += uri[at];
            continue;
        }
        const auto hex = [&](std::size_t i) { return juce::CharacterFunctions::getHexDigitValue(uri[i]); };
        // Both digits must lie inside the text; -1 stands for a missing or non-hex one, so a
        // trailing "%4" is refused.
        const int high = at + 2 < uri.size() ? hex(at + 1) : -1;
        const int low = high >= 0 ? hex(at + 2) : -1;
        // %00 is refused because a NUL would cut the path short wherever it is used as a C string.
        if (low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        path += static_cast<char>(high * 16 + low);
        // Skips the two digits, the loop's own step the percent sign: "%41" becomes 4 * 16 + 1 =
        // 65, "A".
        at += 2;
    }
    return path;
}

juce::String UnclearNameTitle(const UnclearName& name)
{
    return "Unreadable name: " + text::TextFromBytes(name.shown);
}

juce::String UnclearNameMessage(const UnclearName& name)
{
    const juce::String replacement = juce::String::charToString(0xFFFD);
    // A single entry is never UTF-8 here: LookalikeEntries drops a lone one that is, and
    // FindUnreadablePart gives only parts that are not.
    if (name.entries.size() == 1)
        return "The name of " + text::TextFromBytes(name.path) +
               " is not text the program can read (each byte it cannot read shows as " + replacement +
               "), so the file cannot be opened or written under this name. Rename it, then try again.";
    juce::String message = juce::String(static_cast<int>(name.entries.size())) + " files of " +
                           text::TextFromBytes(name.folder) + " show as " + text::TextFromBytes(name.shown) + ":";
    for (const std::string& entry : name.entries)
        message << "\n"
                << text::TextFromBytes(Spelled(entry))
                << (text::IsValidUtf8(entry) ? juce::String(" (a name holding " + replacement + " itself)")
                                             : juce::String(" (a name that is not text: each \\xNN is a byte it "
                                                            "cannot read)"));
    return message + "\nThe program cannot tell which one is meant, so it takes neither. Rename the one whose name "
                     "is not text, then try again.";
}
} // namespace nrv::platform
