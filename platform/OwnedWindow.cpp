// JUCE's display connection is reached through its X11 headers, which only the sources that need
// them include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/OwnedWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv::platform
{
namespace
{
// A SafePointer turns null when its component is deleted, so a main window that went without
// SetMainWindow(nullptr) reads as none instead of dangling.
juce::Component::SafePointer<juce::Component> gMainWindow;

const juce::Identifier kOwnsNoWindows("nrvOwnsNoWindows");
} // namespace

void OwnsNoWindows(juce::Component& window)
{
    window.getProperties().set(kOwnsNoWindows, true);
}

void SetMainWindow(juce::Component* window)
{
    gMainWindow = window;
}

juce::Component* OwnerOf(const juce::Component& window)
{
    const juce::ModalComponentManager& modal = *juce::ModalComponentManager::getInstance();
    // JUCE counts modal components from the front, so the first match is the foremost. With a
    // marked progress window at 0 and a dialog at 1, the loop passes over 0 and returns the
    // dialog. The modal component may be a child, hence the second comparison, on its top-level
    // window.
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (juce::Component* shown = modal.getModalComponent(i); shown != nullptr && shown != &window)
            if (juce::Component* top = shown->getTopLevelComponent();
                top != &window && top->isShowing() && !top->getProperties().contains(kOwnsNoWindows))
                return top;
    // A hidden or minimised main window is passed over, since a box placed over it would seem to
    // belong to nothing.
    if (gMainWindow != nullptr && gMainWindow != &window && gMainWindow->isShowing())
        return gMainWindow;
    juce::Component* active = juce::TopLevelWindow::getActiveTopLevelWindow();
    // May be null, so callers must allow for a window without an owner.
    return active != &window ? active : nullptr;
}

void CentreOverOwner(juce::TopLevelWindow& window, int width, int height)
{
    window.centreAroundComponent(OwnerOf(window), width, height);
}

void KeepAboveOwner(juce::Component& window, const juce::Component& owner)
{
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    juce::ComponentPeer* peer = window.getPeer();
    const juce::ComponentPeer* ownerPeer = owner.getPeer();
    if (display == nullptr || peer == nullptr || ownerPeer == nullptr)
        return;
    ::Window ownerWindow = reinterpret_cast<::Window>(ownerPeer->getNativeHandle());
    // The connection is shared with JUCE's own X11 handling, so the lock is held across the call.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xChangeProperty(display, reinterpret_cast<::Window>(peer->getNativeHandle()),
                                                     XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                                                     reinterpret_cast<unsigned char*>(&ownerWindow), 1);
}
} // namespace nrv::platform
