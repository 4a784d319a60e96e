// JUCE as the build compiles it (cmake/juce-patches): whatever bytes a juce::String is made from,
// it holds well-formed UTF-8, each ill-formed piece replaced as the program's own gate replaces it.
// JUCE measured such bytes by decoding them and then copied them as they were, past the end of what
// it had measured (a lone 0x80 decodes as the text's end).
#include "platform/Utf8.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

// How the build's JUCE checks UTF-8 (cmake/juce-patches), each way where the processor has it:
// 3 by AVX-512, 2 by AVX2, 1 by SSE2, 0 a byte at a time.
namespace juce
{
extern std::atomic<int> stringUTF8Checks;
}

namespace
{
const std::string kTail(40, 'x');

// Bytes as names, file contents, the environment and the clipboard bring them, each followed by
// more text, which the old copy wrote past the allocation.
const std::vector<std::string> kBytes = {
    "plain",        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9",
    "\x80",         "a\x80\xBF",
    "\xC0\xAF",     "\xE0\x80\xAF",
    "\xED\xA0\x80", "\xF4\x90\x80\x80",
    "\xF0\x9F\x8E", "\xF5\xFF\xFE",
};

TEST(JuceText, EveryWayOfMakingAStringFromBytesGivesWellFormedText)
{
    struct Way
    {
        const char* name;
        std::function<juce::String(const std::string&)> make;
        // Each ill-formed piece replaced as the program's gate replaces it; else read some other
        // well-formed way.
        bool replaced = true;
    };
    const Way ways[] = {
        {"CharPointer_UTF8", [](const std::string& b) { return juce::String(juce::CharPointer_UTF8(b.c_str())); }},
        {"fromUTF8", [](const std::string& b) { return juce::String::fromUTF8(b.c_str()); }},
        {"sized fromUTF8", [](const std::string& b) { return juce::String::fromUTF8(b.data(), (int)b.size()); }},
        {"std::string", [](const std::string& b) { return juce::String(b); }},
        {"at most n characters",
         [](const std::string& b) { return juce::String(juce::CharPointer_UTF8(b.c_str()), b.size()); }},
        {"appended", [](const std::string& b) { return juce::String("") += b.c_str(); }},
        {"inserted", [](const std::string& b) { return juce::String("-").replaceSection(0, 1, b.c_str()); }},
        // JUCE reads a file's bytes that its own check finds not UTF-8 as Windows-1252.
        {"a stream's text",
         [](const std::string& b)
         {
             juce::MemoryOutputStream stream;
             stream.write(b.data(), b.size());
             return stream.toString();
         },
         false},
    };
    // Long well-formed text before the bytes is checked and copied in blocks up to them, a letter
    // of two bytes inside a block or across the end of one.
    for (const std::string& start : {std::string(), std::string(100, 'p') + "\xC3\xA9" + std::string(70, 'q'),
                                     std::string(15, 'p') + "\xC3\xA9" + std::string(30, 'q')})
    {
        for (const std::string& piece : kBytes)
        {
            const std::string bytes = start + piece + kTail;
            const std::string expected = nrv::text::ValidUtf8(bytes);
            for (const Way& way : ways)
            {
                SCOPED_TRACE(std::string(way.name) + " of \"" + bytes + "\"");
                const std::string text = way.make(bytes).toStdString();
                if (way.replaced || nrv::text::IsValidUtf8(bytes))
                {
                    EXPECT_EQ(text, expected);
                }
                EXPECT_TRUE(nrv::text::IsValidUtf8(text));
                // Copies measure and copy the text again.
                EXPECT_EQ(way.make(bytes).substring(0).toStdString(), text);
                EXPECT_EQ((way.make(bytes) + "!").toStdString(), text + "!");
            }
        }
    }
}

// Strings check many bytes at once (16, 32 or 64 at a time, by masks or by table lookups) and go a
// byte at a time only from the first fault: they give what the program's gate gives, which reads a
// byte at a time, for each kind of sequence, well-formed or not, at each place in and across the
// blocks, after ASCII or after two-byte letters, with text after it or at the text's very end.
TEST(JuceText, BlockChecksGiveWhatAByteAtATimeGives)
{
    const std::vector<std::string> pieces = {
        // Well-formed: each length, at the ends of each lead's range.
        "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xE1\x80\x80", "\xEC\xBF\xBF", "\xED\x9F\xBF", "\xEE\x80\x80",
        "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF1\x80\x80\x80", "\xF3\xBF\xBF\xBF", "\xF4\x8F\xBF\xBF",
        // Overlong, surrogates, above U+10FFFF, bytes never in UTF-8.
        "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xED\xA0\x80",
        "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80", "\xFE", "\xFF",
        // Continuations alone or one too many, and sequences cut short.
        "\x80", "\xBF\xBF", "\xC3\xA9\x80", "\xE2\x82\xAC\xAC", "\xF0\x9F\x8E\xB9\x80", "\xC3", "\xE2", "\xE2\x82",
        "\xF0", "\xF0\x9F", "\xF0\x9F\x8E", "\xC3\xE2\x82\xAC",
        // A NUL ends a String's text.
        std::string(1, '\0') + "\x80",
    };
    const std::string twoByteLetters = [] {
        std::string text;
        while (text.size() < 160)
            text += "ab\xC3\xA9";
        return text;
    }();
    int faults = 0;
    for (const std::string& padding : {std::string(160, 'a'), twoByteLetters})
        for (const std::string& piece : pieces)
            for (std::size_t offset = 0; offset <= 70; ++offset)
                for (const bool atEnd : {false, true})
                {
                    const std::string bytes = padding.substr(0, offset) + piece + (atEnd ? "" : padding.substr(0, 140 - offset));
                    const std::string expected = nrv::text::ValidUtf8(bytes.substr(0, bytes.find('\0')));
                    const std::string made[] = {
                        juce::String::fromUTF8(bytes.data(), (int)bytes.size()).toStdString(),
                        juce::String(bytes).toStdString(),
                        juce::String(juce::CharPointer_UTF8(bytes.c_str())).toStdString(),
                        (juce::String("") += bytes.c_str()).toStdString(),
                        juce::String(juce::CharPointer_UTF8(bytes.c_str()), bytes.size()).toStdString(),
                    };
                    for (const std::string& text : made)
                        if (text != expected && ++faults <= 10)
                            ADD_FAILURE() << "offset " << offset << (atEnd ? " at the end" : "") << ": \"" << bytes
                                          << "\" gave \"" << text << "\"";
                }
    EXPECT_EQ(faults, 0);
}

// Each way Strings check UTF-8 (AVX-512, AVX2, SSE2, a byte at a time: the switch the build's JUCE
// gives its tests) gives what the program's gate gives, for every lone byte and every cut or
// ill-formed sequence, at every offset in the first blocks of a text and at 64 KB, after ASCII or
// letters of two, three or four bytes, with text after it or at the text's end. (A lone C0 as the
// last byte of a 64-byte block was kept by the AVX2 check, and String (const char*) kept every
// byte.) The offsets cross the checks' blocks of 16, 32 and 64 bytes and their steps of 64 (AVX2)
// and 128 (AVX-512). From an ill-formed piece on, AVX2 and AVX-512 go on by windows of 32 and 64
// bytes that start where a character does: two pieces at every distance from each other, and text
// with a piece every few bytes, reach every edge of those windows.
TEST(JuceText, EveryCheckGivesWhatTheGateGivesAtEveryOffset)
{
    const struct Restore
    {
        int checks = juce::stringUTF8Checks;
        ~Restore() { juce::stringUTF8Checks = checks; }
    } restore;
    std::vector<std::string> pieces;
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        pieces.emplace_back(1, static_cast<char>(byte));
    for (const char* piece : {"\xE0\xA0", "\xE2\x82", "\xED\x9F", "\xEF\xBF", "\xF0\x90", "\xF0\x9F\x8E", "\xF1\x80",
                              "\xF3\xBF\xBF", "\xF4\x8F", "\xF4\x8F\xBF", "\xE0\x80", "\xE0\x9F", "\xED\xA0", "\xED\xBF",
                              "\xF0\x80", "\xF0\x8F", "\xF4\x90", "\xC0\x80", "\xC1\xBF", "\xC3\xA9\x80",
                              // Whole, where checks of ASCII and two-byte letters hand over to others.
                              "\xE2\x82\xAC", "\xED\x9F\xBF", "\xF0\x9F\x8E\xB9", "\xF4\x8F\xBF\xBF", "\x01", "\xC3\xA9"})
        pieces.emplace_back(piece);
    const std::string ascii(64 * 1024, 'a');
    const auto repeated = [](const std::string& letters)
    {
        std::string text;
        while (text.size() < 340)
            text += letters;
        return text;
    };
    const std::string twoByteLetters = repeated("ab\xC3\xA9"), threeByteLetters = repeated("a\xE4\xB8\xAD\xE6\x96\x87"),
                      fourByteLetters = repeated("\xF0\x9F\x8E\xB9" "b"),
                      mixedLetters = repeated("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xB9");
    std::vector<std::size_t> first(301);
    std::iota(first.begin(), first.end(), 0);
    std::vector<std::size_t> steps(341);
    std::iota(steps.begin(), steps.end(), 0);
    std::vector<std::size_t> firstSteps(141);
    std::iota(firstSteps.begin(), firstSteps.end(), 0);
    const std::string tail(130, 'b'), longTail(300, 'b'), none;
    const std::vector<int> everyCheck = {0, 1, 2, 3}, vectors = {2, 3}, avx512 = {3};
    const struct
    {
        const std::string* padding;
        std::vector<std::size_t> offsets;
        std::vector<const std::string*> tails;
        const std::vector<int>* checks;
    } places[] = {{&ascii, first, {&tail, &none}, &everyCheck},
                  {&twoByteLetters, first, {&tail, &none}, &everyCheck},
                  {&threeByteLetters, firstSteps, {&tail, &none}, &everyCheck},
                  {&fourByteLetters, firstSteps, {&tail, &none}, &everyCheck},
                  {&ascii, {64 * 1024 - 1, 64 * 1024}, {&tail, &none}, &everyCheck},
                  {&ascii, steps, {&longTail}, &avx512},
                  {&twoByteLetters, steps, {&longTail}, &avx512},
                  {&mixedLetters, steps, {&longTail}, &vectors}};
    int faults = 0;
    const auto check = [&faults](const char* way, const juce::String& made, const std::string& expected,
                                 const std::string& bytes)
    {
        if (made.getNumBytesAsUTF8() == expected.size()
            && std::memcmp(made.toRawUTF8(), expected.data(), expected.size()) == 0)
            return;
        if (++faults <= 10)
            ADD_FAILURE() << way << " by check " << juce::stringUTF8Checks << " of " << bytes.size() << " bytes ending \""
                          << bytes.substr(std::max<std::size_t>(bytes.size(), 150) - 150) << "\" gave \""
                          << made.getLastCharacters(150) << "\"";
    };
    // Each way of making a String from `bytes`, by each of `checksToHold`.
    const auto holdEachWay = [&check](const std::string& bytes, const std::vector<int>& checksToHold)
    {
        const std::string expected = nrv::text::ValidUtf8(bytes.substr(0, bytes.find('\0')));
        for (const int checks : checksToHold)
        {
            juce::stringUTF8Checks = checks;
            check("fromUTF8", juce::String::fromUTF8(bytes.data(), (int)bytes.size()), expected, bytes);
            check("String (const char*)", juce::String(bytes.c_str()), expected, bytes);
            juce::String appended("x");
            appended += bytes.c_str();
            check("+=", appended.substring(1), expected, bytes);
        }
    };
    for (const auto& [padding, offsets, tails, checksToHold] : places)
        for (const std::size_t offset : offsets)
            for (const std::string& piece : pieces)
                for (const std::string* after : tails)
                    holdEachWay(padding->substr(0, offset) + piece + *after, *checksToHold);
    const char* const twoPieces[] = {"\x80", "\xC0", "\xE2\x82", "\xF0\x9F\x8E"};
    for (const std::size_t offset : {0, 1, 2, 3, 31, 32, 33, 61, 62, 63, 64, 65, 127, 128})
        for (std::size_t distance = 0; distance <= 140; ++distance)
            for (const char* firstPiece : twoPieces)
                for (const char* secondPiece : twoPieces)
                    holdEachWay(mixedLetters.substr(0, offset) + firstPiece + mixedLetters.substr(offset, distance) + secondPiece + tail,
                                everyCheck);
    // Past a piece, AVX-512 copies each block of 64 that holds none as it is, starting where the
    // window before it ended, and hands back to the pass of whole steps after four such blocks: two
    // pieces of every shape (cut, overlong, a surrogate, past U+10FFFF, a lone lead or continuation)
    // at every distance across that hand-over, the second at a block's start, end or across it, or
    // a NUL in its place.
    const char* const everyShape[] = {"\x80", "\xBF", "\xC0", "\xC1\xBF", "\xC3", "\xE2\x82", "\xE0\x80", "\xED\xA0",
                                      "\xF0\x9F\x8E", "\xF0\x8F", "\xF4\x90", "\xF5", "\xFF"};
    for (const std::size_t offset : {0, 1, 63, 64})
        for (std::size_t distance = 180; distance <= 420; ++distance)
            for (const char* firstPiece : everyShape)
                for (const char* secondPiece : twoPieces)
                {
                    // A NUL there ends the text, whatever follows it.
                    const std::string second = distance % 3 == 0 ? std::string(1, '\0') + "b" + secondPiece : std::string(secondPiece);
                    holdEachWay(mixedLetters.substr(0, offset) + firstPiece + repeated(mixedLetters + mixedLetters).substr(0, distance)
                                    + second + (distance % 2 == 0 ? tail : none),
                                everyCheck);
                }
    for (std::size_t every = 1; every <= 140; ++every)
        for (const char* piece : twoPieces)
        {
            std::string bytes;
            for (std::size_t at = 0; bytes.size() < 700; at = (at + every) % 300)
                bytes += mixedLetters.substr(at, every) + piece;
            holdEachWay(bytes, everyCheck);
        }
    EXPECT_EQ(faults, 0);
}

// Bytes as callers hand them over with a length or a count: letters of two, three and four bytes,
// and each kind of ill-formed piece (a lone C0 or C1, a stray continuation, a cut sequence, an
// overlong one, a surrogate, bytes F5 to FF), some with a NUL inside.
const std::vector<std::string> kCountedBytes = {
    "a\xC3\xA9",
    "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9z",
    "\xC0" "a\xC1\xBF",
    "\x80\xBF" "c\xC3",
    "\xE2\x82" "a\xF0\x9F\x8E",
    "\xE0\x80\xAF" "b\xF0\x80\x80\x80",
    "\xED\xA0\x80\xED\xBF\xBF" "d",
    "\xF4\x90\x80\x80\xF4\x8F\xBF\xBF",
    "\xF5\xFF\xFE\xF8\x88\x80\x80\x80",
    "Q\xC0\x80Q",
    std::string("e\0\xC3\xA9\x80", 5),
    "\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9\xE2\x82",
};

// A heap copy of exactly `bytes`, and of a NUL after them when asked: AddressSanitizer reports any
// read past it.
std::unique_ptr<char[]> Exactly(const std::string& bytes, bool nul = false)
{
    auto copy = std::make_unique<char[]>(bytes.size() + (nul ? 1 : 0));
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    if (nul)
        copy[bytes.size()] = '\0';
    return copy;
}

// The characters of well-formed UTF-8, each as its bytes.
std::vector<std::string> Characters(const std::string& text)
{
    std::vector<std::string> characters;
    for (const char byte : text)
    {
        if ((static_cast<unsigned char>(byte) & 0xC0) == 0x80 && !characters.empty())
            characters.back() += byte;
        else
            characters.emplace_back(1, byte);
    }
    return characters;
}

// The characters from `from` up to `to` (each within the text), as text.
std::string Join(const std::vector<std::string>& characters, std::size_t from, std::size_t to)
{
    std::string text;
    for (std::size_t i = std::min(from, characters.size()); i < std::min(to, characters.size()); ++i)
        text += characters[i];
    return text;
}

// What the program's gate makes of bytes, up to a NUL, as every String ends there.
std::string Gated(const std::string& bytes)
{
    return nrv::text::ValidUtf8(bytes.substr(0, bytes.find('\0')));
}

// Runs `hold` once for each way Strings check UTF-8, leaving the switch as it was.
void ForEachCheck(const std::function<void()>& hold)
{
    const int before = juce::stringUTF8Checks;
    for (const int checks : {0, 1, 2, 3})
    {
        juce::stringUTF8Checks = checks;
        SCOPED_TRACE("check " + std::to_string(checks));
        hold();
    }
    juce::stringUTF8Checks = before;
}

// Every entry that takes bytes with a limit takes what the limit names and reads nothing past it:
// a count of bytes (String (const char*, n), fromUTF8, a start and an end, appendCharPointer) from a
// buffer of exactly that many, and a count of characters (String (CharPointer_UTF8, n), each
// ill-formed piece one character) from a buffer holding at least that many. String (const char*, n)
// counted characters, and read past a buffer holding a letter of more than one byte.
TEST(JuceText, EveryLimitTakesWhatItNamesAndReadsNothingPastIt)
{
    ForEachCheck([] {
        for (const std::string& bytes : kCountedBytes)
        {
            for (std::size_t n = 0; n <= bytes.size(); ++n)
            {
                const std::string within = bytes.substr(0, n);
                const std::string expected = Gated(within);
                const auto exact = Exactly(within);
                const char* start = exact.get();
                SCOPED_TRACE("the first " + std::to_string(n) + " bytes of \"" + bytes + "\"");
                EXPECT_EQ(juce::String(start, n).toStdString(), expected);
                EXPECT_EQ(juce::String::fromUTF8(start, static_cast<int>(n)).toStdString(), expected);
                EXPECT_EQ(juce::String(juce::CharPointer_UTF8(start), juce::CharPointer_UTF8(start + n)).toStdString(), expected);
                juce::String appended("x");
                appended.appendCharPointer(juce::CharPointer_UTF8(start), juce::CharPointer_UTF8(start + n));
                EXPECT_EQ(appended.toStdString(), "x" + expected);
            }
            const std::vector<std::string> characters = Characters(Gated(bytes));
            for (std::size_t count = 0; count <= characters.size() + 1; ++count)
            {
                // Past its last character the text must end somewhere: there, with a NUL.
                const auto buffer = Exactly(bytes, count >= characters.size());
                SCOPED_TRACE(std::to_string(count) + " characters of \"" + bytes + "\"");
                EXPECT_EQ(juce::String(juce::CharPointer_UTF8(buffer.get()), count).toStdString(), Join(characters, 0, count));
            }
        }
    });
}

// Operations that count a String's characters count whole characters of one to four bytes, each
// U+FFFD one, at every count up to and past the text's end.
TEST(JuceText, EveryCountInAStringCountsItsCharacters)
{
    const std::string piano = "\xF0\x9F\x8E\xB9";
    const std::string other = "\xE2\x82\xAC" "b\xF0\x9F\x8E\xB8\xC3\xA9";
    const std::vector<std::string> otherCharacters = Characters(other);
    for (const std::string& bytes : kCountedBytes)
    {
        const std::string gated = Gated(bytes);
        const juce::String text = juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
        const std::vector<std::string> characters = Characters(gated);
        const int n = static_cast<int>(characters.size());
        SCOPED_TRACE("\"" + gated + "\"");
        ASSERT_EQ(text.length(), n);
        const auto at = [](int i) { return static_cast<std::size_t>(std::max(i, 0)); };
        for (int start = -1; start <= n + 1; ++start)
        {
            EXPECT_EQ(text.substring(start).toStdString(), Join(characters, at(start), characters.size()));
            for (int end = -1; end <= n + 1; ++end)
                EXPECT_EQ(text.substring(start, end).toStdString(), end <= start ? "" : Join(characters, at(start), at(end)));
            for (int count = 0; start >= 0 && count <= n + 1 - start; ++count)
                EXPECT_EQ(text.replaceSection(start, count, juce::StringRef(other.c_str())).toStdString(),
                              Join(characters, 0, at(start)) + other + Join(characters, at(start + count), characters.size()));
        }
        for (int count = 0; count <= n + 2; ++count)
        {
            std::string padding;
            for (int i = n; i < count; ++i)
                padding += piano;
            EXPECT_EQ(text.paddedLeft(0x1F3B9, count).toStdString(), padding + gated);
            EXPECT_EQ(text.paddedRight(0x1F3B9, count).toStdString(), gated + padding);
            EXPECT_EQ(text.dropLastCharacters(count).toStdString(), Join(characters, 0, at(n - count)));
            EXPECT_EQ(text.getLastCharacters(count).toStdString(), Join(characters, at(n - count), characters.size()));
            juce::String appended(text);
            appended.append(juce::String(other), static_cast<std::size_t>(count));
            EXPECT_EQ(appended.toStdString(), gated + Join(otherCharacters, 0, at(count)));
            for (const std::string& character : characters)
            {
                const auto found = std::find(characters.begin() + std::min<std::ptrdiff_t>(count, n), characters.end(), character);
                EXPECT_EQ(text.indexOf(count, juce::StringRef(character.c_str())),
                          found == characters.end() ? -1 : static_cast<int>(found - characters.begin()));
            }
        }
    }
}

// A StringRef made of bytes (not of a String) reads as the String those bytes make in every
// operation that takes one. Decoded as they were, ill-formed bytes counted other characters than
// that String holds: "Q".replace ("Q", C0 80 51) never ended, and endsWith stepped back before them.
TEST(JuceText, BytesAStringRefStandsForReadAsTheStringTheyMake)
{
    using Text = juce::String;
    using Ref = juce::StringRef;
    struct Operation
    {
        const char* name;
        std::function<Text(const Text& text, const char* bytes)> run;
    };
    const Operation operations[] = {
        {"indexOf", [](const Text& t, const char* b) { return Text(t.indexOf(Ref(b))); }},
        {"indexOfIgnoreCase", [](const Text& t, const char* b) { return Text(t.indexOfIgnoreCase(Ref(b))); }},
        {"indexOf from 1", [](const Text& t, const char* b) { return Text(t.indexOf(1, Ref(b))); }},
        {"indexOfIgnoreCase from 1", [](const Text& t, const char* b) { return Text(t.indexOfIgnoreCase(1, Ref(b))); }},
        {"lastIndexOf", [](const Text& t, const char* b) { return Text(t.lastIndexOf(Ref(b))); }},
        {"lastIndexOfIgnoreCase", [](const Text& t, const char* b) { return Text(t.lastIndexOfIgnoreCase(Ref(b))); }},
        {"indexOfAnyOf", [](const Text& t, const char* b) { return Text(t.indexOfAnyOf(Ref(b))); }},
        {"lastIndexOfAnyOf", [](const Text& t, const char* b) { return Text(t.lastIndexOfAnyOf(Ref(b))); }},
        {"contains", [](const Text& t, const char* b) { return Text(int(t.contains(Ref(b)))); }},
        {"containsIgnoreCase", [](const Text& t, const char* b) { return Text(int(t.containsIgnoreCase(Ref(b)))); }},
        {"indexOfWholeWord", [](const Text& t, const char* b) { return Text(t.indexOfWholeWord(Ref(b))); }},
        {"indexOfWholeWordIgnoreCase", [](const Text& t, const char* b) { return Text(t.indexOfWholeWordIgnoreCase(Ref(b))); }},
        {"startsWith", [](const Text& t, const char* b) { return Text(int(t.startsWith(Ref(b)))); }},
        {"startsWithIgnoreCase", [](const Text& t, const char* b) { return Text(int(t.startsWithIgnoreCase(Ref(b)))); }},
        {"endsWith", [](const Text& t, const char* b) { return Text(int(t.endsWith(Ref(b)))); }},
        {"endsWithIgnoreCase", [](const Text& t, const char* b) { return Text(int(t.endsWithIgnoreCase(Ref(b)))); }},
        {"fromFirstOccurrenceOf", [](const Text& t, const char* b) { return t.fromFirstOccurrenceOf(Ref(b), false, false); }},
        {"fromLastOccurrenceOf", [](const Text& t, const char* b) { return t.fromLastOccurrenceOf(Ref(b), true, true); }},
        {"upToFirstOccurrenceOf", [](const Text& t, const char* b) { return t.upToFirstOccurrenceOf(Ref(b), true, false); }},
        {"upToLastOccurrenceOf", [](const Text& t, const char* b) { return t.upToLastOccurrenceOf(Ref(b), false, true); }},
        {"replace it", [](const Text& t, const char* b) { return t.replace(Ref(b), "\xE2\x82\xAC"); }},
        {"replace with it", [](const Text& t, const char* b) { return t.replace("Q", Ref(b)); }},
        {"replace it with it", [](const Text& t, const char* b) { return t.replace(Ref(b), Ref(b), true); }},
        {"replaceFirstOccurrenceOf it", [](const Text& t, const char* b) { return t.replaceFirstOccurrenceOf(Ref(b), "x"); }},
        {"replaceFirstOccurrenceOf with it", [](const Text& t, const char* b) { return t.replaceFirstOccurrenceOf("Q", Ref(b)); }},
        {"replaceSection", [](const Text& t, const char* b) { return t.replaceSection(1, 1, Ref(b)); }},
        {"replaceCharacters of it", [](const Text& t, const char* b) { return t.replaceCharacters(Ref(b), "0123456789ab"); }},
        {"replaceCharacters with it", [](const Text& t, const char* b) { return t.replaceCharacters("Qab\xC3\xA9", Ref(b)); }},
        {"trimCharactersAtStart", [](const Text& t, const char* b) { return t.trimCharactersAtStart(Ref(b)); }},
        {"trimCharactersAtEnd", [](const Text& t, const char* b) { return t.trimCharactersAtEnd(Ref(b)); }},
        {"retainCharacters", [](const Text& t, const char* b) { return t.retainCharacters(Ref(b)); }},
        {"removeCharacters", [](const Text& t, const char* b) { return t.removeCharacters(Ref(b)); }},
        {"initialSectionContainingOnly", [](const Text& t, const char* b) { return t.initialSectionContainingOnly(Ref(b)); }},
        {"initialSectionNotContaining", [](const Text& t, const char* b) { return t.initialSectionNotContaining(Ref(b)); }},
        {"containsOnly", [](const Text& t, const char* b) { return Text(int(t.containsOnly(Ref(b)))); }},
        {"containsAnyOf", [](const Text& t, const char* b) { return Text(int(t.containsAnyOf(Ref(b)))); }},
        {"matchesWildcard", [](const Text& t, const char* b) { return Text(int(t.matchesWildcard(Ref(b), false))); }},
        {"equalsIgnoreCase", [](const Text& t, const char* b) { return Text(int(t.equalsIgnoreCase(Ref(b)))); }},
        {"equalsIgnoreCase of a char pointer", [](const Text& t, const char* b) { return Text(int(t.equalsIgnoreCase(b))); }},
        {"compare of a char pointer", [](const Text& t, const char* b) { return Text(juce::jlimit(-1, 1, t.compare(b))); }},
        {"== and <", [](const Text& t, const char* b) { return Text(int(t == Ref(b))) + Text(int(t < Ref(b))) + Text(int(t >= Ref(b))); }},
        {"== of a CharPointer_UTF8", [](const Text& t, const char* b) { return Text(int(t == juce::CharPointer_UTF8(b))); }},
        {"compareNatural", [](const Text& t, const char* b) { return Text(juce::jlimit(-1, 1, t.compareNatural(Ref(b)))); }},
        {"repeatedString", [](const Text&, const char* b) { return Text::repeatedString(Ref(b), 3); }},
        {"+=", [](const Text& t, const char* b) { return Text(t) += Ref(b); }},
    };
    ForEachCheck([&operations] {
        for (const std::string& bytes : kCountedBytes)
        {
            const std::string gated = Gated(bytes);
            const auto exact = Exactly(bytes.substr(0, bytes.find('\0')), true);
            const Text made(gated);
            const Text texts[] = {"", "Q", made, "x" + made + "Q" + made + "y", "\xC3\xA9 " + made + " Q"};
            for (const Operation& operation : operations)
                for (const Text& text : texts)
                    EXPECT_EQ(operation.run(text, exact.get()).toStdString(), operation.run(text, made.toRawUTF8()).toStdString())
                        << operation.name << " on \"" << text << "\" of \"" << bytes << "\"";
        }
    });
}

// Characters and wide text that UTF-8 cannot hold (a lone surrogate, a value past U+10FFFF) become
// U+FFFD wherever they make a String or enter one; a lone high surrogate takes nothing after it.
TEST(JuceText, CharactersUtf8CannotHoldBecomeReplaced)
{
    const std::string r(nrv::text::kReplacement);
    const char16_t loneHigh[] = {0xD800, 0xE000, 'a', 0};
    const char16_t pair[] = {0xD83D, 0xDE00, 0xDC00, 0};
    const char32_t wide[] = {0xD800, 'a', 0xDFFF, 0x110000, 0x7FFFFFFF, 0x10FFFF, 0};
    const auto utf16 = [](const char16_t* t) { return juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(t)); };
    const auto utf32 = [](const char32_t* t) { return juce::CharPointer_UTF32(reinterpret_cast<const juce::CharPointer_UTF32::CharType*>(t)); };
    // Appended to "x" by `append`.
    const auto appended = [](const std::function<void(juce::String&)>& append)
    {
        juce::String text("x");
        append(text);
        return text;
    };
    const auto parsed = [](const char* xml)
    {
        const std::unique_ptr<juce::XmlElement> element = juce::XmlDocument::parse(juce::String(xml));
        return element == nullptr ? juce::String("(not parsed)") : element->getStringAttribute("v") + "|" + element->getAllSubText();
    };
    const std::pair<juce::String, std::string> cases[] = {
        {juce::String::charToString(0xD800), r},
        {juce::String::charToString(0x110000), r},
        {juce::String("a") += static_cast<juce::juce_wchar>(0xDC00), "a" + r},
        {juce::String("a") += static_cast<wchar_t>(0xDFFF), "a" + r},
        {juce::String(utf16(loneHigh)), r + "\xEE\x80\x80" "a"},
        {juce::String(utf16(pair)), "\xF0\x9F\x98\x80" + r},
        {juce::String(utf16(loneHigh), 2), r + "\xEE\x80\x80"},
        {juce::String(utf16(pair), utf16(pair + 1)), r},
        {juce::String(utf32(wide)), r + "a" + r + r + r + "\xF4\x8F\xBF\xBF"},
        {juce::String(utf32(wide), utf32(wide + 2)), r + "a"},
        {juce::String("ab").paddedLeft(0xD800, 3), r + "ab"},
        {juce::String("ab").replaceCharacter('b', 0xDC00), "a" + r},
        {juce::String::repeatedString("\xC0", 2), r + r},
        {juce::String("\xC3\xA9\xC0", 3), "\xC3\xA9" + r},
        {parsed("<a v=\"&#xD800;\">&#x7FFFFFFF;&#xDC00;x</a>"), r + "|" + r + r + "x"},
        {parsed("<a v=\"&#1114112;\">&#55296;</a>"), r + "|" + r},
        {appended([&](juce::String& s) { s.appendCharPointer(utf16(loneHigh)); }), "x" + r + "\xEE\x80\x80" "a"},
        {appended([&](juce::String& s) { s.appendCharPointer(utf16(pair), 2); }), "x\xF0\x9F\x98\x80" + r},
        {appended([&](juce::String& s) { s.appendCharPointer(utf16(pair), utf16(pair + 1)); }), "x" + r},
        {appended([&](juce::String& s) { s.appendCharPointer(utf32(wide)); }), "x" + r + "a" + r + r + r + "\xF4\x8F\xBF\xBF"},
        {appended([&](juce::String& s) { s.appendCharPointer(utf32(wide), 4); }), "x" + r + "a" + r + r},
        {appended([&](juce::String& s) { s.appendCharPointer(utf32(wide + 3), utf32(wide + 5)); }), "x" + r + r},
        {appended([&](juce::String& s) { s.appendCharPointer(juce::CharPointer_UTF8("\xED\xA0\x80\xA0" "b"), 3); }),
         "x" + r + r + r},
    };
    for (const auto& [made, expected] : cases)
        EXPECT_EQ(made.toStdString(), expected);
}

