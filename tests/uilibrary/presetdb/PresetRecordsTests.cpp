/*
 * Drives the preset database controller against a database file below the test data root and
 * checks the outcome in three ways: the returned values, the rows read straight from the file, and
 * the captured log lines. Seeded pairs a controller with its database path, and Library adds three
 * presets chosen so that mode, pack, type and instrument conditions each pick a different set.
 * Presets become files only where a test needs one; the lookups work on paths with nothing behind
 * them. Helpers that change process-wide state, such as the clock, the working folder or the write
 * fault, put it back afterwards, because the tests share one process.
 */
#include "uilibrary/presetdb/PresetBrowserController.h"

#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"
#include "tests/uilibrary/presetdb/PresetDbTestSupport.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/PresetFiles.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <filesystem>
#include <functional>
#include <memory>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::CapturedLogLines;
using nrv::test::CaptureStdout;
using nrv::test::Direct;
using nrv::test::PathIn;
namespace fs = std::filesystem;

namespace
{
// The source counts ten-millionths of a second: 1700000000 * 10000000 here comes back as
// 1700000000 in the stored row times. The 64-bit operand keeps the product from overflowing an
// int.
std::int64_t RecordsClock()
{
    return std::int64_t{1700000000} * 10000000;
}

// The clock of the time stamps, fixed while it lives.
struct FixedTime
{
    FixedTime() { nrv::platform::SetSystemTimeSource(&RecordsClock); }
    // The source is process-wide, so it is withdrawn at scope end and later tests do not run on
    // the fixed time.
    ~FixedTime() { nrv::platform::SetSystemTimeSource(nullptr); }
};

// Changes the process-wide current folder for one scope. The old folder is read in the initializer
// list, before the body changes it, and the destructor goes back to it even when the scope is left
// by a return.
struct WorkingFolder
{
    explicit WorkingFolder(const fs::path& folder)
        : mOld(fs::current_path())
    {
        fs::current_path(folder);
    }
    ~WorkingFolder() { fs::current_path(mOld); }

private:
    fs::path mOld;
};

std::string PresetRoot()
{
    // The last component "x" only gives parent_path something to strip; the result is the presets
    // folder itself.
    return fs::path(PathIn("presets/x")).parent_path().string();
}

// The defaults are part of many expected results: type "Bass", designer "Ann", instrument 3 and
// the user side of the factory flag. Changing one here changes the name lists and keys that the
// tests compare.
PresetDataId Identity(const std::string& name, const std::string& pack, int instrument = 3, bool factory = false)
{
    PresetDataId id;
    id.name = name;
    id.pack = pack;
    id.instrument = instrument;
    id.factory = factory;
    id.type = "Bass";
    id.soundDesigner = "Ann";
    return id;
}

// A real preset file below the data root; answers its path.
std::string WritePreset(const PresetDataId& id)
{
    PresetData preset;
    preset.id = id;
    preset.values = {{"Cut", 0.5f}};
    // The path is derived from the identity, so two presets need a different identity to get a
    // file each. A failed save is reported but does not end the test, and the path is returned all
    // the same.
    const std::string path = id.GetFilePath(PresetRoot());
    EXPECT_TRUE(SavePresetFile(path, preset));
    return path;
}

std::string Canonical(const std::string& path)
{
    // Resolves dots and links as the stored path is expected to have them. The file has to exist,
    // since fs::canonical throws otherwise.
    return fs::canonical(path).string();
}

// A controller on a fresh database below the data root.
struct Seeded
{
    explicit Seeded(const std::vector<std::string>& hosts = {})
        : path(PathIn("presets/preset.db"))
        , controller(path, hosts, "", false, false)
    {
    }
    // Reads past the controller, through its own access to the file. Columns and rows are all
    // joined with "|", so "1|0|2|1" from a two-column query means the rows (1, 0) and (2, 1).
    std::string Texts(const std::string& sql) { return Direct(path).Texts(sql); }

    // Declaration order matters: members are built top to bottom, so output is already captured
    // when the controller opens the database, and path is ready when the controller is built from
    // it. Destruction runs the other way, with the capture ending last.
    CaptureStdout quiet;
    std::string path;
    PresetBrowserController controller;
};

// Forwards to the preset framework, counting, and lets a test fail chosen calls.
struct CountingFiles : PresetFileRoutines
{
    bool LoadPresetFile(const std::string& path, PresetData& preset, bool fixIdentity) override
    {
        // Counted before forwarding, so a load that fails counts as well.
        ++loads;
        return PresetFileRoutines::LoadPresetFile(path, preset, fixIdentity);
    }
    bool SavePresetFile(const std::string& path, const PresetData& preset) override
    {
        ++saves;
        // An empty failSave means no call is to fail; testing it first keeps the empty
        // std::function from being called, which would throw.
        const bool fail = failSave && failSave(path);
        if (fail)
            nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::Rename);
        const bool saved = PresetFileRoutines::SavePresetFile(path, preset);
        // The fault is process-wide, so it is cleared after each save, and only the chosen path is
        // hit.
        nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);
        return saved;
    }
    bool SavePresetInfo(const std::string& path, const PresetDataId& id) override
    {
        ++infos;
        return PresetFileRoutines::SavePresetInfo(path, id);
    }

    // Gets the path about to be saved and answers true if that save has to fail.
    std::function<bool(const std::string&)> failSave;
    int loads = 0;
    int saves = 0;
    int infos = 0;
};
} // namespace

