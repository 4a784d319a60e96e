// One-row key lookups through the connection's bound Execute, beside the SQLite C interface
// linked directly running the same prepare, bind, step and finalize on the same file. Then the
// preset manager's list of every preset through the browser controller (count, reserve, rows
// read as texts into identities) beside the C interface reading the same query with typed
// columns, and, for information, the cost of recording one saved preset.
#include "MedianTime.h"
#include "ScopedDataRoot.h"

#include "uilibrary/presetdb/Database.h"
#include "uilibrary/presetdb/PresetBrowserController.h"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kLookups = 10000;
constexpr int kRows = 1000;
constexpr int kRounds = 7;
constexpr const char* kQuery = "SELECT file_path FROM Preset_Id WHERE key_id = ?";

volatile std::size_t gSink = 0;

constexpr int kPresets = 10000;
constexpr int kSaves = 500;
constexpr const char* kListQuery =
    "SELECT pi.key_id, pi.name AS presetName, i.key_id AS instruID, i.version AS instruVers, sd.name AS sdName, "
    "t.name AS typeName, p.name AS pkName, pi.favorite AS pFav, p.factory as pkFactory, pi.comment, pi.mode  FROM "
    "Preset_Id pi  INNER JOIN Instruments i ON i.key_id = pi.instrument_key INNER JOIN Types t ON t.key_id = "
    "pi.type INNER JOIN Sound_Designers sd ON sd.key_id = pi.sound_designer INNER JOIN Packs p ON p.key_id = pi.pack "
    " ORDER BY LOWER(pi.name) ASC";
constexpr const char* kCountQuery =
    "SELECT COUNT(pi.key_id)  FROM Preset_Id pi  INNER JOIN Instruments i ON i.key_id = pi.instrument_key INNER "
    "JOIN Types t ON t.key_id = pi.type INNER JOIN Sound_Designers sd ON sd.key_id = pi.sound_designer INNER JOIN "
    "Packs p ON p.key_id = pi.pack ";

