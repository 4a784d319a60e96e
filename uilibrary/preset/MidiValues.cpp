/*
 * Converts between normalised floats and integer steps, packs and unpacks three-byte MIDI
 * messages, and maps notes to frequencies. Float to integer goes through RoundProduct, which
 * clamps; the way back masks to eight bits and multiplies.
 */
#include "uilibrary/preset/MidiValues.h"

#include <array>
#include <climits>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// The product in single precision, half away from zero in double, truncated; kept defined for
// values beyond the int range.
int RoundProduct(float x, float scale)
{
    const float product = x * scale;
    // Shifts by half before the cast truncates: 0.5 on the 127 scale is 63.5, becomes 64.0 and
    // returns 64.
    const double rounded = product >= 0.0f ? static_cast<double>(product) + 0.5 : static_cast<double>(product) - 0.5;
    // NaN fails this test and both below, so it gives 0, while an oversized product gives the
    // nearest int limit; casting either directly would be undefined.
    if (!(rounded > INT_MIN && rounded < INT_MAX))
        return rounded > 0 ? INT_MAX : (rounded < 0 ? INT_MIN : 0);
    return static_cast<int>(rounded);
}
} // namespace

int MidiValueFromNormalized(float x) { return RoundProduct(x, 127.0f); }
// Eight bits survive the mask: 127 gives about 1, 255 about 2.008, and -1 counts as 255.
float NormalizedFromMidiValue(int value) { return static_cast<float>(value & 0xFF) * 0.007874016f; }
int SixteenthsFromValue(float x) { return RoundProduct(x, 16.0f); }
float ValueFromSixteenths(int value) { return static_cast<float>(value & 0xFF) * 0.0625f; }
std::uint32_t DropLowByte(std::uint32_t value) { return value >> 8; }

std::uint32_t MakeNoteMessage(int note, int channel, int velocity, bool noteOn)
{
    // Note 60 on channel 0 at velocity 100 packs to 0x643C90, which MakeNoteOff turns into
    // 0x643C80.
    const std::uint32_t status = (noteOn ? 0x90u : 0x80u) | (static_cast<std::uint32_t>(channel) & 0x0Fu);
    return status | ((static_cast<std::uint32_t>(note) & 0x7Fu) << 8) | ((static_cast<std::uint32_t>(velocity) & 0x7Fu) << 16);
}

std::uint32_t MakeNoteOff(std::uint32_t message)
{
    return (0x80u | (message & 0x0Fu)) | (((message >> 8) & 0x7Fu) << 8) | (((message >> 16) & 0x7Fu) << 16);
}

int GetMessageChannel(std::uint32_t message) { return static_cast<int>(message & 0x0Fu); }
std::uint8_t GetMessageStatus(std::uint32_t message) { return static_cast<std::uint8_t>(message & 0xFFu); }
std::uint8_t GetMessageData1(std::uint32_t message) { return static_cast<std::uint8_t>((message >> 8) & 0xFFu); }
std::uint8_t GetMessageData2(std::uint32_t message) { return static_cast<std::uint8_t>((message >> 16) & 0xFFu); }

float NoteToFrequency(unsigned int note)
{
    // Built on the first call and shared afterwards; C++ guards this initialisation against
    // concurrent first calls.
    static const std::array<float, 128> table = [] {
        std::array<float, 128> frequencies{};
        for (int n = 0; n < 128; ++n)
            frequencies[static_cast<std::size_t>(n)] = 440.0f * std::pow(2.0f, static_cast<float>(n - 69) / 12.0f);
        return frequencies;
    }();
    return note < 128 ? table[note] : 0.0f;
}
} // namespace Velmora::JuceVelmoraLib
