#include "app/console/MidiTextBuffer.h"

#include <cstdint>
#include <cstdlib>

namespace nrv
{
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

MidiConsole::MidiTextBuffer::MidiTextBuffer(int capacity)
    : mLines(static_cast<size_t>(juce::jlimit(1, kMaximumCapacity, capacity)))
{
}

const MidiConsole::MidiTextLine& MidiConsole::MidiTextBuffer::GetLine(int index) const
{
    jassert(index >= 0 && index < mLineCount);
    return mLines[static_cast<size_t>((mFirstLine + index) % GetCapacity())];
}

int MidiConsole::MidiTextBuffer::GetLineLength(int index) const
{
    return index >= 0 && index < mLineCount ? GetLine(index).GetLength() : 0;
}

void MidiConsole::MidiTextBuffer::AddLine(MidiTextLine line, int charsPerRow,
                                          const std::function<void(const MidiTextLine&)>& stored)
{
    // Under one character a row could take no text and the cutting would never end.
    const int width = juce::jmax(1, charsPerRow);
    size_t offset = 0;
    while (offset < line.mBytes.size() || line.mText.isNotEmpty())
    {
        auto& row = PushRow();
        TakeRow(line, offset, width, row);
        if (stored)
            stored(row);
    }
    if (IsSelectionEmpty())
        SetSelection({mLineCount - 1, 0}, {mLineCount - 1, 0});
}

void MidiConsole::MidiTextBuffer::TakeRow(MidiTextLine& line, size_t& offset, int charsPerRow, MidiTextLine& row)
{
    row.mColourId = line.mColourId;
    row.mIsInput = line.mIsInput;
    row.mIsFirstRow = line.mIsFirstRow;
    line.mIsFirstRow = false;

    const int room = charsPerRow - (row.mIsFirstRow ? 4 : 0);
    const size_t left = line.mBytes.size() - offset;
    const size_t count = juce::jmin(left, static_cast<size_t>(juce::jmax(1, room / 4)));
    const auto first = line.mBytes.begin() + static_cast<std::ptrdiff_t>(offset);
    row.mBytes.assign(first, first + static_cast<std::ptrdiff_t>(count));
    offset += count;
    row.mText = {};
    if (offset < line.mBytes.size())
        return;

    const int rest = room - 4 * static_cast<int>(count);
    const juce::String text = line.mText;
    if (rest >= text.length())
    {
        row.mText = text;
        line.mText = {};
        return;
    }
    // Split at the last blank that fits, so a continuation begins with a blank.
    const int blank = rest >= 0 ? text.substring(0, rest + 1).lastIndexOfChar(' ') : -1;
    int cut = juce::jmax(0, blank);
    if (row.mBytes.empty() && cut == 0)
        cut = juce::jmax(1, rest); // a row of its own with no blank that fits: cut at the row's end
    row.mText = text.substring(0, cut);
    line.mText = text.substring(cut);
}

MidiConsole::MidiTextLine& MidiConsole::MidiTextBuffer::PushRow()
{
    const int capacity = GetCapacity();
    if (mLineCount == capacity)
    {
        mFirstLine = (mFirstLine + 1) % capacity;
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
    auto& slot = mLines[static_cast<size_t>((mFirstLine + mLineCount) % capacity)];
    ++mLineCount;
    return slot;
}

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

bool MidiConsole::MidiTextBuffer::IsInsideSelection(Caret caret) const
{
    return !(caret < GetSelectionStart()) && caret < GetSelectionEnd();
}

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
    return first <= last;
}

juce::String MidiConsole::MidiTextBuffer::GetSelectedText() const
{
    int first = 0, last = 0;
    if (!SelectedRows(first, last))
        return {};
    juce::String text;
    for (int i = first; i <= last; ++i)
    {
        const auto& row = GetLine(i);
        const int from = i == mSelStartLine ? mSelStartColumn : 0;
        const int to = i == mSelEndLine ? mSelEndColumn : row.GetLength();
        if (i > first)
            text << "\n";
        text << row.GetText(mHexDisplay).substring(from, to);
    }
    return text;
}

juce::String MidiConsole::MidiTextBuffer::GetSelectedLinesText() const
{
    int first = 0, last = 0;
    if (!SelectedRows(first, last))
        return {};
    juce::String text;
    for (int i = first; i <= last; ++i)
        text << GetLine(i).GetText(mHexDisplay) << "\n";
    return text;
}

juce::String MidiConsole::MidiTextBuffer::GetSelectedMidiText() const
{
    int first = 0, last = 0;
    if (!SelectedRows(first, last))
        return {};
    juce::String text;
    for (int i = first; i <= last; ++i)
    {
        const auto& row = GetLine(i);
        if (i > first && row.mIsFirstRow)
            text << "\n";
        text << row.GetMidiText(mHexDisplay);
    }
    return text;
}
} // namespace nrv
