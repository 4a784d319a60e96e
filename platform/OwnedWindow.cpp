// JUCE's display connection is reached through its X11 headers, which only the sources that need
// them include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/OwnedWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv::platform
{
void KeepAboveOwner(juce::Component& window, const juce::Component& owner)
{
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::ComponentPeer* peer = window.getPeer();
    const juce::ComponentPeer* ownerPeer = owner.getPeer();
    if (display == nullptr || peer == nullptr || ownerPeer == nullptr)
        return;
    ::Window ownerWindow = reinterpret_cast<::Window>(ownerPeer->getNativeHandle());
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xChangeProperty(display, reinterpret_cast<::Window>(peer->getNativeHandle()),
                                                     XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                                                     reinterpret_cast<unsigned char*>(&ownerWindow), 1);
}
} // namespace nrv::platform
