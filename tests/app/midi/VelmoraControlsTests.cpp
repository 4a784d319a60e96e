/*
 * Checks how the values of an item become message keys, and how incoming MIDI messages are turned
 * into the same kind of key to find items. Key builders read a MapValues and return hex text; a
 * MessageKeyTable maps such text back to items and serves as the lookup of both incoming-control
 * classes. Those classes store what they recognised and then call back without arguments, so the
 * tests of the second one read its getters inside the callback, before the next message of the
 * batch overwrites them. A search counter in the shared fixture shows when a lookup was skipped.
 */
#include "app/midi/VelmoraControls.h"
#include "app/model/Item.h"
#include "tests/app/midi/VelmoraTestValues.h"

#include <gtest/gtest.h>

using juce::MidiMessage;
using nrv::IncomingControlsV1;
using nrv::IncomingControlsV2;
using nrv::MessageKeyTable;
using nrv::test::MapValues;
using Keys = std::vector<juce::String>;

namespace
{
// Values of item 3 (sub-item ids 1 and 2) for parameters 1 to 5.
MapValues ItemValues(int mode, int channelCode, int p3 = 0x10, int p4 = 0x20, int p5 = 0x30)
{
    // The defaults 0x10, 0x20 and 0x30 differ from each other, so the digits of a key reveal which
    // parameter they were taken from and in what order.
    MapValues values;
    const std::vector<int> sub{1, 2};
    values.Set(3, 1, sub, mode).Set(3, 2, sub, channelCode).Set(3, 3, sub, p3).Set(3, 4, sub, p4).Set(3, 5, sub, p5);
    return values;
}

// Item 3 and the ids 1 and 2 have to agree with ItemValues, or no value is found. 90 is the
// parameter read from item 5 when that item has no parameter 64.
Keys KeysOf(const MapValues& values, int deviceGlobal = 90)
{
    return nrv::MakeMessageKeysV2(values, 3, {1, 2}, deviceGlobal);
}

// Three items with keys, a lookup that counts its searches, and the notifications seen.
struct Fixture
{
    // The table hands back the addresses given here, so a copied fixture would still find the
    // items of the original.
    Fixture() { table.Reset({&items[0], &items[1], &items[2]}); }

    // The returned function captures this, so the fixture must outlive the controls that use it;
    // the tests declare it first.
    nrv::ItemLookup Lookup()
    {
        return [this](const juce::String& key)
        {
            ++searches;
            return table.Find(key);
        };
    }

    nrv::Item items[3];
    MessageKeyTable table;
    int searches = 0;
};

// State read during one notification. The item is null when nothing was found, and number or value
// is -1 where the kind of message has none, as with pitch bend.
struct Seen
{
    const nrv::Item* item;
    int number;
    int value;
    juce::String key;

    bool operator==(const Seen& other) const
    {
        return item == other.item && number == other.number && value == other.value && key == other.key;
    }
};

// Lets a failed comparison print the fields instead of raw bytes. It has to be in the namespace of
// Seen, where gtest finds it by argument lookup.
std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << "{" << seen.item << " " << seen.number << " " << seen.value << " " << seen.key << "}";
}
} // namespace

TEST(VelmoraMessageKeys, DialectOneKeyIsTheControllerNumber)
{
    // 0x4a becomes two lowercase digits. The value must sit directly on the item: the same value
    // below sub-item 1 gives an empty key.
    EXPECT_EQ(nrv::MakeMessageKeyV1(MapValues().Set(4, 1, 0x4a), 4), "4a");
    EXPECT_EQ(nrv::MakeMessageKeyV1(MapValues().Set(4, 1, {1}, 0x4a), 4), "");
    EXPECT_EQ(nrv::MakeMessageKeyV1(MapValues(), 4), "");
}

