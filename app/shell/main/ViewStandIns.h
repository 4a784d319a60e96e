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
