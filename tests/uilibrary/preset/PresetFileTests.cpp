/*
 * Exercises preset files on a real disk: stored archives are loaded, saved, moved, converted and
 * damaged below a data root, and the outcome is checked as parsed presets, raw text, folder
 * listings and log counts. Helpers copy fixtures into place or build a sample preset in memory.
 * The place matters, because a loaded preset takes its name and pack from its path. Listings of
 * the whole root name exact files, so they hold only when a test starts with an empty root. Hooks
 * that disturb a save stay set until cleared, so tests clear them before checking.
 */
#include "uilibrary/preset/PresetArchive.h"
#include "uilibrary/preset/PresetFiles.h"

#include "app/core/Resources.h"
#include "platform/AtomicFile.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace Velmora::JuceVelmoraLib;
namespace fs = std::filesystem;

namespace
{
std::string Root()
{
    return nrv::test::DataRoot().getFullPathName().toStdString();
}

std::string Fixture(const std::string& name)
{
    return std::string(NRV_UI_FIXTURES_DIR) + "/presets/" + name;
}

std::string ReadText(const std::string& path)
{
    return nrv::test::ReadFile(juce::File(path));
}

// Copies a fixture to root/<pack>/<name>, where its stored identity belongs.
std::string PlaceFixture(const std::string& fixture, const std::string& pack, const std::string& name)
{
    const std::string path = Root() + "/" + pack + "/" + name;
    nrv::test::WriteFile(juce::File(path), ReadText(Fixture(fixture)));
    return path;
}

// Walks the tree through the error_code overload, so a folder that does not exist gives an empty
// list rather than an exception. Sorting is needed because directory order is unspecified while
// callers compare whole vectors.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

// Fills enough fields for a round trip to notice a lost one. The floats 0.25 and 1.0 are exact in
// binary, so an equality check after writing and reading is fair, and 0.25 has a predictable text
// form that the save check test searches for.
PresetData SamplePreset(const std::string& name, const std::string& pack)
{
    PresetData preset;
    preset.id.name = name;
    preset.id.pack = pack;
    preset.id.instrument = 2;
    preset.id.characteristics = {"warm"};
    preset.id.spare1 = 3;
    preset.id.mode = 1;
    preset.values = {{"cut", 0.25f}, {"res", 1.0f}};
    preset.texts = {{"wave", "saw"}};
    preset.children.resize(2);
    preset.children[0].name = "Kid";
    // The outer list runs parallel to the two children: the first has no grandchildren, the second
    // has one default identity, so both an empty and a filled inner list are written.
    preset.grandchildren = {{}, {PresetDataId()}};
    return preset;
}
} // namespace

