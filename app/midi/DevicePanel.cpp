/*
 * Builds the panel that holds the device selector, the sync and firmware controls, two MIDI lights
 * and, below them, a memory group made by a replaceable factory. The factory is read only in the
 * constructor, so it has to be set before the panel is created. The selector is refilled from the
 * device catalogue while keeping its selection by id, and the firmware texts follow the current
 * device. Each light is driven by a time stamp and a timer: Flash records the moment and lights
 * it, and timerCallback decides when it goes out.
 */
#include "app/midi/DevicePanel.h"

#include "app/core/CommandIds.h"
#include "app/core/Commands.h"
#include "app/midi/DevicesInfo.h"
#include "app/model/Device.h"
#include "app/model/Protocol.h"
#include "app/shell/EmbeddedImages.h"
#include "app/shell/Look.h"
#include "platform/Utf8.h"

#include <cmath>

namespace nrv
{
namespace
{
constexpr int kSyncImage = 5;
constexpr int kInputOffImage = 6;
constexpr int kInputLitImage = 7;
constexpr int kOutputOffImage = 8;
constexpr int kOutputLitImage = 9;
constexpr int kSyncAction = 2;
constexpr int kGroupHeight = 101;

DevicePanel::MemoryGroupFactory& FactorySlot()
{
    // Created on first use and shared by all panels; it stays empty until SetMemoryGroupFactory
    // fills it.
    static DevicePanel::MemoryGroupFactory factory;
    return factory;
}

void ShowImage(juce::ImageComponent& component, int imageNumber)
{
    component.setImage(GetEmbeddedImage(imageNumber), juce::RectanglePlacement::centred);
}
} // namespace

DevicePanel::DevicePanel(juce::ComboBox::Listener* selectorListener, PresetController* templateController)
    : Panel(0, "Device Panel")
{
    if (FactorySlot())
        mMemoryGroup = FactorySlot()(templateController);
    // Covers both no factory and a factory that returned null. The rest of the class dereferences
    // mMemoryGroup without a test, so it must hold a component from here on.
    if (mMemoryGroup == nullptr)
        mMemoryGroup = std::make_unique<juce::GroupComponent>("Memory Group", juce::String());

    if (selectorListener != nullptr)
        mDeviceSelector.addListener(selectorListener);
    ShowImage(mMidiInIndicator, kInputOffImage);
    ShowImage(mMidiOutIndicator, kOutputOffImage);

    // Bound to their commands: enabled and ticked as the commands are, with the command's
    // description and key as the tooltip.
    mSyncButton.setClickingTogglesState(false);
    mSyncButton.setCommandToTrigger(Commands::GetInstance(), CommandIds::kSync, true);
    mFirmwareButton.setCommandToTrigger(Commands::GetInstance(), CommandIds::kFirmwareUpgrade, true);

    // Called by hand because this is where the sync button gets its image; JUCE calls it by itself
    // only when the look changes.
    lookAndFeelChanged();
    resized();

    addAndMakeVisible(mGroup);
    addAndMakeVisible(mSeparator);
    addAndMakeVisible(*mMemoryGroup);
    mGroup.addAndMakeVisible(mDeviceSelector);
    mGroup.addAndMakeVisible(mSyncButton);
    mGroup.addAndMakeVisible(mMidiInIndicator);
    mGroup.addAndMakeVisible(mMidiOutIndicator);
    mGroup.addAndMakeVisible(mFirmwareLabel);
    mGroup.addAndMakeVisible(mFirmwareButton);
    mGroup.addAndMakeVisible(mUpdateLabel);

    mUpdateLabel.setFont(juce::Font(14.0f));
    // Full alpha keeps the text opaque even if the look's colour is translucent.
    mUpdateLabel.setColour(juce::Label::textColourId, findColour(Look::notSynchronisedColourId).withAlpha(1.0f));
}

DevicePanel::~DevicePanel()
{
    // The callbacks draw on the indicators, so both timers stop before those members are
    // destroyed.
    stopTimer(kInputTimer);
    stopTimer(kOutputTimer);
}

void DevicePanel::SetMemoryGroupFactory(MemoryGroupFactory factory)
{
    FactorySlot() = std::move(factory);
}

// --- Selector ----------------------------------------------------------------------------------

void DevicePanel::RefreshDeviceList(bool reselect)
{
    // With sendNotification, JUCE's combo box reports asynchronously and merges pending changes,
    // so the clearing and the reselection below reach listeners as one callback that sees the
    // final selection.
    const juce::NotificationType notification = reselect ? juce::sendNotification : juce::dontSendNotification;
    // Read before the clearing, which resets it to 0, JUCE's id for no selection.
    const int selected = mDeviceSelector.getSelectedId();
    mDeviceSelector.clear(notification);

    const DevicesInfo& catalogue = *DevicesInfo::GetInstance();
    const auto connected = catalogue.GetConnectedDevices();
    if (!connected.empty())
    {
        mDeviceSelector.addSectionHeading("Connected");
        for (const auto& [name, number] : connected)
            mDeviceSelector.addItem(name, number);
    }
    mDeviceSelector.addSectionHeading("Disconnected");
    for (const auto& [name, number] : catalogue.GetDisconnectedDevices())
        mDeviceSelector.addItem(name, number);

    // An id that is in neither list any more leaves the box with nothing selected.
    mDeviceSelector.setSelectedId(selected, notification);
}

void DevicePanel::ResetDeviceList()
{
    RefreshDeviceList();
    // Section headings have no index, so 0 is the first connected device or, with none connected,
    // the first disconnected one.
    mDeviceSelector.setSelectedItemIndex(0, juce::sendNotificationAsync);
}

int DevicePanel::GetSelectedDeviceId() const
{
    return mDeviceSelector.getSelectedId();
}

void DevicePanel::SelectDeviceByName(const juce::String& name, bool silent)
{
    // The first item with this text wins; when there is none, the current selection stays.
    for (int index = 0; index < mDeviceSelector.getNumItems(); ++index)
        if (mDeviceSelector.getItemText(index) == name)
        {
            mDeviceSelector.setSelectedItemIndex(index, silent ? juce::dontSendNotification : juce::sendNotification);
            return;
        }
}

void DevicePanel::SelectDeviceById(int id, bool silent)
{
    // Unlike the search by name, an id that is not in the list leaves nothing selected.
    mDeviceSelector.setSelectedId(id, silent ? juce::dontSendNotification : juce::sendNotification);
}

// --- Firmware ----------------------------------------------------------------------------------

void DevicePanel::UpdateFirmwareLabel()
{
    const Device& device = *Device::GetInstance();
    juce::String version;
    // A disconnected device or one without a protocol keeps the version empty, which shows as
    // "Unknown" below.
    if (device.IsConnected() && device.GetProtocol() != nullptr)
        version = device.GetProtocol()->GetFirmwareVersion();
    if (version.isEmpty())
    {
        mFirmwareButton.setButtonText("Unknown");
        mUpdateLabel.setText({}, juce::dontSendNotification);
    }
    else
        mFirmwareButton.setButtonText(version);

    // The colour is asked of the look itself, since asking the button would return a colour set on
    // it earlier. This puts the button back to its normal colour.
    mSyncButton.setColour(juce::TextButton::buttonColourId,
                          getLookAndFeel().findColour(juce::TextButton::buttonColourId));
    mSyncButton.setVisible(device.IsActionSupported(kSyncAction));
}

void DevicePanel::SetUpdateAvailable(bool available, const std::string& version)
{
    mFirmwareButton.setColour(juce::TextButton::textColourOffId,
                              available ? findColour(Look::notSynchronisedColourId)
                                        : getLookAndFeel().findColour(juce::TextButton::textColourOffId));
    mUpdateLabel.setVisible(available);
    juce::String text = "Update Available";
    // A version of "2.1" gives "Update Available (2.1)"; an empty one leaves out the brackets. The
    // text is set even while the label is hidden.
    if (!version.empty())
        text << " (" << nrv::text::TextFromBytes(version) << ")";
    mUpdateLabel.setText(text, juce::dontSendNotification);
}

// --- Activity ----------------------------------------------------------------------------------

void DevicePanel::FlashMidiIn()
{
    Flash(kInputTimer);
}

void DevicePanel::FlashMidiOut()
{
    Flash(kOutputTimer);
}

// The light goes out a whole wait after the last message, measured here: JUCE's timer thread
// takes the time it slept before a restart off the restarted timer, so a timer restarted at every
// message can fire a hundred milliseconds and more early.
void DevicePanel::Flash(int timerID)
{
    const bool input = timerID == kInputTimer;
    (input ? mLastInMs : mLastOutMs) = juce::Time::getMillisecondCounterHiRes();
    // The timer runs exactly as long as the light is on, so during a burst of messages only the
    // time stamp moves, with no repaint or timer restart.
    if (isTimerRunning(timerID))
        return;
    ShowImage(input ? mMidiInIndicator : mMidiOutIndicator, input ? kInputLitImage : kOutputLitImage);
    startTimer(timerID, kIndicatorMs);
}

void DevicePanel::timerCallback(int timerID)
{
    if (timerID != kInputTimer && timerID != kOutputTimer)
        return;
    const bool input = timerID == kInputTimer;
    const double since = juce::Time::getMillisecondCounterHiRes() - (input ? mLastInMs : mLastOutMs);
    // Suppose the wait is 100 ms and messages come at 0 and 60. The callback at 100 finds 40 ms
    // passed and starts again for 60, and the one at 160 puts the light out.
    if (since < kIndicatorMs)
    {
        // Rounded up so that the next callback does not come a fraction of a millisecond too soon;
        // 40.3 ms left becomes 41.
        startTimer(timerID, juce::jmax(1, static_cast<int>(std::ceil(kIndicatorMs - since))));
        return;
    }
    ShowImage(input ? mMidiInIndicator : mMidiOutIndicator, input ? kInputOffImage : kOutputOffImage);
    stopTimer(timerID);
}

// --- Layout ------------------------------------------------------------------------------------

void DevicePanel::ShowMemoryGroup(bool visible)
{
    mMemoryGroup->setVisible(visible);
    resized();
}

void DevicePanel::lookAndFeelChanged()
{
    const juce::Image sync = GetEmbeddedImage(kSyncImage);
    // The empty images for hovering and pressing make JUCE fall back to the normal one, so only
    // the pressed state differs, by its tint. The alpha threshold of 0 makes the whole rectangle
    // clickable, transparent pixels included.
    mSyncButton.setImages(false, true, true, sync, 1.0f, juce::Colours::transparentBlack, juce::Image(), 1.0f,
                          juce::Colours::transparentBlack, juce::Image(), 1.0f,
                          mSyncButton.findColour(juce::TextButton::textColourOnId), 0.0f);
}

void DevicePanel::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    mGroup.setBounds(0, 0, width, kGroupHeight);
    mMidiOutIndicator.setBounds(width - 30, 8, 11, 15);
    mMidiInIndicator.setBounds(width - 19, 8, 11, 15);
    // The 74 pixels are the sync button's 50 and three gaps of 8. At width 200 the selector spans
    // 8 to 134 and the button 142 to 192.
    mDeviceSelector.setBounds(8, 31, width - 74, 28);
    mSyncButton.setBounds(mDeviceSelector.getRight() + 8, 31, 50, 28);
    const int labelWidth = mFirmwareLabel.getFont().getStringWidth(mFirmwareLabel.getText());
    mFirmwareLabel.setBounds(8, mDeviceSelector.getBottom() + 4, labelWidth, 22);
    // Takes what the label's measured text leaves over, ending 8 pixels from the right edge
    // whatever the label's width.
    mFirmwareButton.setBounds(mFirmwareLabel.getRight(), mFirmwareLabel.getY(), width - labelWidth - 16, 19);
    mUpdateLabel.setBounds(8, mFirmwareLabel.getBottom(), width - 16, 12);
    mSeparator.setBounds(0, mGroup.getBottom(), width, 4);
    // The separator ends at 105, so a panel 300 high gives the group 195, and one lower than 105
    // gives it 0 instead of a negative height.
    mMemoryGroup->setBounds(0, mSeparator.getBottom(), width, juce::jmax(0, height - mSeparator.getBottom()));
}
} // namespace nrv
