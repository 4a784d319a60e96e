#pragma once

#include <csignal>
#include <sys/resource.h>

namespace nrv::test
{
// Files of this process may grow to `bytes` and no further while it lives: a write past the limit
// fails as on a full disk (EFBIG, the signal ignored). Root passes over file modes, not over this.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &mBefore);
        mSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = mBefore;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &mBefore);
        std::signal(SIGXFSZ, mSignal);
    }

private:
    rlimit mBefore{};
    void (*mSignal)(int) = SIG_DFL;
};
} // namespace nrv::test