// The oldest format gets its own block because its fixture holds other content; the three later
// ones share their expectations and differ only in the columns of the case table.
TEST(PresetFiles, EveryStoredVersionLoads)
{
    const std::string v0 = PlaceFixture("PresetV0", "Factory", "Old");
    PresetData old;
    ASSERT_TRUE(LoadPresetFile(v0, old, true));
    EXPECT_EQ(old.id.pack, "Factory"); // from the factory flag
    EXPECT_EQ(old.id.soundDesigner, "Bob");
    EXPECT_EQ(old.id.type, "Bass");
    EXPECT_EQ(std::make_tuple(old.id.spare1, old.id.spare2, old.id.spare3), std::make_tuple(5, 4, 6));
    EXPECT_EQ(old.id.mode, 1); // 3 stored
    EXPECT_EQ(old.values, (std::map<std::string, float>{{"a", 0.5f}, {"vol", 0.75f}}));
    // A value that does not fit a float stays text: 1e50 is far above the float maximum of about
    // 3.4e38, so it is expected here beside "abc" and not among the values.
    EXPECT_EQ(old.texts, (std::map<std::string, std::string>{{"b", "abc"}, {"c", "1e50"}}));

    // Holds what changes between versions. Version 1 is expected to give zeros, version 2 brings 7
    // and 1 for the spare field and the mode, and version 3 adds the factory flag and one list of
    // grandchildren.
    struct Case
    {
        const char* fixture;
        int spare1;
        int mode;
        bool factory;
        std::size_t grandchildren;
    };
    for (const Case& c :
         {Case{"PresetV1", 0, 0, false, 0}, Case{"PresetV2", 7, 1, false, 0}, Case{"PresetV3", 7, 1, true, 1}})
    {
        // Each pass overwrites the same Winds/Brass file, so the path gives all three versions the
        // same name and pack.
        const std::string path = PlaceFixture(c.fixture, "Winds", "Brass");
        PresetData preset;
        ASSERT_TRUE(LoadPresetFile(path, preset, true)) << c.fixture;
        EXPECT_EQ(preset.id.instrument, 2) << c.fixture;
        EXPECT_EQ(preset.id.characteristics, (std::vector<std::string>{"warm", "bright"})) << c.fixture;
        EXPECT_EQ(preset.id.comment, "nice") << c.fixture;
        EXPECT_EQ(preset.id.timeStamp, 1700000000u) << c.fixture;
        EXPECT_EQ(preset.id.instrumentVersion, "2.1.0") << c.fixture;
        EXPECT_EQ(preset.id.spare1, c.spare1) << c.fixture;
        EXPECT_EQ(preset.id.mode, c.mode) << c.fixture;
        EXPECT_EQ(preset.id.factory, c.factory) << c.fixture;
        // Asserted rather than expected, since the next check indexes the first child and would
        // read past the end of an empty vector.
        ASSERT_EQ(preset.children.size(), 1u) << c.fixture;
        EXPECT_EQ(preset.children[0].instrument, 4) << c.fixture;
        EXPECT_EQ(preset.grandchildren.size(), c.grandchildren) << c.fixture;
        EXPECT_EQ(preset.values, (std::map<std::string, float>{{"cut", 0.25f}, {"res", 1.0f}})) << c.fixture;
        EXPECT_EQ(preset.texts.at("wave"), "saw") << c.fixture;

        // The identity alone, as indexing reads it, matches the whole read.
        PresetDataId id;
        ASSERT_TRUE(ReadPresetData(path, id)) << c.fixture;
        EXPECT_EQ(id, preset.id) << c.fixture;
    }
    PresetDataId oldId;
    ASSERT_TRUE(ReadPresetData(v0, oldId));
    EXPECT_EQ(oldId, old.id);
}

// Follows one flag through three sources: the preset's own archive while no side file exists, then
// the side file, which wins over the archive for both the full and the identity read, and last a
// side file written by the code itself.
TEST(PresetFiles, FactoryFavouriteComesFromTheSideFileWhenThereIsOne)
{
    const std::string path = PlaceFixture("PresetV3", "Aurora V3/Factory/Winds", "Brass"); // not favourite
    PresetData preset;
    ASSERT_TRUE(LoadPresetFile(path, preset, false));
    EXPECT_FALSE(preset.id.favourite);

    const std::string info = GetPresetInfoPath(path);
    // The side file sits in a FactoryEdit folder put in front of the last four path elements, here
    // "Aurora V3", "Factory", "Winds" and "Brass", with .info added to the name.
    EXPECT_EQ(info, Root() + "/FactoryEdit/Aurora V3/Factory/Winds/Brass.info");
    nrv::test::WriteFile(juce::File(info), ReadText(Fixture("Brass.info")));
    ASSERT_TRUE(LoadPresetFile(path, preset, false));
    EXPECT_TRUE(preset.id.favourite);
    PresetDataId id;
    ASSERT_TRUE(ReadPresetData(path, id));
    EXPECT_TRUE(id.favourite);

    id.favourite = false;
    ASSERT_TRUE(SavePresetInfo(path, id));
    // The leading 22 is the length of the text "serialization::archive". The last 0 is the
    // favourite flag, cleared just before the save.
    EXPECT_EQ(ReadText(info), "22 serialization::archive 10 0 3 0\n");
    // Set to the opposite of what was stored, so the check below passes only if the load really
    // overwrites the field.
    id.favourite = true;
    ASSERT_TRUE(LoadPresetInfo(path, id));
    EXPECT_FALSE(id.favourite);
}

