/*
 * Checks and converts the text that goes into request paths and local file names. The functions
 * work on their arguments alone and share no changing state, so calls need no order. A download
 * URL takes the longest route: query and host are cut away, the last segment is decoded and then
 * tested, and a digest of the URL supplies the name when the segment cannot.
 */
#include "updatemanager/Validation.h"

#include "app/core/TextNumbers.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cctype>

namespace Velmora::UpdateManager
{
namespace
{
bool IsWordCharacter(char c)
{
    // The cast is needed because isalnum is undefined for negative values, which a signed char
    // holds for bytes above 0x7f.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

std::string ToLower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsUsableFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

// The extension of the text after its last separator: "." and up to 16 letters or digits.
std::string SafeExtension(const std::string& segment)
{
    // Decoded text may itself hold separators, so only the part after the last one is searched:
    // "a/b.exe" gives ".exe", while "x." and "x.a-b" give nothing.
    const auto slash = segment.find_last_of("/\\");
    const std::string tail = slash == std::string::npos ? segment : segment.substr(slash + 1);
    const auto dot = tail.find_last_of('.');
    if (dot == std::string::npos || dot + 1 >= tail.size() || tail.size() - dot - 1 > 16)
        return {};
    for (std::size_t i = dot + 1; i < tail.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(tail[i])))
            return {};
    return tail.substr(dot);
}
} // namespace

bool IsValidSku(const std::string& sku)
{
    return IsValidPathWord(sku);
}

bool IsValidPathWord(const std::string& word)
{
    if (word.empty() || word == "." || word == "..")
        return false;
    for (const char c : word)
        if (!IsWordCharacter(c))
            return false;
    return true;
}

std::string PercentEncode(const std::string& text)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~')
            encoded += c;
        else
        {
            encoded += '%';
            // High four bits first, then the low four: a space, 0x20, becomes "%20".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0f];
        }
    }
    return encoded;
}

bool PercentDecode(const std::string& text, std::string& decoded)
{
    decoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            decoded += text[i];
            continue;
        }
        // Two characters must follow the percent sign: with i = 0, "%41" passes and "%4" fails. On
        // failure `decoded` keeps what was converted so far.
        if (i + 2 >= text.size())
            return false;
        const int high = HexDigitValue(text[i + 1]);
        const int low = HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool IsValidMd5(const std::string& checksum)
{
    if (checksum.size() != 32)
        return false;
    for (const char c : checksum)
        if (HexDigitValue(c) < 0)
            return false;
    return true;
}

bool ChecksumMatches(const std::string& expected, const std::string& actual)
{
    // Validity is tested first, so two empty checksums do not match.
    return IsValidMd5(expected) && IsValidMd5(actual) && ToLower(expected) == ToLower(actual);
}

std::string DownloadFileNameFromUrl(const std::string& url)
{
    // The path ends at the query or the fragment.
    std::string path = url.substr(0, url.find_first_of("?#"));
    const auto schemeEnd = path.find("://");
    if (schemeEnd != std::string::npos)
    {
        const auto pathStart = path.find('/', schemeEnd + 3);
        path = pathStart == std::string::npos ? std::string() : path.substr(pathStart);
    }
    const auto slash = path.find_last_of('/');
    const std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);

    std::string decoded;
    // Decoding after the split keeps an encoded slash from acting as a path separator: "a%2Fb.exe"
    // becomes "a/b.exe", which IsUsableFileName refuses.
    const bool decodedOk = PercentDecode(segment, decoded);
    if (decodedOk && IsUsableFileName(decoded))
        return decoded;

    // The whole URL is hashed, so the query also affects this name.
    const std::string digest = juce::MD5(url.data(), url.size()).toHexString().toStdString();
    return "download-" + digest.substr(0, 16) + SafeExtension(decodedOk ? decoded : segment);
}

boost::filesystem::path DownloadFilePath(const boost::filesystem::path& folder, const std::string& url)
{
    if (folder.empty())
        return {};
    return folder / DownloadFileNameFromUrl(url);
}
} // namespace Velmora::UpdateManager
