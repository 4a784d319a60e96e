/*
 * Checks the playlist file end to end: changes made through a PresetBrowserController are written
 * out as XML, read back with ParseFromFile, and compared both with the file's text and with the
 * controller's own playlists. The location of the file is shared by the whole process, so each
 * test builds a PlaylistSetting first, which clears it, and InitPlaylistFile then sets it; before
 * that call nothing is written. The later tests use IndexedPlaylists, which adds real presets
 * below the presets folder, so that an update at start matches the file's items against presets on
 * disk. Those tests hold that an update leaves the file's bytes alone and that a change to a
 * playlist rewrites it.
 */
#include "uilibrary/presetdb/PlaylistFile.h"

#include "app/core/Resources.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/FileShapes.h"
#include "tests/support/TestEnvironment.h"
#include "tests/uilibrary/presetdb/PresetDbTestSupport.h"
#include "uilibrary/preset/PresetFiles.h"
#include "uilibrary/presetdb/PresetBrowserController.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::CapturedLogLines;
using nrv::test::CaptureStdout;
using nrv::test::Direct;
using nrv::test::PathIn;
namespace fs = std::filesystem;

namespace
{
// A resources folder below the data root, no location before the test and none after it.
struct PlaylistSetting
{
    // The reset comes first because the location outlives a test: a path left by an earlier one
    // would otherwise still count as set here.
    PlaylistSetting()
    {
        ResetPlaylistFileForTesting();
        // The leaf x is there to be cut off again by parent_path. The slash is added back because
        // file names are appended to this text directly, as in the line for userFile.
        resources = fs::path(PathIn("res/Resources/x")).parent_path().string() + "/";
        CSingleton<Velmora::Resources>::GetInstance()->AddNewResourcesPath(resources);
        // This is the place the tests expect, worked out apart from the code under test;
        // GetPlaylistConfFile is compared with it after InitPlaylistFile.
        userFile = resources + "User/plugin.playlist.xml";
    }
    ~PlaylistSetting() { ResetPlaylistFileForTesting(); }

    std::string resources;
    std::string userFile;
};

// An indexed preset with a real file at `path`; answers the stored (canonical) path.
std::string AddPresetFile(PresetBrowserController& controller, const std::string& path)
{
    // The preset file is written before the preset is indexed, and it has to exist on return as
    // well, since fs::canonical throws for a path that is not there. The index gets the path as
    // given, while callers compare with the canonical one.
    controller.AddOrUpdatePreset(nrv::test::WritePresetFile(path).id, path, 1, false);
    return fs::canonical(path).string();
}

// Gives one text per playlist for easy comparison, such as "2:/a 5:/b " for slots 2 and 5. Each
// item ends with a blank, the last one too, and a playlist without items gives an empty text.
std::string Items(const PlaylistFileEntry& entry)
{
    std::string text;
    for (const auto& item : entry.items)
        text += std::to_string(item.slot) + ":" + item.path + " ";
    return text;
}
} // namespace

