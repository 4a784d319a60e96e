// Every shipped description, loaded for real, is confirmed by the identity exchange with the
// simulated device that NORVANE_SIMULATED_DEVICES would attach for it.
#include "tests/app/midi/MidiTestSupport.h"

#include "app/core/ProgramFolders.h"
#include "app/model/ProtocolFactory.h"
#include "testing/devicesim/DescribedDevices.h"

#include <cstdlib>

using namespace nrv;

TEST(ShippedDevices, EachIsConfirmedByItsSimulatedDevice)
{
    ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
    // The family engines are not needed for the identity exchange, which every protocol shares.
    const auto identityOnly = [](const Device&) { return std::make_unique<test::RecordingProtocol>(); };
    ProtocolFactory::ScopedRegistration v1("velmora_v1", identityOnly);
    ProtocolFactory::ScopedRegistration v2("velmora_v2", identityOnly);
    ProtocolFactory::ScopedRegistration ferrin("ferrin", identityOnly);

    for (const char* name : {"Kestrel49", "TorranPad", "Brask8"})
    {
        SCOPED_TRACE(name);
        Device& device = *Device::GetInstance();
        const juce::Result loaded = device.SetDevice(juce::String(name) + ".json");
        ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();

        ::setenv("NORVANE_SIMULATED_DEVICES", name, 1);
        ASSERT_EQ(devicesim::SelectSimulatedDevicesFromEnvironment(), 1);
        const auto inputs = devicesim::SimulatedDeviceInputPorts();
        ASSERT_EQ(inputs.size(), 1u);
        ASSERT_TRUE(inputs[0].usb.has_value());
        device.SetConnected(true, inputs[0].usb->productId);

        MidiCommunication* midi = MidiCommunication::GetInstance();
        EXPECT_EQ(midi->OpenDevice(false, false), "");
        EXPECT_TRUE(midi->IsOpen());
        const auto* protocol = dynamic_cast<ProtocolBase*>(device.GetProtocol());
        ASSERT_NE(protocol, nullptr);
        EXPECT_TRUE(device.MeetsMinFirmware(protocol->GetFirmwareVersionText()));
        midi->CloseDevice();

        // The next device comes with a backend of its own: start again from nothing.
        ReleaseAllSingletons();
        devicesim::ReleaseSimulatedDevices();
        ::unsetenv("NORVANE_SIMULATED_DEVICES");
    }
}

// A firmware text with a prefix: the simulated device reports the description's minimum, which
// the program then reads back as that same text and accepts.
TEST(ShippedDevices, AFirmwareTextWithAPrefixIsReportedAsWritten)
{
    ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
    const auto identityOnly = [](const Device&) { return std::make_unique<test::RecordingProtocol>(); };
    ProtocolFactory::ScopedRegistration v1("velmora_v1", identityOnly);
    juce::var description = juce::JSON::parse(kResourcesDir().getChildFile("Kestrel49.json"));
    ASSERT_TRUE(description.isObject());
    description.getDynamicObject()->setProperty("firmwareFormat", "V$0.$1");
    description.getDynamicObject()->setProperty("minFirmware", "V1.2");
    ASSERT_TRUE(kResourcesDir().getChildFile("Prefixed.json").replaceWithText(juce::JSON::toString(description)));

    Device& device = *Device::GetInstance();
    const juce::Result loaded = device.SetDevice("Prefixed.json");
    ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
    ::setenv("NORVANE_SIMULATED_DEVICES", "Prefixed", 1);
    ASSERT_EQ(devicesim::SelectSimulatedDevicesFromEnvironment(), 1);
    ::unsetenv("NORVANE_SIMULATED_DEVICES");
    const auto inputs = devicesim::SimulatedDeviceInputPorts();
    ASSERT_EQ(inputs.size(), 1u);
    ASSERT_TRUE(inputs[0].usb.has_value());
    device.SetConnected(true, inputs[0].usb->productId);

    MidiCommunication* midi = MidiCommunication::GetInstance();
    EXPECT_EQ(midi->OpenDevice(false, false), "");
    const auto* protocol = dynamic_cast<ProtocolBase*>(device.GetProtocol());
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->GetFirmwareVersionText(), "V1.2");
    midi->CloseDevice();
}
