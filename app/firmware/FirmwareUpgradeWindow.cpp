/*
 * Builds and runs the small modal window that asks what to do about a device's firmware. The panel
 * fills its labels from the device singleton and turns a click, together with the modifier keys
 * held, into a result number. That number goes to the window's Finish, which records it and ends
 * the modal state; the close button and Escape take the same path with the cancel result. The form
 * methods let the modal seam list and press the same buttons by index without a mouse, so both
 * routes share one set of rules.
 */
#include "app/firmware/FirmwareUpgradeWindow.h"

#include "app/model/Device.h"
#include "platform/OwnedWindow.h"

namespace nrv
{
namespace
{
// These command IDs double as results: ResultFor returns them unchanged, so they must stay equal
// to kUpgrade (5) and kCancel (0) in Result.
constexpr int kUpgradeCommand = 5;
constexpr int kCancelCommand = 0;
constexpr const char* kCannotUpgrade = "This device can't be upgraded with this software.";

bool ForceModeHeld(const juce::ModifierKeys& modifiers)
{
    return modifiers.isCtrlDown() && modifiers.isAltDown();
}
} // namespace

FirmwareUpgradeWindow::FirmwareUpgradePanel::FirmwareUpgradePanel(const juce::String& deviceName, bool canUpgrade,
                                                                  bool portsOpen, bool updateAvailable)
    : juce::Component("About Device Panel")
    , mDeviceNameLabel("Device Name")
    , mRevisionLabel("Your firmware revision")
    , mLatestLabel("Latest firmware revision")
    , mUpgradeButton("Upgrade", "Upgrade the firmware of your device")
    , mDownloadButton("Download latest", "Upgrade the firmware with the latest available version")
    , mCancelButton("Cancel")
    , mCanUpgrade(canUpgrade)
{
    const Device& device = *Device::GetInstance();
    mDeviceNameLabel.setText(deviceName.isNotEmpty() ? deviceName : device.GetName(), juce::dontSendNotification);
    mDeviceNameLabel.setFont(juce::Font(17.0f, juce::Font::bold));

    // With the ports closed this text stays, since the version is shown only when they are open.
    // The second line is then empty, or the refusal if the device has no updater.
    juce::String revision = "Could not get firmware revision.";
    juce::String latest;
    if (!device.HasFirmwareUpdater())
        latest = kCannotUpgrade;
    if (portsOpen)
    {
        IProtocol* protocol = device.GetProtocol();
        revision = "Your firmware revision: " + (protocol != nullptr ? protocol->GetFirmwareVersion() : juce::String());
        latest = canUpgrade ? "Device should be plugged before upgrading." : kCannotUpgrade;
    }
    mRevisionLabel.setText(revision, juce::dontSendNotification);
    mLatestLabel.setText(latest, juce::dontSendNotification);

    // Without a command manager the call only stores the ID for ResultFor and enables the button,
    // so setEnabled has to come after it.
    mUpgradeButton.setCommandToTrigger(nullptr, kUpgradeCommand, false);
    mCancelButton.setCommandToTrigger(nullptr, kCancelCommand, false);
    mUpgradeButton.setEnabled(mCanUpgrade);
    for (juce::Button* button :
         {static_cast<juce::Button*>(&mUpgradeButton), static_cast<juce::Button*>(&mDownloadButton),
          static_cast<juce::Button*>(&mCancelButton)})
        button->addListener(this);

    mDeviceNameLabel.setBounds(8, 8, 284, 21);
    mRevisionLabel.setBounds(8, 37, 284, 20);
    mLatestLabel.setBounds(8, 57, 284, 20);
    mUpgradeButton.setBounds(8, 86, 92, 26);
    mDownloadButton.setBounds(108, 86, 92, 26);
    mCancelButton.setBounds(208, 86, 92, 26);
    for (juce::Component* child :
         {static_cast<juce::Component*>(&mDeviceNameLabel), static_cast<juce::Component*>(&mRevisionLabel),
          static_cast<juce::Component*>(&mLatestLabel), static_cast<juce::Component*>(&mUpgradeButton),
          static_cast<juce::Component*>(&mDownloadButton), static_cast<juce::Component*>(&mCancelButton)})
        addAndMakeVisible(child);
    // Must follow addAndMakeVisible, which would show the button again.
    if (!updateAvailable)
        mDownloadButton.setVisible(false);
    setSize(kWidth, kHeight);
}

FirmwareUpgradeWindow::FirmwareUpgradePanel::~FirmwareUpgradePanel() = default;

int FirmwareUpgradeWindow::FirmwareUpgradePanel::ResultFor(const juce::Button* button,
                                                           const juce::ModifierKeys& modifiers) const
{
    // Only Upgrade has a force mode: Ctrl and Alt turn its 5 into 6, while Download latest still
    // gives 7 and Cancel 0.
    if (ForceModeHeld(modifiers) && button->getCommandID() == kUpgradeCommand)
        return kForceMode;
    // Recognised by address, as this button was given no command ID of its own to return.
    if (button == &mDownloadButton)
        return kDownloadLatest;
    return button->getCommandID();
}

void FirmwareUpgradeWindow::FirmwareUpgradePanel::buttonClicked(juce::Button* button)
{
    const int result = ResultFor(button, juce::ModifierKeys::getCurrentModifiers());
    if (auto* window = findParentComponentOfClass<FirmwareUpgradeWindow>())
        window->Finish(result);
}

void FirmwareUpgradeWindow::FirmwareUpgradePanel::modifierKeysChanged(const juce::ModifierKeys& modifiers)
{
    // Holding Ctrl and Alt enables Upgrade even where a normal upgrade is refused; letting go
    // restores mCanUpgrade.
    mUpgradeButton.setEnabled(ForceModeHeld(modifiers) || mCanUpgrade);
}

void FirmwareUpgradeWindow::FirmwareUpgradePanel::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

FirmwareUpgradeWindow::FirmwareUpgradeWindow(const juce::String& deviceName, bool canUpgrade, bool portsOpen,
                                             bool updateAvailable)
    : juce::DocumentWindow("Firmware Upgrade", juce::Colours::white, juce::DocumentWindow::closeButton, true)
    , mPanel(deviceName, canUpgrade, portsOpen, updateAvailable)
    , mFormButtons{&mPanel.mUpgradeButton, &mPanel.mDownloadButton, &mPanel.mCancelButton}
{
    setUsingNativeTitleBar(true);
    // The panel is a member, so the window must not delete it.
    setContentNonOwned(&mPanel, false);
    platform::CentreOverOwner(*this, kWidth, kHeight);
}

FirmwareUpgradeWindow::~FirmwareUpgradeWindow()
{
    // Members are destroyed before the base window, so the panel is detached while both still
    // exist.
    clearContentComponent();
}

int FirmwareUpgradeWindow::Run(const juce::String& deviceName, bool canUpgrade, bool portsOpen, bool updateAvailable,
                               juce::LookAndFeel* lookAndFeel)
{
    FirmwareUpgradeWindow window(deviceName, canUpgrade, portsOpen, updateAvailable);
    window.setLookAndFeel(lookAndFeel);
    const int result = platform::GetModal().RunForm(window);
    // Drops the caller's look-and-feel, which the window does not own, before the window is
    // destroyed.
    window.setLookAndFeel(nullptr);
    return result;
}

void FirmwareUpgradeWindow::Finish(int result)
{
    // Recorded apart from the modal state, so that IsFormClosed can report the choice and
    // RunFormLoop can tell it from a quit.
    mClosed = true;
    mResult = result;
    exitModalState(result);
}

void FirmwareUpgradeWindow::closeButtonPressed()
{
    Finish(kCancel);
}

bool FirmwareUpgradeWindow::keyPressed(const juce::KeyPress& key)
{
    if (key.isKeyCode(juce::KeyPress::escapeKey))
    {
        closeButtonPressed();
        return true;
    }
    return juce::DocumentWindow::keyPressed(key);
}

juce::TextButton* FirmwareUpgradeWindow::GetFormButton(int index) const
{
    // Null for an index outside 0 to 2; GetFormButtons relies on that to end its loop.
    return index >= 0 && index < static_cast<int>(mFormButtons.size()) ? mFormButtons[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}

juce::String FirmwareUpgradeWindow::GetFormTitle() const
{
    return getName();
}

juce::StringArray FirmwareUpgradeWindow::GetFormButtons() const
{
    // A hidden Download latest is listed too, so each index keeps naming the same button;
    // IsFormButtonEnabled reports it as unavailable.
    juce::StringArray texts;
    for (int i = 0; GetFormButton(i) != nullptr; ++i)
        texts.add(GetFormButton(i)->getButtonText());
    return texts;
}

bool FirmwareUpgradeWindow::IsFormButtonEnabled(int index) const
{
    const juce::TextButton* button = GetFormButton(index);
    return button != nullptr && button->isEnabled() && button->isVisible();
}

bool FirmwareUpgradeWindow::SetFormFieldText(const juce::String&, const juce::String&)
{
    // The form has no text fields, and likewise no toggles below, so nothing can be set.
    return false;
}

bool FirmwareUpgradeWindow::SetFormToggle(const juce::String&, bool)
{
    return false;
}

bool FirmwareUpgradeWindow::PressFormButton(int index)
{
    if (!IsFormButtonEnabled(index))
        return false;
    // Takes the path of a real click, so the modifier keys held at this moment still decide on the
    // force mode.
    mPanel.buttonClicked(GetFormButton(index));
    return true;
}

bool FirmwareUpgradeWindow::PressFormKey(const juce::KeyPress& key)
{
    if (!key.isKeyCode(juce::KeyPress::escapeKey))
        return false;
    closeButtonPressed();
    return true;
}

void FirmwareUpgradeWindow::CloseForm()
{
    closeButtonPressed();
}

bool FirmwareUpgradeWindow::IsFormClosed(int& result) const
{
    // Before Finish has run, this is the cancel result and the return value is false.
    result = mResult;
    return mClosed;
}

int FirmwareUpgradeWindow::RunFormLoop()
{
    // Clears what an earlier run left, so an old choice cannot pass for this run's.
    mClosed = false;
    mResult = kCancel;
    const int result = runModalLoop();
    // A quit ends the loop with the window still open: nothing was chosen.
    return mClosed ? result : kCancel;
}
} // namespace nrv