// Text read from UTF-16 with a byte-order mark (a file loaded as text, an XML document): a surrogate
// pair is one character and a lone surrogate, which UTF-8 cannot hold, becomes U+FFFD.
TEST(JuceText, Utf16TextGivesWellFormedText)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";
    const std::string replaced = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"little-endian pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), emoji},
        {"big-endian pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), emoji},
        {"lone high, little-endian", std::string("\xFF\xFE\x00\xD8\x41\x00", 6), replaced + "A"},
        {"lone high at the end, big-endian", std::string("\xFE\xFF\x00\x41\xD8\x00", 6), "A" + replaced},
        {"lone low, little-endian", std::string("\xFF\xFE\x00\xDC\x41\x00", 6), replaced + "A"},
        {"low before high, big-endian", std::string("\xFE\xFF\xDC\x00\xD8\x3D", 6), replaced + replaced},
        {"plain, big-endian", std::string("\xFE\xFF\x00\xE9\x20\xAC\x00\x41", 8), "\xC3\xA9\xE2\x82\xAC" "A"},
    };
    const juce::File file = nrv::test::DataRoot().getChildFile("utf16.txt");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(juce::String::createStringFromData(c.bytes.data(), (int)c.bytes.size()).toStdString(), c.expected);
        ASSERT_TRUE(file.replaceWithData(c.bytes.data(), c.bytes.size()));
        const std::string loaded = file.loadFileAsString().toStdString();
        EXPECT_EQ(loaded, c.expected);
        EXPECT_TRUE(nrv::text::IsValidUtf8(loaded));
    }
}

