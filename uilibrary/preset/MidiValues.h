#pragma once

#include <cstdint>

namespace Velmora::JuceVelmoraLib
{
// MIDI values and packed three-byte messages (status in the low byte, then data 1 and data 2).
int MidiValueFromNormalized(float x);
float NormalizedFromMidiValue(int value);
int SixteenthsFromValue(float x);
float ValueFromSixteenths(int value);
std::uint32_t DropLowByte(std::uint32_t value);
std::uint32_t MakeNoteMessage(int note, int channel, int velocity, bool noteOn);
std::uint32_t MakeNoteOff(std::uint32_t message);
int GetMessageChannel(std::uint32_t message);
std::uint8_t GetMessageStatus(std::uint32_t message);
std::uint8_t GetMessageData1(std::uint32_t message);
std::uint8_t GetMessageData2(std::uint32_t message);
// Equal temperament with note 69 at 440 Hz; 0 above note 127.
float NoteToFrequency(unsigned int note);
} // namespace Velmora::JuceVelmoraLib
