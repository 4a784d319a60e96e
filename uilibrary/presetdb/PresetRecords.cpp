// The writes of one preset's rows: recording a saved file, updating chosen columns, linking
// characteristics, favourites and removal.
#include "uilibrary/presetdb/PresetBrowserController.h"

#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "uilibrary/preset/InstrumentTable.h"
#include "uilibrary/preset/PresetFiles.h"

#include <boost/filesystem.hpp>

#include <cctype>
#include <cstdlib>
#include <exception>

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr const char* kDatabase = "database";
constexpr const char* kPreset = "preset";
// Returned through the same integer as the results of Execute, where 0 is treated as success, so
// it must not be 0.
constexpr std::int32_t kRecordsError = 1;

CLog& PresetRecordsLog()
{
    return *CSingleton<CLog>::GetInstance();
}

// A column name cannot be bound as a query value, so SetColumnForPresets puts it into the SQL
// text. Only the exact names listed here get that far; key_id is not among them, so a row's key
// cannot be changed that way.
bool IsPresetColumn(const std::string& column)
{
    for (const char* known : {"name", "type", "instrument_key", "sound_designer", "rating", "pack", "comment",
                              "file_path", "time_last_save", "favorite", "mode"})
        if (column == known)
            return true;
    return false;
}
} // namespace

// Produces the one spelling under which a path is stored and looked up. Canonical form resolves
// links and dot segments but needs an existing file; for a missing one the path stays as given.
// Then "c:\Sounds\a" becomes "C:\Sounds\a", while a bare "c:" is too short and is left alone.
std::string PresetBrowserController::NormalisePresetPath(const std::string& path)
{
    std::string normalised = path;
    boost::system::error_code error;
    const boost::filesystem::path canonical = boost::filesystem::canonical(path, error);
    if (!error)
        normalised = canonical.string();
    // A drive letter is upper case; no Linux path has one.
    if (normalised.size() >= 3 && normalised[1] == ':' && (normalised[2] == '\\' || normalised[2] == '/'))
        normalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(normalised[0])));
    return normalised;
}

// A time of 0 means "not known". The file's last write time stands in for it, and the current time
// if that cannot be read, so the error_code overload is used to avoid an exception.
std::uint64_t PresetBrowserController::SettleTime(const std::string& path, std::int64_t time) const
{
    if (time != 0)
        return static_cast<std::uint64_t>(time);
    boost::system::error_code error;
    const std::time_t written = boost::filesystem::last_write_time(path, error);
    if (error)
        return CurrentUnixTime();
    return static_cast<std::uint64_t>(written);
}

// Records a saved preset together with what its row refers to: instrument, pack, sound designer,
// type and characteristics are created where missing. A path already on record keeps its row and
// key. Returns the preset's key.
std::int64_t PresetBrowserController::AddOrUpdatePreset(const PresetDataId& id, const std::string& path,
                                                        std::int64_t time, bool ownTransaction)
{
    // With ownTransaction false, the caller's transaction is meant to cover these writes. The
    // pointer is then empty and the commit at the end is skipped.
    auto transaction = BeginOwnTransaction(ownTransaction);
    const std::uint64_t settled = SettleTime(path, time);

    const auto instrument = static_cast<std::uint32_t>(id.instrument);
    // The slot count is stored as the instrument's version text. This row is written before the
    // preset row that names the instrument.
    AddInstrument(instrument, JuceVelmoraLib::GetInstrumentName(id.instrument),
                  std::to_string(static_cast<unsigned>(JuceVelmoraLib::GetSlotCount(id.instrument))));
    const std::int32_t packKey = GetPackKey(id.pack, id.factory);
    const std::int32_t soundDesignerKey = GetSoundDesignerKey(id.soundDesigner);
    const std::int32_t typeKey = GetTypeKey(id.type);

    // Looked up in the stored form, so a file saved through another form of its path keeps its
    // row, its key and everything that refers to the key.
    const std::string normalised = NormalisePresetPath(path);
    std::string found;
    mPresetDatabase.GetDatabase().QueryFirstText("SELECT key_id FROM Preset_Id WHERE file_path=?", found, {normalised});
    std::int32_t key = 0;
    if (!found.empty())
    {
        // The two flags at the end force the comment and the favourite mark to be written, even if
        // they are empty or false. An empty name, in contrast, leaves the stored name as it is.
        UpdatePresetRow(found, std::to_string(soundDesignerKey), id.favourite, id.comment, settled,
                        std::to_string(id.mode), std::to_string(typeKey), std::to_string(packKey), id.name, normalised,
                        true, true);
        key = Numbers::Atoi(found.c_str());
    }
    else
    {
        key = WritePresetRow(id.name, typeKey, instrument, soundDesignerKey, packKey, normalised, id.comment, settled,
                             std::to_string(id.mode), id.favourite);
    }

    // This must come before the linking, which gives up if a single name has no row in
    // Characteristics.
    AddCharacteristics(id.characteristics);
    // False, because the transaction question was settled at the top of this method; linking must
    // not begin a second one.
    linkPresetToCharacteristics(id.characteristics, std::to_string(key), false);
    if (transaction)
        transaction->Commit();
    return key;
}

