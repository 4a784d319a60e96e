#pragma once

#include "tests/support/TestEnvironment.h"
#include "uilibrary/preset/PresetFiles.h"

#include <sqlite3.h>

#include <string>
#include <utility>

namespace nrv::test
{
// A file below the test's data root; its folder is created.
inline std::string PathIn(const std::string& relative)
{
    const juce::File file = DataRoot().getChildFile(relative);
    file.getParentDirectory().createDirectory();
    return file.getFullPathName().toStdString();
}

// The system SQLite, linked directly: prepares files and reads what the connection left.
class Direct
{
public:
    explicit Direct(const std::string& path) { sqlite3_open(path.c_str(), &mConnection); }
    ~Direct() { sqlite3_close(mConnection); }
    Direct(const Direct&) = delete;
    Direct& operator=(const Direct&) = delete;

    int Run(const std::string& sql) { return sqlite3_exec(mConnection, sql.c_str(), nullptr, nullptr, nullptr); }

    // Every value of every row, joined by "|".
    std::string Texts(const std::string& sql)
    {
        std::string joined;
        sqlite3_exec(
            mConnection, sql.c_str(),
            [](void* user, int columns, char** values, char**)
            {
                auto& text = *static_cast<std::string*>(user);
                for (int i = 0; i < columns; ++i)
                    text += std::string(text.empty() ? "" : "|") + (values[i] != nullptr ? values[i] : "NULL");
                return 0;
            },
            &joined, nullptr);
        return joined;
    }

private:
    sqlite3* mConnection = nullptr;
};

// A preset file at `path` (its folders made) named after its file, in the user pack "Pack" of
// instrument 3, the host "Basalt", by "Ann"; answers what was written.
inline Velmora::JuceVelmoraLib::PresetData WritePresetFile(const std::string& path)
{
    const juce::File file(path);
    file.getParentDirectory().createDirectory();
    Velmora::JuceVelmoraLib::PresetData preset;
    preset.id.name = file.getFileName().toStdString();
    preset.id.pack = "Pack";
    preset.id.instrument = 3;
    preset.id.soundDesigner = "Ann";
    EXPECT_TRUE(Velmora::JuceVelmoraLib::SavePresetFile(path, preset));
    return preset;
}

// The playlist lookups the browser runs, each with the index its plan must use: a playlist by its
// number, a playlist's slots, one slot, the slots holding a preset. Answers the lookups whose plan
// does not, with their plans; empty when every one does.
inline std::string PlaylistLookupsWithoutTheirIndex(Direct& direct)
{
    const std::pair<const char*, const char*> lookups[] = {
        {"SELECT key_id FROM Playlists WHERE idx = 3 AND instrument_id = 0", "INDEX Playlists_number"},
        {"SELECT pp.idx FROM Preset_Playlists pp WHERE pp.playlist_key = 3 ORDER BY pp.idx ASC",
         "INDEX Preset_Playlists_slot"},
        {"SELECT key_id FROM Preset_Playlists WHERE idx = 5 AND playlist_key = 3", "INDEX Preset_Playlists_slot"},
        {"UPDATE Preset_Playlists SET preset_key = -1 WHERE preset_key = 2", "INDEX Preset_Playlists_preset"},
    };
    std::string missing;
    for (const auto& [query, index] : lookups)
    {
        const std::string plan = direct.Texts(std::string("EXPLAIN QUERY PLAN ") + query);
        if (plan.find(index) == std::string::npos)
            missing += std::string(query) + ": " + plan + "\n";
    }
    return missing;
}
} // namespace nrv::test
