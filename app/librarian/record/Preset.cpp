#include "app/librarian/record/Preset.h"

#include "app/core/Log.h"
#include "app/core/Singleton.h"

#include <algorithm>

namespace Velmora::TorvikRodaru
{
namespace
{
constexpr std::uint32_t kCharacteristicsMask = (1u << 18) - 1;
} // namespace

void Preset::FromDeviceMetadata(const QuandorMetadata& block, Preset& preset)
{
    try
    {
        // The name ends at its zero byte or at the end of the block, whichever comes first.
        const auto nameBegin = block.bytes.begin() + QuandorMetadata::kNameOffset;
        const auto nameEnd = std::find(nameBegin, block.bytes.end(), std::uint8_t{0});
        preset.name.assign(nameBegin, nameEnd);

        preset.type = block.bytes[QuandorMetadata::kTypeOffset];
        std::uint32_t characteristics = 0;
        for (std::size_t i = 0; i < 4; ++i)
            characteristics |= static_cast<std::uint32_t>(block.bytes[QuandorMetadata::kCharacteristicsOffset + i])
                               << (8 * i);
        preset.characteristics = std::bitset<18>(characteristics & kCharacteristicsMask);
        preset.deviceValue = block.bytes[QuandorMetadata::kDeviceValueOffset];
        preset.empty = false;
    }
    catch (...)
    {
        CSingleton<CLog>::GetInstance()->Log("midi", CLog::kError, "Error when converting QuandorMetadata to preset");
    }
}

void Preset::ToDeviceMetadata(const Preset& preset, QuandorMetadata& block)
{
    const std::size_t length = std::min(preset.name.size(), QuandorMetadata::kMaxNameLength);
    std::copy_n(preset.name.begin(), length, block.bytes.begin() + QuandorMetadata::kNameOffset);
    block.bytes[QuandorMetadata::kNameOffset + length] = 0;

    block.bytes[QuandorMetadata::kTypeOffset] = static_cast<std::uint8_t>(preset.type & 0xFF);
    const auto characteristics = static_cast<std::uint32_t>(preset.characteristics.to_ulong());
    for (std::size_t i = 0; i < 4; ++i)
        block.bytes[QuandorMetadata::kCharacteristicsOffset + i] =
            static_cast<std::uint8_t>((characteristics >> (8 * i)) & 0xFF);
    block.bytes[QuandorMetadata::kDeviceValueOffset] = static_cast<std::uint8_t>(preset.deviceValue & 0xFF);
}
} // namespace Velmora::TorvikRodaru
