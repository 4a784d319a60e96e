// One-row key lookups through the connection's bound Execute, beside the SQLite C interface
// linked directly running the same prepare, bind, step and finalize on the same file. Then the
// preset manager's list of every preset through the browser controller (count, reserve, rows
// read as texts into identities) beside the C interface reading the same query with typed
// columns, and, for information, the cost of recording one saved preset.
#include "bench/QuickRun.h"

#include "MedianTime.h"
#include "PresetDatabaseFill.h"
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
// Ten times kRows, so the stride of 7919 in the lookup loops visits each key exactly ten times.
constexpr int kLookups = 10000;
constexpr int kRows = 1000;
// Must come out as at least 1, because the medians are read at index size / 2 of a vector holding
// one time per round.
const int kRounds = nrv::bench::Scaled(7);
constexpr const char* kQuery = "SELECT file_path FROM Preset_Id WHERE key_id = ?";

// Volatile, so the stores count as observable and the compiler can't drop the string work that
// feeds them.
volatile std::size_t gSink = 0;

// Must not be a multiple of 7919, or the filled preset names would repeat. It also has to stay
// above the keys that BenchBrowser spreads over its playlist slots, the highest being 6351.
constexpr int kPresets = 10000;
constexpr int kSaves = 500;
// BenchPresetList reads these columns by position, 1 to 10, so the order here and the indexes
// there must change together. The inner joins drop a preset whose instrument, type, designer or
// pack is missing.
constexpr const char* kListQuery =
    "SELECT pi.key_id, pi.name AS presetName, i.key_id AS instruID, i.version AS instruVers, sd.name AS sdName, "
    "t.name AS typeName, p.name AS pkName, pi.favorite AS pFav, p.factory as pkFactory, pi.comment, pi.mode  FROM "
    "Preset_Id pi  INNER JOIN Instruments i ON i.key_id = pi.instrument_key INNER JOIN Types t ON t.key_id = "
    "pi.type INNER JOIN Sound_Designers sd ON sd.key_id = pi.sound_designer INNER JOIN Packs p ON p.key_id = pi.pack "
    " ORDER BY LOWER(pi.name) ASC";
// Uses the same joins as kListQuery, so the count equals the number of rows that query returns and
// the reserve made from it fits exactly.
constexpr const char* kCountQuery =
    "SELECT COUNT(pi.key_id)  FROM Preset_Id pi  INNER JOIN Instruments i ON i.key_id = pi.instrument_key INNER "
    "JOIN Types t ON t.key_id = pi.type INNER JOIN Sound_Designers sd ON sd.key_id = pi.sound_designer INNER JOIN "
    "Packs p ON p.key_id = pi.pack ";

