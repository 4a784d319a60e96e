#pragma once

#include "app/midi/OkvarProtocol.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace nrv
{
class Item;

// Views the main and navigation controllers talk to, standing in until their own classes exist.
// Each keeps what the controllers do to it visible (flags, counters), so the controllers' sequences
// can be followed on a real window.

// A control of the device picture: a toggle button carrying its control's item.
class ControlButtonStandIn : public juce::ToggleButton
{
public:
    explicit ControlButtonStandIn(const Item* item);
    const Item* GetItem() const { return mItem; }

private:
    const Item* mItem;
};

// The device picture: one control button per control of the description.
class DeviceImageComponentStandIn : public juce::Component
{
public:
    // The listener of every control button made from now on (the navigation controller).
    void SetButtonListener(juce::Button::Listener* listener) { mListener = listener; }

    // Rebuilds the buttons from the current device; returns the item of the first one.
    const Item* LoadDevice();
    std::vector<const Item*> GetControlItems() const;
    void SelectControl(const Item* item);

    ControlButtonStandIn* GetButton(int index) const;
    int GetButtonCount() const { return static_cast<int>(mButtons.size()); }
    const Item* GetSelectedControl() const { return mSelectedControl; }

private:
    juce::Button::Listener* mListener = nullptr;
    std::vector<std::unique_ptr<ControlButtonStandIn>> mButtons;
    const Item* mSelectedControl = nullptr;
};

// The hardware test panel: its "Start" button and what the controllers tell it.
class TestPanelStandIn : public juce::Component, public juce::Button::Listener
{
public:
    TestPanelStandIn();

    void Exit() { ++mExits; }
    void BuildSuiteButtons() { ++mSuiteBuilds; }
    void ReceiveMIDIValue(const Item* item, int controlNumber, int controlValue);
    juce::TextButton& GetStartButton() { return mStartButton; }

    void buttonClicked(juce::Button* button) override;

    int mExits = 0;
    int mSuiteBuilds = 0;
    int mStarts = 0;
    struct Received
    {
        const Item* item;
        int number;
        int value;
    };
    std::vector<Received> mReceived;

private:
    juce::TextButton mStartButton{"Start"};
};

// The synthesizer librarian of the "okvar" devices, until it exists: an empty view and no MIDI
// link, so the protocol reads no firmware through it.
class LibrarianStandIn : public OkvarLibrarian
{
public:
    LibrarianStandIn();

    void Init(const juce::String& modelName, const juce::String& templatesFolder);
    void StartConnection() {}
    bool IsFirmwareUpdateFinished() const { return true; }
    juce::Component& GetView() { return mView; }

    std::optional<juce::String> GetFirmwareVersionString() const override { return std::nullopt; }

    juce::String mModelName;
    juce::String mTemplatesFolder;

private:
    juce::Component mView;
};
} // namespace nrv
