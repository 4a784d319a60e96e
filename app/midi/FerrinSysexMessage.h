#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace nrv
{
// The header bytes that name a Ferrin device: three manufacturer bytes and one product byte.
struct FerrinIds
{
    std::array<std::uint8_t, 3> manufacturer{};
    std::uint8_t product = 0;

    // From the description's texts: the manufacturer id as six hexadecimal digits ("00317c"), the
    // product id as one hexadecimal number of which the low eight bits count ("03"). Nothing when
    // either text is not of that form.
    static std::optional<FerrinIds> FromText(const juce::String& manufacturerId, const juce::String& productId);

    bool operator==(const FerrinIds& other) const
    {
        return manufacturer == other.manufacturer && product == other.product;
    }
};

// One framed SysEx message of the Ferrin line, F0 to F7 in a fixed 48-byte buffer:
// F0, manufacturer (3), product, 01, sequence, payload length, type, then either the raw payload
// or a checksum and the payload packed seven bytes into eight, then F7.
class FerrinSysexMessage
{
public:
    static constexpr int kCapacity = 48;
    static constexpr int kMaxPackedPayload = 28;
    static constexpr int kMaxUnpackedPayload = 38;
    static constexpr int kHeaderSize = 9;
    static constexpr int kChecksumPosition = 9;

    enum Type
    {
        kEnterBootLoader = 0x00,
        kFirmwareStart = 0x01,
        kFirmwareEnd = 0x02,
        kFirmwareChunk = 0x03,
        kBootLoaderReply = 0x04,
        kTemplateStart = 0x07,
        kTemplateChunk = 0x08,
        kTemplateLastChunk = 0x09,
        kTemplateAck = 0x0a,
    };

    // The number the next frame built with a rolling sequence takes; one for the whole process.
    // Each transfer sets it to 0 before its first frame.
    static std::atomic<int> sequenceCounter;
    static void ResetSequenceCounter() { sequenceCounter.store(0); }

    // An empty frame (no bytes).
    FerrinSysexMessage() = default;

    // Builds a frame. A negative sequence takes the rolling counter and moves it on; any other is
    // written modulo 128 and leaves the counter alone. A payload longer than the frame can hold, a
    // type outside 0..127 or a missing payload with a non-zero length gives an empty frame (logged)
    // and leaves the counter alone.
    FerrinSysexMessage(const FerrinIds& ids, int type, const std::uint8_t* payload, int length, bool packed,
                       int sequence);

    // A copy of a received message. Nothing for an empty message or one longer than the buffer:
    // those are refused before anything is copied.
    static std::optional<FerrinSysexMessage> FromBytes(const std::uint8_t* data, std::size_t count);

    // A SysEx message with more than three data bytes whose first four are the ids.
    static bool IsForThisDevice(const juce::MidiMessage& message, const FerrinIds& ids);

    // Clears `count` bytes of the output, then unpacks the groups that follow the checksum byte at
    // `checksumPosition`. -1 when the output is too small, the positions leave the frame (the
    // groups must end before F7), the packed length does not fit the count, or the checksum
    // differs (the output then holds the unpacked bytes).
    int UnpackPayload(std::uint8_t* output, std::size_t outputCapacity, int count, int checksumPosition,
                      int packedLength) const;

    // Packs `length` payload bytes into groups of eight. `capacity` is read, then set to the number
    // of group bytes written. -1, writing nothing, when the groups would not fit the capacity.
    static int Pack(const std::uint8_t* payload, int length, std::uint8_t* groups, int& capacity,
                    std::uint8_t& checksum);
    // Unpacks `count` bytes out of `packedLength` group bytes. -1, writing nothing, unless the
    // packed length is exactly that of `count` bytes; -1 after writing when the checksum differs.
    static int Unpack(const std::uint8_t* groups, int count, int packedLength, std::uint8_t* output,
                      std::uint8_t checksum);

    // Group bytes needed for `length` payload bytes: 8 for every started run of 7.
    static constexpr int PackedSize(int length) { return 8 * ((length + 6) / 7); }

    const std::uint8_t* GetData() const { return mData.data(); }
    int GetSize() const { return mSize; }
    bool IsEmpty() const { return mSize == 0; }
    std::vector<std::uint8_t> GetBytes() const { return {mData.begin(), mData.begin() + mSize}; }
    juce::MidiMessage ToMidiMessage() const;

    // Header fields; -1 when the frame is too short to hold them.
    int GetSequence() const { return ByteAt(6); }
    int GetPayloadLength() const { return ByteAt(7); }
    int GetType() const { return ByteAt(8); }

private:
    int ByteAt(int index) const { return index >= 0 && index < mSize ? mData[static_cast<std::size_t>(index)] : -1; }

    int mSize = 0;
    std::array<std::uint8_t, kCapacity> mData{};
};
} // namespace nrv
