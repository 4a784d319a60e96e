#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
class MainController;

// The program's top-level window.
class MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow(MainController& controller);

    void closeButtonPressed() override;

private:
    MainController& mController;
};
} // namespace nrv
