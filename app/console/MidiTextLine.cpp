#include "app/console/MidiTextLine.h"

#include "app/model/Field.h"
#include "app/shell/Look.h"

#include <cstdio>
#include <string>

namespace nrv
{
namespace
{
// The name tables of the device model, built once and kept for the life of the process.
struct NameTables
{
    juce::StringArray notes;
    juce::StringArray controllers;
    juce::StringArray mmcCommands;

    NameTables()
    {
        Field::List list;
        Field::GetNoteNames(list);
        for (const auto& entry : list)
            notes.add(entry.text);
        list.clear();
        Field::GetCcNames(list);
        for (const auto& entry : list)
            controllers.add(entry.text);
        list.clear();
        Field::GetMmcCommandNames(list);
        for (const auto& entry : list)
            mmcCommands.add(entry.text);
    }

    static const NameTables& Get()
    {
        static const NameTables tables;
        return tables;
    }
};

void AppendByteFields(std::string& out, const std::vector<std::uint8_t>& bytes, bool hex)
{
    char field[8];
    for (const auto byte : bytes)
    {
        if (hex)
            std::snprintf(field, sizeof(field), "  %02X", static_cast<unsigned>(byte));
        else
            std::snprintf(field, sizeof(field), "%4u", static_cast<unsigned>(byte));
        out.append(field, 4);
    }
}
} // namespace

MidiConsole::MessageKind MidiConsole::DescribeMessage(const juce::MidiMessage& message)
{
    MessageKind kind;
    kind.colourId = Look::consoleDefaultColourId;
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();

    if (message.isSysEx())
    {
        kind.isSysex = true;
        if (size > 5 && data[1] == 0x7F && data[3] == 0x06)
        {
            kind.isMmc = true;
            kind.colourId = Look::consoleMmcColourId;
            // Commands outside the named 1 to 12 are listed by number.
            const int command = data[4];
            const auto& names = NameTables::Get().mmcCommands;
            kind.text = "MMC " + (command >= 1 && command <= names.size() ? names[command - 1] : juce::String(command));
        }
        else
            kind.text = "Sysex";
        return kind;
    }

    const auto& tables = NameTables::Get();
    kind.text = "Ch " + juce::String(message.getChannel()) + " ";
    if (message.isNoteOn())
    {
        kind.text << "Note On  " << tables.notes[message.getNoteNumber()];
        kind.colourId = Look::consoleNoteOnColourId;
    }
    else if (message.isNoteOff(true))
    {
        kind.text << "Note Off " << tables.notes[message.getNoteNumber()];
        kind.colourId = Look::consoleNoteOffColourId;
    }
    else if (message.isController())
    {
        kind.text << "CC " << tables.controllers[message.getControllerNumber()];
        kind.colourId = Look::consoleControllerColourId;
    }
    else if (message.isPitchWheel())
    {
        kind.text << "Pitch bend";
        kind.colourId = Look::consolePitchBendColourId;
    }
    else if (message.isAftertouch())
    {
        kind.text << "Aftertouch " << tables.notes[message.getNoteNumber()];
        kind.colourId = Look::consoleAftertouchColourId;
    }
    else if (message.isChannelPressure())
    {
        kind.text << "Channel Aftertouch";
        kind.colourId = Look::consoleChannelPressureColourId;
    }
    return kind;
}

MidiConsole::MidiTextLine::MidiTextLine(const std::uint8_t* bytes, int count, const juce::String& kindText,
                                        int colourId, bool isInput)
    : mBytes(bytes, bytes + juce::jmax(0, count))
    , mText(kSeparator + kindText)
    , mColourId(colourId)
    , mIsInput(isInput)
    , mIsFirstRow(true)
{
}

MidiConsole::MidiTextLine MidiConsole::MidiTextLine::FromMessage(const juce::MidiMessage& message, bool isInput)
{
    const auto kind = DescribeMessage(message);
    return MidiTextLine(message.getRawData(), message.getRawDataSize(), kind.text, kind.colourId, isInput);
}

juce::String MidiConsole::MidiTextLine::GetText(bool hex) const
{
    std::string out;
    out.reserve(static_cast<size_t>(4 + 4 * mBytes.size()));
    if (mIsFirstRow)
        out += mIsInput ? " In:" : "Out:";
    AppendByteFields(out, mBytes, hex);
    return juce::String(out) + mText;
}

juce::String MidiConsole::MidiTextLine::GetMidiText(bool hex) const
{
    std::string out;
    out.reserve(4 * mBytes.size());
    AppendByteFields(out, mBytes, hex);
    return juce::String(out);
}

int MidiConsole::MidiTextLine::GetLength() const
{
    return mText.length() + 4 * static_cast<int>(mBytes.size()) + (mIsFirstRow ? 4 : 0);
}
} // namespace nrv
