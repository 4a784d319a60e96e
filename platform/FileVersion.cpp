/*
 * Parses the version text kept beside a file into four words. The whole text must match, so a
 * failure at any point gives nothing rather than a partly filled version.
 */
#include "platform/FileVersion.h"

#include "platform/RegularFile.h"

#include <utility>

namespace nrv::platform
{
std::optional<FileVersionWords> ReadFileVersion(const std::string& file)
{
    // The text is a few bytes; anything longer is not a version.
    constexpr std::size_t kVersionFileBound = 63;
    RegularFileRead read = ReadRegularFile(file + ".version", kVersionFileBound);
    if (!read.Ok())
        return std::nullopt;
    std::string text = std::move(read.bytes);
    // Only line ends are dropped; a trailing space still makes the text malformed.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();

    FileVersionWords words{};
    std::size_t position = 0;
    for (std::size_t index = 0; index < words.size(); ++index)
    {
        if (index > 0)
        {
            if (position >= text.size() || text[position] != '.')
                return std::nullopt;
            ++position;
        }
        std::uint32_t value = 0;
        std::size_t digits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9')
        {
            value = value * 10 + static_cast<std::uint32_t>(text[position] - '0');
            // Tested after each digit, so the value never passes 65535 * 10 + 9 and cannot wrap.
            if (value > 0xffff)
                return std::nullopt;
            ++position;
            ++digits;
        }
        // An empty number is refused, as in "1..2.3".
        if (digits == 0)
            return std::nullopt;
        words[index] = static_cast<std::uint16_t>(value);
    }
    // Anything after the fourth number is refused, as in "1.2.3.4.5".
    if (position != text.size())
        return std::nullopt;
    return words;
}
} // namespace nrv::platform
