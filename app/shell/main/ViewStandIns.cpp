#include "app/shell/main/ViewStandIns.h"

#include "app/midi/DevicePanel.h"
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

RodaruPanelStandIn::RodaruPanelStandIn()
{
    addAndMakeVisible(mDeviceImage);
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

AboutPanelStandIn::AboutPanelStandIn()
{
    setVisible(false);
}

MainComponentStandIn::MainComponentStandIn()
{
    addAndMakeVisible(mRodaruPanel);
    addAndMakeVisible(mStatusBar);
    SetDefaultSize();
}

void MainComponentStandIn::ShowLibrary(bool visible)
{
    mLibraryVisible = visible;
    if (mDevicePanel != nullptr)
        mDevicePanel->ShowMemoryGroup(visible);
    resized();
}

juce::Rectangle<int> MainComponentStandIn::DefaultSizeFor(juce::Rectangle<int> userArea)
{
    const int width = juce::jmax(juce::jmin(userArea.getWidth() * 3 / 4, 1002), 696);
    const int height = juce::jmax(juce::jmin(userArea.getHeight() * 3 / 4, 739), 557);
    return {0, 0, width, height};
}

void MainComponentStandIn::SetDefaultSize()
{
    juce::Rectangle<int> userArea(0, 0, 1336, 985);
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    const auto size = DefaultSizeFor(userArea);
    setSize(size.getWidth(), size.getHeight());
}

void MainComponentStandIn::resized()
{
    ++mLayouts;
    const int height = getHeight();
    mRodaruPanel.setBounds(228, 6, juce::jmax(0, getWidth() - 232), juce::jmax(0, height - 32));
    mStatusBar.setBounds(0, height - 20, getWidth(), 20);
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
