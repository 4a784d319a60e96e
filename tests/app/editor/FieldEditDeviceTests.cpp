// Edits made in field rows reach a simulated device of the maker's protocol, loaded from the
// shipped drum-controller description.
#include "app/core/ProgramFolders.h"
#include "app/editor/BitEditorComponent.h"
#include "app/editor/DeviceImageComponent.h"
#include "app/editor/FieldButton.h"
#include "app/editor/FieldComponent.h"
#include "app/editor/FieldController.h"
#include "app/editor/FieldSlider.h"
#include "app/editor/ItemFieldPanel.h"
#include "app/editor/UpdateFieldWidgets.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Control.h"
#include "app/model/ProtocolFactory.h"
#include "app/shell/Look.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/devicesim/VelmoraPersonality.h"
#include "tests/app/editor/EditorTestSupport.h"
#include "tests/support/SimulatedVelmoraDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

using namespace nrv;
using namespace nrv::test;

namespace
{
// The messages the MIDI object sends, as bytes.
class SentMessages : public juce::MessageListener
{
public:
    void handleMessage(const juce::Message& message) override
    {
        // Messages of another type or direction are skipped, so the tests that count or compare
        // entries of `sent` see outgoing bytes only. The bytes are copied because the message
        // object does not outlive its delivery.
        if (const auto* posted = dynamic_cast<const MidiCommunication::MidiComMessage*>(&message))
            if (posted->direction == MidiCommunication::kSent)
                sent.emplace_back(posted->message.getRawData(),
                                  posted->message.getRawData() + posted->message.getRawDataSize());
    }
    // One entry per message, in order of arrival. It is not emptied during a test, so a check on
    // the newest messages has to look at the end.
    std::vector<std::vector<std::uint8_t>> sent;
};

std::vector<std::uint8_t> BytesOfHex(const juce::String& hex)
{
    // Two hex digits make one byte and characters that are not hex digits are skipped, so "f0 00"
    // and "f000" both give two bytes. The braces in the return pick the vector's iterator-range
    // constructor, since pointers cannot become byte elements.
    juce::MemoryBlock block;
    block.loadFromHexString(hex);
    return {static_cast<const std::uint8_t*>(block.getData()),
            static_cast<const std::uint8_t*>(block.getData()) + block.getSize()};
}

class FieldEditOnDevice : public testing::Test
{
protected:
    // Runs for a test that stopped at a fatal assertion too, and before the members are destroyed.
    // The timer stops first so that no held edit is sent during the teardown, and the protocol and
    // backend go last, once nothing plugged uses them.
    ~FieldEditOnDevice() override
    {
        controller.stopTimer();
        // GetExistingInstance rather than GetInstance, so that tearing down a test that never
        // touched MIDI does not create the object just to close it.
        if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
        {
            midi->RemoveListener(&mSent);
            midi->CloseDevice();
        }
        // The personality was handed over to the simulated device, so `mValues` must not be used
        // after this.
        mSimulated.reset();
        Device::GetInstance()->SetProtocol(nullptr);
        platform::SelectMidiBackend(nullptr);
    }

    // Loads the drum controller and plugs its simulated device, every value 0 there.
    void Plug()
    {
        // The order matters: the backend is in place before anything here asks for the MIDI
        // object, and the description is loaded before the personality is built from the device. A
        // failed load ends this method before values are made from it.
        platform::SelectMidiBackend(mBackend);
        ASSERT_NO_FATAL_FAILURE(LoadShippedDescription("TorranPad.json"));
        Device& device = *Device::GetInstance();
        auto personality = MakeVelmoraValues(device);
        // Kept before the move below gives the ownership away; the raw pointer is how the tests
        // read the values the device received.
        mValues = personality.get();
        mSimulated = PlugSimulatedDevice(mBackend, device, std::move(personality));
        MidiCommunication::GetInstance()->AddListener(&mSent);
    }

