#pragma once

#include <optional>
#include <string>

namespace nrv::platform
{
// A small stand-in for the system registry: text values under Windows-style key paths, kept in
// "registry.json" under the data root (the common program-data folder). Key paths and value
// names are matched without regard to case, as the registry does.
enum class RegistryRoot
{
    CurrentUser,
    LocalMachine,
    ClassesRoot,
};

// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE" or "HKEY_CLASSES_ROOT".
const char* RegistryRootName(RegistryRoot root);

// The store's file; empty when the data root cannot be named.
std::string GetRegistryStorePath();

// The text value `valueName` of `subKey` (backslash-separated) under `root`. Nothing when the
// store, the key or the value is missing, or when the value is not a text.
std::optional<std::string> ReadRegistryText(RegistryRoot root, const std::string& subKey, const std::string& valueName);

// Stores a text value, creating the store and the key; false when the store cannot be written.
bool WriteRegistryText(RegistryRoot root, const std::string& subKey, const std::string& valueName,
                       const std::string& value);
} // namespace nrv::platform
