/*
 * Exercises the SQLite layer under the preset browser from the outside: loading the library at run
 * time, running bound statements, retrying when busy, rebuilding damaged files, transactions,
 * schema versions and status rows. Most tests act through Database, PresetDatabase or
 * PresetBrowserController and then read the file back through a separate Direct connection, so
 * they check what reached the disk and not what one connection remembers. Locking between
 * processes is produced by a helper program that is started with a command word and signalled
 * through small marker files. Log captures must be in place before the action whose lines they
 * count.
 */
#include "uilibrary/presetdb/PresetBrowserController.h"

#include "app/core/Resources.h"
#include "platform/Process.h"
#include "platform/Spawn.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"
#include "tests/uilibrary/presetdb/PresetDbTestSupport.h"
#include "uilibrary/presetdb/PlaylistFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::CapturedLogLines;
using nrv::test::CaptureStdout;
using nrv::test::DataRoot;
using nrv::test::Direct;
using nrv::test::PathIn;
namespace fs = std::filesystem;

namespace
{
// Returns the first candidate that exists, or an empty string when none does. The loader test
// asserts that the result is not empty before it links to it.
std::string SystemLibraryFile()
{
    for (const char* candidate :
         {"/usr/lib/x86_64-linux-gnu/libsqlite3.so.0", "/usr/lib/aarch64-linux-gnu/libsqlite3.so.0",
          "/lib/x86_64-linux-gnu/libsqlite3.so.0", "/usr/lib/libsqlite3.so.0"})
        if (fs::exists(candidate))
            return candidate;
    return {};
}

// The names are joined with "|" as Direct::Texts returns rows. The order matters as well: rowid
// order in sqlite_master follows creation here, so a table created earlier or later than listed
// fails the comparison.
constexpr const char* kTableOrder = "Status|Characteristics|Instruments|Packs|Preset_Characteristics|Preset_Id|"
                                    "Sound_Designers|Types|Preset_Playlists|Playlists";
constexpr const char* kTablesQuery = "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid";

// A process holding the file with BEGIN EXCLUSIVE until the object goes.
class Holder
{
public:
    // Members are initialised in declaration order, so mReady raises sCount and mRelease then
    // reads the same number: the first holder uses hold1.ready and hold1.release. Swapping the two
    // declarations would give the pair different numbers.
    explicit Holder(const std::string& db)
        : mReady(PathIn("hold" + std::to_string(++sCount) + ".ready"))
        , mRelease(PathIn("hold" + std::to_string(sCount) + ".release"))
    {
        mPid = nrv::platform::StartProcess({NRV_PRESETDB_HELPER, "hold", db, mReady, mRelease});
        // The constructor returns only once the helper has reported through the ready file, so the
        // code after it can count on the lock being held. A helper that did not start leaves mPid
        // empty and skips the wait.
        while (mPid && !fs::exists(mReady))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Holder() { Release(); }
    // May be called early and again by the destructor: mPid is reset after the first call, so the
    // second does nothing. The release file has to be written before waiting, because the helper
    // holds the database until it goes.
    void Release()
    {
        if (!mPid)
            return;
        nrv::test::WriteFile(juce::File(mRelease), "x");
        EXPECT_EQ(nrv::platform::WaitForProcess(*mPid), 0);
        mPid.reset();
    }

private:
    std::string mReady;
    std::string mRelease;
    std::optional<int> mPid;
    static inline int sCount = 0;
};
} // namespace

// Every case gets its own folder tree with two places for a library: one beside the database and
// one in the Shared folder next to the resources. The outcomes fix the search order: a file found
// beside the database decides the result even when it is unusable, and the system library is used
// only when both places are empty.
TEST(PresetDbLoader, FindsTheLibraryInOrderAndRefusesUnusableOnes)
{
    const std::string system = SystemLibraryFile();
    ASSERT_FALSE(system.empty());
    struct Case
    {
        const char* name;
        // Receives the two library paths after their folders were created, so a case only has to
        // place a file or link, or leave both places empty.
        std::function<void(const std::string& resPath, const std::string& devPath)> prepare;
        bool loaded;
        const char* logged; // a line expected in the log, or empty
    };
    const Case cases[] = {
        {"link beside", [&](const std::string& res, const std::string&) { fs::create_symlink(system, res); }, true, ""},
        {"garbage beside, good resources copy untried",
         [&](const std::string& res, const std::string& dev)
         {
             nrv::test::WriteFile(juce::File(res), "not a library");
             fs::create_symlink(system, dev);
         },
         false, "loadLibrarySuccess = mSharedSQLite.LoadLibrary(resPath.c_str(), false)"},
        {"neither: the system library", [](const std::string&, const std::string&) {}, true, ""},
        {"resources copy", [&](const std::string&, const std::string& dev) { fs::create_symlink(system, dev); }, true,
         ""},
        {"stub lacking an entry point",
         [](const std::string& res, const std::string&) { fs::create_symlink(NRV_SQLITE_STUB, res); }, false,
         "Failed to load sqlite functions"},
    };
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string base = "case" + std::to_string(round++);
        const std::string db = PathIn(base + "/data/preset.db");
        const std::string res = SqliteLibraryPathBeside(db);
        fs::create_directories(fs::path(res).parent_path());
        const std::string resources = PathIn(base + "/res/inner/x");
        // The parent of ".../res/inner/x" is ".../res/inner", which makes "../Shared" resolve to a
        // folder inside this case's own tree, apart from the other cases.
        CSingleton<Velmora::Resources>::GetInstance()->AddNewResourcesPath(fs::path(resources).parent_path());
        const std::string dev =
            CSingleton<Velmora::Resources>::GetInstance()->GetResourcesFolder() + "../Shared/libsqlite3.so.0";
        fs::create_directories(fs::path(dev).parent_path());
        c.prepare(res, dev);

        // Installed before the Database is constructed, because the load messages are written
        // during construction.
        CapturedLogLines log("database debug\n");
        Database database(db, 100);
        EXPECT_EQ(database.IsLoaded(), c.loaded);
        if (*c.logged != '\0')
        {
            EXPECT_EQ(log.Count(c.logged), 1);
        }
        if (c.loaded)
        {
            EXPECT_EQ(database.Execute("CREATE TABLE t (a)"), 0);
            EXPECT_TRUE(fs::exists(db));
        }
        else
        {
            // Without a library, Execute returns its own code before anything is logged as
            // executed, and the database file is not created either.
            EXPECT_EQ(database.Execute("CREATE TABLE t (a)"), Database::kNotLoaded);
            EXPECT_EQ(log.Count("[execute]"), 0);
            EXPECT_FALSE(fs::exists(db));
        }
    }
    // A bare file name has no folder part, so the result is the fixed tail alone and starts with a
    // slash.
    EXPECT_EQ(SqliteLibraryPathBeside("preset.db"), "/../Shared/libsqlite3.so.0");
}

