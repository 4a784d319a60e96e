// Bringing the index in line with the preset files: removing rows of files that are gone,
// reconciling the playlists with the playlist file, and walking the preset folders. The walk may
// run on a thread of its own; it never writes a preset file itself.
#include "uilibrary/presetdb/PresetBrowserController.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "platform/Directory.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/InstrumentTable.h"

#include <boost/filesystem.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr const char* kIndexingPreset = "preset";
// How long the walk sleeps between two looks at mChanged when it does not run immediately.
constexpr auto kPacingStep = std::chrono::milliseconds(50);

namespace fs = boost::filesystem;

CLog& PresetIndexingLog()
{
    return *CSingleton<CLog>::GetInstance();
}

// Commits at the end of its scope whatever way the scope is left, so no transaction ever stays
// open on the shared connection.
class CommittingTransaction
{
public:
    // The first transaction is open from here on, as mOpen starts out true; a Begin directly after
    // construction therefore does nothing.
    explicit CommittingTransaction(Database& database)
        : mDatabase(database)
    {
        mDatabase.Execute("BEGIN");
    }
    ~CommittingTransaction() { Commit(); }
    CommittingTransaction(const CommittingTransaction&) = delete;
    CommittingTransaction& operator=(const CommittingTransaction&) = delete;

    // A second call does nothing, which lets the destructor call it after an explicit Commit.
    void Commit()
    {
        if (mOpen)
            mDatabase.Execute("COMMIT");
        mOpen = false;
    }
    // Begins the next one unless one is open.
    void Begin()
    {
        // SQLite refuses BEGIN inside an open transaction, so loops can call this before each item
        // and get a new transaction just after a Commit.
        if (!mOpen)
            mDatabase.Execute("BEGIN");
        mOpen = true;
    }

private:
    Database& mDatabase;
    bool mOpen = true;
};

// One entry of a folder, with its own type as the listing gives it (links not followed).
struct FolderEntry
{
    std::string name;
    // status_error stands for an unknown type; IsFolder then asks the file system instead of
    // trusting the listing.
    fs::file_type type = fs::status_error;
};

// A folder's entries in the program's folder order; an error is logged and gives no entries.
std::vector<FolderEntry> ListEntries(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    boost::system::error_code error;
    fs::directory_iterator entry(folder, error), end;
    for (; !error && entry != end; entry.increment(error))
    {
        boost::system::error_code typeError;
        const fs::file_type type = entry->symlink_status(typeError).type();
        // An entry whose type cannot be read stays in the list as unknown, so one bad entry does
        // not cost the whole folder.
        entries.push_back({entry->path().filename().string(), typeError ? fs::status_error : type});
    }
    // The loop also ends when stepping to the next entry fails. The entries gathered so far are
    // then dropped, so callers see a whole folder or nothing.
    if (error)
    {
        PresetIndexingLog().Log(kIndexingPreset, CLog::kError, "Cannot list preset folder ", folder, " : ",
                                error.message());
        return {};
    }
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& listed : entries)
        names.push_back(listed.name);
    nrv::platform::SortNamesCaseInsensitive(names);
    // The sort works on bare names, so the types are looked up again by name afterwards. Names are
    // unique within one folder, which keeps this pairing exact.
    std::map<std::string, fs::file_type> types;
    for (const auto& listed : entries)
        types[listed.name] = listed.type;
    std::vector<FolderEntry> sorted;
    sorted.reserve(names.size());
    for (auto& name : names)
    {
        const fs::file_type type = types[name];
        sorted.push_back({std::move(name), type});
    }
    return sorted;
}

// Following links; an error is logged and counts as not a folder.
bool IsFolder(const std::string& path)
{
    boost::system::error_code error;
    const bool folder = fs::is_directory(path, error);
    // Boost may report a missing path through the error code as well. That is an ordinary "no" and
    // is not logged.
    if (error && error != boost::system::errc::no_such_file_or_directory)
        PresetIndexingLog().Log(kIndexingPreset, CLog::kError, "Cannot read the status of ", path, " : ",
                                error.message());
    return folder && !error;
}

// A listed entry is a folder by its own type; a link (or an unknown type) is followed.
bool IsFolder(const std::string& folder, const FolderEntry& entry)
{
    // The listing's type settles the common cases without another call to the file system; links
    // and unknown types go to the overload above, which follows them.
    if (entry.type == fs::directory_file)
        return true;
    if (entry.type == fs::regular_file)
        return false;
    return IsFolder(folder + "/" + entry.name);
}

