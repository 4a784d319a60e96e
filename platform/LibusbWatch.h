#pragma once

#include "platform/MidiBackend.h"

#include <memory>

namespace nrv::platform
{
enum class LibusbWatchMode
{
    Automatic, // hotplug notices where libusb supports them, else polling
    Poll,      // compare the device list once a second
};

// USB arrivals and removals through libusb. Without a usable USB subsystem the watch lists no
// device and reports nothing.
std::unique_ptr<UsbWatch> CreateLibusbWatch(LibusbWatchMode mode = LibusbWatchMode::Automatic);
} // namespace nrv::platform
