#pragma once

#include <optional>
#include <string>

namespace nrv::platform
{
// The folders the program asks the system for. On this platform they map to the XDG folders;
// NORVANE_DATA_ROOT replaces the common program-data folder (and carries the downloads folder
// with it) so that a portable install, or any run given its own root, never touches the real
// home.
enum class KnownFolder
{
    ProgramData,
    ProgramFilesX86,
    ProgramFilesX64,
    Desktop,
    Downloads,
    Profile,
};

// The folder's absolute path with "/" separators and no trailing separator; empty when the
// system cannot name it, or names it in bytes that are no UTF-8 text.
std::optional<std::string> GetKnownFolder(KnownFolder folder);

// NORVANE_DATA_ROOT when set, not empty and UTF-8 text.
std::optional<std::string> GetDataRootOverride();
} // namespace nrv::platform