// The time is chosen in three steps: a nonzero argument wins, a 0 falls back to the file's
// modification time, and without a file the clock decides.
TEST(PresetDbRecords, TheRowTimeIsTheCallersTheFilesOrNow)
{
    FixedTime clock;
    Seeded db;
    const std::string existing = WritePreset(Identity("Timed", "Pack"));
    // A modification time that differs from the fixed clock shows which of the two sources was
    // used.
    boost::filesystem::last_write_time(existing, 1600000000);
    struct Case
    {
        const char* name;
        std::string path;
        std::int64_t time;
        const char* stored;
    };
    // The first case has no file either, yet 1234 is stored: with a time given, the path does not
    // matter. The other two pass 0 and differ only in whether the file exists.
    const Case cases[] = {
        {"given", PresetRoot() + "/User/Pack/Given", 1234, "1234"},
        {"the file's", existing, 0, "1600000000"},
        {"missing file: now", PresetRoot() + "/User/Pack/Missing", 0, "1700000000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto key = db.controller.AddOrUpdatePreset(Identity(c.name, "Pack"), c.path, c.time, true);
        EXPECT_EQ(db.Texts("SELECT time_last_save FROM Preset_Id WHERE key_id = " + std::to_string(key)), c.stored);
    }
}

// A row is recognised by its resolved path. Each spelling below leads to the one file, so saving
// must update the existing row; a new key would cut the preset off from its playlist slot.
TEST(PresetDbRecords, AResavedPresetKeepsItsKeyLinksAndSlotsWhateverFormOfItsPath)
{
    Seeded db;
    PresetDataId id = Identity("Keeper", "Pack");
    id.characteristics = {"Dark"};
    const std::string path = WritePreset(id);
    const auto key = db.controller.AddOrUpdatePreset(id, path, 10, true);
    ASSERT_GT(key, 0);
    const std::string k = std::to_string(key);
    // The playlist and its slot 3 are written directly, so the later check does not depend on the
    // controller's own playlist methods.
    Direct(db.path).Run("INSERT INTO Playlists (key_id, name) VALUES (1, 'Live'); INSERT INTO Preset_Playlists "
                        "(preset_key, playlist_key, idx) VALUES (" +
                        k + ", 1, 3)");

    // One level above the presets folder, so that the relative path "presets/./User/Pack/Keeper"
    // resolves to the stored file.
    const fs::path root = fs::path(PresetRoot()).parent_path();
    struct Case
    {
        const char* name;
        std::function<std::int64_t(const PresetDataId&)> save;
    };
    const Case cases[] = {
        {"through ..", [&](const PresetDataId& given)
         { return db.controller.AddOrUpdatePreset(given, PresetRoot() + "/User/../User/Pack/Keeper", 20, true); }},
        {"relative",
         [&](const PresetDataId& given)
         {
             // Has to live until the call returns, as the relative path is resolved against the
             // current folder during the save.
             WorkingFolder here(root);
             return db.controller.AddOrUpdatePreset(given, "presets/./User/Pack/Keeper", 30, true);
         }},
        {"as stored",
         [&](const PresetDataId& given) { return db.controller.AddOrUpdatePreset(given, path, 40, false); }},
        {"added again", [&](const PresetDataId& given)
         { return db.controller.AddPreset(given, PresetRoot() + "/User/Pack/../Pack/Keeper", 50, true); }},
    };
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PresetDataId again = id;
        // A comment that changes every round proves that the row was really written and not just
        // found.
        again.comment = "round " + std::to_string(++round);
        again.characteristics = {"Dark", "Soft"};
        EXPECT_EQ(c.save(again), key);
        // There is no WHERE clause on purpose: a second row for the same file would lengthen the
        // text and fail the comparison.
        EXPECT_EQ(db.Texts("SELECT key_id, file_path, comment FROM Preset_Id"),
                  k + "|" + Canonical(path) + "|" + again.comment);
        EXPECT_EQ(db.Texts("SELECT preset_key, idx FROM Preset_Playlists"), k + "|3");
        EXPECT_EQ(db.Texts("SELECT c.name FROM Preset_Characteristics pc INNER JOIN Characteristics c ON c.key_id = "
                           "pc.characteristic_key WHERE pc.preset_key = " +
                           k + " ORDER BY c.name"),
                  "Dark|Soft");
        // A transaction left open here would take in the statements of the next round.
        EXPECT_FALSE(db.controller.GetPresetDatabase().GetDatabase().InTransaction());
    }
}

