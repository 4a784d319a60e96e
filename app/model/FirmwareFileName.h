#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace nrv
{
namespace FirmwareFileNameDetail
{
inline bool IsNumber(const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly("0123456789");
}
} // namespace FirmwareFileNameDetail

// The version a local firmware file carries: the last "_" piece of its name, without an
// extension. Only a last dot-piece that is not a number counts as an extension, so that
// "ABC_Firmware_Update_1.0.4.3" keeps its last component.
inline juce::String FirmwareFileVersion(const juce::String& fileName)
{
    // The extension is looked for in the last piece only: a SKU may hold dots of its own.
    juce::String version = fileName.fromLastOccurrenceOf("_", false, false);
    const int dot = version.lastIndexOfChar('.');
    if (dot >= 0 && !FirmwareFileNameDetail::IsNumber(version.substring(dot + 1)))
        version = version.substring(0, dot);
    return version;
}

// That version as a device of four version places reports it: "Quandor_1.5.0.0.ovf" gives
// 1.5.0.0, "Quandor_1.5.ovf" 1.5.0.0 (missing places are 0). None unless the version is one to
// four dot-separated numbers of 0 to 255: "Quandor_new.ovf" and "Quandor_2.0.0.0 (1).ovf" give
// none.
inline std::optional<std::array<std::uint8_t, 4>> FirmwareFileVersionPlaces(const juce::String& fileName)
{
    juce::StringArray places;
    places.addTokens(FirmwareFileVersion(fileName), ".", "");
    if (places.isEmpty() || places.size() > 4)
        return std::nullopt;
    std::array<std::uint8_t, 4> version{};
    for (int i = 0; i < places.size(); ++i)
    {
        const juce::String& place = places[i];
        if (!FirmwareFileNameDetail::IsNumber(place) || place.length() > 3 || place.getIntValue() > 255)
            return std::nullopt;
        version[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(place.getIntValue());
    }
    return version;
}
} // namespace nrv
