// Includes Xlib, whose macros would reach the sources after it in a batch: listed last.
#include "tests/app/program/Desktop.h"
#include "testing/support/WindowPid.h"
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <poll.h>
#include <regex>
#include <thread>
#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using nrv::testsupport::ScopedXErrorTrap;
using nrv::testsupport::WindowPid;

namespace nrv::test::program
{
namespace
{
// A connection of its own for each look: the program's windows come and go between looks.
struct Connection
{
    // A null name makes Xlib take the display from DISPLAY. When that fails `display` stays null,
    // which the functions below test before they ask anything of it.
    Connection()
        : display(XOpenDisplay(nullptr))
    {
    }
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    // A copy would close the same display twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display;
};

std::string TitleOf(Display* display, Window window)
{
    // JUCE writes the name as UTF-8 text: the bytes as set.
    std::string title;
    // Zeroed, so that `value` is null and nothing is read or freed when the window has no name.
    XTextProperty name{};
    if (XGetWMName(display, window, &name) != 0 && name.value != nullptr)
    {
        // Only in format 8 does `nitems` count bytes. Text in another format leaves the title
        // empty.
        if (name.format == 8)
            title.assign(reinterpret_cast<const char*>(name.value), name.nitems);
        XFree(name.value);
    }
    return title;
}

// Calls `visit(child, attributes, root)` for each child of `window` whose attributes can be read.
template <typename Visit> void ForEachChild(Display* display, Window window, Visit visit)
{
    // XQueryTree lists children from the bottom of the stack to the top, and the lists built from
    // these visits keep that order.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
    {
        // A child destroyed since the query gives 0 here and is left out. The callers hold a
        // ScopedXErrorTrap meanwhile, as Xlib's default handler ends the process on a BadWindow.
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0)
            visit(children[i], attributes, root);
    }
    if (children != nullptr)
        XFree(children);
}

ShownWindow Shown(Display* display, Window window, Window root, const XWindowAttributes& attributes, std::string title)
{
    // The attributes place a window relative to its parent, which may be a frame, so its corner
    // (0, 0) is translated to the root's coordinates instead. The size needs no such step.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    return {window, std::move(title), {x, y, attributes.width, attributes.height}, attributes.override_redirect != 0};
}

// Adds the shown windows of `pid` among `window` and its descendants down to `depth` levels (a
// window manager's frame holds the program's window one or two levels down).
void Collect(Display* display, Window window, int pid, int depth, std::vector<ShownWindow>& found)
{
    ForEachChild(display, window,
                 [&](Window child, const XWindowAttributes& attributes, Window root)
                 {
                     // Nothing below an unmapped window is viewable either, so the whole branch
                     // can be dropped.
                     if (attributes.map_state != IsViewable)
                         return;
                     // The search stops at the first window of `pid` on each branch: windows
                     // nested inside it are not listed as windows of their own.
                     if (WindowPid(display, child) == pid)
                         found.push_back(Shown(display, child, root, attributes, TitleOf(display, child)));
                     else if (depth > 1)
                         Collect(display, child, pid, depth - 1, found);
                 });
}

// Adds the shown windows among the descendants of `window` whose titles `title` matches, in the
// order xdotool's search lists them: each window before its children, siblings from the bottom.
void CollectMatching(Display* display, Window window, const std::regex& title, std::vector<ShownWindow>& found)
{
    ForEachChild(display, window,
                 [&](Window child, const XWindowAttributes& attributes, Window root)
                 {
                     std::string name = TitleOf(display, child);
                     if (attributes.map_state == IsViewable && std::regex_search(name, title))
                         found.push_back(Shown(display, child, root, attributes, std::move(name)));
                     // Unlike Collect, this goes on below matches and below windows that are not
                     // viewable, with no limit of depth.
                     CollectMatching(display, child, title, found);
                 });
}
} // namespace

