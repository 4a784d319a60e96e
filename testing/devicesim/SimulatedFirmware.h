#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nrv::devicesim
{
// Firmware made up for the simulated devices. The image a boot loader receives begins with the
// line "NORVANE-SIMULATED <device> <version> <payload size> <checksum>" (the device is its
// description's base name, the checksum 8 hexadecimal digits over the payload), then the payload.
// A simulated device runs the image it was given only when it names that device and its payload
// is whole; it then reports the image's version.
struct SimulatedImage
{
    std::string device;
    std::string version;
    bool intact = false; // the payload matches its checksum
};

std::vector<std::uint8_t> MakeSimulatedImage(const std::string& device, const std::string& version,
                                             std::size_t payloadSize = 4096);
// What the image received so far says: none until its first line and its whole payload are there
// (bytes after the payload, as a boot loader's padding, are ignored), or when it is no image of
// this kind.
std::optional<SimulatedImage> ReadSimulatedImage(const std::vector<std::uint8_t>& image);

// A firmware file for the simulated device of the description <Resources>/<name>.json: the image
// of `version` in the file form of the description's first updater family, named by its file
// pattern with the version in place of "*", written into `folder`. The synthesizer's firmware key
// comes from <Resources>/okvar first, as in the program. A failure says why (no description, no
// updater, a family without a simulated boot loader).
juce::Result WriteSimulatedFirmwareFile(const juce::String& name, const juce::String& version,
                                        const juce::File& folder, juce::File& written);
} // namespace nrv::devicesim
