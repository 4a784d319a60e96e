#include "uilibrary/presetdb/PlaylistFile.h"

#include "app/core/Resources.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"
#include "tests/uilibrary/presetdb/PresetDbTestSupport.h"
#include "uilibrary/preset/PresetFiles.h"
#include "uilibrary/presetdb/PresetBrowserController.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::CapturedLogLines;
using nrv::test::CaptureStdout;
using nrv::test::PathIn;
namespace fs = std::filesystem;

namespace
{
// A resources folder below the data root, no location before the test and none after it.
struct PlaylistSetting
{
    PlaylistSetting()
    {
        ResetPlaylistFileForTesting();
        resources = fs::path(PathIn("res/Resources/x")).parent_path().string() + "/";
        CSingleton<Velmora::Resources>::GetInstance()->AddNewResourcesPath(resources);
        userFile = resources + "User/plugin.playlist.xml";
    }
    ~PlaylistSetting() { ResetPlaylistFileForTesting(); }

    std::string resources;
    std::string userFile;
};

// An indexed preset with a real file at `path`; answers the stored (canonical) path.
std::string AddPresetFile(PresetBrowserController& controller, const std::string& path, const std::string& name)
{
    PresetData preset;
    preset.id.name = name;
    preset.id.pack = "Pack";
    preset.id.instrument = 3;
    preset.id.soundDesigner = "Ann";
    EXPECT_TRUE(SavePresetFile(path, preset));
    controller.AddOrUpdatePreset(preset.id, path, 1, false);
    return fs::canonical(path).string();
}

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
    PresetBrowserController controller(PathIn("db/preset.db"), {}, "", false, false);
    EXPECT_EQ(InitPlaylistFile(), "");
    EXPECT_EQ(GetPlaylistConfFile(), setting.userFile);
    EXPECT_FALSE(fs::exists(setting.userFile));

    const std::string presets = GetPresetsFolder();
    const std::string inside = AddPresetFile(controller, presets + "/Basalt/User/Pack/Inside", "Inside");
    const std::string sibling = AddPresetFile(controller, presets + "2/User/Pack/Sibling", "Sibling");
    controller.AddOrRenamePlaylist("Live & \"loud\"", 0, false);
    EXPECT_TRUE(fs::exists(setting.userFile));
    controller.SetPlaylistSlot(inside, 0, 2);
    controller.SetPlaylistSlot(sibling, 0, 5);
    controller.AddOrRenamePlaylist("Empty", 1, true);

    const std::string text = nrv::test::ReadFile(juce::File(setting.userFile));
    EXPECT_NE(text.find("<item idx=\"2\" path=\"/Basalt/User/Pack/Inside\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("path=\"" + sibling + "\""), std::string::npos) << text;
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

    ASSERT_TRUE(ParseFromFile(entries, true));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Items(entries[0]), "2:/Basalt/User/Pack/Inside ");
    EXPECT_EQ(InitPlaylistFile(), "/Basalt/User/Pack/Inside");
}

