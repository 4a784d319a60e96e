#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>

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

// The one 32-bit item of the window's property `name` of type `type`; nothing when the window
// has no such property or is gone.
inline std::optional<unsigned long> ReadWordProperty(Display* display, Window window, const char* name, Atom type)
{
    const Atom atom = XInternAtom(display, name, False);
    ScopedXErrorTrap trap(display);
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> word;
    if (XGetWindowProperty(display, window, atom, 0, 1, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        data != nullptr)
    {
        if (count == 1 && format == 32)
            word = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
    }
    return trap.Failed() ? std::nullopt : word;
}

// The process that owns a top-level window, from its _NET_WM_PID property; -1 when it has none
// or the window is gone.
inline long WindowPid(Display* display, Window window)
{
    const std::optional<unsigned long> pid = ReadWordProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
    return pid ? static_cast<long>(*pid) : -1;
}
} // namespace nrv::testsupport
