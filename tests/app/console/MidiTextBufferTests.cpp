/*
 * Tests the row store behind the console without a window: messages go in with a width in
 * characters, are cut into rows and land in a ring of fixed capacity. The tests read the rows back
 * along with the selection and the copy texts made from it. The checks rest on one piece of
 * arithmetic: the first row of a message starts with a four-character prefix, each byte takes four
 * characters in hex and in decimal, and the kind text follows after a five-character separator.
 * Carets are pairs of row and column, so they must move when the ring drops its oldest row.
 */
#include "app/console/MidiTextBuffer.h"
#include "app/shell/Look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using Buffer = nrv::MidiConsole::MidiTextBuffer;
using Line = nrv::MidiConsole::MidiTextLine;
using Caret = Buffer::Caret;

namespace
{
// Bytes 0, 1, 2 and so on, wrapping after 255. As neighbours differ, a byte lost, doubled or moved
// at a row break shows up in the comparison.
std::vector<std::uint8_t> Counting(int count)
{
    std::vector<std::uint8_t> bytes(static_cast<size_t>(count));
    std::iota(bytes.begin(), bytes.end(), std::uint8_t(0));
    return bytes;
}

// Makes a line from its parts without a MIDI message, so byte counts and kind texts can be
// combined freely. An empty byte list is allowed and gives a line of text alone.
Line MakeLine(const std::vector<std::uint8_t>& bytes, const juce::String& kind = "Sysex", bool isInput = true)
{
    return Line(bytes.data(), static_cast<int>(bytes.size()), kind, nrv::Look::consoleDefaultColourId, isInput);
}

// A SysEx message of `total` bytes, F0 and F7 included.
juce::MidiMessage Sysex(int total)
{
    // The body counts up from 0, so Sysex(100) is F0, 00 to 61, F7. Up to a total of 130 the body
    // stays within the seven bits of MIDI data.
    const auto inner = Counting(total - 2);
    return juce::MidiMessage::createSysExMessage(inner.data(), total - 2);
}

// The bytes on each row, oldest row first. A 0 marks a row that holds nothing but kind text.
std::vector<int> RowByteCounts(const Buffer& buffer)
{
    std::vector<int> counts;
    for (int i = 0; i < buffer.GetLineCount(); ++i)
        counts.push_back(static_cast<int>(buffer.GetLine(i).mBytes.size()));
    return counts;
}

// Just the piece of kind text each row carries, without prefix or bytes; it is empty on rows
// filled with bytes.
juce::StringArray RowTexts(const Buffer& buffer)
{
    juce::StringArray texts;
    for (int i = 0; i < buffer.GetLineCount(); ++i)
        texts.add(buffer.GetLine(i).mText);
    return texts;
}

// Adds `count` one-row messages, each with its number as the kind text.
void AddNumbered(Buffer& buffer, int from, int count)
{
    for (int i = from; i < from + count; ++i)
    {
        const std::uint8_t byte = static_cast<std::uint8_t>(i);
        // A width of 100 leaves room to spare, so one call adds one row. Its text is "  |  " and
        // the number, which tells later which rows the ring has dropped.
        buffer.AddLine(Line(&byte, 1, juce::String(i), 0, false), 100);
    }
}
} // namespace

