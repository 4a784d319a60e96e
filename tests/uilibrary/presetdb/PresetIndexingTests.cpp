/*
 * Runs the preset browser controller against preset trees and databases made for each test,
 * covering what gets indexed, when an update starts, how a watcher notices changes, and how rows
 * and filter entries are stepped through. A Tree writes preset files with chosen times, the
 * controller indexes them, and the rows are then read over a separate SQLite connection, which
 * sees just what was committed. Recording views and a counting file reader show the calls the
 * controller makes. Timer callbacks are called by hand, so the order of events is the test's own.
 * Views are declared after their controller because their destructors call back into it.
 */
#include "uilibrary/presetdb/PresetBrowserController.h"

#include "platform/Process.h"
#include "platform/Spawn.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"
#include "tests/uilibrary/presetdb/PresetDbTestSupport.h"
#include "uilibrary/preset/PresetFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>
#include <utime.h>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::CapturedLogLines;
using nrv::test::CaptureStdout;
using nrv::test::Direct;
using nrv::test::PathIn;
namespace fs = std::filesystem;

namespace
{
// Whole seconds, the unit in which the Status row's timestamps are written below.
constexpr std::uint64_t kNow = 1700000000;

// Answers a fixed time in ticks of which ten million make a second, so the same kNow serves both
// the clock and the seconds in the database.
std::int64_t IndexClock()
{
    return static_cast<std::int64_t>(kNow) * 10000000;
}

// The time source is shared by the whole process, so it is bound to a scope: declare this before
// the controllers that should run on the fixed time, and the pointer is cleared again when the
// test ends.
struct IndexTime
{
    IndexTime() { nrv::platform::SetSystemTimeSource(&IndexClock); }
    ~IndexTime() { nrv::platform::SetSystemTimeSource(nullptr); }
};

// A preset tree below the data root with the database in its root folder.
struct Tree
{
    // PathIn creates the parent of the path it is given, so asking for a file "x" makes the root
    // folder while "x" itself is not created. The database path builds on root, which must
    // therefore stay declared before it.
    explicit Tree(const std::string& name)
        : root(fs::path(PathIn(name + "/x")).parent_path().string())
        , database(root + "/preset.db")
    {
    }

    // A preset file at `relative` below the root whose identity matches its place (so reading it
    // rewrites nothing); its file time is set to `time`.
    std::string Write(const std::string& relative, std::uint64_t time = 1000, const std::string& designer = "Ann",
                      const std::string& type = "Bass", int instrument = 3)
    {
        // The identity comes from the path: "A/B/C/x" gives the name "x" in the pack "C".
        const fs::path path = fs::path(root) / relative;
        fs::create_directories(path.parent_path());
        PresetData preset;
        preset.id.name = path.filename().string();
        preset.id.pack = path.parent_path().filename().string();
        preset.id.instrument = instrument;
        preset.id.soundDesigner = designer;
        preset.id.type = type;
        preset.id.characteristics = {"Dark"};
        preset.values = {{"Cut", 0.5f}};
        EXPECT_TRUE(SavePresetFile(path.string(), preset));
        // Comes after saving, because writing the file sets its time to the present.
        Touch(path.string(), time);
        // Tests compare this text with the file_path column, so links and relative parts in the
        // path are resolved first.
        return fs::canonical(path).string();
    }
    // Sets access and modification time in whole seconds, which lets a test match or miss the
    // stored time_last_save exactly.
    static void Touch(const std::string& path, std::uint64_t time)
    {
        utimbuf times{static_cast<time_t>(time), static_cast<time_t>(time)};
        ::utime(path.c_str(), &times);
    }
    // Opens a fresh connection for each query, so rows of a transaction the controller still holds
    // open do not show up.
    std::string Texts(const std::string& sql) { return Direct(database).Texts(sql); }
    // Gives "0|0" once both rows are back at zero. The query sets no order, so unequal values
    // could come in either sequence; a missing row shortens the text.
    std::string Status() { return Texts("SELECT value FROM Status WHERE name IN ('DBUpdate', 'UpdateCounter')"); }