TEST(VelmoraMessageKeys, DialectTwoKeysByMode)
{
    struct Case
    {
        int mode;
        Keys keys;
    };
    // Channel code 9 goes into the key unchanged as 09. In mode 3 the rest comes from parameters
    // 5, 4 and 3, giving 30 20 10; mode 5 makes one controller key each from parameters 4 and 5;
    // mode 7 leaves the channel out.
    const std::vector<Case> cases = {
        {1, {"cc0910"}},
        {2, {"cc0910"}},
        {8, {"cc0910"}},
        {3, {"rpn09302010"}},
        {4, {"nrpn09302010"}},
        {5, {"cc0920", "cc0930"}},
        {6, {}},
        {7, {"mmc10"}},
        {9, {"nt0910"}},
        {10, {"nt0910"}},
        {11, {"pc09302010"}},
        {12, {"pb09"}},
        {13, {"at09"}},
        {14, {}},
        {0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeysOf(ItemValues(c.mode, 9)), c.keys) << "mode " << c.mode;
}

TEST(VelmoraMessageKeys, ChannelCodesNameTheDevicesChannelSettings)
{
    const std::vector<int> sub{1, 2};
    // 64: item 5's channel setting; without it, item 5's value of the device-global parameter.
    EXPECT_EQ(KeysOf(ItemValues(1, 64).Set(5, 64, sub, 3)), Keys{"cc0310"});
    EXPECT_EQ(KeysOf(ItemValues(1, 64).Set(5, 90, sub, 4)), Keys{"cc0410"});
    // Code 65 asks item 6 instead, so channel 7 is used although item 5 has a channel as well.
    EXPECT_EQ(KeysOf(ItemValues(1, 65).Set(6, 64, sub, 7).Set(5, 64, sub, 3)), Keys{"cc0710"});
    // With neither parameter 64 nor 90 on item 5 there is no channel, and the key is dropped
    // rather than built with channel 0.
    EXPECT_EQ(KeysOf(ItemValues(1, 64)), Keys{});
    // 126 and 127: both ports' channels, the keys of the first channel first.
    const MapValues both = ItemValues(5, 126).Set(5, 64, sub, 1).Set(6, 64, sub, 2);
    EXPECT_EQ(KeysOf(both), (Keys{"cc0120", "cc0130", "cc0220", "cc0230"}));
    EXPECT_EQ(KeysOf(ItemValues(11, 127).Set(5, 64, sub, 1).Set(6, 64, sub, 2)), (Keys{"pc01302010", "pc02302010"}));
    // This key carries no channel, so two channels still give one key and not the same one twice.
    EXPECT_EQ(KeysOf(ItemValues(7, 127).Set(5, 64, sub, 1).Set(6, 64, sub, 2)), Keys{"mmc10"});
    // The second channel alone when the first is missing.
    EXPECT_EQ(KeysOf(ItemValues(12, 126).Set(6, 64, sub, 2)), Keys{"pb02"});
}

TEST(VelmoraMessageKeys, MissingValuesLeaveTheirKeysOut)
{
    MapValues values;
    values.Set(3, 1, {1, 2}, 4).Set(3, 2, {1, 2}, 0).Set(3, 3, {1, 2}, 6);
    EXPECT_EQ(KeysOf(values), Keys{}); // NRPN needs parameters 4 and 5
    // Mode 12 needs the channel alone, so the values that were incomplete for mode 4 now suffice.
    // Channel 0 is a real channel here, not a missing one.
    values.Set(3, 1, {1, 2}, 12);
    EXPECT_EQ(KeysOf(values), Keys{"pb00"});
    // Values without the item's sub-item ids are not the item's.
    EXPECT_EQ(nrv::MakeMessageKeysV2(values, 3, {}, -1), Keys{});
}

TEST(MessageKeyTable, FindsEveryHolderInOrder)
{
    Fixture f;
    f.table.SetKeys(&f.items[2], {"cc0010", "cc0011"});
    f.table.SetKeys(&f.items[0], {"cc0011"});
    nrv::Item stranger;
    f.table.SetKeys(&stranger, {"cc0011"});
    // The result follows the order given to Reset, not the order of the SetKeys calls: items[2]
    // got its keys first. The stranger was not passed to Reset, so its keys are not taken in.
    EXPECT_EQ(f.table.Find("cc0011"), (std::vector<const nrv::Item*>{&f.items[0], &f.items[2]}));
    EXPECT_TRUE(f.table.Find("").empty());
    EXPECT_TRUE(f.table.GetKeys(&stranger).empty());
    // Reset discards the keys even of an item that stays in the table, so keys must be set again
    // after it.
    f.table.Reset({&f.items[0]});
    EXPECT_TRUE(f.table.Find("cc0011").empty());
}

TEST(IncomingControlsV1, FirstMatchEndsTheBatchAndRepeatsAreNotSearched)
{
    Fixture f;
    f.table.SetKeys(&f.items[1], {"07"});
    f.table.SetKeys(&f.items[2], {"07"});
    int notified = 0;
    IncomingControlsV1 controls(f.Lookup(), [&] { ++notified; });
    EXPECT_EQ(controls.GetSelectedItem(), nullptr);

    // The note also has number 7 but must not be taken for controller 7. Keys of this dialect hold
    // no channel, so the controller on channel 2 matches 07.
    controls.HandleMidiMessages({MidiMessage::controllerEvent(1, 5, 1), MidiMessage::controllerEvent(1, 5, 2),
                                 MidiMessage::noteOn(1, 7, 1.0f), MidiMessage::controllerEvent(2, 7, 3),
                                 MidiMessage::controllerEvent(1, 8, 3)});
    EXPECT_EQ(f.searches, 2); // 05 once, then 07; the note is skipped and 08 never looked at
    EXPECT_EQ(notified, 1);
    // Two items hold 07; the first is selected and the second is not announced.
    EXPECT_EQ(controls.GetSelectedItem(), &f.items[1]);

    // No match keeps the previous selection.
    controls.HandleMidiMessages({MidiMessage::controllerEvent(1, 9, 1)});
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(controls.GetSelectedItem(), &f.items[1]);
}

TEST(IncomingControlsV2, RecognisesEachKindOfMessage)
{
    Fixture f;
    std::vector<Seen> seen;
    // The callback is made before the controls exist, so it reaches them through this pointer. It
    // must be set before the first message is handled.
    IncomingControlsV2* controlsPointer = nullptr;
    IncomingControlsV2 controls(f.Lookup(),
                                [&]
                                {
                                    seen.push_back(
                                        {controlsPointer->GetSelectedItem(), controlsPointer->GetLastControlNumber(),
                                         controlsPointer->GetLastControlValue(), controlsPointer->GetLastKey()});
                                });
    controlsPointer = &controls;
    EXPECT_EQ(controls.GetLastControlNumber(), -1);
    EXPECT_EQ(controls.GetLastControlValue(), -1);

    const juce::uint8 mmc[] = {0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7};
    // MidiMessage counts channels from 1 and the keys count from 0: channel 3 gives cc024a,
    // channel 16 gives pb0f. A note-off reports value 0 and not its release velocity 40, the same
    // as a note-on with velocity 0.
    controls.HandleMidiMessages({
        MidiMessage::controllerEvent(3, 74, 100),
        MidiMessage::noteOn(2, 60, juce::uint8(90)),
        MidiMessage::noteOff(2, 60, juce::uint8(40)),
        MidiMessage::noteOn(2, 61, juce::uint8(0)),
        MidiMessage(mmc, sizeof(mmc)),
        MidiMessage::pitchWheel(16, 9000),
        MidiMessage::channelPressureChange(1, 77),
        MidiMessage::programChange(1, 5),
    });
    // The table holds no keys, so no item is found, yet each of the eight messages leads to a
    // notification.
    const std::vector<Seen> expected = {
        {nullptr, 74, 100, "cc024a"}, {nullptr, 60, 90, "nt013c"}, {nullptr, 60, 0, "nt013c"},
        {nullptr, 61, 0, "nt013d"},   {nullptr, -1, -1, "mmc02"},  {nullptr, -1, -1, "pb0f"},
        {nullptr, -1, 77, "at00"},    {nullptr, -1, -1, ""},
    };
    EXPECT_EQ(seen, expected);
    // The repeated note key and the empty key of a lone program change are not searched.
    EXPECT_EQ(f.searches, 6);
}

TEST(IncomingControlsV2, ParameterNumbersConsumeTwoMessagesProgramChangesNone)
{
    Fixture f;
    // After channel 00 come the values of controllers 99 and 98, then the number of the data
    // controller, 06. Its value 9 is not part of the key.
    f.table.SetKeys(&f.items[0], {"nrpn00010206"});
    f.table.SetKeys(&f.items[1], {"rpn04000026", "cc0420"});
    f.table.SetKeys(&f.items[2], {"pc00030405", "nrpn00010206"});
    std::vector<Seen> seen;
    IncomingControlsV2* controlsPointer = nullptr;
    IncomingControlsV2 controls(f.Lookup(),
                                [&]
                                {
                                    seen.push_back(
                                        {controlsPointer->GetSelectedItem(), controlsPointer->GetLastControlNumber(),
                                         controlsPointer->GetLastControlValue(), controlsPointer->GetLastKey()});
                                });
    controlsPointer = &controls;

    controls.HandleMidiMessages({
        // NRPN 01 02, data controller 6: one key, both items holding it announced in turn.
        MidiMessage::controllerEvent(1, 99, 1),
        MidiMessage::controllerEvent(1, 98, 2),
        MidiMessage::controllerEvent(1, 6, 9),
        // RPN 00 00 with data controller 38 on channel 5.
        MidiMessage::controllerEvent(5, 101, 0),
        MidiMessage::controllerEvent(5, 100, 0),
        MidiMessage::controllerEvent(5, 38, 1),
        // Bank 03 04, program 05: the key, then each of the three on its own.
        MidiMessage::controllerEvent(1, 0, 3),
        MidiMessage::controllerEvent(1, 32, 4),
        MidiMessage::programChange(1, 5),
    });
    // Number and value are those of the first message of a group: 99 and 1, not 6 and 9. The other
    // two parameter messages get no entry, while controller 32 and the program change are handled
    // again by themselves.
    const std::vector<Seen> expected = {
        {&f.items[0], 99, 1, "nrpn00010206"}, {&f.items[2], 99, 1, "nrpn00010206"},
        {&f.items[1], 101, 0, "rpn04000026"}, {&f.items[2], 0, 3, "pc00030405"},
        {nullptr, 32, 4, "cc0020"},           {nullptr, -1, -1, ""},
    };
    EXPECT_EQ(seen, expected);

    // Too few messages left, or a second controller that does not follow the form: plain CCs.
    seen.clear();
    // The incomplete pair is reported as plain controllers at once and not held back for a later
    // call.
    controls.HandleMidiMessages({MidiMessage::controllerEvent(1, 99, 1), MidiMessage::controllerEvent(1, 98, 2)});
    controls.HandleMidiMessages({MidiMessage::controllerEvent(5, 101, 1), MidiMessage::controllerEvent(5, 32, 2),
                                 MidiMessage::controllerEvent(5, 32, 2)});
    // Controller 101 is 0x65, on channel 5 hence cc0465. The second controller 32 repeats the key
    // before it, so it is not searched and reports no item.
    const std::vector<Seen> plain = {
        {nullptr, 99, 1, "cc0063"},     {nullptr, 98, 2, "cc0062"}, {nullptr, 101, 1, "cc0465"},
        {&f.items[1], 32, 2, "cc0420"}, {nullptr, 32, 2, "cc0420"},
    };
    EXPECT_EQ(seen, plain);
}

TEST(IncomingControlsV2, RepeatedKeyIsNotSearchedAgainAndListenersSeeNoSelection)
{
    Fixture f;
    f.table.SetKeys(&f.items[1], {"cc0007"});
    std::vector<const nrv::Item*> selections;
    IncomingControlsV2* controlsPointer = nullptr;
    IncomingControlsV2 controls(f.Lookup(), [&] { selections.push_back(controlsPointer->GetSelectedItem()); });
    controlsPointer = &controls;

    controls.HandleMidiMessages({MidiMessage::controllerEvent(1, 7, 1), MidiMessage::controllerEvent(1, 7, 2)});
    EXPECT_EQ(f.searches, 1);
    // A repeated key clears the selection instead of keeping it, so a listener has to take the
    // item at the first notification. The number and value still follow the newest message.
    EXPECT_EQ(selections, (std::vector<const nrv::Item*>{&f.items[1], nullptr}));
    EXPECT_EQ(controls.GetSelectedItem(), nullptr);
    EXPECT_EQ(controls.GetLastControlValue(), 2);

    // The previous key belongs to its batch: the next batch searches again.
    controls.HandleMidiMessages({MidiMessage::controllerEvent(1, 7, 3)});
    EXPECT_EQ(f.searches, 2);
    EXPECT_EQ(controls.GetSelectedItem(), &f.items[1]);
}
