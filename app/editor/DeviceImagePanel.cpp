/*
 * Passes the four listeners on to the picture it holds, shows it, and on each resize keeps it two
 * pixels inside the panel's edges.
 */
#include "app/editor/DeviceImagePanel.h"

namespace nrv
{
DeviceImagePanel::DeviceImagePanel(juce::Button::Listener* navigationListener, juce::Button::Listener* buttonListener,
                                   juce::Slider::Listener* sliderListener,
                                   BitEditorComponent::Listener* bitEditorListener)
    : Panel(1, "Device Image Panel")
    , mPicture(navigationListener, buttonListener, sliderListener, bitEditorListener)
{
    addAndMakeVisible(mPicture);
}

void DeviceImagePanel::resized()
{
    mPicture.setBounds(getLocalBounds().reduced(2));
}
} // namespace nrv