// AddOrUpdatePreset creates missing pack, type and designer names, while AddPreset only looks them
// up. Packs are told apart by name and factory flag together, types and designers by name alone.
TEST(PresetDbRecords, NamesGetKeysOnceAndPacksPerFactoryFlag)
{
    Seeded db;
    // Holds both kinds of quote and the end of a statement, so it reads back unchanged only when
    // it is handled as a value and not as SQL text.
    const std::string odd = "it's \"odd\"'); DROP TABLE Packs; --";
    PresetDataId user = Identity("One", odd);
    user.type = odd;
    user.soundDesigner = odd;
    PresetDataId factory = Identity("Two", odd, 3, true);
    db.controller.AddOrUpdatePreset(user, PresetRoot() + "/a", 1, true);
    db.controller.AddOrUpdatePreset(factory, PresetRoot() + "/b", 1, true);
    EXPECT_EQ(db.Texts("SELECT key_id, factory FROM Packs ORDER BY key_id"), "1|0|2|1");
    EXPECT_EQ(db.Texts("SELECT COUNT(*) FROM Packs WHERE name = '" + EscapeSqlQuotes(odd) + "'"), "2");
    // Each group of five is name, pack, type, designer and instrument key. "One" brings in key 1
    // everywhere; "Two" gets pack 2 for the factory flag, and type 2 and designer 2 for "Bass" and
    // "Ann".
    EXPECT_EQ(db.Texts("SELECT name, pack, type, sound_designer, instrument_key FROM Preset_Id ORDER BY key_id"),
              "One|1|1|1|3|Two|2|2|2|3");
    EXPECT_EQ(db.Texts("SELECT name FROM Types ORDER BY key_id"), odd + "|Bass");
    EXPECT_EQ(db.Texts("SELECT key_id, name, version FROM Instruments"), "3|Basalt|0");

    // Adding looks the names up without creating them: unknown ones give key 0.
    PresetDataId stranger = Identity("Three", "Nowhere");
    stranger.type = "Unheard";
    db.controller.AddPreset(stranger, PresetRoot() + "/c", 1, true);
    // "Ann" is already known from the factory preset and keeps key 2, while the new pack and type
    // give 0.
    EXPECT_EQ(db.Texts("SELECT pack, type, sound_designer FROM Preset_Id WHERE name = 'Three'"), "0|0|2");
    EXPECT_EQ(db.Texts("SELECT COUNT(*) FROM Packs WHERE name = 'Nowhere'"), "0");

    // AddInstrument answers 0 both when it refuses and when it succeeds, so the result alone
    // cannot show a refusal. The log does: empty names and instrument key 0 must not lead to an
    // executed statement.
    CapturedLogLines log("database debug\n");
    EXPECT_EQ(db.controller.GetPackKey("", true), 0);
    EXPECT_EQ(db.controller.GetTypeKey(""), 0);
    EXPECT_EQ(db.controller.GetSoundDesignerKey(""), 0);
    EXPECT_EQ(db.controller.AddInstrument(0, "Basalt", "2"), 0);
    EXPECT_EQ(db.controller.AddInstrument(7, "", "2"), 0);
    EXPECT_EQ(log.Count("[execute]"), 0);
    EXPECT_EQ(db.controller.AddInstrument(5, "Cirrus", ""), 0);
    // An empty version is stored as "1", whereas the instrument added along with a preset above
    // has version 0.
    EXPECT_EQ(db.Texts("SELECT version FROM Instruments WHERE key_id = 5"), "1");
    // The flag selects the factory pack, so the shared name gives key 2 and not the user pack's 1.
    EXPECT_EQ(db.controller.GetPackKey(odd, true), 2);

    // A text that is no number reads as 0, a leading number as that number.
    EXPECT_EQ(db.controller.QuerySingleText("SELECT 'abc'"), 0);
    EXPECT_EQ(db.controller.QuerySingleText("SELECT '12abc'"), 12);
    // A query without a row reads as 0 too, the same value as an unknown name.
    EXPECT_EQ(db.controller.QuerySingleText("SELECT key_id FROM Packs WHERE name = ?", {std::string("none")}), 0);
}