    // Returns the first field whose name matches, or null. The pointer leads into the device's own
    // map, so it must not be kept across the loading of another description.
    const Field* FieldNamed(const char* name) const
    {
        for (const auto& [id, field] : Device::GetInstance()->fields)
            if (field.GetName() == name)
                return &field;
        return nullptr;
    }

    // Fields are compared by address, so `field` has to come from the description now loaded.
    // Items without a type are passed over, and null means that no item's type has the field.
    const Item* FirstItemWithField(const Field* field) const
    {
        for (const Item* item : Device::GetInstance()->itemList)
            if (item->GetType() != nullptr)
                for (const Field* each : item->GetType()->GetFields())
                    if (each == field)
                        return item;
        return nullptr;
    }

    // A null item asks for a device-global value, addressed by the field's global parameter id;
    // otherwise the item's value id and sub-item ids form the address. The result is optional
    // because the device may hold no such value: an empty one equals no number, so tests can
    // compare it directly while they wait.
    std::optional<int> DeviceValue(const Item* item, const Field* field) const
    {
        if (item == nullptr)
            return mValues->GetValue(0, field->GetGlobalParamId(), field->GetParamId());
        return mValues->GetValue(0, Editor::GetValueItemId(item), field->GetParamId(), Editor::GetSubItemIds(item));
    }

    // Whether a message sent carries the protocol's header and ends the SysEx.
    bool SentWithHeader() const
    {
        // The size test comes first and is strict: it keeps std::equal from reading past a short
        // message and ensures there is something after the header. One matching message is enough,
        // so a true result says nothing about the others.
        const std::vector<std::uint8_t> header = BytesOfHex(Device::GetInstance()->GetProtocol()->GetMessageHeader());
        for (const auto& bytes : mSent.sent)
            if (bytes.size() > header.size() && std::equal(header.begin(), header.end(), bytes.begin()) &&
                bytes.back() == 0xf7)
                return true;
        return false;
    }

    // Declared before the simulated device so that the backend it is plugged into is still there
    // when the device is destroyed.
    const std::shared_ptr<platform::VirtualMidiBackend> mBackend = std::make_shared<platform::VirtualMidiBackend>();
    std::unique_ptr<devicesim::SimulatedDevice> mSimulated;
    devicesim::VelmoraPersonality* mValues = nullptr;
    SentMessages mSent;
    // Listens to the rows the tests build and passes their edits on to the device. It works from a
    // timer, which is why the fixture stops it before taking the protocol away.
    FieldController controller;
};
} // namespace

TEST_F(FieldEditOnDevice, KnobTurnedWhileSynchronisedReachesTheDevice)
{
    Plug();
    // An empty string means that the ports opened. Both this and the synchronised state are set up
    // because an item's value has to go out at once; the next test leaves the device
    // unsynchronised, and there an item edit stays behind.
    ASSERT_EQ(MidiCommunication::GetInstance()->OpenDevice(false, false), "");
    Device::GetInstance()->SetSynchronised(true);

    const Field* knobMin = FieldNamed("Knob Min");
    ASSERT_NE(knobMin, nullptr);
    const Item* knob = FirstItemWithField(knobMin);
    ASSERT_NE(knob, nullptr);
    FieldComponent row(knob, knobMin);
    row.SetListener(&controller);
    auto& slider = *dynamic_cast<FieldSlider*>(row.GetWidget());
    // Synchronous notification makes the controller take each value inside setValue. The message
    // loop does not run between the three steps, so 30 and 40 are already out of date when it next
    // gets a turn.
    for (int value : {30, 40, 57})
        slider.setValue(value, juce::sendNotificationSync);

    // The edit travels after setValue has returned, so the test waits for the value to appear in
    // the simulated device before it looks at the recorded messages.
    ASSERT_TRUE(PumpUntil([&] { return DeviceValue(knob, knobMin) == 57; }));
    EXPECT_TRUE(SentWithHeader());
    // The value is the last byte before the closing 0xf7, so a message ending in 57, 0xf7 is the
    // one looked for. The count of 1 shows that the final value is not sent twice; it does not
    // tell whether 30 or 40 went out as well.
    const auto carries57 = [](const std::vector<std::uint8_t>& bytes)
    { return bytes.size() > 2 && bytes[bytes.size() - 2] == 57 && bytes.back() == 0xf7; };
    EXPECT_EQ(std::count_if(mSent.sent.begin(), mSent.sent.end(), carries57), 1);
    EXPECT_TRUE(mValues->GetErrors().empty());
    EXPECT_EQ(Editor::GetInstance()->GetFieldValue(knob, knobMin), 57);
}

