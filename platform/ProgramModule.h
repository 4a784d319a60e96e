#pragma once

#include <mutex>
#include <string>

namespace nrv::platform
{
// A shared library of the program's own, loaded the first time it is needed: beside the program,
// then in `buildFolder` (sanitized builds, whose dlopen ignores the run path), then by the
// loader's search path. The outcome of the first attempt holds for the rest of the process, and a
// loaded module is never released (what it made may outlive every caller).
class ProgramModule
{
public:
    ProgramModule(std::string fileName, std::string entryPoint, std::string buildFolder = {});

    // The entry point's address; null when the module or its entry point cannot be found, with
    // `error` (when given) saying why.
    void* Entry(std::string* error = nullptr);
    // The one place to look instead of the usual ones, before the first Entry.
    void SetPathForTesting(const std::string& path);

    const std::string& GetFileName() const { return mFileName; }

private:
    std::mutex mMutex;
    const std::string mFileName;
    const std::string mEntryPoint;
    const std::string mBuildFolder;
    std::string mPath;
    bool mTried = false;
    void* mEntry = nullptr;
    std::string mError;
};
} // namespace nrv::platform
