#pragma once

#include "platform/MidiBackend.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::TorvikRodaru
{
// The link manager's one way to the hardware: detection, the request exchange, the transfers and
// the firmware update. No state of its own; every instance acts on the same process-wide parts.
class HWHandler
{
public:
    virtual ~HWHandler() = default;

    virtual std::vector<std::string> GetMidiInputNames();
    // True only when the synthesizer answered and both its ports are open; the input feeds
    // `callback`.
    virtual bool DetectDevice(nrv::platform::MidiInputReceiver& callback,
                              std::unique_ptr<nrv::platform::MidiInputPort>& input,
                              std::unique_ptr<nrv::platform::MidiOutputPort>& output);
    virtual void SetExpectedFamily(std::uint8_t first, std::uint8_t second);
    virtual void SetExpectedModel(std::uint8_t first, std::uint8_t second);
    virtual void GetFirmwareVersion(std::uint8_t& v0, std::uint8_t& v1, std::uint8_t& v2, std::uint8_t& v3);
    virtual float GetDetectionProgress();
    virtual void SendParameter(std::uint32_t command, nrv::platform::MidiOutputPort* output, std::uint8_t value);
    virtual bool ReadParameter(int setCommand, int getCommand, nrv::platform::MidiOutputPort* output,
                               std::uint8_t& value);
    // Sends `bytes`, the contents of the file at `path`; the file itself is not read.
    virtual bool UpdateFirmware(const juce::String& path, const juce::MemoryBlock& bytes, bool updateChildChips);
    virtual float GetUpdateProgress();
    virtual std::string GetUpdateStatusText();
    // Clears the update's stop request; stops the requests until the link's next task starts.
    virtual void Reset();
    // On the MIDI input thread: logged, then the reply matcher, then the transfers.
    virtual void HandleIncomingMessage(const juce::MidiMessage& message);

    // Ends detection waits, the runner, the child wait and any prompt (answered Cancel), and
    // stops the requests until the link's next task starts.
    virtual void RequestStop();
};
} // namespace Velmora::TorvikRodaru
