#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Velmora::JuceVelmoraLib
{
// The window a dialog is shown in while it runs modally: closed by Escape, on top of other
// windows when the library runs without an application object of its own, its close button
// hiding it and its content.
class TempDialog : public juce::DialogWindow
{
public:
    TempDialog(const juce::String& title, juce::Colour background);

    void closeButtonPressed() override;
    void paint(juce::Graphics& g) override;
    void RecreateDesktopWindow() { recreateDesktopWindow(); }
};
} // namespace Velmora::JuceVelmoraLib