std::string Text(sqlite3_stmt* statement, int column)
{
    // SQLite owns this memory and may reuse it at the next step or finalize, so the text is copied
    // into a string here. An SQL NULL arrives as a null pointer and becomes an empty string.
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// A filter list of a browser view with a fixed selection.
struct BenchList : Velmora::JuceVelmoraLib::IPlaylistsList
{
    BenchList(Kind listKind, std::string listTable, std::string listColumn, std::string listFilterColumn,
              std::string listFilterValue, std::vector<std::string> listSelected)
        : kind(listKind)
        , table(std::move(listTable))
        , column(std::move(listColumn))
        , filterColumn(std::move(listFilterColumn))
        , filterValue(std::move(listFilterValue))
        , selected(std::move(listSelected))
    {
    }
    Kind GetKind() const override { return kind; }
    std::string GetTable() const override { return table; }
    std::string GetColumn() const override { return column; }
    std::string GetFilterColumn() const override { return filterColumn; }
    std::string GetFilterValue() const override { return filterValue; }
    std::vector<std::string> GetSelectedNames() const override { return selected; }
    bool IsListVisible() const override { return true; }
    void SetItems(const std::vector<std::string>&, bool, bool) override {}
    // Only the number of names is kept, since the benchmark compares totals. It is overwritten at
    // each call, so repeated filter runs don't add up.
    void SetMatchingNames(const std::vector<std::string>& names) override { matching = names.size(); }
    void ResizeToContent() override {}
    void ClearSelection() override {}
    // No row is selected, in keeping with the empty ClearSelection and SelectPlaylist.
    int GetSelectedPlaylist() const override { return -1; }
    void SelectPlaylist(int) override {}

    Kind kind;
    std::string table, column, filterColumn, filterValue;
    std::vector<std::string> selected;
    std::size_t matching = 0;
};

// Goes after a leading pi.key_id, which takes column 0, so pName is column 1 and pi.mode column
// 14. ReadRecords depends on these positions, and the spaces at both ends keep the joined SQL
// apart.
constexpr const char* kResultFields =
    " pi.name AS pName, t.name AS tName, p.name AS pkName, pi.key_id AS pKey, pi.file_path AS pPath, sd.name AS "
    "sdName, p.name AS packName, t.name AS typeName, i.name AS iName, pi.key_id AS pID, pi.instrument_key, "
    "pi.favorite, p.factory, pi.mode ";
constexpr const char* kResultJoins =
    "INNER JOIN Types t ON t.key_id = pi.type INNER JOIN Instruments i ON i.key_id = pi.instrument_key INNER JOIN "
    "Packs p ON p.key_id = pi.pack INNER JOIN Sound_Designers sd ON sd.key_id = pi.sound_designer ";

// The statement's rows as result records, every column read as its type.
void ReadRecords(sqlite3_stmt* statement, std::vector<Velmora::JuceVelmoraLib::ResultRecord>& records)
{
    // Stops at the first result that isn't a row, so an error ends the list early just as the
    // normal end does and shows up as a wrong count. The caller still owns the statement and must
    // finalize it.
    while (sqlite3_step(statement) == SQLITE_ROW)
    {
        auto& record = records.emplace_back();
        record.id.name = Text(statement, 1);
        record.id.type = Text(statement, 2);
        record.id.pack = Text(statement, 3);
        record.key = sqlite3_column_int(statement, 4);
        // Columns 7 to 10 repeat the pack, type and key or hold the instrument's name, so the
        // reader goes from 6 straight to 11.
        record.filePath = Text(statement, 5);
        record.id.soundDesigner = Text(statement, 6);
        record.id.instrument = sqlite3_column_int(statement, 11);
        record.id.favourite = sqlite3_column_int(statement, 12) == 1;
        record.id.factory = sqlite3_column_int(statement, 13) == 1;
        record.id.mode = sqlite3_column_int(statement, 14);
    }
}

sqlite3_stmt* Prepare(sqlite3* direct, const std::string& sql)
{
    // Stays null when the SQL can't be prepared. Stepping a null statement gives no row and
    // finalizing it does nothing, so such a failure surfaces in the comparison of counts.
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(direct, sql.c_str(), -1, &statement, nullptr);
    return statement;
}

std::size_t ReadNames(sqlite3_stmt* statement)
{
    // The strings are really built, so their cost is part of the measured time, though only their
    // number is returned. Unlike ReadRecords, this function finalizes the statement it is given.
    std::vector<std::string> names;
    while (sqlite3_step(statement) == SQLITE_ROW)
        names.push_back(Text(statement, 0));
    sqlite3_finalize(statement);
    return names.size();
}

// Gives one time per call. The median over the rounds is taken by the caller, which collects these
// values, sorts them and picks the middle one.
template <typename Body> double Median(Body&& body)
{
    return nrv::bench::MedianTime<std::milli>(1, std::forward<Body>(body));
}

// The browser's search over two pack selections, and a full playlist shown as results; answers 0
// when both met their goal.
int BenchBrowser(Velmora::JuceVelmoraLib::PresetBrowserController& controller, sqlite3* direct)
{
    using namespace Velmora::JuceVelmoraLib;
    using Kind = IPresetFilterList::Kind;
    // Each pack list covers one value of the factory flag, and its selected pack must carry that
    // flag: FillPresetDatabase gives odd pack numbers 1 and even ones 0. The remaining lists
    // select nothing, so only the two packs and the search text narrow the result.
    BenchList factory(Kind::Plain, "Packs", "pi.pack", "factory", "1", {"Pack 1"});
    BenchList user(Kind::Plain, "Packs", "pi.pack", "factory", "0", {"Pack 2"});
    BenchList types(Kind::Plain, "Types", "pi.type", "", "", {});
    BenchList characteristics(Kind::Characteristics, "", "", "", "", {});
    BenchList playlists(Kind::Playlists, "", "", "", "", {});
    BenchList instruments(Kind::Plain, "Instruments", "pi.instrument_key", "", "", {});
    // The controller works on these local lists through their pointers, so they have to be
    // detached again before this function returns.
    controller.SetFilterLists(&factory, &user, &types, &characteristics, &playlists, &instruments);
    const std::string search = "12";
    std::size_t ours = 0;
    std::size_t plain = 0;
    const auto throughController = [&]
    {
        controller.filterPresetList(search, false, 1, false, 0, false);
        // The total of records and names serves as a checksum against the direct queries. It is
        // read right after the filter call because ShowPlaylist later replaces the contents of
        // mResults. The playlists list is left out, as no direct query stands for it.
        ours = controller.GetPresetDatabase().mResults.size() + factory.matching + user.matching + types.matching +
               instruments.matching + characteristics.matching;
    };

    // The same six statements, prepared, bound and stepped directly, the pack keys known.
    const std::int64_t factoryKey = 2; // "Pack 1", factory
    // Packs are inserted in order from key 1, so Pack n has key n + 1.
    const std::int64_t userKey = 3;    // "Pack 2", user
    // The placeholders are numbered from left to right: 1 and 2 are the packs, 3 is the search
    // text. bindWhere relies on that order, so a new condition with a placeholder has to go behind
    // them.
    const std::string where = std::string(kResultJoins) +
                              " WHERE ( (pi.pack=?) OR (pi.pack=?) ) AND  LOWER(pi.name) LIKE LOWER('%' || ? || '%') ";
    // Leaves out the pack condition, because the pack lists show the packs that match the search
    // whether or not they are selected.
    const std::string searchOnly = std::string(kResultJoins) + " WHERE  LOWER(pi.name) LIKE LOWER('%' || ? || '%') ";
    const auto bindWhere = [&](sqlite3_stmt* statement)
    {
        sqlite3_bind_int64(statement, 1, factoryKey);
        sqlite3_bind_int64(statement, 2, userKey);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text. Returning the statement
        // lets the calls below nest prepare, bind and read.
        sqlite3_bind_text(statement, 3, search.c_str(), -1, SQLITE_TRANSIENT);
        return statement;
    };
    const auto throughCApi = [&]
    {
        // Filled anew on each run, so the cost of growing the vector is measured too.
        std::vector<ResultRecord> records;
        sqlite3_stmt* statement =
            bindWhere(Prepare(direct, "SELECT DISTINCT(pi.key_id)," + std::string(kResultFields) +
                                          " FROM Preset_Id pi " + where + " ORDER BY LOWER(pi.name) ASC "));
        ReadRecords(statement, records);
        sqlite3_finalize(statement);
        std::size_t names = ReadNames(bindWhere(
            Prepare(direct, "SELECT DISTINCT i.name FROM Preset_Id pi " + where + " ORDER BY LOWER(i.name) ASC")));
        names += ReadNames(bindWhere(
            Prepare(direct, "SELECT DISTINCT t.name FROM Preset_Id pi " + where + " ORDER BY LOWER(t.name) ASC")));
        // One query for each of the two pack lists. The flag is bound as text, so it equals a
        // stored integer only if the column's numeric affinity converts it.
        for (const char* flag : {"1", "0"})
        {
            statement = Prepare(direct, "SELECT DISTINCT p.name FROM Preset_Id pi " + searchOnly +
                                            " AND p.factory = ? ORDER BY LOWER(p.name) ASC");
            sqlite3_bind_text(statement, 1, search.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, flag, -1, SQLITE_TRANSIENT);
            names += ReadNames(statement);
        }
        // The inner query finds the matching presets and the outer one their characteristics.
        // DISTINCT is needed because many presets share the same characteristic.
        names += ReadNames(bindWhere(Prepare(
            direct, "SELECT DISTINCT c.name FROM (SELECT pi.Name AS pName, pi.key_id AS pKey FROM Preset_Id pi " +
                        where +
                        ") AS res JOIN Preset_Characteristics pc ON res.pKey = pc.preset_key JOIN Characteristics c "
                        "ON pc.characteristic_key = c.key_id ORDER BY LOWER(c.name) ASC")));
        plain = records.size() + names;
    };

    // A full playlist as results, many times over.
    constexpr int kShows = 200;
    // The update below changes existing slot rows only, so the playlist must be added first. It
    // also expects the new playlist to have key 1. Slot 0 then points at preset 1, slot 1 at
    // preset 51 and slot 127 at preset 6351.
    controller.AddOrRenamePlaylist("Full", 0, false);
    controller.GetPresetDatabase().GetDatabase().Execute(
        "UPDATE Preset_Playlists SET preset_key = idx * 50 + 1 WHERE playlist_key = 1");
    std::size_t shownOurs = 0;
    std::size_t shownPlain = 0;
    const auto showThroughController = [&]
    {
        for (int i = 0; i < kShows; ++i)
            controller.ShowPlaylist(0);
        // Holds the rows of the last show only, so the expected number is 128 and not 128 times
        // kShows.
        shownOurs = controller.GetPresetDatabase().mResults.size();
    };
    const auto showThroughCApi = [&]
    {
        std::vector<ResultRecord> records;
        for (int i = 0; i < kShows; ++i)
        {
            // Clearing keeps the vector's capacity, so only the first show pays for growing it.
            records.clear();
            // The outer joins keep a slot whose preset is missing: its columns are NULL, which
            // ReadRecords turns into empty strings and zeros. Ordering by ppl.idx gives the
            // playlist's own order instead of the alphabet's.
            sqlite3_stmt* statement = Prepare(
                direct, "SELECT pi.key_id," + std::string(kResultFields) +
                            " FROM Preset_Playlists ppl LEFT OUTER JOIN Preset_id pi ON pi.key_id = ppl.preset_key "
                            "LEFT OUTER JOIN Types t ON t.key_id = pi.type LEFT OUTER JOIN Instruments i ON i.key_id = "
                            "pi.instrument_key LEFT OUTER JOIN Packs p ON p.key_id = pi.pack LEFT OUTER JOIN "
                            "Sound_Designers sd ON sd.key_id = pi.sound_designer INNER JOIN Playlists pl ON pl.key_id "
                            "= ppl.playlist_key WHERE pl.idx = ? and pl.instrument_id = ? ORDER BY ppl.idx ASC");
            sqlite3_bind_int64(statement, 1, 0);
            sqlite3_bind_int64(statement, 2, 0);
            ReadRecords(statement, records);
            sqlite3_finalize(statement);
        }
        shownPlain = records.size();
    };

    std::vector<double> filterOurs, filterPlain, showOurs, showPlain;
    // Each round runs the four bodies in turn, so a slow spell of the machine falls on both sides
    // of a ratio instead of on one.
    for (int round = 0; round < kRounds; ++round)
    {
        filterOurs.push_back(Median(throughController));
        filterPlain.push_back(Median(throughCApi));
        showOurs.push_back(Median(showThroughController));
        showPlain.push_back(Median(showThroughCApi));
    }
    // Detaches the lists before they go out of scope, because the controller outlives them and is
    // used again for the saves.
    controller.SetFilterLists(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (auto* times : {&filterOurs, &filterPlain, &showOurs, &showPlain})
        std::sort(times->begin(), times->end());
    // Expects a sorted vector that isn't empty. With seven times it picks index 3, the fourth
    // smallest.
    const auto middle = [](const std::vector<double>& times) { return times[times.size() / 2]; };
    const double filterRatio = middle(filterOurs) / middle(filterPlain);
    const double showRatio = middle(showOurs) / middle(showPlain);
    // Equal totals alone would also hold if both sides found nothing, hence the test for more than
    // zero.
    const bool ok = ours == plain && ours > 0 && shownOurs == 128 && shownPlain == 128;
    std::cout << "presetdb_bench filterPresetList (" << ours << " rows and names): controller " << middle(filterOurs)
              << " ms, sqlite3 C API " << middle(filterPlain) << " ms, ratio " << filterRatio << " (goal <= 1.25)"
              << (ok ? "" : " FAILED") << "\n";
    std::cout << "presetdb_bench ShowPlaylist x" << kShows << ": controller " << middle(showOurs)
              << " ms, sqlite3 C API " << middle(showPlain) << " ms, ratio " << showRatio << " (goal <= 1.25)\n";
    // The condition covers the whole conjunction, so the answer is 0 only if the results agree and
    // GoalMet accepts both ratios.
    return ok && nrv::bench::GoalMet(filterRatio <= 1.25 && showRatio <= 1.25) ? 0 : 1;
}

// The preset list of every preset and mode; answers 0 when it met its goal.
int BenchPresetList(const std::string& folder)
{
    using namespace Velmora::JuceVelmoraLib;
    const std::string path = folder + "/list.db";
    PresetBrowserController controller(path, {}, "", false, false);
    Database& database = controller.GetPresetDatabase().GetDatabase();
    // Filled through the controller's own connection and committed before the direct one is
    // opened, so both sides read the same rows.
    nrv::bench::FillPresetDatabase(database, folder, kPresets);

    sqlite3* direct = nullptr;
    sqlite3_open(path.c_str(), &direct);
    std::size_t ours = 0;
    std::size_t plain = 0;
    const auto throughController = [&]
    {
        const auto presets = controller.ListPresetsByName(2, 20);
        ours = presets.size();
        // back() needs at least one preset, which the fill before the timing provides.
        gSink = presets.back().name.size();
    };
    const auto throughCApi = [&]
    {
        std::vector<PresetDataId> presets;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(direct, kCountQuery, -1, &statement, nullptr);
        // COUNT yields a single row, so one step is enough. The reserve keeps the vector from
        // moving its elements while the list is read.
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
            // No column supplies this value. The clock is read once per row, and that cost is part
            // of the direct side's time.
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
    // Has to run while the direct connection is open, and after the list timings, because it adds
    // a playlist to the database.
    const int browser = BenchBrowser(controller, direct);
    sqlite3_close(direct);
    const double controllerMs = controllerTimes[controllerTimes.size() / 2];
    const double plainMs = plainTimes[plainTimes.size() / 2];
    const double ratio = controllerMs / plainMs;
    // Both sides must return the full kPresets, so an error that shortens both lists equally is
    // still noticed. The counts were taken before the saves below add more presets.
    const bool ok = ours == static_cast<std::size_t>(kPresets) && plain == ours;

    // Recording saved presets: half new files, half saved again.
    const double saveMs = nrv::bench::MedianTime<std::milli>(
        1,
        [&]
        {
            for (int i = 0; i < kSaves; ++i)
            {
                PresetDataId id;
                // The names wrap after 250: saves 0 to 249 bring new names and paths, and save 250
                // is Saved 0 again with the same path.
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
    // Milliseconds for the whole batch times 1000, divided by kSaves: 100 ms for 500 saves would
    // print as 200 us per preset. This figure has no part in the exit code.
    std::cout << "presetdb_bench AddOrUpdatePreset: " << saveMs * 1000.0 / kSaves << " us per preset over " << kSaves
              << " saves (information)\n";
    return ok && browser == 0 && nrv::bench::GoalMet(ratio <= 1.3) ? 0 : 1;
}
} // namespace

int main()
{
    using namespace Velmora::JuceVelmoraLib;
    nrv::bench::ScopedDataRoot root("nrv-presetdb-bench");
    // The process id in the name keeps runs going on at the same time from sharing a file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("nrv-presetdb-bench-" + std::to_string(::getpid()) + ".db"))
            .string();

    Database database(path, 1000);
    if (!database.IsLoaded())
    {
        std::cout << "presetdb_bench FAILED: SQLite not loaded\n";
        return 1;
    }
    // An INTEGER PRIMARY KEY is SQLite's own rowid, so a lookup is a single search of the table's
    // tree with no separate index. That keeps the query cheap and makes the overhead around it
    // visible.
    database.Execute("CREATE TABLE Preset_Id (key_id INTEGER PRIMARY KEY, file_path TEXT NOT NULL)");
    // One transaction for the inserts, as otherwise SQLite would commit each row by itself.
    database.Execute("BEGIN");
    for (int row = 0; row < kRows; ++row)
        database.Execute("INSERT INTO Preset_Id (key_id, file_path) VALUES (?, ?)",
                         {std::int64_t{row}, "/presets/User/Pack/Preset " + std::to_string(row)});
    database.Execute("COMMIT");

    // Opened after the commit, so this second connection sees the complete table.
    sqlite3* direct = nullptr;
    sqlite3_open(path.c_str(), &direct);

    bool ok = true;
    const auto throughExecute = [&]
    {
        std::size_t sum = 0;
        for (int i = 0; i < kLookups; ++i)
        {
            std::string text;
            // The query stands before ok in the condition, so it still runs after an earlier
            // failure and the measured work stays the same. Once false, ok stays false through the
            // later rounds.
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
            // The same key order as on the other side: 0, 919, 838 and so on. The largest product,
            // 9999 * 7919, is about 79 million and fits an int.
            sqlite3_bind_int64(statement, 1, (i * 7919) % kRows);
            std::string text;
            // Steps until the statement reports its end, not just to the first row. file_path is
            // declared NOT NULL, so its text is used without a null check.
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
    // In write-ahead mode SQLite keeps two more files beside the database. Removing a file that
    // doesn't exist only returns false, so the loop works in other journal modes as well.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);

    const double ratio = ours / base;
    std::cout << "presetdb_bench " << kLookups << " lookups: Execute " << ours << " ms, sqlite3 C API " << base
              << " ms, ratio " << ratio << " (goal <= 1.15)" << (ok ? "" : " FAILED") << "\n";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("nrv-presetdb-bench-list-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The controller and the direct connection both end inside this call, so the folder is removed
    // only after its database has been closed.
    const int list = BenchPresetList(folder.string());
    std::filesystem::remove_all(folder);
    // The list benchmark has already run by now, so its figures are printed even when the lookups
    // failed.
    return ok && list == 0 && nrv::bench::GoalMet(ratio <= 1.15) ? 0 : 1;
}
