// The playlist file of many playlists (10,000 by default, or the count given as the argument):
// the controller writing it (one query, one document, one write) beside the same query stepped
// through the SQLite C interface linked directly, in the same process; then, each against that
// raw figure too, a rename with the controller's shutdown, and an update reading the file back
// into the index.
#include "MedianTime.h"
#include "QuickRun.h"
#include "ScopedDataRoot.h"

#include "app/core/Resources.h"
#include "app/core/Singleton.h"
#include "uilibrary/preset/PresetFiles.h"
#include "uilibrary/presetdb/PlaylistFile.h"
#include "uilibrary/presetdb/PresetBrowserController.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using namespace Velmora::JuceVelmoraLib;

// The index must hold this many presets after UpdateDatabase; the final check compares the two, so
// a missed file or a stray one fails the run.
constexpr int kPresetFiles = 64;
// Filled slots at the front of each playlist. It has to stay between 1 and kPlaylistSlots: with 0
// the query's outer join would still give one row per playlist, and the expected row count would
// be wrong.
constexpr int kItemsPerPlaylist = 4;
// Odd, so that after sorting, index 5 / 2 = 2 is the true middle of the samples.
constexpr int kRounds = 5;

// The query the file's writer runs.
constexpr const char* kContentQuery =
    "SELECT pl.key_id, pl.idx, pl.name, pl.factory, pp.idx, pi.file_path FROM Playlists pl LEFT OUTER JOIN "
    "Preset_Playlists pp ON pp.playlist_key = pl.key_id AND pp.preset_key >= 0 LEFT OUTER JOIN Preset_Id pi ON "
    "pi.key_id = pp.preset_key WHERE pl.instrument_id = ? ORDER BY pl.idx ASC, pl.key_id ASC, pp.idx ASC";

// The volatile store makes the byte total observable, so the reads that add up to it cannot be
// dropped as dead work.
volatile std::size_t gSink = 0;

// The steady clock does not jump when the system time is set. The result is in seconds, so it is
// multiplied by 1000 before it is divided by a figure in milliseconds.
double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every row of the query read into texts: what SQLite itself takes to hand the file's content over.
std::size_t ReadContentDirectly(sqlite3* direct)
{
    std::size_t rows = 0;
    std::size_t bytes = 0;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(direct, kContentQuery, -1, &statement, nullptr);
    // Parameters count from 1. The value 0 is the instrument_id that FillPlaylists writes; with
    // another value no row would match.
    sqlite3_bind_int64(statement, 1, 0);
    while (sqlite3_step(statement) == SQLITE_ROW)
    {
        ++rows;
        // Columns 2 and 5 are the playlist's name and the preset's file path. The path is null
        // where the outer join found no preset, and such a column is skipped.
        for (const int column : {2, 5})
            if (const unsigned char* text = sqlite3_column_text(statement, column))
                bytes += std::string(reinterpret_cast<const char*>(text)).size();
        // The two idx columns; SQLite gives 0 for a null one, so a playlist without items adds
        // nothing here.
        bytes += static_cast<std::size_t>(sqlite3_column_int64(statement, 1) + sqlite3_column_int64(statement, 4));
    }
    // sqlite3_close refuses a connection that still has unfinalized statements, so each reading
    // ends its own.
    sqlite3_finalize(statement);
    gSink = bytes;
    return rows;
}

