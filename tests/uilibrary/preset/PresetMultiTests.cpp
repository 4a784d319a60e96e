/*
 * Checks how preset records are joined, split and cleared slot by slot, and how the preset manager
 * builds on that. The first tests call the slot operations on a record directly and compare its
 * children, grandchildren, values and texts. The later ones go through BasicPresetManager, where a
 * recording wrapper stands in for the live parameters and a fake browser for the preset database.
 * Slots of a host Multi count from 1, with 0 meaning the preset itself, while the key-moving and
 * part-loading calls count parts from 0.
 */
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/InstrumentTable.h"
#include "uilibrary/preset/PresetFiles.h"

#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"
#include "tests/uilibrary/preset/FakePresetBrowser.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Velmora::JuceVelmoraLib;

namespace
{
using Values = std::map<std::string, float>;
using TextMap = std::map<std::string, std::string>;

// The tests compare whole ids, so pack and default instrument are fixed here: two calls with the
// same name give equal ids, and the remaining fields keep their defaults.
PresetDataId Id(const std::string& name, int instrument = 2)
{
    PresetDataId id;
    id.pack = "Bank";
    id.name = name;
    id.instrument = instrument;
    return id;
}

PresetData Single(const std::string& name, int instrument, Values values, TextMap texts = {})
{
    PresetData preset;
    preset.id = Id(name, instrument);
    preset.values = std::move(values);
    preset.texts = std::move(texts);
    return preset;
}

// A multi-host Multi with `Left` on slot 1 and `Right` on slot 2.
PresetData HostMulti()
{
    // A key belongs to a slot through its prefix: "_Slot1_A" is A on slot 1. "Global" has no
    // prefix and is shared, which shows whether an operation reaches beyond its own slot.
    PresetData preset = Single("Duo", kMultiHostInstrument, {{"_Slot1_A", 0.1f}, {"_Slot2_B", 0.2f}, {"Global", 0.3f}},
                               {{"_Slot1_T", "t"}});
    preset.id.mode = 1;
    // Children and grandchildren run in step and are indexed by slot - 1, so children[1] and
    // grandchildren[1] describe slot 2. The two instruments differ so that a mix-up of slots
    // shows.
    preset.children = {Id("Left"), Id("Right", 3)};
    preset.grandchildren = {{Id("LeftKid")}, {Id("RightKid")}};
    return preset;
}

// Twelve parameters, "Voice<n>_Level" on part n - 1, with live values it keeps itself; records
// what is applied.
class RecordingWrapper : public IPresetParamWrapper
{
public:
    using IPresetParamWrapper::IPresetParamWrapper;

    // A parameter the preset has no value for leaves no entry, so the keys of `applied` tell
    // exactly which parameters a call reached. `live` is not updated, so a later store still sees
    // the values the test put there.
    void ApplyParameter(const PresetData& preset, int id) override
    {
        const auto found = preset.values.find(GetParameterName(id));
        if (found != preset.values.end())
            applied[id] = found->second;
    }
    // An id without a live value is stored as 0, because operator[] creates the missing entry.
    void StoreParameter(PresetData& preset, int id) override { preset.values[GetParameterName(id)] = live[id]; }
    std::string GetParameterName(int id) override { return "Voice" + std::to_string(id + 1) + "_Level"; }
    // Part and id are the same number, so a part can be read straight off a recorded id: id 3 is
    // "Voice4_Level" on part 3.
    int GetParameterPart(int id) override { return id; }
    void GetParameterIds(std::vector<int>& ids, int) override
    {
        ids.clear();
        for (int id = 0; id < 12; ++id)
            ids.push_back(id);
    }

    std::map<int, float> live;
    std::map<int, float> applied;
};

// Records the loading brackets around each application.
struct RecordingManager : BasicPresetManager
{
    // The raw pointer has to be taken before the move, which leaves the unique_ptr null. It does
    // not own the wrapper and is valid just as long as the manager keeps it.
    RecordingManager()
    {
        auto owned = std::make_unique<RecordingWrapper>(*this);
        wrapper = owned.get();
        SetPresetParamWrapper(std::move(owned));
    }
    void SetLoadingState(bool loading, int slot) override
    {
        events.push_back((loading ? "load " : "done ") + std::to_string(slot));
    }
    void PresetApplied(int slot) override { events.push_back("applied " + std::to_string(slot)); }

