#include "platform/FileVersion.h"

#include <fstream>
#include <iterator>

namespace nrv::platform
{
std::optional<FileVersionWords> ReadFileVersion(const std::string& file)
{
    std::ifstream stream(file + ".version", std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string text;
    // The text is a few bytes; anything longer is not a version.
    char buffer[64];
    stream.read(buffer, sizeof(buffer));
    text.assign(buffer, static_cast<std::size_t>(stream.gcount()));
    if (stream.gcount() == static_cast<std::streamsize>(sizeof(buffer)))
        return std::nullopt;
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
            if (value > 0xffff)
                return std::nullopt;
            ++position;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        words[index] = static_cast<std::uint16_t>(value);
    }
    if (position != text.size())
        return std::nullopt;
    return words;
}
} // namespace nrv::platform
