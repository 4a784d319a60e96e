// JUCE's own display connection and window requests are reached through its X11 headers, which
// only the sources that need them include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/DesktopWindowRequests.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <map>

namespace nrv::platform
{
namespace
{
using MapWindow = decltype(juce::X11Symbols::xMapWindow);
using MoveResizeWindow = decltype(juce::X11Symbols::xMoveResizeWindow);
using DestroyWindow = decltype(juce::X11Symbols::xDestroyWindow);
using TranslateCoordinates = decltype(juce::X11Symbols::xTranslateCoordinates);

MapWindow gMapWindow = nullptr;
MoveResizeWindow gMoveResizeWindow = nullptr;
DestroyWindow gDestroyWindow = nullptr;
TranslateCoordinates gTranslateCoordinates = nullptr;

struct Placement
{
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;

    bool operator==(const Placement& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// The last place and size asked for each hidden window, sent when it is shown.
std::map<::Window, Placement>& HeldPlacements()
{
    static std::map<::Window, Placement> held;
    return held;
}

// The last place and size sent for each shown window. The window manager carries a request out
// later: until then the display still shows the earlier place and size.
std::map<::Window, Placement>& SentPlacements()
{
    static std::map<::Window, Placement> sent;
    return sent;
}

// Where JUCE last read each shown window's inside on the screen, since the last request sent for
// it.
std::map<::Window, juce::Point<int>>& ReadPlaces()
{
    static std::map<::Window, juce::Point<int>> read;
    return read;
}

juce::ComponentPeer* PeerOf(::Window window)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
    {
        juce::ComponentPeer* peer = juce::ComponentPeer::getPeer(i);
        if (reinterpret_cast<::Window>(peer->getNativeHandle()) == window)
            return peer;
    }
    return nullptr;
}

// The place and size as sent for the window: a window the window manager frames keeps its frame
// on the screen. JUCE names the frame's corner from where it last saw the window's inside, which
// can be from before the window manager had framed it: the corner of the frame, taken for the
// inside's, less the frame's border, put the frame above the screen.
Placement OnScreen(::Window window, Placement placement)
{
    const juce::ComponentPeer* peer = PeerOf(window);
    if (peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) == 0)
        return placement;
    placement.x = std::max(placement.x, 0);
    placement.y = std::max(placement.y, 0);
    return placement;
}

void Send(::Display* display, ::Window window, const Placement& placement)
{
    SentPlacements()[window] = placement;
    ReadPlaces().erase(window);
    gMoveResizeWindow(display, window, placement.x, placement.y, placement.width, placement.height);
}

bool Hidden(::Window window)
{
    juce::ComponentPeer* peer = PeerOf(window);
    return peer != nullptr && !peer->getComponent().isVisible();
}

void MapWhenShown(::Display* display, ::Window window)
{
    // A hidden window is mapped later, when it is shown, at the size it has by then.
    if (Hidden(window))
        return;
    // The window manager sees one place and size, the one it is shown at: a size asked for on the
    // way, read back before the last one was applied, would be taken for the window's own.
    auto& held = HeldPlacements();
    if (const auto found = held.find(window); found != held.end())
    {
        const Placement placement = OnScreen(window, found->second);
        held.erase(found);
        Send(display, window, placement);
    }
    gMapWindow(display, window);
}

void DestroyAndForget(::Display* display, ::Window window)
{
    HeldPlacements().erase(window);
    SentPlacements().erase(window);
    ReadPlaces().erase(window);
    gDestroyWindow(display, window);
}

// Where the inside of a window is on the screen once a request naming (x, y) is carried out.
juce::Point<int> InsideAt(juce::ComponentPeer& peer, int x, int y)
{
    juce::BorderSize<int> border;
    if (const auto frame = peer.getFrameSizeIfPresent())
        border = frame->multipliedBy(peer.getPlatformScaleFactor());
    return {x + border.getLeft(), y + border.getTop()};
}

// True when a shown window of ours is at (x, y) with that size already. The request names the
// window manager's frame's corner, as JUCE asks: the window's own corner less the frame's border.
bool AlreadyThere(::Display* display, ::Window window, int x, int y, unsigned int width, unsigned int height)
{
    juce::ComponentPeer* peer = PeerOf(window);
    if (peer == nullptr)
        return false;
    juce::X11Symbols& symbols = *juce::X11Symbols::getInstance();
    ::XWindowAttributes attributes{};
    if (symbols.xGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable ||
        attributes.width != static_cast<int>(width) || attributes.height != static_cast<int>(height))
        return false;
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    if (gTranslateCoordinates(display, window, attributes.root, 0, 0, &rootX, &rootY, &child) == 0)
        return false;
    return juce::Point<int>(rootX, rootY) == InsideAt(*peer, x, y);
}

// JUCE reads a window's place from the display when the window manager reports a change, and
// asks again for the place it read at the window's first paint. While the window manager frames a
// window just shown, it reports changes before the frame is where the request sent with the
// mapping puts it: the place read then is none the program asked for, and asked again it takes
// the window there (a box centred over the main window went to the screen's top left).
Bool TranslateAndNote(::Display* display, ::Window from, ::Window to, int fromX, int fromY, int* toX, int* toY,
                      ::Window* child)
{
    const Bool done = gTranslateCoordinates(display, from, to, fromX, fromY, toX, toY, child);
    if (done != 0 && fromX == 0 && fromY == 0 && SentPlacements().count(from) != 0 && to == DefaultRootWindow(display))
        ReadPlaces()[from] = {*toX, *toY};
    return done;
}

// True when a request for a shown window only names again the place JUCE last read for it, at
// the size sent last: it asks for nothing the program wants, and the window manager keeps the
// window where it has put it.
bool EchoOfRead(::Window window, const Placement& wanted)
{
    juce::ComponentPeer* peer = PeerOf(window);
    const auto read = ReadPlaces().find(window);
    const auto sent = SentPlacements().find(window);
    return peer != nullptr && read != ReadPlaces().end() && sent != SentPlacements().end() &&
           sent->second.width == wanted.width && sent->second.height == wanted.height &&
           InsideAt(*peer, wanted.x, wanted.y) == read->second;
}

void MoveResizeUnlessThere(::Display* display, ::Window window, int x, int y, unsigned int width, unsigned int height)
{
    if (Hidden(window))
    {
        HeldPlacements()[window] = {x, y, width, height};
        return;
    }
    HeldPlacements().erase(window);
    // The display may still show this place and size while another request is on its way, which
    // the window manager would carry out after this one had been dropped: only the request sent
    // last tells where the window is going.
    const Placement wanted = OnScreen(window, {x, y, width, height});
    if (EchoOfRead(window, wanted))
        return;
    const auto sent = SentPlacements().find(window);
    const bool sentLast = sent == SentPlacements().end() || sent->second == wanted;
    if (!sentLast || !AlreadyThere(display, window, wanted.x, wanted.y, wanted.width, wanted.height))
        Send(display, window, wanted);
}
} // namespace

DesktopWindowRequests::DesktopWindowRequests()
{
    // The window system loads the display's functions when it is made.
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr || gMapWindow != nullptr)
        return;
    juce::X11Symbols& symbols = *juce::X11Symbols::getInstance();
    gMapWindow = symbols.xMapWindow;
    gMoveResizeWindow = symbols.xMoveResizeWindow;
    gDestroyWindow = symbols.xDestroyWindow;
    gTranslateCoordinates = symbols.xTranslateCoordinates;
    symbols.xMapWindow = &MapWhenShown;
    symbols.xMoveResizeWindow = &MoveResizeUnlessThere;
    symbols.xDestroyWindow = &DestroyAndForget;
    symbols.xTranslateCoordinates = &TranslateAndNote;
}

DesktopWindowRequests::~DesktopWindowRequests()
{
    if (gMapWindow == nullptr)
        return;
    if (juce::X11Symbols* symbols = juce::X11Symbols::getInstanceWithoutCreating())
    {
        symbols->xMapWindow = gMapWindow;
        symbols->xMoveResizeWindow = gMoveResizeWindow;
        symbols->xDestroyWindow = gDestroyWindow;
        symbols->xTranslateCoordinates = gTranslateCoordinates;
    }
    HeldPlacements().clear();
    SentPlacements().clear();
    ReadPlaces().clear();
    gMapWindow = nullptr;
    gMoveResizeWindow = nullptr;
    gDestroyWindow = nullptr;
    gTranslateCoordinates = nullptr;
}
} // namespace nrv::platform