std::vector<ShownWindow> ShownWindowsMatching(const std::string& pattern)
{
    std::vector<ShownWindow> found;
    Connection connection;
    if (connection.display == nullptr)
        return found;
    // Windows of any process may go while they are read: xdotool's own search then ends with
    // BadWindow, as if nothing matched.
    ScopedXErrorTrap trap(connection.display);
    // The pattern may match anywhere in a title, so a whole title needs ^ and $. A malformed
    // pattern throws std::regex_error.
    CollectMatching(connection.display, DefaultRootWindow(connection.display),
                    std::regex(pattern, std::regex::extended | std::regex::icase), found);
    return found;
}

std::vector<ShownWindow> ShownWindows(int pid)
{
    std::vector<ShownWindow> found;
    Connection connection;
    if (connection.display == nullptr)
        return found;
    // The program's windows may go while they are read.
    ScopedXErrorTrap trap(connection.display);
    // Three levels: the root's own children, and windows one or two levels down inside a frame.
    Collect(connection.display, DefaultRootWindow(connection.display), pid, 3, found);
    return found;
}

juce::Rectangle<int> FrameOf(const ShownWindow& window)
{
    Connection connection;
    if (connection.display == nullptr)
        return {};
    ScopedXErrorTrap trap(connection.display);
    // False has the atom made if no client has named it yet, so the query below always has a valid
    // one. A window without the property then yields no data, and the frame stays empty.
    const Atom extents = XInternAtom(connection.display, "_NET_FRAME_EXTENTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    juce::Rectangle<int> frame;
    if (XGetWindowProperty(connection.display, window.id, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr)
    {
        // Left, right, top, bottom.
        if (count == 4 && format == 32)
        {
            // Xlib hands over format 32 items as longs, 8 bytes each on 64-bit Linux, so reading
            // them as 32-bit integers would give wrong sides.
            const auto* sides = reinterpret_cast<const unsigned long*>(data);
            // BorderSize takes top, left, bottom, right, hence the order 2, 0, 3, 1. Extents 1, 1,
            // 20, 5 around an 800 x 600 area at (100, 120) give a frame of 802 x 625 at (99, 100).
            frame = juce::BorderSize<int>(static_cast<int>(sides[2]), static_cast<int>(sides[0]),
                                          static_cast<int>(sides[3]), static_cast<int>(sides[1]))
                        .addedTo(window.area);
        }
        XFree(data);
    }
    // An X error, such as the window having gone, discards whatever was worked out.
    return trap.Failed() ? juce::Rectangle<int>() : frame;
}

ShownWindow ShownWindowTitled(int pid, const std::string& title)
{
    // The list runs from the bottom of the stack, so of two windows with the same title the lower
    // one is returned.
    for (const ShownWindow& window : ShownWindows(pid))
        if (window.title == title && !window.temporary)
            return window;
    return {};
}

std::vector<ShownWindow> ShownMenus(int pid)
{
    std::vector<ShownWindow> menus;
    for (const ShownWindow& window : ShownWindows(pid))
        if (window.temporary)
            menus.push_back(window);
    return menus;
}

juce::Rectangle<int> ScreenArea()
{
    Connection connection;
    if (connection.display == nullptr)
        return {};
    const int screen = DefaultScreen(connection.display);
    return {DisplayWidth(connection.display, screen), DisplayHeight(connection.display, screen)};
}

ShownWindow LargestShownWindow(int pid)
{
    // Starts with an empty area, so a window must cover at least one pixel to be taken. Of two
    // equally large ones the lower in the stack stays.
    ShownWindow largest;
    for (const ShownWindow& window : ShownWindows(pid))
        if (!window.temporary &&
            window.area.getWidth() * window.area.getHeight() > largest.area.getWidth() * largest.area.getHeight())
            largest = window;
    return largest;
}

bool ClickCloseButton(const ShownWindow& window)
{
    // The frame's right and top widths.
    const juce::Rectangle<int> frame = FrameOf(window);
    if (frame.isEmpty())
        return false;
    const int right = frame.getRight() - window.area.getRight();
    const int top = window.area.getY() - frame.getY();
    // Without a strip above the window's own area there is no title bar to click.
    if (top <= 0)
        return false;
    // The buttons are as high as the title bar within its padding, the close button the last one.
    const int x = window.area.getRight() + right - top / 2;
    // The point is the middle of a square as high as the title bar at the frame's right end. With
    // the window's right edge at 900, its top at 120, `right` 1 and `top` 20, that is (891, 110).
    const int y = window.area.getY() - top / 2;
    return RunXdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
}

bool EscapeThenClickAtOnce(unsigned long window, int x, int y)
{
    Connection connection;
    Display* display = connection.display;
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || !XTestQueryExtension(display, &event, &error, &major, &minor))
        return false;
    int rootX = 0, rootY = 0;
    Window child = 0;
    {
        // The translation waits for the server's answer, so an error about a window that has gone
        // is known by the time it returns. Nothing has been sent yet, so a false result leaves the
        // keyboard and pointer untouched.
        ScopedXErrorTrap trap(display);
        if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child) ||
            trap.Failed())
            return false;
    }
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    // Xlib buffers these requests, and CurrentTime as the delay means none. Each press needs its
    // release, or the key or button would stay down for the whole desktop.
    XTestFakeKeyEvent(display, escape, True, CurrentTime);
    XTestFakeKeyEvent(display, escape, False, CurrentTime);
    // Screen -1 stands for the one the pointer is on; the coordinates are the root's, not the
    // window's.
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // Sends the buffered burst and waits until the server has handled it, before the connection
    // closes.
    XSync(display, False);
    return true;
}

