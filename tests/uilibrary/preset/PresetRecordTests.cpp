/*
 * Checks the preset records and the instrument table on their own, without a manager: how records
 * are ordered and compared, how they print, what the lookups give for good and bad indices, and
 * how the text archive is laid out and read back. The last test feeds the reader a damaged child
 * count and measures the largest single allocation. It depends on the hook functions at the top,
 * which record sizes in a global that the test resets just before reading.
 */
#include "uilibrary/preset/InstrumentTable.h"
#include "uilibrary/preset/PresetArchive.h"
#include "uilibrary/preset/PresetData.h"

#include "tests/support/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace Velmora::JuceVelmoraLib;

// The address sanitizer's allocation hook (the tests run under it); null without it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace
{
// Atomic because the hook runs on whichever thread allocates.
std::atomic<std::size_t> gLargestAllocation{0};

// This runs inside the allocator, so it must not allocate: that would call the hook again.
void NoteAllocation(const volatile void*, std::size_t size)
{
    std::size_t seen = gLargestAllocation.load();
    // A failed exchange reloads `seen`, so the loop ends once another thread has stored something
    // as large. With size 300 and `seen` 100, a concurrent 500 makes the exchange fail, and 300 >
    // 500 then stops it.
    while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size))
    {
    }
}

// Hooks are installed as a pair; releases do not matter for a maximum.
void NoteRelease(const volatile void*) {}

bool WatchAllocations()
{
    // The weak symbol is null without the sanitizer, so its address is tested before the call. The
    // static makes the installation happen once, however often the function is asked.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                  __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteRelease) != 0;
    return installed;
}
} // namespace

TEST(PresetRecords, OrderDecidesByTheFirstDifferingField)
{
    // Each case makes the second preset larger in one field while the fields compared earlier
    // are equal; an earlier field must win over every later one.
    const std::vector<std::pair<const char*, std::function<void(PresetDataId&, PresetDataId&)>>> cases = {
        {"factory", [](auto& a, auto& b) { a.factory = false, b.factory = true, a.instrument = 9; }},
        {"instrument", [](auto& a, auto& b) { a.instrument = 1, b.instrument = 2, a.pack = "z"; }},
        {"pack", [](auto& a, auto& b) { a.pack = "A", b.pack = "B", a.soundDesigner = "z"; }},
        {"sound designer", [](auto& a, auto& b) { a.soundDesigner = "A", b.soundDesigner = "a", a.type = "z"; }},
        {"type", [](auto& a, auto& b) { a.type = "Bass", b.type = "Keys", a.name = "z"; }},
        {"name", [](auto& a, auto& b) { a.name = "A", b.name = "B", a.favourite = true; }},
        {"favourite", [](auto& a, auto& b) { b.favourite = true, a.characteristics = {"z"}; }},
        {"characteristics",
         [](auto& a, auto& b) {
             // A list that is the beginning of another is the smaller one, so {"a"} comes before
             // {"a", "b"} despite the larger comment in the first preset.
             a.characteristics = {"a"}, b.characteristics = {"a", "b"}, a.comment = "z";
         }},
        {"comment", [](auto& a, auto& b) { a.comment = "a", b.comment = "b", a.timeStamp = 9; }},
        {"time stamp", [](auto& a, auto& b) { a.timeStamp = 1, b.timeStamp = 2, a.instrumentVersion = "z"; }},
        {"instrument version", [](auto& a, auto& b) { a.instrumentVersion = "1", b.instrumentVersion = "2"; }},
    };
    for (const auto& [field, change] : cases)
    {
        PresetData a;
        PresetData b;
        change(a.id, b.id);
        // Both directions are checked, because an operator that answers true both ways would break
        // sorted containers.
        EXPECT_TRUE(a < b) << field;
        EXPECT_FALSE(b < a) << field;
    }
    // Equal presets must not be less than each other, as a strict ordering requires.
    EXPECT_FALSE(PresetData() < PresetData());
}

