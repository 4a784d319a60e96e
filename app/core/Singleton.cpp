#include "app/core/Singleton.h"

#include <algorithm>
#include <vector>

namespace nrv
{
namespace
{
// Never destroyed: a singleton may still be created while static objects are being torn down.
std::mutex& RegistryMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::vector<void (*)()>& Registry()
{
    static auto* releases = new std::vector<void (*)()>;
    return *releases;
}
} // namespace

void RegisterSingletonRelease(void (*release)())
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto& releases = Registry();
    releases.erase(std::remove(releases.begin(), releases.end(), release), releases.end());
    releases.push_back(release);
}

void ReleaseAllSingletons()
{
    std::vector<void (*)()> releases;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        releases.swap(Registry());
    }
    for (auto it = releases.rbegin(); it != releases.rend(); ++it)
        (*it)();
}
} // namespace nrv
