#pragma once

#include "app/console/MidiConsole.h"

#include <cstdint>
#include <vector>

namespace nrv
{
// One row of console text: the bytes it shows and the text after them. A whole message line
// (first row, all bytes, "  |  " and the kind text) is cut into rows by the buffer.
class MidiConsole::MidiTextLine
{
public:
    MidiTextLine() = default;
    // A message line: all the bytes, then "  |  " and the kind text.
    MidiTextLine(const std::uint8_t* bytes, int count, const juce::String& kindText, int colourId, bool isInput);

    // Between the bytes and the kind text of a message line.
    static constexpr const char* kSeparator = "  |  ";

    // The line of a MIDI message as the console lists it.
    static MidiTextLine FromMessage(const juce::MidiMessage& message, bool isInput);

    // Prefix (" In:" or "Out:" on a first row), the bytes in 4-character fields, then mText.
    juce::String GetText(bool hex) const;
    // The byte fields alone.
    juce::String GetMidiText(bool hex) const;
    // Length of GetText in either mode: both write 4 characters per byte.
    int GetLength() const;

    std::vector<std::uint8_t> mBytes;
    juce::String mText;
    int mColourId = 0x2001590;
    bool mIsInput = true;
    bool mIsFirstRow = true;
};
} // namespace nrv