TEST(PresetFiles, PathsOfPresetsAndSideFiles)
{
    PresetDataId id;
    id.name = "Brass";
    id.pack = "Winds";
    // The factory flag chooses between the User and Factory folders. The second call, with a base
    // ending in a slash, must not produce a double slash.
    EXPECT_EQ(id.GetFilePath("/base/Aurora V3"), "/base/Aurora V3/User/Winds/Brass");
    id.factory = true;
    EXPECT_EQ(id.GetFilePath("/base/"), "/base/Factory/Winds/Brass");
    EXPECT_EQ(GetPresetInfoPath("/root/A/B/C/F"), "/root/FactoryEdit/A/B/C/F.info");
    // Three elements are too few, as the rule needs four, so the answer is an empty path.
    EXPECT_EQ(GetPresetInfoPath("B/C/F"), "");

    nrv::test::CapturedLogLines log("description info\n");
    const std::string root = Root();
    EXPECT_EQ(GetPresetsFolder(), root + "/Velmora/Presets");
    EXPECT_EQ(log.Count("[CONF] Presets located on " + root + "/Velmora/Presets"), 1);

    // Without a program-data folder the presets live beside the resources.
    CSingleton<Velmora::Resources>::GetInstance()->AddNewResourcesPath(root + "/res/");
    ::setenv("NORVANE_DATA_ROOT", (root + "/missing").c_str(), 1);
    // Kept in a local so that the environment variable is set back to the root before the checks.
    const std::string fallback = GetPresetsFolder();
    ::setenv("NORVANE_DATA_ROOT", root.c_str(), 1);
    EXPECT_EQ(fallback, root + "/res/preset");
    // Nothing in this test makes the folder itself, so it has to come into being through the calls
    // above.
    EXPECT_TRUE(fs::is_directory(fallback));
}

TEST(PresetFiles, SaveWritesVersionThreeAndReadsBackEqual)
{
    nrv::test::CapturedLogLines log("preset info\n");
    const PresetData preset = SamplePreset("Lead 1", "Mine");
    const std::string path = preset.id.GetFilePath(Root());
    ASSERT_TRUE(SavePresetFile(path, preset));
    // Calling rfind with position 0 is a starts-with test. Strings are stored behind their length,
    // which is why 6 precedes "Lead 1" and 4 precedes "Mine"; the name can therefore contain a
    // space.
    EXPECT_EQ(ReadText(path).rfind("22 serialization::archive 10 0 3 0 3 6 Lead 1 4 Mine ", 0), 0u);
    EXPECT_EQ(log.Count("The file exist but will be erased "), 0);
    PresetData read;
    ASSERT_TRUE(LoadPresetFile(path, read, true));
    EXPECT_TRUE(read == preset);
    EXPECT_EQ(log.Count("+ preset Lead 1 in bank Mine from file " + path), 1);

    ASSERT_TRUE(SavePresetFile(path, preset));
    EXPECT_EQ(log.Count("The file exist but will be erased " + path), 1);
    // Two saves leave a single preset file, which also shows that no temporary file stays behind.
    // The log.conf entry is not a preset.
    EXPECT_EQ(FilesBelow(Root()), (std::vector<std::string>{"User/Mine/Lead 1", "log.conf"}));
}