// The leaner counterpart of AddOrUpdatePreset. It only looks up pack, sound designer, type and
// characteristics and creates none of them, so their rows have to exist beforehand. A path already
// on record is still handled, by the upsert in WritePresetRow.
std::int64_t PresetBrowserController::AddPreset(const PresetDataId& id, const std::string& path, std::int64_t time,
                                                bool ownTransaction)
{
    auto transaction = BeginOwnTransaction(ownTransaction);
    const std::uint64_t settled = SettleTime(path, time);

    // A pack is identified by name and factory flag together, so a factory pack and a user pack
    // may share a name.
    const std::int32_t packKey = QuerySingleText("SELECT key_id FROM Packs WHERE name = ? AND factory = ?",
                                                 {id.pack, std::int64_t{id.factory ? 1 : 0}});
    const std::int32_t soundDesignerKey =
        QuerySingleText("SELECT key_id FROM Sound_Designers WHERE name = ?", {id.soundDesigner});
    const std::int32_t typeKey = QuerySingleText("SELECT key_id FROM Types WHERE name = ?", {id.type});

    const std::int32_t key =
        WritePresetRow(id.name, typeKey, static_cast<std::uint32_t>(id.instrument), soundDesignerKey, packKey, path,
                       id.comment, settled, std::to_string(id.mode), id.favourite);
    linkPresetToCharacteristics(id.characteristics, std::to_string(key), false);
    if (transaction)
        transaction->Commit();
    return key;
}

// Inserts the row or, if the path is on record, overwrites the listed columns and keeps the key.
// The rating is not listed, so it survives. "WHERE true" is there for SQLite's parser, which could
// otherwise read the ON after a SELECT as a join condition.
std::int32_t PresetBrowserController::WritePresetRow(const std::string& name, std::int32_t typeKey,
                                                     std::uint32_t instrument, std::int32_t soundDesignerKey,
                                                     std::int32_t packKey, const std::string& path,
                                                     const std::string& comment, std::uint64_t time,
                                                     const std::string& mode, bool favourite)
{
    const std::string normalised = NormalisePresetPath(path);
    // An upsert, not a replace: a replace deletes the row and gives the path a new key, which
    // would strand the links and playlist slots of the old one.
    mPresetDatabase.GetDatabase().Execute(
        "INSERT INTO Preset_Id (name, type, instrument_key, sound_designer, pack, file_path, time_last_save, "
        "comment, mode, favorite) SELECT ?,?,?,?,?,?,?, ?, ?, ? WHERE true ON CONFLICT(file_path) DO UPDATE SET "
        "name=excluded.name, type=excluded.type, instrument_key=excluded.instrument_key, "
        "sound_designer=excluded.sound_designer, pack=excluded.pack, time_last_save=excluded.time_last_save, "
        "comment=excluded.comment, mode=excluded.mode, favorite=excluded.favorite",
        {name, std::int64_t{typeKey}, std::int64_t{instrument}, std::int64_t{soundDesignerKey}, std::int64_t{packKey},
         normalised, std::to_string(time), comment, mode, std::int64_t{favourite ? 1 : 0}});
    // Read back by path, because when the conflict branch updates an existing row there is no
    // newly inserted key to ask for.
    return QuerySingleText("SELECT key_id FROM Preset_Id WHERE file_path=?", {normalised});
}

