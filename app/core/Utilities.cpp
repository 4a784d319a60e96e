#include "app/core/Utilities.h"

#include "platform/Process.h"

#include <cctype>
#include <cstdlib>

namespace
{
const std::string kApplicationVersion = "1.3.1.667";
}

std::string GetModulePath()
{
    std::string path = nrv::platform::GetModuleFilePath();
    NormalizeDriveLetter(path);
    return path;
}

void NormalizeDriveLetter(std::string& path)
{
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
        path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
}

bool GetKnownFolderPath(KNOWNFOLDERID folder, std::string& path)
{
    auto found = nrv::platform::GetKnownFolder(folder);
    if (!found || found->empty())
        return false;
    path = *found;
    return true;
}

bool GetSpecialFolderPath(unsigned int kind, std::string& path)
{
    static constexpr KNOWNFOLDERID kFolders[] = {FOLDERID_ProgramData, FOLDERID_ProgramFilesX86,
                                                 FOLDERID_ProgramFilesX64, FOLDERID_Desktop,
                                                 FOLDERID_Downloads, FOLDERID_Profile};
    if (kind < std::size(kFolders))
        return GetKnownFolderPath(kFolders[kind], path);
    if (kind == 6)
    {
        const char* drive = std::getenv("SystemDrive");
        path = std::string(drive != nullptr ? drive : "") + "/";
        return true;
    }
    return false;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

void Tokenize(const std::string& text, std::vector<std::string>& pieces, const std::string& delimiters,
              bool wholeDelimiter)
{
    if (!wholeDelimiter)
    {
        auto start = text.find_first_not_of(delimiters);
        while (start != std::string::npos)
        {
            const auto end = text.find_first_of(delimiters, start);
            pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            start = end == std::string::npos ? end : text.find_first_not_of(delimiters, end);
        }
        return;
    }

    // An empty delimiter would never advance: the whole text is the one piece.
    if (delimiters.empty())
    {
        pieces.push_back(text);
        return;
    }
    std::size_t start = text.compare(0, delimiters.size(), delimiters) == 0 ? delimiters.size() : 0;
    for (;;)
    {
        const auto next = text.find(delimiters, start);
        pieces.push_back(text.substr(start, next == std::string::npos ? std::string::npos : next - start));
        if (next == std::string::npos)
            return;
        start = next + delimiters.size();
    }
}

std::string GetApplicationVersionText()
{
    return kApplicationVersion;
}

std::string GetTimeText(const std::time_t* time)
{
    if (time == nullptr)
        return {};
    return nrv::platform::FormatLocalTime(*time);
}

std::string EscapeControlCharacters(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    const auto appendCode = [&escaped](unsigned code)
    {
        escaped += "\\x";
        escaped.push_back(kDigits[(code >> 4) & 0xf]);
        escaped.push_back(kDigits[code & 0xf]);
    };
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\')
            escaped += "\\\\";
        else if (byte == '\n')
            escaped += "\\n";
        else if (byte == '\r')
            escaped += "\\r";
        else if (byte == '\t')
            escaped += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            appendCode(byte);
        else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) < 0xa0)
            appendCode(static_cast<unsigned char>(text[++i]));
        else
            escaped.push_back(static_cast<char>(byte));
    }
    return escaped;
}
