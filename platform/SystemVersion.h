#pragma once

#include <cstdint>
#include <optional>

namespace nrv::platform
{
// The version of the running system as product descriptions name it: major, minor and
// service-pack numbers. Linux has no such triple, so the program runs as a configured one
// (10.0.0 unless another is set). The kernel's version is never used.
struct SystemVersion
{
    std::uint32_t major = 10;
    std::uint32_t minor = 0;
    std::uint32_t servicePack = 0;
};

SystemVersion GetRunningSystemVersion();

// Replaces the running system's version; nothing restores the configured one.
void SetRunningSystemVersion(std::optional<SystemVersion> version);

// True when the running system is at least (major, minor, servicePack), compared in that order.
bool IsRunningSystemAtLeast(std::uint32_t major, std::uint32_t minor, std::uint32_t servicePack);
} // namespace nrv::platform
