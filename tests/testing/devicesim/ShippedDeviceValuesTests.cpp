// The shipped descriptions of the maker's protocol, loaded for real, against the simulated device
// that NORVANE_SIMULATED_DEVICES attaches for each: the reads a device selection makes come back
// from the device.
#include "app/core/ProgramFolders.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/ProtocolFactory.h"
#include "platform/MidiBackend.h"
#include "testing/devicesim/DescribedDevices.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace nrv;

namespace
{
class ShippedVelmoraDevice : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
        RegisterVelmoraProtocols();
        ::setenv("NORVANE_SIMULATED_DEVICES", GetParam(), 1);
        ASSERT_EQ(devicesim::SelectSimulatedDevicesFromEnvironment(), 1);
        ::unsetenv("NORVANE_SIMULATED_DEVICES");

        Device& device = *Device::GetInstance();
        const juce::Result loaded = device.SetDevice(juce::String(GetParam()) + ".json");
        ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
        const auto inputs = devicesim::SimulatedDeviceInputPorts();
        ASSERT_EQ(inputs.size(), 1u);
        ASSERT_TRUE(inputs[0].usb.has_value());
        device.SetConnected(true, inputs[0].usb->productId);
        ASSERT_EQ(MidiCommunication::GetInstance()->OpenDevice(false, false), "");
        mProtocol = device.GetProtocol();
        ASSERT_NE(mProtocol, nullptr);
    }

    void TearDown() override
    {
        if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
            midi->CloseDevice();
        ProtocolFactory::Unregister("velmora_v1");
        ProtocolFactory::Unregister("velmora_v2");
        ::unsetenv("NORVANE_SIMULATED_DEVICES");
    }

    // Every registered key gets a value the device does not hold; the device holds the defaults.
    static std::map<std::string, int> ReplaceAllValues()
    {
        Editor& editor = *Editor::GetInstance();
        std::map<std::string, int> defaults;
        for (const auto& [text, key] : editor.GetValueKeys())
        {
            defaults[text] = editor.GetValue(key);
            editor.SetValue(key, (defaults[text] + 1) & 0x7f);
        }
        return defaults;
    }

    IProtocol* mProtocol = nullptr;
};
} // namespace

// The selection reads each device-global field alone (and the global panel each global field):
// each must be a request the device answers, for the value under that field's own key.
TEST_P(ShippedVelmoraDevice, EveryGlobalFieldIsReadBackAlone)
{
    const std::map<std::string, int> defaults = ReplaceAllValues();
    const Editor& editor = *Editor::GetInstance();
    int read = 0;
    for (const Device::FieldGroup& group : Device::GetInstance()->GetGlobalFieldGroups())
        for (const Field* field : group.fields)
        {
            ASSERT_NE(field, nullptr);
            SCOPED_TRACE(field->GetName());
            const ValueKey key(field->GetGlobalParamId(), field->GetParamId());
            const juce::Result result = mProtocol->ReadItem(0, nullptr, field);
            ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ(editor.GetValue(key), defaults.at(Editor::MakeKeyText(key)));
            ++read;
        }
    EXPECT_GT(read, 0);
}

// The whole-template read of a recall: the bulk operations' values all come back.
TEST_P(ShippedVelmoraDevice, TemplateReadTakesEveryBulkValue)
{
    const std::map<std::string, int> defaults = ReplaceAllValues();
    const juce::Result result = mProtocol->GetBulk(0);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    const Editor& editor = *Editor::GetInstance();
    for (const Device::BulkOperation& operation : Device::GetInstance()->GetBulkOperations())
    {
        if (operation.itemPath.empty())
            continue;
        std::vector<std::int32_t> subItemIds(operation.itemPath.begin() + 1, operation.itemPath.end());
        if (operation.kind == Device::BulkOperation::RANGE)
            subItemIds.push_back(operation.first + operation.count - 1);
        const ValueKey key(operation.itemPath[0], operation.paramId, subItemIds);
        SCOPED_TRACE(Editor::MakeKeyText(key));
        EXPECT_EQ(editor.GetValue(key), defaults.at(Editor::MakeKeyText(key)));
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedVelmoraDevice, testing::Values("Kestrel49", "TorranPad", "Stepra"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Attaching a simulated device loads its description apart: the program's loaded description
// keeps its values, its device-global id and its modified flag.
TEST(ShippedVelmoraDevices, AttachingOneLeavesTheLoadedValuesAlone)
{
    ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
    ASSERT_TRUE(Device::GetInstance()->SetDevice("TorranPad.json").wasOk());
    Editor& editor = *Editor::GetInstance();
    const ValueKey tempo(1, 40);
    editor.SetValue(tempo, 77);
    const ValueKey firstPadNote = editor.GetValueKeys().begin()->second;
    editor.SetValue(firstPadNote, 5);
    ASSERT_TRUE(editor.IsModified());
    const auto keys = editor.GetValueKeys();

    ::setenv("NORVANE_SIMULATED_DEVICES", "Kestrel49", 1);
    EXPECT_EQ(devicesim::SelectSimulatedDevicesFromEnvironment(), 1);
    ::unsetenv("NORVANE_SIMULATED_DEVICES");

    EXPECT_EQ(editor.GetValueKeys().size(), keys.size());
    EXPECT_EQ(editor.GetValue(tempo), 77);
    EXPECT_EQ(editor.GetValue(firstPadNote), 5);
    EXPECT_EQ(editor.GetDeviceGlobalParamId(), 40);
    EXPECT_TRUE(editor.IsModified());
    EXPECT_FALSE(editor.GetParamItemIds(40).empty());
}
