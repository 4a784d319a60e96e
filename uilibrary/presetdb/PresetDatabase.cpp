/*
 * Opens the preset index, a SQLite file, and settles its layout before the object can be used: the
 * constructor compares the stored schema version, makes an outdated file anew, creates tables or
 * just the indexes, then enters the host's instruments. Status rows go through ReadStatus and
 * WriteStatus, which ExchangeStatus joins into one swap. The rest tracks the browser's selection
 * in memory: SelectRecord marks a row of mResults as pending, and TakePendingSelection later turns
 * it into the current preset through MakeCurrent. Row numbers are positions in mResults, so they
 * mean something just until that vector is refilled.
 */
#include "uilibrary/presetdb/PresetDatabase.h"

#include "uilibrary/preset/InstrumentTable.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Equals SQLITE_OK. ExchangeStatus compares the result of its read with this before it dares to
// write.
constexpr int kDatabaseOk = 0;

// Other instances share the file and compare nothing but the schema version; the texts are kept
// byte for byte all the same, tabs and trailing blanks included.
const std::pair<const char*, const char*> kTables[] = {
    {"Status", "CREATE TABLE IF NOT EXISTS `Status` (`name` TEXT NOT NULL, `value` TEXT NOT NULL, `timestamp` TEXT "
               "NOT NULL, PRIMARY KEY(name)); "},
    {"Characteristics", "CREATE TABLE IF NOT EXISTS `Characteristics` (`key_id` INTEGER, `name` TEXT UNIQUE NOT NULL, "
                        "PRIMARY KEY(key_id));"},
    {"Instruments", "CREATE TABLE IF NOT EXISTS `Instruments` (`key_id` INTEGER, `name` TEXT NOT NULL, `version` "
                    "TEXT NOT NULL, PRIMARY KEY(key_id));"},
    {"Packs", "CREATE TABLE IF NOT EXISTS `Packs` ( `key_id` INTEGER, `name` TEXT NOT NULL, `factory` INTEGER "
              "DEFAULT 0, PRIMARY KEY(key_id),CONSTRAINT uc_Pack UNIQUE (name,factory));"},
    {"Preset_Characteristics",
     "CREATE TABLE IF NOT EXISTS `Preset_Characteristics` ( `key_id` INTEGER NOT NULL, `preset_key` INTEGER, "
     "`characteristic_key` INTEGER, PRIMARY KEY(key_id), FOREIGN KEY(`preset_key`) REFERENCES Preset_Id(key_id), "
     "FOREIGN KEY(`characteristic_key`) REFERENCES Characteristics(key_id), CONSTRAINT uc_Preset_Char UNIQUE "
     "(preset_key,characteristic_key)); "},
    {"Preset_Id",
     "CREATE TABLE IF NOT EXISTS `Preset_Id` ( `key_id` INTEGER, `name`\tTEXT NOT NULL, `type`\tINTEGER NOT NULL, "
     "`instrument_key` INTEGER NOT NULL, `sound_designer` INTEGER NOT NULL, `rating` REAL NOT NULL DEFAULT 0.0, "
     "`pack`\tINTEGER NOT NULL, `comment` TEXT NOT NULL DEFAULT '', `file_path` TEXT UNIQUE NOT NULL, "
     "`time_last_save` TEXT NOT NULL, `favorite`\tINTEGER DEFAULT 0, `mode`\tINTEGER DEFAULT 0, PRIMARY "
     "KEY(key_id), FOREIGN KEY(`instrument_key`) REFERENCES Instruments ( key_id ) ); "},
    {"Sound_Designers", "CREATE TABLE IF NOT EXISTS `Sound_Designers` ( `key_id` INTEGER, `name` TEXT UNIQUE NOT "
                        "NULL, PRIMARY KEY(key_id)); "},
    {"Types", "CREATE TABLE IF NOT EXISTS `Types` (`key_id` INTEGER, `name` TEXT UNIQUE NOT NULL, PRIMARY "
              "KEY(key_id)); "},
    {"Preset_Playlists",
     "CREATE TABLE IF NOT EXISTS `Preset_Playlists` ( `key_id` INTEGER NOT NULL, `preset_key` INTEGER DEFAULT -1, "
     "`playlist_key` INTEGER, `idx` INTEGER DEFAULT 0, PRIMARY KEY(key_id), FOREIGN KEY(`preset_key`) REFERENCES "
     "Preset_Id(key_id), FOREIGN KEY(`playlist_key`) REFERENCES Playlists(key_id) ); "},
    {"Playlists", "CREATE TABLE IF NOT EXISTS `Playlists` (`key_id` INTEGER, `name` TEXT NOT NULL DEFAULT '', `idx` "
                  "INTEGER DEFAULT 0, `instrument_id` INTEGER DEFAULT 0, `factory` INTEGER DEFAULT 0,  PRIMARY "
                  "KEY(key_id));"},
};

