#include "app/shell/main/ViewStandIns.h"

#include "app/model/Device.h"

namespace nrv
{
ControlButtonStandIn::ControlButtonStandIn(const Item* item)
    : juce::ToggleButton(item != nullptr ? item->GetName() : juce::String())
    , mItem(item)
{
}

const Item* DeviceImageComponentStandIn::LoadDevice()
{
    mButtons.clear();
    mSelectedControl = nullptr;
    for (const Control* control : Device::GetInstance()->controlList)
    {
        if (control == nullptr || control->GetItems().empty())
            continue;
        auto button = std::make_unique<ControlButtonStandIn>(control->GetItems().front());
        if (mListener != nullptr)
            button->addListener(mListener);
        addAndMakeVisible(*button);
        mButtons.push_back(std::move(button));
    }
    return mButtons.empty() ? nullptr : mButtons.front()->GetItem();
}

std::vector<const Item*> DeviceImageComponentStandIn::GetControlItems() const
{
    std::vector<const Item*> items;
    for (const auto& button : mButtons)
        items.push_back(button->GetItem());
    return items;
}

void DeviceImageComponentStandIn::SelectControl(const Item* item)
{
    mSelectedControl = item;
    for (const auto& button : mButtons)
        button->setToggleState(button->GetItem() == item, juce::dontSendNotification);
}

ControlButtonStandIn* DeviceImageComponentStandIn::GetButton(int index) const
{
    return juce::isPositiveAndBelow(index, GetButtonCount()) ? mButtons[static_cast<std::size_t>(index)].get()
                                                             : nullptr;
}

TestPanelStandIn::TestPanelStandIn()
{
    mStartButton.addListener(this);
    addAndMakeVisible(mStartButton);
}

void TestPanelStandIn::ReceiveMIDIValue(const Item* item, int controlNumber, int controlValue)
{
    mReceived.push_back({item, controlNumber, controlValue});
}

void TestPanelStandIn::buttonClicked(juce::Button* button)
{
    if (button == &mStartButton)
        ++mStarts;
}

LibrarianStandIn::LibrarianStandIn()
{
    mView.setSize(774, 733);
}

void LibrarianStandIn::Init(const juce::String& modelName, const juce::String& templatesFolder)
{
    mModelName = modelName;
    mTemplatesFolder = templatesFolder;
}
} // namespace nrv
