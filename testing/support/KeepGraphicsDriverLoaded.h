#pragma once

#include <dlfcn.h>

namespace nrv::testsupport
{
// Mesa unloads its driver at exit, and what the driver keeps for the whole process then shows in
// leak reports without a module name; kept loaded, it carries the name the suppressions know.
inline void KeepGraphicsDriverLoaded()
{
    static void* const driver = dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    (void)driver;
}
} // namespace nrv::testsupport
