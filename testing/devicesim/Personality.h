#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace nrv::devicesim
{
// One protocol a simulated device speaks (identity, value reads and writes, bulks, a
// boot-loader...). The device offers every message from the host to its personalities in the
// order they were added; the first that takes it answers it. Runs on the device's thread.
class Personality
{
public:
    virtual ~Personality() = default;

    // True when the message is a request of this protocol. The answer goes into `replies`, sent
    // in order (left empty for a request the device acknowledges by silence). The device's fault
    // settings apply to the answer.
    virtual bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) = 0;
};
} // namespace nrv::devicesim