TEST(PresetDbPlaylistFile, WrittenAfterEachChangeAndReadBack)
{
    PlaylistSetting setting;
    CaptureStdout quiet;
    // The last two arguments decide whether an update runs at start and whether it runs in the
    // background. With both false the index holds just what the test puts into it.
    PresetBrowserController controller(PathIn("db/preset.db"), {}, "", false, false);
    // Setting the location creates no file. The answer is empty as there is no playlist to take a
    // preset from; the same call at the end of the test answers the path of an item.
    EXPECT_EQ(InitPlaylistFile(), "");
    EXPECT_EQ(GetPlaylistConfFile(), setting.userFile);
    EXPECT_FALSE(fs::exists(setting.userFile));

    const std::string presets = GetPresetsFolder();
    const std::string inside = AddPresetFile(controller, presets + "/Basalt/User/Pack/Inside");
    // The sibling folder's name starts with the whole presets folder path, so comparing plain text
    // prefixes would take it for a folder inside. With /d/P as presets folder,
    // /d/P/Basalt/User/Pack/Inside is stored as /Basalt/User/Pack/Inside, but
    // /d/P2/User/Pack/Sibling has to keep its full path.
    const std::string sibling = AddPresetFile(controller, presets + "2/User/Pack/Sibling");
    // The ampersand and the quotes must be escaped in an XML attribute. The name read back below
    // has to be equal to this one, so writing and reading are checked as a pair.
    controller.AddOrRenamePlaylist("Live & \"loud\"", 0, false);
    EXPECT_TRUE(fs::exists(setting.userFile));
    controller.SetPlaylistSlot(inside, 0, 2);
    controller.SetPlaylistSlot(sibling, 0, 5);
    controller.AddOrRenamePlaylist("Empty", 1, true);

    const std::string text = nrv::test::ReadFile(juce::File(setting.userFile));
    EXPECT_NE(text.find("<item idx=\"2\" path=\"/Basalt/User/Pack/Inside\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("path=\"" + sibling + "\""), std::string::npos) << text;
    // In the item format checked above, path follows idx directly. Slot 0 is empty, so finding
    // this text would mean that empty slots are written as items.
    EXPECT_EQ(text.find("idx=\"0\" path"), std::string::npos) << text;

    std::vector<PlaylistFileEntry> entries;
    ASSERT_TRUE(ParseFromFile(entries, false));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Live & \"loud\"");
    EXPECT_EQ(entries[0].number, 0);
    EXPECT_FALSE(entries[0].factory);
    EXPECT_EQ(Items(entries[0]), "2:/Basalt/User/Pack/Inside 5:" + sibling + " ");
    EXPECT_TRUE(entries[1].factory);
    EXPECT_TRUE(entries[1].items.empty());

    // The same vector is passed again and ends with one entry, not three, so a parse replaces what
    // it held. With true the sibling's absolute path is dropped, and so is the playlist that has
    // no items.
    ASSERT_TRUE(ParseFromFile(entries, true));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Items(entries[0]), "2:/Basalt/User/Pack/Inside ");
    EXPECT_EQ(InitPlaylistFile(), "/Basalt/User/Pack/Inside");
}