TEST_F(FieldEditOnDevice, DeviceSettingReachesAConnectedDeviceWhosePortsWereClosed)
{
    Plug();
    // The starting point of the test: nothing below opens the ports explicitly, so finding them
    // open at the end shows that the edit itself did it.
    ASSERT_FALSE(MidiCommunication::GetInstance()->IsOpen());
    const Field* tempo = FieldNamed("Tempo");
    ASSERT_NE(tempo, nullptr);
    ASSERT_TRUE(tempo->IsDeviceGlobalParameter());
    // A null item makes this the row of a device-wide setting instead of an item's field.
    FieldComponent row(nullptr, tempo);
    row.SetListener(&controller);
    dynamic_cast<FieldSlider*>(row.GetWidget())->setValue(99.0, juce::sendNotificationSync);

    // A big-data field: 99.0 at precision 1 is 990, stored as the digits 7 and 94 under the
    // device-global keys 1_40 and 2_40.
    const Field* fine = FieldNamed("Tempo Fine");
    // Waiting for the second digit is enough for both, because the message with 7 goes out before
    // the one with 94. The digits are base 128: 7 * 128 + 94 = 990.
    ASSERT_TRUE(PumpUntil([&] { return DeviceValue(nullptr, fine) == 94; }));
    EXPECT_EQ(DeviceValue(nullptr, tempo), 7);
    // The two messages differ only in the byte before the value, 0x01 or 0x02, and in the value
    // itself, 0x07 or 0x5e. The 0x28 in front is the 40 of both keys.
    const std::vector<std::vector<std::uint8_t>> sets{
        {0xf0, 0x00, 0x3a, 0x5c, 0x7f, 0x21, 0x02, 0x00, 0x28, 0x01, 0x07, 0xf7},
        {0xf0, 0x00, 0x3a, 0x5c, 0x7f, 0x21, 0x02, 0x00, 0x28, 0x02, 0x5e, 0xf7},
    };
    // The size is asserted first because `end() - 2` is undefined on a shorter vector. Only the
    // last two messages are compared, so anything sent earlier, such as while the ports were being
    // opened, does not matter.
    ASSERT_GE(mSent.sent.size(), 2u);
    EXPECT_EQ(std::vector<std::vector<std::uint8_t>>(mSent.sent.end() - 2, mSent.sent.end()), sets);
    EXPECT_TRUE(MidiCommunication::GetInstance()->IsOpen());
    EXPECT_TRUE(SentWithHeader());

    // An item edit in the same state stays in the value store.
    const Field* knobMin = FieldNamed("Knob Min");
    const Item* knob = FirstItemWithField(knobMin);
    controller.SetFieldValue({knob, knobMin}, 88, false);
    // Gives a message that should not exist the time to arrive. Without the wait, the 0 expected
    // next would be found simply because nothing had been delivered yet.
    Pump(100);
    EXPECT_EQ(DeviceValue(knob, knobMin), 0);
    EXPECT_EQ(Editor::GetInstance()->GetFieldValue(knob, knobMin), 88);
}