// A save checks the text it is about to keep, and the filter alters that text first. The sample's
// 0.25 becomes 0.250005, off by 0.000005 and accepted, or 0.2501, off by 0.0001 and refused.
TEST(PresetFiles, SaveCheckAcceptsTinyDifferencesAndKeepsTheOldFileOtherwise)
{
    struct Case
    {
        const char* writtenAs;
        bool saved;
    };
    for (const Case& c : {Case{"2.500050000e-01", true}, Case{"2.501000000e-01", false}})
    {
        nrv::test::CapturedLogLines log("preset info\n");
        const std::string path = Root() + "/User/Mine/Lead";
        nrv::test::WriteFile(juce::File(path), "old bytes");
        // The 15 is the length of "2.500000000e-01". If that text were absent, find would return
        // npos and replace would throw, so the sample value and its printed form must stay in
        // step.
        SetPresetSaveCheckFilterForTesting([&](std::string& text)
                                           { text.replace(text.find("2.500000000e-01"), 15, c.writtenAs); });
        const bool saved = SavePresetFile(path, SamplePreset("Lead", "Mine"));
        // The lambda refers to this pass's case and must be gone before the pass ends, or a later
        // save would call it with a dangling reference.
        SetPresetSaveCheckFilterForTesting(nullptr);
        EXPECT_EQ(saved, c.saved) << c.writtenAs;
        EXPECT_EQ(log.Count("error while writing preset p : Lead sd :  pk : Mine"), c.saved ? 0 : 1);
        // Compares two truth values: the old bytes must survive exactly when the save was refused.
        EXPECT_EQ(ReadText(path) == "old bytes", !c.saved) << c.writtenAs;
    }
}

// Breaks the replacement at its two stages, writing the new data and renaming it over the target.
// In both cases the caller sees false and the old content stays whole.
TEST(PresetFiles, FailedWriteOrRenameLeavesTheOldFile)
{
    for (const auto fault : {nrv::platform::AtomicWriteFault::Write, nrv::platform::AtomicWriteFault::Rename})
    {
        nrv::test::CapturedLogLines log("preset info\n");
        const std::string path = Root() + "/User/Mine/Lead";
        nrv::test::WriteFile(juce::File(path), "old bytes");
        nrv::platform::SetAtomicWriteFaultForTesting(fault);
        const bool saved = SavePresetFile(path, SamplePreset("Lead", "Mine"));
        nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadText(path), "old bytes");
        // Only the User folder is listed, so the log file does not appear; a leftover temporary
        // file beside the preset would make this fail.
        EXPECT_EQ(FilesBelow(Root() + "/User"), std::vector<std::string>{"Mine/Lead"});
        EXPECT_EQ(log.Count("Failed to write data to " + path), 1);
    }
}

TEST(PresetFiles, UnsafeNamesAndPacksAreRefused)
{
    nrv::test::CapturedLogLines log("preset info\n");
    for (const std::string& bad : std::vector<std::string>{".", "..", "a/b", "a\\b", "", "a\nb"})
    {
        for (const bool inPack : {false, true})
        {
            PresetData preset = SamplePreset("Lead", "Mine");
            (inPack ? preset.id.pack : preset.id.name) = bad;
            // The target path is harmless on purpose: the refusal must come from the name or pack
            // inside the preset, not from the path argument.
            EXPECT_FALSE(SavePresetFile(Root() + "/User/x/y", preset)) << bad;
            EXPECT_FALSE(CheckPresetPathElements(preset.id, Root())) << bad;
        }
    }
    // Six bad strings, each tried as name and as pack, each refused by two calls: 6 * 2 * 2 = 24
    // lines.
    EXPECT_EQ(log.Count("preset name or pack can not be a file name : "), 24);
    EXPECT_EQ(FilesBelow(Root()), std::vector<std::string>{"log.conf"});
    EXPECT_TRUE(IsSafePresetPathElement("Brass & Co. (v2) 'x' é"));
}

