#pragma once

#include "testing/devicesim/Personality.h"

#include <array>
#include <cstdint>
#include <vector>

namespace nrv::devicesim
{
// What a device tells in its identity reply.
struct DeviceIdentity
{
    std::vector<std::uint8_t> manufacturer{0x7d}; // one byte, or three starting with 0x00
    std::array<std::uint8_t, 2> family{};
    std::array<std::uint8_t, 2> member{};
    std::array<std::uint8_t, 4> version{};
    std::uint8_t deviceId = 0x00;
};

// Answers the universal identity request F0 7E <7F or its device id> 06 01 F7 with
// F0 7E <device id> 06 02 <manufacturer> <family> <member> <version> F7.
class IdentityPersonality : public Personality
{
public:
    explicit IdentityPersonality(DeviceIdentity identity);

    bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) override;

    juce::MidiMessage MakeReply() const;

private:
    const DeviceIdentity mIdentity;
};
} // namespace nrv::devicesim
