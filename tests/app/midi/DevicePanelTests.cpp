// The device panel in a window on the desktop: its selector against the catalogue with a
// simulated device plugged in, the activity indicators in real time, the firmware notice and the
// layout.
#include "tests/app/midi/MidiTestSupport.h"

#include "app/core/CommandIds.h"
#include "app/core/Commands.h"
#include "app/core/ProgramFolders.h"
#include "app/midi/DevicePanel.h"
#include "app/midi/DevicesInfo.h"
#include "app/shell/EmbeddedImages.h"
#include "app/shell/Look.h"

using namespace nrv;
using namespace nrv::test;
using devicesim::SimulatedDevice;

namespace
{
using Clock = std::chrono::steady_clock;

class SelectionCounter : public juce::ComboBox::Listener
{
public:
    void comboBoxChanged(juce::ComboBox* box) override
    {
        ++count;
        lastId = box->getSelectedId();
    }
    int count = 0;
    int lastId = -1;
};

// The selector's entries in order, headings written in brackets.
std::vector<juce::String> Entries(juce::ComboBox& selector)
{
    std::vector<juce::String> entries;
    for (juce::PopupMenu::MenuItemIterator it(*selector.getRootMenu(), true); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back(item.isSectionHeader ? "[" + item.text + "]" : item.text);
    }
    return entries;
}

// A command target for Sync whose state the test sets.
class SyncTarget : public juce::ApplicationCommandTarget
{
public:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& commands) override
    {
        commands.add(CommandIds::kSync);
        commands.add(CommandIds::kFirmwareUpgrade);
    }
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo(id == CommandIds::kSync ? "Sync" : "Firmware Upgrade...", "Synchronize your device.", "Device", 0);
        info.setActive(active);
        info.setTicked(ticked);
    }
    bool perform(const InvocationInfo&) override { return true; }
    bool active = false;
    bool ticked = false;
};

class FirmwareProtocol : public RecordingProtocol
{
public:
    void SetVersion(const juce::String& version) { mFirmwareVersion = version; }
};

class DevicePanelTest : public MidiFixture
{
protected:
    DevicePanelTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&mLook);
        mPanel = std::make_unique<DevicePanel>(&mSelection, nullptr);
        mPanel->setSize(300, 400);
        mPanel->addToDesktop(0);
        mPanel->setVisible(true);
    }

    ~DevicePanelTest() override
    {
        mPanel.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    static void Describe(const char* file, const char* name, int product)
    {
        WriteFile(kResourcesDir().getChildFile(file),
                  "{\"name\": \"" + std::string(name) + "\", \"usbVendorId\": 12083, \"alternatives\": "
                  "[{\"usbProductId\": " + std::to_string(product) + "}]}");
    }

    Look mLook;
    SelectionCounter mSelection;
    std::unique_ptr<DevicePanel> mPanel;
};
} // namespace

TEST_F(DevicePanelTest, HeadingsFollowTheConnectionAndTheSelectionStays)
{
    Describe("a.json", "Alpha", 300);
    Describe("b.json", "Bravo", 301);
    Describe("c.json", "Charlie", 302);
    Midi();
    juce::ComboBox& selector = mPanel->GetDeviceSelector();

    mPanel->ResetDeviceList();
    EXPECT_EQ(Entries(selector), (std::vector<juce::String>{"[Disconnected]", "Alpha", "Bravo", "Charlie"}));
    ASSERT_TRUE(PumpUntil([&] { return mSelection.count == 1; }));
    EXPECT_EQ(mSelection.lastId, 1);

    mPanel->SelectDeviceByName("Bravo", true);
    EXPECT_EQ(mPanel->GetSelectedDeviceId(), 2);
    mPanel->SelectDeviceByName("Nobody", false);
    EXPECT_EQ(mPanel->GetSelectedDeviceId(), 2);
    ASSERT_TRUE(DeliverPosted());
    EXPECT_EQ(mSelection.count, 1);

    // Bravo moves to the connected section and stays selected; the listener hears of it.
    SimulatedDevice::Config config = DeviceConfig();
    config.usb = {12083, 301};
    SimulatedDevice bravo(mBackend, config);
    bravo.Plug();
    ASSERT_TRUE(PumpUntil([] { return DevicesInfo::GetInstance()->IsConnected("Bravo"); }));
    mPanel->RefreshDeviceList();
    EXPECT_EQ(Entries(selector),
              (std::vector<juce::String>{"[Connected]", "Bravo", "[Disconnected]", "Alpha", "Charlie"}));
    EXPECT_EQ(mPanel->GetSelectedDeviceId(), 2);
    EXPECT_TRUE(PumpUntil([&] { return mSelection.count == 2; }));
    EXPECT_EQ(mSelection.lastId, 2);

    // With every device connected the disconnected heading is still there, empty.
    SimulatedDevice alpha(mBackend, [&] { auto c = config; c.usb.productId = 300; return c; }());
    SimulatedDevice charlie(mBackend, [&] { auto c = config; c.usb.productId = 302; return c; }());
    alpha.Plug();
    charlie.Plug();
    ASSERT_TRUE(PumpUntil([] { return DevicesInfo::GetInstance()->GetDisconnectedDevices().empty(); }));
    mPanel->RefreshDeviceList();
    EXPECT_EQ(Entries(selector),
              (std::vector<juce::String>{"[Connected]", "Alpha", "Bravo", "Charlie", "[Disconnected]"}));
    EXPECT_EQ(mPanel->GetSelectedDeviceId(), 2);
}

