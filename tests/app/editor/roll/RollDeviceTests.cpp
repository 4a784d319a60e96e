// Notes drawn in the step editors of the shipped descriptions reach their simulated devices while
// the device is synchronised.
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
#include "tests/support/SimulatedVelmoraDevice.h"

#include <gtest/gtest.h>

using namespace nrv;
using namespace nrv::test;

namespace
{
// Joins the editors to a simulated device over a virtual MIDI backend. A test calls Plug, opens
// the device and sets it synchronised, in that order, before it edits; an edit then goes through
// the store and the controller to the device, where DeviceValue reads it back.
class StepEditorOnDevice : public testing::Test
{
protected:
    // Takes things down from the sending end: first the timer that sends edits, then the open
    // port, then the simulated device, and last the protocol and the backend they used. As a
    // destructor it also runs after a failed assertion.
    ~StepEditorOnDevice() override
    {
        controller.stopTimer();
        // Asks for an existing instance only, so that a test which failed before opening the
        // device does not create one here.
        if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
            midi->CloseDevice();
        mSimulated.reset();
        Device::GetInstance()->SetProtocol(nullptr);
        platform::SelectMidiBackend(nullptr);
    }

    void Plug(const char* file)
    {
        platform::SelectMidiBackend(mBackend);
        // Stops here when the description does not load, because the simulated device is built
        // from the loaded model.
        ASSERT_NO_FATAL_FAILURE(LoadShippedDescription(file));
        Device& device = *Device::GetInstance();
        auto personality = MakeVelmoraValues(device);
        // Kept before ownership moves on to the simulated device. The pointer is valid only while
        // mSimulated lives.
        mValues = personality.get();
        mSimulated = PlugSimulatedDevice(mBackend, device, std::move(personality));
    }

    // A double click on the grid at this step, on the bottom row.
    static void DoubleClick(RollEditorGrid& grid, int step)
    {
        const auto& geometry = grid.GetGeometry();
        // The added 4 and 2 pixels put the point inside the cell and not on its border. The last
        // entry used is the top of the bottom row.
        const juce::Point<int> at(geometry.columns[static_cast<size_t>(step)] + 4,
                                  geometry.rows[static_cast<size_t>(geometry.RowCount()) - 1] + 2);
        const juce::Time now = juce::Time::getCurrentTime();
        // The handler is called directly with a click count of 2, so no real mouse or message loop
        // is involved and the edit is made when the call returns.
        grid.mouseDoubleClick(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(),
                                               juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &grid, &grid,
                                               now, at.toFloat(), now, 2, false));
    }

    std::optional<int> DeviceValue(const Item* item, const Field* field) const
    {
        // Addresses the value by the ids the Editor derives from the item, so both sides mean the
        // same place. An empty result compares unequal to any number, so a missing value fails a
        // check.
        return mValues->GetValue(0, Editor::GetValueItemId(item), field->GetParamId(), Editor::GetSubItemIds(item));
    }

    // Declared first and so destroyed last, after the members that work with it.
    const std::shared_ptr<platform::VirtualMidiBackend> mBackend = std::make_shared<platform::VirtualMidiBackend>();
    std::unique_ptr<devicesim::SimulatedDevice> mSimulated;
    devicesim::VelmoraPersonality* mValues = nullptr;
    FieldController controller;
};
} // namespace

TEST_F(StepEditorOnDevice, HitDrawnOnALaneReachesTheDevice)
{
    Plug("TorranPad.json");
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
            // Makes a new holder on each call, since the editor takes ownership of the four it is
            // given.
            const auto holder = [&](size_t i)
            { return std::make_unique<FieldHolderBroadcaster>(item, fields[i], &controller); };
            // With 16 lanes to a step, step 3 on lane 1 has the index 3 * 16 + 1 = 49, although
            // only 4 lanes are bound here.
            drums.SetStep(drums.GetGrid().CellIndex(static_cast<int>(step), static_cast<int>(lane)), holder(0),
                          holder(1), holder(2), holder(3));
        }
    // The size has to be set before the click, because the position is worked out from the grid's
    // columns and rows.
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
    // The store holds the edit at once, but the device gets it only as the message loop runs,
    // hence the waiting.
    ASSERT_TRUE(PumpUntil([&] { return DeviceValue(hit, onField) == 1; }));
    // The neighbours stay empty, on the device too.
    EXPECT_EQ(DeviceValue(lanes[0]->GetSubItems()[3], onField), 0);
    // Checked after the hit has arrived, so a value sent to a wrong neighbour has had its chance
    // to show up.
    EXPECT_EQ(DeviceValue(lanes[1]->GetSubItems()[4], onField), 0);
    EXPECT_TRUE(mValues->GetErrors().empty());
}