// Relinking is all or nothing: either the whole list replaces the old links, or a list with a
// missing or repeated name changes none of them.
TEST(PresetDbRecords, LinksFollowTheListUnlessANameIsMissingOrRepeated)
{
    Seeded db;
    PresetDataId id = Identity("Linked", "Pack");
    id.characteristics = {"Dark", "Soft"};
    const auto key = db.controller.AddOrUpdatePreset(id, PresetRoot() + "/linked", 1, true);
    const std::string k = std::to_string(key);
    // Sorted by name, so the expected text does not depend on the order in which the links were
    // written.
    const auto links = [&]
    {
        return db.Texts("SELECT c.name FROM Preset_Characteristics pc INNER JOIN Characteristics c ON c.key_id = "
                        "pc.characteristic_key WHERE pc.preset_key = " +
                        k + " ORDER BY c.name");
    };
    ASSERT_EQ(links(), "Dark|Soft");

    struct Case
    {
        const char* name;
        std::vector<std::string> names;
        const char* links;
        int asserted;
    };
    // The cases share one preset and build on each other. The two refused lists must leave
    // "Dark|Soft" from the setup; then {"Acid", "Soft"} drops Dark and adds Acid, and the empty
    // list removes every link without a complaint.
    const Case cases[] = {
        {"repeated", {"Dark", "Dark"}, "Dark|Soft", 1},
        {"missing", {"Dark", "Unheard"}, "Dark|Soft", 1},
        {"replaced", {"Acid", "Soft"}, "Acid|Soft", 0},
        {"empty", {}, "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CapturedLogLines log("database debug\n");
        db.controller.linkPresetToCharacteristics(c.names, k, true);
        EXPECT_EQ(links(), c.links);
        EXPECT_EQ(log.Count("Some characteristics are missing in the database"), c.asserted);
        EXPECT_FALSE(db.controller.GetPresetDatabase().GetDatabase().InTransaction());
    }
    // The other overload takes the names from an identity and a numeric key. Nothing but the
    // characteristics is filled in, and that is enough for the links.
    PresetDataId numeric;
    numeric.characteristics = {"Noise"};
    db.controller.linkPresetToCharacteristics(numeric, static_cast<std::int32_t>(key), false);
    EXPECT_EQ(links(), "Noise");
}

// Empty text arguments mean "leave the column alone", so a caller can change one part of a row
// without knowing the rest.
TEST(PresetDbRecords, UpdatingARowWritesOnlyWhatIsGiven)
{
    Seeded db;
    PresetDataId id = Identity("Row", "Pack");
    id.comment = "kept";
    id.favourite = true;
    const auto key = db.controller.AddOrUpdatePreset(id, PresetRoot() + "/row", 5, true);
    const std::string k = std::to_string(key);
    const std::string columns = "SELECT name, type, sound_designer, pack, comment, file_path, favorite, mode, "
                                "time_last_save FROM Preset_Id";
    // The time is selected last so that the next check can cut it off at the final "|" and put 42
    // in place of the 5, which shows that no other column moved.
    const std::string before = db.Texts(columns);

    // Favourite is passed as false in both calls. With the trailing flags false the row keeps its
    // 1; in the second call, with both true, it becomes 0.
    db.controller.UpdatePresetRow(k, "", false, "", 42, "", "", "", "", "", false, false);
    EXPECT_EQ(db.Texts(columns), before.substr(0, before.rfind('|')) + "|42");

    // The arguments do not follow the column order of the query: "7" goes to the designer, "1" to
    // the mode, "8" to the type and "9" to the pack. The path is stored just as given, without the
    // resolving that a save does.
    db.controller.UpdatePresetRow(k, "7", false, "it's new", 43, "1", "8", "9", "Renamed", "./as/passed", true, true);
    EXPECT_EQ(db.Texts(columns), "Renamed|8|7|9|it's new|./as/passed|0|1|43");

    // The column is one of the preset table's; anything else is refused.
    CapturedLogLines log("database debug\n");
    // An empty key list counts as success and executes nothing.
    EXPECT_EQ(db.controller.SetColumnForPresets({}, "favorite", "1"), 0);
    EXPECT_EQ(log.Count("[execute]"), 0);
    EXPECT_NE(db.controller.SetColumnForPresets({k}, "favorite = 1; DROP TABLE Packs; --", "1"), 0);
    EXPECT_EQ(db.Texts("SELECT COUNT(*) FROM Packs"), "1");
    // Key 999 has no row. That is no error, and the existing row is still updated.
    EXPECT_EQ(db.controller.SetColumnForPresets({k, "999"}, "comment", "set"), 0);
    EXPECT_EQ(db.Texts("SELECT comment FROM Preset_Id"), "set");
}

// The file is the authority for the flag: it is loaded and written first, and the row follows only
// if that worked. One bad preset must not keep the others in the list from being updated.
TEST(PresetDbFavourites, EachPresetsFileComesFirstAndAFailureStopsOnlyThatPreset)
{
    Seeded db;
    CountingFiles files;
    db.controller.SetPresetFileRoutines(&files);
    // One preset for each outcome: A is a user preset that can be saved, B a factory preset, C one
    // whose save fails, and D one whose file is missing.
    const PresetDataId ids[] = {Identity("A", "Pack"), Identity("B", "Pack", 3, true), Identity("C", "Pack"),
                                Identity("D", "Pack")};
    std::vector<std::string> paths;
    std::vector<std::string> keys;
    for (const auto& id : ids)
    {
        paths.push_back(WritePreset(id));
        keys.push_back(std::to_string(db.controller.AddOrUpdatePreset(id, paths.back(), 1, true)));
    }
    const std::string factoryBytes = nrv::test::ReadFile(juce::File(paths[1]));
    const std::string failingBytes = nrv::test::ReadFile(juce::File(paths[2]));
    // Removed only after the row exists, so the controller finds D in the database but not on
    // disk.
    fs::remove(paths[3]);
    files.failSave = [&](const std::string& path) { return path == paths[2]; };

    CapturedLogLines log("preset info\n");
    db.controller.SetFavorite(keys, true);

    // All four are loaded, D without success. A and C reach a full save, B writes only its info
    // file, and D gets no further.
    EXPECT_EQ(files.loads, 4);
    EXPECT_EQ(files.saves, 2);
    EXPECT_EQ(files.infos, 1);
    EXPECT_EQ(log.Count("Cannot write preset " + paths[2]), 1);
    EXPECT_EQ(log.Count("Cannot read preset " + paths[3]), 1);
    EXPECT_EQ(db.Texts("SELECT name, favorite FROM Preset_Id ORDER BY name"), "A|1|B|1|C|0|D|0");

    // Loads through the free function, not through the counting routines, so the check neither
    // changes the counts nor meets the injected failure.
    const auto favourite = [](const std::string& path)
    {
        PresetData preset;
        EXPECT_TRUE(LoadPresetFile(path, preset, false));
        return preset.id.favourite;
    };
    EXPECT_TRUE(favourite(paths[0]));
    // A factory preset keeps its flag beside it: the preset file itself is untouched.
    EXPECT_EQ(nrv::test::ReadFile(juce::File(paths[1])), factoryBytes);
    EXPECT_TRUE(fs::exists(GetPresetInfoPath(paths[1])));
    EXPECT_TRUE(favourite(paths[1]));
    EXPECT_EQ(nrv::test::ReadFile(juce::File(paths[2])), failingBytes);

    // Clearing: every flag follows its file again.
    files.failSave = nullptr;
    db.controller.SetFavorite({keys[0], keys[1]}, false);
    EXPECT_EQ(db.Texts("SELECT favorite FROM Preset_Id WHERE name IN ('A', 'B')"), "0|0");
    EXPECT_FALSE(favourite(paths[0]));
    EXPECT_FALSE(favourite(paths[1]));
}

// A preset's rows may go only once its file is gone. A file that was already missing counts as
// gone; a removal that fails keeps all rows, so the index still describes what is on disk.
TEST(PresetDbRemoval, RowsGoWithTheFileAndStayWhenTheFileCannotBeRemoved)
{
    Seeded db;
    // Gives the preset one row in each of the three tables that a removal touches, and answers its
    // key and path.
    const auto add = [&](const std::string& name)
    {
        PresetDataId id = Identity(name, "Pack");
        id.characteristics = {"Dark"};
        const std::string path = WritePreset(id);
        const std::string key = std::to_string(db.controller.AddOrUpdatePreset(id, path, 1, true));
        Direct(db.path).Run("INSERT INTO Preset_Playlists (preset_key, playlist_key, idx) VALUES (" + key + ", 1, 0)");
        return std::make_pair(key, path);
    };
    // Counts the key in the preset, characteristic and playlist tables, in that order: "1|1|1" is
    // untouched, "0|0|0" fully removed.
    const auto rows = [&](const std::string& key)
    {
        return db.Texts("SELECT (SELECT COUNT(*) FROM Preset_Id WHERE key_id = " + key +
                        "), (SELECT COUNT(*) FROM Preset_Characteristics WHERE preset_key = " + key +
                        "), (SELECT COUNT(*) FROM Preset_Playlists WHERE preset_key = " + key + ")");
    };

    CapturedLogLines log("preset info\n");
    const auto [gone, gonePath] = add("Gone");
    fs::remove(gonePath);
    db.controller.RemovePresetByKey(gone);
    EXPECT_EQ(rows(gone), "0|0|0");
    // The slot row is not deleted with the preset but kept with key -1, so the playlist does not
    // lose a slot.
    EXPECT_EQ(db.Texts("SELECT COUNT(*) FROM Preset_Playlists WHERE preset_key = -1"), "1");

    const auto [there, therePath] = add("There");
    db.controller.RemovePresetByPath(therePath);
    EXPECT_EQ(rows(there), "0|0|0");
    EXPECT_FALSE(fs::exists(therePath));
    EXPECT_EQ(log.Count("Failed to remove preset "), 0);

    // A folder with content where the file was cannot be removed: the rows stay.
    const auto [stuck, stuckPath] = add("Stuck");
    fs::remove(stuckPath);
    // A folder that is not empty makes the removal fail without relying on file permissions.
    fs::create_directories(stuckPath);
    nrv::test::WriteFile(juce::File(stuckPath + "/inside"), "x");
    db.controller.RemovePreset(stuck, stuckPath);
    EXPECT_EQ(log.Count("Failed to remove preset " + stuck + " with error : "), 1);
    EXPECT_EQ(rows(stuck), "1|1|1");
    EXPECT_FALSE(db.controller.GetPresetDatabase().GetDatabase().InTransaction());
}

namespace
{
// Three presets of two instruments, with a user and a factory pack of one name.
struct Library : Seeded
{
    // The keys are collected in the order alpha, beta, gamma, so keys[1] is beta's. Alpha is the
    // only user preset, beta the only one of mode 1, and Gamma the only one on instrument 5; the
    // expected lists follow from this.
    Library(const std::vector<std::string>& hosts = {})
        : Seeded(hosts)
    {
        PresetDataId alpha = Identity("Alpha", "Core");
        alpha.characteristics = {"Dark"};
        // The lower-case name tells the two sort orders apart: comparing bytes would place "beta"
        // after "Gamma".
        PresetDataId beta = Identity("beta", "Core", 3, true);
        beta.type = "Lead";
        beta.mode = 1;
        beta.favourite = true;
        beta.comment = "it's";
        beta.characteristics = {"Soft", "Dark"};
        PresetDataId gamma = Identity("Gamma", "Extra", 5, true);
        gamma.type = "Pad";
        gamma.soundDesigner = "Bob";
        gamma.characteristics = {"Acid"};
        for (const auto* id : {&alpha, &beta, &gamma})
            keys.push_back(std::to_string(controller.AddOrUpdatePreset(*id, Path(id->name), 1, true)));
    }
    // No file is written at these paths; the lookups need only the rows.
    static std::string Path(const std::string& name) { return PresetRoot() + "/lookups/" + name; }
    static std::vector<std::string> Names(const std::vector<PresetDataId>& ids)
    {
        std::vector<std::string> names;
        for (const auto& id : ids)
            names.push_back(id.name);
        return names;
    }
    std::vector<std::string> keys;
};

using Names = std::vector<std::string>;
} // namespace

TEST(PresetDbLookups, CountsAndSinglePresets)
{
    FixedTime clock;
    {
        // Both libraries use the same database path, so this scope closes the first one before the
        // second opens it.
        Library library;
        EXPECT_EQ(library.controller.CountPresets(), 3u);
    }
    // With host instruments given, counting is limited to them: "Basalt" has key 3, which leaves
    // Alpha and beta and drops Gamma on instrument 5.
    Library library({"Basalt"});
    ASSERT_EQ(library.controller.GetPresetDatabase().GetHostInstrumentKeys(), Names{"3"});
    EXPECT_EQ(library.controller.CountPresets(), 2u);

    PresetBrowserController& front = library.controller;
    EXPECT_EQ(front.GetPresetFilePath(Identity("Alpha", "Core")), Library::Path("Alpha"));
    // Name, pack and instrument must all match. Alpha exists, but not on instrument 5 and not in
    // "Extra", and a miss is an empty path.
    EXPECT_EQ(front.GetPresetFilePath(Identity("Alpha", "Core", 5)), "");
    EXPECT_EQ(front.GetPresetFilePath(Identity("Alpha", "Extra")), "");
    EXPECT_TRUE(front.PresetNameExists("Alpha"));
    EXPECT_FALSE(front.PresetNameExists("alpha"));
    EXPECT_TRUE(front.PackExists("Extra"));
    EXPECT_FALSE(front.PackExists("it's"));
    EXPECT_EQ(front.GetInstrumentNameByKey(3), "Basalt");

    PresetDataId beta = front.GetPresetDataId(std::stoi(library.keys[1]));
    // Characteristics come back sorted by name, although they were given as Soft, Dark. The row
    // was stored with time 1, yet the identity carries the fixed clock's 1700000000, so the
    // comparison needs FixedTime.
    PresetDataId expected = Identity("beta", "Core", 3, true);
    expected.type = "Lead";
    expected.mode = 1;
    expected.favourite = true;
    expected.comment = "it's";
    expected.characteristics = {"Dark", "Soft"};
    expected.instrumentVersion = "0";
    expected.timeStamp = 1700000000;
    EXPECT_EQ(beta, expected) << beta.ToString();
    // An unknown key is not reported as an error; the type "Unknown" and the empty name are the
    // signs of it.
    PresetDataId none = front.GetPresetDataId(999);
    EXPECT_EQ(none.type, "Unknown");
    EXPECT_TRUE(none.characteristics.empty());
    EXPECT_TRUE(none.name.empty());

    // Two presets of one name, instrument and pack name: the last row's path.
    front.AddOrUpdatePreset(Identity("beta", "Core"), Library::Path("beta2"), 1, true);
    EXPECT_EQ(front.GetPresetFilePath(Identity("beta", "Core")), Library::Path("beta2"));

    // Names are appended to what the caller's list already holds. Both presets have Dark, but it
    // is added once, and an empty key list adds nothing.
    Names characteristics{"kept"};
    front.GetPresetCharacteristics({library.keys[0], library.keys[1]}, characteristics);
    EXPECT_EQ(characteristics, (Names{"kept", "Dark", "Soft"}));
    front.GetPresetCharacteristics({}, characteristics);
    EXPECT_EQ(characteristics.size(), 3u);
}

// The selectors have values that mean "no condition": 2 for the pack kind, 2 for the mode and 20
// for the instrument. Pack kind 0 is factory and 1 is user.
TEST(PresetDbLookups, NameListsPlaceTheirConditionsAndSentinels)
{
    Library library;
    PresetBrowserController& front = library.controller;
    const std::string packsJoin = "[execute] SELECT DISTINCT(t.name) FROM Packs t  INNER JOIN Preset_Id pi ON pi.pack "
                                  "= t.key_id ";
    {
        CapturedLogLines log("database debug\n");
        // With every selector at its "any" value the statement has no WHERE at all; mode 1 on
        // instrument 3 then adds both conditions and the instrument join. The log is compared to
        // the letter, spaces included.
        EXPECT_EQ(front.ListPacks(2, 2, 20), (Names{"Core", "Extra"}));
        EXPECT_EQ(log.Count(packsJoin + " ORDER BY LOWER(t.name) ASC"), 1);
        EXPECT_EQ(front.ListPacks(2, 1, 3), Names{"Core"});
        EXPECT_EQ(log.Count(packsJoin + " INNER JOIN Instruments i ON i.key_id = pi.instrument_key  WHERE  pi.mode "
                                        "=1 AND  pi.instrument_key =3 ORDER BY LOWER(t.name) ASC"),
                  1);
    }
    struct Case
    {
        const char* name;
        std::function<Names()> list;
        Names expected;
    };
    // GetTypeNames takes mode, pack name, pack kind and instrument. A pack kind of 5 acts like
    // factory: on instrument 3 that leaves only beta, hence "Lead" without Alpha's "Bass".
    // GetPackNames(2) lists "Core" twice, once per pack row, where ListPacks gives distinct names.
    // A table name outside the schema gives an empty list.
    const Case cases[] = {
        {"factory packs", [&] { return front.ListPacks(0, 2, 20); }, {"Core", "Extra"}},
        {"user packs", [&] { return front.ListPacks(1, 2, 20); }, {"Core"}},
        {"packs of mode 0 on instrument 5", [&] { return front.ListPacks(2, 0, 5); }, {"Extra"}},
        {"types of mode 0", [&] { return front.ListTypes(0, 20); }, {"Bass", "Pad"}},
        {"types on instrument 3", [&] { return front.ListTypes(2, 3); }, {"Bass", "Lead"}},
        {"pack names, factory", [&] { return front.GetPackNames(0); }, {"Core", "Extra"}},
        {"pack names, user", [&] { return front.GetPackNames(1); }, {"Core"}},
        {"pack names, all", [&] { return front.GetPackNames(2); }, {"Core", "Core", "Extra"}},
        {"all types", [&] { return front.GetAllTypeNames(); }, {"Bass", "Lead", "Pad"}},
        {"types in both Core packs", [&] { return front.GetTypeNames(2, "Core", 2, 20); }, {"Bass", "Lead"}},
        {"types in the user Core", [&] { return front.GetTypeNames(2, "Core", 1, 20); }, {"Bass"}},
        {"types of factory mode 0", [&] { return front.GetTypeNames(0, "", 0, 20); }, {"Pad"}},
        {"types on instrument 3, selector 5", [&] { return front.GetTypeNames(2, "", 5, 3); }, {"Lead"}},
        {"not a schema name",
         [&] { return front.ListNames("Packs t; DROP TABLE Types; --", 2, 20, "pack", "", ""); },
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.list(), c.expected);
    }
    Names characteristics;
    front.GetAllCharacteristicNames(characteristics);
    // All built-in names are listed, not just the ones that the three presets use.
    EXPECT_EQ(characteristics, PresetBrowserController::GetBuiltInCharacteristics());
    EXPECT_EQ(library.Texts("SELECT COUNT(*) FROM Types"), "3");
}

TEST(PresetDbLookups, PresetListsForThePresetManager)
{
    Library library;
    PresetBrowserController& front = library.controller;
    {
        CapturedLogLines log("database debug\n");
        // The order ignores case, which puts "beta" between the two capitalised names.
        EXPECT_EQ(Library::Names(front.ListPresetsByName(2, 20)), (Names{"Alpha", "beta", "Gamma"}));
        EXPECT_EQ(log.Count("[execute] SELECT COUNT(pi.key_id)  FROM Preset_Id pi  INNER JOIN Instruments i"), 1);
    }
    struct Case
    {
        const char* name;
        std::function<std::vector<PresetDataId>()> list;
        Names expected;
    };
    // ListPresetsByTypeAndPack takes mode, pack name, pack kind, type and instrument, and empty
    // text sets no condition. Kinds 0 and 5 both give the factory presets, beta and Gamma. "Core"
    // with kind 1 leaves only Alpha, since beta's pack of that name is a factory one.
    const Case cases[] = {
        {"by name, mode 0 on instrument 3", [&] { return front.ListPresetsByName(0, 3); }, {"Alpha"}},
        {"by name, mode 1", [&] { return front.ListPresetsByName(1, 20); }, {"beta"}},
        {"selector 5 is factory", [&] { return front.ListPresetsByTypeAndPack(2, "", 5, "", 20); }, {"beta", "Gamma"}},
        {"selector 0", [&] { return front.ListPresetsByTypeAndPack(2, "", 0, "", 20); }, {"beta", "Gamma"}},
        {"selector 2: any pack",
         [&] { return front.ListPresetsByTypeAndPack(2, "", 2, "", 20); },
         {"Alpha", "beta", "Gamma"}},
        {"user Core", [&] { return front.ListPresetsByTypeAndPack(2, "Core", 1, "", 20); }, {"Alpha"}},
        {"type Pad", [&] { return front.ListPresetsByTypeAndPack(2, "", 2, "Pad", 20); }, {"Gamma"}},
        {"type with a quote", [&] { return front.ListPresetsByTypeAndPack(2, "", 2, "Pad'", 20); }, {}},
        {"mode 1 on instrument 5", [&] { return front.ListPresetsByTypeAndPack(1, "", 2, "", 5); }, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Library::Names(c.list()), c.expected);
    }
    // All conditions at once leave one preset, which shows that the list carries full identities:
    // the designer's name instead of its key, and the flags.
    const auto gamma = front.ListPresetsByTypeAndPack(2, "Extra", 0, "Pad", 5);
    ASSERT_EQ(gamma.size(), 1u);
    EXPECT_EQ(gamma[0].soundDesigner, "Bob");
    EXPECT_TRUE(gamma[0].factory);
    EXPECT_FALSE(gamma[0].favourite);
    EXPECT_EQ(gamma[0].instrument, 5);
}

// Runs the whole way from the preset manager to the database: the manager gets its controller from
// the registered factory, and saving a preset through the manager must also record it in the
// index.
TEST(PresetDbFramework, TheManagerRecordsSavedPresetsThroughTheRegisteredFactory)
{
    const juce::File params = nrv::test::DataRoot().getChildFile("params.xml");
    nrv::test::WriteFile(params, R"(<rootnode><param name="Cut" paramid="1" singleid="0"/></rootnode>)");
    ASSERT_TRUE(BasicParametersDescriptors::GetInstance()->LoadFile(params.getFullPathName().toStdString()));

    CaptureStdout quiet;
    // Must come before the manager creates its controller, because the factory decides which class
    // is created.
    RegisterPresetDatabase();
    BasicPresetManager manager;
    manager.SetBaseFolder(PresetRoot());
    PresetBrowserControllerArgs args;
    args.databasePath = PathIn("presets/preset.db");
    args.instrumentNames = {"Vox Ensemble"};
    args.currentInstrumentName = "Vox Ensemble";
    manager.CreatePresetBrowserController(args);
    // The registration is global and is taken back at once; the controller already created stays
    // with the manager.
    RegisterPresetBrowserControllerFactory(nullptr);
    // The manager hands out the interface only. The cast fails if some other controller was
    // created, and the assertion stops the test before the pointer is used.
    auto* controller = dynamic_cast<PresetBrowserController*>(&manager.GetPresetBrowserController());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetCurrentInstrumentName(), "Vox Ensemble");
    EXPECT_EQ(controller->GetPresetDatabase().GetHostInstrumentKeys(), Names{"13"});

    PresetData preset;
    preset.id = Identity("Lead", "Bank", 13);
    preset.values = {{"Cut", 0.25f}};
    EXPECT_FALSE(manager.HasPresetFile(preset.id));
    ASSERT_TRUE(manager.SavePreset(preset, 0));
    EXPECT_TRUE(manager.HasPresetFile(preset.id));
    ASSERT_TRUE(manager.SavePreset(preset, 0));
    // Two saves of one preset leave one row, and it still has key 1.
    EXPECT_EQ(Direct(args.databasePath).Texts("SELECT COUNT(*), MIN(key_id) FROM Preset_Id"), "1|1");

    IPresetBrowserController& front = manager.GetPresetBrowserController();
    EXPECT_EQ(front.ListPacks(1, 2, 20), Names{"Bank"});
    EXPECT_EQ(Library::Names(front.ListPresetsByName(2, 13)), Names{"Lead"});
    EXPECT_EQ(front.GetTypeNames(2, "Bank", 2, 20), Names{"Bass"});
    // "Bank" is taken by the saved preset, so the name gets a number appended.
    EXPECT_EQ(manager.MakeUniquePackName("Bank"), "Bank_1");
}