TEST_F(DevicePanelTest, AnIndicatorStaysLitWhileMessagesComeAndGoesDarkAfterTheLast)
{
    const juce::Image inOff = GetEmbeddedImage(6), inLit = GetEmbeddedImage(7), outOff = GetEmbeddedImage(8);
    EXPECT_EQ(mPanel->GetMidiInIndicator().getImage(), inOff);
    const auto sinceMs = [](Clock::time_point then)
    { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then).count(); };
    // JUCE's timers count whole milliseconds of their own clock and may fire a tick or two early.
    constexpr int kAtLeastMs = DevicePanel::kIndicatorMs - 10;

    // Messages about 100 ms apart for half a second: each one restarts the wait, so the light may
    // only have gone out where a stalled machine left more than the wait between two of them.
    auto last = Clock::now();
    for (int message = 0; message < 6; ++message)
    {
        last = Clock::now();
        mPanel->FlashMidiIn();
        EXPECT_EQ(mPanel->GetMidiInIndicator().getImage(), inLit);
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                const bool lit = mPanel->GetMidiInIndicator().getImage() == inLit;
                const auto elapsed = sinceMs(last);
                EXPECT_TRUE(lit || elapsed >= kAtLeastMs) << "dark " << elapsed << " ms after a message";
                return elapsed >= 100;
            }));
    }
    EXPECT_EQ(mPanel->GetMidiOutIndicator().getImage(), outOff);

    // After the last message it goes dark, not before the whole wait.
    ASSERT_TRUE(PumpUntil([&] { return mPanel->GetMidiInIndicator().getImage() == inOff; }));
    EXPECT_GE(sinceMs(last), kAtLeastMs);

    // Nor much after it. Measured on the panel's own clock with the ticks given here, so a late
    // timer on a loaded machine cannot stretch it: a tick before the whole wait has passed keeps
    // the light on and is due again no later than the wait's end, and the first tick after it puts
    // the light out.
    constexpr int kInput = DevicePanel::kInputTimer;
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    const double flashedFrom = now();
    mPanel->FlashMidiIn();
    const double flashedBy = now();
    ASSERT_TRUE(mPanel->isTimerRunning(kInput));
    EXPECT_LE(mPanel->getTimerInterval(kInput), DevicePanel::kIndicatorMs);
    ASSERT_TRUE(WaitUntil([&] { return now() - flashedBy >= DevicePanel::kIndicatorMs / 2; }));
    const double tickFrom = now();
    mPanel->timerCallback(kInput);
    const double tickBy = now();
    if (mPanel->GetMidiInIndicator().getImage() == inLit)
    {
        ASSERT_TRUE(mPanel->isTimerRunning(kInput));
        // Due this long after the message at most (the rest is rounded up to a whole millisecond).
        const double dueAfter = tickFrom + mPanel->getTimerInterval(kInput) - flashedBy;
        EXPECT_LE(dueAfter, DevicePanel::kIndicatorMs + 1);
    }
    else // a machine stalled past the whole wait before the tick
    {
        EXPECT_GE(tickBy - flashedFrom, DevicePanel::kIndicatorMs);
    }
    ASSERT_TRUE(WaitUntil([&] { return now() - flashedBy >= DevicePanel::kIndicatorMs; }));
    ASSERT_TRUE(mPanel->isTimerRunning(kInput) || mPanel->GetMidiInIndicator().getImage() == inOff);
    mPanel->timerCallback(kInput);
    EXPECT_EQ(mPanel->GetMidiInIndicator().getImage(), inOff);
    EXPECT_FALSE(mPanel->isTimerRunning(kInput));

    mPanel->FlashMidiOut();
    EXPECT_EQ(mPanel->GetMidiOutIndicator().getImage(), GetEmbeddedImage(9));
    EXPECT_EQ(mPanel->GetMidiInIndicator().getImage(), inOff);
}

