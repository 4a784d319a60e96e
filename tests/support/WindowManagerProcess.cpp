#include "tests/support/WindowManagerProcess.h"
#include "testing/support/WindowPid.h"
#include "tests/support/Wait.h"

#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace nrv::test
{
namespace
{
// The window manager has started: it has announced itself on the root window, and taken over the
// windows that were there (it lists them then). A window mapped between the two is not shown.
bool WindowManagerStarted(Display* display)
{
    const Window root = DefaultRootWindow(display);
    if (!nrv::testsupport::ReadWordProperty(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).has_value())
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", False);
    if (XGetWindowProperty(display, root, list, 0, 0, False, XA_WINDOW, &type, &format, &count, &after, &data) !=
        Success)
        return false;
    if (data != nullptr)
        XFree(data);
    return type == XA_WINDOW;
}
} // namespace

WindowManagerProcess::WindowManagerProcess()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    // Its own settings are Debian's; no session manager to talk to.
    std::string program = "openbox", noSession = "--sm-disable";
    char* argv[] = {program.data(), noSession.data(), nullptr};
    if (::posix_spawnp(&mPid, "openbox", nullptr, nullptr, argv, environ) != 0)
    {
        mPid = 0;
        XCloseDisplay(display);
        return;
    }
    mRunning = WaitUntil(
        [&]
        {
            int status = 0;
            if (::waitpid(mPid, &status, WNOHANG) == mPid)
            {
                mPid = 0;
                return true;
            }
            return WindowManagerStarted(display);
        });
    XCloseDisplay(display);
    mRunning = mRunning && mPid != 0;
}

bool WindowManagerProcess::CaughtUp() const
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const Window marker = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(display, marker, StructureNotifyMask);
    XMapWindow(display, marker);
    XEvent event{};
    const bool shown = WaitUntil([&] { return XCheckTypedWindowEvent(display, marker, MapNotify, &event) == True; });
    XDestroyWindow(display, marker);
    XCloseDisplay(display);
    return shown;
}

WindowManagerProcess::~WindowManagerProcess()
{
    if (mPid > 0)
    {
        ::kill(mPid, SIGTERM);
        ::waitpid(mPid, nullptr, 0);
    }
}
} // namespace nrv::test
