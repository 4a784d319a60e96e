/*
 * Checks how a device description, given as JSON text or as a loaded model, turns into the
 * configuration of a simulated device, and how an environment variable picks the descriptions to
 * attach. The first two tests compare the resulting name, USB id and identity bytes directly. The
 * last one writes description files into the resources folder, sets the variable, and looks at the
 * ports the global MIDI backend then lists. Those attached devices outlive the call that selects
 * them, so that test releases them itself.
 */
#include "testing/devicesim/DescribedDevices.h"

#include "app/core/ProgramFolders.h"
#include "app/model/Device.h"
#include "platform/MidiBackend.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace nrv::devicesim;

namespace
{
// The first alternative supplies the product id and member: the tests expect 288 and 00 01, and
// nothing from 290.
const char* const kKestrel = R"({"name": "Kestrel 49", "usbVendorId": 12083, "manufacturerId": "003a5c",
    "familyId": "0101", "minFirmware": "1.4",
    "alternatives": [{"usbProductId": 288, "familyMemberId": "0001"}, {"usbProductId": 290}]})";

// Ties the variable to a scope, so that it is cleared even when a failed ASSERT returns from the
// test early. The end of the scope unsets it; a value held before is not restored.
struct EnvironmentVariable
{
    explicit EnvironmentVariable(const char* value) { ::setenv("NORVANE_SIMULATED_DEVICES", value, 1); }
    ~EnvironmentVariable() { ::unsetenv("NORVANE_SIMULATED_DEVICES"); }
};
} // namespace

TEST(DescribedDevices, IdentityFromTheDescription)
{
    struct Case
    {
        const char* json;
        std::vector<std::uint8_t> manufacturer;
        std::array<std::uint8_t, 2> family;
        std::array<std::uint8_t, 2> member;
        std::array<std::uint8_t, 4> version;
    };
    const std::vector<Case> cases{
        {kKestrel, {0x00, 0x3a, 0x5c}, {0x01, 0x01}, {0x00, 0x01}, {1, 4, 0, 0}},
        {R"({"manufacturerId": "41", "familyId": "0301", "minFirmware": "3.0.12",
             "alternatives": [{"familyMemberId": "03??"}]})",
         {0x41},
         {0x03, 0x01},
         {0x03, 0x00},
         {3, 0, 12, 0}},
        // The version is read through the description's own firmware format.
        {R"({"manufacturerId": "41", "familyId": "0102", "firmwareFormat": "V$0.$1", "minFirmware": "V1.2"})",
         {0x41},
         {0x01, 0x02},
         {0, 0},
         {1, 2, 0, 0}},
        {R"({"manufacturerId": "41", "firmwareFormat": "rev $3-$0", "minFirmware": "rev 9-4"})",
         {0x41},
         {0, 0},
         {0, 0},
         {4, 0, 0, 9}},
        // A text the format does not describe gives its numbers in order.
        {R"({"manufacturerId": "41", "firmwareFormat": "$0.$1", "minFirmware": "V2.5"})",
         {0x41},
         {0, 0},
         {0, 0},
         {2, 5, 0, 0}},
        {R"({"manufacturerId": "7d", "alternatives": [{"familyMemberId": "0[45]00030?"}]})",
         {0x7d},
         {0, 0},
         {0x04, 0x00},
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        const SimulatedDevice::Config config = ConfigFromDescription(juce::JSON::parse(juce::String(c.json)));
        EXPECT_EQ(config.identity.manufacturer, c.manufacturer);
        EXPECT_EQ(config.identity.family, c.family);
        EXPECT_EQ(config.identity.member, c.member);
        EXPECT_EQ(config.identity.version, c.version);
    }
    // Only the first description in the table carries a name and USB ids, so these are checked
    // outside the loop.
    const SimulatedDevice::Config kestrel = ConfigFromDescription(juce::JSON::parse(juce::String(kKestrel)));
    EXPECT_EQ(kestrel.name, "Kestrel 49");
    EXPECT_EQ(kestrel.usb, (nrv::platform::UsbId{12083, 288}));
}

TEST(DescribedDevices, IdentityFromALoadedModel)
{
    nrv::Device device;
    device.name = "Torran Pad";
    device.usbVendorId = 12083;
    device.manufacturerId = "003a5c";
    device.familyId = "0201";
    device.minFirmware = "V2.1.0";
    device.firmwareFormat = "V$0.$1.$2";
    nrv::Alternative alternative;
    alternative.usbProductId = 528;
    alternative.familyMemberId = "0102";
    device.alternatives = {alternative};
    const SimulatedDevice::Config config = ConfigFromDevice(device);
    EXPECT_EQ(config.name, "Torran Pad");
    EXPECT_EQ(config.usb, (nrv::platform::UsbId{12083, 528}));
    EXPECT_EQ(config.identity.family, (std::array<std::uint8_t, 2>{0x02, 0x01}));
    EXPECT_EQ(config.identity.member, (std::array<std::uint8_t, 2>{0x01, 0x02}));
    EXPECT_EQ(config.identity.version, (std::array<std::uint8_t, 4>{2, 1, 0, 0}));
}

TEST(DescribedDevices, EnvironmentAttachesTheNamedDescriptions)
{
    nrv::test::WriteFile(nrv::kResourcesDir().getChildFile("Kestrel49.json"), kKestrel);
    nrv::test::WriteFile(nrv::kResourcesDir().getChildFile("Pad.json"), R"({"name": "Pad", "usbVendorId": 1,
        "alternatives": [{"usbProductId": 2}]})");
    // Parses as JSON but is marked as a test file, so naming it must attach nothing.
    nrv::test::WriteFile(nrv::kResourcesDir().getChildFile("Check.json"), R"({"testfile": 1})");
    // A valid description on purpose: only its place outside the resources folder can keep it from
    // being attached.
    nrv::test::WriteFile(nrv::kResourcesDir().getParentDirectory().getChildFile("Outside.json"), kKestrel);
    // Of the six pieces between commas two attach: Kestrel49 once its spaces are trimmed, and
    // Pad.json despite its extension. A missing file, the test file, a path out of the folder and
    // the empty last piece are passed over.
    EnvironmentVariable names(" Kestrel49 , Missing,Check,../Outside,Pad.json,");

    EXPECT_EQ(SelectSimulatedDevicesFromEnvironment(), 2);
    const auto inputs = nrv::platform::GetMidiBackend()->GetInputPorts();
    // Fatal, because the lines below index both ports. They come in the order the variable names
    // them.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].name, "Kestrel 49");
    EXPECT_EQ(inputs[0].usb, (nrv::platform::UsbId{12083, 288}));
    EXPECT_EQ(inputs[1].name, "Pad");
    EXPECT_EQ(nrv::platform::GetMidiBackend()->CreateUsbWatch()->ListPresentDevices().size(), 2u);

    ReleaseSimulatedDevices();
    ::unsetenv("NORVANE_SIMULATED_DEVICES");
    EXPECT_EQ(SelectSimulatedDevicesFromEnvironment(), 0);
}
