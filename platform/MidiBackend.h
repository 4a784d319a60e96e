#pragma once

#include "platform/UsbIds.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nrv::platform
{
// One MIDI port as the backend lists it. The index is the position in the backend's current
// input or output list; ports are opened by identifier, which stays valid while the port exists.
struct MidiPortInfo
{
    int index = -1;
    std::string name;
    std::string identifier;
    std::optional<UsbId> usb; // the USB device the port belongs to, when it is a USB port
};

// Receives every message of an open input port, on the backend's own input thread.
class MidiInputReceiver
{
public:
    virtual void HandleIncomingMidi(const juce::MidiMessage& message) = 0;

protected:
    ~MidiInputReceiver() = default;
};

// An open input port. Nothing is delivered before Start; once Stop (or the destructor) has
// returned the receiver is no longer called.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual std::string GetName() const = 0;
    virtual std::string GetIdentifier() const = 0;
};

// An open output port; closing is destroying it.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    // Hands the message over whole; returns once the backend has taken it.
    virtual void Send(const juce::MidiMessage& message) = 0;
    virtual std::string GetName() const = 0;
    virtual std::string GetIdentifier() const = 0;
};

// Source of USB arrivals and removals. Events are reported on the watch's own thread, in the
// order they happened; a machine without USB devices simply reports nothing.
class UsbWatch
{
public:
    class Events
    {
    public:
        virtual void UsbDeviceArrived(UsbId device) = 0;
        virtual void UsbDeviceRemoved(UsbId device) = 0;

    protected:
        ~Events() = default;
    };

    virtual ~UsbWatch() = default;
    // Starts the watch thread; `events` must outlive Stop.
    virtual void Start(Events& events) = 0;
    // Ends the watch thread; returns within about a second. Safe to call twice.
    virtual void Stop() = 0;
    // The devices present now, one entry per device (two identical devices give two entries).
    virtual std::vector<UsbId> ListPresentDevices() = 0;
};

// The computer's MIDI ports and the USB watch that belongs to them.
class MidiBackend
{
public:
    virtual ~MidiBackend() = default;
    virtual std::vector<MidiPortInfo> GetInputPorts() = 0;
    virtual std::vector<MidiPortInfo> GetOutputPorts() = 0;
    // Null when the port does not exist or cannot be opened. `receiver` must outlive the port.
    virtual std::unique_ptr<MidiInputPort> OpenInput(const std::string& identifier, MidiInputReceiver& receiver) = 0;
    virtual std::unique_ptr<MidiOutputPort> OpenOutput(const std::string& identifier) = 0;
    virtual std::unique_ptr<UsbWatch> CreateUsbWatch() = 0;
    // Returns once every answer that a device living in this process owes to a message it was
    // sent has reached the receivers: a loaded machine can hold such a device's threads back past
    // any deadline a real device keeps, though never past a bound: false when an answer was still
    // owed then. A device outside the process answers in its own time, so for those this returns
    // true at once.
    virtual bool WaitForOwedAnswers() { return true; }
};

// The backend the program's MIDI objects use: the ALSA one unless another was selected
// (the virtual one of the simulated devices). Selecting nullptr goes back to ALSA. Select before the MIDI
// objects are created; ports opened earlier keep the backend they came from alive.
std::shared_ptr<MidiBackend> GetMidiBackend();
void SelectMidiBackend(std::shared_ptr<MidiBackend> backend);
} // namespace nrv::platform
