#pragma once

#include "app/console/MidiTextLine.h"

#include <vector>

namespace nrv
{
// The console's rows: a ring of fixed capacity that drops its oldest row when full, the cutting
// of message lines into rows of a given character width, the selection with its caret, and the
// texts of the three copy commands. Needs no window.
class MidiConsole::MidiTextBuffer
{
public:
    static constexpr int kDefaultCapacity = 10000;
    static constexpr int kMaximumCapacity = 1000000;

    // The capacity for a "MIDI_CONSOLE_BUFFER_LENGTH" value: a decimal whole number (leading white
    // space, optional sign, digits up to the first other character). Empty, not a number, or not
    // above zero gives the default; more than the maximum gives the maximum.
    static int CapacityFromSetting(const juce::String& value);

    explicit MidiTextBuffer(int capacity);

    int GetCapacity() const { return mCapacity; }
    int GetLineCount() const { return mLineCount; }
    // Row by display index, 0 being the oldest.
    const MidiTextLine& GetLine(int index) const;
    int GetLineLength(int index) const;

    // Cuts the line into rows of charsPerRow characters (under 1 counts as 1) and stores them.
    // With an empty selection the caret then moves to the start of the newest row. Returns the
    // length of the longest row stored.
    int AddLine(const MidiTextLine& line, int charsPerRow);
    // The same for a first row's line given by its parts: the bytes go straight into the rows.
    int AddLine(const std::uint8_t* bytes, int count, const juce::String& text, int colourId, bool isInput,
                int charsPerRow);
    // Drops every row and the selection; the display mode stays.
    void Clear();

    // Selection, as (row, column) pairs with the start never after the end. Equal ends are the caret.
    struct Caret
    {
        int line = 0;
        int column = 0;
        bool operator<(const Caret& other) const
        {
            return line < other.line || (line == other.line && column < other.column);
        }
        bool operator==(const Caret& other) const { return line == other.line && column == other.column; }
    };
    Caret GetSelectionStart() const { return {mSelStartLine, mSelStartColumn}; }
    Caret GetSelectionEnd() const { return {mSelEndLine, mSelEndColumn}; }
    void SetSelection(Caret start, Caret end);
    bool IsSelectionEmpty() const;
    bool IsInsideSelection(Caret caret) const;

    // Which end the next SetSelectionPoint moves.
    enum ActiveEnd
    {
        collapse = 0,
        startEnd = 1,
        endEnd = 2,
        nearerEnd = 3
    };
    int GetActiveEnd() const { return mActiveEnd; }
    void SetActiveEnd(int activeEnd) { mActiveEnd = activeEnd; }
    void SetSelectionPoint(Caret caret);
    void SelectAll();

    // The caret under a point of the text area whose rows are lineHeight pixels high and whose
    // characters are charWidth pixels wide.
    Caret PositionToCaret(int x, int y, int lineHeight, float charWidth) const;

    bool IsHexDisplay() const { return mHexDisplay; }
    void SetHexDisplay(bool hex) { mHexDisplay = hex; }

    // The texts of "Copy", "Copy Line(s)" and "Copy MIDI Message(s)" in the current display mode.
    juce::String GetSelectedText() const;
    juce::String GetSelectedLinesText() const;
    juce::String GetSelectedMidiText() const;

private:
    MidiTextLine& PushRow();
    int AddRows(const std::uint8_t* bytes, size_t count, juce::String text, int colourId, bool isInput, bool firstRow,
                int charsPerRow);
    // The selected rows that exist, as a display index range [first, last].
    bool SelectedRows(int& first, int& last) const;

    int mCapacity;
    // Grows to the capacity as rows are first used: an unused console holds no rows.
    std::vector<MidiTextLine> mLines;
    int mFirstLine = 0;
    int mLineCount = 0;
    bool mHexDisplay = true;
    int mSelStartLine = 0;
    int mSelStartColumn = 0;
    int mSelEndLine = 0;
    int mSelEndColumn = 0;
    int mActiveEnd = collapse;
};
} // namespace nrv
