// The playlist tables: numbered playlists of 128 slots, each slot empty (-1) or holding a preset.
#include "uilibrary/presetdb/PresetBrowserController.h"

#include "basictools/NumberReaders.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/presetdb/PlaylistFile.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Every SQL lookup by playlist number in this file pairs the number with this id, so number 5 of
// one instrument is never taken for number 5 of another. The id is widened to 64 bits to be bound
// as a query value.
std::int64_t CurrentInstrument()
{
    return GetCurrentInstrumentId();
}

// Row callback for GetPlaylists. It reads the columns by position, so the SELECT must keep the
// order idx, name, factory. A row of another width is skipped, and a NULL column is read as an
// empty text.
int CollectPlaylistInfo(void* user, int columns, char** values, char** /*names*/)
{
    if (user == nullptr || columns != 3)
        return 0;
    PlaylistInfo info;
    info.number = Numbers::Atoi(values[0] != nullptr ? values[0] : "");
    info.name = values[1] != nullptr ? values[1] : "";
    info.factory = Numbers::Atoi(values[2] != nullptr ? values[2] : "") > 0;
    static_cast<std::vector<PlaylistInfo>*>(user)->push_back(std::move(info));
    return 0;
}

// Here the name comes first and the number second, the reverse of CollectPlaylistInfo, to match
// the SELECT of GetPlaylistsOfPreset.
int CollectPlaylistReference(void* user, int columns, char** values, char** /*names*/)
{
    if (user == nullptr || columns != 2)
        return 0;
    PlaylistReference reference;
    reference.name = values[0] != nullptr ? values[0] : "";
    reference.number = Numbers::Atoi(values[1] != nullptr ? values[1] : "");
    static_cast<std::vector<PlaylistReference>*>(user)->push_back(std::move(reference));
    return 0;
}

int CollectPlaylistSlot(void* user, int columns, char** values, char** /*names*/)
{
    if (user == nullptr || columns != 2)
        return 0;
    PlaylistSlot slot;
    slot.slot = Numbers::Atoi(values[0] != nullptr ? values[0] : "");
    // The outer join of GetPlaylistContent yields NULL for a slot without a preset, so an empty
    // filePath marks an empty slot.
    slot.filePath = values[1] != nullptr ? values[1] : "";
    static_cast<std::vector<PlaylistSlot>*>(user)->push_back(std::move(slot));
    return 0;
}
} // namespace

// Called after each edit of the playlist tables. Edits made on the reconciling thread neither mark
// the playlists as unsaved nor write the file.
void PresetBrowserController::SavePlaylistFile()
{
    if (mReconcilingThread.load() == std::this_thread::get_id())
        return;
    // Set before the write is decided on, so the mark also stands when no file is configured or a
    // background update defers the write.
    mPlaylistsUnsaved = true;
    // A background update writes the file itself when it ends.
    if (!GetPlaylistConfFile().empty() && !BackgroundUpdateRuns())
        SaveToFile(*this);
}

// A failed write sets the unsaved mark again, so the edits still count as pending. A successful
// one clears only the damage mark and leaves mPlaylistsUnsaved as it is.
void PresetBrowserController::PlaylistFileWritten(bool written)
{
    if (written)
        mPlaylistFileDamaged = false;
    else
        mPlaylistsUnsaved = true;
}

// Returns a copy taken under the lock, so the caller can walk it without holding mWaitingMutex.
PresetBrowserController::WaitingItems PresetBrowserController::GetWaitingPlaylistItems() const
{
    const std::lock_guard<std::mutex> lock(mWaitingMutex);
    return mWaitingItems;
}

// Returns the key as text, so that "no such playlist" is an empty string and cannot be confused
// with a number. Callers test for empty before they convert it.
std::string PresetBrowserController::FindPlaylistKey(std::int32_t number)
{
    std::string key;
    mPresetDatabase.GetDatabase().QueryFirstText("SELECT key_id FROM Playlists WHERE idx = ? AND instrument_id = ?",
                                                 key, {std::int64_t{number}, CurrentInstrument()});
    return key;
}