// Covers both ways a read fails: no location at all, then a file whose content is refused. The
// controller is made before InitPlaylistFile, so the first half runs without a location.
TEST(PresetDbPlaylistFile, MalformedFilesAndNoLocation)
{
    PlaylistSetting setting;
    CaptureStdout quiet;
    PresetBrowserController controller(PathIn("db/preset.db"), {}, "", false, false);
    {
        // The capture has its own block so that it ends before the table below opens a new one for
        // each case.
        CapturedLogLines log("gui info\n");
        EXPECT_FALSE(SaveToFile(controller));
        EXPECT_EQ(log.Count(" Cannot save playlist to file because sPlaylistConfFile is empty"), 1);
        // Three entries are put in beforehand to show that a failed read also empties the vector,
        // and does not leave old playlists for the caller to mistake for new ones.
        std::vector<PlaylistFileEntry> entries(3);
        EXPECT_FALSE(ParseFromFile(entries, false));
        EXPECT_TRUE(entries.empty());
        EXPECT_EQ(log.Count(" File not found : "), 1);
        // Without a location a change writes nothing and says nothing.
        controller.AddOrRenamePlaylist("Live", 0, false);
        // The count covers everything captured so far, so 1 is still the line from the direct
        // SaveToFile call and the change above added none.
        EXPECT_EQ(log.Count("Cannot save playlist"), 1);
    }

    InitPlaylistFile();
    struct Case
    {
        const char* name;
        const char* text;
        bool read;
        // The number of entries left in the vector, which is checked even when the read fails. An
        // entry is added once it is complete: a fault in the second playlist leaves 1, while an
        // item without a path inside the first leaves 0.
        std::size_t entries;
        int warnings;
        // A wrong root element makes the read fail without this error line, so a false result and
        // an error count of 0 can go together.
        int errors;
    };
    const Case cases[] = {
        {"no factory attribute: a user playlist",
         R"(<rootnode><playlist idx="0" name="A" factory="0"/><playlist idx="1" name="B"/></rootnode>)", true, 2, 1, 0},
        {"factory 2 fails, earlier entries kept",
         R"(<rootnode><playlist idx="0" name="A" factory="1"/><playlist idx="1" name="B" factory="2"/></rootnode>)",
         false, 1, 0, 1},
        {"an item without a path",
         R"(<rootnode><playlist idx="0" name="A" factory="1"><item idx="1"/></playlist></rootnode>)", false, 0, 0, 1},
        {"a playlist without idx", R"(<rootnode><playlist name="A" factory="1"/></rootnode>)", false, 0, 0, 1},
        {"no rootnode", R"(<other><playlist idx="0" name="A" factory="1"/></other>)", false, 0, 0, 0},
        {"cut short", R"(<rootnode><playlist idx="0" name="A" fac)", false, 0, 0, 1},
        // An empty file is read and refused as the reader refuses it (a missing one is above).
        {"empty", "", false, 0, 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        nrv::test::WriteFile(juce::File(setting.userFile), c.text);
        // A new capture for each case starts its counts from zero, so the warnings and errors of
        // one case do not add to the next.
        CapturedLogLines log("gui info\n");
        std::vector<PlaylistFileEntry> entries;
        EXPECT_EQ(ParseFromFile(entries, false), c.read);
        EXPECT_EQ(entries.size(), c.entries);
        EXPECT_EQ(log.Count("[XML] Playlist file : you should define a factory attribute for each playlist"),
                  c.warnings);
        EXPECT_EQ(log.Count("[XML] Error on parse playlist file " + setting.userFile), c.errors);
    }
}

// The factory file has the same name as the user's but lies directly in the resources folder, not
// in User. No user file exists at the start, and that is what triggers the copy.
TEST(PresetDbPlaylistFile, FirstUseCopiesTheFactoryFileAsFactoryPlaylists)
{
    PlaylistSetting setting;
    nrv::test::WriteFile(juce::File(setting.resources + "plugin.playlist.xml"),
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>\n\t<playlist idx=\"0\" name=\"One\">\n"
                         "\t\t<item idx=\"3\" path=\"/Basalt/Factory/Core/Lead\"/>\n\t\t<item idx=\"4\" path=\"x\"/>\n"
                         "\t</playlist>\n\t<playlist idx=\"1\" name=\"Two\"/>\n</rootnode>\n");
    CapturedLogLines log("gui notice\n");
    // Neither playlist in the source has a factory attribute, yet both are read back as factory
    // ones below. The copy has to add the mark, since a playlist without the attribute reads as
    // the user's.
    EXPECT_EQ(InitPlaylistFile(), "/Basalt/Factory/Core/Lead");
    EXPECT_EQ(log.Count("The Playlist has never been used, copy them from Factory on first use"), 1);
    std::vector<PlaylistFileEntry> entries;
    ASSERT_TRUE(ParseFromFile(entries, false));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].factory);
    EXPECT_TRUE(entries[1].factory);
    // Neither path exists on disk and both items are still there: a plain parse with false takes
    // the paths as written and does not look for the presets.
    EXPECT_EQ(Items(entries[0]), "3:/Basalt/Factory/Core/Lead 4:x ");

    // The user's file exists from then on: it is not copied again.
    nrv::test::WriteFile(juce::File(setting.userFile),
                         R"(<rootnode><playlist idx="7" name="Mine" factory="0"/></rootnode>)");
    // A second copy would bring back One and Two and lose Mine. The vector still holds the two
    // factory entries when it is parsed into again, so a size of 1 also shows that they were
    // replaced.
    InitPlaylistFile();
    ASSERT_TRUE(ParseFromFile(entries, false));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Mine");
}

