#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace nrv
{
// The product's folders below the common program-data folder. They are worked out at each call
// so that a changed data root (NORVANE_DATA_ROOT) is followed. Each is juce::File() when the
// common program-data folder cannot be named.
juce::File kProductDataDir();  // <common data>/Velmora/Norvane
juce::File kResourcesDir();    // .../Resources: device descriptions, log.conf
juce::File kTemplatesDir();    // .../Templates
juce::File kFirmwareDir();     // .../Firmware: local firmware files
juce::File kPreferencesFile(); // .../tmp/nrvu.pref

// The resources the build places beside the executable ("resources").
juce::File ShippedResourcesDir();

// Copies into `destination` every file of `source` (sub-folders included) that is not there yet,
// as an installer would; existing files are left alone. Returns the number of files copied. A file
// that cannot be copied whole leaves nothing behind, so the next start copies it again; `failure`
// (when given, and still empty) then names the first such file and says why.
int InstallShippedResources(const juce::File& source, const juce::File& destination,
                            juce::String* failure = nullptr);

// The factory templates among the shipped resources: one folder per device name.
juce::File ShippedFactoryTemplatesDir(const juce::File& shippedResources);

// Copies each device's shipped factory templates (`source`/<device name>/<file>) into that
// device's factory folder (`templatesRoot`/<device name>/Factory), as an installer would; files
// already there are left alone. Returns the number of files copied; `failure` as above.
int InstallFactoryTemplates(const juce::File& source, const juce::File& templatesRoot,
                            juce::String* failure = nullptr);

// Settings file keys and values.
inline constexpr const char* kAutoUpdateKey = "AUTO_UPDATE";
inline constexpr const char* kAutoUpdateEnabled = "AUTO_UPDATE_ENABLED";
inline constexpr const char* kAutoUpdateDisabled = "AUTO_UPDATE_DISABLED";
inline constexpr const char* kFirmwareDefaultPathKey = "FIRMWARE_DEFAULT_PATH";
inline constexpr const char* kDiagnosticModeKey = "DIAGNOSTIC_MODE";
inline constexpr const char* kMidiConsoleBufferLengthKey = "MIDI_CONSOLE_BUFFER_LENGTH";

// The settings file is never kept open: each access opens it, reads or writes one key and closes
// it, so a value written by one part is seen by the next reader.
std::unique_ptr<juce::PropertiesFile> OpenSettingsFile();
juce::String ReadSetting(const juce::String& key);
// Saves only when the value changed. False when the file could not be written: it is left as it
// was, and `failure` (when given) names it and says why, as the log does.
bool WriteSetting(const juce::String& key, const juce::String& value, juce::String* failure = nullptr);
} // namespace nrv
