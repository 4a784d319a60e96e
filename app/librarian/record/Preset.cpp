/*
 * Converts between a Preset and the 32-byte block that describes a synthesizer slot. Both
 * directions pass the name through SynthesizerText, so a name is reduced to printable ASCII in the
 * same way whether it is read or sent. Multi-byte numbers are assembled and split byte by byte, so
 * the result does not depend on the machine's byte order.
 */
#include "app/librarian/record/Preset.h"

#include "app/core/Log.h"
#include "app/core/Singleton.h"

#include <algorithm>

namespace Velmora::TorvikRodaru
{
namespace
{
constexpr std::uint32_t kCharacteristicsMask = (1u << 18) - 1;

// The length of the UTF-8 sequence at `at`: 1 for ASCII and for a byte that begins no whole
// sequence, so that every byte belongs to exactly one character.
std::size_t SequenceLength(const std::string& text, std::size_t at)
{
    // 0xC0, 0xC1 and 0xF5 to 0xFF begin no valid UTF-8 sequence, and neither does a continuation
    // byte, so they count as one character each.
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 1;
    if (at + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 1;
    return length;
}
} // namespace

std::string Preset::SynthesizerText(const std::string& name)
{
    std::string text;
    text.reserve(name.size());
    for (std::size_t at = 0; at < name.size();)
    {
        const auto byte = static_cast<unsigned char>(name[at]);
        const std::size_t length = SequenceLength(name, at);
        // The three bytes E2 82 AC (the euro sign) give one "?", and so does a lone E9 before an
        // ASCII letter, which is then kept.
        text += length == 1 && byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
        at += length;
    }
    return text;
}

void Preset::FromDeviceMetadata(const QuandorMetadata& block, Preset& preset)
{
    try
    {
        // The name ends at its zero byte or at the end of the block, whichever comes first.
        const auto nameBegin = block.bytes.begin() + QuandorMetadata::kNameOffset;
        const auto nameEnd = std::find(nameBegin, block.bytes.end(), std::uint8_t{0});
        preset.name = SynthesizerText(std::string(nameBegin, nameEnd));

        preset.type = block.bytes[QuandorMetadata::kTypeOffset];
        // The lowest byte comes first: 05 00 02 00 gives 0x00020005, which sets bits 0, 2 and 17.
        std::uint32_t characteristics = 0;
        for (std::size_t i = 0; i < 4; ++i)
            characteristics |= static_cast<std::uint32_t>(block.bytes[QuandorMetadata::kCharacteristicsOffset + i])
                               << (8 * i);
        preset.characteristics = std::bitset<18>(characteristics & kCharacteristicsMask);
        preset.deviceValue = block.bytes[QuandorMetadata::kDeviceValueOffset];
        // Cleared last, so an exception above leaves the flag as it was.
        preset.empty = false;
    }
    catch (...)
    {
        CSingleton<CLog>::GetInstance()->Log("midi", CLog::kError, "Error when converting QuandorMetadata to preset");
    }
}

void Preset::ToDeviceMetadata(const Preset& preset, QuandorMetadata& block)
{
    const std::string name = SynthesizerText(preset.name);
    // After the conversion each character is one byte, so the cut cannot split one. A 30-character
    // name keeps 22, filling bytes 9 to 30, and the zero lands in byte 31, the last of the block.
    const std::size_t length = std::min(name.size(), QuandorMetadata::kMaxNameLength);
    std::copy_n(name.begin(), length, block.bytes.begin() + QuandorMetadata::kNameOffset);
    block.bytes[QuandorMetadata::kNameOffset + length] = 0;

    block.bytes[QuandorMetadata::kTypeOffset] = static_cast<std::uint8_t>(preset.type & 0xFF);
    const auto characteristics = static_cast<std::uint32_t>(preset.characteristics.to_ulong());
    for (std::size_t i = 0; i < 4; ++i)
        block.bytes[QuandorMetadata::kCharacteristicsOffset + i] =
            static_cast<std::uint8_t>((characteristics >> (8 * i)) & 0xFF);
    block.bytes[QuandorMetadata::kDeviceValueOffset] = static_cast<std::uint8_t>(preset.deviceValue & 0xFF);
}
} // namespace Velmora::TorvikRodaru