// CleanPlaylists compares the index with the entries read from a file and deletes from the index.
// The playlists are set up so that each outcome occurs once: one that is partly cleaned, one
// deleted, one factory playlist that ends the walk, and one behind it.
TEST(PresetDbPlaylistFile, CleaningRemovesWhatTheFileLacksUpToTheFirstFactoryPlaylist)
{
    PlaylistSetting setting;
    CaptureStdout quiet;
    PresetBrowserController controller(PathIn("db/preset.db"), {}, "", false, false);
    const std::string kept = AddPresetFile(controller, PathIn("presets/Basalt/User/Pack/Kept"));
    const std::string unlisted = AddPresetFile(controller, PathIn("presets/Basalt/User/Pack/Unlisted"));
    const std::string vanished = AddPresetFile(controller, PathIn("presets/Basalt/User/Pack/Vanished"));
    // The file is removed after indexing, so the index still knows a preset that is gone from
    // disk. AddPresetFile could not have returned its canonical path otherwise.
    fs::remove(vanished);
    controller.AddOrRenamePlaylist("Mine", 0, false);
    controller.AddOrRenamePlaylist("Gone", 1, false);
    controller.AddOrRenamePlaylist("Factory", 2, true);
    controller.AddOrRenamePlaylist("After", 3, false);
    // Playlists 0 and 3 get the same three slots, so a difference between them afterwards comes
    // from their place before or after the factory playlist 2.
    for (const int playlist : {0, 3})
    {
        controller.SetPlaylistSlot(kept, playlist, 0);
        controller.SetPlaylistSlot(unlisted, playlist, 1);
        controller.SetPlaylistSlot(vanished, playlist, 2);
    }

    std::vector<PlaylistFileEntry> onFile(1);
    onFile[0].number = 0;
    // The path "any" names none of the presets, yet slot 0 stays filled, so items are matched by
    // slot number. Slot 1 is not listed and goes for that reason; slot 2 is listed but goes
    // because its preset file is gone.
    onFile[0].items = {{"any", 0}, {"any", 2}};
    CapturedLogLines log("preset info\n");
    CleanPlaylists(controller, onFile);

    // Lists the numbers of the slots that hold a preset, each followed by a blank. Empty slots are
    // also part of the content and have to be skipped by their empty path.
    const auto filled = [&](int playlist)
    {
        std::string text;
        for (const auto& slot : controller.GetPlaylistContent(playlist))
            if (!slot.filePath.empty())
                text += std::to_string(slot.slot) + " ";
        return text;
    };
    EXPECT_EQ(filled(0), "0 ");
    // Slots 1 and 2 would have gone here too by the rules applied to playlist 0, and playlist 3 is
    // not in the file at all. It stays whole because the walk ended at number 2.
    EXPECT_EQ(filled(3), "0 1 2 ");
    std::string names;
    for (const auto& info : controller.GetPlaylists())
        names += info.name + " ";
    EXPECT_EQ(names, "Mine Factory After ");
    EXPECT_EQ(log.Count("[Playlist Cleaning] Playlist Gone [idx:1] on db not found on file : Delete"), 1);
    EXPECT_EQ(
        log.Count("[Playlist Cleaning] Preset " + unlisted + " [playlist idx:0] on db not found on file : Delete"), 1);
    EXPECT_EQ(
        log.Count("[Playlist Cleaning] Preset " + vanished + " [playlist idx:0] on db not found filesystem : Delete"),
        1);

    // A factory playlist numbered 0 protects every playlist.
    controller.AddOrRenamePlaylist("Gone", 1, false);
    Velmora::JuceVelmoraLib::PresetDatabase& database = controller.GetPresetDatabase();
    database.GetDatabase().Execute("UPDATE Playlists SET factory = 1 WHERE idx = 0");
    // No entries are passed, so each playlist would count as lacking on file. With the factory
    // mark on the first one the walk ends at once, and Mine, Gone, Factory and After all remain.
    CleanPlaylists(controller, {});
    EXPECT_EQ(controller.GetPlaylists().size(), 4u);
}

