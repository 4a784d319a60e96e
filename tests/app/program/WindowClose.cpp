/*
 * Drives the windows of another process as a separate X client: it finds, clicks, captures and
 * closes them, and reads the clipboard. Methods given a process id look the window up afresh among
 * the root's children, so no id of a program's window is kept between calls and one that has gone
 * is simply not found. The lookups share one walk over the shown windows and differ in what they
 * do with its area. Requests on those windows run under an error trap, because a window can vanish
 * between two requests. The connection is null when no display could be opened, and the lookups
 * then find nothing.
 */
#include "tests/app/program/WindowClose.h"
#include "testing/support/WindowPid.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

using nrv::testsupport::ScopedXErrorTrap;
using nrv::testsupport::WindowPid;

nrv::test::WindowManager::WindowManager()
    : mDisplay(XOpenDisplay(nullptr))
{
    // Atoms live as long as some client is connected; this connection keeps them.
    if (auto* display = static_cast<Display*>(mDisplay))
    {
        // False here means that a missing atom is created, so a program started after this
        // constructor finds the three atoms even if it only looks for existing ones.
        XInternAtom(display, "WM_PROTOCOLS", False);
        XInternAtom(display, "WM_DELETE_WINDOW", False);
        XInternAtom(display, "WM_TAKE_FOCUS", False);
        XSync(display, False);
    }
}

nrv::test::WindowManager::~WindowManager()
{
    if (auto* display = static_cast<Display*>(mDisplay))
    {
        // The window is made by the first ReadClipboard that finds an owner, so it may still be
        // zero here. It must go before the connection it belongs to.
        if (mClipboardWindow != 0)
            XDestroyWindow(display, mClipboardWindow);
        XCloseDisplay(display);
    }
}

nrv::test::ServerGrab::ServerGrab()
    : mDisplay(XOpenDisplay(nullptr))
{
    if (auto* display = static_cast<Display*>(mDisplay))
    {
        XGrabServer(display);
        // The grab is only queued until now; the round trip makes sure that it is in force when
        // the constructor returns.
        XSync(display, False);
    }
}

nrv::test::ServerGrab::~ServerGrab()
{
    if (auto* display = static_cast<Display*>(mDisplay))
    {
        // The release is still in the output buffer here; closing the connection sends it.
        XUngrabServer(display);
        XCloseDisplay(display);
    }
}

namespace
{
// Calls `visit` with each shown top-level window of process `pid` and its area.
template <typename Visit>
void ForEachShownWindow(Display* display, int pid, Visit visit)
{
    // The program's windows may go while they are read.
    ScopedXErrorTrap trap(display);
    // Only direct children of the root are visited, so the program's windows must not be wrapped
    // in the frames of a reparenting window manager.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes{};
        if (WindowPid(display, children[i]) == pid && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable)
            visit(children[i], long(attributes.width) * attributes.height);
    }
    // Xlib allocates the list, and leaves it null when the root has no children.
    if (children != nullptr)
        XFree(children);
}
} // namespace

namespace window_manager_choice
{
// The shown top-level window of process `pid` whose area `prefers(area, best)` chooses over the
// best so far; 0 when it has none.
template <typename Prefers>
Window PickShownWindow(Display* display, int pid, Prefers prefers)
{
    Window target = 0;
    long best = 0;
    if (display != nullptr)
        ForEachShownWindow(display, pid,
                           [&](Window window, long area)
                           {
                               // The first window is taken whatever its area, so the initial best
                               // of 0 is never compared; otherwise no window could be smaller.
                               // With areas 480000 then 20000, FindWindow keeps the first and
                               // FindSmallestWindow moves to the second. Both comparisons are
                               // strict, so of equal areas the first visited stays.
                               if (target == 0 || prefers(area, best))
                               {
                                   best = area;
                                   target = window;
                               }
                           });
    return target;
}
} // namespace window_manager_choice

unsigned long nrv::test::WindowManager::FindWindow(int pid)
{
    return window_manager_choice::PickShownWindow(static_cast<Display*>(mDisplay), pid,
                                                  [](long area, long best) { return area > best; });
}

int nrv::test::WindowManager::CountWindows(int pid)
{
    auto* display = static_cast<Display*>(mDisplay);
    int count = 0;
    if (display != nullptr)
        ForEachShownWindow(display, pid, [&](Window, long) { ++count; });
    return count;
}

unsigned long nrv::test::WindowManager::FindSmallestWindow(int pid)
{
    // When the process shows a single window this is the same one FindWindow gives, so a caller
    // waiting for a second window must compare the two or count them.
    return window_manager_choice::PickShownWindow(static_cast<Display*>(mDisplay), pid,
                                                  [](long area, long best) { return area < best; });
}

std::string nrv::test::WindowManager::WindowTitle(int pid)
{
    auto* display = static_cast<Display*>(mDisplay);
    const Window target = FindWindow(pid);
    if (display == nullptr || target == 0)
        return {};
    ScopedXErrorTrap trap(display);
    // JUCE writes the name as UTF-8 text, which XFetchName (Latin-1 only) refuses: the bytes as set.
    std::string title;
    XTextProperty name{};
    if (XGetWMName(display, target, &name) != 0 && name.value != nullptr)
    {
        // With format 8 the item count is a count of bytes. Text in wider items is left out and
        // the title stays empty, but its buffer is freed all the same.
        if (name.format == 8)
            title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
        XFree(name.value);
    }
    return title;
}

