// One-row key lookups through the connection's bound Execute, beside the SQLite C interface
// linked directly running the same prepare, bind, step and finalize on the same file.
#include "MedianTime.h"
#include "ScopedDataRoot.h"

#include "uilibrary/presetdb/Database.h"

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
    return ok && ratio <= 1.15 ? 0 : 1;
}