    RecordingWrapper* wrapper = nullptr;
    std::vector<std::string> events;
};
} // namespace

TEST(PresetMulti, ASingleGoesOnASlotAndComesBack)
{
    PresetData single = Single("Lead", 2, {{"K", 0.25f}}, {{"T", "x"}});
    single.children = {Id("Kid")};
    // One empty list for the one child: extraction rebuilds a list per child, so an empty outer
    // vector would fail the final comparison.
    single.grandchildren = {{}};

    PresetData multi = single;
    // Slot 1 is filled with a default id so that the single lands at index 1. Its id becomes the
    // child, its own children become grandchildren, and its keys gain the prefix, "K" turning into
    // "_Slot2_K".
    ASSERT_TRUE(multi.LoadPresetOnSlot(2, 1));
    EXPECT_EQ(multi.id.instrument, kMultiHostInstrument);
    EXPECT_EQ(multi.id.mode, 1);
    EXPECT_EQ(multi.id.name, "Lead");
    EXPECT_EQ(multi.children, (std::vector<PresetDataId>{PresetDataId(), single.id}));
    EXPECT_EQ(multi.grandchildren, (std::vector<std::vector<PresetDataId>>{{}, {Id("Kid")}}));
    EXPECT_EQ(multi.values, (Values{{"_Slot2_K", 0.25f}}));
    EXPECT_EQ(multi.texts, (TextMap{{"_Slot2_T", "x"}}));
    EXPECT_EQ(multi.GetSlotInstrument(2), 2);
    // Slot 0 asks for the instrument of the record itself. The first child is the default id from
    // the padding, hence 0 below.
    EXPECT_EQ(multi.GetSlotInstrument(0), kMultiHostInstrument);
    EXPECT_EQ(multi.GetFirstChildInstrument(), 0);

    // Extraction has to undo the load completely, including the mode, the instrument and the key
    // prefixes.
    ASSERT_TRUE(multi.ExtractSlotToSingle(2));
    EXPECT_EQ(multi, single);
}

