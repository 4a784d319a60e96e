#pragma once

namespace juce
{
class Component;
}

namespace nrv::platform
{
// Tells the window manager that `window` belongs to `owner`, as a question belongs to the dialog
// that asks it: the window manager keeps it above its owner, whatever raises the owner. Both must
// be on the desktop; call it before `window` is shown. Does nothing without a display.
void KeepAboveOwner(juce::Component& window, const juce::Component& owner);
} // namespace nrv::platform
