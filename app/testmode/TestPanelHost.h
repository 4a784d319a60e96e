#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// What the test panel needs of the program's controller, which sits above it: synchronising the
// device before a run, and the listener of the picture's control buttons.
class ITestPanelHost
{
public:
    virtual ~ITestPanelHost() = default;

    // Opens the device's ports and marks it synchronised, recalling the working memory when asked.
    virtual void Sync(bool recall) = 0;
    // The listener of the picture's control buttons (the navigation controller); may be null.
    virtual juce::Button::Listener* GetControlButtonListener() = 0;
};
} // namespace nrv
