/*
 * Adapts JUCE's DialogWindow for modal use: closing hides the window and its content instead of
 * deleting them, and the title bar is painted once more over the normal window painting.
 */
#include "uilibrary/dialogs/TempDialog.h"

namespace Velmora::JuceVelmoraLib
{
TempDialog::TempDialog(const juce::String& title, juce::Colour background)
    : juce::DialogWindow(title, background, true, true)
{
    if (!juce::JUCEApplicationBase::isStandaloneApp())
        setAlwaysOnTop(true);
}

void TempDialog::closeButtonPressed()
{
    setVisible(false);
    if (juce::Component* content = getContentComponent())
        content->setVisible(false);
}

void TempDialog::paint(juce::Graphics& g)
{
    juce::ResizableWindow::paint(g);
    const juce::Rectangle<int> titleBar = getTitleBarArea();
    g.reduceClipRegion(titleBar);
    g.setOrigin(titleBar.getPosition());
    // Leaves 6 pixels free on each side, so a 300 pixel bar gives the title 288.
    getLookAndFeel().drawDocumentWindowTitleBar(*this, g, titleBar.getWidth(), titleBar.getHeight(), 6,
                                                std::max(1, titleBar.getWidth() - 12), nullptr, true);
}
} // namespace Velmora::JuceVelmoraLib