TEST_F(DevicePanelTest, FirmwareRevisionAndUpdateNotice)
{
    auto* protocol = new FirmwareProtocol();
    Device::GetInstance()->SetProtocol(std::unique_ptr<IProtocol>(protocol));
    Device::GetInstance()->actions.sync = true;

    protocol->SetVersion("1.4.2");
    mPanel->SetUpdateAvailable(true, "2.0.1");
    mPanel->UpdateFirmwareLabel();
    EXPECT_EQ(mPanel->GetFirmwareButton().getButtonText(), "1.4.2");
    EXPECT_EQ(mPanel->GetUpdateLabel().getText(), "Update Available (2.0.1)");
    EXPECT_TRUE(mPanel->GetSyncButton().isVisible());

    // No version from the identity reply, or no connection: "Unknown" and no notice.
    for (bool connected : {true, false})
    {
        protocol->SetVersion(connected ? "" : "1.4.2");
        Device::GetInstance()->SetConnected(connected, connected ? kProduct : -1);
        mPanel->SetUpdateAvailable(true, "2.0.1");
        mPanel->UpdateFirmwareLabel();
        EXPECT_EQ(mPanel->GetFirmwareButton().getButtonText(), "Unknown");
        EXPECT_EQ(mPanel->GetUpdateLabel().getText(), "");
    }

    Device::GetInstance()->actions.sync = false;
    mPanel->UpdateFirmwareLabel();
    EXPECT_FALSE(mPanel->GetSyncButton().isVisible());

    struct Case
    {
        bool available;
        std::string version;
        const char* text;
    };
    const juce::Colour notice = mLook.findColour(Look::notSynchronisedColourId);
    for (const Case& c : {Case{true, "2.0.1", "Update Available (2.0.1)"}, Case{true, "", "Update Available"},
                          Case{false, "2.0.1", "Update Available (2.0.1)"}})
    {
        SCOPED_TRACE(c.text);
        mPanel->SetUpdateAvailable(c.available, c.version);
        EXPECT_EQ(mPanel->GetUpdateLabel().isVisible(), c.available);
        EXPECT_EQ(mPanel->GetUpdateLabel().getText(), c.text);
        EXPECT_EQ(mPanel->GetFirmwareButton().findColour(juce::TextButton::textColourOffId) == notice, c.available);
    }
}

TEST_F(DevicePanelTest, ButtonsFollowTheirCommands)
{
    SyncTarget target;
    Commands::GetInstance()->setFirstCommandTarget(&target);
    Commands::GetInstance()->registerAllCommandsForTarget(&target);
    juce::Button& sync = mPanel->GetSyncButton();

    Commands::GetInstance()->commandStatusChanged();
    // The tooltip given at construction gives way to the command's description.
    ASSERT_TRUE(PumpUntil([&] { return sync.getTooltip() == "Synchronize your device."; }));
    EXPECT_FALSE(sync.isEnabled());
    EXPECT_FALSE(mPanel->GetFirmwareButton().isEnabled());

    target.active = true;
    target.ticked = true;
    Commands::GetInstance()->commandStatusChanged();
    ASSERT_TRUE(PumpUntil([&] { return sync.isEnabled() && sync.getToggleState(); }));
    EXPECT_TRUE(mPanel->GetFirmwareButton().isEnabled());
    Commands::GetInstance()->setFirstCommandTarget(nullptr);
}

TEST_F(DevicePanelTest, LayoutAtWidth300)
{
    struct Case
    {
        const char* name;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    for (const Case& c : {Case{"selector", &mPanel->GetDeviceSelector(), {8, 31, 226, 28}},
                          Case{"sync", &mPanel->GetSyncButton(), {242, 31, 50, 28}},
                          Case{"in", &mPanel->GetMidiInIndicator(), {281, 8, 11, 15}},
                          Case{"out", &mPanel->GetMidiOutIndicator(), {270, 8, 11, 15}},
                          Case{"group", &mPanel->GetGroup(), {0, 0, 300, 101}},
                          Case{"memory group", &mPanel->GetMemoryTreeView(), {0, 105, 300, 295}}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.component->getBounds(), c.bounds);
    }
    const juce::Label& label = mPanel->GetFirmwareLabel();
    EXPECT_EQ(label.getBounds(),
              juce::Rectangle<int>(8, 63, label.getFont().getStringWidth("Firmware Revision: "), 22));
    EXPECT_EQ(mPanel->GetFirmwareButton().getX(), label.getRight());
    EXPECT_EQ(mPanel->GetUpdateLabel().getY(), label.getBottom());

    mPanel->ShowMemoryGroup(false);
    EXPECT_FALSE(mPanel->GetMemoryTreeView().isVisible());
}

TEST_F(DevicePanelTest, HostsTheMemoryGroupItIsGiven)
{
    struct Group : juce::GroupComponent
    {
        explicit Group(PresetController* controller)
            : juce::GroupComponent("Given", "DEVICE MEMORIES")
            , given(controller)
        {
        }
        PresetController* given;
    };
    auto* controller = reinterpret_cast<PresetController*>(&mSelection); // only passed through
    DevicePanel::SetMemoryGroupFactory([](PresetController* c) { return std::make_unique<Group>(c); });
    DevicePanel panel(nullptr, controller);
    DevicePanel::SetMemoryGroupFactory(nullptr);
    panel.setSize(300, 400);
    auto* group = dynamic_cast<Group*>(&panel.GetMemoryTreeView());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->given, controller);
    EXPECT_EQ(group->getParentComponent(), &panel);
    EXPECT_EQ(group->getBounds(), juce::Rectangle<int>(0, 105, 300, 295));

    // Without a factory the panel holds an empty group in its place.
    EXPECT_EQ(dynamic_cast<Group*>(&mPanel->GetMemoryTreeView()), nullptr);
    EXPECT_EQ(mPanel->GetMemoryTreeView().getParentComponent(), mPanel.get());
}
