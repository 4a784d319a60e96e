#pragma once

#include <filesystem>
#include <system_error>
#include <utility>

namespace nrv::test
{
// A folder removed with everything in it when this goes, by the file system's bytes: a test that
// names folders with bytes that are no UTF-8 removes them before its data folder goes, since JUCE's
// own folder listing cannot take such names.
class RemovedAtEnd
{
public:
    explicit RemovedAtEnd(std::filesystem::path folder)
        : mFolder(std::move(folder))
    {
    }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
    ~RemovedAtEnd()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

private:
    std::filesystem::path mFolder;
};
} // namespace nrv::test
