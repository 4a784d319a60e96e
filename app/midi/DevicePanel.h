#pragma once

#include "app/editor/TextImageButton.h"
#include "app/shell/DropDown.h"
#include "app/shell/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>

namespace nrv
{
class PresetController;

// The panel at the top of the main window's left column: under "DEVICE" the device selector with
// its "Connected" and "Disconnected" headings, the Sync button, the two MIDI activity indicators
// (each lit for 250 ms after a message in its direction), the firmware revision that starts a
// firmware update, and a notice when a newer firmware exists; below a separator the memory group
// with the tree of the device's memories. The memory group belongs to the library, above this
// folder: the program's top hands the panel a factory for it; until then the panel hosts an empty
// group in its place.
// Message thread only.
class DevicePanel : public Panel, public juce::MultiTimer
{
public:
    using MemoryGroupFactory = std::function<std::unique_ptr<juce::GroupComponent>(PresetController*)>;

    static constexpr int kIndicatorMs = 250;
    static constexpr int kInputTimer = 0;
    static constexpr int kOutputTimer = 1;

    // The listener hears the selector's changes (the main controller); the template controller is
    // handed to the memory group.
    DevicePanel(juce::ComboBox::Listener* selectorListener, PresetController* templateController);
    ~DevicePanel() override;

    // Panels built afterwards host the group this makes (null: the empty group).
    static void SetMemoryGroupFactory(MemoryGroupFactory factory);

    // Rebuilds the selector from the catalogue, keeping the selected id (with a change notice
    // unless `reselect` is false).
    void RefreshDeviceList(bool reselect = true);
    // Rebuilds it and selects the first device with an asynchronous change notice.
    void ResetDeviceList();
    // The selected device's catalogue number, 0 when none.
    int GetSelectedDeviceId() const;
    void SelectDeviceByName(const juce::String& name, bool silent);
    void SelectDeviceById(int id, bool silent);

    void UpdateFirmwareLabel();
    void SetUpdateAvailable(bool available, const std::string& version);

    void FlashMidiIn();
    void FlashMidiOut();

    void ShowMemoryGroup(bool visible);
    // The hosted group (the library's memory group once its factory is set).
    juce::GroupComponent& GetMemoryTreeView() { return *mMemoryGroup; }

    // Read by the main component.
    juce::ComboBox& GetDeviceSelector() { return mDeviceSelector; }
    juce::Button& GetSyncButton() { return mSyncButton; }
    juce::TextButton& GetFirmwareButton() { return mFirmwareButton; }
    juce::Label& GetFirmwareLabel() { return mFirmwareLabel; }
    juce::Label& GetUpdateLabel() { return mUpdateLabel; }
    juce::ImageComponent& GetMidiInIndicator() { return mMidiInIndicator; }
    juce::ImageComponent& GetMidiOutIndicator() { return mMidiOutIndicator; }
    juce::GroupComponent& GetGroup() { return mGroup; }

    void lookAndFeelChanged() override;
    void resized() override;
    void timerCallback(int timerID) override;

private:
    void Flash(int timerID);

    juce::GroupComponent mGroup{"Device Panel Group", "DEVICE"};
    std::unique_ptr<juce::GroupComponent> mMemoryGroup;
    SeparatorBar mSeparator{false};
    DropDown mDeviceSelector;
    TextImageButton mSyncButton{"Sync", "Synchronise your device with the Norvane"};
    juce::Label mFirmwareLabel{"Firmware Label", "Firmware Revision: "};
    juce::TextButton mFirmwareButton{"Unknown"};
    juce::Label mUpdateLabel{"Firmware Update Available", {}};
    juce::ImageComponent mMidiInIndicator;
    juce::ImageComponent mMidiOutIndicator;
    // When the last message of each direction came (JUCE's high-resolution millisecond counter).
    double mLastInMs = 0.0;
    double mLastOutMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DevicePanel)
};
} // namespace nrv