// Changes only what the caller supplies. An empty text means "leave this column", but an empty
// comment and a false favourite are real values, so these two have flags of their own. The save
// time is written on every call. With only the name "Pad" given, the SQL becomes "UPDATE Preset_Id
// SET time_last_save=?, name=? WHERE key_id = ?".
std::int32_t PresetBrowserController::UpdatePresetRow(const std::string& key, const std::string& soundDesignerKey,
                                                      bool favourite, const std::string& comment, std::uint64_t time,
                                                      const std::string& mode, const std::string& typeKey,
                                                      const std::string& packKey, const std::string& name,
                                                      const std::string& path, bool setComment, bool setFavourite)
{
    std::string sql = "UPDATE Preset_Id SET time_last_save=?";
    SqlValues values{std::to_string(time)};
    // Appends the assignment and its value in one step, so placeholders and values stay in the
    // same order. Each assignment can begin with a comma because time_last_save always comes
    // first.
    const auto set = [&](bool wanted, const char* assignment, SqlValue value)
    {
        if (!wanted)
            return;
        sql += assignment;
        values.push_back(std::move(value));
    };
    set(!soundDesignerKey.empty(), ", sound_designer=?", soundDesignerKey);
    set(setFavourite, ", favorite=?", std::int64_t{favourite ? 1 : 0});
    set(setComment, ", comment=?", comment);
    set(!typeKey.empty(), ", type=?", typeKey);
    set(!packKey.empty(), ", pack=?", packKey);
    set(!name.empty(), ", name=?", name);
    set(!path.empty(), ", file_path=?", path);
    set(!mode.empty(), ", mode=?", mode);
    sql += " WHERE key_id = ?";
    // The key has to be the last value, as its placeholder is the last in the statement.
    values.emplace_back(KeyFromText(key));
    return mPresetDatabase.GetDatabase().Execute(sql, values);
}

// Makes the preset's links equal to the given names: others are removed, missing ones added, and
// an empty list removes them all. Returns 0 when both statements succeed.
std::int32_t PresetBrowserController::linkPresetToCharacteristics(const std::vector<std::string>& names,
                                                                  const std::string& presetKey, bool ownTransaction)
{
    auto transaction = BeginOwnTransaction(ownTransaction);
    Database& database = mPresetDatabase.GetDatabase();
    const std::int64_t preset = KeyFromText(presetKey);
    std::int32_t result = 0;
    if (names.empty())
    {
        result = database.Execute("DELETE FROM Preset_Characteristics WHERE preset_key = ?", {preset});
    }
    else
    {
        std::vector<std::string> keys;
        SqlValues nameValues(names.begin(), names.end());
        database.QueryAllTexts("SELECT key_id FROM Characteristics WHERE name IN (" + SqlPlaceholders(names.size()) +
                                   ")",
                               keys, nameValues);
        // Each name must match a row of its own. A repeated name fails as well: "Warm" given twice
        // finds one key for two names. The check comes before the delete, so a failure leaves the
        // existing links untouched.
        if (keys.size() != names.size())
        {
            NRV_CHECK(keys.size() == names.size(), kDatabase, "Some characteristics are missing in the database");
            return kRecordsError;
        }
        // For preset 12 and keys 4 and 9, keep becomes 12, 4, 9 for the DELETE, rows becomes 12,
        // 4, 12, 9, and inserts becomes "(?,?), (?,?)". The preset must lead in keep, because its
        // placeholder comes first.
        SqlValues keep{preset};
        SqlValues rows;
        std::string inserts;
        for (const auto& key : keys)
        {
            keep.emplace_back(KeyFromText(key));
            inserts += inserts.empty() ? "(?,?)" : ", (?,?)";
            rows.emplace_back(preset);
            rows.emplace_back(KeyFromText(key));
        }
        // Only links outside the new set are deleted. Those that stay are passed over by the
        // INSERT OR IGNORE that follows, so they are not rewritten.
        result = database.Execute("DELETE FROM Preset_Characteristics WHERE preset_key = ? AND characteristic_key "
                                  "NOT IN (" +
                                      SqlPlaceholders(keys.size()) + ")",
                                  keep);
        const std::int32_t inserted = database.Execute(
            "INSERT OR IGNORE INTO Preset_Characteristics (preset_key, characteristic_key) VALUES " + inserts, rows);
        // The first error wins; the insert's result counts only if the delete succeeded.
        if (result == 0)
            result = inserted;
    }
    if (transaction)
        transaction->Commit();
    return result;
}