TEST(PresetDbConnection, RunsBoundStatementsAndCollectsRows)
{
    Database database(PathIn("preset.db"), 100);
    ASSERT_TRUE(database.IsLoaded());
    EXPECT_EQ(database.GetUserVersion(), 0);
    // Holds both kinds of quote and a complete DROP statement. Reading it back unchanged below
    // shows that it was bound as a value and not pasted into the SQL.
    const std::string odd = "it's \"odd\"; DROP TABLE t; --";
    // One value list serves the whole script and is used up from statement to statement: the
    // CREATE takes none, the first INSERT takes 7 and the odd text, the second takes null and "x".
    EXPECT_EQ(database.Execute("CREATE TABLE t (a, b); INSERT INTO t VALUES (?, ?); INSERT INTO t VALUES (?, ?)",
                               {std::int64_t{7}, odd, nullptr, "x"}),
              0);
    std::vector<std::string> all;
    EXPECT_EQ(database.QueryAllTexts("SELECT a, b FROM t ORDER BY rowid", all), 0);
    // Two rows of two columns give three texts, because the null is left out of the list and not
    // added as an empty string.
    EXPECT_EQ(all, (std::vector<std::string>{"7", odd, "x"}));
    std::map<std::string, std::string> named;
    EXPECT_EQ(database.QueryNamedTexts("SELECT a AS first, b AS second FROM t WHERE a = ?", named, {std::int64_t{7}}),
              0);
    EXPECT_EQ(named, (std::map<std::string, std::string>{{"first", "7"}, {"second", odd}}));
    // A null result counts as success but leaves the number alone, so the 3 set here must survive
    // the query.
    std::uint32_t number = 3;
    EXPECT_EQ(database.QueryFirstNumber("SELECT a FROM t WHERE a IS NULL", number), 0);
    EXPECT_EQ(number, 3u);
    // 4294967296 is one more than a 32-bit unsigned number can hold, so it is reported as an error
    // and not cut down to 0. Text that is no number fails in the same way.
    EXPECT_EQ(database.QueryFirstNumber("SELECT 4294967296", number), 1);
    EXPECT_EQ(database.QueryFirstNumber("SELECT 'abc'", number), 1);
    // Unlike the number query, the text query clears its output on a null, so "kept" must be gone
    // afterwards.
    std::string text = "kept";
    EXPECT_EQ(database.QueryFirstText("SELECT a FROM t WHERE a IS NULL", text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(database.Execute("SELEKT 1"), 1);
    EXPECT_EQ(EscapeSqlQuotes("it's 'x'"), "it''s ''x''");
    EXPECT_EQ(EscapeSqlQuotes("plain"), "plain");
}

TEST(PresetDbConnection, AStatementRunAgainGetsItsOwnValuesOnEitherThread)
{
    CaptureStdout quiet;
    Database database(PathIn("reuse.db"), 1000);
    ASSERT_TRUE(database.IsLoaded());
    // The same text on two threads at once: each run binds and reads its own values.
    std::atomic<int> wrong{0};
    // The two bases keep the threads' results apart: one thread expects "5-5" where the other
    // expects "100005-5", so a value bound or read by the wrong thread shows up as a mismatch.
    const auto run = [&](int base)
    {
        for (int i = 0; i < 300; ++i)
        {
            std::string text;
            database.QueryFirstText("SELECT ? || '-' || ?", text, {std::int64_t{base + i}, std::int64_t{i}});
            if (text != std::to_string(base + i) + "-" + std::to_string(i))
                ++wrong;
        }
    };
    std::thread other(run, 100000);
    run(0);
    other.join();
    EXPECT_EQ(wrong, 0);
    // Unbound parameters of a later run are null, not the last run's values.
    std::string text;
    // Two parameters but one value: joining text with a null yields null in SQL, hence the empty
    // result. Had the second parameter kept a value from the loop above, the text would have been
    // "1-" and a number.
    EXPECT_EQ(database.QueryFirstText("SELECT ? || '-' || ?", text, {std::int64_t{1}}), 0);
    EXPECT_EQ(text, "");
    // Kept statements do not keep the file from being rebuilt.
    database.ReCreateDatabase();
    EXPECT_EQ(database.Execute("CREATE TABLE again (a)"), 0);
    // The same SQL text as before the rebuild, so a statement kept from the old connection would
    // be noticed here.
    EXPECT_EQ(database.QueryFirstText("SELECT ? || '-' || ?", text, {std::int64_t{2}, std::int64_t{3}}), 0);
    EXPECT_EQ(text, "2-3");
}

// Both threads share the connection and its last error text: each logged error is its own
// statement's, whether preparing or stepping failed.
TEST(PresetDbConnection, EachThreadLogsItsOwnErrorText)
{
    CaptureStdout quiet;
    Database database(PathIn("errors.db"), 1000);
    ASSERT_TRUE(database.IsLoaded());
    // With the value 1 stored in a UNIQUE column, inserting 1 again prepares without trouble and
    // fails only when stepped. The missing table fails earlier, while preparing.
    ASSERT_EQ(database.Execute("CREATE TABLE unique_a (a UNIQUE)"), 0);
    ASSERT_EQ(database.Execute("INSERT INTO unique_a VALUES (1)"), 0);
    CapturedLogLines log("database error\n");
    constexpr int kRuns = 1500;
    // The result is ignored because each call is meant to fail; what counts is the text logged for
    // it.
    const auto run = [&](const std::string& sql)
    {
        for (int i = 0; i < kRuns; ++i)
            database.Execute(sql);
    };
    // A prepare that fails, and a step that fails.
    std::thread other(run, "SELECT * FROM missing_b");
    run("INSERT INTO unique_a VALUES (1)");
    other.join();
    int prepares = 0;
    int steps = 0;
    // Each line names both the statement and the error, so an error text taken over from the other
    // thread would stand beside the wrong SQL. Lines with neither statement are skipped.
    for (const std::string& line : log.Lines())
    {
        if (line.find("SELECT * FROM missing_b") != std::string::npos)
        {
            ++prepares;
            EXPECT_NE(line.find("(no such table: missing_b)"), std::string::npos) << line;
        }
        else if (line.find("INSERT INTO unique_a") != std::string::npos)
        {
            ++steps;
            EXPECT_NE(line.find("(UNIQUE constraint failed: unique_a.a)"), std::string::npos) << line;
        }
    }
    // Without these counts the loop above would also pass on an empty log. Each of the 1500
    // failures per thread must have left one line of its own.
    EXPECT_EQ(prepares, kRuns);
    EXPECT_EQ(steps, kRuns);
}

TEST(PresetDbConnection, OpeningFailsWithTheSqliteText)
{
    const std::string path = PathIn("missing/folder/preset.db");
    // SQLite creates a missing file but not a missing folder, so removing the folder makes the
    // open itself fail with code 14, SQLITE_CANTOPEN.
    fs::remove_all(fs::path(path).parent_path());
    try
    {
        Database database(path, 100);
        FAIL() << "no error";
    }
    catch (const DatabaseError& error)
    {
        EXPECT_EQ(error.GetCode(), 14);
        EXPECT_EQ(std::string(error.what()),
                  "Failed to open/create database : " + path + " : unable to open database file");
    }
}

TEST(PresetDbConnection, BusyWritesRetryAndDamageIsRebuiltButBusyFilesKept)
{
    const std::string db = PathIn("busy.db");
    {
        // The inner scope closes this connection before the Database opens the file.
        Direct direct(db);
        direct.Run("CREATE TABLE t (a); INSERT INTO t VALUES (1)");
    }
    Database database(db, 10);
    {
        Holder holder(db);
        // The row before the blocked write shows each run.
        int runs = 0;
        // The first statement reads no table and so runs despite the lock, and its row calls the
        // callback once per run of the script. The comma expression counts the row and returns 0,
        // which tells SQLite to go on.
        EXPECT_EQ(database.Execute(
                      "SELECT 1; INSERT INTO t VALUES (2)",
                      [](void* user, int, char**, char**) { return ++*static_cast<int*>(user), 0; }, &runs),
                  5);
        // One first run and three repeats, after which the busy code 5 is handed to the caller.
        EXPECT_EQ(runs, 4);
    }

    // A file in rollback mode held by another process while it is checked stays as it was.
    const std::string rollback = PathIn("rollback.db");
    {
        Direct direct(rollback);
        direct.Run("CREATE TABLE keep (a); INSERT INTO keep VALUES ('precious')");
    }
    {
        Holder holder(rollback);
        // The check made while opening cannot read the file under the exclusive lock. Being busy
        // must not be taken for damage, or the rebuild would delete the row that is read back
        // below.
        Database busy(rollback, 10);
        // Releases the lock while the busy connection is still open, so that connection closes
        // with the lock already gone.
        holder.Release();
    }
    EXPECT_EQ(Direct(rollback).Texts("SELECT a FROM keep"), "precious");

    // Bytes that are no database are replaced by an empty, sound one.
    const std::string garbage = PathIn("garbage.db");
    // The bytes lack the header of an SQLite file, so this is damage for certain, in contrast to
    // the locked file above.
    nrv::test::WriteFile(juce::File(garbage), std::string(4096, 'g'));
    {
        CapturedLogLines log("database debug\n");
        Database rebuilt(garbage, 10);
        EXPECT_EQ(log.Count("ReCreateDatabase"), 1);
        // The check answers true for a damaged file, so false is the good result here.
        EXPECT_FALSE(rebuilt.IntegrityCheck());
        EXPECT_EQ(rebuilt.Execute("CREATE TABLE t (a)"), 0);
    }
    // WAL mode is stored in the file, which is why a new connection can see that the rebuild
    // switched it on.
    EXPECT_EQ(Direct(garbage).Texts("PRAGMA journal_mode"), "wal");
}

TEST(PresetDbTransaction, RollsBackUnlessCommittedAndNeverStaysOpen)
{
    const std::string db = PathIn("tx.db");
    Database database(db, 100);
    database.Execute("CREATE TABLE t (a)");
    {
        // Leaving the scope without Commit must undo the insert; the final query shows that row 1
        // is missing.
        DatabaseTransaction guard(database);
        database.Execute("INSERT INTO t VALUES (1)");
    }
    EXPECT_FALSE(database.InTransaction());

    // A deferred foreign key makes COMMIT itself fail.
    database.Execute("PRAGMA foreign_keys=ON");
    database.Execute("CREATE TABLE parent (id INTEGER PRIMARY KEY); CREATE TABLE child (p REFERENCES parent(id) "
                     "DEFERRABLE INITIALLY DEFERRED)");
    {
        DatabaseTransaction guard(database);
        database.Execute("INSERT INTO child VALUES (99)");
        // Deferred checks run at COMMIT, and 99 has no parent, hence 19, SQLITE_CONSTRAINT. SQLite
        // leaves the transaction open after such a failure, so the guard has to roll back itself
        // for InTransaction to be false.
        EXPECT_EQ(guard.Commit(), 19);
        EXPECT_FALSE(database.InTransaction());
    }
    // Written with no guard active, so it commits at once and is not touched by the guard created
    // and destroyed after it.
    database.Execute("INSERT INTO t VALUES (2)");
    auto* heap = new DatabaseTransaction(database);
    heap->Destroy();
    EXPECT_EQ(Direct(db).Texts("SELECT a FROM t; SELECT COUNT(*) FROM child"), "2|0");

    // A collector that throws: the statement is finished, so another connection can write at once.
    database.Execute("PRAGMA journal_mode=DELETE; INSERT INTO t VALUES (3)");
    int result = 0;
    {
        CapturedLogLines log("database debug\n");
        // The exception must not leave Execute: it becomes the ordinary error result 1 and a log
        // line.
        result = database.Execute(
            "SELECT a FROM t", [](void*, int, char**, char**) -> int { throw std::runtime_error("collector"); },
            nullptr);
        EXPECT_EQ(log.Count("[execute] PREVIOUS CMD THROW"), 1);
    }
    EXPECT_EQ(result, 1);
    int other = -1;
    std::thread([&] { other = Direct(db).Run("INSERT INTO t VALUES (4)"); }).join();
    EXPECT_EQ(other, 0);
}

TEST(PresetDbSchema, BringsFilesToTheCurrentVersion)
{
    struct Case
    {
        const char* name;
        const char* prepare; // run on the file first; null: no file, "damaged": bytes no database has
        const char* tables;
        int version;
    };
    // A version below 8 and damaged bytes lead to a rebuild, so the table "user" disappears from
    // the version 5 file. At version 8 or above, existing tables are kept and nothing is added to
    // them; only a file without tables is filled. A newer version number is not lowered.
    const Case cases[] = {
        {"new file", nullptr, kTableOrder, 8},
        {"old version rebuilt", "PRAGMA user_version = 5; CREATE TABLE user (a)", kTableOrder, 8},
        {"damaged file rebuilt", "damaged", kTableOrder, 8},
        {"current with some tables", "PRAGMA user_version = 8; CREATE TABLE user (a)", "user", 8},
        {"current without tables", "PRAGMA user_version = 8", kTableOrder, 8},
        {"newer version kept", "PRAGMA user_version = 10; CREATE TABLE user (a)", "user", 10},
    };
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string db = PathIn("schema" + std::to_string(round++) + ".db");
        if (c.prepare != nullptr && std::string(c.prepare) == "damaged")
            nrv::test::WriteFile(juce::File(db), std::string(8192, 'g'));
        else if (c.prepare != nullptr)
            Direct(db).Run(c.prepare);
        CaptureStdout out;
        {
            // The scope closes the database before the file is inspected from a second connection.
            PresetDatabase database(db, {}, "");
        }
        Direct direct(db);
        EXPECT_EQ(direct.Texts(kTablesQuery), c.tables);
        EXPECT_EQ(direct.Texts("PRAGMA user_version"), std::to_string(c.version));
        // Only files that received the full set of tables are checked for indexes and creation
        // lines; the two kept files contain just "user".
        if (std::string(c.tables) == kTableOrder)
        {
            EXPECT_EQ(direct.Texts("SELECT name || ':' || tbl_name FROM sqlite_master WHERE type = 'index' AND "
                                   "name NOT LIKE 'sqlite_%' ORDER BY name"),
                      "Playlists_number:Playlists|Preset_Playlists_preset:Preset_Playlists|"
                      "Preset_Playlists_slot:Preset_Playlists");
            const std::string text = out.Text();
            // Equal positions mean that the first "Creating table" line is the one for Status. Two
            // failed searches would be equal too, so the next line checks that the text was found
            // at all.
            EXPECT_EQ(text.find("Creating table "), text.find("Creating table Status : success\n")) << text;
            EXPECT_NE(text.find("Creating table Status : success\n"), std::string::npos);
        }
        EXPECT_EQ(direct.Texts("PRAGMA journal_mode"), "wal");
    }

    // The CREATE texts are kept byte for byte: the tabs of the preset table included.
    const std::string sql =
        Direct(PathIn("schema0.db")).Texts("SELECT sql FROM sqlite_master WHERE name = 'Preset_Id'");
    EXPECT_NE(sql.find("`name`\tTEXT NOT NULL, `type`\tINTEGER"), std::string::npos);

    // Opening a file already in WAL mode asks no second switch.
    CapturedLogLines log("database debug\n");
    // schema0.db is the "new file" case, already in WAL mode. The one journal_mode command
    // expected in the log is the question about the current mode, not a switch.
    PresetDatabase again(PathIn("schema0.db"), {}, "");
    EXPECT_EQ(log.Count("PRAGMA journal_mode=WAL"), 0);
    EXPECT_EQ(log.Count("[execute] PRAGMA journal_mode"), 1);
}

namespace
{
// A preset root holding three presets and, in the index beside them, the user playlist "Keepers"
// (number 0) with two filled slots of its 128, as the program leaves them. No playlist file
// location is set, so the index holds the playlist's only copy.
struct KeptPlaylist
{
    // The reset comes first so that no playlist file location set earlier applies. Constructing
    // the controller with updating on indexes the three preset files, and only then can the slots
    // refer to them. Slots 0 and 127 are the two ends of the range; "Pad" is indexed but sits in
    // no slot.
    explicit KeptPlaylist(const std::string& name)
        : root(fs::path(PathIn(name + "/x")).parent_path().string())
        , database(root + "/preset.db")
    {
        ResetPlaylistFileForTesting();
        std::map<std::string, std::string> stored;
        for (const char* preset : {"Lead", "Pad", "Bass"})
        {
            const std::string path = root + "/Basalt/User/Pack/" + preset;
            nrv::test::WritePresetFile(path);
            // The slots below are filled by this resolved path, not by the path the file was
            // written to, which may pass through links.
            stored[preset] = fs::canonical(path).string();
        }
        CaptureStdout quiet;
        PresetBrowserController controller(database, {"Basalt"}, "Basalt", true, false);
        controller.AddOrRenamePlaylist("Keepers", 0, false);
        controller.SetPlaylistSlot(stored["Lead"], 0, 0);
        controller.SetPlaylistSlot(stored["Bass"], 0, 127);
    }

    // Each playlist of the current instrument as "name: slot:file ...", in number order.
    static std::string Playlists(PresetBrowserController& controller)
    {
        std::string text;
        for (const PlaylistInfo& playlist : controller.GetPlaylists())
        {
            text += playlist.name + ":";
            for (const PlaylistSlot& slot : controller.GetPlaylistContent(playlist.number))
                if (!slot.filePath.empty())
                    text += " " + std::to_string(slot.slot) + ":" + fs::path(slot.filePath).filename().string();
            text += "; ";
        }
        return text;
    }

    // The filter drops the indexes SQLite makes by itself for UNIQUE and key columns, whose names
    // start with "sqlite_".
    static std::string Indexes(Direct& direct)
    {
        return direct.Texts("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' "
                            "ORDER BY name");
    }

    std::string root;
    std::string database;
};
} // namespace

// Files other instances wrote at version 8 (the version they share) keep every row and gain the
// playlist indexes; a file the build before wrote at version 9 is used as it is. The playlist is in
// the index alone: re-creating the file would lose it.
TEST(PresetDbSchema, FilesOfTheCurrentVersionOrNewerKeepTheirPlaylists)
{
    constexpr const char* kIndexNames = "Playlists_number|Preset_Playlists_preset|Preset_Playlists_slot";
    constexpr const char* kKeepers = "Keepers: 0:Lead 127:Bass; ";
    constexpr const char* kWithLate = "Keepers: 0:Lead 127:Bass; Late: 0:Lead 127:Bass; ";
    struct Case
    {
        const char* name;
        const char* version;
        bool withIndexes;
        bool lateInTheLog; // a second playlist committed only to the write-ahead log, as a crash leaves it
        const char* playlists;
    };
    const Case cases[] = {
        {"version 8", "8", false, false, kKeepers},
        {"version 8, a playlist left in the log", "8", false, true, kWithLate},
        {"version 9 with its indexes", "9", true, false, kKeepers},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KeptPlaylist kept("kept" + std::to_string(round++));
        {
            Direct direct(kept.database);
            // The controller that wrote the file has already created the indexes, so they are
            // dropped to get a version 8 file without them.
            if (!c.withIndexes)
            {
                ASSERT_EQ(direct.Run("DROP INDEX Playlists_number; DROP INDEX Preset_Playlists_slot; "
                                     "DROP INDEX Preset_Playlists_preset"),
                          0);
            }
            ASSERT_EQ(direct.Run(std::string("PRAGMA user_version = ") + c.version), 0);
        }
        ASSERT_EQ(Direct(kept.database).Texts("PRAGMA user_version"), c.version);
        std::string database = kept.database;
        if (c.lateInTheLog)
        {
            // Committed, never checkpointed: the files are taken while the writer still has them
            // open, as a crash leaves them.
            Direct writer(kept.database);
            // Automatic checkpoints are turned off so that the commit stays in the log. "Late"
            // copies the slots of "Keepers", which is why both list the same files in kWithLate.
            ASSERT_EQ(writer.Run("PRAGMA wal_autocheckpoint = 0; BEGIN; INSERT INTO Playlists (name, idx, "
                                 "instrument_id, factory) SELECT 'Late', 1, instrument_id, 0 FROM Playlists WHERE "
                                 "name = 'Keepers'; INSERT INTO Preset_Playlists (preset_key, playlist_key, idx) "
                                 "SELECT pp.preset_key, (SELECT key_id FROM Playlists WHERE name = 'Late'), pp.idx "
                                 "FROM Preset_Playlists pp JOIN Playlists p ON p.key_id = pp.playlist_key WHERE "
                                 "p.name = 'Keepers'; COMMIT"),
                      0);
            database = kept.root + "/crashed.db";
            // Both files are copied while the writer is open, since closing the last connection
            // would move the log into the main file and remove it. The log copy must be named
            // after the database copy plus "-wal", or SQLite would not find it.
            fs::copy_file(kept.database, database);
            fs::copy_file(kept.database + "-wal", database + "-wal");
            fs::copy_file(kept.database, kept.root + "/main-only.db");
        }
        if (c.lateInTheLog)
        {
            // The main file alone holds "Keepers" only.
            ASSERT_EQ(Direct(kept.root + "/main-only.db").Texts("SELECT name FROM Playlists"), "Keepers");
        }

        CaptureStdout quiet;
        // The second pass opens the file the first pass left behind, so the playlists must survive
        // both a plain opening and one that scans the presets again.
        for (const bool update : {false, true})
        {
            SCOPED_TRACE(update ? "after an update" : "after construction");
            CapturedLogLines log("database info\n");
            {
                PresetBrowserController controller(database, {"Basalt"}, "Basalt", update, false);
                EXPECT_EQ(KeptPlaylist::Playlists(controller), c.playlists);
            }
            EXPECT_EQ(log.Count("ReCreateDatabase"), 0);
            Direct direct(database);
            // The missing indexes are added without raising the version number, so a version 8
            // file still says 8.
            EXPECT_EQ(direct.Texts("PRAGMA user_version"), c.version);
            EXPECT_EQ(direct.Texts("SELECT COUNT(*) FROM Preset_Id"), "3");
            EXPECT_EQ(KeptPlaylist::Indexes(direct), kIndexNames);
            EXPECT_EQ(nrv::test::PlaylistLookupsWithoutTheirIndex(direct), "");
        }
    }
}

namespace
{
std::int64_t FixedClock()
{
    // One second is 10000000 units here, and the addend is one unit short of the next second. The
    // tests expect exactly 1700000000, so the fraction has to be dropped and not rounded.
    return std::int64_t{1700000000} * 10000000 + 9999999;
}
} // namespace

TEST(PresetDbStatus, ExchangesCountsAndRegisters)
{
    const std::string db = PathIn("status.db");
    // Set before the controller exists, so that rows written during construction carry the fixed
    // time as well.
    nrv::platform::SetSystemTimeSource(&FixedClock);
    CaptureStdout out;
    PresetBrowserController controller(db, {"Velmora Host", "Aurora", "Nowhere", "Vox Ensemble"}, "Velmora Host", false,
                                       false);
    PresetDatabase& presets = controller.GetPresetDatabase();

    std::string value = "1";
    std::uint64_t time = 99;
    // The call stores the value passed in and hands back the old one through the same variables.
    // No row exists yet, so "" and 0 come back; the second call returns the "1" and the time
    // stored by the first.
    EXPECT_EQ(presets.ExchangeStatus("DBUpdate", value, time, true), 0);
    EXPECT_EQ(value, "");
    EXPECT_EQ(time, 0u);
    value = "1";
    EXPECT_EQ(presets.ExchangeStatus("DBUpdate", value, time, false), 0);
    EXPECT_EQ(value, "1");
    EXPECT_EQ(time, 1700000000u);
    EXPECT_FALSE(presets.GetDatabase().InTransaction());

    // A time that is no number fails the read, and nothing is written.
    Direct(db).Run("INSERT INTO Status VALUES ('Broken', 'old', 'soon')");
    value = "new";
    EXPECT_EQ(presets.ExchangeStatus("Broken", value, time, false), 1);
    EXPECT_EQ(value, "new");
    EXPECT_EQ(Direct(db).Texts("SELECT value, timestamp FROM Status WHERE name = 'Broken'"), "old|soon");
    // ReadStatus fails on the time as well but has already filled in the value, while
    // ExchangeStatus left the caller's value as it was.
    EXPECT_EQ(presets.ReadStatus("Broken", value, time), 1);
    EXPECT_EQ(value, "old");

    controller.IncrementUpdateCounter();
    // A missing counter starts at 0, not at 1.
    EXPECT_EQ(Direct(db).Texts("SELECT value FROM Status WHERE name = 'UpdateCounter'"), "0");
    presets.WriteStatus("UpdateCounter", "41");
    controller.IncrementUpdateCounter();
    EXPECT_EQ(Direct(db).Texts("SELECT value FROM Status WHERE name = 'UpdateCounter'"), "42");
    // The counter is read as C reads a leading unsigned number.
    const std::pair<const char*, const char*> counters[] = {
        {" 41", "42"}, {"41x", "42"}, {"+41", "42"}, {"x41", "0"}, {"-1", "0"}, {"", "0"},
        {"4294967294", "4294967295"}, {"4294967295", "0"}, {"99999999999999999999", "0"}};
    // Text without a leading number gives 0, like a missing row. The counter is 32 bits wide:
    // 4294967294 still rises to 4294967295, and one more step wraps to 0.
    for (const auto& [stored, next] : counters)
    {
        presets.WriteStatus("UpdateCounter", stored);
        controller.IncrementUpdateCounter();
        EXPECT_EQ(Direct(db).Texts("SELECT value FROM Status WHERE name = 'UpdateCounter'"), next) << stored;
    }
    controller.FinishUpdate();
    EXPECT_EQ(Direct(db).Texts("SELECT name, value, timestamp FROM Status WHERE name <> 'Broken' ORDER BY name"),
              "DBUpdate|0|1700000000|UpdateCounter|0|1700000000");
    // Takes the fixed clock out again so that tests running later do not get its time.
    nrv::platform::SetSystemTimeSource(nullptr);

    controller.AddCharacteristics({"Rock'n'Roll", "Acid"});
    EXPECT_EQ(Direct(db).Texts("SELECT COUNT(*) FROM Characteristics"), "19");
    EXPECT_EQ(Direct(db).Texts("SELECT name FROM Characteristics WHERE name LIKE 'Rock%'"), "Rock'n'Roll");

    // Only catalogued instruments with slots get rows; a row already there still gives its key.
    EXPECT_EQ(Direct(db).Texts("SELECT key_id, name, version FROM Instruments ORDER BY key_id"),
              "1|Velmora Host|2|13|Vox Ensemble|12");
    EXPECT_EQ(presets.GetHostInstrumentKeys(), (std::vector<std::string>{"1", "13"}));
    // Gives "Nowhere" a row by hand, since the controller made none for it. AddInstruments then
    // finds key 40, and the key list is replaced, not extended: 1 and 13 are gone.
    Direct(db).Run("INSERT INTO Instruments VALUES (40, 'Nowhere', '1')");
    presets.AddInstruments({"Nowhere", "Aurora"}, "Nowhere");
    EXPECT_EQ(presets.GetHostInstrumentKeys(), (std::vector<std::string>{"40"}));
    EXPECT_EQ(presets.GetMainInstrumentName(), "Nowhere");
}

TEST(PresetDbStatus, UnloadedLibraryStillWritesItsLines)
{
    const std::string db = PathIn("data/preset.db");
    const std::string res = SqliteLibraryPathBeside(db);
    fs::create_directories(fs::path(res).parent_path());
    // An unusable file beside the database stops the search, so the controller works with no
    // library at all and must still construct without throwing.
    nrv::test::WriteFile(juce::File(res), "not a library");
    CaptureStdout out;
    PresetBrowserController controller(db, {"Velmora Host"}, "Velmora Host", false, false);
    PresetDatabase& presets = controller.GetPresetDatabase();
    EXPECT_FALSE(presets.GetDatabase().IsLoaded());
    EXPECT_EQ(presets.GetDatabase().GetUserVersion(), 0);
    std::string value = "1";
    std::uint64_t time = 5;
    EXPECT_EQ(presets.ExchangeStatus("DBUpdate", value, time, true), Database::kNotLoaded);
    EXPECT_NE(out.Text().find("Creating table Playlists : success\n"), std::string::npos);
    EXPECT_NE(out.Text().find("Adding Instruments : success\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(db));
}

TEST(PresetDbStatus, TwoProcessesNeverBothMayUpdate)
{
    const std::string db = PathIn("race/preset.db");
    const std::string folder = fs::path(db).parent_path();
    {
        // The schema is in place before either helper starts, so the rounds measure only the
        // exchange and not a race to create tables.
        CaptureStdout out;
        PresetDatabase create(db, {}, "");
    }
    constexpr int kRounds = 20;
    const auto first =
        nrv::platform::StartProcess({NRV_PRESETDB_HELPER, "exchange", db, std::to_string(kRounds), folder});
    const auto second =
        nrv::platform::StartProcess({NRV_PRESETDB_HELPER, "exchange", db, std::to_string(kRounds), folder});
    ASSERT_TRUE(first && second);
    for (int round = 0; round < kRounds; ++round)
    {
        // Each round starts from "no update running".
        Direct(db).Run("INSERT OR REPLACE INTO Status VALUES ('DBUpdate', '0', '0')");
        nrv::test::WriteFile(juce::File(folder + "/go" + std::to_string(round)), "x");
        for (const int pid : {*first, *second})
            while (!fs::exists(folder + "/done" + std::to_string(round) + "." + std::to_string(pid)))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(nrv::platform::WaitForProcess(*first), 0);
    EXPECT_EQ(nrv::platform::WaitForProcess(*second), 0);

    // Read only after both helpers have ended, so their answer files are complete.
    std::map<int, std::vector<std::string>> answers; // round → "result old"
    for (const int pid : {*first, *second})
    {
        std::istringstream lines(nrv::test::ReadFile(juce::File(folder + "/answers." + std::to_string(pid))));
        int round = 0;
        std::string result, old;
        while (lines >> round >> result >> old)
            answers[round].push_back(result + " " + old);
    }
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(kRounds));
    for (const auto& [round, pair] : answers)
    {
        SCOPED_TRACE(round);
        ASSERT_EQ(pair.size(), 2u);
        // "0 0" means the call succeeded and the old value was "0", which is the permission to
        // update. With "0 0" and "0 1" the sum is 1; a sum of 2 would mean both may update, and 0
        // that neither may.
        const int allowed = (pair[0] == "0 0" ? 1 : 0) + (pair[1] == "0 0" ? 1 : 0);
        EXPECT_EQ(allowed, 1);
        // The other process either saw the "1" already written or got the busy code 5; rfind with
        // position 0 tests for the prefix.
        for (const auto& answer : pair)
            EXPECT_TRUE(answer == "0 0" || answer == "0 1" || answer.rfind("5 ", 0) == 0) << answer;
    }
}

TEST(PresetDbLoader, AnotherConnectionsLibraryNeverReplacesThisOnes)
{
    const std::string db = PathIn("first/preset.db");
    Database first(db, 100);
    ASSERT_TRUE(first.IsLoaded());
    {
        const std::string other = PathIn("second/data/preset.db");
        const std::string res = SqliteLibraryPathBeside(other);
        fs::create_directories(fs::path(res).parent_path());
        fs::create_symlink(NRV_SQLITE_STUB, res);
        // This load fails on the stub while the first connection is still open. The first one must
        // keep its own functions, so it is used only after the second has been destroyed.
        Database second(other, 100);
        EXPECT_FALSE(second.IsLoaded());
    }
    EXPECT_EQ(first.Execute("CREATE TABLE t (a); INSERT INTO t VALUES ('still here')"), 0);
    EXPECT_EQ(Direct(db).Texts("SELECT a FROM t"), "still here");
}
