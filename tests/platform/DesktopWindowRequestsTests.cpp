// Includes Xlib, and reads JUCE's table of the display's functions, which only its X11 headers
// declare: compiled on its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/DesktopWindowRequests.h"
#include "platform/DisplayEventPump.h"
#include "tests/support/Wait.h"
#include "tests/support/WindowManagerProcess.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include <X11/Xlib.h>

namespace
{
struct Shown
{
    int mapState = IsUnmapped;
    // Its own area on the screen.
    juce::Rectangle<int> area;
};

// What the display has of the window of `component` now, as seen from a connection of the test's
// own (the program's requests reach the display first: a pointer query waits for them).
Shown Displayed(juce::Component& component)
{
    juce::Desktop::getInstance().getMousePosition();
    Shown shown;
    juce::ComponentPeer* peer = component.getPeer();
    Display* display = XOpenDisplay(nullptr);
    if (peer == nullptr || display == nullptr)
        return shown;
    const auto window = reinterpret_cast<::Window>(peer->getNativeHandle());
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    ::Window child = 0;
    if (XGetWindowAttributes(display, window, &attributes) != 0 &&
        XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child) != 0)
        shown = {attributes.map_state, {x, y, attributes.width, attributes.height}};
    XCloseDisplay(display);
    return shown;
}

bool Mapped(juce::Component& component)
{
    return Displayed(component).mapState != IsUnmapped;
}

// A window with a native title bar, hidden; made with the requests guarded, or as JUCE does it.
struct Probe
{
    explicit Probe(bool guarded)
        : requests(guarded ? std::make_unique<nrv::platform::DesktopWindowRequests>() : nullptr)
    {
        window.setUsingNativeTitleBar(true);
    }

    std::unique_ptr<nrv::platform::DesktopWindowRequests> requests;
    juce::DocumentWindow window{"Probe", juce::Colours::white, juce::DocumentWindow::closeButton, true};
};

// `check(guarded, window)` on a probe window made as JUCE does it, then on one with the requests
// guarded.
void AsJuceDoesThenGuarded(const std::function<void(bool, juce::DocumentWindow&)>& check)
{
    for (const bool guarded : {false, true})
    {
        SCOPED_TRACE(guarded ? "guarded" : "as JUCE does");
        Probe probe(guarded);
        check(guarded, probe.window);
    }
}
} // namespace

// The requests stand in for three of JUCE's own functions in its table of the display's
// functions, as JUCE 7.0.5 has it. Another JUCE may reach the display some other way: read how it
// maps, places and destroys its windows, then bring the requests and this check up to date.
TEST(DesktopWindowRequests, JucesTableOfDisplayFunctionsIsTheOneTheRequestsKnow)
{
    EXPECT_EQ(JUCE_MAJOR_VERSION * 10000 + JUCE_MINOR_VERSION * 100 + JUCE_BUILDNUMBER, 70005)
        << "JUCE has changed: check DesktopWindowRequests against its X11 table";
    // The size of the table in that version, in a 64-bit build.
    EXPECT_EQ(sizeof(juce::X11Symbols), 1072u)
        << "JUCE's X11 table has changed: check DesktopWindowRequests against it";
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";
    // The display's functions are loaded as the window system connects.
    ASSERT_NE(juce::XWindowSystem::getInstance()->getDisplay(), nullptr);
    juce::X11Symbols& symbols = *juce::X11Symbols::getInstance();
    const auto map = symbols.xMapWindow;
    const auto moveResize = symbols.xMoveResizeWindow;
    const auto destroy = symbols.xDestroyWindow;
    const auto translate = symbols.xTranslateCoordinates;
    {
        const nrv::platform::DesktopWindowRequests requests;
        EXPECT_NE(symbols.xMapWindow, map);
        EXPECT_NE(symbols.xMoveResizeWindow, moveResize);
        EXPECT_NE(symbols.xDestroyWindow, destroy);
        EXPECT_NE(symbols.xTranslateCoordinates, translate);
    }
    EXPECT_EQ(symbols.xMapWindow, map);
    EXPECT_EQ(symbols.xMoveResizeWindow, moveResize);
    EXPECT_EQ(symbols.xDestroyWindow, destroy);
    EXPECT_EQ(symbols.xTranslateCoordinates, translate);
}

