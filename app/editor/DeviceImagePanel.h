/*
 * Holds the device picture by value inside a panel, so the picture lives as long as the panel and
 * the pointer from the getter must not be deleted.
 */
#pragma once

#include "app/editor/DeviceImageComponent.h"
#include "app/shell/Panel.h"

namespace nrv
{
// The panel around the device picture.
class DeviceImagePanel : public Panel
{
public:
    DeviceImagePanel(juce::Button::Listener* navigationListener, juce::Button::Listener* buttonListener,
                     juce::Slider::Listener* sliderListener, BitEditorComponent::Listener* bitEditorListener);

    DeviceImageComponent* GetDeviceImageComponent() { return &mPicture; }

    void resized() override;

private:
    DeviceImageComponent mPicture;
};
} // namespace nrv