// Appending a String to another, as every way of joining Strings does, keeps both texts whole,
// leaves a copy sharing the first text as it was, and appends a String to itself.
TEST(JuceText, AppendingStringsKeepsTheirText)
{
    const std::vector<std::string> texts = {
        "", "plain", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9", std::string(100, 'x') + "\xC3\xA9", std::string(1000, 'y'),
    };
    for (const std::string& first : texts)
        for (const std::string& second : texts)
        {
            SCOPED_TRACE("\"" + first + "\" + \"" + second + "\"");
            juce::String joined(first);
            const juce::String copy = joined;
            joined += juce::String(second);
            EXPECT_EQ(joined.toStdString(), first + second);
            EXPECT_EQ(copy.toStdString(), first);
            EXPECT_EQ((juce::String(first) + juce::String(second)).toStdString(), first + second);
            joined += joined;
            EXPECT_EQ(joined.toStdString(), first + second + first + second);
        }
}

// A folder's listing makes each name's text: names that are not UTF-8 come with each unreadable
// piece replaced, and the good name beside them as it is.
TEST(JuceText, AFoldersListingGivesEachNameReplaced)
{
    const juce::File folder = nrv::test::DataRoot().getChildFile("names");
    ASSERT_TRUE(folder.createDirectory());
    std::vector<std::string> expected{"good.txt"};
    for (const std::string& start : kBytes)
    {
        if (start == "plain")
            continue;
        const std::string name = start + "name.txt";
        std::ofstream(folder.getFullPathName().toStdString() + "/" + name) << "x";
        expected.push_back(nrv::text::ValidUtf8(name));
    }
    ASSERT_TRUE(folder.getChildFile("good.txt").replaceWithText("good"));
    std::vector<std::string> listed;
    for (const juce::File& file : folder.findChildFiles(juce::File::findFiles, false, "*"))
        listed.push_back(file.getFileName().toStdString());
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(folder.getChildFile("good.txt").loadFileAsString(), "good");
}
} // namespace

