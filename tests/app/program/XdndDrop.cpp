// Includes Xlib, whose macros would reach the sources after it in a batch: listed last.
#include "tests/app/program/XdndDrop.h"

#include "tests/app/program/SelectionAnswer.h"

#include <chrono>
#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace nrv::test::program
{
namespace
{
// XdndEnter carries this capped at 3, in the top byte of its second word: 3 << 24 is 0x03000000.
// The low bit stays clear, which tells the target that the types are in the message itself.
constexpr long kXdndVersion = 5;

// Owns the connection and window of one drop, so every return of DropUrisWithXdnd releases them,
// and with the window its hold on the selection.
struct Source
{
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    ~Source()
    {
        if (display == nullptr)
            return;
        if (window != 0)
            XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    Atom Intern(const char* name) const { return XInternAtom(display, name, False); }
};

// The first data word of these messages names the source window, where the target sends its
// answers; callers give the other four.
void Send(Source& source, Window target, Atom type, long l1, long l2, long l3, long l4)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = source.display;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(source.window);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(source.display, target, False, NoEventMask, &event);
    XFlush(source.display);
}

// The next event of the source's connection; false when none came before `deadline`.
bool NextEvent(Source& source, std::chrono::steady_clock::time_point deadline, XEvent& event)
{
    // Events already read into Xlib's queue do not make the socket readable, so the queue is
    // checked before each poll. The loop is needed because poll can also wake for data that yields
    // no event.
    while (XPending(source.display) == 0)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A negative timeout would make poll wait without limit.
        if (left.count() <= 0)
            return false;
        pollfd descriptor{ConnectionNumber(source.display), POLLIN, 0};
        poll(&descriptor, 1, static_cast<int>(left.count()));
    }
    XNextEvent(source.display, &event);
    return true;
}
} // namespace

bool DropUrisWithXdnd(unsigned long target, int x, int y, const std::string& uriList)
{
    Source source;
    if (source.display == nullptr)
        return false;
    Display* display = source.display;
    const Window root = DefaultRootWindow(display);
    source.window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = source.Intern("XdndSelection");
    const Atom uriType = source.Intern("text/uri-list");
    const Atom copy = source.Intern("XdndActionCopy");
    const Atom status = source.Intern("XdndStatus");
    const Atom finished = source.Intern("XdndFinished");
    // The selection is owned before the target hears of the drag, as it may ask for the data from
    // then on.
    XSetSelectionOwner(display, selection, source.window, CurrentTime);

    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    // XdndPosition wants root coordinates packed in one word: 300, 200 becomes (300 << 16) | 200 =
    // 19661000.
    XTranslateCoordinates(display, target, root, x, y, &rootX, &rootY, &child);
    // The version the target takes, with the one type offered in the message itself.
    Send(source, target, source.Intern("XdndEnter"), (kXdndVersion < 3 ? kXdndVersion : 3) << 24,
         static_cast<long>(uriType), None, None);
    Send(source, target, source.Intern("XdndPosition"), 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
         static_cast<long>(copy));

    // One deadline covers the whole exchange, not each event.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool dropped = false;
    XEvent event{};
    while (NextEvent(source, deadline, event))
    {
        if (event.type == SelectionRequest)
        {
            // The target asks for the list: it is put on the property it named, and it is told so.
            AnswerSelectionRequest(display, event.xselectionrequest, event.xselectionrequest.target == uriType,
                                   uriList);
        }
        else if (event.type == ClientMessage && event.xclient.message_type == status && !dropped)
        {
            // The low bit says whether the target would accept a drop at this point. The drop is
            // sent on the first acceptance, and later statuses are ignored.
            if ((event.xclient.data.l[1] & 1) == 0)
                return false;
            Send(source, target, source.Intern("XdndDrop"), 0, CurrentTime, 0, 0);
            dropped = true;
        }
        else if (event.type == ClientMessage && event.xclient.message_type == finished)
        {
            // A finish that comes before the drop was sent counts as a failure.
            return dropped;
        }
    }
    return false;
}
} // namespace nrv::test::program