bool nrv::test::WindowManager::AskWindowToClose(int pid)
{
    auto* display = static_cast<Display*>(mDisplay);
    const Window target = FindWindow(pid);
    if (display == nullptr)
        return false;
    // The window may go while it is sent to.
    ScopedXErrorTrap trap(display);
    if (target != 0)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the message goes to the client that created the window.
        XSendEvent(display, target, False, NoEventMask, &event);
    }
    // True says that the message went out without a trapped error, not that the window has closed;
    // the caller has to wait for that.
    return target != 0 && !trap.Failed();
}

bool nrv::test::WindowManager::ClickInWindow(int pid, int x, int y)
{
    auto* display = static_cast<Display*>(mDisplay);
    const Window target = FindWindow(pid);
    if (display == nullptr)
        return false;
    ScopedXErrorTrap trap(display);
    // The test extension moves the pointer in root coordinates, so the window's place is added
    // first. The click then lands on whatever is topmost at that point.
    int screenX = 0, screenY = 0;
    Window child = 0;
    if (target == 0 ||
        XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &screenX, &screenY, &child) == 0)
        return false;
    // The last argument of these calls is a delay in milliseconds; CurrentTime is 0, so the three
    // follow one another at once. Screen -1 is the one the pointer is on.
    XTestFakeMotionEvent(display, -1, screenX, screenY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // The server has handled the click after this, though the program may not have reacted to it
    // yet.
    XSync(display, False);
    return !trap.Failed();
}

juce::Image nrv::test::WindowManager::CaptureWindow(int pid, juce::Rectangle<int> area)
{
    return CaptureXWindow(mDisplay, FindWindow(pid), area);
}

juce::Image nrv::test::CaptureXWindow(void* connection, unsigned long window, juce::Rectangle<int> area)
{
    auto* display = static_cast<Display*>(connection);
    if (display == nullptr || window == 0 || area.isEmpty())
        return {};
    ScopedXErrorTrap trap(display);
    // The area must lie wholly inside a viewable window, or the server refuses the request; the
    // trap catches that error and the result is null.
    XImage* shot = XGetImage(display, window, area.getX(), area.getY(), static_cast<unsigned int>(area.getWidth()),
                             static_cast<unsigned int>(area.getHeight()), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};
    // Each channel's place in a pixel, from its mask.
    const auto channel = [](unsigned long pixel, unsigned long mask)
    {
        // An empty mask would keep the loop below shifting for ever.
        if (mask == 0)
            return juce::uint8(0);
        while ((mask & 1) == 0)
        {
            mask >>= 1;
            pixel >>= 1;
        }
        // The field is scaled to 0..255 by its own width: with mask 0xf800, shifted down to 31, a
        // field of 16 gives 16 * 255 / 31 = 131 and 31 gives 255.
        return static_cast<juce::uint8>(((pixel & mask) * 255) / mask);
    };
    // The pixels are not cleared, since the loops below set every one.
    juce::Image image(juce::Image::RGB, shot->width, shot->height, false);
    for (int y = 0; y < shot->height; ++y)
        for (int x = 0; x < shot->width; ++x)
        {
            const unsigned long pixel = XGetPixel(shot, x, y);
            image.setPixelAt(x, y,
                             juce::Colour(channel(pixel, shot->red_mask), channel(pixel, shot->green_mask),
                                          channel(pixel, shot->blue_mask)));
        }
    XDestroyImage(shot);
    return trap.Failed() ? juce::Image() : image;
}

void nrv::test::WindowManager::ClearClipboard()
{
    auto* display = static_cast<Display*>(mDisplay);
    if (display == nullptr)
        return;
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), None, CurrentTime);
    XSync(display, False);
}

std::string nrv::test::WindowManager::ReadClipboard()
{
    auto* display = static_cast<Display*>(mDisplay);
    if (display == nullptr)
        return {};
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    // Without an owner the server answers with the property None, which the loop below passes over
    // until its deadline; this check spares that wait.
    if (XGetSelectionOwner(display, clipboard) == None)
        return {};
    if (mClipboardWindow == 0)
        mClipboardWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // A property of its own for each request: the answer to an earlier request that came too late
    // is never taken for this one's.
    const std::string name = "NRV_CLIPBOARD_" + std::to_string(++mClipboardRequests);
    const Atom property = XInternAtom(display, name.c_str(), False);
    XConvertSelection(display, clipboard, XInternAtom(display, "UTF8_STRING", False), property, mClipboardWindow,
                      CurrentTime);
    XFlush(display);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end)
    {
        XEvent event{};
        // This check does not block, hence the short sleep between tries, and it leaves events of
        // other types in the queue.
        if (XCheckTypedWindowEvent(display, mClipboardWindow, SelectionNotify, &event) == 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (event.xselection.property != property)
            continue;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        // The length is in 32-bit units, so 1 << 24 admits 64 MiB in one read. True deletes the
        // property once it has been read to its end.
        if (XGetWindowProperty(display, mClipboardWindow, property, 0, 1 << 24, True, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr)
            text.assign(reinterpret_cast<const char*>(data), count);
        if (data != nullptr)
            XFree(data);
        return text;
    }
    return {};
}
