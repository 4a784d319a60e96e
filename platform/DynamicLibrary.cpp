/*
 * Wraps the loader's calls, turning empty or null arguments away before they reach it.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace nrv::platform
{
void* OpenDynamicLibrary(const std::string& path)
{
    if (path.empty())
        return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string LastDynamicLibraryError()
{
    // dlerror clears the error it reports, so asking twice gives an empty string.
    const char* text = dlerror();
    return text == nullptr ? std::string() : std::string(text);
}

void* FindDynamicSymbol(void* library, const char* name)
{
    // dlsym would take a null handle as RTLD_DEFAULT and search the whole process.
    if (library == nullptr || name == nullptr)
        return nullptr;
    return dlsym(library, name);
}

void CloseDynamicLibrary(void* library)
{
    if (library != nullptr)
        dlclose(library);
}
} // namespace nrv::platform