TEST(PresetDbPlaylistFile, MalformedFilesAndNoLocation)
{
    PlaylistSetting setting;
    CaptureStdout quiet;
    PresetBrowserController controller(PathIn("db/preset.db"), {}, "", false, false);
    {
        CapturedLogLines log("gui info\n");
        EXPECT_FALSE(SaveToFile(controller));
        EXPECT_EQ(log.Count(" Cannot save playlist to file because sPlaylistConfFile is empty"), 1);
        std::vector<PlaylistFileEntry> entries(3);
        EXPECT_FALSE(ParseFromFile(entries, false));
        EXPECT_TRUE(entries.empty());
        EXPECT_EQ(log.Count(" File not found : "), 1);
        // Without a location a change writes nothing and says nothing.
        controller.AddOrRenamePlaylist("Live", 0, false);
        EXPECT_EQ(log.Count("Cannot save playlist"), 1);
    }

    InitPlaylistFile();
    struct Case
    {
        const char* name;
        const char* text;
        bool read;
        std::size_t entries;
        int warnings;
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
        {"empty", "", false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        nrv::test::WriteFile(juce::File(setting.userFile), c.text);
        CapturedLogLines log("gui info\n");
        std::vector<PlaylistFileEntry> entries;
        EXPECT_EQ(ParseFromFile(entries, false), c.read);
        EXPECT_EQ(entries.size(), c.entries);
        EXPECT_EQ(log.Count("[XML] Playlist file : you should define a factory attribute for each playlist"),
                  c.warnings);
        EXPECT_EQ(log.Count("[XML] Error on parse playlist file " + setting.userFile), c.errors);
    }
}

TEST(PresetDbPlaylistFile, FirstUseCopiesTheFactoryFileAsFactoryPlaylists)
{
    PlaylistSetting setting;
    nrv::test::WriteFile(juce::File(setting.resources + "plugin.playlist.xml"),
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>\n\t<playlist idx=\"0\" name=\"One\">\n"
                         "\t\t<item idx=\"3\" path=\"/Basalt/Factory/Core/Lead\"/>\n\t\t<item idx=\"4\" path=\"x\"/>\n"
                         "\t</playlist>\n\t<playlist idx=\"1\" name=\"Two\"/>\n</rootnode>\n");
    CapturedLogLines log("gui notice\n");
    EXPECT_EQ(InitPlaylistFile(), "/Basalt/Factory/Core/Lead");
    EXPECT_EQ(log.Count("The Playlist has never been used, copy them from Factory on first use"), 1);
    std::vector<PlaylistFileEntry> entries;
    ASSERT_TRUE(ParseFromFile(entries, false));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].factory);
    EXPECT_TRUE(entries[1].factory);
    EXPECT_EQ(Items(entries[0]), "3:/Basalt/Factory/Core/Lead 4:x ");

    // The user's file exists from then on: it is not copied again.
    nrv::test::WriteFile(juce::File(setting.userFile),
                         R"(<rootnode><playlist idx="7" name="Mine" factory="0"/></rootnode>)");
    InitPlaylistFile();
    ASSERT_TRUE(ParseFromFile(entries, false));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Mine");
}

TEST(PresetDbPlaylistFile, CleaningRemovesWhatTheFileLacksUpToTheFirstFactoryPlaylist)
{
    PlaylistSetting setting;
    CaptureStdout quiet;
    PresetBrowserController controller(PathIn("db/preset.db"), {}, "", false, false);
    const std::string kept = AddPresetFile(controller, PathIn("presets/Basalt/User/Pack/Kept"), "Kept");
    const std::string unlisted = AddPresetFile(controller, PathIn("presets/Basalt/User/Pack/Unlisted"), "Unlisted");
    const std::string vanished = AddPresetFile(controller, PathIn("presets/Basalt/User/Pack/Vanished"), "Vanished");
    fs::remove(vanished);
    controller.AddOrRenamePlaylist("Mine", 0, false);
    controller.AddOrRenamePlaylist("Gone", 1, false);
    controller.AddOrRenamePlaylist("Factory", 2, true);
    controller.AddOrRenamePlaylist("After", 3, false);
    for (const int playlist : {0, 3})
    {
        controller.SetPlaylistSlot(kept, playlist, 0);
        controller.SetPlaylistSlot(unlisted, playlist, 1);
        controller.SetPlaylistSlot(vanished, playlist, 2);
    }

    std::vector<PlaylistFileEntry> onFile(1);
    onFile[0].number = 0;
    onFile[0].items = {{"any", 0}, {"any", 2}};
    CapturedLogLines log("preset info\n");
    CleanPlaylists(controller, onFile);

    const auto filled = [&](int playlist)
    {
        std::string text;
        for (const auto& slot : controller.GetPlaylistContent(playlist))
            if (!slot.filePath.empty())
                text += std::to_string(slot.slot) + " ";
        return text;
    };
    EXPECT_EQ(filled(0), "0 ");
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
    const std::string listed = AddPresetFile(controller, folder + "/Basalt/User/Pack/Listed", "Listed");

    std::vector<PlaylistFileEntry> onFile(1);
    onFile[0].name = "Live";
    onFile[0].number = 2;
    // Written with and without the separator after the folder; the missing one is skipped.
    onFile[0].items = {{"/Basalt/User/Pack/Listed", 4}, {"Basalt/User/Pack/Listed", 6}, {"/Basalt/User/Pack/Gone", 7}};
    CapturedLogLines log("preset info\n");
    controller.LoadPlaylistsFromXml(onFile, true);

    const auto slots = controller.GetPlaylistContent(2);
    ASSERT_EQ(slots.size(), 128u);
    EXPECT_EQ(slots[4].filePath, listed);
    EXPECT_EQ(slots[6].filePath, listed);
    EXPECT_EQ(slots[7].filePath, "");
    EXPECT_EQ(log.Count("[Playlist] Preset " + fs::canonical(folder).string() +
                        "/Basalt/User/Pack/Gone not found on filesystem for playlist Live"),
              1);
}
