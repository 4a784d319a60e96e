#pragma once

#include "platform/MidiBackend.h"

#include <memory>
#include <string>

namespace nrv::platform
{
// The computer's ALSA sequencer ports through JUCE's MIDI classes, each port related to its USB
// device through its sound card under `procRoot`. Input arrives on JUCE's ALSA input thread.
// A machine without ALSA devices lists no ports.
std::shared_ptr<MidiBackend> CreateAlsaMidiBackend(const std::string& procRoot = "/proc");
} // namespace nrv::platform