namespace
{
std::vector<std::string> SlotPaths(const std::vector<PlaylistSlot>& slots)
{
    // Writes each slot as number and path, such as "3:" followed by the path; a playlist without
    // slot rows gives an empty list.
    std::vector<std::string> paths;
    for (const auto& slot : slots)
        paths.push_back(std::to_string(slot.slot) + ":" + slot.filePath);
    return paths;
}
} // namespace

// Slots are rows of their own, created with the playlist and kept when empty. Filling or clearing
// one changes its row and never the number of rows.
TEST(PresetDbPlaylists, PlaylistsHold128SlotsThatPresetsFillAndLeave)
{
    Library library;
    PresetBrowserController& front = library.controller;
    front.AddOrRenamePlaylist("Live", 0, false);
    // An empty name and a negative number are both ignored: the Playlists query further down finds
    // a single row.
    front.AddOrRenamePlaylist("", 1, false);
    front.AddOrRenamePlaylist("Negative", -1, false);
    std::vector<PlaylistSlot> content = front.GetPlaylistContent(0);
    ASSERT_EQ(content.size(), 128u);
    EXPECT_EQ(content[127].slot, 127);
    for (const auto& slot : content)
        EXPECT_TRUE(slot.filePath.empty());

    // An existing number renames and adds no slots; the factory flag stays as created.
    front.AddOrRenamePlaylist("Stage", 0, true);
    EXPECT_EQ(library.Texts("SELECT name, idx, factory, instrument_id FROM Playlists"), "Stage|0|0|0");
    EXPECT_EQ(library.Texts("SELECT COUNT(*) FROM Preset_Playlists"), "128");

    const std::string alpha = Library::Path("Alpha");
    const std::string beta = Library::Path("beta");
    front.SetPlaylistSlot(alpha, 0, 3);
    front.SetPlaylistSlot(beta, 0, 5);
    front.SetPlaylistSlot(alpha, 0, 7);
    front.SetPlaylistSlot(alpha, 9, 1); // no such playlist
    content = front.GetPlaylistContent(0);
    EXPECT_EQ(content[3].filePath, alpha);
    EXPECT_EQ(content[5].filePath, beta);
    EXPECT_EQ(content[7].filePath, alpha);

    // A path the index does not know empties the slot.
    front.SetPlaylistSlot(PresetRoot() + "/lookups/Unknown", 0, 5);
    EXPECT_TRUE(front.GetPlaylistContent(0)[5].filePath.empty());

    front.AddOrRenamePlaylist("Studio", 2, false);
    front.SetPlaylistSlot(alpha, 2, 0);
    // Alpha sits in slots 3 and 7 of playlist 0 and in slot 0 of playlist 2. Each playlist is
    // listed once, so there are two references and not three.
    const auto references = front.GetPlaylistsOfPreset(alpha);
    ASSERT_EQ(references.size(), 2u);
    EXPECT_EQ(references[0].name, "Stage");
    EXPECT_EQ(references[1].number, 2);
    {
        CapturedLogLines log("database debug\n");
        EXPECT_TRUE(front.GetPlaylistsOfPreset("").empty());
        EXPECT_EQ(log.Count("[execute]"), 0);
    }

    // Removing the preset empties both its slots; the others stay where they are.
    front.SetPlaylistSlot(beta, 0, 4);
    front.RemovePresetFromPlaylist(alpha, 0);
    content = front.GetPlaylistContent(0);
    EXPECT_TRUE(content[3].filePath.empty());
    EXPECT_TRUE(content[7].filePath.empty());
    EXPECT_EQ(content[4].filePath, beta);
    EXPECT_EQ(front.GetPlaylistContent(2)[0].filePath, alpha);
    // A playlist that does not exist has no slots at all, unlike an empty one with its 128.
    EXPECT_EQ(SlotPaths(front.GetPlaylistContent(5)), std::vector<std::string>{});
}

