#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace nrv::test
{
namespace detail
{
// Never destroyed, so the clean-up at exit can still read it.
inline std::filesystem::path*& FuzzScratchPath()
{
    static std::filesystem::path* path = nullptr;
    return path;
}
} // namespace detail

// A folder of the fuzz target's own for its scratch files, memory-backed when the system has
// /dev/shm (rewriting a file on disk every run costs a flush); made on first use, removed at exit.
inline const std::filesystem::path& FuzzScratchFolder(const std::string& target)
{
    std::filesystem::path*& path = detail::FuzzScratchPath();
    if (path == nullptr)
    {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        path = new std::filesystem::path(base / ("nrv-" + target + "-fuzz-" + std::to_string(::getpid())));
        std::filesystem::create_directories(*path);
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(*detail::FuzzScratchPath(), ignored);
            });
    }
    return *path;
}
} // namespace nrv::test