// Every field of every shipped description, on the first item of each item type and in the
// global groups, gets the widget of its type, and an edit made in that widget is stored and
// reaches the protocol.
TEST(ShippedFieldRows, EveryFieldTypeIsEditedByItsWidget)
{
    // Nothing plugged: global fields try the ports of the virtual backend, never the system's.
    platform::SelectMidiBackend(std::make_shared<platform::VirtualMidiBackend>());
    ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
    // Set by the factory below each time it makes a protocol, so it points to the newest one. It
    // does not own it, and loading the next description replaces it.
    RecordingProtocol* protocol = nullptr;
    std::vector<std::unique_ptr<ProtocolFactory::ScopedRegistration>> registrations;
    for (const char* key : {"velmora_v1", "velmora_v2", "ferrin", "okvar"})
        registrations.push_back(
            std::make_unique<ProtocolFactory::ScopedRegistration>(key,
                                                                  [&](const Device&)
                                                                  {
                                                                      auto made = std::make_unique<RecordingProtocol>();
                                                                      protocol = made.get();
                                                                      return made;
                                                                  }));

    // The widget each field type has to get. Hidden fields still have a slider and a text list has
    // nothing to edit with; the types not named here, notes, channels and controller numbers among
    // them, fall to the combo box.
    const auto expectedKind = [](FieldType type)
    {
        switch (type)
        {
        case FieldType::RANGE:
        case FieldType::RANGE_HORIZONTAL:
        case FieldType::HIDDEN:
            return FieldComponent::kSlider;
        case FieldType::TABBED_LIST:
            return FieldComponent::kTabBar;
        case FieldType::TEXT_LIST:
            return FieldComponent::kNoEditingWidget;
        default:
            return FieldComponent::kComboBox;
        }
    };

    std::set<FieldType> typesEdited;
    Device& device = *Device::GetInstance();
    for (const juce::File& file : kResourcesDir().findChildFiles(juce::File::findFiles, false, "*.json"))
    {
        if (file.getFileName().endsWith("Test.json"))
            continue;
        SCOPED_TRACE(file.getFileName().toStdString());
        ASSERT_TRUE(device.SetDevice(file.getFileName()).wasOk());
        ASSERT_NE(protocol, nullptr);
        // Connected and synchronised, so that edits of items as well as of global settings are
        // passed on to the protocol instead of staying in the value store.
        device.SetConnected(true, device.GetConnectedProductId());
        device.SetSynchronised(true);

        std::vector<FieldPair> pairs;
        std::set<const ItemType*> types;
        // `insert(...).second` is true only the first time a type turns up, so several items of
        // the same type add its fields just once. Global fields follow with a null item, which
        // marks them as belonging to the device.
        for (const Item* item : device.itemList)
            if (item->GetType() != nullptr && types.insert(item->GetType()).second)
                for (const Field* field : item->GetType()->GetFields())
                    pairs.push_back({item, field});
        for (const auto& group : device.GetGlobalFieldGroups())
            for (const Field* field : group.fields)
                pairs.push_back({nullptr, field});

        FieldController controller;
        for (const FieldPair& pair : pairs)
        {
            SCOPED_TRACE(pair.field->GetName().toStdString());
            FieldComponent row(pair.item, pair.field);
            row.SetListener(&controller);
            ASSERT_EQ(row.GetKind(), expectedKind(pair.field->GetType()));
            Editor* editor = Editor::GetInstance();
            if (auto* slider = dynamic_cast<FieldSlider*>(row.GetWidget()))
            {
                // Three quarters of the range differs from the minimum the slider is reset to
                // below. Setting a value moves it to the nearest step: in 0..127 with steps of 1,
                // an unsnapped 95.25 lands on 95, which the tolerance of half an interval allows.
                const double target =
                    slider->snapValue(slider->getMinimum() + (slider->getMaximum() - slider->getMinimum()) * 0.75,
                                      juce::Slider::notDragging);
                slider->setValue(target, juce::sendNotificationSync);
                // Moves the slider away without telling the controller, so that Update has to
                // bring the value back from the store. Otherwise the check would only see what the
                // slider still showed.
                slider->setValue(slider->getMinimum(), juce::dontSendNotification);
                row.Update();
                EXPECT_NEAR(slider->getValue(), target, slider->getInterval() / 2);
            }
            else if (auto* combo = dynamic_cast<FieldComboBox*>(row.GetWidget()))
            {
                ASSERT_GT(combo->getNumItems(), 0);
                // Combo box ids are the value plus 1, since the framework keeps id 0 for "nothing
                // selected". An item with id 128 therefore stores 127.
                const int id = combo->getItemId(combo->getNumItems() - 1);
                combo->setSelectedId(id, juce::sendNotificationSync);
                EXPECT_EQ(editor->GetFieldValue(pair.item, pair.field), id - 1);
            }
            else if (auto* bar = dynamic_cast<FieldTabbedButtonBar*>(row.GetWidget()))
            {
                const int last = bar->getNumTabs() - 1;
                // With `false` the bar announces nothing, so the controller's callback is called
                // by hand on the next line. What gets stored is the value of the list entry, which
                // need not equal the tab's index.
                bar->setCurrentTabIndex(last, false);
                controller.changeListenerCallback(bar);
                EXPECT_EQ(editor->GetFieldValue(pair.item, pair.field),
                          pair.field->GetList()[static_cast<size_t>(last)].value);
            }
            else
            {
                continue;
            }
            typesEdited.insert(pair.field->GetType());
        }
        // Clearing first drops whatever was recorded so far, so the sends checked afterwards come
        // from the edits the controller still held and Flush pushed out.
        protocol->Clear();
        controller.Flush();
        EXPECT_FALSE(protocol->Sends().empty());
        device.SetSynchronised(false);
    }
    // Guards against passing without having tried a type: if no shipped description had, say, an
    // MMC field, the loop above would not notice. Hidden fields and text lists are left out of
    // this demand.
    for (FieldType type : {FieldType::RANGE, FieldType::RANGE_HORIZONTAL, FieldType::LIST, FieldType::TABBED_LIST,
                           FieldType::CC_NUM, FieldType::NOTE, FieldType::MMC, FieldType::CHANNEL})
        EXPECT_EQ(typesEdited.count(type), 1u) << static_cast<int>(type);
    device.SetProtocol(nullptr);
    if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
        midi->CloseDevice();
    platform::SelectMidiBackend(nullptr);
}

