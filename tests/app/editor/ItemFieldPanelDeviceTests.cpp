// A sub-item tab dropped on another while the device is synchronised: the copied values reach a
// simulated device of the maker's protocol, loaded from the shipped drum controller whose
// sequencer lanes are shown as nested tabs here.
#include "app/core/ProgramFolders.h"
#include "app/editor/FieldController.h"
#include "app/editor/ItemFieldPanel.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Control.h"
#include "app/model/Item.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/devicesim/VelmoraPersonality.h"
#include "tests/app/editor/EditorTestSupport.h"
#include "tests/support/SimulatedVelmoraDevice.h"

#include <gtest/gtest.h>

using namespace nrv;
using namespace nrv::test;

namespace
{
// Carries a drop between nested tabs all the way to a device: Plug installs the shipped resources,
// rewrites the description so that the sequencer's lanes become plain sub-items, and attaches a
// simulated device. The test then fills two lanes, drops tab 0 on tab 1 and compares lane 1 in the
// editor and on the device. Plug has to run first, since the description it loads supplies the
// controls the test searches. Device, Editor and MidiCommunication are shared by the whole
// process, so the state left in them outlives the fixture.
class NestedDropOnDevice : public testing::Test
{
protected:
    // Tears down users before what they use: the panel goes before the port is closed, and the
    // port is closed before the simulated device is destroyed.
    ~NestedDropOnDevice() override
    {
        controller.stopTimer();
        panel.reset();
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
        // The sequencer's lanes as plain sub-items: nested tabs instead of the drum editor.
        const juce::File description = kResourcesDir().getChildFile("TorranPad.json");
        const juce::String text = description.loadFileAsString();
        // String::replace returns the text unchanged when nothing matches, so a reworded
        // description fails here and not later at the cast to nested tabs.
        ASSERT_TRUE(text.contains(R"("subitems_display_type": "QTP_DRUM_EDITOR",)"));
        WriteFile(description, text.replace(R"("subitems_display_type": "QTP_DRUM_EDITOR",)", "").toStdString());
        ASSERT_NO_FATAL_FAILURE(LoadDescription("TorranPad.json"));
        Device& device = *Device::GetInstance();
        auto personality = MakeVelmoraValues(device);
        // Taken before the move below empties the unique_ptr. The pointer owns nothing and must
        // not be used once the personality's new owner is gone.
        mValues = personality.get();
        mSimulated = PlugSimulatedDevice(mBackend, device, std::move(personality));
    }

    const std::shared_ptr<platform::VirtualMidiBackend> mBackend = std::make_shared<platform::VirtualMidiBackend>();
    std::unique_ptr<devicesim::SimulatedDevice> mSimulated;
    devicesim::VelmoraPersonality* mValues = nullptr;
    FieldController controller;
    std::unique_ptr<ItemFieldPanel> panel;
};

TEST_F(NestedDropOnDevice, EachCopiedKeyIsSentWhileSynchronised)
{
    Plug();
    const Control* sequencer = nullptr;
    for (const Control* control : Device::GetInstance()->controlList)
        if (control->GetId() == "seq")
            sequencer = control;
    ASSERT_NE(sequencer, nullptr);
    const Item* item = sequencer->GetItems().front();
    ASSERT_GE(item->GetSubItems().size(), 2u);

    panel = std::make_unique<ItemFieldPanel>(&controller, true);
    panel->setSize(770, 400);
    panel->SetItem({sequencer}, sequencer);
    ASSERT_EQ(panel->getNumTabs(), 1);
    auto* lanes = dynamic_cast<DragAndDropTabbedComponent*>(panel->GetTabRecords()[0].editor);
    ASSERT_NE(lanes, nullptr);
    // The tab buttons need a laid-out size, because the drop position is computed from their
    // bounds.
    lanes->setSize(700, 300);

    // Lane 0 gets values of its own; lane 1 keeps zeros everywhere, on the device too.
    Editor& editor = *Editor::GetInstance();
    std::vector<ValueKey> laneZero = editor.GetItemAllValuesIds(*item->GetSubItems()[0]);
    std::vector<ValueKey> laneOne = editor.GetItemAllValuesIds(*item->GetSubItems()[1]);
    // The lanes are compared index by index below, which needs lists of equal length.
    ASSERT_EQ(laneZero.size(), laneOne.size());
    ASSERT_GT(laneZero.size(), 1u);
    for (size_t i = 0; i < laneZero.size(); ++i)
    {
        // Gives 1 to 90 and then starts over (i = 89 gives 90, i = 90 gives 1), so no value equals
        // the zeros of lane 1.
        editor.SetValue(laneZero[i], static_cast<int>(1 + i % 90));
        editor.SetValue(laneOne[i], 0);
    }

    ASSERT_EQ(MidiCommunication::GetInstance()->OpenDevice(false, false), "");
    Device::GetInstance()->SetSynchronised(true);
    juce::DynamicObject::Ptr description = new juce::DynamicObject();
    description->setProperty("type", "SubItem");
    description->setProperty("value", lanes->MakeDragValue(0));
    auto* target = lanes->getTabbedButtonBar().getTabButton(1);
    // A button's bounds are relative to its parent, while itemDropped expects a position relative
    // to the lanes component.
    const auto centre = lanes->getLocalArea(target->getParentComponent(), target->getBounds()).getCentre();
    CaptureStdout quiet;
    lanes->itemDropped({juce::var(description.get()), lanes, centre});

    for (size_t i = 0; i < laneOne.size(); ++i)
    {
        const int expected = static_cast<int>(1 + i % 90);
        EXPECT_EQ(editor.GetValue(laneOne[i]), expected) << laneOne[i].ToString();
        // The editor is checked at once, but the device is polled while messages are pumped, as
        // sending takes time. The fatal check stops at the first key that never arrives.
        ASSERT_TRUE(PumpUntil(
            [&]
            { return mValues->GetValue(0, laneOne[i].itemId, laneOne[i].paramId, laneOne[i].subItemIds) == expected; }))
            << laneOne[i].ToString();
    }
    EXPECT_TRUE(mValues->GetErrors().empty());
    Device::GetInstance()->SetSynchronised(false);
}
} // namespace
