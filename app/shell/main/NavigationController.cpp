/*
 * Turns a click on a control button or a change message from a protocol into one control and hands
 * it to the linked views. A click goes to the field controller alone; a protocol message also
 * marks the control on the picture and reaches the test panel. Any link may still be null, so each
 * path checks the ones it uses.
 */
#include "app/shell/main/NavigationController.h"

#include "app/editor/ControlButton.h"
#include "app/editor/DeviceImageComponent.h"
#include "app/editor/FieldController.h"
#include "app/model/Device.h"
#include "app/testmode/TestPanel.h"

namespace nrv
{
namespace
{
// The item a control button holds: the outermost one above a sub-item.
const Item* ControlLevelItem(const Item* item)
{
    if (item == nullptr || item->GetAncestors().empty())
        return item;
    return item->GetAncestors().front();
}
} // namespace

void NavigationController::SetViews(DeviceImageComponent* deviceImage, TestPanel* testPanel)
{
    mDeviceImage = deviceImage;
    mTestPanel = testPanel;
}

void NavigationController::LoadDeviceView()
{
    if (mDeviceImage == nullptr)
        return;
    // The picture is built before its controls are listed, so the list belongs to the device just
    // loaded.
    const Control* first = mDeviceImage->LoadDevice();
    const std::vector<const Control*> controls = mDeviceImage->GetControlItems();
    if (mFieldController != nullptr)
        mFieldController->ShowItems(controls, first);
}

void NavigationController::buttonClicked(juce::Button* button)
{
    const auto* control = dynamic_cast<ControlButton*>(button);
    if (control == nullptr || mFieldController == nullptr)
        return;
    mFieldController->SelectItem(control->GetItem());
}

void NavigationController::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    auto* protocol = dynamic_cast<IProtocol*>(source);
    if (protocol == nullptr)
        return;
    const Item* parent = ControlLevelItem(protocol->GetSelectedItem());
    const Control* control = parent != nullptr ? parent->GetControl() : nullptr;
    if (control != nullptr)
    {
        if (mDeviceImage != nullptr)
            mDeviceImage->SelectControl(control);
        if (mFieldController != nullptr)
            mFieldController->SelectItem(control);
    }
    // This runs even when no control matched: the test panel then gets a null control with the raw
    // number and value.
    const int number = protocol->GetLastControlNumber();
    const int value = protocol->GetLastControlValue();
    if (mTestPanel != nullptr)
        mTestPanel->ReceiveMIDIValue(control, number, value);
}
} // namespace nrv
