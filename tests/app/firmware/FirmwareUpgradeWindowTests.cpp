/*
 * Checks the upgrade window's texts, layout, button states and results, first by driving the
 * window directly and then through the modal seam. The fixture prepares the global device that the
 * window reads its name and firmware version from, while the constructor's flags decide which
 * buttons can be used. Direct tests show a window modally, trigger an action and pump the message
 * loop until the result arrives. In the seam test the answer is scripted before the window runs,
 * and the modal's record of the form is examined afterwards.
 */
#include "app/firmware/FirmwareUpgradeWindow.h"
#include "app/model/Device.h"
#include "app/model/Protocol.h"
#include "platform/ScriptedModal.h"
#include "tests/support/StubProtocol.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using nrv::FirmwareUpgradeWindow;

namespace
{
// A stub protocol that only supplies a firmware version, so the revision label has a known text to
// show.
class VersionProtocol : public nrv::test::StubProtocol<>
{
public:
    explicit VersionProtocol(const juce::String& version) { mFirmwareVersion = version; }
};

// Device and modifier keys are both global state, so they are set or cleared around each test.
// Tests may call SetDevice again to change whether the description has an updater.
class UpgradeWindowTest : public testing::Test
{
protected:
    void SetUp() override { SetDevice(true); }
    void TearDown() override
    {
        // Without this, keys set by Hold would still count as held in the next test.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        nrv::Device::ReleaseInstance();
    }

    // Refills the one global device with a single alternative, whose two updater flags agree, and
    // replaces its protocol.
    static void SetDevice(bool withUpdater)
    {
        nrv::Device& device = *nrv::Device::GetInstance();
        device.name = "Korvel 25";
        nrv::Alternative alternative;
        alternative.valid = true;
        alternative.hasFirmwareUpdater = withUpdater;
        alternative.firmwareUpdater.present = withUpdater;
        device.alternatives = {alternative};
        device.SetProtocol(std::make_unique<VersionProtocol>("2.1.0"));
    }

    // Replaces the whole modifier state rather than adding to it, so Ctrl and Alt together need
    // one combined mask.
    static void Hold(int modifiers) { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(modifiers); }

    // Clicks `button` of a window shown modally and returns the modal result.
    static int Click(FirmwareUpgradeWindow& window, juce::Button& button)
    {
        // Marks "no result yet", so none of the window's results may be -1.
        int result = -1;
        // The last false keeps JUCE from deleting the window when it is dismissed: it lives on the
        // test's stack and is shown again for the next click.
        window.enterModalState(false, juce::ModalCallbackFunction::create([&result](int r) { result = r; }), false);
        // Calls the handler directly, so neither a disabled nor a hidden button would stop it. The
        // seam test covers those states.
        window.GetPanel().buttonClicked(&button);
        // JUCE delivers modal callbacks through the message loop, so the result only arrives while
        // it is pumped.
        nrv::test::PumpUntil([&result] { return result != -1; });
        return result;
    }

    // Like Click, but `how` performs the dismissal, for ways out that are no button.
    static int Close(FirmwareUpgradeWindow& window, const std::function<void()>& how)
    {
        int result = -1;
        window.enterModalState(false, juce::ModalCallbackFunction::create([&result](int r) { result = r; }), false);
        how();
        nrv::test::PumpUntil([&result] { return result != -1; });
        return result;
    }
};
} // namespace