// The playlist queries find a playlist by its number, a playlist's slots and the slots holding a
// preset through these; without them every lookup scans all slot rows. Instances that share the
// file and know nothing of them write the tables all the same, and the indexes follow.
const std::pair<const char*, const char*> kIndexes[] = {
    {"Playlists", "CREATE INDEX IF NOT EXISTS `Playlists_number` ON `Playlists` (`instrument_id`, `idx`);"},
    {"Preset_Playlists", "CREATE INDEX IF NOT EXISTS `Preset_Playlists_slot` ON `Preset_Playlists` (`playlist_key`, "
                         "`idx`, `preset_key`);"},
    {"Preset_Playlists",
     "CREATE INDEX IF NOT EXISTS `Preset_Playlists_preset` ON `Preset_Playlists` (`preset_key`, `playlist_key`);"},
};

// Reads a status row: the value, then its time as an unsigned number (a non-number throws, which
// the connection reports as a failed statement).
int CollectStatus(void* user, int columns, char** values, char** /*names*/)
{
    if (user == nullptr || columns != 2)
        return 0;
    // The value is stored before the time is parsed, so a time such as "abc" throws with the value
    // already set. "12abc" passes as 12, because stoull stops at the first non-digit.
    auto& row = *static_cast<std::pair<std::string*, std::uint64_t*>*>(user);
    *row.first = values[0] != nullptr ? values[0] : "";
    *row.second = std::stoull(values[1] != nullptr ? values[1] : "");
    return 0;
}
} // namespace

// The order counts: version, then tables, then instruments, which need the Instruments table. A
// stored version 5 leads to a new file marked 8. Version 0, SQLite's default for an unmarked file,
// is marked 8 without being made anew, and 9 stays 9.
PresetDatabase::PresetDatabase(const std::string& path, const std::vector<std::string>& hostInstruments,
                               const std::string& mainInstrument)
    : mDatabase(path, kBusyTimeout)
    , mDatabasePath(path)
{
    const std::int32_t version = mDatabase.GetUserVersion();
    if (version < kSchemaVersion)
    {
        if (version != 0)
        {
            mDatabase.ReCreateDatabase();
            // A busy timeout belongs to a connection, not to the file, so it is set once more
            // after the file was made anew.
            if (mDatabase.IsLoaded())
                mDatabase.SetBusyTimeout(kBusyTimeout);
        }
        mDatabase.SetUserVersion(kSchemaVersion);
    }
    // The table count decides here, not the version: a file without tables gets the full set, one
    // that has any gets no further table.
    if (CountTables() == 0)
        CreateTables();
    else
        CreatePlaylistIndexes();
    AddInstruments(hostInstruments, mainInstrument);
}

std::uint32_t PresetDatabase::CountTables()
{
    std::uint32_t count = 0;
    // sqlite_master lists indexes beside tables; the type filter keeps them out of the count.
    mDatabase.QueryFirstNumber("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'", count);
    return count;
}

void PresetDatabase::CreateTables()
{
    // Tables and indexes share one transaction whose Commit is the last step, so an exception on
    // the way skips it. The order of the tables is free: SQLite accepts a foreign key to a table
    // that does not exist yet.
    DatabaseTransaction transaction(mDatabase);
    for (const auto& [name, statement] : kTables)
    {
        std::cout << "Creating table " << name << " : ";
        mDatabase.Execute(statement);
        std::cout << "success" << std::endl;
    }
    // CREATE INDEX fails without its table, so the indexes wait until the loop above is through.
    for (const auto& [table, statement] : kIndexes)
        mDatabase.Execute(statement);
    transaction.Commit();
}

void PresetDatabase::CreatePlaylistIndexes()
{
    // A file with only some of the tables stays as it is: an index goes only on a table it has.
    std::vector<std::string> tables;
    mDatabase.QueryAllTexts("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('Playlists', "
                            "'Preset_Playlists')",
                            tables);
    for (const auto& [table, statement] : kIndexes)
        if (std::find(tables.begin(), tables.end(), table) != tables.end())
            mDatabase.Execute(statement);
}

// Dropping a table takes its indexes with it, and CreateTables brings back both. The rebuild waits
// for a count of zero, so a table that survived its DROP holds it back.
void PresetDatabase::DropAllTables()
{
    for (const char* name : {"Preset_Characteristics", "Characteristics", "Preset_Id", "Instruments", "Packs",
                             "Sound_Designers", "Types", "Status", "Playlists", "Preset_Playlists"})
        mDatabase.Execute(std::string("DROP TABLE ") + name);
    if (CountTables() == 0)
        CreateTables();
}

