#pragma once

#include "platform/Modal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace nrv
{
// The choice shown before a firmware update: upgrade from a file, download the latest firmware,
// or cancel; Ctrl and Alt held on "Upgrade" ask for the force mode. The modal loop's result is
// one of Result. It runs through the modal seam as a form.
class FirmwareUpgradeWindow : public juce::DocumentWindow, public platform::IModalForm
{
public:
    enum Result
    {
        kCancel = 0,
        kUpgrade = 5,
        kForceMode = 6,
        kDownloadLatest = 7
    };

    static constexpr int kWidth = 300;
    static constexpr int kHeight = 120;

    class FirmwareUpgradePanel : public juce::Component, public juce::Button::Listener
    {
    public:
        // The name, the device's firmware version and whether it has an updater come from the
        // selected device; `deviceName` replaces its name when not empty.
        FirmwareUpgradePanel(const juce::String& deviceName, bool canUpgrade, bool portsOpen, bool updateAvailable);
        ~FirmwareUpgradePanel() override;

        void buttonClicked(juce::Button* button) override;
        void modifierKeysChanged(const juce::ModifierKeys& modifiers) override;
        void paint(juce::Graphics& g) override;

        // The result a click on `button` gives with `modifiers` held.
        int ResultFor(const juce::Button* button, const juce::ModifierKeys& modifiers) const;

        juce::Label mDeviceNameLabel;
        juce::Label mRevisionLabel;
        juce::Label mLatestLabel;
        juce::TextButton mUpgradeButton;
        juce::TextButton mDownloadButton;
        juce::TextButton mCancelButton;
        bool mCanUpgrade = false;
    };

    FirmwareUpgradeWindow(const juce::String& deviceName, bool canUpgrade, bool portsOpen, bool updateAvailable);
    ~FirmwareUpgradeWindow() override;

    void closeButtonPressed() override;
    bool keyPressed(const juce::KeyPress& key) override;

    FirmwareUpgradePanel& GetPanel() { return mPanel; }

    // Ends the window's run with `result`.
    void Finish(int result);

    juce::String GetFormTitle() const override;
    juce::StringArray GetFormButtons() const override;
    bool IsFormButtonEnabled(int index) const override;
    bool SetFormFieldText(const juce::String& field, const juce::String& text) override;
    bool SetFormToggle(const juce::String& name, bool on) override;
    bool PressFormButton(int index) override;
    bool PressFormKey(const juce::KeyPress& key) override;
    void CloseForm() override;
    void DeliverPostedEvents() override {}
    bool IsFormClosed(int& result) const override;
    int RunFormLoop() override;

    // Builds the window with `lookAndFeel` (the main window's; may be null), runs it modally and
    // returns its result.
    static int Run(const juce::String& deviceName, bool canUpgrade, bool portsOpen, bool updateAvailable,
                   juce::LookAndFeel* lookAndFeel);

private:
    juce::TextButton* GetFormButton(int index) const;

    FirmwareUpgradePanel mPanel;
    // The panel's buttons, in the form's order.
    const std::array<juce::TextButton*, 3> mFormButtons;
    bool mClosed = false;
    int mResult = kCancel;
};
} // namespace nrv