// The number decides which playlist is meant, not the name. If it is in use, only the name
// changes: the slots stay and the factory argument is ignored. Otherwise a playlist is created
// with all its slots empty. An empty name or a negative number does nothing.
void PresetBrowserController::AddOrRenamePlaylist(const std::string& name, std::int32_t number, bool factory)
{
    if (name.empty() || number < 0)
        return;
    Database& database = mPresetDatabase.GetDatabase();
    const std::string found = FindPlaylistKey(number);
    if (!found.empty())
    {
        database.Execute("UPDATE Playlists SET name = ? WHERE key_id = ?", {name, KeyFromText(found)});
        SavePlaylistFile();
        return;
    }
    database.Execute("INSERT INTO Playlists (name, idx, instrument_id, factory) VALUES (?, ?, ?,?)",
                     {name, std::int64_t{number}, CurrentInstrument(), std::int64_t{factory ? 1 : 0}});
    // The key is assigned by the insert, so it has to be read back before the slot rows can refer
    // to it.
    const std::string key = FindPlaylistKey(number);
    std::string sql = "INSERT INTO Preset_Playlists (preset_key, playlist_key, idx) VALUES ";
    SqlValues values;
    // Builds one INSERT for all slots instead of one statement for each. Every row adds two
    // values, the playlist key and then the slot number, in the order of its placeholders, while
    // the -1 for "empty" is literal text. With 128 slots that makes 256 values.
    for (int slot = 0; slot < kPlaylistSlots; ++slot)
    {
        sql += slot == 0 ? "(-1, ?, ?)" : ",(-1, ?, ?)";
        values.emplace_back(KeyFromText(key));
        values.emplace_back(std::int64_t{slot});
    }
    database.Execute(sql, values);
    SavePlaylistFile();
}

// The edit of a single slot, with its effects on the waiting items and the file. A path that has
// no preset row empties the slot.
void PresetBrowserController::SetPlaylistSlot(const std::string& path, std::int32_t number, std::int32_t slot)
{
    // The reconciling thread leaves the waiting items alone. For other threads the lock covers
    // only the erase and is released before the database and file work below.
    if (mReconcilingThread.load() != std::this_thread::get_id())
    {
        // The slot is the user's now: a file item waiting for it is given up.
        const std::lock_guard<std::mutex> lock(mWaitingMutex);
        const auto playlist = mWaitingItems.find(number);
        if (playlist != mWaitingItems.end())
            playlist->second.erase(slot);
    }
    WritePlaylistSlot(path, number, slot);
    SavePlaylistFile();
}

// Writes the table only: the waiting items and the playlist file are left to the caller. True
// means that both the playlist and the preset were found; it does not report the outcome of the
// SQL.
bool PresetBrowserController::WritePlaylistSlot(const std::string& path, std::int32_t number, std::int32_t slot)
{
    return WriteSlot(FindPlaylistKey(number), FindPresetKey(path), slot);
}

// Rows hold paths in the form NormalisePresetPath gives, so the path is brought into that form
// before the comparison.
std::string PresetBrowserController::FindPresetKey(const std::string& path)
{
    std::string preset;
    mPresetDatabase.GetDatabase().QueryFirstText("SELECT key_id FROM Preset_Id WHERE file_path = ?", preset,
                                                 {NormalisePresetPath(path)});
    return preset;
}

// An empty preset key clears the slot. If the slot has a row, that row is updated in place, to the
// preset or to -1. If it has none, a row is inserted only for a real preset, so clearing an absent
// slot writes nothing.
bool PresetBrowserController::WriteSlot(const std::string& playlist, const std::string& preset, std::int32_t slot)
{
    if (playlist.empty())
        return false;
    Database& database = mPresetDatabase.GetDatabase();
    std::string row;
    database.QueryFirstText("SELECT key_id FROM Preset_Playlists WHERE idx = ? AND playlist_key = ?", row,
                            {std::int64_t{slot}, KeyFromText(playlist)});
    if (!row.empty())
        database.Execute("UPDATE Preset_Playlists SET preset_key = ? WHERE key_id = ?",
                         {preset.empty() ? std::int64_t{-1} : KeyFromText(preset), KeyFromText(row)});
    else if (!preset.empty())
        database.Execute("INSERT OR IGNORE INTO Preset_Playlists (preset_key, playlist_key, idx) VALUES (?, ?, ?)",
                         {KeyFromText(preset), KeyFromText(playlist), std::int64_t{slot}});
    return !preset.empty();
}