void PresetDatabase::AddInstruments(const std::vector<std::string>& hostInstruments, const std::string& mainInstrument)
{
    // A repeated call replaces the earlier host: old keys go first. With no host instruments the
    // main name is still set and the key list stays empty.
    mHostInstrumentKeys.clear();
    mMainInstrumentName = mainInstrument;
    if (hostInstruments.empty())
        return;

    std::cout << "Adding Instruments : ";
    for (const auto& name : hostInstruments)
    {
        const int index = GetInstrumentIndex(name);
        const int slots = GetSlotCount(index);
        if (name.empty() || slots == 0)
            continue;
        // The instrument's index is the primary key and its slot count, as text, the version. OR
        // IGNORE leaves a row that already has this key as it is, its version included.
        mDatabase.Execute("INSERT OR IGNORE INTO Instruments (key_id, name, version) VALUES (?, ?, ?)",
                          {static_cast<std::int64_t>(static_cast<unsigned>(index)), name,
                           std::to_string(static_cast<unsigned>(slots))});
    }
    std::cout << "success" << std::endl;

    // The keys are read back by name, one placeholder per host instrument: three names give "IN
    // (?,?,?)". A name skipped above still takes part in the search, and a name given twice does
    // not yield its row twice.
    std::string sql = "SELECT key_id FROM Instruments WHERE name IN (";
    SqlValues names;
    for (const auto& name : hostInstruments)
    {
        sql += names.empty() ? "?" : ",?";
        names.emplace_back(name);
    }
    sql += ")";
    mDatabase.QueryAllTexts(sql, mHostInstrumentKeys, names);
}

std::int32_t PresetDatabase::ReadStatus(const std::string& name, std::string& value, std::uint64_t& timestamp)
{
    // Both outputs are reset first, so a name without a row reads as empty text and time 0 rather
    // than as leftovers of the caller.
    value.clear();
    timestamp = 0;
    std::pair<std::string*, std::uint64_t*> row{&value, &timestamp};
    return mDatabase.Execute("SELECT value,timestamp FROM Status WHERE name = ?", {name}, CollectStatus, &row);
}

std::int32_t PresetDatabase::WriteStatus(const std::string& name, const std::string& value)
{
    // The name is the primary key, so OR REPLACE keeps one row per name and renews its time with
    // each write, even when the value is the same.
    return mDatabase.Execute("INSERT OR REPLACE INTO Status (name, value, timestamp) VALUES (?, ?,?)",
                             {name, value, CurrentUnixTimeText()});
}

std::int32_t PresetDatabase::ExchangeStatus(const std::string& name, std::string& value, std::uint64_t& timestamp,
                                            bool fullCheckpoint)
{
    // Both checkpoints stand outside the transaction, since SQLite refuses a checkpoint on a
    // connection that is itself in the middle of writing. Read and write share the transaction, so
    // no other instance's write can fall between them.
    mDatabase.Checkpoint(fullCheckpoint);
    DatabaseTransaction transaction(mDatabase);
    std::string old;
    const std::int32_t read = ReadStatus(name, old, timestamp);
    if (read != kDatabaseOk)
    {
        // Nothing was written; the commit just ends the transaction, and value still holds the
        // caller's text.
        transaction.Commit();
        return read;
    }
    const std::int32_t written = WriteStatus(name, value);
    // This must follow the write, as value carries the new text in and the old one out: with
    // "idle" stored and "busy" passed, the file ends with "busy" and the caller with "idle".
    value = old;
    transaction.Commit();
    mDatabase.Checkpoint(fullCheckpoint);
    return written;
}

bool PresetDatabase::MakeCurrent(std::int32_t row)
{
    // The sign is tested before the cast, because -1 as size_t would be a huge number. A refused
    // row leaves the current preset and the pending row untouched.
    if (row < 0 || static_cast<std::size_t>(row) >= mResults.size())
        return false;
    const ResultRecord& record = mResults[static_cast<std::size_t>(row)];
    if (record.id.instrument == 0 || record.filePath.empty())
        return false;
    mCurrentPreset = record.id;
    mCurrentPresetPath = record.filePath;
    mCurrentIndex = row;
    mPendingIndex = -1;
    return true;
}

std::int32_t PresetDatabase::TakePendingSelection()
{
    std::int32_t row = -1;
    if (mPendingIndex >= 0 && static_cast<std::size_t>(mPendingIndex) < mResults.size())
    {
        // The row is noted first because MakeCurrent clears mPendingIndex on success. It is
        // answered even when MakeCurrent refuses it. With 3 results a pending 5 gives -1 and is
        // cleared below.
        row = mPendingIndex;
        MakeCurrent(row);
    }
    mPendingIndex = -1;
    return row;
}

std::string PresetDatabase::SelectRecord(std::int32_t row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= mResults.size())
        return {};
    // The current preset stays as it is until TakePendingSelection runs. A row outside the results
    // returns earlier and leaves an older pending row in place.
    mPendingIndex = row;
    return mResults[static_cast<std::size_t>(row)].id.name;
}
} // namespace Velmora::JuceVelmoraLib
