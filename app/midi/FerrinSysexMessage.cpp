/*
 * Builds SysEx frames for sending and takes received ones apart. The constructor writes the
 * header, then the payload either as it is or packed with a checksum, and closes with F7;
 * FromBytes wraps received bytes, and UnpackPayload reverses the packing. MIDI data bytes may only
 * use seven bits, so packing turns up to seven payload bytes into a group of eight, whose last
 * byte collects their lowest bits. Frames without a given sequence number draw one from a counter
 * shared by the whole process.
 */
#include "app/midi/FerrinSysexMessage.h"

#include "app/core/Log.h"
#include "app/core/TextNumbers.h"

#include <algorithm>
#include <cstring>

namespace nrv
{
namespace
{
// The value of a run of hexadecimal digits; nothing for an empty run or any other character.
std::optional<std::uint32_t> ParseHex(const juce::String& text)
{
    // Eight digits fill the 32-bit value; a ninth would push the first one out.
    if (text.isEmpty() || text.length() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const int digit = HexDigitValue(*p);
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// The remainder keeps the sum within seven bits: bytes 100 and 60 add up to 160 and give 32. No
// bytes give 0.
std::uint8_t Checksum(const std::uint8_t* bytes, int count)
{
    unsigned sum = 0;
    for (int i = 0; i < count; ++i)
        sum += bytes[i];
    return static_cast<std::uint8_t>(sum % 128);
}
} // namespace

// The manufacturer id must be exactly six hexadecimal digits, so "010203" becomes the bytes 1, 2
// and 3. The product id may have up to eight digits, but only its low byte is kept: "1234" gives
// 0x34.
std::optional<FerrinIds> FerrinIds::FromText(const juce::String& manufacturerId, const juce::String& productId)
{
    const juce::String manufacturerText = manufacturerId.trim();
    const std::optional<std::uint32_t> product = ParseHex(productId.trim());
    if (manufacturerText.length() != 6 || !product)
        return std::nullopt;
    FerrinIds ids;
    for (int i = 0; i < 3; ++i)
    {
        const std::optional<std::uint32_t> byte = ParseHex(manufacturerText.substring(2 * i, 2 * i + 2));
        if (!byte)
            return std::nullopt;
        ids.manufacturer[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*byte);
    }
    ids.product = static_cast<std::uint8_t>(*product & 0xff);
    return ids;
}

std::atomic<int> FerrinSysexMessage::sequenceCounter{0};

FerrinSysexMessage::FerrinSysexMessage(const FerrinIds& ids, int type, const std::uint8_t* payload, int length,
                                       bool packed, int sequence)
{
    const int limit = packed ? kMaxPackedPayload : kMaxUnpackedPayload;
    // Checked before a sequence number is drawn, so a refused frame leaves no gap in the
    // numbering.
    if (type < 0 || type > 0x7f || length < 0 || length > limit || (length > 0 && payload == nullptr))
    {
        CSingleton<CLog>::GetInstance()->LogError("midi", "Ferrin frame refused: type ", type, ", payload length ",
                                                  length, packed ? " (packed)" : " (unpacked)");
        return;
    }

    int number = 0;
    // A given number is wrapped to seven bits, so 130 becomes 2; a negative one asks for the next
    // number from the counter.
    if (sequence >= 0)
        number = sequence % 128;
    else
    {
        int current = sequenceCounter.load();
        // A failed exchange reloads current and tries again, so frames built on two threads at
        // once draw different numbers. The counter goes from 127 back to 0.
        while (!sequenceCounter.compare_exchange_weak(current, (current + 1) % 128))
        {
        }
        number = current % 128;
    }

    mData[0] = 0xf0;
    mData[1] = ids.manufacturer[0];
    mData[2] = ids.manufacturer[1];
    mData[3] = ids.manufacturer[2];
    mData[4] = ids.product;
    mData[5] = 0x01;
    mData[6] = static_cast<std::uint8_t>(number);
    // This is the payload length before packing: ten packed bytes are announced as 10, although
    // Pack writes two groups of eight for them.
    mData[7] = static_cast<std::uint8_t>(length);
    mData[8] = static_cast<std::uint8_t>(type);
    int end = kHeaderSize;
    if (packed)
    {
        // 48 bytes less header, checksum and F7.
        int capacity = kCapacity - kHeaderSize - 2;
        std::uint8_t checksum = 0;
        // Capacity goes in as the room for groups and comes back as the bytes used, which sets the
        // place of the closing F7.
        Pack(payload, length, mData.data() + kChecksumPosition + 1, capacity, checksum);
        mData[kChecksumPosition] = checksum;
        end = kChecksumPosition + 1 + capacity;
    }
    else
    {
        // An empty payload may come with a null pointer, which must not reach memcpy.
        if (length > 0)
            std::memcpy(mData.data() + kHeaderSize, payload, static_cast<std::size_t>(length));
        end = kHeaderSize + length;
    }
    mData[static_cast<std::size_t>(end)] = 0xf7;
    mSize = end + 1;
}

// Only the size is checked. The bytes may be any message, so callers still have to test the ids
// and the contents.
std::optional<FerrinSysexMessage> FerrinSysexMessage::FromBytes(const std::uint8_t* data, std::size_t count)
{
    if (data == nullptr || count == 0 || count > static_cast<std::size_t>(kCapacity))
        return std::nullopt;
    FerrinSysexMessage frame;
    std::memcpy(frame.mData.data(), data, count);
    frame.mSize = static_cast<int>(count);
    return frame;
}

bool FerrinSysexMessage::IsForThisDevice(const juce::MidiMessage& message, const FerrinIds& ids)
{
    // JUCE's SysEx data leaves out F0 and F7, so index 0 is the first manufacturer byte. Four
    // bytes are needed before data[3] may be read.
    if (!message.isSysEx() || message.getSysExDataSize() <= 3)
        return false;
    const std::uint8_t* data = message.getSysExData();
    return data[0] == ids.manufacturer[0] && data[1] == ids.manufacturer[1] && data[2] == ids.manufacturer[2] &&
           data[3] == ids.product;
}

// Returns 0 on success and -1 otherwise. The output counts only after a 0: a bad position leaves
// it zeroed, and a wrong checksum leaves the decoded bytes in it.
int FerrinSysexMessage::UnpackPayload(std::uint8_t* output, std::size_t outputCapacity, int count, int checksumPosition,
                                      int packedLength) const
{
    if (output == nullptr || count < 0 || static_cast<std::size_t>(count) > outputCapacity)
        return -1;
    std::fill(output, output + count, std::uint8_t{0});
    // The groups sit between the checksum and the closing F7.
    if (checksumPosition < 0 || packedLength < 0 || checksumPosition + 1 + packedLength > mSize - 1)
        return -1;
    const std::size_t position = static_cast<std::size_t>(checksumPosition);
    return Unpack(mData.data() + position + 1, count, packedLength, output, mData[position]);
}

// Each byte is stored without its lowest bit, and bit i of the group's eighth byte keeps the one
// from byte i. The payload 0x81, 0x03 becomes 0x40, 0x01, five zeros and 0x03.
int FerrinSysexMessage::Pack(const std::uint8_t* payload, int length, std::uint8_t* groups, int& capacity,
                             std::uint8_t& checksum)
{
    if (length < 0 || (length > 0 && (payload == nullptr || groups == nullptr)) || PackedSize(length) > capacity)
        return -1;
    for (int start = 0; start < length; start += 7)
    {
        std::uint8_t* group = groups + (start / 7) * 8;
        // Clears the unused places of a short last group and gives the collected bits a zero
        // start.
        std::fill(group, group + 8, std::uint8_t{0});
        const int inGroup = std::min(7, length - start);
        for (int i = 0; i < inGroup; ++i)
        {
            const std::uint8_t byte = payload[start + i];
            group[i] = static_cast<std::uint8_t>(byte >> 1);
            group[7] = static_cast<std::uint8_t>(group[7] | ((byte & 1) << i));
        }
    }
    capacity = PackedSize(length);
    // Taken over the payload before packing, so Unpack can only check it after decoding.
    checksum = Checksum(payload, length);
    return 0;
}

int FerrinSysexMessage::Unpack(const std::uint8_t* groups, int count, int packedLength, std::uint8_t* output,
                               std::uint8_t checksum)
{
    // The packed length must fit the count exactly; a longer run of groups is refused too.
    if (count < 0 || packedLength != PackedSize(count) || (count > 0 && (groups == nullptr || output == nullptr)))
        return -1;
    for (int i = 0; i < count; ++i)
    {
        const std::uint8_t* group = groups + (i / 7) * 8;
        const int bit = i % 7;
        // Reverses Pack: 0x40 shifted left is 0x80, and the kept bit makes it 0x81 again. The mask
        // drops a top bit that a received byte should not carry.
        output[i] = static_cast<std::uint8_t>(((group[bit] << 1) & 0xff) | ((group[7] >> bit) & 1));
    }
    return Checksum(output, count) == checksum ? 0 : -1;
}

juce::MidiMessage FerrinSysexMessage::ToMidiMessage() const
{
    // A frame without bytes becomes JUCE's empty SysEx message, which IsForThisDevice turns down
    // as too short.
    if (mSize == 0)
        return juce::MidiMessage();
    return juce::MidiMessage(mData.data(), mSize);
}
} // namespace nrv