std::string Text(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// The preset list of every preset and mode; answers 0 when it met its goal.
int BenchPresetList(const std::string& folder)
{
    using namespace Velmora::JuceVelmoraLib;
    const std::string path = folder + "/list.db";
    PresetBrowserController controller(path, {}, "", false, false);
    Database& database = controller.GetPresetDatabase().GetDatabase();
    database.Execute("BEGIN");
    database.Execute("INSERT INTO Instruments (key_id, name, version) VALUES (3, 'Basalt', '2'), (5, 'Cirrus', '2')");
    for (int i = 0; i < 8; ++i)
        database.Execute("INSERT INTO Types (name) VALUES (?); INSERT INTO Sound_Designers (name) VALUES (?)",
                         {"Type " + std::to_string(i), "Designer " + std::to_string(i)});
    for (int i = 0; i < 40; ++i)
        database.Execute("INSERT INTO Packs (name, factory) VALUES (?, ?)",
                         {"Pack " + std::to_string(i), std::int64_t{i % 2}});
    for (int i = 0; i < kPresets; ++i)
        database.Execute("INSERT INTO Preset_Id (name, type, instrument_key, sound_designer, pack, comment, "
                         "file_path, time_last_save, favorite, mode) VALUES (?, ?, ?, ?, ?, ?, ?, '1', ?, ?)",
                         {"Preset " + std::to_string((i * 7919) % kPresets), std::int64_t{1 + i % 8},
                          std::int64_t{i % 3 == 0 ? 5 : 3}, std::int64_t{1 + i % 7}, std::int64_t{1 + i % 40},
                          "comment " + std::to_string(i), folder + "/p" + std::to_string(i), std::int64_t{i % 5 == 0},
                          std::int64_t{i % 2}});
    database.Execute("COMMIT");

    sqlite3* direct = nullptr;
    sqlite3_open(path.c_str(), &direct);
    std::size_t ours = 0;
    std::size_t plain = 0;
    const auto throughController = [&]
    {
        const auto presets = controller.ListPresetsByName(2, 20);
        ours = presets.size();
        gSink = presets.back().name.size();
    };
    const auto throughCApi = [&]
    {
        std::vector<PresetDataId> presets;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(direct, kCountQuery, -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW)
            presets.reserve(static_cast<std::size_t>(sqlite3_column_int64(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_prepare_v2(direct, kListQuery, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            PresetDataId& id = presets.emplace_back();
            id.name = Text(statement, 1);
            id.instrument = sqlite3_column_int(statement, 2);
            id.instrumentVersion = Text(statement, 3);
            id.soundDesigner = Text(statement, 4);
            id.type = Text(statement, 5);
            id.pack = Text(statement, 6);
            id.favourite = sqlite3_column_int(statement, 7) == 1;
            id.factory = sqlite3_column_int(statement, 8) == 1;
            id.comment = Text(statement, 9);
            id.mode = sqlite3_column_int(statement, 10);
            id.timeStamp = CurrentUnixTime();
        }
        sqlite3_finalize(statement);
        plain = presets.size();
        gSink = presets.back().name.size();
    };
    std::vector<double> controllerTimes;
    std::vector<double> plainTimes;
    for (int round = 0; round < kRounds; ++round)
    {
        controllerTimes.push_back(nrv::bench::MedianTime<std::milli>(1, throughController));
        plainTimes.push_back(nrv::bench::MedianTime<std::milli>(1, throughCApi));
    }
    std::sort(controllerTimes.begin(), controllerTimes.end());
    std::sort(plainTimes.begin(), plainTimes.end());
    sqlite3_close(direct);
    const double controllerMs = controllerTimes[controllerTimes.size() / 2];
    const double plainMs = plainTimes[plainTimes.size() / 2];
    const double ratio = controllerMs / plainMs;
    const bool ok = ours == static_cast<std::size_t>(kPresets) && plain == ours;

    // Recording saved presets: half new files, half saved again.
    const double saveMs = nrv::bench::MedianTime<std::milli>(
        1,
        [&]
        {
            for (int i = 0; i < kSaves; ++i)
            {
                PresetDataId id;
                id.name = "Saved " + std::to_string(i % (kSaves / 2));
                id.pack = "Pack 1";
                id.instrument = 3;
                id.soundDesigner = "Designer 1";
                id.characteristics = {"Dark", "Soft"};
                controller.AddOrUpdatePreset(id, folder + "/saved/" + id.name, 1, true);
            }
        });
    std::cout << "presetdb_bench preset list of " << ours << " presets: controller " << controllerMs
              << " ms, sqlite3 C API " << plainMs << " ms, ratio " << ratio << " (goal <= 1.3)" << (ok ? "" : " FAILED")
              << "\n";
    std::cout << "presetdb_bench AddOrUpdatePreset: " << saveMs * 1000.0 / kSaves << " us per preset over " << kSaves
              << " saves (information)\n";
    return ok && ratio <= 1.3 ? 0 : 1;
}
} // namespace

int main()
{
    using namespace Velmora::JuceVelmoraLib;
    nrv::bench::ScopedDataRoot root("nrv-presetdb-bench");
    const std::string path =
        (std::filesystem::temp_directory_path() / ("nrv-presetdb-bench-" + std::to_string(::getpid()) + ".db"))
            .string();

    Database database(path, 1000);
    if (!database.IsLoaded())
    {
        std::cout << "presetdb_bench FAILED: SQLite not loaded\n";
        return 1;
    }
    database.Execute("CREATE TABLE Preset_Id (key_id INTEGER PRIMARY KEY, file_path TEXT NOT NULL)");
    database.Execute("BEGIN");
    for (int row = 0; row < kRows; ++row)
        database.Execute("INSERT INTO Preset_Id (key_id, file_path) VALUES (?, ?)",
                         {std::int64_t{row}, "/presets/User/Pack/Preset " + std::to_string(row)});
    database.Execute("COMMIT");

    sqlite3* direct = nullptr;
    sqlite3_open(path.c_str(), &direct);

    bool ok = true;
    const auto throughExecute = [&]
    {
        std::size_t sum = 0;
        for (int i = 0; i < kLookups; ++i)
        {
            std::string text;
            ok = database.QueryFirstText(kQuery, text, {std::int64_t{(i * 7919) % kRows}}) == 0 && ok;
            sum += text.size();
        }
        gSink = sum;
    };
    const auto throughCApi = [&]
    {
        std::size_t sum = 0;
        for (int i = 0; i < kLookups; ++i)
        {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(direct, kQuery, -1, &statement, nullptr);
            sqlite3_bind_int64(statement, 1, (i * 7919) % kRows);
            std::string text;
            while (sqlite3_step(statement) == SQLITE_ROW)
                text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
            sum += text.size();
        }
        gSink = sum;
    };

    // Interleaved so both see the same machine state; the median of each.
    std::vector<double> execute;
    std::vector<double> plain;
    for (int round = 0; round < kRounds; ++round)
    {
        execute.push_back(nrv::bench::MedianTime<std::milli>(1, throughExecute));
        plain.push_back(nrv::bench::MedianTime<std::milli>(1, throughCApi));
    }
    std::sort(execute.begin(), execute.end());
    std::sort(plain.begin(), plain.end());
    const double ours = execute[execute.size() / 2];
    const double base = plain[plain.size() / 2];
    sqlite3_close(direct);
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);

    const double ratio = ours / base;
    std::cout << "presetdb_bench " << kLookups << " lookups: Execute " << ours << " ms, sqlite3 C API " << base
              << " ms, ratio " << ratio << " (goal <= 1.15)" << (ok ? "" : " FAILED") << "\n";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("nrv-presetdb-bench-list-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const int list = BenchPresetList(folder.string());
    std::filesystem::remove_all(folder);
    return ok && ratio <= 1.15 && list == 0 ? 0 : 1;
}
