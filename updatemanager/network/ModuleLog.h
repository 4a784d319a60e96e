#pragma once

#include "updatemanager/NetworkModule.h"

#include <sstream>
#include <string>

namespace Velmora::UpdateManager::Network
{
// The program's log as the module's code writes to it: the same calls as CLog's, the text put
// together here and handed to the program.
class ModuleLog
{
public:
    static constexpr int kDebug = 0;
    static constexpr int kInfo = 1;
    static constexpr int kNotice = 2;
    static constexpr int kWarning = 3;
    static constexpr int kError = 4;

    // Set once by the entry point, before any other call of the module.
    static void SetHost(IHost* host) { sHost = host; }

    bool IsEnabled(const char* category, int level) { return sHost != nullptr && sHost->IsLogging(category, level); }

    template <typename... Parts> void LogDebug(const char* category, const Parts&... parts)
    {
        Log(category, kDebug, parts...);
    }
    template <typename... Parts> void LogInfo(const char* category, const Parts&... parts)
    {
        Log(category, kInfo, parts...);
    }
    template <typename... Parts> void LogNotice(const char* category, const Parts&... parts)
    {
        Log(category, kNotice, parts...);
    }
    template <typename... Parts> void LogWarning(const char* category, const Parts&... parts)
    {
        Log(category, kWarning, parts...);
    }
    template <typename... Parts> void LogError(const char* category, const Parts&... parts)
    {
        Log(category, kError, parts...);
    }

private:
    template <typename... Parts> void Log(const char* category, int level, const Parts&... parts)
    {
        if (!IsEnabled(category, level))
            return;
        std::ostringstream text;
        (text << ... << parts);
        sHost->Log(category, level, text.str());
    }

    static inline IHost* sHost = nullptr;
};
} // namespace Velmora::UpdateManager::Network
