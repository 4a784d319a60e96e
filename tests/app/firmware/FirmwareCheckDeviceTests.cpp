// The firmware version check and the upgrade window over a shipped description, its simulated
// device and the local update service.
#include "app/core/ProgramFolders.h"
#include "app/firmware/FirmwareUpgradeWindow.h"
#include "app/firmware/FirmwareVersionCheck.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Device.h"
#include "platform/MidiBackend.h"
#include "platform/ScriptedModal.h"
#include "testing/devicesim/DescribedDevices.h"
#include "tests/support/SimulatedVelmoraDevice.h"
#include "tests/support/Wait.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/ServiceFixture.h"
#include "updatemanager/UpdateManager.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace nrv;

namespace
{
// Puts one simulated Kestrel 49 behind the program's singletons: the description is loaded, the
// environment variable selects the simulated device, and the product id of its only input port
// marks it as connected. The variable must be set before the selection reads it.
class SimulatedKestrel : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper only leaves the helper, so this macro is needed to
        // stop SetUp as well.
        ASSERT_NO_FATAL_FAILURE(test::LoadShippedDescription("Kestrel49.json"));
        ::setenv("NORVANE_SIMULATED_DEVICES", "Kestrel49", 1);
        ASSERT_EQ(devicesim::SelectSimulatedDevicesFromEnvironment(), 1);
        const auto inputs = devicesim::SimulatedDeviceInputPorts();
        ASSERT_EQ(inputs.size(), 1u);
        Device::GetInstance()->SetConnected(true, inputs[0].usb->productId);
    }

    void TearDown() override
    {
        // Runs even when SetUp stopped early. MIDI goes first, while the device and the simulated
        // ports still exist.
        MidiCommunication::DeleteInstance();
        Device::ReleaseInstance();
        devicesim::ReleaseSimulatedDevices();
        ::unsetenv("NORVANE_SIMULATED_DEVICES");
    }
};
} // namespace

// Follows one check from the identity reply to the window: the state is captured with the ports
// open, the check runs on that copy, and the window is then built from the check's results.
TEST_F(SimulatedKestrel, OlderFirmwareShowsTheNoticeAndTheWindowOffersTheDownload)
{
    test::LocalHttpServer server;
    test::Publish(server,
                  {"KST-49", "firmware", "nrv", "1.6", server.Url("/files/kst49-1.6.syx"), test::Md5Hex("fw"), "2"});
    Velmora::UpdateManager::UpdateManager manager("", server.HostAndPort(), "nrv");
    platform::ScriptedModal modal;
    platform::ScopedModal scope(modal);

    // Ports open: the identity reply names the member, so only the Kestrel 49 entry matches.
    MidiCommunication* midi = MidiCommunication::GetInstance();
    ASSERT_EQ(midi->OpenDevice(true, false), "");
    // Must be captured while the ports are open, as the identity text counts for matching only
    // then. The copy stays usable after the ports close below.
    const FirmwareCheckInput input = FirmwareCheckInput::Capture();
    EXPECT_TRUE(input.connected);
    EXPECT_TRUE(input.portsOpen);
    EXPECT_EQ(input.identityText, "0001");
    EXPECT_EQ(input.firmwareVersion, "1.4");
    EXPECT_EQ(input.deviceName, "Kestrel 49");
    ASSERT_EQ(GetMatchingAlternatives(input).size(), 1u);
    EXPECT_EQ(GetMatchingAlternatives(input).front().altName, "Kestrel 49");

    midi->CloseDevice();

    // Declared after the manager it is given, so it is destroyed before it.
    FirmwareVersionCheck check;
    int answers = 0;
    bool available = false;
    juce::String version;
    check.onAnswer = [&](bool a, const juce::String& v)
    {
        ++answers;
        available = a;
        version = v;
    };
    check.OnDeviceSelected(input, &manager, false);
    // The device switch that may follow does not reach the running check's copies.
    Device::GetInstance()->SetDevice("Brask8.json");
    nrv::test::PumpUntil([&] { return answers != 0; });
    ASSERT_EQ(answers, 1);
    EXPECT_TRUE(available);
    EXPECT_EQ(version, "1.6");
    EXPECT_EQ(check.GetFirmwareUpdater().sku, "KST-49");
    EXPECT_EQ(check.GetFirmwareUpdater().name, "yantic");
    // 1.4 is above the minimum 1.2.0.0: a notice, no popup.
    EXPECT_TRUE(modal.Records().empty());
    ASSERT_EQ(server.Requests().size(), 1u);
    // Finding the prefix at position 0 means "starts with", so anything that follows the path is
    // ignored.
    EXPECT_EQ(server.Requests()[0].target.rfind("/api/resources/firmware/KST-49/nrv/latest", 0), 0u);

    // Undoes the switch to the other description, since the window reads the current device and
    // not the check's copy. The connection is set again with the captured product id.
    ASSERT_TRUE(Device::GetInstance()->SetDevice("Kestrel49.json").wasOk());
    Device::GetInstance()->SetConnected(true, input.connectedProductId);
    ASSERT_EQ(midi->OpenDevice(true, false), "");
    // The second argument is whether an updater was found; it enables "Upgrade". The last one
    // makes the download button visible.
    FirmwareUpgradeWindow window("Kestrel 49", check.GetFirmwareUpdater().present, midi->IsOpen(),
                                 check.IsFirmwareUpdateAvailable());
    auto& panel = window.GetPanel();
    EXPECT_EQ(panel.mRevisionLabel.getText(), "Your firmware revision: 1.4");
    EXPECT_TRUE(panel.mUpgradeButton.isEnabled());
    EXPECT_TRUE(panel.mDownloadButton.isVisible());
    midi->CloseDevice();
}
