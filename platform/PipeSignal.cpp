#include "platform/PipeSignal.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>

namespace nrv::platform
{
namespace
{
sigset_t PipeOnly()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}
} // namespace

QuietBrokenPipe::QuietBrokenPipe()
{
    const sigset_t pipe = PipeOnly();
    sigset_t previous;
    if (::pthread_sigmask(SIG_BLOCK, &pipe, &previous) == 0)
        mBlockedHere = sigismember(&previous, SIGPIPE) == 0;
}

QuietBrokenPipe::~QuietBrokenPipe()
{
    if (!mBlockedHere)
        return;
    const int savedErrno = errno;
    const sigset_t pipe = PipeOnly();
    // A write's SIGPIPE goes to the thread that wrote, where it now waits: taken, it is gone.
    constexpr timespec kNoWait{0, 0};
    sigset_t pending;
    while (::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1)
        if (::sigtimedwait(&pipe, nullptr, &kNoWait) < 0 && errno != EINTR)
            break;
    ::pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    errno = savedErrno;
}
} // namespace nrv::platform