// A StringArray splits, joins and breaks into lines bytes a StringRef stands for as the String they
// make, and holds only well-formed text: each shape of ill-formed piece, where a decoding of it
// reads as a separator (A0 as a space, 8A as a line feed) or steps back over it, at every edge of
// the checks' blocks and steps, by each way Strings check UTF-8. Splitting "ab" 80 80 A0 "z" at
// spaces ended a token before it began and wrote past the heap.
TEST(JuceText, AStringArrayReadsBytesAsTheStringTheyMake)
{
    const char* const shapes[] = {"\x80\x80\xA0", "\xA0", "\x8A", "\x80", "\xBF\xBF", "\xC0\xA0", "\xC3", "\xE2\x82",
                                  "\xE0\x80\xA0", "\xED\xA0\x80", "\xF0\x9F\x8E", "\xF4\x90\x80\x80", "\xF5\xA0", "\xFF\x8A"};
    const std::string letters = [] {
        std::string text;
        while (text.size() < 400)
            text += "a \xC3\xA9" "b\n\xE4\xB8\xAD\"q\" \xF0\x9F\x8E\xB9";
        return text;
    }();
    const std::string ascii(400, 'a');
    const auto listed = [](const juce::StringArray& array)
    {
        std::string text;
        for (const juce::String& item : array)
        {
            EXPECT_TRUE(nrv::text::IsValidUtf8(item.toStdString())) << item;
            text += "[" + item.toStdString() + "]";
        }
        return text;
    };
    const auto hold = [&listed](const std::string& bytes, const std::string& separators)
    {
        const auto exact = Exactly(bytes, true);
        const auto breaks = Exactly(separators, true);
        const juce::String made(Gated(bytes)), madeBreaks(Gated(separators));
        using Ref = juce::StringRef;
        SCOPED_TRACE("\"" + bytes + "\" at \"" + separators + "\"");
        EXPECT_EQ(listed(juce::StringArray::fromTokens(Ref(exact.get()), Ref(breaks.get()), "\"")),
                  listed(juce::StringArray::fromTokens(made, madeBreaks, "\"")));
        EXPECT_EQ(listed(juce::StringArray::fromTokens(Ref(exact.get()), true)), listed(juce::StringArray::fromTokens(made, true)));
        EXPECT_EQ(listed(juce::StringArray::fromTokens(Ref(exact.get()), " ", Ref(breaks.get()))),
                  listed(juce::StringArray::fromTokens(made, " ", madeBreaks)));
        EXPECT_EQ(listed(juce::StringArray::fromLines(Ref(exact.get()))), listed(juce::StringArray::fromLines(made)));
        const juce::StringArray parts{"a", "\xC3\xA9", "", "b"};
        const std::string joined = parts.joinIntoString(Ref(breaks.get())).toStdString();
        EXPECT_EQ(joined, parts.joinIntoString(madeBreaks).toStdString());
        EXPECT_TRUE(nrv::text::IsValidUtf8(joined)) << joined;
    };
    ForEachCheck([&] {
        hold("ab\x80\x80\xA0z", " ");
        for (const char* shape : shapes)
            for (const std::string* padding : {&ascii, &letters})
                for (const std::size_t offset : {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257, 319, 320, 321})
                {
                    const std::string before = padding->substr(0, offset);
                    hold(before + shape + " z", " ");
                    hold(before + shape, std::string(" ") + shape);
                    hold(before + shape + *padding, "\n" + before.substr(0, 3) + shape);
                }
    });
}