// `playlists` playlists of 128 slots, the first slots of each holding presets of the index.
void FillPlaylists(Database& database, int playlists, int presets)
{
    // One transaction around all inserts. Otherwise each of the two statements per playlist would
    // commit on its own, 20,000 commits for 10,000 playlists.
    database.Execute("BEGIN");
    for (int number = 0; number < playlists; ++number)
    {
        database.Execute("INSERT INTO Playlists (key_id, name, idx, instrument_id, factory) VALUES (?, ?, ?, 0, 0)",
                         {std::int64_t{number + 1}, "Playlist " + std::to_string(number), std::int64_t{number}});
        std::string sql = "INSERT INTO Preset_Playlists (preset_key, playlist_key, idx) VALUES ";
        SqlValues values;
        for (int slot = 0; slot < PresetBrowserController::kPlaylistSlots; ++slot)
        {
            sql += slot == 0 ? "(?, ?, ?)" : ",(?, ?, ?)";
            // Preset keys wrap around within 1 to presets, which must not be 0. With 64 presets,
            // playlist number 62 gets the keys 63, 64, 1 and 2. The remaining slots hold -1, which
            // the condition preset_key >= 0 of the content query leaves out.
            values.emplace_back(slot < kItemsPerPlaylist ? std::int64_t{1 + (number + slot) % presets}
                                                         : std::int64_t{-1});
            values.emplace_back(std::int64_t{number + 1});
            values.emplace_back(std::int64_t{slot});
        }
        database.Execute(sql, values);
    }
    // Only committed rows can be seen by the second connection that main opens afterwards.
    database.Execute("COMMIT");
}
} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for an argument that is not a number, and the lower bound turns that, or a
    // negative count, into 1.
    const int playlists = argc > 1 ? std::max(1, std::atoi(argv[1])) : nrv::bench::Scaled(10000, 200);
    nrv::bench::ScopedDataRoot root("nrv-playlist-file-bench");
    const std::string resources =
        juce::File(std::getenv("NORVANE_DATA_ROOT")).getChildFile("res/Resources").getFullPathName().toStdString() +
        "/";
    fs::create_directories(resources);
    CSingleton<Velmora::Resources>::GetInstance()->AddNewResourcesPath(resources);
    InitPlaylistFile();
    const std::string folder = GetPlaylistPresetsFolder();
    const std::string database = folder + "/preset.db";
    fs::create_directories(folder);
    // The files have to exist before UpdateDatabase below. The number in each name keeps the 64
    // paths apart.
    for (int i = 0; i < kPresetFiles; ++i)
    {
        PresetData preset;
        preset.id.name = "Preset " + std::to_string(i);
        preset.id.pack = "Pack";
        preset.id.instrument = 3;
        preset.id.soundDesigner = "Designer";
        SavePresetFile(folder + "/Bench/User/Pack/" + preset.id.name, preset);
    }

    auto controller =
        std::make_unique<PresetBrowserController>(database, std::vector<std::string>{"Basalt"}, "Basalt", false, false);
    if (!controller->GetPresetDatabase().GetDatabase().IsLoaded())
    {
        std::cout << "playlist_file_bench FAILED: SQLite not loaded\n";
        return 1;
    }
    controller->UpdateDatabase(true, false);
    std::uint32_t indexed = 0;
    controller->GetPresetDatabase().GetDatabase().QueryFirstNumber("SELECT COUNT(*) FROM Preset_Id", indexed);
    FillPlaylists(controller->GetPresetDatabase().GetDatabase(), playlists, static_cast<int>(indexed));

    sqlite3* direct = nullptr;
    sqlite3_open(database.c_str(), &direct);
    std::size_t rows = 0;
    std::vector<double> saves;
    std::vector<double> raws;
    bool written = true;
    for (int round = 0; round < kRounds; ++round)
    {
        // SaveToFile stands before the && so that it runs in every round. The other way round, one
        // failed save would skip the later ones and their times would be those of doing nothing.
        saves.push_back(nrv::bench::MedianTime<std::milli>(1, [&] { written = SaveToFile(*controller) && written; }));
        raws.push_back(nrv::bench::MedianTime<std::milli>(1, [&] { rows = ReadContentDirectly(direct); }));
    }
    sqlite3_close(direct);
    std::sort(saves.begin(), saves.end());
    std::sort(raws.begin(), raws.end());
    const double saveMs = saves[saves.size() / 2];
    // The floor of a thousandth of a millisecond keeps the three ratios from dividing by zero.
    const double rawMs = std::max(raws[raws.size() / 2], 1e-3);

    std::vector<PlaylistFileEntry> entries;
    const bool read = ParseFromFile(entries, false);
    std::size_t items = 0;
    for (const auto& entry : entries)
        items += entry.items.size();
    // One row per filled slot: 10,000 playlists give 40,000, the figure both the parsed file and
    // the direct query must reach.
    const std::size_t expectedRows = static_cast<std::size_t>(playlists) * kItemsPerPlaylist;
    const bool ok = written && read && entries.size() == static_cast<std::size_t>(playlists) && items == expectedRows &&
                    rows == expectedRows && indexed == kPresetFiles;

    // A rename writes the file; the shutdown after it has nothing left to write.
    auto start = std::chrono::steady_clock::now();
    controller->AddOrRenamePlaylist("Renamed", playlists / 2, false);
    // Destroying the controller belongs to the measured span, and it also ends the first
    // controller before another one opens the same database.
    controller.reset();
    const double shutdownSeconds = Seconds(start);

    // An update in place reads every playlist back, reconciles and places the items.
    start = std::chrono::steady_clock::now();
    // Apart from the fourth argument, now true, this is the same construction as the first one,
    // and all of its work falls within the measured time.
    controller =
        std::make_unique<PresetBrowserController>(database, std::vector<std::string>{"Basalt"}, "Basalt", true, false);
    const double updateSeconds = Seconds(start);
    const std::size_t keptPlaylists = controller->GetPlaylists().size();
    std::size_t waiting = 0;
    // Items still waiting after the update found no place in a playlist; a single one makes the
    // run fail.
    for (const auto& [number, slots] : controller->GetWaitingPlaylistItems())
        waiting += slots.size();
    const bool kept = keptPlaylists == static_cast<std::size_t>(playlists) && waiting == 0;
    start = std::chrono::steady_clock::now();
    controller.reset();
    const double idleShutdownSeconds = Seconds(start);

    // All three ratios share the direct reading as their unit: a shutdown of 0.3 s against 50 ms
    // gives 6.
    const double saveRatio = saveMs / rawMs;
    const double shutdownRatio = shutdownSeconds * 1000.0 / rawMs;
    const double updateRatio = updateSeconds * 1000.0 / rawMs;
    std::cout << "playlist_file_bench SaveToFile of " << playlists << " playlists (" << items << " items): controller "
              << saveMs << " ms, sqlite3 C API reading the same rows " << rawMs << " ms, ratio " << saveRatio
              << " (goal <= 8)" << (ok ? "" : " FAILED") << "\n";
    std::cout << "playlist_file_bench rename and shutdown: " << shutdownSeconds << " s, ratio " << shutdownRatio
              << " (goal <= 12); shutdown with nothing to write: " << idleShutdownSeconds << " s\n";
    std::cout << "playlist_file_bench update reading the file back: " << updateSeconds << " s, ratio " << updateRatio
              << " (information), " << keptPlaylists << " playlists, " << waiting << " items without their presets"
              << (kept ? "" : " FAILED") << "\n";
    // The correctness checks count on their own, whatever the goals say. updateRatio is printed
    // but takes no part in the result.
    return ok && kept && nrv::bench::GoalMet(saveRatio <= 8.0 && shutdownRatio <= 12.0) ? 0 : 1;
}