// The sequencer description's three editors, bound as the item field panel binds them.
TEST_F(StepEditorOnDevice, EachStepEditorOfTheSequencerReachesTheDevice)
{
    Plug("Stepra.json");
    ASSERT_EQ(MidiCommunication::GetInstance()->OpenDevice(false, false), "");
    Device::GetInstance()->SetSynchronised(true);
    // Must come before the factory is fetched below, since another test may have left none
    // installed.
    InstallStepEditors();
    const auto& items = Device::GetInstance()->items;
    const auto holders = [&](const Item* item)
    {
        std::vector<HolderPtr> list;
        // The list follows the order of the type's fields, and the calls below pick from it by
        // position.
        for (const Field* field : item->GetType()->GetFields())
            list.push_back(std::make_unique<FieldHolderBroadcaster>(item, field, &controller));
        return list;
    };

    struct Edit
    {
        int type;
        const Item* sequence;
    };
    for (const Edit& edit : {Edit{1, &items.at("1")}, Edit{2, &items.at("2")}, Edit{3, &items.at("3")}})
    {
        SCOPED_TRACE(edit.type);
        std::unique_ptr<StepEditorBinding> binding = GetStepEditorFactory()(edit.type, 16);
        ASSERT_NE(binding, nullptr);
        const auto& subItems = edit.sequence->GetSubItems();
        const Item* target = nullptr;
        for (int i = 0; i < 16; ++i)
        {
            if (edit.type == 1)
            {
                auto list = holders(subItems[static_cast<size_t>(i)]);
                binding->SetStep(i, std::move(list[0]), std::move(list[1]), std::move(list[2]), std::move(list[3]));
                // Step 6, the column double-clicked below. This editor has one item per step.
                target = subItems[6];
            }
            else if (edit.type == 2)
            {
                for (int step = 0; step < 16; ++step)
                {
                    auto list = holders(subItems[static_cast<size_t>(i)]->GetSubItems()[static_cast<size_t>(step)]);
                    // Here i is the lane and the steps run inside it, while the index counts lanes
                    // first: lane 15 at step 6 is 6 * 16 + 15 = 111.
                    binding->SetStep(step * 16 + i, std::move(list[0]), std::move(list[1]), std::move(list[2]),
                                     std::move(list[3]));
                }
                // Lane 15 is the bottom row, the one DoubleClick aims at.
                target = subItems[15]->GetSubItems()[6];
            }
            else
            {
                // The first field of the step is its tie. The holder is moved out before the
                // temporary list is destroyed at the end of the statement.
                binding->SetTieHolder(i, std::move(holders(subItems[static_cast<size_t>(i)])[0]));
                for (int voice = 0; voice < 8; ++voice)
                {
                    auto list = holders(subItems[static_cast<size_t>(i)]->GetSubItems()[static_cast<size_t>(voice)]);
                    binding->SetNote(i, voice, std::move(list[0]), std::move(list[1]));
                }
                // The first note drawn on an empty step takes voice 0, so that is where the edit
                // is looked for.
                target = subItems[6]->GetSubItems()[0];
            }
        }
        // The reference cast throws if the factory gave some other kind of editor, which fails the
        // test before the layout is used.
        auto& editor = dynamic_cast<RollEditor&>(binding->GetEditorComponent());
        editor.SetBounds(0, 0, 758, 400);
        editor.Update();
        DoubleClick(*editor.GetLayout()->GetGrid(), 6);
        // The on flag, or for a keyboard-roll note its velocity.
        const Field* field = target->GetType()->GetFields()[edit.type == 3 ? 0 : 3];
        // A new keyboard-roll note is recognised by its velocity of 100, as it has no on flag; the
        // other two editors set their flag to 1.
        const int expected = edit.type == 3 ? 100 : 1;
        EXPECT_EQ(Editor::GetInstance()->GetFieldValue(target, field), expected);
        // Waits inside the pass, so the edit has reached the device before the binding and its
        // holders are destroyed.
        EXPECT_TRUE(PumpUntil([&] { return DeviceValue(target, field) == expected; }));
    }
    EXPECT_TRUE(mValues->GetErrors().empty());
}