// Numbers may have gaps: deleting or moving a playlist does not renumber the rest. Names may
// repeat, so a name alone does not identify a playlist.
TEST(PresetDbPlaylists, NumbersStayWithTheirPlaylists)
{
    Library library;
    PresetBrowserController& front = library.controller;
    front.AddOrRenamePlaylist("Zero", 0, false);
    front.AddOrRenamePlaylist("Twin", 1, false);
    front.AddOrRenamePlaylist("Two", 2, true);
    front.AddOrRenamePlaylist("Twin", 3, false);
    front.DeletePlaylist(2);
    // Deleting a number that is not in use changes nothing and must not leave a transaction open.
    front.DeletePlaylist(40);
    EXPECT_FALSE(front.GetPresetDatabase().GetDatabase().InTransaction());
    // Writes each playlist as "name:number ", with an "f" before the space for a factory one, in
    // the order the controller lists them.
    const auto numbers = [&]
    {
        std::string text;
        for (const auto& info : front.GetPlaylists())
            text += info.name + ":" + std::to_string(info.number) + (info.factory ? "f " : " ");
        return text;
    };
    EXPECT_EQ(numbers(), "Zero:0 Twin:1 Twin:3 ");
    // Three playlists of 128 slots are left, 3 * 128 = 384, so the deleted one took its slot rows
    // with it.
    EXPECT_EQ(library.Texts("SELECT COUNT(*) FROM Preset_Playlists"), "384");

    // Moving one of two namesakes leaves the other where it was.
    front.SetPlaylistNumber("Twin", 3, 5);
    EXPECT_EQ(numbers(), "Zero:0 Twin:1 Twin:5 ");

    // Another instrument's playlists are apart.
    SetCurrentInstrumentIdForTesting(1);
    front.AddOrRenamePlaylist("Other", 0, true);
    EXPECT_EQ(numbers(), "Other:0f ");
    SetCurrentInstrumentIdForTesting(0);
    EXPECT_EQ(numbers(), "Zero:0 Twin:1 Twin:5 ");
}
