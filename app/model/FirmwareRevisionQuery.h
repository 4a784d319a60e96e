#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstddef>

// The firmware-version web service: which published firmware release applies to the connected
// device. The service host is the update service's (NORVANE_UPDATE_SERVER, with the update
// manager's transport rule); with none configured nothing is requested.
namespace nrv
{
// What the query needs to know of the device model.
struct FirmwareQueryDevice
{
    juce::String name;
    bool connected = false;
    // Whether the model has a protocol object; the firmware version comes from it.
    bool hasProtocol = false;
    // The firmware version the device reported; empty while unknown.
    juce::String firmwareVersion;
};

struct FirmwareQueryLimits
{
    std::chrono::milliseconds connectTimeout{5000};
    // From the start of the request to the last byte of the answer.
    std::chrono::milliseconds overallTimeout{15000};
    std::size_t maxAnswerBytes = 1024 * 1024;
};

// GET <service>/resources/firmware/<productKey>/Windows/latest, then the first release of the
// answer whose [min_rev, max_rev) window holds the device's firmware. `currentFirmware`,
// `latestVersion` and `permalink` are emptied first; success with empty texts when no release
// applies. Blocks the calling thread; never throws.
juce::Result QueryFirmwareRevision(const juce::String& productKey, const FirmwareQueryDevice& device,
                                   juce::String& currentFirmware, juce::String& latestVersion, juce::String& permalink,
                                   const FirmwareQueryLimits& limits = {});

// [A-Za-z0-9._-]+ and not made only of dots: the key becomes one segment of the request path.
bool IsValidFirmwareProductKey(const juce::String& productKey);

// The text with control characters and backslashes written as escapes (\n, \t, \r, \xNN, \\),
// so that outside text cannot forge or break log lines.
juce::String EscapeControlCharacters(const juce::String& text);
} // namespace nrv