juce::Image Capture(const ShownWindow& window)
{
    Connection connection;
    // The area is wanted in the window's own coordinates, so only its size is kept.
    return CaptureXWindow(connection.display, window.id, window.area.withZeroOrigin());
}

bool CaptureDrawnBox(const ShownWindow& window, juce::Image& shot)
{
    // Each look overwrites `shot`, so the caller is left with the latest one whether or not the
    // box was drawn in time.
    const auto outlined = [&]
    {
        shot = Capture(window);
        if (!shot.isValid())
            return false;
        // The corner sets the colour that all four edges must have; no particular colour is
        // expected.
        const juce::Colour outline = shot.getPixelAt(0, 0);
        const int right = shot.getWidth() - 1;
        const int bottom = shot.getHeight() - 1;
        for (int x = 0; x <= right; ++x)
            if (shot.getPixelAt(x, 0) != outline || shot.getPixelAt(x, bottom) != outline)
                return false;
        for (int y = 0; y <= bottom; ++y)
            if (shot.getPixelAt(0, y) != outline || shot.getPixelAt(right, y) != outline)
                return false;
        // A window not drawn yet may show one colour all over (black where nothing lay under it),
        // outline and all: a drawn box holds its title's text inside.
        for (int y = 1; y < bottom; ++y)
            for (int x = 1; x < right; ++x)
                if (shot.getPixelAt(x, y) != outline)
                    return true;
        // Everything inside has the outline's colour, or there is no inside at all (a picture at
        // most two pixels wide or high): look again.
        return false;
    };
    return WaitFor(outlined);
}

