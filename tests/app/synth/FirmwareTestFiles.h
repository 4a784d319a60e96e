#pragma once

// Writes firmware files of the family the way the program stores them.

#include "app/synth/FirmwareDataFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrv::test
{
// A 24-character key text for tests (the shipped ones are read from the program's resources).
inline const std::string kTestKeyText = "TestKeyText-Oskel-Pirrel";

// Stores `image` as an ".ovf" file scrambled with `keyText`.
inline void WriteOvfFile(const juce::File& file, const std::vector<std::uint8_t>& image,
                         const std::string& keyText = kTestKeyText)
{
    Velmora::TorvikRodaru::FirmwareDataFile writer(file, keyText);
    juce::MemoryOutputStream* stream = writer.GetOutputStream();
    if (!image.empty())
        stream->write(image.data(), image.size());
}

inline std::vector<std::uint8_t> CountingImage(std::size_t size)
{
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
    return image;
}
} // namespace nrv::test
