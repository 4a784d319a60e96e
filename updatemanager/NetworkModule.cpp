/*
 * Loads the network library on first demand and hands out its one interface, keeping the first
 * outcome for good. GetModule takes the lock, finds the entry symbol through Library and passes it
 * Host, by which the module reaches the program's log. The function-local statics are created on
 * first use and left allocated, so what they point to lasts until the process ends.
 */
#include "updatemanager/NetworkModule.h"

#include "app/core/Log.h"
#include "platform/ProgramModule.h"

#include <mutex>

namespace Velmora::UpdateManager::Network
{
namespace
{
// The module writes into the program's log.
class LogHost final : public IHost
{
public:
    bool IsLogging(const char* category, int level) override
    {
        return CSingleton<CLog>::GetInstance()->IsEnabled(category, level);
    }
    void Log(const char* category, int level, const std::string& text) override
    {
        CSingleton<CLog>::GetInstance()->Log(category, level, text);
    }
};

struct Loaded
{
    std::mutex mutex;
    bool tried = false;
    IModule* module = nullptr;
    std::string error;
};

Loaded& State()
{
    // Never destroyed: the module stays loaded, and its clients may be used from static
    // destructors of other files.
    static Loaded* const state = new Loaded;
    return *state;
}

nrv::platform::ProgramModule& Library()
{
    static auto* const library = new nrv::platform::ProgramModule(kModuleFileName, kEntryPoint,
#ifdef NRV_NETWORK_MODULE_BUILD_DIR
                                                                  NRV_NETWORK_MODULE_BUILD_DIR
#else
                                                                  ""
#endif
    );
    return *library;
}

IHost* Host()
{
    static LogHost* const host = new LogHost;
    return host;
}
} // namespace

IModule* GetModule(std::string* error)
{
    Loaded& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.tried)
    {
        // Set before the attempt, so a failure is not retried: later callers get the same null and
        // the same text, and the log gets one line.
        state.tried = true;
        std::string reason;
        auto entry = reinterpret_cast<EntryPoint>(Library().Entry(&reason));
        // A null from the entry itself means a version mismatch and gets its own reason below;
        // when the entry was not found, the reason given by Library stands.
        state.module = entry != nullptr ? entry(Host(), kInterfaceVersion) : nullptr;
        if (entry != nullptr && state.module == nullptr)
            reason = "built for another version of the program";
        if (state.module == nullptr)
        {
            state.error =
                std::string("the network module ") + kModuleFileName + " could not be loaded (" + reason + ")";
            CSingleton<CLog>::GetInstance()->LogError("web", "Network unavailable: ", state.error);
        }
    }
    if (state.module == nullptr && error != nullptr)
        *error = state.error;
    return state.module;
}

void SetModulePathForTesting(const std::string& path)
{
    // Once tried is set, GetModule does not ask Library again, so a later path changes nothing.
    Library().SetPathForTesting(path);
}
} // namespace Velmora::UpdateManager::Network