TEST(PresetDbPlaylistFile, TheFilesPlaylistsAreWrittenWithTheirPathsBelowThePresetsFolder)
{
    PlaylistSetting setting;
    CaptureStdout quiet;
    InitPlaylistFile();
    PresetBrowserController controller(PathIn("db/preset.db"), {}, "", false, false);
    const std::string folder = GetPlaylistPresetsFolder();
    ASSERT_FALSE(folder.empty());
    fs::create_directories(folder + "/Basalt/User/Pack");
    // The preset is indexed before the playlists are loaded, so that the two items naming it can
    // be filled. The canonical path is kept because that is what the slots return.
    const std::string listed = AddPresetFile(controller, folder + "/Basalt/User/Pack/Listed");

    std::vector<PlaylistFileEntry> onFile(1);
    onFile[0].name = "Live";
    onFile[0].number = 2;
    // Written with and without the separator after the folder; the missing one is skipped.
    onFile[0].items = {{"/Basalt/User/Pack/Listed", 4}, {"Basalt/User/Pack/Listed", 6}, {"/Basalt/User/Pack/Gone", 7}};
    CapturedLogLines log("preset info\n");
    controller.LoadPlaylistsFromXml(onFile, true);

    const auto slots = controller.GetPlaylistContent(2);
    // The content has all 128 slots, empty ones included, so the position in the vector is the
    // slot number. The check stops the test here if that fails, before slots 4, 6 and 7 are read.
    ASSERT_EQ(slots.size(), 128u);
    EXPECT_EQ(slots[4].filePath, listed);
    EXPECT_EQ(slots[6].filePath, listed);
    EXPECT_EQ(slots[7].filePath, "");
    // The folder is made canonical and the rest appended, since fs::canonical would throw for the
    // preset that does not exist.
    EXPECT_EQ(log.Count("[Playlist] Preset " + fs::canonical(folder).string() +
                        "/Basalt/User/Pack/Gone not found on filesystem for playlist Live"),
              1);
}

namespace
{
// A presets folder holding the index (so the update walks it), a few preset files below it and a
// playlist file of the user's naming them by their paths below the folder.
struct IndexedPlaylists : PlaylistSetting
{
    // The base constructor has already cleared the location and added the resources folder, so
    // InitPlaylistFile can set it here.
    IndexedPlaylists()
    {
        InitPlaylistFile();
        folder = GetPlaylistPresetsFolder();
        // Each case of a table starts from nothing.
        fs::remove_all(folder);
        // The prefix test also catches names that go on after .xml, such as the copies a damaged
        // file is set aside as. One left by an earlier case would be found by the next. The User
        // folder must exist by now, as the iterator throws without it.
        for (const auto& entry : fs::directory_iterator(fs::path(userFile).parent_path()))
            if (entry.path().filename().string().rfind("plugin.playlist.xml", 0) == 0)
                fs::remove(entry.path());
        fs::create_directories(folder);
        database = folder + "/preset.db";
        for (const char* name : {"Lead", "Pad", "Bass"})
            WritePreset(name);
    }
    void WritePreset(const std::string& name) { nrv::test::WritePresetFile(folder + "/Basalt/User/Pack/" + name); }
    // The canonical path is what the index returns. The preset file must still exist, so a test
    // that deletes one takes its path from here first.
    std::string Stored(const std::string& name) const
    {
        return fs::canonical(folder + "/Basalt/User/Pack/" + name).string();
    }
    // Playlist 0 "Live" holds Lead, Pad and a preset not on disk; playlist 3 "Studio" holds Bass.
    static std::string FileText()
    {
        // The numbers have gaps, playlists 0 and 3 and slots 0, 1 and 4, so code that confused a
        // position with a number would give other results.
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>\n"
               "\t<playlist idx=\"0\" name=\"Live\" factory=\"0\">\n"
               "\t\t<item idx=\"0\" path=\"/Basalt/User/Pack/Lead\"/>\n"
               "\t\t<item idx=\"1\" path=\"/Basalt/User/Pack/Pad\"/>\n"
               "\t\t<item idx=\"4\" path=\"/Basalt/User/Pack/Later\"/>\n"
               "\t</playlist>\n"
               "\t<playlist idx=\"3\" name=\"Studio\" factory=\"0\">\n"
               "\t\t<item idx=\"2\" path=\"/Basalt/User/Pack/Bass\"/>\n"
               "\t</playlist>\n</rootnode>\n";
    }
    std::string FileNow() const { return nrv::test::ReadFile(juce::File(userFile)); }
    // The filled slots of a playlist as "slot:name".
    static std::string Filled(PresetBrowserController& controller, int number)
    {
        std::string text;
        for (const auto& slot : controller.GetPlaylistContent(number))
            if (!slot.filePath.empty())
                text += std::to_string(slot.slot) + ":" + fs::path(slot.filePath).filename().string() + " ";
        return text;
    }
    // Returns at once when no update is running, so tests can call it for an update in place as
    // well as for one in the background.
    static void WaitForUpdate(PresetBrowserController& controller)
    {
        // The limit turns an update that hangs into a failed check rather than a test run that
        // does not end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (controller.HasUpdateTask() && std::chrono::steady_clock::now() < deadline)
        {
            // An update in the background needs the message loop to run on this thread. The watch
            // timer's callback is then called directly, so that a round does not depend on the
            // timer's own interval.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
            controller.timerCallback(PresetBrowserController::kWatchTimer);
        }
        // A fatal check returns from this function alone; the test that called it goes on and runs
        // its own checks.
        ASSERT_FALSE(controller.HasUpdateTask());
    }

