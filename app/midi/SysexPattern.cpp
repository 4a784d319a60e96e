/*
 * Turns bytes into hex text, writes and reads firmware versions by a format, and matches hex text
 * against patterns. FormatFirmwareVersion and ReadFirmwareVersion each parse the same "$" fields,
 * so a change to the syntax has to be made in both. MatchSysexPattern cuts a pattern at its
 * bracket sets and leaves the pieces between them to MatchWildcard. Nothing is kept between calls.
 */
#include "app/midi/SysexPattern.h"

#include <algorithm>
#include <string>

namespace nrv
{
juce::String ByteToHex(int value)
{
    static const char* const kDigits = "0123456789abcdef";
    // The mask keeps the table index in range for any int: -1 gives "ff" and 256 gives "00".
    const int byte = value & 0xff;
    const char text[3] = {kDigits[byte >> 4], kDigits[byte & 0x0f], 0};
    return juce::String(text);
}

juce::String BytesToHex(const std::uint8_t* data, std::size_t length)
{
    juce::String text;
    text.preallocateBytes(length * 2);
    for (std::size_t i = 0; i < length; ++i)
        text += ByteToHex(data[i]);
    return text;
}

// "$" and a digit write that byte in decimal, and "$n" with a digit writes nothing when the byte
// is zero. With bytes 1, 5, 0, 0 the format "$0.$1$n2" gives "1.5"; a third byte of 7 would give
// "1.57".
juce::String FormatFirmwareVersion(const juce::String& format, const std::array<std::uint8_t, 4>& bytes)
{
    const std::wstring s = format.toWideCharPointer();
    std::wstring result;
    std::size_t position = 0;
    while (position < s.size())
    {
        const std::size_t dollar = s.find(L'$', position);
        if (dollar == std::wstring::npos)
        {
            result.append(s, position, std::wstring::npos);
            break;
        }
        result.append(s, position, dollar - position);
        std::size_t digitAt = dollar + 1;
        bool emptyWhenZero = false;
        if (digitAt < s.size() && s[digitAt] == L'n')
        {
            emptyWhenZero = true;
            ++digitAt;
        }
        // A "$" or "$n" at the end of the format has no field and writes nothing.
        if (digitAt >= s.size())
            break;
        const wchar_t digit = s[digitAt];
        // Any other character after the "$" is consumed and counts as field 0, while digits 4 to 9
        // pass here but write nothing below, as there are only four bytes.
        const int field = (digit >= L'0' && digit <= L'9') ? static_cast<int>(digit - L'0') : 0;
        if (field < 4 && !(emptyWhenZero && bytes[static_cast<std::size_t>(field)] == 0))
            for (const char c : std::to_string(bytes[static_cast<std::size_t>(field)]))
                result.push_back(static_cast<wchar_t>(c));
        position = digitAt + 1;
    }
    return juce::String(result.c_str());
}

// The reverse of FormatFirmwareVersion: "$0.$1" reads "2.15" as 2, 15, 0, 0, since bytes the
// format does not name stay zero. Text that does not fit the format gives nullopt.
std::optional<std::array<std::uint8_t, 4>> ReadFirmwareVersion(const juce::String& format, const juce::String& text)
{
    const std::wstring f = format.toWideCharPointer();
    const std::wstring t = text.toWideCharPointer();
    std::array<std::uint8_t, 4> bytes{};
    std::array<bool, 4> read{};
    std::size_t at = 0; // in the text
    std::size_t position = 0;
    while (position < f.size())
    {
        if (f[position] != L'$')
        {
            if (at >= t.size() || t[at] != f[position])
                return std::nullopt;
            ++at;
            ++position;
            continue;
        }
        std::size_t digitAt = position + 1;
        bool mayBeEmpty = false;
        if (digitAt < f.size() && f[digitAt] == L'n')
        {
            mayBeEmpty = true;
            ++digitAt;
        }
        // A dangling "$" writes nothing, so nothing of the text stands for it.
        if (digitAt >= f.size())
            break;
        const wchar_t digit = f[digitAt];
        const int field = (digit >= L'0' && digit <= L'9') ? static_cast<int>(digit - L'0') : 0;
        position = digitAt + 1;
        if (field >= 4)
            continue;
        const std::size_t start = at;
        int value = 0;
        // Takes every digit in reach, so "$0$1" cannot read "12": the first field uses both digits
        // and the second finds none. The cap makes "300" read as 255 and keeps a long run of
        // digits from overflowing the int.
        while (at < t.size() && t[at] >= L'0' && t[at] <= L'9')
            value = std::min(255, value * 10 + static_cast<int>(t[at++] - L'0'));
        // Only a "$n" field may lack digits; it then reads as zero, the value for which the writer
        // leaves it out.
        if (at == start && !mayBeEmpty)
            return std::nullopt;
        const auto index = static_cast<std::size_t>(field);
        // A byte named twice must read the same both times.
        if (read[index] && bytes[index] != value)
            return std::nullopt;
        read[index] = true;
        bytes[index] = static_cast<std::uint8_t>(value);
    }
    // The format must account for the whole text, so "2.15b" is refused by "$0.$1".
    if (at != t.size())
        return std::nullopt;
    return bytes;
}
} // namespace nrv

