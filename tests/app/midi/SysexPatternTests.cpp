/*
 * Tables of inputs and expected results pin down text helpers for MIDI system exclusive data:
 * wildcard matching of hex text, writing a four-byte firmware version through a format, reading
 * one back from text, and printing bytes as hex. The table loops use EXPECT and print the row's
 * inputs, so one failing row does not hide the rows after it. The reading test ends by feeding its
 * result to the writer, since both must agree on what the format's placeholders mean.
 */
#include "app/midi/SysexPattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace
{
struct PatternCase
{
    const char* text;
    const char* pattern;
    // Applies to characters outside brackets only: "00[A]2" refuses "00a2" even with this set.
    bool ignoreCase;
    bool expected;
};
} // namespace

TEST(MatchSysexPattern, Table)
{
    const PatternCase cases[] = {
        {"f07e010602", "f07e??0602", true, true},
        {"F07E010602", "f07e??0602", true, true},
        {"F07E010602", "f07e??0602", false, false},
        {"f07e0106", "f07e??0602", true, false},
        {"f07e0106020000", "f07e??0602", true, false}, // anchored at the end
        {"f07e7f060200317c01020304050607f7", "f07e??060200317c0102*f7", true, true},
        {"f07e7f060200317c01030304050607f7", "f07e??060200317c0102*f7", true, false},
        {"", "*", true, true},
        {"", "", true, true},
        {"ab", "", true, false},
        {"ab", "a", true, false},
        {"a*b", "a?b", true, true},
        {"axxxb", "a*b", true, true},
        {"ab", "a*?b", true, false},
        // Bracket sets: one character of the list, compared exactly, no ranges.
        {"0012", "00[12]2", true, true},
        {"0022", "00[12]2", true, true},
        {"0032", "00[12]2", true, false},
        {"00a2", "00[A]2", true, false},
        {"00A2", "00[A]2", true, true},
        {"00-2", "00[a-c]2", true, true},
        {"00b2", "00[a-c]2", true, false},
        {"0a1b", "0[a]1[b]", true, true},
        {"0a1c", "0[a]1[b]", true, false},
        {"0a1b33", "0[a]1[b]*", true, true},
        {"0b", "?[ab]", true, true},
        {"x0", "x[01", true, false}, // a set that never closes matches nothing
        {"x0", "x]0[1", true, false},
        {"x]01", "x]0[1]", true, true}, // a "]" before the "[" is an ordinary character
        {"00", "00[12]", true, false},  // the text ends where the set needs a character
        {"0", "00[12]", true, false},
        {"", "[", true, false},
        {"", "[]", true, false},
    };
    for (const PatternCase& c : cases)
        EXPECT_EQ(MatchSysexPattern(c.text, c.pattern, c.ignoreCase), c.expected)
            << "text \"" << c.text << "\" pattern \"" << c.pattern << "\"";
}

TEST(MatchSysexPattern, LongStarRunsStayCheap)
{
    // With 4000 candidates for each of the eight "*a" steps, a matcher that tried every split
    // would practically never finish on the pattern ending in "c". No time limit is asserted; a
    // costly matcher shows up as a test that hangs.
    const juce::String text = juce::String::repeatedString("a", 4000) + "b";
    EXPECT_FALSE(MatchSysexPattern(text, "*a*a*a*a*a*a*a*a*c", true));
    EXPECT_TRUE(MatchSysexPattern(text, "*a*a*a*a*a*a*a*a*b", true));
}