namespace shipped_descriptions
{
// Loads each shipped description in turn, with protocols that only record and nothing plugged
// (device settings try the virtual backend's ports, never the system's), and calls `visit` with
// its file name; afterwards no protocol, port or backend is left in place.
void ForEach(const std::function<void(const juce::String& fileName)>& visit)
{
    // Declared before the other locals, so it is destroyed after them, and it also runs when a
    // failed assertion returns early. The cleanup therefore needs no repetition at each exit.
    struct LeaveNothing
    {
        ~LeaveNothing()
        {
            Device::GetInstance()->SetProtocol(nullptr);
            if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
                midi->CloseDevice();
            platform::SelectMidiBackend(nullptr);
        }
    } leaveNothing;
    platform::SelectMidiBackend(std::make_shared<platform::VirtualMidiBackend>());
    Device& device = *Device::GetInstance();
    ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
    std::vector<std::unique_ptr<ProtocolFactory::ScopedRegistration>> registrations;
    for (const char* key : {"velmora_v1", "velmora_v2", "ferrin", "okvar"})
        registrations.push_back(std::make_unique<ProtocolFactory::ScopedRegistration>(
            key, [](const Device&) { return std::make_unique<RecordingProtocol>(); }));

    for (const juce::File& file : kResourcesDir().findChildFiles(juce::File::findFiles, false, "*.json"))
    {
        if (file.getFileName().endsWith("Test.json"))
            continue;
        SCOPED_TRACE(file.getFileName().toStdString());
        ASSERT_TRUE(device.SetDevice(file.getFileName()).wasOk());
        // A fatal assertion inside `visit` returns from the visitor only, so the remaining
        // descriptions are still visited. The trace above adds the file name to any failure
        // reported there.
        visit(file.getFileName());
    }
}

// The loaded description's picture with its editors, edits going to a field controller of its own.
struct Picture
{
    Picture()
    {
        picture.setSize(800, 600);
        picture.LoadDevice();
    }
    // The picture's edits may still be waiting in the controller; stopping its timer keeps them
    // from being sent while the members are taken down.
    ~Picture() { controller.stopTimer(); }