TEST(PresetMulti, RefusedSlotsChangeNothing)
{
    using Operation = std::function<bool(PresetData&)>;
    // Messages are matched as literal text, so rewording a log line breaks its row. Extract, load
    // and remove report slot -1 as slot 0, while GetSlotInstrument reports it as given; its "!= 0"
    // turns the refusal value 0 into false.
    const struct
    {
        const char* what;
        Operation operation;
        const char* logged;
    } cases[] = {
        {"extract 0", [](PresetData& p) { return p.ExtractSlotToSingle(0); },
         "Cannot convert slot 0 (Not supported) - p : Duo"},
        {"extract 3", [](PresetData& p) { return p.ExtractSlotToSingle(3); },
         "Trying to extract slot 3 to single when preset only has 2 children - p : Duo"},
        {"extract -1", [](PresetData& p) { return p.ExtractSlotToSingle(-1); },
         "Cannot convert slot 0 (Not supported) - p : Duo"},
        {"load on 0", [](PresetData& p) { return p.LoadPresetOnSlot(0, 1); }, "Cannot load a preset on slot 0 p : Duo"},
        {"load on 3", [](PresetData& p) { return p.LoadPresetOnSlot(3, 1); },
         "Cannot convert on slot bigger than 2 (vantel slots nb)p : Duo"},
        {"load on -1", [](PresetData& p) { return p.LoadPresetOnSlot(-1, 1); },
         "Cannot load a preset on slot 0 p : Duo"},
        {"remove 0", [](PresetData& p) { return p.RemoveSlot(0); },
         "This preset is a Single - cannot remove slot - p : Duo"},
        {"remove 3", [](PresetData& p) { return p.RemoveSlot(3); },
         "Trying to remove slot 3 when preset only has 2 children - p : Duo"},
        {"remove -1", [](PresetData& p) { return p.RemoveSlot(-1); },
         "This preset is a Single - cannot remove slot - p : Duo"},
        {"instrument of -1", [](PresetData& p) { return p.GetSlotInstrument(-1) != 0; },
         "Cannot get instrument on slot -1 - only 2 slots availables"},
        {"instrument of 3", [](PresetData& p) { return p.GetSlotInstrument(3) != 0; },
         "Cannot get instrument on slot 3 - only 2 slots availables"},
        {"extract from a single",
         [](PresetData& p)
         {
             // Slot 2 has a child here, but in mode 0 the host gives out slot 1 alone.
             p.id.mode = 0;
             return p.ExtractSlotToSingle(2);
         },
         "Cannot convert slot 2 as the current slot is a Single - p : Duo"},
        {"extract from another instrument",
         [](PresetData& p)
         {
             p.id.instrument = 2;
             return p.ExtractSlotToSingle(1);
         },
         "Can convert ONLY vantel - p : Duo"},
        {"remove from another instrument",
         [](PresetData& p)
         {
             p.id.instrument = 2;
             return p.RemoveSlot(1);
         },
         "Can remove slot ONLY on vantel - p : Duo"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh capture for each row keeps the expected count at 1, whatever earlier rows
        // logged.
        nrv::test::CapturedLogLines log("preset info\n");
        PresetData preset = HostMulti();
        EXPECT_FALSE(c.operation(preset));
        PresetData expected = HostMulti();
        // Some rows change the mode or instrument before the call, so these two fields are taken
        // over; everything else must still equal an untouched HostMulti().
        expected.id.mode = preset.id.mode;
        expected.id.instrument = preset.id.instrument;
        EXPECT_EQ(preset, expected);
        EXPECT_EQ(log.Count(c.logged), 1);
    }
}

TEST(PresetMulti, SlotOneOfAHostSingleExtracts)
{
    PresetData preset = HostMulti();
    preset.id.mode = 0;
    // The child of slot 1 becomes the identity and its grandchildren move up to be the children.
    // Keys lose the prefix, "_Slot1_A" becoming "A", and both "_Slot2_B" and the shared "Global"
    // are dropped.
    ASSERT_TRUE(preset.ExtractSlotToSingle(1));
    EXPECT_EQ(preset.id, Id("Left"));
    EXPECT_EQ(preset.children, std::vector<PresetDataId>{Id("LeftKid")});
    EXPECT_EQ(preset.values, (Values{{"A", 0.1f}}));
    EXPECT_EQ(preset.texts, (TextMap{{"T", "t"}}));
}

TEST(PresetMulti, RemovingASlotKeepsTheOtherAndTheSharedValues)
{
    PresetData preset = HostMulti();
    // Removal blanks the slot instead of erasing it: "Right" must stay at index 1, or its
    // "_Slot2_" keys would no longer match its position.
    ASSERT_TRUE(preset.RemoveSlot(1));
    EXPECT_EQ(preset.children, (std::vector<PresetDataId>{PresetDataId(), Id("Right", 3)}));
    EXPECT_EQ(preset.grandchildren, (std::vector<std::vector<PresetDataId>>{{}, {Id("RightKid")}}));
    EXPECT_EQ(preset.values, (Values{{"Global", 0.3f}, {"_Slot2_B", 0.2f}}));
    EXPECT_TRUE(preset.texts.empty());
}

TEST(PresetMulti, MovingPartKeysKeepsOnlyThatPart)
{
    // The prefix depends on the instrument: "Voice", "Patch" or "PROG", followed by the part
    // number plus one. Moving 0 to 3 turns "Voice1_A" into "Voice4_A". Keys of other parts and
    // keys without a prefix are dropped, and in the "Patch" row the old "Patch4_A" of 0.3 gives
    // way to the moved 0.1.
    const struct
    {
        int instrument;
        Values before;
        Values after;
    } cases[] = {
        {13,
         {{"Voice1_A", 0.1f}, {"Voice1_B", 0.2f}, {"Voice2_A", 0.3f}, {"G", 0.4f}},
         {{"Voice4_A", 0.1f}, {"Voice4_B", 0.2f}}},
        {4, {{"Patch1_A", 0.1f}, {"Patch4_A", 0.3f}}, {{"Patch4_A", 0.1f}}},
        {7, {{"PROG1_A", 0.1f}, {"A", 0.3f}}, {{"PROG4_A", 0.1f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.instrument);
        PresetData preset = Single("P", c.instrument, c.before);
        ASSERT_TRUE(preset.MoveSlotKeys(0, 3));
        EXPECT_EQ(preset.values, c.after);
    }

    nrv::test::CapturedLogLines log("preset info\n");
    // Instrument 2 has no part prefix, so nothing can be moved. The second call logs just the
    // message about identical parts, which shows that this check comes before the one on the
    // instrument.
    PresetData plain = Single("P", 2, {{"Voice1_A", 0.1f}});
    EXPECT_FALSE(plain.MoveSlotKeys(0, 3));
    EXPECT_FALSE(plain.MoveSlotKeys(2, 2));
    EXPECT_EQ(plain.values, (Values{{"Voice1_A", 0.1f}}));
    EXPECT_EQ(log.Count("Cannot convert slot when no instrument specified - p : P"), 1);
    EXPECT_EQ(log.Count("Do not convert when src and dest are identical"), 1);
}

TEST(PresetMulti, AMultiLandsOnOneSlotOfTheCurrentPreset)
{
    BasicPresetManager manager;
    manager.SetCurrentPreset(HostMulti(), 0);
    PresetData incoming = HostMulti();
    // The incoming Multi differs on slot 2 and has no "Global" or slot 1 keys, so whatever
    // survives of those must come from the current preset.
    incoming.children[1] = Id("NewRight");
    incoming.grandchildren[1] = {};
    incoming.values = {{"_Slot2_C", 0.9f}};
    manager.SetModified(true);

    // Slot 0 replaced the whole preset above; slot 2 exchanges that slot's child, grandchildren
    // and keys. "_Slot2_B" therefore goes although the incoming preset has no B, and the modified
    // flag stays set.
    manager.SetCurrentPreset(incoming, 2);

    const PresetData& current = manager.GetState().preset;
    EXPECT_EQ(current.children, (std::vector<PresetDataId>{Id("Left"), Id("NewRight")}));
    EXPECT_EQ(current.grandchildren[1], std::vector<PresetDataId>{});
    EXPECT_EQ(current.values, (Values{{"Global", 0.3f}, {"_Slot1_A", 0.1f}, {"_Slot2_C", 0.9f}}));
    EXPECT_TRUE(manager.IsModified());
    // With a slot selected, the current id is that slot's child and no longer the Multi's own id.
    manager.SetCurrentSlot(2);
    EXPECT_EQ(manager.GetCurrentPresetId(), Id("NewRight"));

    // A slot the current preset lacks keeps its children as they are.
    nrv::test::CapturedLogLines log("preset info\n");
    PresetData one = HostMulti();
    one.children.resize(1);
    one.grandchildren.resize(1);
    manager.SetCurrentPreset(one, 0);
    // With one child there is no index 1 to write to, so the child is refused and logged, yet the
    // "_Slot2_" values are still taken over.
    manager.SetCurrentPreset(incoming, 2);
    EXPECT_EQ(manager.GetState().preset.children, std::vector<PresetDataId>{Id("Left")});
    EXPECT_EQ(manager.GetState().preset.values.count("_Slot2_C"), 1u);
    EXPECT_EQ(log.Count("Cannot place the preset on slot 2"), 1);
}

TEST(PresetMulti, ConvertingASingleCopiesItsFirstPartToEveryPart)
{
    RecordingManager manager;
    manager.SetCurrentPreset(Single("Choir", 13, {{"Voice1_Level", 0.2f}}), 0);
    // The live value of part 0 differs from the stored 0.2 and from the other parts, so the 0.7
    // found later can only come from the live parameters.
    for (int id = 0; id < 12; ++id)
        manager.wrapper->live[id] = id == 0 ? 0.7f : 0.1f;

    manager.ConvertSingleToMulti();

    const PresetData& current = manager.GetState().preset;
    EXPECT_EQ(current.id.name, "M_Choir");
    EXPECT_EQ(current.id.mode, 1);
    EXPECT_EQ(current.id.type, "_Multis_");
    EXPECT_EQ(current.children, std::vector<PresetDataId>(12, Id("Choir", 13)));
    EXPECT_EQ(current.grandchildren.size(), 12u);
    // Part 0 is the source and is not applied again, which leaves ids 1 to 11.
    std::map<int, float> expected;
    for (int id = 1; id < 12; ++id)
        expected[id] = 0.7f;
    EXPECT_EQ(manager.wrapper->applied, expected);
    // Eleven parts with a "load" and a "done" each give 22 events, and a single "applied" closes
    // the whole conversion.
    ASSERT_EQ(manager.events.size(), 23u);
    EXPECT_EQ(manager.events.front(), "load 0");
    EXPECT_EQ(manager.events[21], "done 0");
    EXPECT_EQ(manager.events.back(), "applied 0");

    // A stored preset on part 4, through the database front.
    const std::string path = nrv::test::DataRoot().getFullPathName().toStdString() + "/Bank/Alto";
    ASSERT_TRUE(SavePresetFile(path, Single("Alto", 13, {{"Voice1_Level", 0.6f}})));
    auto front = std::make_unique<nrv::test::FakePresetBrowser>();
    // The browser has to know the path before it is handed over, as the manager looks the stored
    // preset up by its id.
    front->Know("Alto", 13, "Bank", path);
    manager.SetPresetBrowserController(std::move(front));
    manager.wrapper->applied.clear();
    // The file holds the value under "Voice1_Level". It reaches id 3 because the keys are moved
    // from the first part to the target part before they are applied.
    EXPECT_TRUE(manager.LoadChildPreset(Id("Alto", 13), 3));
    EXPECT_EQ(manager.wrapper->applied, (std::map<int, float>{{3, 0.6f}}));
    EXPECT_EQ(manager.GetState().preset.children[3], Id("Alto", 13));

    manager.wrapper->applied.clear();
    // Part 0 is copied with its live 0.7 to part 5; the map was cleared first, so no other part
    // may show up.
    EXPECT_TRUE(manager.ApplyPresetToSlot(0, 5));
    EXPECT_EQ(manager.wrapper->applied, (std::map<int, float>{{5, 0.7f}}));
}

TEST(PresetMulti, APartPresetOverlaysTheLiveValuesOnTheStoredOne)
{
    RecordingManager manager;
    const std::string path = nrv::test::DataRoot().getFullPathName().toStdString() + "/Bank/Alto";
    PresetData stored = Single("Alto", 13, {{"Voice1_Level", 0.2f}, {"Voice3_Level", 0.9f}, {"Other", 0.4f}});
    stored.id.mode = 1;
    stored.children = {Id("Kid")};
    ASSERT_TRUE(SavePresetFile(path, stored));
    auto front = std::make_unique<nrv::test::FakePresetBrowser>();
    front->Know("Alto", 13, "Bank", path);
    manager.SetPresetBrowserController(std::move(front));
    // Id 2 is "Voice3_Level", the parameter of the part requested below.
    manager.wrapper->live[2] = 0.55f;

    PresetData part;
    // The part is saved as a single, so its live 0.55 goes under the first part's key and replaces
    // the stored 0.2 there. "Voice3_Level" keeps the stored 0.9 and "Other" its 0.4, while mode
    // and children are reset.
    manager.BuildPartPresetData(part, Id("Alto", 13), 2);

    EXPECT_EQ(part.id.name, "Alto");
    EXPECT_EQ(part.id.mode, 0);
    EXPECT_TRUE(part.children.empty());
    EXPECT_TRUE(part.grandchildren.empty());
    EXPECT_EQ(part.values, (Values{{"Other", 0.4f}, {"Voice1_Level", 0.55f}, {"Voice3_Level", 0.9f}}));

    // This manager was never given a current preset, so the conversion starts from an empty one
    // and supplies the name itself.
    manager.ConvertSingleOnSlot1ToMulti();
    EXPECT_EQ(manager.GetState().preset.id.name, "New Multi");
    EXPECT_EQ(manager.GetState().preset.id.mode, 1);
    EXPECT_TRUE(manager.IsModified());
}
