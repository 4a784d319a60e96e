/*
 * Loads the archive library on first demand and hands out its one interface, keeping the first
 * attempt's result, good or bad, for the life of the process.
 */
#include "ziptool/ArchiveModule.h"

#include "platform/ProgramModule.h"

#include <mutex>
#include <stdexcept>

namespace Velmora::zip::Archive
{
namespace
{
nrv::platform::ProgramModule& Module()
{
    // Never destroyed: the module stays loaded, and its readers and writers may be used from
    // static destructors of other files.
    static auto* const module = new nrv::platform::ProgramModule(kModuleFileName, kEntryPoint,
#ifdef NRV_ARCHIVE_MODULE_BUILD_DIR
                                                                 NRV_ARCHIVE_MODULE_BUILD_DIR
#else
                                                                 ""
#endif
    );
    return *module;
}
} // namespace

IModule* GetModule(std::string* error)
{
    static IModule* module = nullptr;
    static std::string failure;
    static std::once_flag once;
    // Threads that arrive during the first load wait here. Afterwards `module` and `failure` are
    // never written again, so they are read without a lock.
    std::call_once(once,
                   []
                   {
                       std::string reason;
                       auto entry = reinterpret_cast<EntryPoint>(Module().Entry(&reason));
                       module = entry != nullptr ? entry(kInterfaceVersion) : nullptr;
                       // An entry point that was found but returned null refused the interface
                       // version, which is a different reason from a library that did not load.
                       if (entry != nullptr && module == nullptr)
                           reason = "built for another version of the program";
                       if (module == nullptr)
                           failure = std::string("the archive module ") + kModuleFileName + " could not be loaded (" +
                                     reason + ")";
                   });
    if (module == nullptr && error != nullptr)
        *error = failure;
    return module;
}

IModule& RequireModule()
{
    std::string error;
    IModule* module = GetModule(&error);
    if (module == nullptr)
        throw std::runtime_error(error);
    return *module;
}

void SetModulePathForTesting(const std::string& path)
{
    // Reaches the same object the first GetModule loads from; once that load has run, its kept
    // result no longer depends on this path.
    Module().SetPathForTesting(path);
}
} // namespace Velmora::zip::Archive