    // Must stay above `picture`, which is given pointers to it: members are destroyed in reverse
    // order, so the controller outlives the component that calls it.
    FieldController controller;
    DeviceImageComponent picture{nullptr, &controller, &controller, &controller};
};
} // namespace shipped_descriptions

// Every editor the shipped pictures place fits its field: driven through everything it can write,
// it stores only values its field has, and a slider moves one plain value (no list, no digits of a
// big value), a note slider a note.
TEST(ShippedPictureEditors, EachWritesOnlyValuesItsFieldHas)
{
    std::set<Field::ComponentType> kinds;
    Editor& editor = *Editor::GetInstance();
    shipped_descriptions::ForEach(
        [&](const juce::String&)
        {
            shipped_descriptions::Picture shown;
            for (const auto& [field, widget] : shown.picture.GetFieldEditors())
            {
                SCOPED_TRACE(field->GetName().toStdString());
                kinds.insert(field->GetComponentType());
                std::set<int> written;
                // Reads back what the last edit left in the store. `field = field` makes a copy
                // because a lambda cannot portably capture a structured binding by reference.
                const auto stored = [&, field = field] { return editor.GetFieldValue(nullptr, field); };
                if (auto* bits = dynamic_cast<BitEditorComponent*>(widget))
                {
                    // Every combination of its bits, one bit at a time.
                    ASSERT_GT(bits->GetBitCount(), 0);
                    // Fewer than 8 bits keeps every combination at 127 or below, and the loop at
                    // no more than 128 combinations.
                    ASSERT_LT(bits->GetBitCount(), 8);
                    for (int value = 0; value < (1 << bits->GetBitCount()); ++value)
                        for (int bit = 0; bit < bits->GetBitCount(); ++bit)
                        {
                            // The store is read after each single bit, so the values in between
                            // are checked too. Going from 1 to 2, clearing bit 0 gives 0 and then
                            // setting bit 1 gives 2, and both have to be values of the field.
                            bits->GetBitButton(bit)->setToggleState(((value >> bit) & 1) != 0,
                                                                    juce::sendNotificationSync);
                            written.insert(stored());
                        }
                }
                else if (auto* button = dynamic_cast<FieldButton*>(widget))
                {
                    // Both ways, whichever state the button starts in.
                    for (const bool on : {false, true, false})
                    {
                        button->setToggleState(on, juce::sendNotificationSync);
                        written.insert(stored());
                    }
                }
                else if (auto* slider = dynamic_cast<juce::Slider*>(widget))
                {
                    EXPECT_TRUE(field->GetLinkedFields().empty()) << "a big value is more than one slider's value";
                    const FieldType type = field->GetType();
                    if (field->GetComponentType() == Field::ComponentType::NOTE_SLIDER)
                        EXPECT_EQ(type, FieldType::NOTE);
                    else
                        EXPECT_TRUE(type == FieldType::RANGE || type == FieldType::RANGE_HORIZONTAL)
                            << static_cast<int>(type);
                    for (int value = field->GetMinValue(); value <= field->GetMaxValue(); ++value)
                    {
                        slider->setValue(value, juce::sendNotificationSync);
                        written.insert(stored());
                    }
                }
                else
                {
                    ADD_FAILURE() << "an editor of no known kind";
                }
                for (const int value : written)
                    EXPECT_TRUE(field->HasValue(value)) << "the editor wrote " << value;
            }
        });
    // Together the pictures use every kind of editor.
    EXPECT_EQ(kinds.size(), 4u);
}