    std::string root;
    std::string database;
};

// Counts the reads of preset files and runs a test's action at a chosen one. Reads may come from
// the update's own thread.
struct CountingReads : PresetFileRoutines
{
    // Passes the real file content on after counting, so the index is filled as usual.
    bool ReadPresetData(const std::string& path, PresetDataId& id) override
    {
        // Counts from 1. Taking the number from the atomic increment gives each read its own, even
        // with several threads.
        const int read = ++reads;
        // Runs before the file is opened and on the reading thread, so the action can still change
        // what the walk finds next. Set it before the update starts.
        if (onRead)
            onRead(read, path);
        return PresetFileRoutines::ReadPresetData(path, id);
    }
    std::atomic<int> reads{0};
    std::function<void(int, const std::string&)> onRead;
};

// Keeps the calls in order instead of drawing, so a test can check both how often and in which
// sequence the controller spoke to its view.
struct BrowserStandIn : IPresetBrowserView
{
    void RefreshResults(bool keep) override { refreshes.push_back(keep); }
    void SelectResult(int row) override { selected.push_back(row); }
    void SetHighlightedRow(int row) override { highlighted.push_back(row); }
    std::vector<bool> refreshes;
    std::vector<int> selected;
    std::vector<int> highlighted;
};

// A plain filter list that withdraws from its controller when it goes away, as views do.
struct WithdrawingList : IPlaylistsList
{
    // The two pack lists share a table and column; the filter column and value tell them apart,
    // "1" for factory packs and "0" for the user's.
    WithdrawingList(PresetBrowserController& owner, Kind listKind, std::string listTable, std::string listColumn,
                    std::string listFilterColumn = "", std::string listFilterValue = "")
        : controller(owner)
        , kind(listKind)
        , table(std::move(listTable))
        , column(std::move(listColumn))
        , filterColumn(std::move(listFilterColumn))
        , filterValue(std::move(listFilterValue))
    {
    }
    // Calls into the controller, so the list has to be destroyed before it.
    ~WithdrawingList() override { controller.ForgetFilterList(this); }
    Kind GetKind() const override { return kind; }
    std::string GetTable() const override { return table; }
    std::string GetColumn() const override { return column; }
    std::string GetFilterColumn() const override { return filterColumn; }
    std::string GetFilterValue() const override { return filterValue; }
    std::vector<std::string> GetSelectedNames() const override { return selected; }
    bool IsListVisible() const override { return true; }
    void SetItems(const std::vector<std::string>& names, bool, bool) override { items = names; }
    void SetMatchingNames(const std::vector<std::string>&) override {}
    void ResizeToContent() override {}
    void ClearSelection() override { selected.clear(); }
    void SetSelectedNames(const std::vector<std::string>& names) override { selected = names; }
    // -1 stands for no chosen playlist.
    int GetSelectedPlaylist() const override { return selectedPlaylist; }
    void SelectPlaylist(int number) override { selectedPlaylist = number; }
    // Any instrument number but 0 turns the studio view on, so one field serves both questions.
    bool IsStudioView() const override { return studio != 0; }
    int GetStudioInstrument() const override { return studio; }
    // Counts the request and leaves the instrument as it is, so navigation goes on with the same
    // one.
    void NextStudioInstrument() override { ++nextInstrumentCalls; }

