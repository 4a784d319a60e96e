// Indexing a generated tree of preset files: the controller's first index beside a plain loop
// reading the same files with the preset framework and inserting the same rows through the
// SQLite C interface in batches of 31; re-indexing the unchanged tree beside a plain walk that
// asks every file's time; and, for information, how long destruction waits when it cancels an
// update in the background.
#include "bench/QuickRun.h"

#include "MedianTime.h"
#include "ScopedDataRoot.h"

#include "uilibrary/preset/InstrumentTable.h"
#include "uilibrary/preset/PresetFiles.h"
#include "uilibrary/presetdb/PresetBrowserController.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace Velmora::JuceVelmoraLib;

constexpr int kFolders = 10;
constexpr int kPacks = 5;
constexpr int kPerPack = 100; // 5,000 presets
const int kRounds = nrv::bench::Scaled(5);
const int kReindexRounds = nrv::bench::Scaled(15);

// Takes the sum of the plain walk, so that the compiler can't drop the walk as unused work.
volatile std::size_t gSink = 0;

// Builds Folder/User/pack/preset, the depth that PresetFiles walks. Preset 15 of folder 3, pack 2
// becomes Folder3/User/Pack3-2/Preset 15, with Designer 1, Type 6 and the characteristics Dark and
// Bright. Preset names repeat from pack to pack, while the pack names differ because they hold
// both numbers.
void WriteTree(const std::string& root)
{
    for (int folder = 0; folder < kFolders; ++folder)
        for (int pack = 0; pack < kPacks; ++pack)
            for (int i = 0; i < kPerPack; ++i)
            {
                PresetData preset;
                preset.id.pack = "Pack" + std::to_string(folder) + "-" + std::to_string(pack);
                preset.id.name = "Preset " + std::to_string(i);
                preset.id.instrument = 3;
                preset.id.soundDesigner = "Designer " + std::to_string(i % 7);
                preset.id.type = "Type " + std::to_string(i % 9);
                preset.id.characteristics = {"Dark", i % 2 == 0 ? "Soft" : "Bright"};
                preset.id.comment = "comment " + std::to_string(i);
                preset.values = {{"Cut", 0.5f}, {"Res", 0.25f}};
                const fs::path path =
                    fs::path(root) / ("Folder" + std::to_string(folder)) / "User" / preset.id.pack / preset.id.name;
                // Repeating this for each preset is harmless, as folders that exist are left
                // alone.
                fs::create_directories(path.parent_path());
                SavePresetFile(path.string(), preset);
            }
}

// The files four levels below the root, as the index walks them.
std::vector<std::string> PresetFiles(const std::string& root)
{
    std::vector<std::string> files;
    for (const auto& first : fs::directory_iterator(root))
    {
        // The database files lie directly in the root while the tree is walked; this test passes
        // over them.
        if (!first.is_directory())
            continue;
        for (const auto& second : fs::directory_iterator(first))
        {
            if (!second.is_directory())
                continue;
            for (const auto& third : fs::directory_iterator(second))
            {
                if (!third.is_directory())
                    continue;
                // Only this level contributes files, and anything deeper is ignored. The order is
                // whatever the file system gives, so callers must not rely on it.
                for (const auto& file : fs::directory_iterator(third))
                    if (file.is_regular_file())
                        files.push_back(file.path().string());
            }
        }
    }
    return files;
}

// SQLite may keep a write-ahead log and a shared-memory file beside the database, and a new
// database of the same name must not meet old ones. A missing file is no error for fs::remove.
// Call it once the connections to the database are closed.
void RemoveDatabase(const std::string& path)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(path + suffix);
}