namespace shipped_bit_editors
{
// One setting of a bit editor: the bit it edits and the label the user reads on its button
// (no-break spaces read as blanks).
struct Setting
{
    // Counted from 0, so the button for bit 1 changes the stored value by 2.
    int bit;
    juce::String label;
};

// Every bit editor the shipped pictures place, with the settings its enabled buttons are meant
// to edit, in button order. A bit editor not listed here fails the test: list it with its
// settings.
struct Expected
{
    juce::String description;
    juce::String field;
    std::vector<Setting> settings;
};

const std::vector<Expected>& Table()
{
    // Only enabled buttons are listed. "Options" names bit 1 alone, so its button 0 has to be
    // disabled; an enabled one would make the bits found differ from those expected.
    static const std::vector<Expected> table{
        {"TorranPad.json", "MIDI Clock", {{0, "Ext. clock"}}},
        {"TorranPad.json", "Pedal Polarity", {{0, "Invert pedal"}}},
        {"TorranPad.json", "Options", {{1, "Pad aftertouch"}}},
    };
    return table;
}

juce::String AsRead(const juce::String& label)
{
    // 0xa0 is the no-break space. Replacing it lets the table be written with ordinary blanks.
    return label.replaceCharacter(juce::juce_wchar(0xa0), ' ');
}
} // namespace shipped_bit_editors

// Each button of every shipped bit editor writes its own bit alone, whatever the others hold,
// and each setting has one button whose label reads whole on one line.
TEST(ShippedPictureEditors, EachBitButtonWritesItsOwnBitUnderAWholeLabel)
{
    using shipped_bit_editors::AsRead;
    Look look;
    std::size_t met = 0;
    Editor& editor = *Editor::GetInstance();
    shipped_descriptions::ForEach(
        [&](const juce::String& fileName)
        {
            shipped_descriptions::Picture shown;
            for (const auto& [field, widget] : shown.picture.GetFieldEditors())
            {
                auto* bits = dynamic_cast<BitEditorComponent*>(widget);
                if (bits == nullptr)
                    continue;
                SCOPED_TRACE(field->GetName().toStdString());
                const auto& table = shipped_bit_editors::Table();
                const auto expected =
                    std::find_if(table.begin(), table.end(),
                                 [&, field = field](const auto& entry)
                                 { return entry.description == fileName && entry.field == field->GetName(); });
                // Catches a picture that gains a bit editor without an entry here. The opposite
                // case, an entry whose editor is gone, is caught by the count of `met` at the end.
                ASSERT_NE(expected, table.end()) << "a bit editor the table does not list";
                ++met;

                std::vector<int> enabled;
                juce::StringArray labels;
                for (int i = 0; i < bits->GetBitCount(); ++i)
                {
                    // A button on show tells what it is: a bit only kept in its place shows nothing.
                    EXPECT_FALSE(bits->GetBitButton(i)->isVisible() &&
                                 bits->GetBitButton(i)->getButtonText().trim().isEmpty())
                        << "bit " << i << " shows a button without a label";
                    if (bits->GetBitButton(i)->isEnabled())
                    {
                        enabled.push_back(i);
                        labels.add(AsRead(bits->GetBitButton(i)->getButtonText()));
                    }
                }
                std::vector<int> expectedBits;
                juce::StringArray expectedLabels;
                for (const auto& setting : expected->settings)
                {
                    expectedBits.push_back(setting.bit);
                    expectedLabels.add(setting.label);
                }
                EXPECT_EQ(enabled, expectedBits);
                // Joined into one string so that a failure prints both sets of labels readably;
                // the order of the buttons counts as well.
                EXPECT_EQ(labels.joinIntoString(" | ").toStdString(),
                          expectedLabels.joinIntoString(" | ").toStdString());

                const auto stored = [&, field = field] { return editor.GetFieldValue(nullptr, field); };
                for (const int bit : enabled)
                {
                    FieldButton& button = *bits->GetBitButton(bit);
                    // One line in the button's font, inside the indents the look leaves at each side.
                    const juce::Font font = look.getTextButtonFont(button, button.getHeight());
                    // A font 15 pixels high leaves an indent of 9 on each side, so a button 80
                    // pixels wide has 62 for its text. The text is measured as it is drawn, with
                    // its no-break spaces.
                    EXPECT_LE(font.getStringWidthFloat(button.getButtonText()),
                              button.getWidth() - 2 * juce::roundToInt(font.getHeight() * 0.6f))
                        << AsRead(button.getButtonText()).toStdString() << " in " << button.getWidth() << " px";

                    // The three starting values try the button with the other bits clear, with
                    // them set and in the default state, so a write that disturbs a neighbouring
                    // bit shows up.
                    for (const int start : {0, field->GetMaxValue(), field->GetDefaultValue()})
                    {
                        editor.SetFieldValue(nullptr, field, start);
                        // The value was written straight to the store, so the buttons have to
                        // catch up before the click. A button still showing its old state would
                        // toggle the wrong way.
                        UpdateFieldWidgets(shown.picture);
                        // triggerClick only posts the click, so the result has to be waited for
                        // with the message loop running.
                        button.triggerClick();
                        ASSERT_TRUE(PumpUntil([&] { return stored() != start; }))
                            << "bit " << bit << " from " << start << " changed nothing";
                        // The exclusive or leaves exactly the bits that changed: from 3, a click
                        // on bit 1 stores 1, and 1 ^ 3 is 2, which is 1 << 1.
                        EXPECT_EQ(stored() ^ start, 1 << bit) << "bit " << bit << " from " << start;
                    }
                }
            }
        });
    EXPECT_EQ(met, shipped_bit_editors::Table().size()) << "a listed bit editor is not on its picture";
}