// Items still waiting for the playlist are dropped too, even if the number has no playlist row.
// Otherwise they would remain for a later playlist with the same number.
void PresetBrowserController::DeletePlaylist(std::int32_t number)
{
    {
        const std::lock_guard<std::mutex> lock(mWaitingMutex);
        mWaitingItems.erase(number);
    }
    const std::string playlist = FindPlaylistKey(number);
    if (!playlist.empty())
    {
        Database& database = mPresetDatabase.GetDatabase();
        // Both deletes share one transaction, so the slots and their playlist go together. Its
        // block ends before the file is saved.
        DatabaseTransaction transaction(database);
        database.Execute("DELETE FROM Preset_Playlists WHERE playlist_key = ?", {KeyFromText(playlist)});
        database.Execute("DELETE FROM Playlists WHERE key_id = ?", {KeyFromText(playlist)});
        transaction.Commit();
    }
    SavePlaylistFile();
}

// Empties every slot of the playlist that holds the preset. The slot rows remain, so the other
// presets keep their positions.
void PresetBrowserController::RemovePresetFromPlaylist(const std::string& path, std::int32_t number)
{
    Database& database = mPresetDatabase.GetDatabase();
    const std::string playlist = FindPlaylistKey(number);
    std::string preset;
    database.QueryFirstText("SELECT key_id FROM Preset_Id WHERE file_path = ?", preset, {path});
    if (!playlist.empty() && !preset.empty())
        database.Execute("UPDATE Preset_Playlists SET preset_key = -1 WHERE preset_key = ? AND playlist_key = ?",
                         {KeyFromText(preset), KeyFromText(playlist)});
    SavePlaylistFile();
}

std::vector<PlaylistInfo> PresetBrowserController::GetPlaylists()
{
    std::vector<PlaylistInfo> playlists;
    mPresetDatabase.GetDatabase().Execute(
        "SELECT idx, name, factory FROM Playlists WHERE instrument_id = ? ORDER BY idx ASC", {CurrentInstrument()},
        CollectPlaylistInfo, &playlists);
    return playlists;
}

// DISTINCT works on the pair of name and number. A preset in slots 3 and 9 of one playlist gives
// one reference, while two playlists with the same name but different numbers give two.
std::vector<PlaylistReference> PresetBrowserController::GetPlaylistsOfPreset(const std::string& path)
{
    std::vector<PlaylistReference> references;
    if (path.empty())
        return references;
    mPresetDatabase.GetDatabase().Execute(
        "SELECT DISTINCT(p.name), p.idx FROM Playlists p INNER JOIN Preset_Playlists pp ON pp.playlist_key = "
        "p.key_id INNER JOIN Preset_id pi ON pi.key_id = pp.preset_key WHERE pi.file_path = ? ORDER BY p.idx ASC",
        {path}, CollectPlaylistReference, &references);
    return references;
}

// The outer join keeps slots whose preset key is -1, so a freshly added playlist returns all its
// slots, each with an empty path. An unknown number returns an empty list.
std::vector<PlaylistSlot> PresetBrowserController::GetPlaylistContent(std::int32_t number)
{
    std::vector<PlaylistSlot> slots;
    slots.reserve(kPlaylistSlots);
    mPresetDatabase.GetDatabase().Execute(
        "SELECT pp.idx, pi.file_path FROM Preset_Playlists pp INNER JOIN Playlists pl ON pl.key_id =  "
        "pp.playlist_key LEFT OUTER JOIN Preset_id pi ON pi.key_id = pp.preset_key WHERE instrument_id = ? AND "
        "pl.idx = ? ORDER BY pp.idx ASC",
        {CurrentInstrument(), std::int64_t{number}}, CollectPlaylistSlot, &slots);
    return slots;
}

