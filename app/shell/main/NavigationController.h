#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
class DeviceImageComponent;
class FieldController;
class TestPanel;

// Connects the device picture, the device's protocol, the field views and the test panel: a click
// on a control of the picture, or a control message from the device, makes the centre panel show
// the matching control. Message thread only; the links are set once at start-up.
class NavigationController : public juce::Button::Listener, public juce::ChangeListener
{
public:
    NavigationController() = default;
    ~NavigationController() override = default;

    void SetFieldController(FieldController* controller) { mFieldController = controller; }
    // The picture takes this controller as the listener of its control buttons when it is made.
    void SetViews(DeviceImageComponent* deviceImage, TestPanel* testPanel);

    // Builds the picture of the current device and has the field views show its controls.
    void LoadDeviceView();

    // A control button of the device picture.
    void buttonClicked(juce::Button* button) override;
    // The selected device's protocol announces an incoming control message.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    DeviceImageComponent* mDeviceImage = nullptr;
    FieldController* mFieldController = nullptr;
    TestPanel* mTestPanel = nullptr;
};
} // namespace nrv
