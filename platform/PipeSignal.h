#pragma once

namespace nrv::platform
{
// While one lives, a write on this thread to a connection that is shut down (by the peer, or by a
// cancel or a deadline here) fails with EPIPE instead of raising SIGPIPE, whose default action
// ends the process without a word. OpenSSL writes with plain write(), which takes no
// MSG_NOSIGNAL, so every network call holds one; they nest. The signal is blocked for this thread
// only, and one raised meanwhile is taken before the block ends, so it is never delivered; the
// process's own handling of SIGPIPE, which programs it starts inherit, is left alone.
class QuietBrokenPipe
{
public:
    QuietBrokenPipe();
    ~QuietBrokenPipe();

    QuietBrokenPipe(const QuietBrokenPipe&) = delete;
    QuietBrokenPipe& operator=(const QuietBrokenPipe&) = delete;

private:
    // This one blocked the signal (an outer one, or the thread's own mask, had not).
    bool mBlockedHere = false;
};
} // namespace nrv::platform
