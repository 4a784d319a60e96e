// JUCE's own display connection is reached through its X11 headers, which only this file includes.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/DisplayEventPump.h"

#include <juce_gui_basics/juce_gui_basics.h>
// After JUCE: this header of JUCE's own uses what JUCE includes first.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace nrv::platform
{
class DisplayEventPump::Timer final : public juce::Timer
{
public:
    void timerCallback() override
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        // Counts what Xlib holds already: no request, no reading from the socket.
        if (display != nullptr && ::XEventsQueued(display, QueuedAlready) > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(ConnectionNumber(display));
    }
};

DisplayEventPump::DisplayEventPump()
    : mTimer(std::make_unique<Timer>())
{
    mTimer->startTimer(kIntervalMs);
}

DisplayEventPump::~DisplayEventPump() = default;
} // namespace nrv::platform
