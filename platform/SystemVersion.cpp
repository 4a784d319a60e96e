/*
 * Keeps one process-wide version override behind a mutex and compares against it, falling back to
 * the default SystemVersion while none is set.
 */
#include "platform/SystemVersion.h"

#include <mutex>
#include <tuple>

namespace nrv::platform
{
namespace
{
std::mutex gMutex;
std::optional<SystemVersion> gInjected;
} // namespace

SystemVersion GetRunningSystemVersion()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gInjected.value_or(SystemVersion{});
}

void SetRunningSystemVersion(std::optional<SystemVersion> version)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gInjected = version;
}

bool IsRunningSystemAtLeast(std::uint32_t major, std::uint32_t minor, std::uint32_t servicePack)
{
    const SystemVersion running = GetRunningSystemVersion();
    // Tuples compare left to right, so 10.0.0 is at least 6.3.5: the larger major settles it.
    return std::tie(running.major, running.minor, running.servicePack) >= std::tie(major, minor, servicePack);
}
} // namespace nrv::platform