namespace
{
bool SameCharacter(wchar_t a, wchar_t b, bool ignoreCase)
{
    if (a == b)
        return true;
    return ignoreCase && juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(a)) ==
                             juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(b));
}

// "*" and "?" over the whole text, with one backtracking point: linear in practice and never
// recursive, whatever the pattern.
bool MatchWildcard(const std::wstring& text, std::size_t textStart, const std::wstring& pattern,
                   std::size_t patternStart, std::size_t patternEnd, bool ignoreCase)
{
    std::size_t t = textStart;
    std::size_t p = patternStart;
    std::size_t star = std::wstring::npos;
    std::size_t starText = 0;
    while (t < text.size())
    {
        if (p < patternEnd && pattern[p] == L'*')
        {
            // The star first stands for nothing; its place and the text position are kept so that
            // a later mismatch can return here.
            star = p++;
            starText = t;
        }
        else if (p < patternEnd && (pattern[p] == L'?' || SameCharacter(pattern[p], text[t], ignoreCase)))
        {
            ++t;
            ++p;
        }
        else if (star != std::wstring::npos)
        {
            // Lets the latest star take one more character and tries again behind it. With "*f7"
            // over "f7f7" the first "f7" matches too early, and the retries move on until the last
            // one fits. An earlier star never needs reopening, because the latest one can absorb
            // the same characters.
            p = star + 1;
            t = ++starText;
        }
        else
            return false;
    }
    // With the text used up, remaining stars match nothing, but any other pattern character makes
    // the match fail.
    while (p < patternEnd && pattern[p] == L'*')
        ++p;
    return p == patternEnd;
}
} // namespace

// A bracket set stands for one character of the text. For "f0[12]*" over "f02a", the prefix "f0*"
// matches, the character at index 2 is "2" and is in the set, and the rest "*" takes the "a". A
// "[" without its "]" matches nothing.
bool MatchSysexPattern(const juce::String& text, const juce::String& pattern, bool ignoreCase)
{
    const std::wstring t = text.toWideCharPointer();
    const std::wstring p = pattern.toWideCharPointer();
    std::size_t textStart = 0;
    std::size_t patternStart = 0;
    for (;;)
    {
        const std::size_t open = p.find(L'[', patternStart);
        if (open == std::wstring::npos)
            break;
        const std::size_t close = p.find(L']', open + 1);
        if (close == std::wstring::npos)
            return false;
        const std::size_t offset = open - patternStart;
        // The text up to the set must match the pattern up to it, followed by anything.
        std::wstring prefix = p.substr(patternStart, offset);
        prefix.push_back(L'*');
        if (!MatchWildcard(t, textStart, prefix, 0, prefix.size(), ignoreCase))
            return false;
        // The set's place is found by counting the pattern characters since the last set; text
        // that ends before it cannot match.
        const std::size_t at = textStart + offset;
        if (at >= t.size())
            return false;
        // The set is a plain list of characters: "0-3" means "0", "-" or "3", not a range.
        if (p.substr(open + 1, close - open - 1).find(t[at]) == std::wstring::npos)
            return false;
        patternStart = close + 1;
        textStart = at + 1;
    }
    // Matches what follows the last set, or the whole pattern when it has none, and must reach the
    // end of the text.
    return MatchWildcard(t, textStart, p, patternStart, p.size(), ignoreCase);
}
