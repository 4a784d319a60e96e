#pragma once

#include <memory>

namespace nrv::platform
{
// JUCE reads the display's events only when its connection to the X server turns readable. Any
// round trip the message thread makes (a pointer query, a sync after painting) can pull events
// that have just arrived into Xlib's own queue, where the socket no longer shows them: they then
// wait until some later event wakes the loop, and on a quiet desktop a close request or the last
// key of a burst waits for ever. While a pump exists, events left in that queue are handed to
// JUCE within a few tens of milliseconds. Message thread; does nothing without a display.
class DisplayEventPump
{
public:
    DisplayEventPump();
    ~DisplayEventPump();

    DisplayEventPump(const DisplayEventPump&) = delete;
    DisplayEventPump& operator=(const DisplayEventPump&) = delete;

    static constexpr int kIntervalMs = 20;

private:
    class Timer;
    std::unique_ptr<Timer> mTimer;
};
} // namespace nrv::platform
