#pragma once

#include <sys/types.h>

namespace nrv::test
{
// Runs a real window manager (Debian's openbox) on the test's display for as long as it lives;
// made before the windows it is to manage. Without openbox installed, IsRunning is false.
class WindowManagerProcess
{
public:
    WindowManagerProcess();
    ~WindowManagerProcess();
    WindowManagerProcess(const WindowManagerProcess&) = delete;
    WindowManagerProcess& operator=(const WindowManagerProcess&) = delete;

    // True once it manages the display's windows.
    bool IsRunning() const { return mRunning; }

    // Asks the window manager for the frame of a window of its own, never shown, and waits for the
    // answer: as it handles what reaches it in order, it has then handled every request that
    // reached the display before (a program's requests reach it once the program has waited for a
    // reply). False when no answer came.
    bool CaughtUp() const;

private:
    pid_t mPid = 0;
    bool mRunning = false;
};

// As CaughtUp, for the window manager that manages the display, whichever started it; true at once
// where none does. It takes each click into a window first (to focus and raise it) and passes it
// on once it has handled it: keys sent before then overtake the click.
bool WindowManagerCaughtUp();
} // namespace nrv::test
