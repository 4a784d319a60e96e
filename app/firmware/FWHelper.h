#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace nrv
{
// What a firmware transfer may ask of the burn runner: send to the boot loader, move the
// progress bar, and learn that the run is being stopped.
class IFWHelper
{
public:
    // The result text of a transfer that ended because its run was stopped.
    static constexpr const char* kCanceledText = "The burn process has been canceled.";

    virtual ~IFWHelper() = default;

    // Sends at once on the boot loader's output port.
    virtual void SendMidiMessage(const juce::MidiMessage& message) = 0;
    // 0 to 1.
    virtual void SetProgress(double progress) = 0;
    // True once the thread running the transfer has been asked to exit.
    virtual bool ThreadShouldExit() const = 0;
};
} // namespace nrv
