/*
 * Keeps the console's rows in a ring of limited size, cuts messages into rows, and holds the
 * selection and the texts copied from it. Both AddLine forms go through AddRows, which takes each
 * row from PushRow; once the ring is full, that drops the oldest row and shifts the selection with
 * it. Line numbers therefore count from the oldest row kept, not from a slot in mLines. The copy
 * functions share SelectedRows for their range and read the rows in the current hexadecimal or
 * decimal display.
 */
#include "app/console/MidiTextBuffer.h"

#include <cstdint>
#include <cstdlib>

namespace nrv
{
// Reads leading digits and ignores what follows: " +500 rows" gives 500, while "-5", "0" and
// "rows" give the default. A number above the maximum gives the maximum.
int MidiConsole::MidiTextBuffer::CapacityFromSetting(const juce::String& value)
{
    const auto trimmed = value.trimStart();
    auto text = trimmed.getCharPointer();
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = (text.getAndAdvance() == '-');
    if (!juce::CharacterFunctions::isDigit(*text))
        return kDefaultCapacity;
    std::int64_t number = 0;
    while (juce::CharacterFunctions::isDigit(*text))
    {
        number = number * 10 + (text.getAndAdvance() - '0');
        if (number > kMaximumCapacity)
            break; // no need to read further, and no overflow
    }
    if (negative || number <= 0)
        return kDefaultCapacity;
    return static_cast<int>(juce::jmin<std::int64_t>(number, kMaximumCapacity));
}

// At least one row, so the ring's modulo never divides by zero.
MidiConsole::MidiTextBuffer::MidiTextBuffer(int capacity)
    : mCapacity(juce::jlimit(1, kMaximumCapacity, capacity))
{
}

// The index must name a kept row. With a capacity of 4 and mFirstLine at 3, index 2 is slot (3 +
// 2) % 4 = 1.
const MidiConsole::MidiTextLine& MidiConsole::MidiTextBuffer::GetLine(int index) const
{
    jassert(index >= 0 && index < mLineCount);
    return mLines[static_cast<size_t>((mFirstLine + index) % GetCapacity())];
}

int MidiConsole::MidiTextBuffer::GetLineLength(int index) const
{
    return index >= 0 && index < mLineCount ? GetLine(index).GetLength() : 0;
}

// Passes on mIsFirstRow, so a continuation row stays one. The bytes are read while rows are
// pushed, so the line must not be one of this buffer's own.
int MidiConsole::MidiTextBuffer::AddLine(const MidiTextLine& line, int charsPerRow)
{
    return AddRows(line.mBytes.data(), line.mBytes.size(), line.mText, line.mColourId, line.mIsInput, line.mIsFirstRow,
                   charsPerRow);
}

int MidiConsole::MidiTextBuffer::AddLine(const std::uint8_t* bytes, int count, const juce::String& text, int colourId,
                                         bool isInput, int charsPerRow)
{
    return AddRows(bytes, static_cast<size_t>(juce::jmax(0, count)), text, colourId, isInput, true, charsPerRow);
}

// Stores all bytes first, four columns each, then the text, and returns the widest row in columns.
// At 20 columns, six bytes fill a first row with four (16 columns plus the 4 held back); the next
// row takes two and has 12 columns left for text.
int MidiConsole::MidiTextBuffer::AddRows(const std::uint8_t* bytes, size_t count, juce::String text, int colourId,
                                         bool isInput, bool firstRow, int charsPerRow)
{
    // Under one character a row could take no text and the cutting would never end.
    const int width = juce::jmax(1, charsPerRow);
    int longest = 0;
    size_t offset = 0;
    while (offset < count || text.isNotEmpty())
    {
        // Used only within this pass: the next PushRow may move the rows in memory.
        auto& row = PushRow();
        row.mColourId = colourId;
        row.mIsInput = isInput;
        row.mIsFirstRow = firstRow;
        const int room = width - (firstRow ? 4 : 0);
        firstRow = false;

        // At least one byte while some remain, even when the room is under four columns; otherwise
        // offset would stand still and the loop would not end.
        const size_t taken = juce::jmin(count - offset, static_cast<size_t>(juce::jmax(1, room / 4)));
        row.mBytes.assign(bytes + offset, bytes + offset + taken);
        offset += taken;
        // A long message is mostly rows of bytes alone: they are stored without touching any text.
        if (row.mText.isNotEmpty())
            row.mText = juce::String();
        if (offset < count)
        {
            longest = juce::jmax(longest, 4 * static_cast<int>(taken) + (row.mIsFirstRow ? 4 : 0));
            continue;
        }

        // Negative when the one forced byte is wider than the room; the text then waits for the
        // next row.
        const int rest = room - 4 * static_cast<int>(taken);
        if (rest >= text.length())
        {
            row.mText = std::move(text);
            text = juce::String();
        }
        else
        {
            // Split at the last blank that fits, so a continuation begins with a blank.
            const int blank = rest >= 0 ? text.substring(0, rest + 1).lastIndexOfChar(' ') : -1;
            // With 8 columns left, " NOTE ON C3" is cut at the blank at index 8: this row gets "
            // NOTE ON", the next " C3".
            int cut = juce::jmax(0, blank);
            if (row.mBytes.empty() && cut == 0)
                cut = juce::jmax(1, rest); // a row of its own with no blank that fits: cut at the row's end
            row.mText = text.substring(0, cut);
            text = text.substring(cut);
        }
        longest = juce::jmax(longest, row.GetLength());
    }
    // A bare caret moves along to the newest row; a real selection stays where it is.
    if (IsSelectionEmpty())
        SetSelection({mLineCount - 1, 0}, {mLineCount - 1, 0});
    return longest;
}

// A reused row still holds its old content, so the caller must set every field.
MidiConsole::MidiTextLine& MidiConsole::MidiTextBuffer::PushRow()
{
    const int capacity = GetCapacity();
    if (mLineCount == capacity)
    {
        if (++mFirstLine == capacity)
            mFirstLine = 0;
        --mLineCount;
        // The selection stays on its text; an end whose row went moves to the top.
        auto moveUp = [](int& line, int& column)
        {
            if (--line < 0)
                line = column = 0;
        };
        moveUp(mSelStartLine, mSelStartColumn);
        moveUp(mSelEndLine, mSelEndColumn);
    }
    int slot = mFirstLine + mLineCount;
    if (slot >= capacity)
        slot -= capacity;
    // Slots are first filled in order, and mFirstLine leaves 0 only once the ring is full, so a
    // new slot is never past the end of mLines.
    ++mLineCount;
    // The rows are made as the first lap of the ring reaches them, then reused.
    if (static_cast<size_t>(slot) == mLines.size())
        return mLines.emplace_back();
    return mLines[static_cast<size_t>(slot)];
}

// The row objects stay in mLines for reuse; only the counts and the selection start over.
void MidiConsole::MidiTextBuffer::Clear()
{
    mFirstLine = 0;
    mLineCount = 0;
    mSelStartLine = mSelStartColumn = mSelEndLine = mSelEndColumn = 0;
    mActiveEnd = collapse;
}

void MidiConsole::MidiTextBuffer::SetSelection(Caret start, Caret end)
{
    mSelStartLine = start.line;
    mSelStartColumn = start.column;
    mSelEndLine = end.line;
    mSelEndColumn = end.column;
}

bool MidiConsole::MidiTextBuffer::IsSelectionEmpty() const
{
    return GetSelectionStart() == GetSelectionEnd();
}

// The end caret itself is outside, so an empty selection contains nothing.
bool MidiConsole::MidiTextBuffer::IsInsideSelection(Caret caret) const
{
    return !(caret < GetSelectionStart()) && caret < GetSelectionEnd();
}

// Places or extends the selection according to mActiveEnd, which then names the end that later
// points move.
void MidiConsole::MidiTextBuffer::SetSelectionPoint(Caret caret)
{
    if (mActiveEnd == collapse)
    {
        SetSelection(caret, caret);
        mActiveEnd = endEnd;
        return;
    }
    if (mActiveEnd == nearerEnd)
    {
        int toStart = std::abs(caret.line - mSelStartLine);
        int toEnd = std::abs(caret.line - mSelEndLine);
        // Equally far in lines: columns decide, as if the selection covered the caret's row from
        // its own start or end column, or from edge to edge. For columns 4 to 10 of one row, a
        // point at 8 is 4 from the start and 2 from the end, so the end moves. A tie moves the
        // start.
        if (toStart == toEnd)
        {
            const int startColumn = caret.line == mSelStartLine ? mSelStartColumn : 0;
            const int endColumn = caret.line == mSelEndLine ? mSelEndColumn : GetLineLength(caret.line);
            toStart = std::abs(caret.column - startColumn);
            toEnd = std::abs(caret.column - endColumn);
        }
        mActiveEnd = toStart > toEnd ? endEnd : startEnd;
    }
    if (mActiveEnd == endEnd)
        SetSelection(GetSelectionStart(), caret);
    else
        SetSelection(caret, GetSelectionEnd());

    // The moved end crossed the other: swapping keeps start before end, and the active end changes
    // so the same drag goes on. Columns 4 to 10 with the end dragged to 1 become 1 to 4.
    if (GetSelectionEnd() < GetSelectionStart())
    {
        SetSelection(GetSelectionEnd(), GetSelectionStart());
        mActiveEnd = mActiveEnd == startEnd ? endEnd : startEnd;
    }
}

void MidiConsole::MidiTextBuffer::SelectAll()
{
    if (mLineCount == 0)
        SetSelection({}, {});
    else
        SetSelection({0, 0}, {mLineCount - 1, GetLineLength(mLineCount - 1)});
}

MidiConsole::MidiTextBuffer::Caret MidiConsole::MidiTextBuffer::PositionToCaret(int x, int y, int lineHeight,
                                                                                float charWidth) const
{
    if (mLineCount == 0)
        return {};
    const int line = juce::jlimit(0, mLineCount - 1, y / juce::jmax(1, lineHeight));
    const int column = juce::jlimit(0, GetLineLength(line), static_cast<int>(x / juce::jmax(0.001f, charWidth)));
    return {line, column};
}

bool MidiConsole::MidiTextBuffer::SelectedRows(int& first, int& last) const
{
    first = juce::jmax(0, mSelStartLine);
    last = juce::jmin(mLineCount - 1, mSelEndLine);
    // False for an empty buffer, where last is -1. A bare caret still yields its own row.
    return first <= last;
}

juce::String MidiConsole::MidiTextBuffer::GetSelectedText() const
{
    int first = 0, last = 0;
    if (!SelectedRows(first, last))
        return {};
    // A stream grows its buffer ahead of what it holds; a juce::String grows by what each append
    // needs, and copies the whole text each time.
    juce::MemoryOutputStream text;
    for (int i = first; i <= last; ++i)
    {
        const auto& row = GetLine(i);
        // Only the first and last selected rows are cut at the selection's columns; rows between
        // are taken whole.
        const int from = i == mSelStartLine ? mSelStartColumn : 0;
        const int to = i == mSelEndLine ? mSelEndColumn : row.GetLength();
        if (i > first)
            text << "\n";
        text << row.GetText(mHexDisplay).substring(from, to);
    }
    return text.toUTF8();
}

// Takes whole rows whatever the columns, each ending in a line break, the last one too.
juce::String MidiConsole::MidiTextBuffer::GetSelectedLinesText() const
{
    int first = 0, last = 0;
    if (!SelectedRows(first, last))
        return {};
    juce::MemoryOutputStream text;
    for (int i = first; i <= last; ++i)
        text << GetLine(i).GetText(mHexDisplay) << "\n";
    return text.toUTF8();
}

juce::String MidiConsole::MidiTextBuffer::GetSelectedMidiText() const
{
    int first = 0, last = 0;
    if (!SelectedRows(first, last))
        return {};
    juce::MemoryOutputStream text;
    for (int i = first; i <= last; ++i)
    {
        const auto& row = GetLine(i);
        // Breaks only where another message begins, so one spread over several rows comes out as a
        // single line.
        if (i > first && row.mIsFirstRow)
            text << "\n";
        text << row.GetMidiText(mHexDisplay);
    }
    return text.toUTF8();
}
} // namespace nrv
