#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace nrv::testsupport
{
// While it lives, X errors are counted instead of ending the process: the windows of another
// program can go between listing them and asking about them (BadWindow), or be unmapped while
// read (BadMatch). Traps nest; the handler in place before the outermost one comes back.
class ScopedXErrorTrap
{
public:
    explicit ScopedXErrorTrap(Display* display)
        : mDisplay(display)
    {
        // Errors of requests made before the trap are not its own.
        XSync(mDisplay, False);
        mFirstError = sErrors;
        mPrevious = XSetErrorHandler(&Count);
    }

    ~ScopedXErrorTrap()
    {
        // Errors of requests still on their way arrive now, while they are still counted.
        XSync(mDisplay, False);
        XSetErrorHandler(mPrevious);
    }

    ScopedXErrorTrap(const ScopedXErrorTrap&) = delete;
    ScopedXErrorTrap& operator=(const ScopedXErrorTrap&) = delete;

    // True when a request made since the trap was set has failed.
    bool Failed()
    {
        XSync(mDisplay, False);
        return sErrors != mFirstError;
    }

private:
    static int Count(Display*, XErrorEvent*)
    {
        ++sErrors;
        return 0;
    }

    static inline unsigned long sErrors = 0;
    Display* mDisplay;
    unsigned long mFirstError = 0;
    XErrorHandler mPrevious = nullptr;
};

// The process that owns a top-level window, from its _NET_WM_PID property; -1 when it has none
// or the window is gone.
inline long WindowPid(Display* display, Window window)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    ScopedXErrorTrap trap(display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr)
    {
        if (count == 1 && format == 32)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return trap.Failed() ? -1 : pid;
}
} // namespace nrv::testsupport