std::int32_t PresetBrowserController::linkPresetToCharacteristics(const PresetDataId& id, std::int32_t presetKey,
                                                                  bool ownTransaction)
{
    return linkPresetToCharacteristics(id.characteristics, std::to_string(presetKey), ownTransaction);
}

// An existing instrument keeps its name and version, since the insert is ignored for a known key.
// An index of 0 or an empty name writes nothing and also returns 0, so the result does not tell
// whether a row was added.
std::int32_t PresetBrowserController::AddInstrument(std::uint32_t index, const std::string& name,
                                                    const std::string& version)
{
    if (name.empty() || index == 0)
        return 0;
    return mPresetDatabase.GetDatabase().Execute(
        "INSERT OR IGNORE INTO Instruments (key_id, name, version) VALUES (?, ?, ?)",
        {std::int64_t{index}, name, version.empty() ? std::string("1") : version});
}

// Returns the key of the pack and creates the pack if needed. The insert is ignored for a known
// pack, so the SELECT after it serves both cases. An empty name means "no pack" and gives 0
// without creating a row.
std::int32_t PresetBrowserController::GetPackKey(const std::string& name, bool factory)
{
    if (name.empty())
        return 0;
    const std::int64_t flag = factory ? 1 : 0;
    mPresetDatabase.GetDatabase().Execute("INSERT OR IGNORE INTO Packs (name, factory) VALUES (?, ? )", {name, flag});
    return QuerySingleText("SELECT key_id FROM Packs WHERE name = ? AND factory = ?", {name, flag});
}

// Works like GetPackKey, but the name alone identifies the row; GetTypeKey does the same for
// types.
std::int32_t PresetBrowserController::GetSoundDesignerKey(const std::string& name)
{
    if (name.empty())
        return 0;
    mPresetDatabase.GetDatabase().Execute("INSERT OR IGNORE INTO Sound_Designers (name) VALUES (?)", {name});
    return QuerySingleText("SELECT key_id FROM Sound_Designers WHERE name = ?", {name});
}

std::int32_t PresetBrowserController::GetTypeKey(const std::string& name)
{
    if (name.empty())
        return 0;
    mPresetDatabase.GetDatabase().Execute("INSERT OR IGNORE INTO Types (name) VALUES (?)", {name});
    return QuerySingleText("SELECT key_id FROM Types WHERE name = ?", {name});
}

// Takes the first text of the first row and converts it to a number. Despite the name, its callers
// here use it to fetch keys.
std::int32_t PresetBrowserController::QuerySingleText(const std::string& sql, const SqlValues& values)
{
    std::string text;
    mPresetDatabase.GetDatabase().QueryFirstText(sql, text, values);
    return Numbers::Atoi(text.c_str());
}

// The result stays empty if no row has this key.
std::string PresetBrowserController::GetPresetPath(const std::string& key)
{
    std::string path;
    mPresetDatabase.GetDatabase().QueryFirstText("SELECT file_path FROM Preset_Id WHERE key_id = ?", path,
                                                 {KeyFromText(key)});
    return path;
}

