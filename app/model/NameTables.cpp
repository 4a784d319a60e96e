// The fixed tables of MIDI names that "CC_NUM", "NOTE", "MMC" and "CHANNEL" fields start with.
#include "app/model/Field.h"

#include <array>

namespace nrv
{
namespace
{
// Also a marker: ControllerName compares with it to decide whether a derived name gets a suffix.
constexpr const char* kUndefined = "Undefined";

// Controller names for 0..31 and 64..127; 32..63 are derived from 0..31.
constexpr std::array<const char*, 32> kLowControllers = {
    "Bank Select MSB",
    "Modulation Wheel",
    "Breath Controller",
    kUndefined,
    "Foot Controller",
    "Portamento Time",
    "Data Entry MSB",
    "Channel Volume",
    "Balance",
    kUndefined,
    "Pan",
    "Expression Controller",
    "Effect Control 1",
    "Effect Control 2",
    kUndefined,
    kUndefined,
    "General Purpose Controller 1",
    "General Purpose Controller 2",
    "General Purpose Controller 3",
    "General Purpose Controller 4",
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
};

// Index 0 is controller 64, so controller 91 is entry 27, "Reverb Send Level". Position is the
// only link between name and number: leaving out an entry would shift all later names and leave a
// null pointer at the end.
constexpr std::array<const char*, 64> kHighControllers = {
    "Sustain",
    "Portamento On/Off",
    "Sostenuto On/Off",
    "Soft Pedal On/Off",
    "Legato FootControl",
    "Hold 2",
    "Sound Variation",
    "Timbre/Harmonic Intens.",
    "Release Time",
    "Attack Time",
    "Brightness",
    "Decay Time",
    "Vibrato Rate",
    "Vibrato Depth",
    "Vibrato Delay",
    "Sound Controller 10",
    "General Purpose Controller 5",
    "General Purpose Controller 6",
    "General Purpose Controller 7",
    "General Purpose Controller 8",
    "Portamento Control",
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    "Reverb Send Level",
    "Tremolo Depth",
    "Chorus Send Level",
    "Celeste Depth",
    "Phaser Depth",
    "Data Increment",
    "Data Decrement",
    "NRPN - LSB",
    "NRPN - MSB",
    "RPN - LSB",
    "RPN - MSB",
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    kUndefined,
    "All Sound Off",
    "Reset All Controllers",
    "Local Control On/Off",
    "All Notes Off",
    "Omni Mode Off",
    "Omni Mode On",
    "Mono Mode On",
    "Poly Mode On",
};

// Indexed by semitones above C, with the black keys written as sharps.
constexpr std::array<const char*, 12> kPitchNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// In order of command number, starting at 1, so the order must not change.
constexpr std::array<const char*, 12> kMmcCommands = {
    "Stop",        "Play",         "Deferred Play", "Fast Forward", "Rewind", "Record Strobe",
    "Record Exit", "Record Ready", "Pause",         "Eject",        "Chase",  "inList Reset",
};

// The number must be 0 to 127; there is no check, and anything else would index outside the
// tables.
juce::String ControllerName(int number)
{
    if (number < 32)
        return kLowControllers[static_cast<size_t>(number)];
    if (number < 64)
    {
        // Each of 32..63 is the low half of the controller 32 below it. 32 turns "Bank Select MSB"
        // into "Bank Select LSB", 33 gives "Modulation Wheel LSB", and 35 stays "Undefined"
        // without a suffix.
        const juce::String base = kLowControllers[static_cast<size_t>(number - 32)];
        if (base == kUndefined)
            return base;
        return (base.endsWith(" MSB") ? base.dropLastCharacters(4) : base) + " LSB";
    }
    return kHighControllers[static_cast<size_t>(number - 64)];
}
} // namespace

// Shown as 1 to 16 but stored as 0 to 15. Like the other functions here it appends, so entries
// already in the list stay.
void Field::GetChannelNames(List& list)
{
    for (int channel = 1; channel <= 16; ++channel)
        list.push_back({juce::String(channel), channel - 1});
}

void Field::GetCcNames(List& list)
{
    // The number in front keeps the many undefined controllers apart: 3 reads "3 - Undefined" and
    // 7 reads "7 - Channel Volume".
    for (int number = 0; number < 128; ++number)
        list.push_back({juce::String(number) + " - " + ControllerName(number), number});
}

void Field::GetNoteNames(List& list)
{
    // The octave count starts at -2, which makes note 60 "C3" (60 / 12 - 2 = 3). Note 0 is "C-2"
    // and note 127 is "G8".
    for (int note = 0; note < 128; ++note)
        list.push_back({juce::String(kPitchNames[static_cast<size_t>(note % 12)]) + juce::String(note / 12 - 2), note});
}

void Field::GetMmcCommandNames(List& list)
{
    // The stored value is the table index plus one: "Stop" is 1 and "inList Reset" is 12, so 0
    // stands for none of these commands.
    for (size_t i = 0; i < kMmcCommands.size(); ++i)
        list.push_back({kMmcCommands[i], static_cast<std::int32_t>(i + 1)});
}
} // namespace nrv
