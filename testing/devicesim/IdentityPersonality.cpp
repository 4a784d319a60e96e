/*
 * Answers MIDI identity requests from a fixed identity: HandleRequest matches the request byte for
 * byte and MakeReply lays the identity's fields out as one SysEx message.
 */
#include "testing/devicesim/IdentityPersonality.h"

namespace nrv::devicesim
{
IdentityPersonality::IdentityPersonality(DeviceIdentity identity)
    : mIdentity(std::move(identity))
{
}

bool IdentityPersonality::HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies)
{
    const std::uint8_t* data = request.getRawData();
    // The size is compared first, so the indexed reads below stay inside the message.
    if (request.getRawDataSize() != 6 || data[0] != 0xf0 || data[1] != 0x7e ||
        (data[2] != 0x7f && data[2] != mIdentity.deviceId) || data[3] != 0x06 || data[4] != 0x01 || data[5] != 0xf7)
        return false;
    replies.push_back(MakeReply());
    return true;
}

juce::MidiMessage IdentityPersonality::MakeReply() const
{
    std::vector<std::uint8_t> bytes{0xf0, 0x7e, mIdentity.deviceId, 0x06, 0x02};
    // A one-byte manufacturer makes a reply of 15 bytes, a three-byte one 17.
    bytes.insert(bytes.end(), mIdentity.manufacturer.begin(), mIdentity.manufacturer.end());
    bytes.insert(bytes.end(), mIdentity.family.begin(), mIdentity.family.end());
    bytes.insert(bytes.end(), mIdentity.member.begin(), mIdentity.member.end());
    bytes.insert(bytes.end(), mIdentity.version.begin(), mIdentity.version.end());
    bytes.push_back(0xf7);
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}
} // namespace nrv::devicesim
