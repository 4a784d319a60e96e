// Hits drawn in the drum step editor of the shipped drum controller reach its simulated device
// while the device is synchronised.
#include "app/core/ProgramFolders.h"
#include "app/editor/FieldController.h"
#include "app/editor/roll/StepEditors.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/VelmoraProtocol.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/devicesim/VelmoraPersonality.h"
#include "tests/app/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace nrv;
using namespace nrv::test;

namespace
{
class DrumEditorOnDevice : public testing::Test
{
protected:
    ~DrumEditorOnDevice() override
    {
        controller.stopTimer();
        if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
            midi->CloseDevice();
        mSimulated.reset();
        Device::GetInstance()->SetProtocol(nullptr);
        platform::SelectMidiBackend(nullptr);
    }

    void Plug()
    {
        platform::SelectMidiBackend(mBackend);
        ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
        RegisterVelmoraProtocols();
        Device& device = *Device::GetInstance();
        const juce::Result loaded = device.SetDevice("TorranPad.json");
        ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();

        devicesim::VelmoraDeviceIds ids;
        ids.manufacturer = {0x00, 0x3a, 0x5c};
        ids.product = static_cast<std::uint8_t>(device.GetProductId().getHexValue32());
        ids.deviceId = 0x05;
        auto personality = std::make_unique<devicesim::VelmoraV2Personality>(ids);
        mValues = personality.get();
        for (const auto& entry : Editor::GetInstance()->GetValueKeys())
            mValues->SetValue(0, entry.second.itemId, entry.second.paramId, entry.second.subItemIds, 0);
        const devicesim::SimulatedDevice::Config config = devicesim::ConfigFromDevice(device);
        mSimulated = std::make_unique<devicesim::SimulatedDevice>(mBackend, config);
        mSimulated->AddPersonality(std::move(personality));
        mSimulated->Plug();
        device.SetConnected(true, config.usb.productId);
    }

    std::optional<int> DeviceValue(const Item* item, const Field* field) const
    {
        return mValues->GetValue(0, Editor::GetValueItemId(item), field->GetParamId(), Editor::GetSubItemIds(item));
    }

    const std::shared_ptr<platform::VirtualMidiBackend> mBackend = std::make_shared<platform::VirtualMidiBackend>();
    std::unique_ptr<devicesim::SimulatedDevice> mSimulated;
    devicesim::VelmoraPersonality* mValues = nullptr;
    FieldController controller;
};
} // namespace

TEST_F(DrumEditorOnDevice, HitDrawnOnALaneReachesTheDevice)
{
    Plug();
    ASSERT_EQ(MidiCommunication::GetInstance()->OpenDevice(false, false), "");
    Device::GetInstance()->SetSynchronised(true);

    // The pad's sequencer: 4 lanes of 16 steps, each step four fields, bound by the grid's own
    // cell index (16 lanes to a step).
    const Item& sequence = Device::GetInstance()->items.at("10");
    const auto& lanes = sequence.GetSubItems();
    ASSERT_EQ(lanes.size(), 4u);
    QTPDrumEditor drums(static_cast<int>(lanes.front()->GetSubItems().size()));
    for (size_t lane = 0; lane < lanes.size(); ++lane)
        for (size_t step = 0; step < lanes[lane]->GetSubItems().size(); ++step)
        {
            const Item* item = lanes[lane]->GetSubItems()[step];
            const auto& fields = item->GetType()->GetFields();
            ASSERT_EQ(fields.size(), 4u);
            const auto holder = [&](size_t i)
            { return std::make_unique<FieldHolderBroadcaster>(item, fields[i], &controller); };
            drums.SetStep(drums.GetGrid().CellIndex(static_cast<int>(step), static_cast<int>(lane)), holder(0),
                          holder(1), holder(2), holder(3));
        }
    drums.SetBounds(0, 0, 758, 300);
    drums.Update();

    // A double click on lane 1 (second pad from the top), step 3.
    QTPDrumEditorGrid& grid = drums.GetGrid();
    const auto& geometry = grid.GetGeometry();
    const juce::Point<int> at(geometry.columns[3] + 4, geometry.rows[1] + 3);
    const juce::Time now = juce::Time::getCurrentTime();
    grid.mouseDoubleClick(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(),
                                           juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &grid, &grid, now,
                                           at.toFloat(), now, 2, false));

    const Item* hit = lanes[1]->GetSubItems()[3];
    const Field* onField = hit->GetType()->GetFields()[3];
    EXPECT_EQ(Editor::GetInstance()->GetFieldValue(hit, onField), 1);
    ASSERT_TRUE(PumpUntil([&] { return DeviceValue(hit, onField) == 1; }));
    // The neighbours stay empty, on the device too.
    EXPECT_EQ(DeviceValue(lanes[0]->GetSubItems()[3], onField), 0);
    EXPECT_EQ(DeviceValue(lanes[1]->GetSubItems()[4], onField), 0);
    EXPECT_TRUE(mValues->GetErrors().empty());
}