TEST(PresetRecords, EqualityToleratesTinyValueDifferencesOnly)
{
    nrv::test::CapturedLogLines log("preset info\n");
    PresetData base;
    base.id.name = "N";
    base.values = {{"cut", 0.25f}, {"res", 1.0f}};
    base.texts = {{"wave", "saw"}};
    base.children.resize(2);
    base.grandchildren.resize(1);

    // The tolerance lies between 0.000005 and 0.00002 and covers values alone. An added value of 0
    // still counts as a difference, and so does the spare byte. A NaN must come out unequal,
    // although each ordered comparison with it is false and a plain "difference too large" test
    // would let it pass.
    const std::vector<std::tuple<const char*, std::function<void(PresetData&)>, bool>> cases = {
        {"value within tolerance", [](PresetData& p) { p.values["cut"] += 0.000005f; }, true},
        {"value beyond tolerance", [](PresetData& p) { p.values["cut"] += 0.00002f; }, false},
        {"other key", [](PresetData& p) { p.values.erase("res"), p.values["rez"] = 1.0f; }, false},
        {"extra value", [](PresetData& p) { p.values["x"] = 0.0f; }, false},
        {"text", [](PresetData& p) { p.texts["wave"] = "sine"; }, false},
        {"child", [](PresetData& p) { p.children[1].pack = "P"; }, false},
        {"grandchildren", [](PresetData& p) { p.grandchildren[0].resize(1); }, false},
        {"spare byte", [](PresetData& p) { p.id.spare3 = 1; }, false},
        {"mode", [](PresetData& p) { p.id.mode = 1; }, false},
        {"not a number", [](PresetData& p) { p.values["cut"] = std::nanf(""); }, false},
    };
    for (const auto& [label, change, equal] : cases)
    {
        PresetData other = base;
        change(other);
        // Equality is asked both ways so that an extra key is noticed whichever side holds it.
        EXPECT_EQ(base == other, equal) << label;
        EXPECT_EQ(other == base, equal) << label;
    }
    // The reversed comparison logs the two sides swapped, so this exact text appears once. Entries
    // are compared pairwise in key order, which is why "res" is set against "rez" below.
    EXPECT_EQ(log.Count("Preset are different cut : 0.25 =/= cut : 0.25002"), 1);
    EXPECT_EQ(log.Count("Preset are different res : 1 =/= rez : 1"), 1);
}

TEST(PresetRecords, TextsOfAMultiAndItsChildren)
{
    PresetData multi;
    multi.id.name = "Stack";
    multi.id.soundDesigner = "Ann";
    multi.id.pack = "Live";
    multi.id.instrument = kMultiHostInstrument;
    multi.id.type = "_Multis_";
    multi.id.mode = 1;
    multi.id.characteristics = {"wide", "dark"};
    multi.id.factory = true;
    multi.children.resize(2);
    multi.children[0].name = "Low";
    multi.children[0].instrument = 3;
    multi.children[1].instrument = -1; // as a damaged file can hold

    // Instrument and mode are printed by name, not by number.
    EXPECT_EQ(multi.ToString(),
              "p : Stack sd : Ann pk : Live i : Velmora Host t : _Multis_ m : Multi c : [wide, dark] (Factory)");
    // Each child gets its own line. Instrument -1 prints as an empty name instead of reading
    // outside the table, and an unset type prints as "Unknown".
    EXPECT_EQ(multi.ToStringWithChildren(),
              multi.ToString() + "\n Single - p : Low sd :  pk :  i : Basalt t : Unknown m : Single c : [] (User)" +
                  "\n Single - p :  sd :  pk :  i :  t : Unknown m : Single c : [] (User)");
}

