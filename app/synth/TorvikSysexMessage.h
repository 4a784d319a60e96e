#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <optional>

namespace Velmora::TorvikRodaru
{
// The command codes the link uses; a code is its name's position in TorvikSysexCommandNames.
enum TorvikCommand : int
{
    kTorvikFirmwareUpdate = 0,
    kTorvikStartUpdate = 1,
    kTorvikEndOfUpdate = 2,
    kTorvikUpdateChunk = 3,
    kTorvikProtocolAck = 4,
    kTorvikChannelIn = 5,
    kTorvikGetChannelIn = 6,
    kTorvikTemplateStart = 21,
    kTorvikTemplateChunk = 22,
    kTorvikTemplateLastChunk = 23,
    kTorvikTemplateAck = 24,
    kTorvikGetPreset = 25,
    kTorvikStorePreset = 27,
    kTorvikSetTestMode = 28,
    kTorvikGetTestResult = 30,
    kTorvikSetTestResult = 31,
    kTorvikFirmwareResponse = 68,
    kTorvikRunFirmwareCommand = 69,
};

constexpr int kTorvikCommandCount = 83;
extern const std::array<const char*, kTorvikCommandCount> TorvikSysexCommandNames;

// One framed message of the family: F0 00 31 7C, product byte, device id, counter, raw payload
// length, command code, then the raw payload or a checksum and the payload packed seven bytes into
// eight, then F7.
struct TorvikSysexMessage
{
    static constexpr int kCapacity = 48;
    static constexpr int kHeaderSize = 9;
    static constexpr int kMaxPackedPayload = 28;
    static constexpr int kMaxRawPayload = 38;

    int length = 0;
    std::array<std::uint8_t, kCapacity> bytes{};

    TorvikSysexMessage() = default;

    // Builds a message with the current model's product byte. A negative counter takes the shared
    // counter and advances it; any other is written as given (modulo 128) and leaves the shared
    // counter alone. A payload that does not fit gives an empty message (logged), counter untouched.
    TorvikSysexMessage(int code, const std::uint8_t* payload, int rawLength, std::uint8_t deviceId, bool packed,
                       int counter = -1);

    // A received SysEx message copied whole; nothing for other messages and those over 48 bytes.
    static std::optional<TorvikSysexMessage> FromMidiMessage(const juce::MidiMessage& message);

    // Each refuses (false, nothing written) what would leave no room for the closing F7.
    bool AppendRaw(const std::uint8_t* data, int count);
    bool AppendPacked(const std::uint8_t* data, int count);
    bool Terminate();

    const std::uint8_t* GetData() const { return bytes.data(); }
    int GetSize() const { return length; }
    bool IsEmpty() const { return length == 0; }
    juce::MidiMessage ToMidiMessage() const;

    // Header fields; -1 when the message is too short to hold them.
    int ByteAt(int index) const { return index >= 0 && index < length ? bytes[static_cast<std::size_t>(index)] : -1; }
    int GetCounter() const { return ByteAt(6); }
    int GetRawLength() const { return ByteAt(7); }
    int GetCode() const { return ByteAt(8); }
};

// Packs `rawLength` bytes into groups of eight. `capacity` is read, then set to the packed length.
// -1, writing nothing, when the groups would not fit.
int PackSysexData(const std::uint8_t* raw, int rawLength, std::uint8_t* packed, int& capacity, std::uint8_t& checksum);
// -1, writing nothing, unless the packed length is that of `rawLength` bytes; -3 when the unpacked
// bytes do not sum to the checksum; 0 otherwise.
int UnpackSysexData(const std::uint8_t* packed, int rawLength, int packedLength, std::uint8_t* raw,
                    std::uint8_t checksum);

// The shared counter: the next message built takes it, then it advances, wrapping 127 to 0.
int GetSysexMessageCounter();
void SetSysexMessageCounter(int value);
// Takes the current value and advances it in one step.
int TakeSysexMessageCounter();
} // namespace Velmora::TorvikRodaru