// The revision text depends on open ports, the "Upgrade" state on the upgrade flag, and the
// download button on an available update. "Upgrade" and "Cancel" stay visible in every row.
TEST_F(UpgradeWindowTest, TextsAndButtonsFollowTheDevice)
{
    const juce::String cannot = "This device can't be upgraded with this software.";
    const struct
    {
        // Goes into the device's description, separately from the flag given to the window. In the
        // last row the description has an updater but the flag is false, and the button follows
        // the flag.
        bool describedUpdater;
        bool canUpgrade;
        bool portsOpen;
        bool updateAvailable;
        const char* revision;
        juce::String latest;
    } cases[] = {
        {true, true, false, false, "Could not get firmware revision.", ""},
        {false, false, false, true, "Could not get firmware revision.", cannot},
        {true, true, true, true, "Your firmware revision: 2.1.0", "Device should be plugged before upgrading."},
        {true, false, true, false, "Your firmware revision: 2.1.0", cannot},
    };
    for (const auto& c : cases)
    {
        SetDevice(c.describedUpdater);
        FirmwareUpgradeWindow window("", c.canUpgrade, c.portsOpen, c.updateAvailable);
        auto& panel = window.GetPanel();
        EXPECT_EQ(panel.mDeviceNameLabel.getText(), "Korvel 25");
        EXPECT_EQ(panel.mRevisionLabel.getText(), c.revision);
        EXPECT_EQ(panel.mLatestLabel.getText(), c.latest);
        EXPECT_EQ(panel.mUpgradeButton.isEnabled(), c.canUpgrade);
        EXPECT_TRUE(panel.mUpgradeButton.isVisible());
        EXPECT_EQ(panel.mDownloadButton.isVisible(), c.updateAvailable);
        EXPECT_TRUE(panel.mCancelButton.isVisible());
    }

    // A given name replaces the device's; the layout and the names are fixed.
    FirmwareUpgradeWindow window("Korvel 25 MkII", true, true, true);
    auto& panel = window.GetPanel();
    EXPECT_EQ(window.getName(), "Firmware Upgrade");
    EXPECT_EQ(window.getContentComponent(), &panel);
    EXPECT_EQ(panel.getName(), "About Device Panel");
    EXPECT_EQ(panel.mDeviceNameLabel.getText(), "Korvel 25 MkII");
    EXPECT_TRUE(panel.mDeviceNameLabel.getFont().isBold());
    EXPECT_EQ(panel.mDeviceNameLabel.getFont().getHeight(), 17.0f);
    // The three buttons are 92 wide with gaps of 8, so each starts 100 after the one before: 8,
    // 108 and 208.
    const struct
    {
        juce::Component* component;
        const char* name;
        juce::Rectangle<int> bounds;
    } layout[] = {
        {&panel.mDeviceNameLabel, "Device Name", {8, 8, 284, 21}},
        {&panel.mRevisionLabel, "Your firmware revision", {8, 37, 284, 20}},
        {&panel.mLatestLabel, "Latest firmware revision", {8, 57, 284, 20}},
        {&panel.mUpgradeButton, "Upgrade", {8, 86, 92, 26}},
        {&panel.mDownloadButton, "Download latest", {108, 86, 92, 26}},
        {&panel.mCancelButton, "Cancel", {208, 86, 92, 26}},
    };
    for (const auto& l : layout)
    {
        EXPECT_EQ(l.component->getName(), l.name);
        EXPECT_EQ(l.component->getBounds(), l.bounds) << l.name;
    }
    EXPECT_EQ(panel.mUpgradeButton.getTooltip(), "Upgrade the firmware of your device");
    EXPECT_EQ(panel.mDownloadButton.getTooltip(), "Upgrade the firmware with the latest available version");
    EXPECT_EQ(panel.mDownloadButton.getButtonText(), "Download latest");
}