// The stored text read as an unsigned decimal number, as C reads a leading one.
bool ReadStoredTime(const std::string& text, std::uint64_t& time)
{
    return Numbers::ReadLeadingUnsigned(text, time);
}

// "(?), (?)…" with the names as values.
void AppendNameRows(const std::set<std::string>& names, std::string& sql, SqlValues& values)
{
    // An empty values doubles as the mark of the first row, so the caller must pass it empty. For
    // the names A and B, sql gains "(?), (?)" and values holds A, B.
    for (const auto& name : names)
    {
        sql += values.empty() ? "(?)" : ", (?)";
        values.emplace_back(name);
    }
}

// Playlists created, or file items placed, per transaction while the playlist file is read: few
// commits, each short.
constexpr int kPlaylistsPerTransaction = 512;

// Marks the calling thread as the one reading the playlist file into the index.
class ReconcilingScope
{
public:
    explicit ReconcilingScope(std::atomic<std::thread::id>& thread)
        : mThread(thread)
    {
        mThread = std::this_thread::get_id();
    }
    // A default id matches no running thread, so the mark is gone however the scope is left.
    // Scopes do not nest: an inner one would clear the outer one's mark.
    ~ReconcilingScope() { mThread = std::thread::id(); }
    ReconcilingScope(const ReconcilingScope&) = delete;
    ReconcilingScope& operator=(const ReconcilingScope&) = delete;

private:
    std::atomic<std::thread::id>& mThread;
};

// A preset read during the walk and held back until its whole folder has been read and the names
// it refers to have rows of their own.
struct FolderPreset
{
    std::uint64_t time = 0;
    std::string keyOrPath; // the stored key of a changed preset, the path of a new one
    PresetDataId id;
};
} // namespace