bool SameImages(const juce::Image& a, const juce::Image& b)
{
    // Two invalid images do not count as the same. An invalid `b` has empty bounds, so it differs
    // from a valid `a` here.
    if (!a.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

juce::File SaveShot(const juce::Image& image, const juce::String& name)
{
    // Kept only where the developer asks for them.
    const char* folder = std::getenv("NRV_TEST_SHOTS");
    // With NRV_TEST_SHOTS unset or empty nothing is written, and the file returned is an empty
    // one.
    if (folder == nullptr || *folder == '\0' || !image.isValid())
        return {};
    const juce::File file = juce::File(juce::String::fromUTF8(folder)).getChildFile(name + ".png");
    file.getParentDirectory().createDirectory();
    // A FileOutputStream appends to a file that is there, so without this the new picture would
    // land behind the old one.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out))
        return {};
    return file;
}
} // namespace nrv::test::program

namespace nrv::test::program
{
// Shared by the reader thread and the callers of Seen. `mutex` guards `windows`; `display` belongs
// to the reader alone from the thread's start until it is joined.
struct MapWatch::State
{
    Display* display = nullptr;
    std::mutex mutex;
    // Entries stay after their windows are destroyed. If the server gives an id out again, the new
    // window's CreateNotify replaces the old entry.
    std::map<unsigned long, Sizes> windows;
    std::atomic<bool> stop{false};
    std::thread reader;

    void Read()
    {
        const int socket = ConnectionNumber(display);
        while (!stop.load())
        {
            // Drained before each poll: Xlib may already have read events into its own queue, and
            // the socket would not become ready for those.
            while (XPending(display) > 0)
                Take();
            // The timeout of 50 ms bounds how long the destructor waits for the loop to notice
            // `stop`.
            pollfd ready{socket, POLLIN, 0};
            ::poll(&ready, 1, 50);
        }
    }

    void Take()
    {
        XEvent event{};
        // Would block on an empty queue, so Take is called only when XPending has counted an
        // event. The lock is taken afterwards, to keep Seen from waiting on the connection.
        XNextEvent(display, &event);
        std::lock_guard<std::mutex> lock(mutex);
        // Only what the root window reports: a window is its child from when it is made until a
        // window manager frames it, which it does when the window is to be shown.
        const auto shown = [&](Window window)
        {
            // Only the first showing counts: a window hidden and mapped again keeps the size it
            // was first shown at.
            if (auto found = windows.find(window); found != windows.end() && !found->second.mapped)
            {
                found->second.mapped = true;
                found->second.sizeWhenMapped = found->second.size;
            }
        };
        switch (event.type)
        {
        case CreateNotify:
            // Menus and other override-redirect windows are not recorded, so Seen gives a null id
            // for them.
            if (!event.xcreatewindow.override_redirect)
                windows[event.xcreatewindow.window] = {event.xcreatewindow.window,
                                                       {},
                                                       {0, 0, event.xcreatewindow.width, event.xcreatewindow.height},
                                                       false};
            break;
        case ConfigureNotify:
            // Sizes given after the showing are ignored. Created at 1 x 1, set to 300 x 120 and
            // then mapped, a window records 300 x 120; mapped before that change, it keeps 1 x 1.
            if (auto found = windows.find(event.xconfigure.window); found != windows.end() && !found->second.mapped)
                found->second.size = {0, 0, event.xconfigure.width, event.xconfigure.height};
            break;
        // Once framed, the window is no longer the root's child and its own MapNotify does not
        // reach this watch, so the reparenting has to count as the showing.
        case ReparentNotify:
            shown(event.xreparent.window);
            break;
        // The case of a window mapped while still the root's child, as when no window manager
        // frames it.
        case MapNotify:
            shown(event.xmap.window);
            break;
        default:
            break;
        }
    }
};

MapWatch::MapWatch()
    : mState(std::make_unique<State>())
{
    mState->display = XOpenDisplay(nullptr);
    // Without a display no thread starts, and Seen answers with a null id for every window.
    if (mState->display == nullptr)
        return;
    XSelectInput(mState->display, DefaultRootWindow(mState->display), SubstructureNotifyMask);
    // Waits until the server has taken the selection, so that windows made after the constructor
    // returns are reported.
    XSync(mState->display, False);
    // Started last, once `display` is set for good. The thread holds the State's own address,
    // which stays valid because the destructor joins before the State is freed.
    mState->reader = std::thread([state = mState.get()] { state->Read(); });
}

MapWatch::~MapWatch()
{
    // The order matters: the reader must be told to stop and be joined before the display it reads
    // from is closed.
    mState->stop.store(true);
    // Not joinable when the constructor found no display; join would throw then.
    if (mState->reader.joinable())
        mState->reader.join();
    if (mState->display != nullptr)
        XCloseDisplay(mState->display);
}

MapWatch::Sizes MapWatch::Seen(unsigned long id) const
{
    // Returns a copy made under the lock, of what the reader has handled so far: an event still on
    // its way is not in it yet.
    std::lock_guard<std::mutex> lock(mState->mutex);
    const auto found = mState->windows.find(id);
    return found != mState->windows.end() ? found->second : Sizes{};
}
} // namespace nrv::test::program
