#pragma once

namespace juce
{
class Component;
class TopLevelWindow;
}

namespace nrv::platform
{
// Tells the window manager that `window` belongs to `owner`, as a question belongs to the dialog
// that asks it: the window manager keeps it above its owner, whatever raises the owner. Both must
// be on the desktop; call it before `window` is shown. Does nothing without a display.
void KeepAboveOwner(juce::Component& window, const juce::Component& owner);

// The program's main window, which owns the boxes and choosers shown while no other window is
// modal (nullptr as it goes).
void SetMainWindow(juce::Component* window);

// Marks `window` as one that only shows how a piece of work goes (a progress window): a box shown
// while it is modal asks nothing about it and goes where it would go without it.
void OwnsNoWindows(juce::Component& window);

// The window that `window`, about to be shown, belongs to: the foremost modal window but itself
// (a question asked over a dialog) and those marked as owning none, else the main window, else the
// active one.
juce::Component* OwnerOf(const juce::Component& window);

// Gives `window` that size centred over its owner, within the owner's screen. JUCE's own rule, the
// window active at that moment, is none (the screen's centre) while the window manager has not
// yet given the focus back after the box before, and its chooser always takes the screen's centre.
void CentreOverOwner(juce::TopLevelWindow& window, int width, int height);
} // namespace nrv::platform
