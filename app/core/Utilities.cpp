/*
 * Small helpers for paths, text pieces, time text and the escaping of control characters; paths
 * and times come from the platform layer and are only adapted here. Both escaping functions write
 * through AppendEscaped. One rewrites the whole text with doubled backslashes, the other first
 * searches for a control character and rewrites only from there.
 */
#include "app/core/Utilities.h"

#include "platform/Process.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
    // The separator is required, so "c:" and "c:file" stay as they are. The cast matters because
    // toupper is undefined for negative char values.
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
        path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
}

bool GetKnownFolderPath(KNOWNFOLDERID folder, std::string& path)
{
    // An empty path counts as not found, so callers never get an empty text together with true.
    auto found = nrv::platform::GetKnownFolder(folder);
    if (!found || found->empty())
        return false;
    path = *found;
    return true;
}

bool GetSpecialFolderPath(unsigned int kind, std::string& path)
{
    // `kind` is the index into this table, so the order of the entries must not change.
    static constexpr KNOWNFOLDERID kFolders[] = {FOLDERID_ProgramData, FOLDERID_ProgramFilesX86,
                                                 FOLDERID_ProgramFilesX64, FOLDERID_Desktop,
                                                 FOLDERID_Downloads, FOLDERID_Profile};
    if (kind < std::size(kFolders))
        return GetKnownFolderPath(kFolders[kind], path);
    if (kind == 6)
    {
        // getenv gives null for an unset variable, from which no std::string may be built. "C:"
        // gives "C:/", an unset variable "/".
        const char* drive = std::getenv("SystemDrive");
        path = std::string(drive != nullptr ? drive : "") + "/";
        return true;
    }
    return false;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    // There is one more piece than there are separators: "a_" gives "a" and "", and an empty text
    // gives one empty piece.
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
        // Runs of separators are jumped over as a whole: ",a,,b" starts at 1, takes "a", goes on
        // at 4 and takes "b". A text of separators alone adds nothing.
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
    // With "::" as delimiter, "::a::::b" starts at 2 and gives "a", "" and "b". An empty text
    // still gives one empty piece, unlike the mode above.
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

namespace
{
constexpr std::uint64_t kEachByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

bool HasZeroByte(std::uint64_t word)
{
    // Taking 1 from a zero byte borrows and sets its high bit (0x00 becomes 0xff), while 0x41
    // becomes 0x40; `~word` drops bytes whose high bit was set before. A borrow can wrongly mark a
    // neighbouring byte, but only when a real zero byte caused it, so the yes or no is right.
    return ((word - kEachByte) & ~word & kHighBits) != 0;
}

// Whether any of the eight bytes is below 0x20, 0x7f, or 0xc2, the lead byte of the C1
// controls (and of other characters, which the byte-wise pass then keeps).
bool MayHoldControl(std::uint64_t word)
{
    // The same test with 0x20 taken from each byte finds values below 0x20. The xor turns the byte
    // looked for into zero, for HasZeroByte to find.
    return ((word - 0x20 * kEachByte) & ~word & kHighBits) != 0 || HasZeroByte(word ^ (0x7f * kEachByte)) ||
           HasZeroByte(word ^ (0xc2 * kEachByte));
}

bool IsC1Control(std::string_view text, std::size_t at)
{
    return static_cast<unsigned char>(text[at]) == 0xc2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) < 0xa0;
}

// The first control character at or after `from`; the text's size when there is none. Eight
// bytes are looked at in one step, so plain text costs a fraction of a byte-wise scan.
std::size_t FindControlCharacter(std::string_view text, std::size_t from)
{
    std::size_t at = from;
    for (; at + sizeof(std::uint64_t) <= text.size(); at += sizeof(std::uint64_t))
    {
        // Copied with memcpy because the text need not be aligned for a 64-bit read. A pair split
        // between two blocks is not missed, since its 0xc2 alone ends this loop.
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof(word));
        if (MayHoldControl(word))
            break;
    }
    for (; at < text.size(); ++at)
    {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7f || IsC1Control(text, at))
            return at;
    }
    return text.size();
}

// Appends `text` with its control characters as escapes, and its backslashes doubled when asked.
void AppendEscaped(std::string& out, std::string_view text, bool doubleBackslashes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto appendCode = [&out](unsigned code)
    {
        out += "\\x";
        out.push_back(kDigits[(code >> 4) & 0xf]);
        out.push_back(kDigits[code & 0xf]);
    };
    // A C1 pair takes two bytes and gives one escape: 0xc2 0x85 becomes \x85, hence the extra step
    // of `i` in that branch.
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\' && doubleBackslashes)
            out += "\\\\";
        else if (byte == '\n')
            out += "\\n";
        else if (byte == '\r')
            out += "\\r";
        else if (byte == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            appendCode(byte);
        else if (IsC1Control(text, i))
            appendCode(static_cast<unsigned char>(text[++i]));
        else
            out.push_back(static_cast<char>(byte));
    }
}
} // namespace

std::string EscapeControlCharacters(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    AppendEscaped(escaped, text, true);
    return escaped;
}

void EscapeControlCharactersInPlace(std::string& text, std::size_t from)
{
    // A `from` past the end is brought back to the end, where nothing is found and the text stays
    // untouched.
    const std::size_t first = FindControlCharacter(text, std::min(from, text.size()));
    if (first == text.size())
        return;
    // The tail is copied first because the escapes are appended to the very string it is read
    // from. Backslashes are not doubled, so a second run changes nothing.
    const std::string rest = text.substr(first);
    text.resize(first);
    AppendEscaped(text, rest, false);
}