TEST(MidiTextBuffer, RowsAreCutToTheWidth)
{
    const juce::String noteKind = "Ch 1 Note On  C3";
    const juce::String longWord = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // At width 100 the first row holds (100 - 4) / 4 = 24 bytes and the following ones, which have
    // no prefix, 25. So 100 bytes need 24 + 3 * 25 = 99 and a fifth row for the last, where the
    // text fits beside it. With 99 bytes the fourth row is exactly full and the text gets a row
    // without bytes.
    const struct
    {
        const char* what;
        int bytes;
        juce::String kind;
        // In characters, not pixels. However small it is, a row takes at least one byte or one
        // character, so the cutting comes to an end: at width 0 three bytes and a text of ten
        // characters make 13 rows.
        int width;
        // The last-blank case at width 24: prefix and three bytes use 16, leaving 8 characters.
        // The blank after "Ch" is the last that fits, and it goes to the next row, so no character
        // is lost. A blank that begins a row is no place to cut, as the row would stay empty.
        std::vector<int> rowBytes;
        juce::StringArray rowTexts; // empty: not checked
    } cases[] = {
        {"three bytes, wide", 3, noteKind, 100, {3}, {"  |  " + noteKind}},
        {"100-byte SysEx at 100", 100, "Sysex", 100, {24, 25, 25, 25, 1}, {"", "", "", "", "  |  Sysex"}},
        {"kind text moves to a row of its own", 99, "Sysex", 100, {24, 25, 25, 25, 0}, {"", "", "", "", "  |  Sysex"}},
        {"kind text split at the last blank that fits", 3, noteKind, 24, {3, 0}, {"  |  Ch", " 1 Note On  C3"}},
        {"no blank fits: cut at the row's end",
         1,
         longWord,
         12,
         {1, 0, 0, 0},
         {"  | ", " ABCDEFGHIJK", "LMNOPQRSTUVW", "XYZ"}},
        {"narrower than prefix and one byte", 3, noteKind, 5, {1, 1, 1, 0, 0, 0, 0, 0}, {}},
        {"zero width counts as one", 3, "Ch 0 ", 0, {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"negative width counts as one", 2, "X", -40, {1, 1, 0, 0, 0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Buffer buffer(1000);
        const auto bytes = Counting(c.bytes);
        // AddLine returns the length of the longest row it made, which is compared with the rows
        // actually stored.
        const int longest = buffer.AddLine(MakeLine(bytes, c.kind), c.width);
        EXPECT_EQ(RowByteCounts(buffer), c.rowBytes);
        int longestStored = 0;
        for (int i = 0; i < buffer.GetLineCount(); ++i)
            longestStored = std::max(longestStored, buffer.GetLineLength(i));
        EXPECT_EQ(longest, longestStored);

        // The line given by its parts, into a full ring whose rows all held text, gives the same rows.
        Buffer reused(buffer.GetLineCount());
        // One line more than the capacity makes the ring wrap, so the rows tested next reuse slots
        // that held text and do not begin at the first slot. Leftovers of an older row would show
        // up in the comparisons.
        for (int i = 0; i < reused.GetCapacity() + 1; ++i)
            reused.AddLine(MakeLine({}, "text of an older row"), 1000);
        // This overload takes the text with its separator already in place, whereas a Line built
        // from a kind adds the separator itself.
        EXPECT_EQ(
            reused.AddLine(bytes.data(), c.bytes, "  |  " + c.kind, nrv::Look::consoleDefaultColourId, true, c.width),
            longest);
        EXPECT_EQ(RowByteCounts(reused), c.rowBytes);
        EXPECT_EQ(RowTexts(reused), RowTexts(buffer));
        for (int i = 0; i < reused.GetLineCount(); ++i)
            EXPECT_EQ(reused.GetLine(i).mIsFirstRow, i == 0);
        if (!c.rowTexts.isEmpty())
        {
            EXPECT_EQ(RowTexts(buffer), c.rowTexts);
        }

        // Every byte and character arrives once, in order; only the first row is marked first.
        std::vector<std::uint8_t> joinedBytes;
        // Joining the pieces checks the cases without listed row texts too: whatever the cuts, the
        // rows together must give back the whole message.
        juce::String joinedText;
        for (int i = 0; i < buffer.GetLineCount(); ++i)
        {
            const auto& row = buffer.GetLine(i);
            EXPECT_EQ(row.mIsFirstRow, i == 0);
            joinedBytes.insert(joinedBytes.end(), row.mBytes.begin(), row.mBytes.end());
            joinedText << row.mText;
        }
        EXPECT_EQ(joinedBytes, bytes);
        EXPECT_EQ(joinedText, "  |  " + c.kind);
    }
}

TEST(MidiTextBuffer, RowTextInBothDisplayModes)
{
    Buffer buffer(10);
    const auto message = juce::MidiMessage::noteOn(1, 60, std::uint8_t(100));
    buffer.AddLine(Line::FromMessage(message, false), 200);
    buffer.AddLine(Line::FromMessage(juce::MidiMessage(0xF8), true), 200);
    ASSERT_EQ(buffer.GetLineCount(), 2);

    const auto& row = buffer.GetLine(0);
    EXPECT_EQ(row.GetText(true), "Out:  90  3C  64  |  Ch 1 Note On  C3");
    // Decimal numbers are padded to the same four characters as hex ones. A row keeps its length
    // when the display mode changes, so caret columns stay valid.
    EXPECT_EQ(row.GetText(false), "Out: 144  60 100  |  Ch 1 Note On  C3");
    // The bytes alone, without the "Out:" prefix and the kind text.
    EXPECT_EQ(row.GetMidiText(true), "  90  3C  64");
    EXPECT_EQ(row.GetMidiText(false), " 144  60 100");
    EXPECT_EQ(buffer.GetLine(1).GetText(true), " In:  F8  |  Ch 0 ");
    EXPECT_EQ(buffer.GetLine(1).GetText(false), " In: 248  |  Ch 0 ");
    for (int i = 0; i < 2; ++i)
        for (const bool hex : {true, false})
            EXPECT_EQ(buffer.GetLine(i).GetText(hex).length(), buffer.GetLine(i).GetLength());
}

TEST(MidiTextBuffer, KindTexts)
{
    using nrv::Look;
    const auto mmc = [](int command)
    {
        const std::uint8_t data[] = {0x7F, 0x7F, 0x06, static_cast<std::uint8_t>(command)};
        return juce::MidiMessage::createSysExMessage(data, 4);
    };
    // The MMC header without a command byte. It has to be listed as plain SysEx, since there is no
    // command to read.
    const std::uint8_t shortMmc[] = {0x7F, 0x7F, 0x06};
    // A note-on with velocity 0 counts as a note-off, in text and colour. Messages without a
    // channel, such as F8, report channel 0, and note 60 is named C3, which puts note 0 at C-2.
    const struct
    {
        juce::MidiMessage message;
        const char* text;
        int colour;
        bool mmc;
    } cases[] = {
        {juce::MidiMessage::noteOn(1, 60, std::uint8_t(100)), "Ch 1 Note On  C3", Look::consoleNoteOnColourId, false},
        {juce::MidiMessage::noteOn(1, 60, std::uint8_t(0)), "Ch 1 Note Off C3", Look::consoleNoteOffColourId, false},
        {juce::MidiMessage::noteOff(2, 0, std::uint8_t(64)), "Ch 2 Note Off C-2", Look::consoleNoteOffColourId, false},
        {juce::MidiMessage::controllerEvent(10, 7, 100), "Ch 10 CC 7 - Channel Volume", Look::consoleControllerColourId,
         false},
        {juce::MidiMessage::pitchWheel(3, 8192), "Ch 3 Pitch bend", Look::consolePitchBendColourId, false},
        {juce::MidiMessage::aftertouchChange(1, 127, 5), "Ch 1 Aftertouch G8", Look::consoleAftertouchColourId, false},
        {juce::MidiMessage::channelPressureChange(16, 5), "Ch 16 Channel Aftertouch",
         Look::consoleChannelPressureColourId, false},
        {juce::MidiMessage::programChange(2, 5), "Ch 2 ", Look::consoleDefaultColourId, false},
        {juce::MidiMessage(0xF8), "Ch 0 ", Look::consoleDefaultColourId, false},
        {Sysex(10), "Sysex", Look::consoleDefaultColourId, false},
        {juce::MidiMessage::createSysExMessage(shortMmc, 3), "Sysex", Look::consoleDefaultColourId, false},
        {mmc(2), "MMC Play", Look::consoleMmcColourId, true},
        {mmc(1), "MMC Stop", Look::consoleMmcColourId, true},
        {mmc(12), "MMC inList Reset", Look::consoleMmcColourId, true},
        // Outside the named commands: listed by number, never read past the table.
        {mmc(0), "MMC 0", Look::consoleMmcColourId, true},
        {mmc(13), "MMC 13", Look::consoleMmcColourId, true},
        {mmc(0x7F), "MMC 127", Look::consoleMmcColourId, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto kind = nrv::MidiConsole::DescribeMessage(c.message);
        EXPECT_EQ(kind.text, c.text);
        EXPECT_EQ(kind.colourId, c.colour);
        EXPECT_EQ(kind.isMmc, c.mmc);
        // MMC messages are SysEx as well, so both flags are set for them; the console's SysEx
        // filter needs isMmc to let them through.
        EXPECT_EQ(kind.isSysex, c.message.isSysEx());
    }
}

TEST(MidiTextBuffer, CapacityFromTheSetting)
{
    // Leading blanks and a plus sign are accepted and reading stops at the first character that is
    // no digit, so "12abc" gives 12. Results below 1 become the default 10000 and those above
    // 1000000 are cut to that limit, even with more digits than a 64-bit integer holds.
    const struct
    {
        const char* value;
        int capacity;
    } cases[] = {
        {"", 10000},
        {"abc", 10000},
        {"0", 10000},
        {"-5", 10000},
        {"-99999999999", 10000},
        {"+", 10000},
        {" \t 250", 250},
        {"+7", 7},
        {"12abc", 12},
        {"1", 1},
        {"1000000", 1000000},
        {"1000001", 1000000},
        {"99999999999999999999999", 1000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Buffer::CapacityFromSetting(c.value), c.capacity) << '"' << c.value << '"';
}

TEST(MidiTextBuffer, FullRingDropsTheOldestRowAndTheSelectionFollowsItsText)
{
    Buffer buffer(5);
    AddNumbered(buffer, 0, 3);
    // Rows 1 and 2 are selected, so the next drops first shift the selection, then cut into it and
    // finally remove it.
    buffer.SetSelection({1, 2}, {2, 3});
    AddNumbered(buffer, 3, 2); // exactly full: nothing drops, nothing moves
    EXPECT_EQ(buffer.GetLineCount(), 5);
    EXPECT_EQ(buffer.GetLine(0).mText, "  |  0");
    EXPECT_EQ(buffer.GetSelectionStart(), (Caret{1, 2}));
    EXPECT_EQ(buffer.GetSelectionEnd(), (Caret{2, 3}));
    // Kept to show that the carets move with the rows: after the next drop the row numbers differ
    // but the selected text must not.
    const auto selected = buffer.GetSelectedText();

    AddNumbered(buffer, 5, 1);
    EXPECT_EQ(buffer.GetLineCount(), 5);
    EXPECT_EQ(buffer.GetLine(0).mText, "  |  1");
    EXPECT_EQ(buffer.GetLine(4).mText, "  |  5");
    EXPECT_EQ(buffer.GetSelectionStart(), (Caret{0, 2}));
    EXPECT_EQ(buffer.GetSelectionEnd(), (Caret{1, 3}));
    EXPECT_EQ(buffer.GetSelectedText(), selected);

    // The start's row goes: it moves to row 0, column 0; the end stays on its text.
    AddNumbered(buffer, 6, 1);
    EXPECT_EQ(buffer.GetSelectionStart(), (Caret{0, 0}));
    EXPECT_EQ(buffer.GetSelectionEnd(), (Caret{0, 3}));

    // Both rows gone: the selection is empty again and the caret follows the newest row.
    AddNumbered(buffer, 7, 1);
    EXPECT_TRUE(buffer.IsSelectionEmpty());
    // Once empty, the selection is a plain caret again and goes to the start of the newest row,
    // index 4 in a ring of five.
    EXPECT_EQ(buffer.GetSelectionStart(), (Caret{4, 0}));
}

TEST(MidiTextBuffer, MessageLongerThanTheRingKeepsItsLastRows)
{
    Buffer buffer(3);
    buffer.AddLine(Line::FromMessage(Sysex(100), true), 100);
    // The message makes rows of 24, 25, 25, 25 and 1 bytes. Its own first two rows are pushed out
    // by the later ones, so the row with the prefix is gone.
    EXPECT_EQ(RowByteCounts(buffer), (std::vector<int>{25, 25, 1}));
    EXPECT_EQ(buffer.GetLine(2).mText, "  |  Sysex");
    EXPECT_EQ(buffer.GetSelectionStart(), (Caret{2, 0}));
}

TEST(MidiTextBuffer, CaretFollowsTheNewestRowOnlyWhileTheSelectionIsEmpty)
{
    Buffer buffer(100);
    AddNumbered(buffer, 0, 3);
    EXPECT_EQ(buffer.GetSelectionStart(), (Caret{2, 0}));
    buffer.SetSelection({0, 1}, {1, 2});
    AddNumbered(buffer, 3, 2);
    EXPECT_EQ(buffer.GetSelectionStart(), (Caret{0, 1}));
    EXPECT_EQ(buffer.GetSelectionEnd(), (Caret{1, 2}));

    // Clear drops the selection too; if it stayed, the caret would not follow the message added
    // next.
    buffer.Clear();
    EXPECT_EQ(buffer.GetLineCount(), 0);
    buffer.AddLine(Line::FromMessage(juce::MidiMessage(0xFA), true), 100);
    EXPECT_EQ(buffer.GetLineCount(), 1);
    EXPECT_EQ(buffer.GetSelectionStart(), (Caret{0, 0}));
    EXPECT_TRUE(buffer.IsSelectionEmpty());
}

TEST(MidiTextBuffer, CopyTexts)
{
    Buffer buffer(100);
    buffer.AddLine(Line::FromMessage(juce::MidiMessage::noteOn(1, 60, std::uint8_t(100)), false), 100);
    buffer.AddLine(Line::FromMessage(Sysex(100), true), 100); // rows 1 to 5
    buffer.AddLine(Line::FromMessage(juce::MidiMessage::noteOff(1, 60, std::uint8_t(0)), true), 100);
    ASSERT_EQ(buffer.GetLineCount(), 7);

    // Empty selection: "Copy" copies nothing, the two others the caret's row.
    EXPECT_EQ(buffer.GetSelectedText(), "");
    // The caret has followed the newest row, so the note-off added last is the one copied.
    EXPECT_EQ(buffer.GetSelectedLinesText(), " In:  80  3C  00  |  Ch 1 Note Off C3\n");
    EXPECT_EQ(buffer.GetSelectedMidiText(), "  80  3C  00");

    buffer.SelectAll();
    EXPECT_EQ(buffer.GetSelectionEnd(), (Caret{6, buffer.GetLine(6).GetLength()}));
    // Rows of one message are joined into one line, so seven rows give three lines, and the SysEx
    // line has 100 * 4 = 400 characters.
    const auto lines = juce::StringArray::fromLines(buffer.GetSelectedMidiText());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "  90  3C  64");
    EXPECT_EQ(lines[1].length(), 400);
    EXPECT_TRUE(lines[1].startsWith("  F0  00  01")) << lines[1];
    EXPECT_TRUE(lines[1].endsWith("  61  F7")) << lines[1];
    EXPECT_EQ(lines[2], "  80  3C  00");

    const auto whole = buffer.GetSelectedLinesText();
    EXPECT_EQ(whole.retainCharacters("\n").length(), 7); // seven rows, each ending in "\n"
    EXPECT_TRUE(whole.endsWith("Note Off C3\n"));

    // Column 4 skips "Out:" on row 0, and column 8 on row 1 ends after " In:" and the first byte.
    buffer.SetSelection({0, 4}, {1, 8});
    EXPECT_EQ(buffer.GetSelectedText(), "  90  3C  64  |  Ch 1 Note On  C3\n In:  F0");
    buffer.SetHexDisplay(false);
    EXPECT_EQ(buffer.GetSelectedText(), " 144  60 100  |  Ch 1 Note On  C3\n In: 240");
    // MIDI text ignores the columns and takes whole rows, but just the rows selected: row 1 holds
    // F0 and the bytes 0 to 22, 24 in all, and the rest of the message is left out.
    EXPECT_EQ(buffer.GetSelectedMidiText(), " 144  60 100\n 240   0   1   2   3   4   5   6   7   8   9  10  11  12  "
                                            "13  14  15  16  17  18  19  20  21  22");
}

TEST(MidiTextBuffer, PointerPositionsAndSelectionMoves)
{
    Buffer buffer(100);
    EXPECT_EQ(buffer.PositionToCaret(500, 500, 17, 8.0f), (Caret{0, 0}));
    AddNumbered(buffer, 0, 3); // rows of length 4 + 4 + 6 = 14
    EXPECT_EQ(buffer.PositionToCaret(-30, -30, 17, 8.0f), (Caret{0, 0}));
    // Row 18 / 17 = 1 and column 17 / 8 = 2. Points outside the text are brought to the nearest
    // row and column, and an empty buffer gives row 0, column 0.
    EXPECT_EQ(buffer.PositionToCaret(17, 18, 17, 8.0f), (Caret{1, 2}));
    EXPECT_EQ(buffer.PositionToCaret(5000, 5000, 17, 8.0f), (Caret{2, 14}));

    // A press collapses, a drag moves the end; dragging above the start swaps the ends.
    buffer.SetActiveEnd(Buffer::collapse);
    // The first point sets both ends, and from then on the second end is the one that moves.
    buffer.SetSelectionPoint({1, 5});
    buffer.SetSelectionPoint({2, 3});
    EXPECT_EQ(buffer.GetSelectionStart(), (Caret{1, 5}));
    EXPECT_EQ(buffer.GetSelectionEnd(), (Caret{2, 3}));
    // The point passes the fixed end {1, 5}, which becomes the selection's end, and the moving one
    // is now the start. Without the swap start would lie after end.
    buffer.SetSelectionPoint({0, 2});
    EXPECT_EQ(buffer.GetSelectionStart(), (Caret{0, 2}));
    EXPECT_EQ(buffer.GetSelectionEnd(), (Caret{1, 5}));
    EXPECT_EQ(buffer.GetActiveEnd(), Buffer::startEnd);

    // Shift on the row holding both ends compares columns; a tie moves the start.
    const struct
    {
        Caret click;
        Caret start, end;
    } shiftCases[] = {
        {{1, 9}, {1, 2}, {1, 9}},  // nearer the end
        {{1, 3}, {1, 3}, {1, 10}}, // nearer the start
        {{1, 6}, {1, 6}, {1, 10}}, // tie: the start moves
        {{0, 1}, {0, 1}, {1, 10}}, // one row from both: columns from the row's ends
    };
    for (const auto& c : shiftCases)
    {
        // Set anew for each case, since the case before moved one of the ends. From columns 2 and
        // 10, column 9 is 7 and 1 away, so the end moves; column 6 is 4 away from both.
        buffer.SetSelection({1, 2}, {1, 10});
        buffer.SetActiveEnd(Buffer::nearerEnd);
        buffer.SetSelectionPoint(c.click);
        EXPECT_EQ(buffer.GetSelectionStart(), c.start) << c.click.column;
        EXPECT_EQ(buffer.GetSelectionEnd(), c.end) << c.click.column;
    }

    buffer.SetSelection({0, 2}, {1, 3});
    // The start belongs to the selection and the end does not, as in a half-open range.
    EXPECT_TRUE(buffer.IsInsideSelection({0, 2}));
    EXPECT_TRUE(buffer.IsInsideSelection({1, 2}));
    EXPECT_FALSE(buffer.IsInsideSelection({1, 3}));
    EXPECT_FALSE(buffer.IsInsideSelection({0, 1}));

    buffer.Clear();
    // With no rows there is no last row to take the end from, so both ends stay at row 0, column
    // 0.
    buffer.SelectAll();
    EXPECT_TRUE(buffer.IsSelectionEmpty());
    EXPECT_EQ(buffer.GetSelectionStart(), (Caret{0, 0}));
}