// Moving a file on disk leaves its bytes saying Lead in Mine. The load must report Solo in Other,
// as the path does, and a second load with the flag off must agree, with the values unharmed.
TEST(PresetFiles, ARenamedFileTakesItsNewPlace)
{
    const PresetData preset = SamplePreset("Lead", "Mine");
    ASSERT_TRUE(SavePresetFile(preset.id.GetFilePath(Root()), preset));
    const std::string moved = Root() + "/User/Other/Solo";
    // A rename does not create missing folders, so the new parent has to exist first.
    fs::create_directories(fs::path(moved).parent_path());
    fs::rename(preset.id.GetFilePath(Root()), moved);

    PresetData loaded;
    ASSERT_TRUE(LoadPresetFile(moved, loaded, true));
    EXPECT_EQ(std::make_pair(loaded.id.name, loaded.id.pack),
              std::make_pair(std::string("Solo"), std::string("Other")));
    PresetData stored;
    ASSERT_TRUE(LoadPresetFile(moved, stored, false));
    EXPECT_EQ(std::make_pair(stored.id.name, stored.id.pack),
              std::make_pair(std::string("Solo"), std::string("Other")));
    EXPECT_EQ(stored.values, preset.values);
}

TEST(PresetFiles, IndexingOffTheMessageThreadLeavesTheRewriteToTheMessageThread)
{
    const PresetData preset = SamplePreset("Lead", "Mine");
    const std::string moved = Root() + "/User/Other/Solo";
    // Saving writes the identity it is given, even to a path that disagrees with it. That mismatch
    // is what the reader must notice.
    ASSERT_TRUE(SavePresetFile(moved, SamplePreset("Lead", "Mine")));
    const std::string before = ReadText(moved);

    PresetDataId id;
    bool read = false;
    std::thread indexer([&] { read = ReadPresetData(moved, id); });
    // Joining makes it safe to read the two variables the thread wrote. No messages have been
    // pumped yet, so the file must still hold its old text although the identity already follows
    // the path.
    indexer.join();
    ASSERT_TRUE(read);
    EXPECT_EQ(std::make_pair(id.name, id.pack), std::make_pair(std::string("Solo"), std::string("Other")));
    EXPECT_EQ(ReadText(moved), before);

    // The rewrite waits in the message queue; pumping lets it run until the text on disk differs.
    ASSERT_TRUE(nrv::test::PumpUntil([&] { return ReadText(moved) != before; }));
    PresetData stored;
    ASSERT_TRUE(LoadPresetFile(moved, stored, false));
    EXPECT_EQ(std::make_pair(stored.id.name, stored.id.pack),
              std::make_pair(std::string("Solo"), std::string("Other")));
}

TEST(PresetFiles, ConvertingAFolderMapsEachFieldOnce)
{
    nrv::test::CapturedLogLines log("preset info\ncommon info\n");
    const std::string source = Root() + "/Old/src";
    struct Case
    {
        const char* name;
        const char* type;
        const char* convertedType;
    };
    // "Keybaords" maps to "Keyboards", which is itself a key mapping to "Keys". One must stop at
    // "Keyboards", since running the map again over its own result would give "Keys". Pad shows a
    // type that comes out unchanged.
    const Case cases[] = {{"One", "Keybaords", "Keyboards"}, {"Two", "Keyboards", "Keys"}, {"Three", "Pad", "Pad"}};
    for (const Case& c : cases)
    {
        PresetData preset = SamplePreset(c.name, "src");
        preset.id.type = c.type;
        // One child names the mapped pack and follows it to the new one; the other names a pack
        // outside the map and keeps it.
        preset.children[0].pack = "src";
        preset.children[1].pack = "kept";
        ASSERT_TRUE(SavePresetFile(source + "/" + c.name, preset));
    }
    // An archive cut off after its first numbers, and a subfolder beside it, must not stop the
    // conversion of the three good presets.
    nrv::test::WriteFile(juce::File(source + "/Broken"), "22 serialization::archive 10 0 3");
    fs::create_directories(source + "/sub");

    ConvertPresetFolder(source, GetPresetTypeMap(), {{"src", "Converted"}});

    for (const Case& c : cases)
    {
        PresetData converted;
        ASSERT_TRUE(LoadPresetFile(Root() + "/Old/Factory/Converted/" + c.name, converted, false)) << c.name;
        EXPECT_EQ(converted.id.type, c.convertedType) << c.name;
        EXPECT_TRUE(converted.id.factory);
        EXPECT_TRUE(converted.children[0].factory && converted.children[1].factory);
        EXPECT_EQ(converted.children[0].pack, "Converted");
        EXPECT_EQ(converted.children[1].pack, "kept");
    }
    EXPECT_EQ(log.Count("Convert file p : One sd :  pk : src i : Aurora t : Keybaords m : Multi c : [warm] (User) to  "
                        "p : One sd :  pk : Converted i : Aurora t : Keyboards m : Multi c : [warm] (Factory)"),
              1);
    EXPECT_EQ(log.Count("Invalid preset : could not read data src Broken"), 1);

    // A pack mapped to nothing or out of the folder is not written.
    ConvertPresetFolder(source, {}, {{"src", ""}});
    EXPECT_EQ(log.Count("can not save a preset that has no pack nor preset name : p : One"), 1);
    ConvertPresetFolder(source, {}, {{"src", ".."}});
    EXPECT_EQ(log.Count("preset name or pack can not be a file name : p : One"), 1);
    // The three files come from the first conversion; neither refused run added one.
    EXPECT_EQ(FilesBelow(Root() + "/Old/Factory").size(), 3u);
}

