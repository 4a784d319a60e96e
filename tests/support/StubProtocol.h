#pragma once

#include "app/model/Protocol.h"

#include <vector>

namespace nrv::test
{
// A family protocol that does nothing and reports success: the base of the test doubles, which
// override only what they watch. `Base` is the protocol interface or one of its bases.
template <typename Base = IProtocol>
class StubProtocol : public Base
{
public:
    juce::Result WriteItem(int, const Item*, const Field*) override { return juce::Result::ok(); }
    juce::Result WriteItemValues(int, const Item*) override { return juce::Result::ok(); }
    juce::Result SetBulk(int) override { return juce::Result::ok(); }
    juce::Result ReadItem(int, const Item*, const Field*) override { return juce::Result::ok(); }
    juce::Result GetBulk(int) override { return juce::Result::ok(); }
    void SendStoreMessage(int) override {}
    void SendRecallMessage(int) override {}
    double* GetProgress() override { return &mProgress; }
    void ProcessSysex(const juce::MidiMessage&) override {}
    void HandleMidiMessages(const std::vector<juce::MidiMessage>&) override {}
    juce::String GetMessageHeader() override { return {}; }

private:
    double mProgress = 0.0;
};
} // namespace nrv::test
