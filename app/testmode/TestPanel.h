#pragma once

#include "app/model/TestCommand.h"
#include "app/testmode/TestPanelHost.h"
#include "app/testmode/TestPicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace nrv
{
class Control;
class Item;

// The view of the hardware test mode. It runs the test suites of the device's test description
// one test at a time: it sends each suite's and test's commands (SysEx and channel messages to the
// device, colours on the device picture), checks what the device reports against the messages a
// test expects, and shows progress and results in two labels. The mode combo chooses the test
// mode, which decides which suites exist and whether the user picks them (repair mode) or they
// run in order.
//
// Everything runs on the message thread. The parameter get/set check of a "FW-Params" suite runs
// the message loop between parameters; while it runs, only Exit (and hiding the panel) is
// accepted, and either stops it after the parameter it is on, which is restored first.
class TestPanel : public juce::Component, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    // The SysEx body that puts the device into its factory test mode at the start of a run.
    static constexpr const char* kDebugModeCode = "5A13E6B248";
    static constexpr const char* kParameterSuiteName = "FW-Params";

    // Neither is owned; both may be null (no synchronisation, no colouring).
    TestPanel(ITestPanelHost* host, ITestPicture* picture);
    ~TestPanel() override;

    // Rebuilds one button per suite of the device, and takes over the picture's control buttons.
    void BuildSuiteButtons();
    // Stops the run: post-commands of the current suite, then of the current test; back to idle.
    void Exit();
    // A report of the device: the control of the reported item (or none), its parameter id and
    // value (-1 when not reported).
    void ReceiveMIDIValue(const Control* control, int inParamId, int inInputValue);
    // The same for a reported item: its control is what counts.
    void ReceiveMIDIValue(const Item* item, int inParamId, int inInputValue);

    // The button the program clicks to start a run after a device change.
    juce::TextButton& GetStartButton() { return *mStartButton; }
    juce::TextButton& GetExitButton() { return *mExitButton; }
    juce::ComboBox& GetModeComboBox() { return *mModeComboBox; }
    const std::vector<std::unique_ptr<juce::TextButton>>& GetSuiteButtons() const { return mSuiteButtons; }
    juce::String GetStatusText() const { return mStatusLabel->getText(); }
    juce::String GetDescriptionText() const { return mDescriptionLabel->getText(); }
    int GetCurrentSuite() const { return mCurrentSuite; }
    int GetCurrentTest() const { return mCurrentTest; }
    int GetExpectedIndex() const { return mExpectedIndex; }
    bool IsParameterCheckRunning() const { return mParameterCheckRunning; }

    // juce::Button::Listener, juce::ComboBox::Listener
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;

    // juce::Component
    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void setVisible(bool shouldBeVisible) override;

private:
    void ResetPanel();
    void StartTest();
    void NextTest();
    void ExecuteCommands(TestCommandList commands);
    void TestParameterGetSet();

    void SetStatus(const juce::String& text);
    void SetSuiteButtonColour(juce::TextButton& button, juce::Colour colour);
    void SetControlButtonColours(int firstId, juce::Colour first, int secondId, juce::Colour second);
    void ColourZone(int zoneId, const juce::String& colour);
    static bool InRepairMode();
    static bool PassesValueRule(int value, int low, int high);
    bool PassesControlRule(const TestControl& expected, const Control* control, int inParamId, int inInputValue) const;

    ITestPanelHost* const mHost;
    ITestPicture* const mPicture;
    std::unique_ptr<juce::Viewport> mViewport;
    std::unique_ptr<juce::Component> mContent;
    std::unique_ptr<juce::ComboBox> mModeComboBox;
    // The picture's buttons; it deletes them when it loads another device.
    std::vector<juce::Component::SafePointer<juce::Button>> mControlButtons;
    std::vector<std::unique_ptr<juce::TextButton>> mSuiteButtons;
    std::unique_ptr<juce::TextButton> mStartButton;
    std::unique_ptr<juce::TextButton> mExitButton;
    std::unique_ptr<juce::Label> mStatusLabel;
    std::unique_ptr<juce::Label> mDescriptionLabel;
    int mCurrentSuite = -1;
    int mCurrentTest = -1;
    int mExpectedIndex = 0;
    bool mManualValidation = false;
    bool mParameterCheckRunning = false;
    // Raised by a reset; the running parameter check stops at its next parameter.
    bool mStopParameterCheck = false;
};
} // namespace nrv
