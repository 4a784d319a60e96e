#pragma once

#include <string>
#include <system_error>
#include <vector>

namespace nrv::platform
{
// The entries of a folder, sorted by name without regard to letter case (ties by exact name),
// which is the order the rest of the program relies on when it walks a folder.
// Names only, no "." or ".."; empty when the folder cannot be read.
std::vector<std::string> ListDirectorySorted(const std::string& folder);

// Whether the path names a folder (links followed); false when it cannot be read.
bool IsFolder(const std::string& path);

// What adding or removing an entry of the folder would meet for this process now (the folder's
// modes, a read-only file system): the error, or none when such a change is allowed.
std::error_code FolderChangeError(const std::string& folder);

// Sorts names in that same order.
void SortNamesCaseInsensitive(std::vector<std::string>& names);
// Whether `a` comes before `b` in that order.
bool NameSortsBefore(const std::string& a, const std::string& b);
} // namespace nrv::platform
