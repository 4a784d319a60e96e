#include "app/shell/main/MainWindow.h"

#include "app/shell/main/MainController.h"

namespace nrv
{
MainWindow::MainWindow(MainController& controller)
    : juce::DocumentWindow("Norvane", juce::Colour(0xff2b2d31), juce::DocumentWindow::allButtons)
    , mController(controller)
{
    setUsingNativeTitleBar(true);
    setContentOwned(new juce::Component(), false);
    setResizable(true, false);
    setResizeLimits(640, 480, 4096, 4096);
    centreWithSize(1024, 720);
    setVisible(true);
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
} // namespace nrv