TEST(PresetRecords, InstrumentLookups)
{
    struct Case
    {
        int index;
        const char* id;
        const char* name;
        int version;
        const char* fullName;
        int slots;
        bool code;
    };
    // Index 0 and indices outside the table give empty texts and zeros. The full name cannot be
    // built from name and version alone: Aurora ends in "V3", Patchwork with version 1 in a bare
    // "V", and Velmora Stage has no suffix.
    const Case cases[] = {
        {-1, "", "", 0, "", 0, false},
        {0, "", "", 0, "", 0, false},
        {1, "VMHST", "Velmora Host", 2, "Velmora Host 2", 2, false},
        {2, "VMAUR", "Aurora", 3, "Aurora V3", 0, true},
        {4, "VMPAT", "Patchwork", 1, "Patchwork V", 0, true},
        {10, "VMUTL", "Utility Rack", 1, "Utility Rack V", 0, false},
        {13, "VMVOX", "Vox Ensemble", 3, "Vox Ensemble V3", 12, true},
        {19, "VMSTG", "Velmora Stage", 1, "Velmora Stage", 0, false},
        {20, "", "", 0, "", 0, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetInstrumentId(c.index), c.id) << c.index;
        EXPECT_EQ(GetInstrumentName(c.index), c.name) << c.index;
        EXPECT_EQ(GetInstrumentVersionNumber(c.index), c.version) << c.index;
        EXPECT_EQ(GetInstrumentVersion(c.index), std::to_string(c.version)) << c.index;
        EXPECT_EQ(GetInstrumentFullName(c.index), c.fullName) << c.index;
        EXPECT_EQ(GetSlotCount(c.index), c.slots) << c.index;
        EXPECT_EQ(CheckInstrumentCode(c.index), c.code) << c.index;
        // Rows outside the table have no name to look up, so the way back from name to index is
        // checked for real instruments.
        if (c.index > 0 && c.index < kInstrumentCount)
        {
            EXPECT_EQ(GetInstrumentIndex(c.name), c.index);
            EXPECT_EQ(FindInstrumentByName(c.fullName), c.index);
        }
    }
    EXPECT_EQ(GetInstrumentIndex("Nothing"), 0);
    // This lookup wants the full name, "Aurora V3"; the short one finds nothing and gives 0.
    EXPECT_EQ(FindInstrumentByName("Aurora"), 0);
    EXPECT_EQ(GetMultiTypeName(), "MULTI");
    EXPECT_EQ(GetModeName(0), "Single");
    // Mode 2 is named like mode 1.
    EXPECT_EQ(GetModeName(2), "Multi");
}

TEST(PresetRecords, ArchivesCarryHeaderVersionTenAndReadBack)
{
    IPresetManager::SPresetState state;
    state.preset.id.name = "N";
    state.preset.id.characteristics = {"a"};
    state.preset.children.resize(1);
    state.preset.grandchildren = {{PresetDataId()}};
    state.preset.values["v"] = 0.125f;
    state.modified = true;
    // The signature is preceded by its length, 22, and strings follow the same pattern, so the
    // name appears as "1 N". Searching backwards from position 0 can match at the start alone,
    // which makes the check below a prefix test.
    const std::string text = WritePresetArchive(state);
    // State version 0, then the preset of version 3 and its identity of version 3.
    EXPECT_EQ(text.rfind("22 serialization::archive 10 0 0 0 3 0 3 1 N ", 0), 0u) << text;
    IPresetManager::SPresetState read;
    ReadPresetArchive(text, read);
    EXPECT_TRUE(read.preset == state.preset);
    EXPECT_TRUE(read.modified);

    PresetDataFactoryModified info;
    info.value = true;
    // Here the whole text is compared, including the closing newline: version 3, then the flag as
    // 1.
    EXPECT_EQ(WritePresetArchive(info), "22 serialization::archive 10 0 3 1\n");
}

TEST(PresetRecords, ACollectionCountTakesNoMemoryBeforeItsElementsAreRead)
{
    // Without the hook the recorded maximum would stay 0, and the final comparison would pass
    // without testing anything.
    if (!WatchAllocations())
        GTEST_SKIP() << "needs the address sanitizer's allocation hook";
    // A multi whose child count claims as many children as there are bytes left, all blanks: the
    // count passes the bytes-left check, yet not one child can be read.
    PresetData preset;
    preset.children.resize(1);
    preset.children[0].name = "Child";
    const std::string written = WritePresetArchive(preset);
    // The count, the element version, then the child's name.
    const std::size_t at = written.find(" 1 3 5 Child ");
    ASSERT_NE(at, std::string::npos) << written;
    constexpr std::size_t kCount = 200000;
    const std::string text = written.substr(0, at) + " " + std::to_string(kCount) + " 3 " + std::string(kCount, ' ');
    // Reset after the text has been built, so that its own allocations do not count.
    gLargestAllocation.store(0);
    PresetData read;
    // Reading the first child skips the blanks and runs into the end of the text, which ends in an
    // archive exception.
    EXPECT_THROW(ReadPresetArchive(text, read), boost::archive::archive_exception);
    // The stream holds one copy of the text; children would take a few hundred bytes each.
    EXPECT_LT(gLargestAllocation.load(), 2 * text.size());
}
