#pragma once

#include "tests/support/TestEnvironment.h"

#include <filesystem>
#include <map>
#include <string>

namespace nrv::test
{
// What is at each path below `folder`: a file's bytes, or what else it is.
inline std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        entries[entry.path().string()] = entry.is_fifo()           ? "<pipe>"
                                         : entry.is_regular_file() ? ReadFile(juce::File(entry.path().string()))
                                                                   : "<folder>";
    return entries;
}
} // namespace nrv::test
