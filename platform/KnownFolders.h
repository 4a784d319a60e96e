#pragma once

#include <optional>
#include <string>
#include <vector>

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
    // The user's documents (XDG_DOCUMENTS_DIR), where the import and export choosers start.
    Documents,
};

// A known folder as the environment names it. A folder is named by an absolute path in UTF-8
// text; a variable that names one otherwise is never swapped for the root folder or another.
struct FolderLookup
{
    // Absolute, "/" separators, no trailing separator.
    std::optional<std::string> path;
    // Without a path: the variable (or settings line) that fails, its value as shown (each piece
    // that is no UTF-8 replaced, cut when long) and why.
    std::string problem;
    // Variables passed over for a fallback the XDG rules give, each with why.
    std::vector<std::string> notes;
};

FolderLookup LookUpKnownFolder(KnownFolder folder);

// LookUpKnownFolder's path.
std::optional<std::string> GetKnownFolder(KnownFolder folder);

// NORVANE_DATA_ROOT when set, not empty and an absolute path in UTF-8 text.
std::optional<std::string> GetDataRootOverride();
} // namespace nrv::platform
