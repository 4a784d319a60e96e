#pragma once

// Includes Xlib: only for the sources that include it themselves, listed last in their batch.
#include <X11/Xlib.h>

#include <string>

namespace nrv::test::program
{
// Answers a request for a selection this connection owns: `bytes` put on the property the
// requester named, as `type`, when `give` (else a refusal), and the requester told. True when given.
inline bool AnswerSelectionRequest(Display* display, const XSelectionRequestEvent& request, bool give,
                                   const std::string& bytes)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    if (give)
    {
        XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        reply.xselection.property = request.property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
    return give;
}
} // namespace nrv::test::program