// Reads every file and inserts its names, row and links directly, 31 presets to a transaction.
std::size_t PlainIndex(const std::string& root, const std::string& database)
{
    {
        // Constructed only for its effect on the file: no table is created in this function, so
        // the statements below rely on the schema left by this controller. It is destroyed before
        // the direct connection opens.
        PresetBrowserController schema(database, {}, "", false, false);
    }
    sqlite3* direct = nullptr;
    sqlite3_open(database.c_str(), &direct);
    // Each statement is compiled once and reused for all files, so parsing SQL does not weigh on
    // the baseline. The -1 lets SQLite read up to the terminating zero.
    const auto prepare = [&](const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(direct, sql, -1, &statement, nullptr);
        return statement;
    };
    // The four name tables are filled before the preset's own row, because that row looks up its
    // keys by name. OR IGNORE lets a name that breaks a uniqueness rule pass without an error.
    sqlite3_stmt* type = prepare("INSERT OR IGNORE INTO Types (name) VALUES (?)");
    sqlite3_stmt* designer = prepare("INSERT OR IGNORE INTO Sound_Designers (name) VALUES (?)");
    sqlite3_stmt* pack = prepare("INSERT OR IGNORE INTO Packs (name, factory) VALUES (?, ?)");
    sqlite3_stmt* instrument = prepare("INSERT OR IGNORE INTO Instruments (key_id, name, version) VALUES (?, ?, ?)");
    // The sub-selects turn names into keys, and one that finds nothing yields NULL. The eleven
    // placeholders are numbered from 1 in the order written, so the pack's name and factory flag
    // are 5 and 6 and the path is 7.
    sqlite3_stmt* row = prepare(
        "INSERT INTO Preset_Id (name, type, instrument_key, sound_designer, pack, file_path, time_last_save, comment, "
        "mode, favorite) VALUES (?, (SELECT key_id FROM Types WHERE name = ?), ?, (SELECT key_id FROM Sound_Designers "
        "WHERE name = ?), (SELECT key_id FROM Packs WHERE name = ? AND factory = ?), ?, ?, ?, ?, ?)");
    // The SELECT supplies the rows, so a characteristic without an entry in Characteristics adds
    // no link.
    sqlite3_stmt* link = prepare("INSERT OR IGNORE INTO Preset_Characteristics (preset_key, characteristic_key) "
                                 "SELECT ?, key_id FROM Characteristics WHERE name = ?");
    // One step completes an INSERT, which returns no rows. The reset makes the statement ready for
    // new values; it does not clear the old ones, so each use must bind all its parameters again.
    const auto run = [](sqlite3_stmt* statement)
    {
        sqlite3_step(statement);
        sqlite3_reset(statement);
    };
    // SQLITE_TRANSIENT makes SQLite copy the text during the call. That is needed because some
    // callers pass temporaries, such as std::to_string results, that are gone before the statement
    // runs.
    const auto text = [](sqlite3_stmt* statement, int index, const std::string& value)
    { sqlite3_bind_text(statement, index, value.c_str(), -1, SQLITE_TRANSIENT); };

    std::size_t count = 0;
    // Without an open transaction each INSERT would commit by itself, and the baseline would
    // mostly measure commits.
    sqlite3_exec(direct, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& file : PresetFiles(root))
    {
        PresetDataId id;
        // A file that can't be read is skipped and not counted, so the total falls short and main
        // reports a failure.
        if (!ReadPresetData(file, id))
            continue;
        const std::string path = fs::canonical(file).string();
        // Whole seconds since the file clock's own epoch; fractions are cut off.
        const auto time = static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(fs::last_write_time(file).time_since_epoch()).count());
        text(type, 1, id.type);
        run(type);
        text(designer, 1, id.soundDesigner);
        run(designer);
        text(pack, 1, id.pack);
        // The row statement finds the pack by name and factory flag together, so both places must
        // bind the same flag.
        sqlite3_bind_int(pack, 2, id.factory ? 1 : 0);
        run(pack);
        sqlite3_bind_int(instrument, 1, id.instrument);
        text(instrument, 2, GetInstrumentName(id.instrument));
        text(instrument, 3, std::to_string(GetSlotCount(id.instrument)));
        run(instrument);
        text(row, 1, id.name);
        text(row, 2, id.type);
        sqlite3_bind_int(row, 3, id.instrument);
        text(row, 4, id.soundDesigner);
        text(row, 5, id.pack);
        sqlite3_bind_int(row, 6, id.factory ? 1 : 0);
        text(row, 7, path);
        text(row, 8, std::to_string(time));
        text(row, 9, id.comment);
        text(row, 10, std::to_string(id.mode));
        sqlite3_bind_int(row, 11, id.favourite ? 1 : 0);
        run(row);
        // Read straight after the preset's row goes in, since a link inserted later can change the
        // last row id. All links of the preset then share this key.
        const sqlite3_int64 key = sqlite3_last_insert_rowid(direct);
        for (const auto& characteristic : id.characteristics)
        {
            sqlite3_bind_int64(link, 1, key);
            text(link, 2, characteristic);
            run(link);
        }
        // Commits after each 31 counted presets and opens the next batch at once. For 5,000
        // presets that makes 161 full batches, or 4,991 presets, and leaves 9 for the COMMIT after
        // the loop.
        if (++count % 31 == 0)
        {
            sqlite3_exec(direct, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_exec(direct, "BEGIN", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_exec(direct, "COMMIT", nullptr, nullptr, nullptr);
    // The statements go first, because sqlite3_close refuses to close a connection that still has
    // unfinalized ones.
    for (sqlite3_stmt* statement : {type, designer, pack, instrument, row, link})
        sqlite3_finalize(statement);
    sqlite3_close(direct);
    return count;
}

// Counts through a connection of its own, so the result tells what reached the file and not what
// the controller reports.
std::size_t CountRows(const std::string& database)
{
    sqlite3* direct = nullptr;
    sqlite3_open(database.c_str(), &direct);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(direct, "SELECT COUNT(*) FROM Preset_Id", -1, &statement, nullptr);
    std::size_t count = 0;
    // If the query gives no row, the count stays 0 and the comparison in main fails.
    if (sqlite3_step(statement) == SQLITE_ROW)
        count = static_cast<std::size_t>(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(direct);
    return count;
}
} // namespace

int main()
{
    // Declared first, so it is destroyed last and outlives each controller made below.
    nrv::bench::ScopedDataRoot dataRoot("nrv-presetindex-bench");
    const fs::path root = fs::temp_directory_path() / ("nrv-presetindex-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const std::string rootText = fs::canonical(root).string();
    WriteTree(rootText);
    const std::size_t expected = static_cast<std::size_t>(kFolders * kPacks * kPerPack);

    // The first index, each run on a fresh database file in the root.
    std::vector<double> first, plain;
    std::size_t ours = 0, theirs = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        const std::string database = rootText + "/index.db";
        // One call times one run; the medians are taken at the end over all rounds. The
        // controller's construction and destruction are inside the measured part.
        first.push_back(nrv::bench::MedianTime<std::milli>(1,
                                                           [&]
                                                           {
                                                               PresetBrowserController controller(database, {}, "",
                                                                                                  false, false);
                                                               controller.UpdateDatabase(true, false);
                                                           }));
        // Counted outside the timing and before the file is removed. Later rounds overwrite the
        // value.
        ours = CountRows(database);
        RemoveDatabase(database);
        const std::string plainDatabase = rootText + "/plain.db";
        // This includes the short-lived controller that creates the schema, so both sides pay for
        // setting up an empty database.
        plain.push_back(nrv::bench::MedianTime<std::milli>(1, [&] { theirs = PlainIndex(rootText, plainDatabase); }));
        RemoveDatabase(plainDatabase);
    }

    // Re-indexing the unchanged tree.
    const std::string database = rootText + "/index.db";
    std::vector<double> again, walk;
    {
        PresetBrowserController controller(database, {}, "", false, false);
        // An untimed first index fills the database. The timed calls below then meet files that
        // have not changed since.
        controller.UpdateDatabase(true, false);
        for (int round = 0; round < kReindexRounds; ++round)
        {
            again.push_back(nrv::bench::MedianTime<std::milli>(1, [&] { controller.UpdateDatabase(true, false); }));
            walk.push_back(nrv::bench::MedianTime<std::milli>(
                1,
                [&]
                {
                    std::size_t sum = 0;
                    // Adding the lowest bit of each time makes the sum depend on each query.
                    for (const auto& file : PresetFiles(rootText))
                        sum += static_cast<std::size_t>(fs::last_write_time(file).time_since_epoch().count() & 1);
                    gSink = sum;
                }));
        }
    }
    RemoveDatabase(database);

    // Cancelling a background update mid-folder.
    double cancelWait = 0;
    {
        // Held by pointer so that the destructor can be timed alone through reset(). The last two
        // arguments are true here and false for the other controllers, and no update is called
        // from this thread.
        auto controller =
            std::make_unique<PresetBrowserController>(database, std::vector<std::string>{}, "", true, true);
        // Gives the background work 30 ms to get under way, so that the destructor has something
        // to interrupt.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        cancelWait = nrv::bench::MedianTime<std::milli>(1, [&] { controller.reset(); });
    }
    RemoveDatabase(database);
    fs::remove_all(root);

    // The middle element is the median only in a sorted list, so this must come before the calls
    // of middle.
    for (auto* times : {&first, &plain, &again, &walk})
        std::sort(times->begin(), times->end());
    // With five times this takes index 2; with an even number it takes the upper of the two middle
    // ones. The list must not be empty.
    const auto middle = [](const std::vector<double>& times) { return times[times.size() / 2]; };
    const double firstRatio = middle(first) / middle(plain);
    const double againRatio = middle(again) / middle(walk);
    // Both indexes must hold all 5,000 presets, as one that skipped files would win time unfairly.
    const bool ok = ours == expected && theirs == expected;
    std::cout << "presetdb_index_bench first index of " << ours << " presets: controller " << middle(first)
              << " ms, plain loop " << middle(plain) << " ms, ratio " << firstRatio << " (goal <= 1.8)"
              << (ok ? "" : " FAILED") << "\n";
    std::cout << "presetdb_index_bench unchanged re-index: controller " << middle(again) << " ms, plain walk "
              << middle(walk) << " ms, ratio " << againRatio << " (goal <= 3)\n";
    std::cout << "presetdb_index_bench destructor cancelling mid-folder waited " << cancelWait << " ms (information)\n";
    // The cancelling time is printed but has no say in the exit code.
    return ok && nrv::bench::GoalMet(firstRatio <= 1.8 && againRatio <= 3.0) ? 0 : 1;
}
