#pragma once

#include <string>

namespace nrv::platform
{
// Loads a shared library (path in UTF-8, or a bare soname for the loader's search) with its symbols
// bound at once and kept out of the global namespace. Null when it cannot be loaded.
void* OpenDynamicLibrary(const std::string& path);

// Why the last OpenDynamicLibrary or FindDynamicSymbol of this thread failed; empty when unknown.
std::string LastDynamicLibraryError();

// The address of an exported symbol; null when the library has none by that name.
void* FindDynamicSymbol(void* library, const char* name);

// Releases a library from OpenDynamicLibrary; null is ignored.
void CloseDynamicLibrary(void* library);
} // namespace nrv::platform