    PresetBrowserController& controller;
    Kind kind;
    std::string table, column, filterColumn, filterValue;
    std::vector<std::string> selected, items;
    int selectedPlaylist = -1;
    int studio = 0;
    int nextInstrumentCalls = 0;
};

// Does for the browser view what WithdrawingList does for filter lists: the controller drops its
// pointer before the view's memory goes.
struct WithdrawingBrowser : BrowserStandIn
{
    explicit WithdrawingBrowser(PresetBrowserController& owner)
        : controller(owner)
    {
    }
    ~WithdrawingBrowser() override { controller.ForgetBrowser(this); }
    PresetBrowserController& controller;
};

// Takes apart what Direct::Texts joined: "One|Two" gives two parts and an empty text none. A value
// that itself holds a bar would be split too.
std::vector<std::string> Split(const std::string& joined)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The condition just keeps empty input out; the loop ends at the break, after the part that
    // has no bar behind it.
    while (!joined.empty())
    {
        const auto bar = joined.find('|', start);
        parts.push_back(joined.substr(start, bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return parts;
}
} // namespace

// Levels count from the root with the file included: "A/B/C/x" is at level four, while Shallow is
// at three, Deep at five and Top at one. ".info" has the right depth but starts with a dot.
TEST(PresetDbIndexing, OnlyFilesFourLevelsDownAreIndexedAndDotFilesSkipped)
{
    CaptureStdout quiet;
    Tree tree("index-depth");
    const std::string indexed = tree.Write("A/B/C/x");
    const std::string second = tree.Write("A/B/C/Keep");
    tree.Write("A/B/C/.info");
    tree.Write("A/B/Shallow");
    tree.Write("A/B/C/D/Deep");
    tree.Write("Top");
    {
        // Updates at start and on this thread, so the rows are complete when the constructor
        // returns and no watch timer is needed.
        PresetBrowserController controller(tree.database, {}, "", true, false);
        EXPECT_FALSE(controller.isTimerRunning(PresetBrowserController::kWatchTimer));
        EXPECT_FALSE(controller.GetPresetDatabase().GetDatabase().InTransaction());
    }
    // "Keep" sorts before "x", hence the second file comes first.
    EXPECT_EQ(tree.Texts("SELECT file_path FROM Preset_Id ORDER BY file_path"), second + "|" + indexed);
    // The column holds a key into Sound_Designers, not the name, so the key is looked up rather
    // than assumed.
    EXPECT_EQ(tree.Texts("SELECT sound_designer FROM Preset_Id WHERE name = 'x'"),
              tree.Texts("SELECT key_id FROM Sound_Designers WHERE name = 'Ann'"));
    EXPECT_EQ(tree.Status(), "0|0");
}

TEST(PresetDbIndexing, OnlyNewAndTouchedFilesAreReadAndATouchedOneKeepsItsNameAndPath)
{
    CaptureStdout quiet;
    Tree tree("index-touch");
    const std::string kept = tree.Write("P/User/Pack/Kept", 1000);
    const std::string touched = tree.Write("P/User/Pack/Touched", 1000);
    // No update at start: the counting reader has to be in place before the first file is read.
    PresetBrowserController controller(tree.database, {}, "", false, false);
    CountingReads files;
    controller.SetPresetFileRoutines(&files);

    controller.UpdateDatabase(true, false);
    EXPECT_EQ(files.reads, 2);
    files.reads = 0;
    controller.UpdateDatabase(true, false);
    // The file times still equal the stored 1000, so nothing is opened.
    EXPECT_EQ(files.reads, 0);

    Direct(tree.database).Run("UPDATE Preset_Id SET name = 'Renamed' WHERE file_path = '" + touched + "'");
    tree.Write("P/User/Pack/Touched", 2000, "Bob", "Lead");
    // A new preset that names no designer takes its file name.
    tree.Write("P/User/Pack/Nameless.preset", 1000, "");
    files.reads = 0;
    controller.UpdateDatabase(true, false);
    // One read for Touched, whose time went from 1000 to 2000, and one for the new file; Kept is
    // passed over.
    EXPECT_EQ(files.reads, 2);
    // The name was changed in the database alone, so "Renamed" proves that the reread took
    // designer, type and time from the file but left the name.
    EXPECT_EQ(tree.Texts("SELECT pi.name, pi.time_last_save, sd.name, t.name, pi.file_path FROM Preset_Id pi JOIN "
                         "Sound_Designers sd ON sd.key_id = pi.sound_designer JOIN Types t ON t.key_id = pi.type "
                         "WHERE pi.file_path = '" +
                         touched + "'"),
              "Renamed|2000|Bob|Lead|" + touched);
    EXPECT_EQ(tree.Texts("SELECT time_last_save FROM Preset_Id WHERE file_path = '" + kept + "'"), "1000");
    EXPECT_EQ(tree.Texts("SELECT sd.name FROM Preset_Id pi JOIN Sound_Designers sd ON sd.key_id = "
                         "pi.sound_designer WHERE pi.name = 'Nameless.preset'"),
              "Nameless.preset");

    // A stored time that is no number: the file is skipped, its row untouched.
    Direct(tree.database).Run("UPDATE Preset_Id SET time_last_save = 'soon' WHERE file_path = '" + kept + "'");
    // The file time differs from the stored text on purpose: the skip comes from "soon" not being
    // a number, not from equal times.
    tree.Touch(kept, 3000);
    files.reads = 0;
    controller.UpdateDatabase(true, false);
    EXPECT_EQ(files.reads, 0);
    EXPECT_EQ(tree.Texts("SELECT time_last_save FROM Preset_Id WHERE file_path = '" + kept + "'"), "soon");
    // A stored time is read as C reads a leading number: "1000x" is 1000, so the file is read again.
    Direct(tree.database).Run("UPDATE Preset_Id SET time_last_save = '1000x' WHERE file_path = '" + kept + "'");
    controller.UpdateDatabase(true, false);
    // 1000 differs from the file's 3000, so it is read and the row gets the new time.
    EXPECT_EQ(files.reads, 1);
    EXPECT_EQ(tree.Texts("SELECT time_last_save FROM Preset_Id WHERE file_path = '" + kept + "'"), "3000");
    Direct(tree.database).Run("UPDATE Preset_Id SET time_last_save = ' 3000' WHERE file_path = '" + kept + "'");
    controller.UpdateDatabase(true, false);
    // The count was not reset, so still 1 means no further read: the leading space is skipped and
    // 3000 equals the file's time.
    EXPECT_EQ(files.reads, 1);
}

// The expected commits are one for the names plus one for each started group of 31 rows: 62
// presets need 1 + 2, 63 need 1 + 3. The exact multiples 31 and 62 also show that no empty
// transaction follows a full one.
TEST(PresetDbIndexing, PresetsAreWrittenThirtyOneToATransaction)
{
    CaptureStdout quiet;
    const struct
    {
        int presets;
        int commits; // the names' transaction, then the rows'
    } cases[] = {{62, 3}, {63, 4}, {31, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.presets);
        Tree tree("index-batches-" + std::to_string(c.presets));
        for (int i = 0; i < c.presets; ++i)
            tree.Write("Folder/User/Pack/P" + std::to_string(i));
        PresetBrowserController controller(tree.database, {}, "", false, false);
        // Left empty, so each file in the folder counts as new.
        PresetBrowserController::KnownFiles known;
        // Starts listening after the controller is built, which keeps commits from setting up the
        // database out of the count.
        CapturedLogLines lines("database notice\n");
        // Called directly for one folder, so the status writes of a whole update do not add to the
        // commits.
        controller.processPresetsFiles(tree.root + "/Folder", true, known);
        EXPECT_EQ(lines.Count("[execute] COMMIT"), c.commits);
        EXPECT_EQ(tree.Texts("SELECT COUNT(*) FROM Preset_Id"), std::to_string(c.presets));
        EXPECT_TRUE(controller.HasChanged());
    }
}

// With a host named, just presets of that host's instruments lose their row when the file is gone.
// Here that is instrument 1; the row of instrument 3 stays although its file is missing too.
TEST(PresetDbIndexing, RemovalLooksAtHostInstrumentsAndTakesLinksAndSlotsAlong)
{
    CaptureStdout quiet;
    Tree tree("index-removal");
    const std::string host = tree.Write("F/User/Pack/Host", 1000, "Ann", "Bass", 1);
    const std::string other = tree.Write("F/User/Pack/Other", 1000, "Ann", "Bass", 3);
    PresetBrowserController controller(tree.database, {"Velmora Host"}, "", false, false);
    controller.UpdateDatabase(true, false);
    controller.AddOrRenamePlaylist("Live", 0, false);
    // Puts the preset into slot 3 of playlist 0, so that the removal has a slot to take along.
    controller.SetPlaylistSlot(host, 0, 3);
    // Fetched now, because after the removal the path no longer leads to the key.
    const std::string hostKey = tree.Texts("SELECT key_id FROM Preset_Id WHERE file_path = '" + host + "'");
    // The link to "Dark" that Write gives each preset. Without this check the later count of 0
    // would prove nothing.
    ASSERT_EQ(tree.Texts("SELECT COUNT(*) FROM Preset_Characteristics WHERE preset_key = " + hostKey), "1");

    fs::remove(host);
    fs::remove(other);
    controller.UpdateDatabase(true, false);
    EXPECT_EQ(tree.Texts("SELECT file_path FROM Preset_Id"), other);
    EXPECT_EQ(tree.Texts("SELECT COUNT(*) FROM Preset_Characteristics WHERE preset_key = " + hostKey), "0");
    EXPECT_EQ(tree.Texts("SELECT COUNT(*) FROM Preset_Playlists WHERE preset_key = " + hostKey), "0");

    // A new preset given the freed key finds no links or slots waiting for it.
    Direct(tree.database).Run("DELETE FROM Preset_Id");
    const std::string fresh = tree.Write("F/User/Pack/Fresh", 1000, "Ann", "Bass", 1);
    controller.UpdateDatabase(true, false);
    const std::string freshKey = tree.Texts("SELECT key_id FROM Preset_Id WHERE file_path = '" + fresh + "'");
    EXPECT_TRUE(controller.GetPlaylistsOfPreset(fresh).empty());
    // The one link is the new preset's own "Dark"; a leftover under the same key would make it
    // two.
    EXPECT_EQ(tree.Texts("SELECT COUNT(*) FROM Preset_Characteristics WHERE preset_key = " + freshKey), "1");
}

// Puts several obstacles between folders that can be indexed: a link that cannot be resolved, a
// circle of links, a folder that vanishes during the walk and one that may not be listed. Each
// costs its own entry, not the update.
TEST(PresetDbIndexing, FileSystemFailuresSkipTheirEntryAndTheUpdateEndsCleanly)
{
    CaptureStdout quiet;
    Tree tree("index-failures");
    tree.Write("A/User/Pack/First");
    tree.Write("B/User/Pack/Gone");
    tree.Write("C/User/Pack/Last");
    fs::create_directory_symlink(tree.root + "/Loop", tree.root + "/Loop"); // a link to itself
    fs::create_directories(tree.root + "/D/User");
    // Circle leads back to D, so a walk that followed it without a depth limit would not end.
    // There are no preset files in it, so it adds no row.
    fs::create_directory_symlink(tree.root + "/D", tree.root + "/D/User/Circle");
    // Unlistable for anyone but the superuser.
    fs::create_directories(tree.root + "/E/User");
    fs::permissions(tree.root + "/E", fs::perms::none);

    PresetBrowserController controller(tree.database, {}, "", false, false);
    CountingReads files;
    // The first read removes the next folder before the walk reaches it.
    files.onRead = [&](int read, const std::string&)
    {
        if (read == 1)
            fs::remove_all(tree.root + "/B");
    };
    controller.SetPresetFileRoutines(&files);
    CapturedLogLines lines("preset error\n");
    controller.UpdateDatabase(true, false);

    // Gives the rights back before the checks, so the folder can be removed later even if one of
    // them fails.
    fs::permissions(tree.root + "/E", fs::perms::owner_all);
    // Last comes after the vanished B, so its row shows that the walk went on past the failure.
    EXPECT_EQ(tree.Texts("SELECT name FROM Preset_Id ORDER BY name"), "First|Last");
    EXPECT_EQ(tree.Status(), "0|0");
    EXPECT_GE(lines.Count("/Loop"), 1);
    // The superuser can list E despite its permissions, so no message is expected then.
    if (::geteuid() != 0)
    {
        EXPECT_GE(lines.Count("Cannot list preset folder " + tree.root + "/E"), 1);
    }
    // A transaction left open would swallow the playlist written next: it would stay invisible to
    // other connections until a commit.
    EXPECT_FALSE(controller.GetPresetDatabase().GetDatabase().InTransaction());
    // The message thread's next write is seen by another connection at once.
    controller.AddOrRenamePlaylist("After", 0, false);
    EXPECT_EQ(tree.Texts("SELECT name FROM Playlists"), "After");
}

TEST(PresetDbIndexing, UserPlaylistsSurviveAnUpdateWithoutAPlaylistFile)
{
    CaptureStdout quiet;
    Tree tree("index-playlists");
    const std::string path = tree.Write("F/User/Pack/Listed");
    PresetBrowserController controller(tree.database, {}, "", false, false);
    // The slot refers to the preset's row by key, so the file is indexed before it is put into the
    // playlist.
    controller.UpdateDatabase(true, false);
    controller.AddOrRenamePlaylist("Mine", 0, false);
    controller.SetPlaylistSlot(path, 0, 5);
    controller.UpdateDatabase(true, false);
    ASSERT_EQ(controller.GetPlaylists().size(), 1u);
    EXPECT_EQ(controller.GetPlaylistContent(0)[5].filePath, path);
}

// An update starts when there is no row, when the value is exactly "0", or when the timestamp is
// more than 120 seconds away in either direction. So "1" at 120 s holds it back and at 121 s does
// not; "00" is not "0" and holds it back while recent, whereas "0 " at 200 s is simply too old.
TEST(PresetDbController, TheStatusRowDecidesWhetherConstructionUpdates)
{
    CaptureStdout quiet;
    IndexTime clock;
    const struct
    {
        const char* name;
        bool row;
        const char* value;
        std::int64_t age; // seconds before now; negative: ahead
        bool updates;
    } cases[] = {
        {"no row", false, "", 0, true},
        {"1 at 119 s", true, "1", 119, false},
        {"1 at 120 s", true, "1", 120, false},
        {"1 at 121 s", true, "1", 121, true},
        {"1 at 121 s ahead", true, "1", -121, true},
        {"0 just now", true, "0", 0, true},
        {"00 just now", true, "00", 0, false},
        {"0 with a space at 200 s", true, "0 ", 200, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case's position in the table names the folder, giving each case its own database.
        Tree tree(std::string("construct-") + std::to_string(&c - cases));
        tree.Write("F/User/Pack/One");
        {
            // Creates the tables and goes away, so that a Status row can be planted before the
            // controller under test starts.
            PresetBrowserController schema(tree.database, {}, "", false, false);
        }
        // The timestamp is kNow minus the age: 121 gives 1699999879, and -121 gives 1700000121,
        // which lies in the future.
        if (c.row)
            Direct(tree.database)
                .Run("INSERT OR REPLACE INTO Status (name, value, timestamp) VALUES ('DBUpdate', '" +
                     std::string(c.value) + "', '" + std::to_string(static_cast<std::int64_t>(kNow) - c.age) + "')");
        PresetBrowserController controller(tree.database, {}, "", true, false);
        // The tree holds a single file, so the row count tells whether the update ran.
        EXPECT_EQ(tree.Texts("SELECT COUNT(*) FROM Preset_Id"), c.updates ? "1" : "0");
        // A controller that held back watches for the other's changes; one that updated in place
        // has nothing to wait for.
        EXPECT_EQ(controller.isTimerRunning(PresetBrowserController::kWatchTimer), !c.updates);
        if (!c.updates)
        {
            EXPECT_EQ(controller.getTimerInterval(PresetBrowserController::kWatchTimer),
                      PresetBrowserController::kWatchInterval);
        }
    }

    // Without an update at start no row is touched and no timer runs.
    Tree tree("construct-none");
    // The last argument asks for a background update but has no effect while the one before it is
    // false.
    PresetBrowserController controller(tree.database, {}, "", false, true);
    EXPECT_FALSE(controller.isTimerRunning(PresetBrowserController::kWatchTimer));
    EXPECT_EQ(tree.Texts("SELECT COUNT(*) FROM Status WHERE name = 'DBUpdate'"), "0");
}

TEST(PresetDbController, ABackgroundUpdatePacesItselfAndIsCollectedByTheTimer)
{
    CaptureStdout quiet;
    Tree tree("background");
    tree.Write("A/User/Pack/One");
    tree.Write("B/User/Pack/Two");
    // Both flags set: the update runs on its own thread and the timer ticks at the running
    // interval until the task is collected.
    PresetBrowserController controller(tree.database, {}, "", true, true);
    BrowserStandIn browser;
    controller.SetBrowser(&browser);
    EXPECT_EQ(controller.getTimerInterval(PresetBrowserController::kWatchTimer),
              PresetBrowserController::kRunningInterval);

    // The first folder's rows are announced; the second waits until the view has refreshed.
    ASSERT_TRUE(nrv::test::WaitUntil([&] { return controller.HasChanged(); }));
    EXPECT_EQ(tree.Texts("SELECT name FROM Preset_Id"), "One");
    // Refreshing the view is what lets the waiting update continue with the second folder.
    controller.timerCallback(PresetBrowserController::kWatchTimer);
    EXPECT_EQ(browser.refreshes, std::vector<bool>{true});

    // Each callback may release the update once more, so it is repeated until one finds the task
    // finished and collects it. The result is checked below rather than here.
    nrv::test::WaitUntil(
        [&]
        {
            if (!controller.HasUpdateTask())
                return true;
            controller.timerCallback(PresetBrowserController::kWatchTimer);
            return false;
        });
    EXPECT_FALSE(controller.HasUpdateTask());
    EXPECT_EQ(controller.getTimerInterval(PresetBrowserController::kWatchTimer),
              PresetBrowserController::kWatchInterval);
    EXPECT_EQ(tree.Texts("SELECT name FROM Preset_Id ORDER BY name"), "One|Two");
    EXPECT_EQ(tree.Status(), "0|0");
}

// Leaves the scope without a refresh, so the destructor has to end an update that is waiting for
// one. The second folder stays unindexed. Were "DBUpdate" left at "1", the next start would hold
// back for up to 120 seconds.
TEST(PresetDbController, DestroyingTheControllerWhileTheUpdateWaitsEndsItWithTheStatusReset)
{
    CaptureStdout quiet;
    Tree tree("background-cancel");
    tree.Write("A/User/Pack/One");
    tree.Write("B/User/Pack/Two");
    {
        PresetBrowserController controller(tree.database, {}, "", true, true);
        ASSERT_TRUE(nrv::test::WaitUntil([&] { return controller.HasChanged(); }));
    }
    EXPECT_EQ(tree.Texts("SELECT name FROM Preset_Id"), "One");
    EXPECT_EQ(tree.Status(), "0|0");
}

TEST(PresetDbController, TheWatchRefreshesOncePerNewCounterValue)
{
    CaptureStdout quiet;
    Tree tree("watch");
    PresetBrowserController controller(tree.database, {}, "", false, false);
    BrowserStandIn browser;
    controller.SetBrowser(&browser);
    Direct other(tree.database);
    // Writes over a connection of its own, as another program counting its folders would.
    const auto counter = [&](const std::string& value) {
        other.Run("INSERT OR REPLACE INTO Status (name, value, timestamp) VALUES ('UpdateCounter', '" + value +
                  "', '1')");
    };
    counter("1");
    controller.timerCallback(PresetBrowserController::kWatchTimer);
    controller.timerCallback(PresetBrowserController::kWatchTimer);
    counter("2");
    controller.timerCallback(PresetBrowserController::kWatchTimer);
    counter("0");
    controller.timerCallback(PresetBrowserController::kWatchTimer);
    controller.timerCallback(PresetBrowserController::kWatchTimer);
    // The callbacks see 1, 1, 2, 0, 0. A refresh follows when the value differs from the last one
    // seen, a return to 0 included, which makes three.
    EXPECT_EQ(browser.refreshes.size(), 3u);
}

TEST(PresetDbController, NavigationStepsThroughSelectableRows)
{
    CaptureStdout quiet;
    Tree tree("navigation");
    PresetBrowserController controller(tree.database, {}, "", false, false);
    // Sorted by name: A (instrument 3), B (instrument 0), C, D (instrument 5).
    const struct
    {
        const char* name;
        int instrument;
    } presets[] = {{"A", 3}, {"B", 0}, {"C", 3}, {"D", 5}};
    for (const auto& p : presets)
    {
        PresetDataId id;
        id.name = p.name;
        id.pack = "Pack";
        id.type = "Bass";
        id.soundDesigner = "Ann";
        id.instrument = p.instrument;
        // Adds the rows directly, so the paths need not exist on disk.
        controller.AddOrUpdatePreset(id, "/nowhere/" + id.name, 1, true);
    }
    // So the row without an instrument is among the results.
    controller.GetPresetDatabase().GetDatabase().Execute(
        "INSERT OR IGNORE INTO Instruments (key_id, name, version) VALUES (0, 'None', '1')");
    controller.StartResults();
    ASSERT_EQ(controller.GetResults().size(), 4u);
    auto& database = controller.GetPresetDatabase();

    // An empty current name starts at row 0.
    EXPECT_EQ(controller.GetNextIndex(), 0);
    EXPECT_EQ(database.mCurrentPreset.name, "A");
    // Row B has no instrument: it never becomes current.
    EXPECT_EQ(controller.GetNextIndex(), 0);
    // Stepping on from A stays at 0, so row 2 is chosen directly to get past B.
    controller.SelectResult(2);
    EXPECT_EQ(controller.GetNextIndex(), 3);
    // The end of the results answers -1 and leaves the current row at 3. Unlike MoveSelection,
    // this stepping does not wrap here.
    EXPECT_EQ(controller.GetNextIndex(), -1);
    EXPECT_EQ(database.mCurrentIndex, 3);
    controller.SelectResult(0);
    EXPECT_EQ(controller.GetPreviousIndex(), -1);

    // Rows outside the results are refused with our own words.
    try
    {
        // Four results make 0 to 3 the valid rows, so 4 is the first one refused.
        controller.SelectResult(4);
        // Reached just when nothing was thrown; it records a failure without throwing, so the
        // handler below does not hide it.
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "invalid vector<T> subscript");
    }
    EXPECT_THROW(controller.SelectResult(-1), std::out_of_range);

    // Stepping wraps; the highlighted row becomes current when timer 1 fires.
    BrowserStandIn browser;
    controller.SetBrowser(&browser);
    // Moves the pending row, not the current one: from 0 back to 3. The next step counts from the
    // pending 3 and so arrives at 0, where counting from the current row would give 1.
    controller.MoveSelection(-1);
    EXPECT_EQ(database.mPendingIndex, 3);
    controller.MoveSelection(1);
    EXPECT_EQ(database.mPendingIndex, 0);
    EXPECT_EQ(controller.getTimerInterval(PresetBrowserController::kSelectionTimer),
              PresetBrowserController::kSelectionDelay);
    // Two on from the pending 0 is row 2, which the timer then makes current.
    controller.MoveSelection(2);
    controller.timerCallback(PresetBrowserController::kSelectionTimer);
    EXPECT_EQ(database.mCurrentIndex, 2);
    EXPECT_EQ(database.mPendingIndex, -1);
    // The rows passed on the way, 3 and 0, were highlighted but not selected.
    EXPECT_EQ(browser.selected, std::vector<int>{2});
    // The final -1 takes the highlight away once the pending row has become current.
    EXPECT_EQ(browser.highlighted, (std::vector<int>{3, 0, 2, -1}));
    EXPECT_FALSE(controller.isTimerRunning(PresetBrowserController::kSelectionTimer));
}

// Rows follow the slots: A and C belong to instrument 3, B to 5. In the studio view for 3, the
// step from A skips B and lands on row 2. The step after that runs off the end, asks the view for
// its next instrument and starts over; as the list keeps its 3, that is row 0.
TEST(PresetDbController, TheStudioViewStaysWithItsInstrument)
{
    CaptureStdout quiet;
    Tree tree("studio");
    PresetBrowserController controller(tree.database, {}, "", false, false);
    const std::string paths[] = {tree.Write("F/User/Pack/A", 1000, "Ann", "Bass", 3),
                                 tree.Write("F/User/Pack/B", 1000, "Ann", "Bass", 5),
                                 tree.Write("F/User/Pack/C", 1000, "Ann", "Bass", 3)};
    controller.UpdateDatabase(true, false);
    controller.AddOrRenamePlaylist("Studio", 0, false);
    for (int slot = 0; slot < 3; ++slot)
        controller.SetPlaylistSlot(paths[slot], 0, slot);
    WithdrawingList playlists(controller, IPresetFilterList::Kind::Playlists, "", "");
    playlists.selectedPlaylist = 0;
    playlists.studio = 3;
    controller.SetPlaylistsFilter(&playlists);
    // Makes the playlist's content the current results, which SelectResult and GetNextIndex then
    // work on.
    controller.ShowPlaylistAt(0);
    controller.SelectResult(0);
    EXPECT_EQ(controller.GetNextIndex(), 2);
    EXPECT_EQ(controller.GetNextIndex(), 0);
    EXPECT_EQ(playlists.nextInstrumentCalls, 1);
}

TEST(PresetDbController, SettersRefuseNothingAndViewsThatGoFirstAreForgotten)
{
    CaptureStdout quiet;
    Tree tree("views");
    tree.Write("F/User/Pack/One");
    // The instrument's name is what SelectCurrentInstrument looks for in the instruments list
    // further down.
    PresetBrowserController controller(tree.database, {}, "Cirrus", false, false);
    controller.UpdateDatabase(true, false);
    const struct
    {
        std::function<void()> call;
        const char* text;
    } refusals[] = {
        {[&] { controller.SetBrowser(nullptr); }, "Failed to load preset browser"},
        {[&] { controller.SetPacksFilters(nullptr, nullptr); }, "Failed to load mandatory banks filters"},
        {[&] { controller.SetTypesFilter(nullptr); }, "Failed to load mandatory types filters"},
        {[&] { controller.SetCharacteristicsFilter(nullptr); }, "Failed to load mandatory characteristcs filter"},
        {[&] { controller.SetPlaylistsFilter(nullptr); }, "Failed to load mandatory playlists filter"},
        {[&] { controller.SetInstrumentFilter(nullptr, nullptr); }, "Failed to load mandatory instrument filter"},
    };
    for (const auto& r : refusals)
    {
        try
        {
            r.call();
            ADD_FAILURE() << r.text;
        }
        catch (const std::runtime_error& error)
        {
            // Compared letter for letter, so rewording a message in a setter needs the same change
            // in the table above.
            EXPECT_STREQ(error.what(), r.text);
        }
    }

    using Kind = IPresetFilterList::Kind;
    {
        // The views live in this inner scope, so they are destroyed and withdraw while the
        // controller is still there.
        auto browser = std::make_unique<WithdrawingBrowser>(controller);
        auto factory = std::make_unique<WithdrawingList>(controller, Kind::Plain, "Packs", "pi.pack", "factory", "1");
        auto user = std::make_unique<WithdrawingList>(controller, Kind::Plain, "Packs", "pi.pack", "factory", "0");
        auto types = std::make_unique<WithdrawingList>(controller, Kind::Plain, "Types", "pi.type");
        auto characteristics = std::make_unique<WithdrawingList>(controller, Kind::Characteristics, "", "");
        auto playlists = std::make_unique<WithdrawingList>(controller, Kind::Playlists, "", "");
        auto instruments =
            std::make_unique<WithdrawingList>(controller, Kind::Plain, "Instruments", "pi.instrument_key");
        controller.SetBrowser(browser.get());
        controller.SetPacksFilters(factory.get(), user.get());
        controller.SetTypesFilter(types.get());
        controller.SetCharacteristicsFilter(characteristics.get());
        controller.SetPlaylistsFilter(playlists.get());
        // The second list may be null; the refusal above is for a call with neither.
        controller.SetInstrumentFilter(instruments.get(), nullptr);
        controller.UpdateFilters();
        EXPECT_EQ(types->items, std::vector<std::string>{"Bass"});
        EXPECT_TRUE(controller.SelectCurrentInstrument(true));
        EXPECT_EQ(instruments->selected, std::vector<std::string>{"Cirrus"});
        // The first call changed the selection and said so; now "Cirrus" is already selected, so
        // there is nothing to change.
        EXPECT_FALSE(controller.SelectCurrentInstrument(true));
    }
    // The views are gone: the timers and queries reach none of them.
    Direct(tree.database)
        .Run("INSERT OR REPLACE INTO Status (name, value, timestamp) VALUES ('UpdateCounter', '7', '1')");
    // The new counter value 7 gives the watch a reason to refresh, so a pointer kept to the
    // destroyed browser would be used here.
    controller.timerCallback(PresetBrowserController::kWatchTimer);
    controller.MoveSelection(1);
    controller.timerCallback(PresetBrowserController::kSelectionTimer);
    controller.UpdateFilters();
    EXPECT_EQ(controller.GetBrowser(), nullptr);
    EXPECT_EQ(controller.GetPlaylistsFilter(), nullptr);
    EXPECT_EQ(Split(tree.Texts("SELECT name FROM Preset_Id")).size(), 1u);
}

TEST(PresetDbController, AnotherProcessIndexesWhileThisOneWatches)
{
    CaptureStdout quiet;
    Tree tree("two-processes");
    tree.Write("A/User/Pack/One");
    tree.Write("B/User/Pack/Two");
    {
        // Makes the tables before the helper starts, so both processes find them ready.
        PresetBrowserController schema(tree.database, {}, "", false, false);
    }
    // Signal files get a folder outside the tree, where the indexing does not come across them.
    const std::string folder = fs::path(PathIn("two-processes-signals/x")).parent_path().string();
    // In "index" mode the helper stops at its second preset read, with the first folder already
    // indexed and counted.
    const auto helper = nrv::platform::StartProcess({NRV_PRESETDB_HELPER, "index", tree.database, folder});
    ASSERT_TRUE(helper);
    // The helper puts its own process number into the file names, so the paths to wait for can be
    // built from this one.
    const std::string pid = std::to_string(*helper);
    // Waits up to a minute: 6000 rounds of 10 ms. The helper gives up on its own release file
    // after about the same time, so a failure here does not leave it running.
    for (int i = 0; i < 6000 && !fs::exists(folder + "/reading." + pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(folder + "/reading." + pid));

    // Started while the other one indexes: this one only watches.
    PresetBrowserController controller(tree.database, {}, "", true, false);
    // The helper's fresh "1" in the Status row holds this controller back, although it was told to
    // update at start.
    EXPECT_EQ(controller.getTimerInterval(PresetBrowserController::kWatchTimer),
              PresetBrowserController::kWatchInterval);
    BrowserStandIn browser;
    controller.SetBrowser(&browser);
    controller.timerCallback(PresetBrowserController::kWatchTimer);
    EXPECT_EQ(browser.refreshes.size(), 1u); // the count after the first folder
    EXPECT_EQ(tree.Texts("SELECT name FROM Preset_Id"), "One");

    nrv::test::WriteFile(juce::File(folder + "/release"), "x");
    for (int i = 0; i < 6000 && !fs::exists(folder + "/finished." + pid); ++i)
    {
        // Keeps watching while the helper finishes, so counts in between may or may not be caught.
        controller.timerCallback(PresetBrowserController::kWatchTimer);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Waits for the helper to end and checks its exit code, so its last writes are in the database
    // before the final look.
    EXPECT_EQ(nrv::platform::WaitForProcess(*helper), 0);
    // The final "0" is seen once, whichever counts were seen on the way.
    controller.timerCallback(PresetBrowserController::kWatchTimer);
    const std::size_t seen = browser.refreshes.size();
    // One refresh came at the pause and one comes for the final "0". The count after the second
    // folder makes a third if a callback happened to fall between them.
    EXPECT_GE(seen, 2u);
    EXPECT_LE(seen, 3u);
    controller.timerCallback(PresetBrowserController::kWatchTimer);
    EXPECT_EQ(browser.refreshes.size(), seen);
    EXPECT_EQ(tree.Texts("SELECT name FROM Preset_Id ORDER BY name"), "One|Two");
    EXPECT_EQ(tree.Status(), "0|0");
}

namespace
{
// A list with entries for keyboard focus; some of its names still lead to presets.
struct FocusList : WithdrawingList
{
    FocusList(PresetBrowserController& owner, Kind listKind, std::string listTable, std::string listColumn,
              std::vector<std::string> listEntries, std::set<std::string> listMatching)
        : WithdrawingList(owner, listKind, std::move(listTable), std::move(listColumn))
        , entries(std::move(listEntries))
        , matchingNames(std::move(listMatching))
    {
    }
    int GetUsedCount() const override { return static_cast<int>(entries.size()); }
    int GetCurrentIndex() const override { return current; }
    void SetCurrentIndex(int index) override { current = index; }
    // Looks at start itself first, then onward in the given direction, and answers -1 at either
    // end. With Bass and Lead where Bass matches, 1 forwards finds nothing and 1 backwards finds
    // 0. An empty list answers -1 for any start.
    int FindMatchingFrom(int start, bool forward) const override
    {
        for (int at = start; at >= 0 && at < GetUsedCount(); at += forward ? 1 : -1)
            if (matchingNames.count(entries[static_cast<std::size_t>(at)]) != 0)
                return at;
        return -1;
    }
    // Needs a current entry: with -1 the index would lie outside the list.
    void ToggleCurrentEntry() override
    {
        const std::string& name = entries[static_cast<std::size_t>(current)];
        const auto found = std::find(selected.begin(), selected.end(), name);
        if (found == selected.end())
            selected.push_back(name);
        else
            selected.erase(found);
    }
    // Without a current entry it answers an empty name, still with its table, instead of reaching
    // into the list.
    FilterEntryInfo GetCurrentEntry() const override
    {
        if (current < 0)
            return {"", table, false};
        const std::string& name = entries[static_cast<std::size_t>(current)];
        return {name, table, std::find(selected.begin(), selected.end(), name) != selected.end()};
    }
    std::vector<std::string> entries;
    std::set<std::string> matchingNames;
    int current = -1;
};
} // namespace

// The lists are numbered through as one: Bass 0, Lead 1, Mine 2, Core 3. The user's packs come
// before the factory packs, although the setter takes them the other way round.
TEST(PresetDbController, KeyboardFocusRunsOverTheListsAsOneAndStopsOnlyAtMatchingNames)
{
    CaptureStdout quiet;
    Tree tree("focus");
    PresetBrowserController controller(tree.database, {}, "", false, false);
    using Kind = IPresetFilterList::Kind;
    FocusList types(controller, Kind::Plain, "Types", "pi.type", {"Bass", "Lead"}, {"Bass"});
    FocusList user(controller, Kind::Plain, "Packs", "pi.pack", {"Mine"}, {});
    FocusList factory(controller, Kind::Plain, "Packs", "pi.pack", {"Core"}, {"Core"});
    // An empty list takes up no positions, so Core is the last one.
    FocusList characteristics(controller, Kind::Characteristics, "", "", {}, {});
    controller.SetTypesFilter(&types);
    controller.SetPacksFilters(&factory, &user);
    controller.SetCharacteristicsFilter(&characteristics);

    EXPECT_EQ(controller.GetFilterFocusIndex(), -1);
    EXPECT_EQ(controller.MoveFilterFocusBy(1).value, "Bass");
    EXPECT_EQ(controller.GetFilterFocusIndex(), 0);
    // Lead and Mine lead nowhere: the focus goes on to the factory packs.
    EXPECT_EQ(controller.MoveFilterFocusBy(1).value, "Core");
    EXPECT_EQ(controller.GetFilterFocusIndex(), 3);
    // The list the focus has left must give up its current entry, or two lists would show one.
    EXPECT_EQ(types.current, -1);
    // Past the end it wraps; backwards it looks in the preceding lists from their ends.
    EXPECT_EQ(controller.MoveFilterFocusBy(1).value, "Bass");
    // Starting at Mine, position 2, and going backwards passes Lead and stops at Bass, since
    // neither Mine nor Lead matches.
    EXPECT_EQ(controller.MoveFilterFocus(2, false).value, "Bass");
    // Position -1 lies before the first entry and wraps to the last, 3, which matches at once.
    EXPECT_EQ(controller.MoveFilterFocus(-1, true).value, "Core");

    // The answer describes the entry after the toggle, so the first call says selected and the
    // second says not.
    const FilterEntryInfo toggled = controller.ToggleFocusedFilterEntry();
    EXPECT_EQ(toggled.value, "Core");
    EXPECT_TRUE(toggled.selected);
    EXPECT_EQ(factory.selected, std::vector<std::string>{"Core"});
    EXPECT_FALSE(controller.ToggleFocusedFilterEntry().selected);
}