// Sets one column to the same value in several rows with a single UPDATE. For column "rating" and
// keys 3 and 8, the bound values are the rating, 3 and 8, in that order. No keys returns 0 at
// once, which also avoids an empty IN list.
std::int32_t PresetBrowserController::SetColumnForPresets(const std::vector<std::string>& keys,
                                                          const std::string& column, const std::string& value)
{
    if (keys.empty())
        return 0;
    if (!IsPresetColumn(column))
    {
        PresetRecordsLog().LogError(kDatabase, "SetColumnForPresets : no column ", column, " in the preset table");
        return kRecordsError;
    }
    SqlValues values{value};
    for (const auto& key : keys)
        values.emplace_back(KeyFromText(key));
    return mPresetDatabase.GetDatabase().Execute(
        "UPDATE Preset_Id SET " + column + " = ? WHERE key_id IN (" + SqlPlaceholders(keys.size(), ", ") + ")", values);
}

// Each preset is loaded, marked, written back and only then recorded in the table. A failure is
// logged and the loop goes on, so the caller gets no sign of which presets were skipped.
void PresetBrowserController::SetFavorite(const std::vector<std::string>& keys, bool favourite)
{
    // File first, row after: the row never claims a flag its file lacks, and one preset that
    // cannot be written does not stop the others.
    for (const auto& key : keys)
    {
        const std::string path = GetPresetPath(key);
        PresetData preset;
        if (!mFiles->LoadPresetFile(path, preset, false))
        {
            PresetRecordsLog().Log(kPreset, CLog::kError, "Cannot read preset ", path);
            continue;
        }
        preset.id.favourite = favourite;
        bool written = false;
        // A factory preset's own file is not rewritten; its flag goes to a side file. A user
        // preset is saved whole, with the flag inside.
        if (preset.id.factory)
        {
            // The side file's folders exist only once some factory preset of the pack was marked.
            const std::string infoPath = GetPresetInfoPath(path);
            // The error is not examined here: if the folders could not be made, the result of
            // SavePresetInfo decides.
            boost::system::error_code error;
            if (!infoPath.empty())
                boost::filesystem::create_directories(boost::filesystem::path(infoPath).parent_path(), error);
            written = mFiles->SavePresetInfo(path, preset.id);
        }
        else
        {
            written = mFiles->SavePresetFile(path, preset);
        }
        if (!written)
        {
            PresetRecordsLog().Log(kPreset, CLog::kError, "Cannot write preset ", path);
            continue;
        }
        SetColumnForPresets({key}, "favorite", favourite ? "1" : "0");
    }
}

// Removes the rows and the file as one step. The file is deleted before the commit, so if the
// deletion throws, Commit is not reached and the error is logged. Nothing is reported to the
// caller.
void PresetBrowserController::RemovePreset(const std::string& key, const std::string& path)
{
    Database& database = mPresetDatabase.GetDatabase();
    auto transaction = BeginOwnTransaction(true);
    try
    {
        const std::int64_t number = KeyFromText(key);
        // Playlist slots are emptied, not deleted, so the playlists keep their slot rows and the
        // positions of the other presets.
        database.Execute("UPDATE Preset_Playlists SET preset_key = -1 WHERE preset_key = ?", {number});
        database.Execute("DELETE FROM Preset_Characteristics WHERE preset_key =?", {number});
        database.Execute("DELETE FROM Preset_Id WHERE key_id =?", {number});
        // A file that is gone already is no failure.
        boost::filesystem::remove(path);
        if (transaction)
            transaction->Commit();
    }
    catch (const std::exception& error)
    {
        PresetRecordsLog().Log(kPreset, CLog::kError, "Failed to remove preset ", key, " with error : ", error.what());
    }
}

void PresetBrowserController::RemovePresetByKey(const std::string& key)
{
    // The path is read before RemovePreset runs, because the row that holds it is deleted there.
    RemovePreset(key, GetPresetPath(key));
}

void PresetBrowserController::RemovePresetByPath(const std::string& path)
{
    std::string key;
    mPresetDatabase.GetDatabase().QueryFirstText("SELECT key_id FROM Preset_Id WHERE file_path=?", key, {path});
    RemovePreset(key, path);
}
} // namespace Velmora::JuceVelmoraLib