void PresetBrowserController::SetPlaylistNumber(const std::string& name, std::int32_t currentNumber,
                                                std::int32_t newNumber)
{
    // The current number too: a namesake elsewhere in the list keeps its own.
    mPresetDatabase.GetDatabase().Execute(
        "UPDATE Playlists SET idx = ? WHERE name = ? AND idx = ? AND instrument_id = ?",
        {std::int64_t{newNumber}, name, std::int64_t{currentNumber}, CurrentInstrument()});
    if (newNumber != currentNumber)
    {
        // The file items waiting in the playlist go with it.
        const std::lock_guard<std::mutex> lock(mWaitingMutex);
        const auto moved = mWaitingItems.find(currentNumber);
        if (moved != mWaitingItems.end())
        {
            // The items are moved out before the erase destroys their entry. Going from 3 to 7,
            // entry 3 disappears and its items replace whatever was waiting under 7.
            auto items = std::move(moved->second);
            mWaitingItems.erase(moved);
            mWaitingItems[newNumber] = std::move(items);
        }
    }
    SavePlaylistFile();
}

// Reads playlists and items in one query and regroups the flat rows while they arrive.
std::vector<PlaylistFileEntry> PresetBrowserController::GetPlaylistsWithItems()
{
    struct Reading
    {
        std::vector<PlaylistFileEntry> playlists;
        std::int64_t lastKey = -1;
    } reading;
    // A playlist without filled slots comes back as one row without a slot; a slot whose preset
    // row is gone, without a path.
    mPresetDatabase.GetDatabase().Execute(
        "SELECT pl.key_id, pl.idx, pl.name, pl.factory, pp.idx, pi.file_path FROM Playlists pl LEFT OUTER JOIN "
        "Preset_Playlists pp ON pp.playlist_key = pl.key_id AND pp.preset_key >= 0 LEFT OUTER JOIN Preset_Id pi ON "
        "pi.key_id = pp.preset_key WHERE pl.instrument_id = ? ORDER BY pl.idx ASC, pl.key_id ASC, pp.idx ASC",
        {CurrentInstrument()},
        [](void* user, const SqlRow& row) -> int
        {
            auto& into = *static_cast<Reading*>(user);
            const std::int64_t key = row.Number(0);
            // The ordering keeps the rows of one playlist together, so a changed key starts a new
            // entry. The key is compared rather than the number, which keeps two playlists with
            // the same number apart.
            if (into.playlists.empty() || key != into.lastKey)
            {
                PlaylistFileEntry& playlist = into.playlists.emplace_back();
                playlist.number = static_cast<std::int32_t>(row.Number(1));
                playlist.name = row.Text(2);
                playlist.factory = row.Number(3) > 0;
                into.lastKey = key;
            }
            // Slots 0 and 5 filled give two rows and one entry with two items. A playlist without
            // filled slots gives one row with a NULL slot, so it still gets an entry, without
            // items.
            if (row.IsInteger(4) && *row.Text(5) != '\0')
                into.playlists.back().items.push_back({row.Text(5), static_cast<std::int32_t>(row.Number(4))});
            return 0;
        },
        &reading);
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // list would be copied.
    return std::move(reading.playlists);
}

// Gaps are not reused: 0, 1 and 5 give 6, no playlists give 0, and a highest number of 127 gives
// -1, which AddOrRenamePlaylist ignores.
std::int32_t NextPlaylistIndex(PresetBrowserController& controller)
{
    const std::vector<PlaylistInfo> playlists = controller.GetPlaylists();
    if (playlists.empty())
        return 0;
    std::int32_t highest = playlists.front().number;
    for (const PlaylistInfo& playlist : playlists)
        highest = std::max(highest, playlist.number);
    // Numbers stop at 127, the last a playlist may have.
    return highest < 127 ? highest + 1 : -1;
}
} // namespace Velmora::JuceVelmoraLib
