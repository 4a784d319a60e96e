#include "tests/support/WindowManagerProcess.h"
#include "testing/support/WindowPid.h"
#include "tests/support/Wait.h"

#include <chrono>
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

// Asks the window manager for the frame of a window of its own, never shown, and waits up to
// `patience` for the answer, which only its event loop gives.
bool AnswersFrameRequest(Display* display, std::chrono::milliseconds patience)
{
    // A window that is never mapped: a shown one would take the keyboard's focus for a moment and
    // give it back later, and keys sent in between would reach no program.
    const Window marker = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(display, marker, PropertyChangeMask);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = marker;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
    // The window manager answers by setting the window's frame extents.
    XEvent event{};
    const bool answered = WaitUntil(
        [&]
        {
            while (XCheckTypedWindowEvent(display, marker, PropertyNotify, &event) == True)
                if (event.xproperty.atom == extents)
                    return true;
            return false;
        },
        patience);
    XDestroyWindow(display, marker);
    return answered;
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
    // It lists the windows it took over before its event loop runs: a window mapped or placed
    // meanwhile was left where it was, unframed. Once it answers a request, its loop runs. A
    // request made too early may go unanswered, so another is made.
    mRunning = mRunning && mPid != 0 &&
               WaitUntil([&] { return AnswersFrameRequest(display, std::chrono::milliseconds(500)); });
    XCloseDisplay(display);
    mRunning = mRunning && mPid != 0;
}

namespace
{
// True once the display's window manager has handled what was sent before; where none manages the
// display, true only when none is `required`.
bool CaughtUpOnDisplay(bool required)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    // A window manager is the one client that redirects the root window's children to itself.
    XWindowAttributes root{};
    const bool managed = XGetWindowAttributes(display, DefaultRootWindow(display), &root) != 0 &&
                         (root.all_event_masks & SubstructureRedirectMask) != 0;
    const bool answered = managed ? AnswersFrameRequest(display, kPatience) : !required;
    XCloseDisplay(display);
    return answered;
}
} // namespace

bool WindowManagerProcess::CaughtUp() const
{
    return CaughtUpOnDisplay(true);
}

bool WindowManagerCaughtUp()
{
    return CaughtUpOnDisplay(false);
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
