/*
 * Loads a shared library lazily and hands out the address of one symbol in it. The first Entry
 * call walks a list of candidate paths, stops at the first that opens, looks up the symbol and
 * stores either the address or the reason for failure. Later calls only repeat that stored
 * outcome, all under one mutex, so a path set for testing has an effect only before the first
 * Entry.
 */
#include "platform/ProgramModule.h"

#include "platform/DynamicLibrary.h"
#include "platform/Process.h"

#include <utility>

namespace nrv::platform
{
ProgramModule::ProgramModule(std::string fileName, std::string entryPoint, std::string buildFolder)
    : mFileName(std::move(fileName))
    , mEntryPoint(std::move(entryPoint))
    , mBuildFolder(std::move(buildFolder))
{
}

void* ProgramModule::Entry(std::string* error)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mTried)
    {
        // Set before the outcome is known, so a failure is remembered too and not retried.
        mTried = true;
        void* library = nullptr;
        std::string reason;
        const auto attempt = [&](const std::string& path)
        {
            // Once a library is open, further attempts do nothing; while all fail, each overwrites
            // the reason, so the last path's error is reported.
            if (library == nullptr)
            {
                library = OpenDynamicLibrary(path);
                if (library == nullptr)
                    reason = LastDynamicLibraryError();
            }
        };
        if (!mPath.empty())
            attempt(mPath);
        else
        {
            const std::string program = GetModuleFilePath();
            const auto slash = program.rfind('/');
            if (slash != std::string::npos)
                attempt(program.substr(0, slash + 1) + mFileName);
            if (!mBuildFolder.empty())
                attempt(mBuildFolder + "/" + mFileName);
            attempt(mFileName);
        }
        if (library != nullptr)
        {
            mEntry = FindDynamicSymbol(library, mEntryPoint.c_str());
            if (mEntry == nullptr)
            {
                reason = "no entry point";
                CloseDynamicLibrary(library);
            }
        }
        if (mEntry == nullptr)
            mError = reason.empty() ? std::string("not found") : reason;
    }
    if (mEntry == nullptr && error != nullptr)
        *error = mError;
    return mEntry;
}

void ProgramModule::SetPathForTesting(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPath = path;
}
} // namespace nrv::platform