TEST(FormatFirmwareVersion, Table)
{
    // Each row formats the bytes 1, 4, 0, 0. "$2" writes a zero byte as "0" but "$n2" writes
    // nothing for it, an index past 3 writes nothing, and an unfinished "$" or "$n" at the end is
    // dropped. In "$$1" the second "$" is the non-digit that reads byte 0, and the "1" after it is
    // plain text, giving "11".
    const std::pair<const char*, const char*> with1400[] = {
        {"$0.$1.$2", "1.4.0"},
        {"$0.$1.$n2", "1.4."},
        {"V$0$5", "V1"},
        {"$0.$1$", "1.4"},
        {"$0.$1$n", "1.4"},
        {"no fields", "no fields"},
        {"", ""},
        {"$x-$1", "1-4"}, // a non-digit reads byte 0
        {"$$1", "11"},
        {"$n0$n1", "14"},
    };
    for (const auto& [format, expected] : with1400)
        EXPECT_EQ(nrv::FormatFirmwareVersion(format, {1, 4, 0, 0}), expected) << format;

    EXPECT_EQ(nrv::FormatFirmwareVersion("$0.$1.$2.$3", {1, 2, 3, 4}), "1.2.3.4");
    EXPECT_EQ(nrv::FormatFirmwareVersion("$0.$1.$n3", {1, 2, 3, 0}), "1.2.");
    EXPECT_EQ(nrv::FormatFirmwareVersion("$4", {1, 2, 3, 4}), "");
    EXPECT_EQ(nrv::FormatFirmwareVersion("$3.$0", {255, 0, 0, 10}), "10.255");
}

TEST(ReadFirmwareVersion, ReadsTheBytesBackThroughTheFormat)
{
    using Version = std::array<std::uint8_t, 4>;
    // Bytes the format does not name come back as 0, and a number too large for a byte is held at
    // 255. A plain field needs at least one digit, whereas "$n2" reads missing digits as 0. A
    // field named twice must carry the same number both times, so "$0.$0" reads "2.2" but not
    // "1.2".
    const std::tuple<const char*, const char*, std::optional<Version>> cases[] = {
        {"V$0.$1", "V1.2", Version{1, 2, 0, 0}},
        {"$0.$1.$2", "3.0.12", Version{3, 0, 12, 0}},
        {"$0.$1.$2.$3", "1.2.0.0", Version{1, 2, 0, 0}},
        {"$3.$0", "10.255", Version{255, 0, 0, 10}},
        {"$0.$1.$n2", "1.4.", Version{1, 4, 0, 0}},
        {"$0.$1.$n2", "1.4.7", Version{1, 4, 7, 0}},
        {"rev $0-$1", "rev 12-3", Version{12, 3, 0, 0}},
        {"$0.$1", "1.999", Version{1, 255, 0, 0}},
        {"$0.$0", "2.2", Version{2, 0, 0, 0}},
        {"V$0$5", "V1", Version{1, 0, 0, 0}},
        {"$0.$1$", "1.4", Version{1, 4, 0, 0}},
        // Texts the format does not describe.
        {"V$0.$1", "1.2", std::nullopt},
        {"$0.$1", "V1.2", std::nullopt},
        {"$0.$1", "1.", std::nullopt},
        {"$0.$1", "1.2.3", std::nullopt},
        {"$0.$0", "1.2", std::nullopt},
        {"", "1.2", std::nullopt},
    };
    for (const auto& [format, text, expected] : cases)
        EXPECT_EQ(nrv::ReadFirmwareVersion(format, text), expected) << format << " / " << text;
    // What is read is written back as the same text.
    EXPECT_EQ(nrv::FormatFirmwareVersion("V$0.$1", *nrv::ReadFirmwareVersion("V$0.$1", "V1.2")), "V1.2");
}

TEST(Hex, BytesAsLowerCaseDigitPairs)
{
    EXPECT_EQ(nrv::ByteToHex(5), "05");
    EXPECT_EQ(nrv::ByteToHex(171), "ab");
    EXPECT_EQ(nrv::ByteToHex(0), "00");
    EXPECT_EQ(nrv::ByteToHex(255), "ff");
    const std::uint8_t request[] = {0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7};
    EXPECT_EQ(nrv::BytesToHex(request, sizeof(request)), "f07e7f0601f7");
    // A length of zero gives empty text even though the pointer is valid.
    EXPECT_EQ(nrv::BytesToHex(request, 0), "");
}