// The presets lie beside the database, so the root is the database path without its last part,
// with forward slashes and no trailing one: "C:\Lib\index.db" gives "C:/Lib" and "/a//index.db"
// gives "/a". A path without a separator gives an empty root.
std::string PresetBrowserController::GetPresetRoot() const
{
    const std::string& path = mPresetDatabase.GetDatabasePath();
    const auto separator = path.find_last_of("/\\");
    if (separator == std::string::npos)
        return {};
    std::string root = path.substr(0, separator);
    for (char& c : root)
        if (c == '\\')
            c = '/';
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

// The outermost layer of an update: exceptions end here as log lines and do not reach the caller,
// which matters on a separate thread, where an escaping one would end the program.
void PresetBrowserController::UpdateDatabase(bool immediate, bool removalOnly)
{
    try
    {
        // A cancelled update skips the work but still goes through FinishUpdate below.
        if (!mCancel)
            RunUpdate(immediate, removalOnly);
    }
    catch (const std::exception& error)
    {
        PresetIndexingLog().Log(kIndexingPreset, CLog::kError, "Preset database update failed : ", error.what());
    }
    catch (...)
    {
        PresetIndexingLog().Log(kIndexingPreset, CLog::kError, "Preset database update failed");
    }
    // Other instances wait on these rows: they are reset however the update ended.
    try
    {
        FinishUpdate();
    }
    catch (...)
    {
        PresetIndexingLog().Log(kIndexingPreset, CLog::kError, "Preset database update could not announce its end");
    }
}

void PresetBrowserController::RunUpdate(bool immediate, bool removalOnly)
{
    Velmora::CTiming timing("complete Database update");
    // Removal comes first, so the table of known files read below no longer holds host presets
    // whose files are gone.
    removeMissingPresets();

    const std::string root = GetPresetRoot();
    // Maps a stored path to its stored time and key. The walk checks files against this map
    // instead of running a query per file.
    KnownFiles known;
    std::uint32_t rows = 0;
    mPresetDatabase.GetDatabase().QueryFirstNumber("SELECT COUNT(*) FROM Preset_Id", rows);
    known.reserve(rows);
    mPresetDatabase.GetDatabase().Execute(
        "SELECT file_path, time_last_save, key_id FROM Preset_Id",
        [](void* user, int columns, char** values, char**)
        {
            if (columns == 3 && values[0] != nullptr)
                (*static_cast<KnownFiles*>(user))[values[0]] = {values[1] != nullptr ? values[1] : "",
                                                                values[2] != nullptr ? values[2] : ""};
            return 0;
        },
        &known);
    if (removalOnly)
        return;

    // The file is read before the walk, so its items already wait when the first presets arrive.
    // If the read fails, no waiting items are placed during this update.
    const bool playlistsRead = ReadPlaylistFileForUpdate();
    // Each folder directly under the root is processed on its own, and a cancel takes effect
    // between folders at the latest here.
    for (const auto& entry : ListEntries(root))
    {
        if (mCancel)
            break;
        if (IsFolder(root, entry))
            processPresetsFiles(root + "/" + entry.name, immediate, known);
        // Placing items after each folder fills playlists while the walk still runs; for other
        // instruments they are placed once, after the loop.
        if (playlistsRead && GetCurrentInstrumentId() == 1)
            PlaceWaitingPlaylistItems();
    }
    if (playlistsRead && !mCancel)
        PlaceWaitingPlaylistItems();
    // Changes made while a background update ran were left to it.
    if (mPlaylistsUnsaved && !GetPlaylistConfFile().empty())
        SaveToFile(*this);
}

void PresetBrowserController::removeMissingPresets()
{
    Velmora::CTiming timing("removeMissingPresets");
    Database& database = mPresetDatabase.GetDatabase();
    const auto& hostKeys = mPresetDatabase.GetHostInstrumentKeys();
    // The search is limited to the host's instruments, so rows of other instruments stay even if
    // their files are gone.
    SqlValues keys;
    for (const auto& key : hostKeys)
        keys.emplace_back(KeyFromText(key));
    const std::string in = " WHERE instrument_key IN (" + SqlPlaceholders(keys.size()) + ")";

    std::vector<std::pair<std::string, std::string>> presets;
    std::string count;
    database.QueryFirstText("SELECT COUNT(*) FROM `Preset_Id`" + in, count, keys);
    // The count just sizes the vector. It must be plain digits and at most nine of them, so
    // 999999999 is the largest value and fits an unsigned long; anything else skips the
    // reservation.
    if (!count.empty() && count.find_first_not_of("0123456789") == std::string::npos && count.size() < 10)
        presets.reserve(static_cast<std::size_t>(std::strtoul(count.c_str(), nullptr, 10)));
    // The rows are gathered completely before the loop starts, so no statement is still reading
    // Preset_Id while rows are deleted from it.
    database.Execute(
        "SELECT key_id, file_path FROM `Preset_Id`" + in, keys,
        [](void* user, int columns, char** values, char**)
        {
            if (columns == 2)
                static_cast<std::vector<std::pair<std::string, std::string>>*>(user)->emplace_back(
                    values[0] != nullptr ? values[0] : "", values[1] != nullptr ? values[1] : "");
            return 0;
        },
        &presets);

    {
        CommittingTransaction transaction(database);
        for (const auto& [key, path] : presets)
        {
            boost::system::error_code error;
            const bool exists = fs::exists(path, error);
            // A missing file may also arrive as an error code. These two codes mean the path is
            // really gone, the second when a parent folder has become a file; other errors, such
            // as denied access, leave the question open.
            if (error && error != boost::system::errc::no_such_file_or_directory &&
                error != boost::system::errc::not_a_directory)
            {
                // Unknown is not gone: the row stays.
                PresetIndexingLog().Log(kIndexingPreset, CLog::kError, "Cannot read the status of ", path, " : ",
                                        error.message());
                continue;
            }
            if (exists)
                continue;
            // Links and slots go too: SQLite may give the key to the next new preset.
            const std::int64_t number = KeyFromText(key);
            // A slot is emptied with -1, the column's default, rather than deleted, so the
            // playlist keeps its slot row and position.
            database.Execute("UPDATE Preset_Playlists SET preset_key = -1 WHERE preset_key = ?", {number});
            database.Execute("DELETE FROM Preset_Characteristics WHERE preset_key = ?", {number});
            database.Execute("DELETE FROM `Preset_Id` WHERE key_id = ?", {number});
        }
    }
    // The block above has closed its transaction, which it must, because DeleteOrphans is asked to
    // open one itself. It also needs the rows gone first: a pack counts as unused just when no
    // preset names it any more.
    DeleteOrphans(true);
    IncrementUpdateCounter();
}

// Works in three stages: read the files of this folder tree without writing, insert the names they
// use, then write the preset rows, which need the keys of those names. Keeping the slow file
// reading outside the transactions leaves the database free for other instances meanwhile.
void PresetBrowserController::processPresetsFiles(const std::string& folder, bool immediate, KnownFiles& knownFiles)
{
    if (!IsFolder(folder))
    {
        PresetIndexingLog().Log(kIndexingPreset, CLog::kError, "[DIR NOT FOUND] Cannot process presets ", folder);
        return;
    }
    if (!immediate)
        while (mChanged && !mCancel)
            std::this_thread::sleep_for(kPacingStep);
    if (mCancel)
        return;
    const auto lastSlash = folder.find_last_of('/');
    Velmora::CTiming timing("processPresetsFiles: " +
                            (lastSlash == std::string::npos ? folder : folder.substr(lastSlash + 1)));

    // Sets gather each name once, however many presets share it, which keeps the inserts short. A
    // pack is told apart by name and factory flag together, as in the table's unique constraint.
    std::set<std::uint32_t> instruments;
    std::set<std::pair<std::string, bool>> packs;
    std::set<std::string> soundDesigners, types, characteristics;
    std::deque<FolderPreset> changed, added;
    const auto addNames = [&](const PresetDataId& id)
    {
        instruments.insert(static_cast<std::uint32_t>(id.instrument));
        packs.emplace(id.pack, id.factory);
        soundDesigners.insert(id.soundDesigner);
        characteristics.insert(id.characteristics.begin(), id.characteristics.end());
        types.insert(id.type);
    };

    // Presets are expected exactly two folders below this one: folder/A/B/x is read, while
    // folder/A/x and folder/A/B/C/x are passed over.
    for (const auto& first : ListEntries(folder))
    {
        const std::string firstPath = folder + "/" + first.name;
        if (!IsFolder(folder, first))
            continue;
        for (const auto& second : ListEntries(firstPath))
        {
            const std::string secondPath = firstPath + "/" + second.name;
            if (!IsFolder(firstPath, second))
                continue;
            // The folder's stored form once: a plain file's is the folder's and its name.
            const std::string storedFolder = NormalisePresetPath(secondPath);
            for (const auto& entry : ListEntries(secondPath))
            {
                const std::string& name = entry.name;
                // Hidden files are skipped by their leading dot.
                if (name.size() >= 2 && name[0] == '.')
                    continue;
                const std::string file = secondPath + "/" + name;
                boost::system::error_code error;
                // A regular file needs no further check. Anything else is followed, so a link to a
                // regular file counts and a folder or broken link does not.
                if (entry.type != fs::regular_file && (!fs::is_regular_file(file, error) || error))
                    continue;
                const std::time_t written = fs::last_write_time(file, error);
                if (error)
                {
                    PresetIndexingLog().Log(kIndexingPreset, CLog::kError, "Cannot read the time of ", file, " : ",
                                            error.message());
                    continue;
                }
                const auto time = static_cast<std::uint64_t>(written);
                // The shortcut is for plain files. A link is normalised as a whole, since its last
                // part may itself lead elsewhere.
                const std::string path =
                    entry.type == fs::regular_file ? storedFolder + "/" + name : NormalisePresetPath(file);
                const auto knownFile = knownFiles.find(path);
                if (knownFile != knownFiles.end())
                {
                    std::uint64_t stored = 0;
                    if (!ReadStoredTime(knownFile->second.first, stored))
                        continue;
                    // Any difference counts, not just a newer time: a file restored from a backup
                    // with an older time is read again too. An equal time means the file is not
                    // opened at all.
                    if (stored != time)
                    {
                        PresetDataId id;
                        // If the file cannot be read, the row keeps its old time, so the next
                        // update finds the difference and tries again.
                        if (mFiles->ReadPresetData(file, id))
                        {
                            addNames(id);
                            changed.push_back({time, knownFile->second.second, std::move(id)});
                        }
                    }
                    knownFiles.erase(knownFile);
                    continue;
                }
                PresetDataId id;
                if (!mFiles->ReadPresetData(file, id))
                    continue;
                // A new preset without a designer takes its file name as one. This has to come
                // before addNames, so that the name gets its row and AddPreset can refer to it.
                if (id.soundDesigner.empty())
                    id.soundDesigner = name;
                addNames(id);
                added.push_back({time, path, std::move(id)});
            }
        }
    }

    Database& database = mPresetDatabase.GetDatabase();
    if (!changed.empty() || !added.empty())
    {
        // The names get a transaction of their own, committed at the end of this block before the
        // preset rows begin theirs.
        CommittingTransaction transaction(database);
        if (!instruments.empty())
        {
            std::string sql = "INSERT OR IGNORE INTO Instruments (key_id, name, version) VALUES ";
            SqlValues values;
            // Instruments bring their own key, the index; the tables below leave the key to
            // SQLite. OR IGNORE keeps rows that exist, so their keys and the presets that refer to
            // them stay valid.
            for (const auto index : instruments)
            {
                sql += values.empty() ? "(?, ?, ?)" : ", (?, ?, ?)";
                const int instrument = static_cast<int>(index);
                values.emplace_back(std::int64_t{index});
                values.emplace_back(JuceVelmoraLib::GetInstrumentName(instrument));
                values.emplace_back(std::to_string(static_cast<unsigned>(JuceVelmoraLib::GetSlotCount(instrument))));
            }
            database.Execute(sql, values);
        }
        const std::pair<const char*, const std::set<std::string>*> names[] = {
            {"INSERT OR IGNORE INTO Types (name) VALUES ", &types},
            {"INSERT OR IGNORE INTO Sound_Designers (name) VALUES ", &soundDesigners},
        };
        // No emptiness test is needed: a collected preset has added a type, a designer and a pack,
        // if only an empty text.
        for (const auto& [insert, set] : names)
        {
            std::string sql = insert;
            SqlValues values;
            AppendNameRows(*set, sql, values);
            database.Execute(sql, values);
        }
        {
            std::string sql = "INSERT OR IGNORE INTO Packs (name,factory) VALUES ";
            SqlValues values;
            for (const auto& [pack, factory] : packs)
            {
                sql += values.empty() ? "(?, ?)" : ", (?, ?)";
                values.emplace_back(pack);
                values.emplace_back(std::int64_t{factory ? 1 : 0});
            }
            database.Execute(sql, values);
        }
        // Presets may have no characteristics, and an INSERT that ends after VALUES is a syntax
        // error.
        if (!characteristics.empty())
        {
            std::string sql = "INSERT OR IGNORE INTO Characteristics (name) VALUES ";
            SqlValues values;
            AppendNameRows(characteristics, sql, values);
            database.Execute(sql, values);
        }
    }

    if (changed.empty() && added.empty())
        return;
    {
        CommittingTransaction transaction(database);
        // The next transaction begins with the next preset, so none is left empty.
        int counter = 0;
        const auto written = [&]
        {
            // The counter holds the presets already written in this transaction without the
            // present one. With a limit of 3 it goes 0, 1, 2, and the third preset commits and
            // resets it.
            if (counter == kPresetsPerTransaction - 1)
            {
                counter = 0;
                transaction.Commit();
            }
            else
            {
                ++counter;
            }
        };
        // A changed preset keeps its row and key, so playlist slots that point to it stay valid.
        // The keys of its pack, designer and type are looked up anew, as the file may name others
        // now.
        for (const auto& preset : changed)
        {
            transaction.Begin();
            const PresetDataId& id = preset.id;
            const std::int32_t pack = QuerySingleText("SELECT key_id FROM Packs WHERE name = ? AND factory = ?",
                                                      {id.pack, std::int64_t{id.factory ? 1 : 0}});
            const std::int32_t soundDesigner =
                QuerySingleText("SELECT key_id FROM Sound_Designers WHERE name = ?", {id.soundDesigner});
            const std::int32_t type = QuerySingleText("SELECT key_id FROM Types WHERE name = ?", {id.type});
            UpdatePresetRow(preset.keyOrPath, std::to_string(soundDesigner), id.favourite, id.comment, preset.time,
                            std::to_string(id.mode), std::to_string(type), std::to_string(pack), "", "", true, true);
            linkPresetToCharacteristics(id.characteristics, preset.keyOrPath, false);
            written();
        }
        // For a new preset keyOrPath holds the path. Storing the time read during the walk, rather
        // than a fresh one, makes a file altered since then show up as changed at the next update.
        for (const auto& preset : added)
        {
            transaction.Begin();
            AddPreset(preset.id, preset.keyOrPath, static_cast<std::int64_t>(preset.time), false);
            written();
        }
    }
    // Reached just when presets were written; a folder without changes returned earlier and
    // neither raises the counter nor makes the next folder wait.
    IncrementUpdateCounter();
    mChanged = true;
}

// Removes lookup rows that no preset uses. The preset columns searched are NOT NULL, which
// matters: one NULL in the list would make NOT IN unknown for the remaining rows and delete none
// of them.
void PresetBrowserController::DeleteOrphans(bool ownTransaction)
{
    auto transaction = BeginOwnTransaction(ownTransaction);
    Database& database = mPresetDatabase.GetDatabase();
    // The pack 'User' stays even while it is empty.
    database.Execute("DELETE FROM Packs WHERE key_id NOT IN (SELECT DISTINCT pack FROM Preset_Id) AND name != 'User'");
    database.Execute("DELETE FROM Types WHERE key_id NOT IN (SELECT DISTINCT type FROM Preset_Id)");
    // SQLite ignores case in table names, so this is the Sound_Designers table.
    database.Execute("DELETE FROM Sound_designers WHERE key_id NOT IN (SELECT DISTINCT sound_designer FROM Preset_Id)");
    // This goes by the link rows, not by presets, so removeMissingPresets has to delete a preset's
    // links before it calls here.
    database.Execute("DELETE FROM Characteristics WHERE key_id NOT IN (SELECT DISTINCT characteristic_key FROM "
                     "Preset_Characteristics)");
    if (transaction)
        transaction->Commit();
}

bool PresetBrowserController::ReadPlaylistFileForUpdate()
{
    std::vector<PlaylistFileEntry> playlists;
    std::string why;
    const bool read = ParseFromFile(playlists, false, &why);
    const std::string& file = GetPlaylistConfFile();
    boost::system::error_code error;
    if (!read)
    {
        // Only a complete read reconciles: the index holds the only copy of user playlists when the
        // file is missing or stopped part-way, and a file that is there stays until a change.
        if (!file.empty() && fs::exists(fs::symlink_status(file, error)))
        {
            mPlaylistFileDamaged = true;
            PresetIndexingLog().Log(kIndexingPreset, CLog::kError, "[Playlist] File ", file, " could not be read (",
                                    why, "): it is kept as it is until a playlist changes");
        }
        return false;
    }
    mPlaylistFileDamaged = false;
    {
        // Every item waits until its preset is in the index; the file keeps them all meanwhile.
        WaitingItems waiting;
        for (const auto& playlist : playlists)
        {
            auto& slots = waiting[playlist.number];
            // The first item of a slot wins: if the file names slot 3 twice, emplace ignores the
            // second path.
            for (const auto& item : playlist.items)
                slots.emplace(item.slot, item.path);
        }
        // The new list is built without the lock, which then covers just the handover.
        const std::lock_guard<std::mutex> lock(mWaitingMutex);
        mWaitingItems = std::move(waiting);
    }
    ReconcilingScope reconciling(mReconcilingThread);
    // Old playlists are reconciled with the file before its own are added or renamed, and outside
    // the transaction begun below.
    CleanPlaylists(*this, playlists);
    Database& database = mPresetDatabase.GetDatabase();
    CommittingTransaction transaction(database);
    int counter = 0;
    for (const auto& playlist : playlists)
    {
        transaction.Begin();
        AddOrRenamePlaylist(playlist.name, playlist.number, playlist.factory);
        // With 1000 playlists the loop commits after 512, and the destructor commits the other
        // 488.
        if (++counter == kPlaylistsPerTransaction)
        {
            counter = 0;
            transaction.Commit();
        }
    }
    return true;
}

void PresetBrowserController::PlaceWaitingPlaylistItems()
{
    // Works on a copy, because PlaceFileItems changes mWaitingItems while it goes through the
    // items.
    const WaitingItems items = GetWaitingPlaylistItems();
    std::unordered_map<std::int32_t, std::string> names;
    if (!items.empty())
        for (const auto& playlist : GetPlaylists())
            names.emplace(playlist.number, playlist.name);
    std::vector<PlaylistFileEntry> waiting;
    for (const auto& [number, slots] : items)
    {
        // A playlist whose items have been placed stays in the map with no slots left, so it is
        // passed over here.
        if (slots.empty())
            continue;
        PlaylistFileEntry& playlist = waiting.emplace_back();
        playlist.number = number;
        // The name serves the log messages; the playlist itself is found by its number. An unknown
        // number gives an empty name.
        playlist.name = names[number];
        for (const auto& [slot, path] : slots)
            playlist.items.push_back({path, slot});
    }
    ReconcilingScope reconciling(mReconcilingThread);
    PlaceFileItems(waiting, true);
}

// Takes playlists handed in by the caller instead of the file's. Each must exist before its items
// are placed, hence two steps, and the thread's mark is cleared before the file is saved.
void PresetBrowserController::LoadPlaylistsFromXml(const std::vector<PlaylistFileEntry>& playlists, bool resolvePaths)
{
    {
        ReconcilingScope reconciling(mReconcilingThread);
        for (const auto& playlist : playlists)
            AddOrRenamePlaylist(playlist.name, playlist.number, playlist.factory);
        PlaceFileItems(playlists, resolvePaths);
    }
    SavePlaylistFile();
}

// Writes items into playlist slots and keeps mWaitingItems in step: a placed item leaves it, one
// that could not be placed enters it or stays. Without resolvePaths the paths are taken as they
// are and not looked for on disk.
void PresetBrowserController::PlaceFileItems(const std::vector<PlaylistFileEntry>& playlists, bool resolvePaths)
{
    std::string presetsFolder = GetPlaylistPresetsFolder();
    {
        boost::system::error_code error;
        // Resolves links in the folder so that the paths built below can match stored ones. If
        // that fails, the folder is used as it was given.
        const fs::path canonical = fs::canonical(presetsFolder, error);
        if (!error)
            presetsFolder = canonical.string();
    }
    while (!presetsFolder.empty() && presetsFolder.back() == '/')
        presetsFolder.pop_back();
    Database& database = mPresetDatabase.GetDatabase();
    CommittingTransaction transaction(database);
    int counter = 0;
    // Playlists name the same presets over and over: each path is looked at once.
    std::unordered_map<std::string, bool> readable;
    std::unordered_map<std::string, std::string> presetKeys;
    for (const auto& playlist : playlists)
    {
        // The playlist's key is looked up once for its items, and not at all when it has none.
        const std::string playlistKey = playlist.items.empty() ? std::string() : FindPlaylistKey(playlist.number);
        for (const auto& item : playlist.items)
        {
            // Slots written so far are committed by the destructor, and items not reached keep
            // waiting as before.
            if (mCancel)
                return;
            std::string path = item.path;
            bool placed = false;
            if (resolvePaths)
            {
                // One "/" between them, whichever side brought one.
                std::string relative = item.path;
                // "/Bass/a" and "Bass/a" both become the folder followed by "/Bass/a".
                while (!relative.empty() && relative.front() == '/')
                    relative.erase(0, 1);
                path = presetsFolder + "/" + relative;
            }
            auto known = readable.find(path);
            if (known == readable.end())
            {
                boost::system::error_code error;
                // An error while looking counts as not found, so the item goes back to waiting.
                known = readable.emplace(path, !resolvePaths || fs::exists(path, error)).first;
            }
            if (!known->second)
            {
                PresetIndexingLog().Log(kIndexingPreset, CLog::kError, "[Playlist] Preset ", path,
                                        " not found on filesystem for playlist ", playlist.name);
            }
            else
            {
                auto preset = presetKeys.find(path);
                // The key is remembered for this call, an unsuccessful search included, so a
                // preset used in twenty slots costs one query.
                if (preset == presetKeys.end())
                    preset = presetKeys.emplace(path, FindPresetKey(path)).first;
                transaction.Begin();
                placed = WriteSlot(playlistKey, preset->second, item.slot);
                // Slots are counted whether or not the write placed something; files not found do
                // not count, as they touch no transaction.
                if (++counter == kPlaylistsPerTransaction)
                {
                    counter = 0;
                    transaction.Commit();
                }
            }
            // An item whose preset the index lacks stays in the file until its slot changes.
            const std::lock_guard<std::mutex> lock(mWaitingMutex);
            if (placed)
            {
                const auto waiting = mWaitingItems.find(playlist.number);
                if (waiting != mWaitingItems.end())
                    waiting->second.erase(item.slot);
            }
            else
            {
                // The path is kept as the file has it, not the resolved one, because the next
                // attempt puts the folder in front again.
                mWaitingItems[playlist.number][item.slot] = item.path;
            }
        }
    }
}
} // namespace Velmora::JuceVelmoraLib
