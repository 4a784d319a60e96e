/*
 * Reads folders and their entries from the disk, keeping no state between calls. The listing
 * gathers the raw names and hands them to the sort, and both orders rest on the one comparison
 * NameSortsBefore, so a listed folder and a separately sorted list of names agree.
 */
#include "platform/Directory.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace nrv::platform
{
bool NameSortsBefore(const std::string& a, const std::string& b)
{
    // Bytes above 0x7F must reach std::tolower as unsigned values; negative ones are outside its
    // domain.
    const auto lower = [](unsigned char c) { return static_cast<unsigned char>(std::tolower(c)); };
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
    const bool greater = std::lexicographical_compare(
        b.begin(), b.end(), a.begin(), a.end(), [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
    // Names equal but for case are neither less nor greater, so their exact bytes decide: "A"
    // comes before "a". The result then does not depend on the order readdir gives.
    return less || (!greater && a < b);
}

void SortNamesCaseInsensitive(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), &NameSortsBefore);
}

std::vector<std::string> ListDirectorySorted(const std::string& folder)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get()))
    {
        // Copied, since the next readdir may overwrite the entry.
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    SortNamesCaseInsensitive(names);
    return names;
}

std::error_code FolderChangeError(const std::string& folder)
{
    // Write and search: the rights an entry's creation, renaming and removal need. access() asks
    // with the process's own rights, the superuser's override included when it has it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return std::error_code(errno, std::generic_category());
    return {};
}

bool IsFolder(const std::string& path)
{
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
} // namespace nrv::platform
