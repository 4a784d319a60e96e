#pragma once

#include "testing/devicesim/Personality.h"
#include "testing/devicesim/SimulatedDevice.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace nrv
{
class Device;
}

namespace nrv::devicesim
{
// A simulated device that answers as a described device: its "name", its "usbVendorId" with the
// first alternative's "usbProductId", and an identity made of "manufacturerId", "familyId", the
// first alternative's "familyMemberId" (a "?" taken as 0, a bracket set as its first character)
// and "minFirmware" as the version bytes, so that the description's checks pass.
SimulatedDevice::Config ConfigFromDescription(const juce::var& description);
// The same from a loaded device model.
SimulatedDevice::Config ConfigFromDevice(const nrv::Device& device);

// The protocol side of a description whose "protocol" the simulator speaks. "velmora_v1",
// "velmora_v2": every value the description registers, at its default, in the working memory and
// in each of its memories; the description (<Resources>/<fileName>) is loaded apart and the
// program's value store keeps what it held. "ferrin": the template transfer, under the
// description's manufacturer and product ids. None for other protocols or a description that does
// not load.
std::unique_ptr<Personality> ProtocolPersonalityFromDescription(const juce::String& fileName);

// NORVANE_SIMULATED_DEVICES: description base names (those of <Resources>/<name>.json) separated
// by commas. When it is set, the program's MIDI backend becomes a virtual one with those devices
// plugged in; names that are not plain file names, or whose description is missing, unreadable
// or a test description, are skipped with a warning. Each device answers its description's
// protocol as well as the identity request (ProtocolPersonalityFromDescription), and what the
// tests attach for updates and hardware tests: a controller's boot loader (FirmwareSide.h) and
// factory test mode, the synthesizer's update mode; an update with a firmware file made for it
// (SimulatedFirmware.h) leaves it reporting the file's version. Returns the number of devices
// attached; call before the MIDI objects are created.
int SelectSimulatedDevicesFromEnvironment();
// Unplugs them and goes back to the default backend; call after the MIDI objects are released.
void ReleaseSimulatedDevices();
// The input ports of the attached devices themselves, without the boot loaders plugged in beside
// them.
std::vector<nrv::platform::MidiPortInfo> SimulatedDeviceInputPorts();
} // namespace nrv::devicesim