    std::string folder;
    std::string database;
};

// Puts the items of each playlist in brackets after its name, for example "Live[0:/a ] Stage[] ".
// Playlist numbers do not appear in it and have to be checked separately.
std::string Items(const std::vector<PlaylistFileEntry>& entries)
{
    std::string text;
    for (const auto& entry : entries)
        text += entry.name + "[" + Items(entry) + "] ";
    return text;
}
} // namespace

// The file names Later, which has no preset on disk at first. The index cannot fill that slot, and
// saving from the index alone would lose the item, so the test follows it through updates,
// restarts and a rewrite.
TEST(PresetDbPlaylistFile, TheFilesItemsSurviveUpdatesAndShutdownsAndFillTheirSlotsOnceIndexed)
{
    struct Case
    {
        const char* name;
        bool background;
        int updates;
    };
    const Case cases[] = {
        {"an update in place at start", false, 1},
        {"a background update at start", true, 1},
        {"two updates in place, the controller made twice", false, 2},
        {"two background updates, the controller made twice", true, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        IndexedPlaylists setting;
        CaptureStdout quiet;
        nrv::test::WriteFile(juce::File(setting.userFile), IndexedPlaylists::FileText());
        for (int update = 0; update < c.updates; ++update)
        {
            {
                PresetBrowserController controller(setting.database, {"Basalt"}, "Basalt", true, c.background);
                IndexedPlaylists::WaitForUpdate(controller);
                // Checked while the controller lives and again after it is gone, because either
                // the update or the shutdown could have rewritten the file without the item for
                // Later.
                EXPECT_EQ(setting.FileNow(), IndexedPlaylists::FileText());
                ASSERT_EQ(controller.GetPlaylists().size(), 2u);
                EXPECT_EQ(IndexedPlaylists::Filled(controller, 0), "0:Lead 1:Pad ");
                EXPECT_EQ(IndexedPlaylists::Filled(controller, 3), "2:Bass ");
            }
            EXPECT_EQ(setting.FileNow(), IndexedPlaylists::FileText());
        }

        // The item whose preset was missing fills its slot once the preset is indexed, and a
        // change to another playlist writes every item the file had.
        setting.WritePreset("Later");
        // Later exists now, so the update at start can index it. Slot 4, which the checks above
        // found empty, is filled from the item that was kept.
        PresetBrowserController controller(setting.database, {"Basalt"}, "Basalt", true, c.background);
        IndexedPlaylists::WaitForUpdate(controller);
        EXPECT_EQ(IndexedPlaylists::Filled(controller, 0), "0:Lead 1:Pad 4:Later ");
        fs::remove(setting.Stored("Later"));
        fs::remove(setting.Stored("Bass"));
        // Both presets are gone from disk when this update runs, one from each playlist. The file
        // written next must still name them.
        controller.UpdateDatabase(true, false);
        // Number 3 is already taken by Studio, so this renames it to Stage and keeps its items.
        // The change is what writes the file.
        controller.AddOrRenamePlaylist("Stage", 3, false);
        std::vector<PlaylistFileEntry> entries;
        ASSERT_TRUE(ParseFromFile(entries, false));
        EXPECT_EQ(Items(entries), "Live[0:/Basalt/User/Pack/Lead 1:/Basalt/User/Pack/Pad 4:/Basalt/User/Pack/Later ] "
                                  "Stage[2:/Basalt/User/Pack/Bass ] ");
    }
}

TEST(PresetDbPlaylistFile, ASlotTheUserChangesGivesUpTheFilesItemThatWaitedForIt)
{
    IndexedPlaylists setting;
    CaptureStdout quiet;
    nrv::test::WriteFile(juce::File(setting.userFile), IndexedPlaylists::FileText());
    // Later is not on disk in this test, so after the update its item in slot 4 waits without a
    // preset.
    PresetBrowserController controller(setting.database, {"Basalt"}, "Basalt", true, false);
    // The waiting item moves with its playlist, and goes once its slot is given another preset.
    controller.SetPlaylistNumber("Live", 0, 1);
    std::vector<PlaylistFileEntry> entries;
    ASSERT_TRUE(ParseFromFile(entries, false));
    EXPECT_EQ(Items(entries), "Live[0:/Basalt/User/Pack/Lead 1:/Basalt/User/Pack/Pad 4:/Basalt/User/Pack/Later ] "
                              "Studio[2:/Basalt/User/Pack/Bass ] ");
    // The text from Items does not show numbers, so the move from 0 to 1 is checked here. The
    // order is the same as before since 1 still comes before 3.
    EXPECT_EQ(entries[0].number, 1);
    // Slot 4 of the moved playlist now gets Bass. If the waiting item had been kept, Later would
    // still appear in the file or the slot would be written twice.
    controller.SetPlaylistSlot(setting.Stored("Bass"), 1, 4);
    ASSERT_TRUE(ParseFromFile(entries, false));
    EXPECT_EQ(Items(entries), "Live[0:/Basalt/User/Pack/Lead 1:/Basalt/User/Pack/Pad 4:/Basalt/User/Pack/Bass ] "
                              "Studio[2:/Basalt/User/Pack/Bass ] ");
    // A deleted playlist takes its waiting items along.
    controller.DeletePlaylist(1);
    // The number 1 is used again on purpose: items left behind under it would show up in the new
    // playlist, which must be empty.
    controller.AddOrRenamePlaylist("Again", 1, false);
    ASSERT_TRUE(ParseFromFile(entries, false));
    EXPECT_EQ(Items(entries), "Again[] Studio[2:/Basalt/User/Pack/Bass ] ");
}

// Each damaged text holds one complete playlist, Live. It must not enter the index, and the text
// itself must survive, first in place and then under another name.
TEST(PresetDbPlaylistFile, ADamagedFileIsKeptUntilAPlaylistChangesAndThenSetAside)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    const std::string good =
        R"(<playlist idx="0" name="Live" factory="0"><item idx="0" path="/Basalt/User/Pack/Lead"/>)"
        R"(</playlist>)";
    const Case cases[] = {
        {"unclosed", "<rootnode>" + good + "<playlist idx=\"1\" name=\"Open\" factory=\"0\">"},
        {"no root", good},
        {"a bad entry after a good one", "<rootnode>" + good + R"(<playlist idx="1" factory="0"/></rootnode>)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        IndexedPlaylists setting;
        CaptureStdout quiet;
        {
            // This controller leaves the playlist Mine in the index and closes before the damaged
            // text replaces the file it wrote. The index and the file therefore disagree when the
            // next controller starts.
            PresetBrowserController controller(setting.database, {"Basalt"}, "Basalt", false, false);
            controller.AddOrRenamePlaylist("Mine", 5, false);
        }
        nrv::test::WriteFile(juce::File(setting.userFile), c.text);
        {
            // Read and left alone; the index keeps its own playlist; the shutdown writes nothing.
            CapturedLogLines log("preset info\n");
            // The capture is opened before the controller because the update, and with it the log
            // line, happens inside the constructor.
            PresetBrowserController controller(setting.database, {"Basalt"}, "Basalt", true, false);
            // The line is checked in two pieces, since the reason between the brackets differs
            // from case to case.
            EXPECT_EQ(log.Count("could not be read ("), 1);
            EXPECT_EQ(log.Count("): it is kept as it is until a playlist changes"), 1);
            // One playlist means that Live was not taken from the part that could be read, and
            // that Mine was not cleaned away for being absent from the file.
            ASSERT_EQ(controller.GetPlaylists().size(), 1u);
        }
        EXPECT_EQ(setting.FileNow(), c.text);

        PresetBrowserController controller(setting.database, {"Basalt"}, "Basalt", true, false);
        controller.AddOrRenamePlaylist("Mine again", 5, false);
        std::string setAside;
        // The name is searched by its beginning because the part after the last dash is not known
        // to the test.
        for (const auto& entry : fs::directory_iterator(fs::path(setting.userFile).parent_path()))
            if (entry.path().filename().string().rfind("plugin.playlist.xml.damaged-", 0) == 0)
                setAside = entry.path().string();
        ASSERT_FALSE(setAside.empty());
        EXPECT_EQ(nrv::test::ReadFile(juce::File(setAside)), c.text);
        std::vector<PlaylistFileEntry> entries;
        ASSERT_TRUE(ParseFromFile(entries, false));
        // The new file is written from the index alone, so Live does not come back from the
        // damaged text; it remains in the copy set aside.
        EXPECT_EQ(Items(entries), "Mine again[] ");
    }
}

// A playlist file the index cannot read (larger than any playlist file, a pipe, a device, a folder,
// a link to one) is never waited on: the log says why, the index keeps its own playlists, and the
// file stays as it is until a playlist changes; a file at the bound is read (its zeros hold no
// root).
TEST(PresetDbPlaylistFile, AFileItCannotReadIsKeptAndTheLogSaysWhy)
{
    for (const nrv::test::FileShape& shape : nrv::test::FileShapes(kPlaylistFileBound))
    {
        SCOPED_TRACE(shape.name);
        IndexedPlaylists setting;
        CaptureStdout quiet;
        {
            PresetBrowserController controller(setting.database, {"Basalt"}, "Basalt", false, false);
            controller.AddOrRenamePlaylist("Mine", 5, false);
        }
        // The first controller's save left a regular file here, which has to go before a pipe, a
        // folder or a link can take its name.
        fs::remove(setting.userFile);
        ASSERT_TRUE(shape.make(setting.userFile));
        CapturedLogLines log("preset info\n");
        PresetBrowserController controller(setting.database, {"Basalt"}, "Basalt", true, false);
        // An empty reason marks the shape that can be read. It then fails for its content, and the
        // log gives the lack of a root element.
        const std::string why = shape.why.empty() ? "no rootnode" : shape.why;
        EXPECT_EQ(log.Count("[Playlist] File " + setting.userFile + " could not be read (" + why +
                            "): it is kept as it is until a playlist changes"),
                  1);
        // A file that is present but cannot be read must not be reported as absent.
        EXPECT_EQ(log.Count("not found"), 0);
        ASSERT_EQ(controller.GetPlaylists().size(), 1u);
    }
}

// With 300 playlists, a write for each one or a slot lookup that scans the table would be costly,
// so the test looks for signs of both.
TEST(PresetDbPlaylistFile, AnUpdateReadingManyPlaylistsWritesTheFileNeverAndFindsSlotsByIndex)
{
    IndexedPlaylists setting;
    CaptureStdout quiet;
    std::string text = "<rootnode>";
    for (int number = 0; number < 300; ++number)
        text += "<playlist idx=\"" + std::to_string(number) + "\" name=\"P" + std::to_string(number) +
                "\" factory=\"0\"><item idx=\"0\" path=\"/Basalt/User/Pack/Lead\"/></playlist>";
    text += "</rootnode>";
    nrv::test::WriteFile(juce::File(setting.userFile), text);
    struct stat before = {};
    // The inode is noted because replacing the file by a new one changes it even if the text is
    // the same. A write in place would keep the inode but show in the text, so both are compared
    // afterwards.
    ASSERT_EQ(::stat(setting.userFile.c_str(), &before), 0);
    {
        PresetBrowserController controller(setting.database, {"Basalt"}, "Basalt", true, false);
        EXPECT_EQ(controller.GetPlaylists().size(), 300u);
        EXPECT_EQ(IndexedPlaylists::Filled(controller, 299), "0:Lead ");
    }
    struct stat after = {};
    ASSERT_EQ(::stat(setting.userFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(setting.FileNow(), text);

    // The slot queries go through the indexes.
    Direct direct(setting.database);
    // An empty answer is the good one: it means that no lookup was reported as running without its
    // index.
    EXPECT_EQ(nrv::test::PlaylistLookupsWithoutTheirIndex(direct), "");
}
