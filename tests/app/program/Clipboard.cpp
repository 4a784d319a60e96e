// Includes Xlib, whose macros would reach the sources after it in a batch: listed last.
#include "tests/app/program/Clipboard.h"

#include "tests/app/program/SelectionAnswer.h"

#include <atomic>
#include <chrono>
#include <poll.h>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace nrv::test::program
{
// The clipboard is claimed before `paste` runs, so a request caused by the keys finds this window
// as its owner.
bool PasteFromClipboard(const std::string& text, const std::function<bool()>& paste)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XSync(display, False);
    // Claiming a selection brings no reply, so the owner is asked for. If it is another window,
    // the thread ends at once and `paste` is not called.
    const bool owned = XGetSelectionOwner(display, clipboard) == window;

    // Answered on a thread of its own while the keys go out: the program waits for the answer
    // only a short while.
    std::atomic<bool> handed{false};
    std::atomic<bool> stop{false};
    std::thread owner(
        [&]
        {
            // Bounds the wait when the paste succeeded but nobody asks, so the join below returns.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (owned && !handed.load() && !stop.load() && std::chrono::steady_clock::now() < deadline)
            {
                // XNextEvent would block on an empty queue; polling for 50 ms lets the loop look
                // at the flags and the deadline again.
                if (XPending(display) == 0)
                {
                    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
                    poll(&descriptor, 1, 50);
                    continue;
                }
                XEvent event{};
                XNextEvent(display, &event);
                if (event.type != SelectionRequest)
                    continue;
                const XSelectionRequestEvent& request = event.xselectionrequest;
                // A request that was not answered with the text leaves the loop waiting for the
                // next one.
                if (AnswerSelectionRequest(display, request, request.target == utf8 || request.target == XA_STRING,
                                           text))
                    handed.store(true);
            }
        });
    const bool pasted = owned && paste();
    if (!pasted)
        stop.store(true);
    // The thread uses the connection, so it has to end before the window and display are closed.
    owner.join();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return pasted && handed.load();
}
} // namespace nrv::test::program