// A window given a native title bar while it is on the desktop but hidden: JUCE maps it at once,
// at the size it has then (a window manager would frame it so); with the requests guarded it is
// mapped only once it is shown, with the size it was given while hidden.
TEST(DesktopWindowRequests, AHiddenWindowIsMappedOnlyOnceShown)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";
    AsJuceDoesThenGuarded(
        [](bool guarded, juce::DocumentWindow& window)
        {
            // Mapped at once as JUCE does it: so only without a window manager, which would map it
            // later, once it had framed it.
            EXPECT_EQ(Mapped(window), !guarded);
            window.centreWithSize(300, 120);
            window.setVisible(true);
            EXPECT_TRUE(Mapped(window));
            EXPECT_EQ(Displayed(window).area.getWidth(), 300);
            EXPECT_EQ(Displayed(window).area.getHeight(), 120);
        });
}

// A window manager framing a window just shown moves it on its way to the place the program asked
// for: JUCE reads the place it has meanwhile, and asks for that place again at its first paint.
// Moves from a connection of the test's own play the window manager. With the requests guarded
// the window stays where the program asked; as JUCE does it, it goes back to the place read on
// the way.
TEST(DesktopWindowRequests, APlaceReadOnTheWayIsNotAskedForAgain)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";
    AsJuceDoesThenGuarded(
        [](bool guarded, juce::DocumentWindow& window)
        {
            window.setBounds(300, 200, 300, 120);
            window.setVisible(true);
            const juce::Rectangle<int> asked(300, 200, 300, 120);
            ASSERT_TRUE(
                nrv::test::PumpUntil([&] { return Displayed(window).area == asked && window.getBounds() == asked; }))
                << Displayed(window).area.toString();
            // JUCE asks for its place again at its first paint: done now, before the moves below
            // (a loaded machine could paint it between them).
            window.repaint();
            window.getPeer()->performAnyPendingRepaintsNow();
            ASSERT_TRUE(nrv::test::PumpUntil([&] { return Displayed(window).area == asked; }));
            const auto native = reinterpret_cast<::Window>(window.getPeer()->getNativeHandle());
            Display* manager = XOpenDisplay(nullptr);
            ASSERT_NE(manager, nullptr);
            // On the way: JUCE hears of it and reads the place.
            XMoveWindow(manager, native, 0, 0);
            XSync(manager, False);
            ASSERT_TRUE(nrv::test::PumpUntil([&] { return window.getPosition() == juce::Point<int>(); }))
                << window.getBounds().toString();
            // Where the program asked; JUCE asks for the place it read before it hears of this.
            XMoveWindow(manager, native, asked.getX(), asked.getY());
            XSync(manager, False);
            XCloseDisplay(manager);
            juce::XWindowSystem::getInstance()->setBounds(native, window.getBounds(), false);
            EXPECT_EQ(Displayed(window).area.getPosition(), guarded ? asked.getPosition() : juce::Point<int>());
        });
}

// A shown window given another size, and its own size back before the loop returns: the first
// request is still on its way to the window manager, and the display still shows the size asked
// for last. The window manager carries out both, and the window ends at the size it has.
TEST(DesktopWindowRequests, ASizePutBackAtOnceIsKeptUnderAWindowManager)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";
    const nrv::test::WindowManagerProcess windowManager;
    if (!windowManager.IsRunning())
        GTEST_SKIP() << "needs openbox";
    const nrv::platform::DesktopWindowRequests requests;
    // As in the program: the round trips made here and in the requests pull the window manager's
    // answers into Xlib's queue, where JUCE would not see them, and the window would stay where
    // JUCE last heard it was.
    const nrv::platform::DisplayEventPump pump;
    juce::DocumentWindow window("Probe", juce::Colours::white, juce::DocumentWindow::closeButton, true);
    window.setUsingNativeTitleBar(true);
    window.centreWithSize(300, 120);
    window.setVisible(true);
    // Framed, with its frame known, and where the window manager put it.
    ASSERT_TRUE(nrv::test::PumpUntil(
        [&]
        {
            const Shown shown = Displayed(window);
            return shown.mapState == IsViewable && shown.area == window.getBounds() && shown.area.getWidth() == 300 &&
                   shown.area.getHeight() == 120 && static_cast<bool>(window.getPeer()->getFrameSizeIfPresent());
        }))
        << Displayed(window).area.toString() << " shown, " << window.getBounds().toString() << " in the component";
    // The window manager carries out the first request only after the second was made: the
    // display serves no other connection than the window's meanwhile.
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    XGrabServer(display);
    window.setSize(400, 200);
    window.setSize(300, 120);
    XUngrabServer(display);
    // Its requests reach the display first (a pointer query waits for them).
    juce::Desktop::getInstance().getMousePosition();
    ASSERT_TRUE(windowManager.CaughtUp());
    EXPECT_EQ(Displayed(window).area.getWidth(), 300);
    EXPECT_EQ(Displayed(window).area.getHeight(), 120);
    EXPECT_EQ(window.getWidth(), 300);
    EXPECT_EQ(window.getHeight(), 120);
}
