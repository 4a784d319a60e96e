#pragma once

namespace nrv::platform
{
// Requests JUCE's X11 windows make that change nothing on screen without a window manager, but a
// window manager acts on them:
// - Switching a window's native title bar while it is on the desktop maps it at once, though it
//   is still hidden and has not got its final size yet (a box before its buttons are added, a
//   window before it is centred). The window manager frames it at that size.
// - Each size a hidden window is given on its way goes to the window manager, which applies it
//   later. JUCE reads the window's size back whenever the window manager reports a change: read
//   before the last size was applied, an earlier one is taken for the window's own, and the
//   window's first paint asks for it again. A box opens without its buttons, or 1 x 1, a window
//   128 x 128 at the top left.
// - The first paint after a window's image was let go (after three seconds without painting)
//   asks again for the place and size the window has. The window manager answers with a
//   configure notice, which JUCE takes for a drag of the title bar: the menu or drop-down list
//   that the click has just opened closes at once.
// - A window manager framing a window just shown reports changes before the frame is at the
//   place asked for. JUCE reads the window's place then, and its first paint asks for that place
//   again: a box centred over the main window went to the screen's top left.
// While a DesktopWindowRequests exists, a hidden window is neither mapped nor placed: the place
// and size last asked for go to the display with its mapping, once it is shown. A request for the
// place and size a shown window has already, which is also the one sent last for it, is not sent.
// A request that only names again the place JUCE last read for a shown window, at the size sent
// last, is not sent: the window stays where the last request sent put it, or where the window
// manager put it since. A window the window manager frames is never placed with its frame's corner
// above or left of the screen. One at a time; message thread; does nothing without a display.
class DesktopWindowRequests
{
public:
    DesktopWindowRequests();
    ~DesktopWindowRequests();

    DesktopWindowRequests(const DesktopWindowRequests&) = delete;
    DesktopWindowRequests& operator=(const DesktopWindowRequests&) = delete;
};
} // namespace nrv::platform
