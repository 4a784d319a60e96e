#pragma once
// A desktop as the user has it: a real window manager (Debian's openbox) on the test's display,
// which frames, places and focuses the program's windows, and what the display shows of them.
#include "tests/support/WindowManagerProcess.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>
#include <vector>

namespace nrv::test::program
{
// Watches, from its own connection, every top-level window made while it lives, as the root
// window reports it: the size it had when it was mapped, or framed by the window manager to be
// shown. A window mapped before its owner has given it its size is shown at a size it does not
// keep.
class MapWatch
{
public:
    MapWatch();
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    struct Sizes
    {
        unsigned long id = 0;
        // Empty until it was mapped.
        juce::Rectangle<int> sizeWhenMapped;
        // The last size it was given before that.
        juce::Rectangle<int> size;
        bool mapped = false;
    };

    // What it has seen of window `id`; a null id when it has not seen it made.
    Sizes Seen(unsigned long id) const;

private:
    struct State;
    std::unique_ptr<State> mState;
};

// A window of the program as the display shows it.
struct ShownWindow
{
    unsigned long id = 0;
    std::string title;
    // Its own area on the screen, without the window manager's frame.
    juce::Rectangle<int> area;
    // A menu or a drop-down list: placed by the program, never framed.
    bool temporary = false;
};

// The shown windows of process `pid`, framed by a window manager or not, in stacking order from
// the bottom.
std::vector<ShownWindow> ShownWindows(int pid);

// The window manager's frame around `window` on the screen, title bar and all: its area widened by
// the frame's extents that the window manager puts on it (_NET_FRAME_EXTENTS); empty while the
// window manager has not framed it.
juce::Rectangle<int> FrameOf(const ShownWindow& window);

// The shown windows of any process whose titles `pattern` matches, read as xdotool's search reads
// its name pattern (an extended regular expression, case aside), in the order it lists them.
std::vector<ShownWindow> ShownWindowsMatching(const std::string& pattern);

// The first shown window of `pid` titled exactly `title`; a null id when there is none.
ShownWindow ShownWindowTitled(int pid, const std::string& title);

// The screen's whole area; empty without a display.
juce::Rectangle<int> ScreenArea();

// The temporary windows (menus, lists) that `pid` shows.
std::vector<ShownWindow> ShownMenus(int pid);

// The largest shown window of `pid` that is no menu: its main window, whatever its title says; a
// null id when it shows none.
ShownWindow LargestShownWindow(int pid);

// Clicks with the real pointer the close button the window manager draws at the right end of
// `window`'s title bar (Debian's openbox ends its title layout with it). False when the window
// has no frame.
bool ClickCloseButton(const ShownWindow& window);

// Escape, then the pointer moved to (x, y) of `window` and a click there, sent as one burst of
// input: the program reads them in one go, as a loaded machine reads a quick user's keys and
// pointer. False without a display or the test extension.
bool EscapeThenClickAtOnce(unsigned long window, int x, int y);

// What the display shows of `window` (its own area), for a look at it.
juce::Image Capture(const ShownWindow& window);

// Takes into `shot` what the display shows of the box `window` once the program has drawn it;
// false, with the last look in `shot`, when it has not drawn it within the patience. A window
// shows what lay under it from when it is mapped until the program first draws it, later still
// on a busy machine. The program's boxes end their drawing with an outline of one colour round
// their whole edge, drawn over anything that reaches it, which the windows a box covers do not
// show there, and hold other colours inside it (a window not drawn yet may show one colour all over).
bool CaptureDrawnBox(const ShownWindow& window, juce::Image& shot);

// Writes `image` as a PNG file below the data root's "shots" folder; the file.
juce::File SaveShot(const juce::Image& image, const juce::String& name);

// Two pictures of the same size, pixel for pixel the same.
bool SameImages(const juce::Image& a, const juce::Image& b);
} // namespace nrv::test::program