TEST(PresetFiles, HostileArchivesEndInFalse)
{
    nrv::test::CapturedLogLines log("preset info\n");
    const std::string head = "22 serialization::archive 10 ";
    // A complete, valid identity for name N in pack P, matching the path used below, so cases that
    // append damage after it still have a readable first part.
    const std::string identity = "0 3 0 3 1 N 1 P 0 0  7 Unknown 0 0 0 0 0 0 0  0 0  0 0 0 0 ";
    struct Case
    {
        const char* label;
        std::string text;
        bool identityReadable;
    };
    // Absurd counts, such as 4000000000 characteristics or 18446744073709551615 grandchildren,
    // which is the largest 64-bit number, must end as a failed read. The last column tells whether
    // the damage comes after the identity.
    const std::vector<Case> cases = {
        {"empty", "", false},
        {"not an archive", "hello world", false},
        {"newer library", "22 serialization::archive 99 " + identity, false},
        {"newer preset", head + "0 4 0 3 1 N", false},
        {"newer identity", head + "0 3 0 9 1 N 1 P", false},
        {"huge name", head + "0 3 0 3 99999999999 N", false},
        {"negative name", head + "0 3 0 3 -1 N", false},
        {"huge characteristics", head + "0 3 0 3 1 N 1 P 0 0  7 Unknown 0 0 4000000000 0 1 x", false},
        {"bad truth value", head + "0 3 0 3 1 N 1 P 0 0  7 Unknown 0 0 0 0 7", false},
        {"truncated", head + "0 3 0 3 1 N 1 P 0 0  7 Unk", false},
        {"negative children", head + identity + "0 0 -1 3", true},
        {"huge grandchildren", head + identity + "0 0 0 3 0 0 18446744073709551615 0", true},
        {"huge value key", head + identity + "0 0 0 3 0 0 0 0 0 0 1 0 0 0 2000000000 x", true},
    };
    for (const Case& c : cases)
    {
        const std::string path = Root() + "/User/P/N";
        nrv::test::WriteFile(juce::File(path), c.text);
        PresetData preset;
        // A marker value: a failed load must leave the caller's preset as it was, not half filled.
        preset.id.name = "untouched";
        EXPECT_FALSE(LoadPresetFile(path, preset, true)) << c.label;
        EXPECT_EQ(preset.id.name, "untouched") << c.label;
        PresetDataId id;
        EXPECT_EQ(ReadPresetData(path, id), c.identityReadable) << c.label;
    }
    // In ten cases both reads fail and log a line each; in the last three only the full load does:
    // 10 * 2 + 3 = 23.
    EXPECT_EQ(log.Count("Invalid preset : could not read data P N"), 10 * 2 + 3);
}