namespace shipped_pages
{
// The field rows of every tab of `owner`, nested sub-item tabs included; each tab is shown once so
// that its rows are built.
void CollectRows(TabbedComponentFieldOwner& owner, std::vector<const FieldComponent*>& rows)
{
    // Goes depth first: a tab whose editor is itself a tabbed component is searched while it is
    // the one shown. The collected pointers belong to the tabs, so they are good only as long as
    // `owner` lives.
    for (int tab = 0; tab < owner.getNumTabs(); ++tab)
    {
        owner.setCurrentTabIndex(tab);
        const TabbedComponentFieldOwner::Tab& record = owner.GetTabRecords()[static_cast<std::size_t>(tab)];
        rows.insert(rows.end(), record.rows.begin(), record.rows.end());
        if (auto* nested = dynamic_cast<DragAndDropTabbedComponent*>(record.editor))
            CollectRows(*nested, rows);
    }
}
} // namespace shipped_pages

// Every row that a page of a shipped controller shows lets the user set its field: a row of bare
// texts, which shows neither the field's name nor its value, has no place there.
TEST(ShippedPages, EveryRowOfAControlPageCanBeSet)
{
    shipped_descriptions::ForEach(
        [&](const juce::String& name)
        {
            // Counted for each description, because a page that built no rows at all would
            // otherwise pass the check in the loop.
            std::size_t rowsSeen = 0;
            FieldController controller;
            for (const Control* control : Device::GetInstance()->controlList)
            {
                SCOPED_TRACE(control->GetId().toStdString());
                // A fresh page for each control, destroyed before the controller it points to. The
                // collected rows die with it, so they are examined within the same pass.
                ItemFieldPanel page(&controller, false);
                page.setSize(770, 600);
                page.SetItem({control}, control);
                std::vector<const FieldComponent*> rows;
                shipped_pages::CollectRows(page, rows);
                for (const FieldComponent* row : rows)
                {
                    // Rows not tied to a field and rows of hidden fields are not something the
                    // user is expected to set, so they neither count nor fail.
                    if (row->GetField() == nullptr || row->GetField()->GetType() == FieldType::HIDDEN)
                        continue;
                    ++rowsSeen;
                    EXPECT_NE(row->GetKind(), FieldComponent::kNoEditingWidget)
                        << row->GetField()->GetName().toStdString() << " cannot be set on its page";
                }
            }
            controller.stopTimer();
            EXPECT_GT(rowsSeen, 0u) << name.toStdString() << " shows no settable row";
        });
}
