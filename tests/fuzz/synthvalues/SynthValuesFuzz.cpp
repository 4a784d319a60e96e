// Arbitrary parameter descriptions and bytes through both value conversions of the synthesizer
// link: never an exception, a read value within 0 to 1 and a byte to send within 0 to 127.
//
// Input: flags (bit 0: a list), item count, item index (both signed), the device byte, then the
// normalised value, the mapping's minimum and maximum as raw floats; the rest is text: the
// mapping's curve keyword, then one item value per line.
#include "app/core/Exception.h"
#include "app/synth/MidiManager.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
float ReadFloat(const std::uint8_t* data)
{
    float value = 0.0f;
    std::memcpy(&value, data, sizeof value);
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHeader = 16;
    if (size < kHeader)
        return 0;
    Velmora::TorvikRodaru::LinkParameter parameter;
    parameter.name = "Fuzzed";
    parameter.isList = (data[0] & 1) != 0;
    parameter.valueCount = static_cast<std::int8_t>(data[1]);
    parameter.index = static_cast<std::int8_t>(data[2]);
    const float byte = static_cast<float>(data[3]);
    parameter.value = ReadFloat(data + 4);
    const float minimum = ReadFloat(data + 8);
    const float maximum = ReadFloat(data + 12);

    const std::string text(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
    std::size_t start = 0;
    std::size_t end = text.find('\n');
    const std::string curve = text.substr(0, end);
    while (end != std::string::npos)
    {
        start = end + 1;
        end = text.find('\n', start);
        parameter.itemValues.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    }
    try
    {
        parameter.mapping = Velmora::MappingTools::Mapping(minimum, maximum, curve, -1);
    }
    catch (const Velmora::CException&)
    {
        // An unknown curve keeps the default mapping.
    }

    using Velmora::TorvikRodaru::MidiManager;
    bool unread = false;
    const float read = MidiManager::DeviceValueToParameterValue(parameter, byte, &unread);
    if (!(read >= 0.0f && read <= 1.0f))
        std::abort();
    const float sent = MidiManager::ParameterValueToDeviceValue(parameter, &unread);
    if (!(sent >= 0.0f && sent <= 127.0f))
        std::abort();
    parameter.value = read;
    const float back = MidiManager::ParameterValueToDeviceValue(parameter);
    if (!(back >= 0.0f && back <= 127.0f))
        std::abort();
    return 0;
}
