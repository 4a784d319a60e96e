#pragma once

#include <juce_graphics/juce_graphics.h>
#include <string>

namespace nrv::test
{
// Stands in for a window manager: while it exists the display keeps the window manager's protocol
// atoms (a program looks them up once, when it starts), and it can send what a window manager
// sends when the user clicks a window's close button.
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // A WM_DELETE_WINDOW message to the largest shown top-level window of process `pid`. False
    // when it has none yet.
    bool AskWindowToClose(int pid);

    // A click of the first mouse button at (x, y) of that same window, as the user's pointer
    // makes it (the display's test extension). False when it has none yet.
    bool ClickInWindow(int pid, int x, int y);

    // The largest shown top-level window of process `pid`; 0 when it has none.
    unsigned long FindWindow(int pid);

    // How many top-level windows process `pid` shows (a menu opened from the menu bar is one).
    int CountWindows(int pid);

    // What the display shows of `area` (window coordinates) of that same window; a null image when
    // it has none yet.
    juce::Image CaptureWindow(int pid, juce::Rectangle<int> area);
    // The smallest shown top-level window of process `pid` (a question shown over the main
    // window); 0 when it has none.
    unsigned long FindSmallestWindow(int pid);

    // The title of the largest shown top-level window of process `pid`, as UTF-8; empty when it
    // has none.
    std::string WindowTitle(int pid);

    // The clipboard (the CLIPBOARD selection) as its owner gives it in UTF-8; empty when it has no
    // owner or gives nothing within the test's patience. Clearing leaves it without an owner.
    std::string ReadClipboard();
    void ClearClipboard();

private:
    void* mDisplay;
    unsigned long mClipboardWindow = 0;
    int mClipboardRequests = 0;
};

// Holds the display for every other client while it lives (the X server grabbed, as a screen
// locker or a stuck client can hold it): another client's next request that needs an answer waits
// until it ends.
class ServerGrab
{
public:
    ServerGrab();
    ~ServerGrab();
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

    bool Holds() const { return mDisplay != nullptr; }

private:
    void* mDisplay;
};

// What the display shows of `area` (window coordinates) of X window `window`, read through the
// Xlib connection `display`; a null image when the window is gone or the area is empty.
juce::Image CaptureXWindow(void* display, unsigned long window, juce::Rectangle<int> area);
} // namespace nrv::test