// Force mode needs Ctrl and Alt together and changes the result of "Upgrade" alone. The click
// reads the global modifier state, while the enabled state follows the keys passed to
// modifierKeysChanged, so the second half sets both.
TEST_F(UpgradeWindowTest, ResultsAndForceMode)
{
    const int ctrlAlt = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier;
    {
        FirmwareUpgradeWindow window("", true, true, true);
        auto& panel = window.GetPanel();
        EXPECT_EQ(Click(window, panel.mUpgradeButton), FirmwareUpgradeWindow::kUpgrade);
        EXPECT_EQ(Click(window, panel.mDownloadButton), FirmwareUpgradeWindow::kDownloadLatest);
        EXPECT_EQ(Click(window, panel.mCancelButton), FirmwareUpgradeWindow::kCancel);
        Hold(ctrlAlt);
        EXPECT_EQ(Click(window, panel.mUpgradeButton), FirmwareUpgradeWindow::kForceMode);
        // Download stays a download, Cancel a cancel, whatever is held.
        EXPECT_EQ(Click(window, panel.mDownloadButton), FirmwareUpgradeWindow::kDownloadLatest);
        EXPECT_EQ(Click(window, panel.mCancelButton), FirmwareUpgradeWindow::kCancel);
        // Ctrl alone or Alt alone is no force mode.
        Hold(juce::ModifierKeys::ctrlModifier);
        EXPECT_EQ(Click(window, panel.mUpgradeButton), FirmwareUpgradeWindow::kUpgrade);
        Hold(juce::ModifierKeys::altModifier);
        EXPECT_EQ(Click(window, panel.mUpgradeButton), FirmwareUpgradeWindow::kUpgrade);
    }

    // Without an updater "Upgrade" is enabled only while Ctrl and Alt are held.
    SetDevice(false);
    FirmwareUpgradeWindow window("", false, true, false);
    auto& panel = window.GetPanel();
    EXPECT_FALSE(panel.mUpgradeButton.isEnabled());
    // One of the two keys is not enough to enable the button.
    panel.modifierKeysChanged(juce::ModifierKeys(juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE(panel.mUpgradeButton.isEnabled());
    panel.modifierKeysChanged(juce::ModifierKeys(ctrlAlt));
    EXPECT_TRUE(panel.mUpgradeButton.isEnabled());
    Hold(ctrlAlt);
    EXPECT_EQ(Click(window, panel.mUpgradeButton), FirmwareUpgradeWindow::kForceMode);
    // Hold still has both keys down here, so the button goes disabled because of the argument, not
    // the global state.
    panel.modifierKeysChanged(juce::ModifierKeys());
    EXPECT_FALSE(panel.mUpgradeButton.isEnabled());

    // Escape and the close button cancel; other keys are the window's usual ones.
    EXPECT_EQ(Close(window, [&] { window.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); }),
              FirmwareUpgradeWindow::kCancel);
    EXPECT_EQ(Close(window, [&] { window.closeButtonPressed(); }), FirmwareUpgradeWindow::kCancel);
    // False means the key was not consumed, so it stays available to others.
    EXPECT_FALSE(window.keyPressed(juce::KeyPress('x')));
}

// The window runs through the modal seam, so whatever answers the program's questions answers it:
// each button gives its result, Escape and the close button cancel, and a button that is hidden
// or disabled cannot be pressed.
TEST_F(UpgradeWindowTest, TheSeamAnswersTheWindow)
{
    // The scope routes modal windows to the script for the rest of the test, so nothing waits for
    // a user.
    nrv::platform::ScriptedModal modal;
    const nrv::platform::ScopedModal scope(modal);
    const struct
    {
        bool canUpgrade;
        bool updateAvailable;
        std::function<void()> answer;
        int result;
        // Whether the scripted press hits a button that cannot be used; such a row ends as a
        // cancel.
        bool refused;
    } cases[] = {
        {true, true, [&] { modal.PressButton("Upgrade"); }, FirmwareUpgradeWindow::kUpgrade, false},
        {true, true, [&] { modal.PressButton("Download latest"); }, FirmwareUpgradeWindow::kDownloadLatest, false},
        {true, true, [&] { modal.PressButton("Cancel"); }, FirmwareUpgradeWindow::kCancel, false},
        {true, true, [&] { modal.PressKey(juce::KeyPress(juce::KeyPress::escapeKey)); }, FirmwareUpgradeWindow::kCancel,
         false},
        {true, true, [&] { modal.CloseWindow(); }, FirmwareUpgradeWindow::kCancel, false},
        {false, true, [&] { modal.PressButton("Upgrade"); }, FirmwareUpgradeWindow::kCancel, true},
        {true, false, [&] { modal.PressButton("Download latest"); }, FirmwareUpgradeWindow::kCancel, true},
    };
    // A running total, because the modal keeps its problems across rows: 0 for the first five,
    // then 3, then 6.
    int problems = 0;
    for (const auto& c : cases)
    {
        // Must come before Run, which returns only once the form has been answered.
        c.answer();
        EXPECT_EQ(FirmwareUpgradeWindow::Run("", c.canUpgrade, true, c.updateAvailable, nullptr), c.result);
        // Records pile up over the rows, so the last one belongs to the window just run.
        const auto& record = modal.Records().back();
        EXPECT_EQ(record.kind, nrv::platform::ScriptedModal::Kind::Form);
        EXPECT_EQ(record.title, "Firmware Upgrade");
        EXPECT_EQ(record.items, juce::StringArray("Upgrade", "Download latest", "Cancel"));
        // All three buttons are listed in every row. A download button without an available update
        // is reported as not enabled.
        EXPECT_EQ(record.enabled, juce::Array<bool>(c.canUpgrade, c.updateAvailable, true));
        // The refused button, then no answer left for the open form, which its close button ends.
        problems += c.refused ? 3 : 0;
        EXPECT_EQ(modal.Problems().size(), problems) << modal.Problems().joinIntoString("\n");
    }
}
