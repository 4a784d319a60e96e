// Includes Xlib, whose macros would reach the sources after it in a batch: listed last.
#include "platform/DesktopWindowRequests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <X11/Xlib.h>

namespace
{
// What the display has of the window of `component` now, as seen from a connection of the test's
// own (the program's requests reach the display first: a pointer query waits for them).
XWindowAttributes Displayed(juce::Component& component)
{
    juce::Desktop::getInstance().getMousePosition();
    XWindowAttributes attributes{};
    juce::ComponentPeer* peer = component.getPeer();
    Display* display = XOpenDisplay(nullptr);
    if (peer == nullptr || display == nullptr)
        return attributes;
    XGetWindowAttributes(display, reinterpret_cast<::Window>(peer->getNativeHandle()), &attributes);
    XCloseDisplay(display);
    return attributes;
}

bool Mapped(juce::Component& component)
{
    return Displayed(component).map_state != IsUnmapped;
}
} // namespace

// A window given a native title bar while it is on the desktop but hidden: JUCE maps it at once,
// at the size it has then (a window manager would frame it so); with the requests guarded it is
// mapped only once it is shown, with the size it was given while hidden.
TEST(DesktopWindowRequests, AHiddenWindowIsMappedOnlyOnceShown)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";
    for (const bool guarded : {false, true})
    {
        SCOPED_TRACE(guarded ? "guarded" : "as JUCE does");
        std::unique_ptr<nrv::platform::DesktopWindowRequests> requests;
        if (guarded)
            requests = std::make_unique<nrv::platform::DesktopWindowRequests>();
        juce::DocumentWindow window("Probe", juce::Colours::white, juce::DocumentWindow::closeButton, true);
        window.setUsingNativeTitleBar(true);
        EXPECT_EQ(Mapped(window), !guarded);
        window.centreWithSize(300, 120);
        window.setVisible(true);
        EXPECT_TRUE(Mapped(window));
        EXPECT_EQ(Displayed(window).width, 300);
        EXPECT_EQ(Displayed(window).height, 120);
    }
}
