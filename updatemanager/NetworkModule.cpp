#include "updatemanager/NetworkModule.h"

#include "app/core/Log.h"
#include "platform/DynamicLibrary.h"
#include "platform/Process.h"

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
    std::string path; // empty: beside the program, else by name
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

IHost* Host()
{
    static LogHost* const host = new LogHost;
    return host;
}

void* Open(const std::string& chosen, std::string& error)
{
    if (!chosen.empty())
    {
        void* library = nrv::platform::OpenDynamicLibrary(chosen);
        if (library == nullptr)
            error = nrv::platform::LastDynamicLibraryError();
        return library;
    }
    const std::string program = nrv::platform::GetModuleFilePath();
    const auto slash = program.rfind('/');
    if (slash != std::string::npos)
        if (void* library = nrv::platform::OpenDynamicLibrary(program.substr(0, slash + 1) + kModuleFileName))
            return library;
#ifdef NRV_NETWORK_MODULE_BUILD_DIR
    // The address sanitizer's dlopen hides the caller's run path from the loader: sanitized
    // builds name the build's module folder themselves.
    if (void* library =
            nrv::platform::OpenDynamicLibrary(std::string(NRV_NETWORK_MODULE_BUILD_DIR) + "/" + kModuleFileName))
        return library;
#endif
    void* library = nrv::platform::OpenDynamicLibrary(kModuleFileName);
    if (library == nullptr)
        error = nrv::platform::LastDynamicLibraryError();
    return library;
}
} // namespace

IModule* GetModule(std::string* error)
{
    Loaded& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.tried)
    {
        state.tried = true;
        std::string reason;
        if (void* library = Open(state.path, reason))
        {
            auto entry = reinterpret_cast<EntryPoint>(nrv::platform::FindDynamicSymbol(library, kEntryPoint));
            state.module = entry != nullptr ? entry(Host(), kInterfaceVersion) : nullptr;
            if (state.module == nullptr)
            {
                reason = entry == nullptr ? "no entry point" : "built for another version of the program";
                nrv::platform::CloseDynamicLibrary(library);
            }
        }
        if (state.module == nullptr)
        {
            state.error = std::string("the network module ") + kModuleFileName + " could not be loaded (" +
                          (reason.empty() ? "not found" : reason) + ")";
            CSingleton<CLog>::GetInstance()->LogError("web", "Network unavailable: ", state.error);
        }
    }
    if (state.module == nullptr && error != nullptr)
        *error = state.error;
    return state.module;
}

void SetModulePathForTesting(const std::string& path)
{
    Loaded& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.path = path;
}
} // namespace Velmora::UpdateManager::Network
