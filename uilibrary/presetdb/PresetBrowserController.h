#pragma once

#include "uilibrary/interfaces/IPresetBrowserController.h"
#include "uilibrary/interfaces/IPresetBrowserViews.h"
#include "uilibrary/presetdb/PlaylistFile.h"
#include "uilibrary/presetdb/PresetDatabase.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace juce
{
class Component;
}

namespace Velmora::JuceVelmoraLib
{
// The preset file routines the database reaches files through. The default forwards to the
// preset framework; other routines can be put in, to follow the database's file work or to
// make it fail.
class PresetFileRoutines
{
public:
    virtual ~PresetFileRoutines() = default;
    virtual bool ReadPresetData(const std::string& path, PresetDataId& id);
    virtual bool LoadPresetFile(const std::string& path, PresetData& preset, bool fixIdentity);
    virtual bool SavePresetFile(const std::string& path, const PresetData& preset);
    virtual bool SavePresetInfo(const std::string& presetPath, const PresetDataId& id);

    // The routines every controller constructed afterwards starts with (its update at start
    // included); nullptr puts the framework's back. Not owned.
    static void SetStartingRoutinesForTesting(PresetFileRoutines* routines);
};

// One playlist as the list shows it; not filled from a row: empty name, number -1.
struct PlaylistInfo
{
    std::string name;
    std::int32_t number = -1;
    bool factory = false;
};

// One slot of a playlist; the path is empty for an empty slot.
struct PlaylistSlot
{
    std::int32_t slot = 0;
    std::string filePath;
};

// A playlist a preset is in.
struct PlaylistReference
{
    std::int32_t number = 0;
    std::string name;
};

// SQL text with "?" for every outside value, and those values in order.
struct SqlCondition
{
    std::string text;
    SqlValues values;

    bool empty() const { return text.empty(); }
};

// Appends the condition after " WHERE " when the stream is still empty, after " AND " otherwise;
// an empty condition adds nothing.
void AppendCondition(SqlCondition& stream, const SqlCondition& condition);

// The condition of a filter list's selection: its column equal to the key of any selected name,
// the keys joined by `joiner`; a characteristics list joins the characteristics a preset must all
// have. Empty when nothing selected leads to a key. Table and column names of the list must be
// plain names.
SqlCondition BuildSelectionClause(Database& database, const IPresetFilterList& list, const std::string& joiner);
// The query of the list's names under `where` (the result joins and conditions), names of the
// table aliased `alias`.
SqlCondition BuildListQuery(const IPresetFilterList& list, const SqlCondition& where, const std::string& alias);

// What the browser searches and sorts by.
struct FilterState
{
    std::string searchText;
    bool favouritesOnly = false;
    std::int32_t primaryColumn = 1;
    bool primaryDescending = false;
    std::int32_t secondaryColumn = 0;
    bool secondaryDescending = false;
    std::int32_t playlistNumber = 0;
};

// The object behind the preset browser. It owns the preset index and the update bookkeeping.
// Every outside value reaches SQLite as a bound parameter; table and column names are the code's.
class PresetBrowserController : public IPresetBrowserController, public juce::MultiTimer
{
public:
    // Timer 0 watches the update and other instances; timer 1 applies a stepped selection.
    static constexpr int kWatchTimer = 0;
    static constexpr int kSelectionTimer = 1;
    static constexpr int kRunningInterval = 100;
    static constexpr int kWatchInterval = 5000;
    static constexpr int kSelectionDelay = 1000;
    // A "1" in "DBUpdate" older than this (either way) is left by an instance that stopped.
    static constexpr std::uint64_t kUpdateMarkLifetime = 120;
    static constexpr int kPresetsPerTransaction = 31;

    // Sentinels of the list queries.
    static constexpr int kAnyInstrument = 20;
    static constexpr int kAnyMode = 2;
    static constexpr int kFactoryPacks = 0;
    static constexpr int kUserPacks = 1;
    static constexpr int kAllPacks = 2;

    // A DatabaseError of the opening passes through. With an update at start, the index is
    // brought up to date here or on a task of its own unless another instance does it.
    PresetBrowserController(const std::string& databasePath, const std::vector<std::string>& hostInstruments,
                            const std::string& currentInstrument, bool updateAtStart, bool updateInBackground);
    // Stops the timers, cancels a running update and waits for it, then writes the playlist file
    // when the index holds playlist changes the file lacks.
    ~PresetBrowserController() override;

    void timerCallback(int timerId) override;

    // ---- indexing

    // The known files: stored path to its (stored time, key).
    using KnownFiles = std::unordered_map<std::string, std::pair<std::string, std::string>>;

    // Brings the index in line with the preset files below the database's folder. Never throws;
    // always ends by announcing that no update runs.
    void UpdateDatabase(bool immediate, bool removalOnly);
    void removeMissingPresets();
    void processPresetsFiles(const std::string& folder, bool immediate, KnownFiles& knownFiles);
    void DeleteOrphans(bool ownTransaction);
    // Creates or renames the playlists and places their items. With `resolvePaths` the item paths
    // are relative to the presets folder of the playlist file. An item whose preset the index
    // lacks waits (see GetWaitingPlaylistItems).
    void LoadPlaylistsFromXml(const std::vector<PlaylistFileEntry>& playlists, bool resolvePaths);
    // The database's folder, without a trailing "/".
    std::string GetPresetRoot() const;
    // Whether the index changed since the view last refreshed.
    bool HasChanged() const { return mChanged; }
    // True while the task of a background update has not been collected.
    bool HasUpdateTask() const { return mUpdateTask.valid(); }

    // Enters the names once each; quotes in them are kept.
    void AddCharacteristics(const std::vector<std::string>& names);
    // One more committed change step of the running update ("0" when the stored count is unreadable).
    void IncrementUpdateCounter();
    // Announces that no update runs any more.
    void FinishUpdate();

    PresetDatabase& GetPresetDatabase() { return mPresetDatabase; }
    PresetDatabase& GetDatabase() { return mPresetDatabase; }
    const std::string& GetCurrentInstrumentName() const { return mCurrentInstrumentName; }
    bool UpdatesAtStart() const { return mUpdateAtStart; }
    bool UpdatesInBackground() const { return mUpdateInBackground; }

    static const std::vector<std::string>& GetBuiltInCharacteristics();

    // nullptr puts the default routines back. Not owned.
    void SetPresetFileRoutines(PresetFileRoutines* routines);
    PresetFileRoutines& GetPresetFileRoutines() { return *mFiles; }

    // ---- preset records

    // Records one preset file: its row keeps its key when the file (in any form of its path) is
    // known already. Time 0 takes the file's own time, or now for a missing file.
    std::int64_t AddOrUpdatePreset(const PresetDataId& id, const std::string& path, std::int64_t time,
                                   bool ownTransaction) override;
    // Adds a row for a new file; its pack, sound designer and type must be known (key 0 otherwise).
    virtual std::int64_t AddPreset(const PresetDataId& id, const std::string& path, std::int64_t time,
                                   bool ownTransaction);
    // Inserts the row of the (normalised) path, or updates the row already there; answers its key.
    std::int32_t WritePresetRow(const std::string& name, std::int32_t typeKey, std::uint32_t instrument,
                                std::int32_t soundDesignerKey, std::int32_t packKey, const std::string& path,
                                const std::string& comment, std::uint64_t time, const std::string& mode,
                                bool favourite);
    // Sets the time and each given column (empty texts and unset flags are left alone). The path is
    // written as passed.
    std::int32_t UpdatePresetRow(const std::string& key, const std::string& soundDesignerKey, bool favourite,
                                 const std::string& comment, std::uint64_t time, const std::string& mode,
                                 const std::string& typeKey, const std::string& packKey, const std::string& name,
                                 const std::string& path, bool setComment, bool setFavourite);
    // Makes the preset's links exactly the named characteristics. A name missing from the table,
    // or given twice, is logged and leaves the links as they were.
    std::int32_t linkPresetToCharacteristics(const std::vector<std::string>& names, const std::string& presetKey,
                                             bool ownTransaction);
    std::int32_t linkPresetToCharacteristics(const PresetDataId& id, std::int32_t presetKey, bool ownTransaction);
    // Nothing for index 0 or an empty name; an empty version is stored as "1".
    std::int32_t AddInstrument(std::uint32_t index, const std::string& name, const std::string& version);
    // Get or create; 0 for an empty name.
    std::int32_t GetPackKey(const std::string& name, bool factory);
    std::int32_t GetSoundDesignerKey(const std::string& name);
    std::int32_t GetTypeKey(const std::string& name);
    // The first column of the first row read as a decimal number; 0 when none or not a number.
    std::int32_t QuerySingleText(const std::string& sql, const SqlValues& values = {});
    // Empty when no row has that key.
    std::string GetPresetPath(const std::string& key);
    // `column` must be a column of the preset table.
    std::int32_t SetColumnForPresets(const std::vector<std::string>& keys, const std::string& column,
                                     const std::string& value);
    // Per preset: the file (or a factory preset's side file) first, then its row. A preset whose
    // file cannot be read or written is logged and keeps its old flag; the others go on.
    void SetFavorite(const std::vector<std::string>& keys, bool favourite);
    // Deletes the rows, empties the preset's playlist slots, then deletes the file.
    void RemovePreset(const std::string& key, const std::string& path);
    void RemovePresetByKey(const std::string& key);
    void RemovePresetByPath(const std::string& path);

    // Absolute and canonical (links, "." and ".." resolved); unchanged when that fails.
    static std::string NormalisePresetPath(const std::string& path);

    // ---- lookups

    virtual std::uint32_t CountPresets();
    std::string GetPresetFilePath(const PresetDataId& id) override;
    bool PresetNameExists(const std::string& name) override;
    bool PackExists(const std::string& pack) override;
    virtual PresetDataId GetPresetDataId(std::int32_t key);
    // Selector 0 factory packs, 1 user packs, any other all packs; mode 2 and instrument 20 any.
    std::vector<std::string> ListPacks(int selector, int mode, int instrument) override;
    virtual std::vector<std::string> ListTypes(int mode, int instrument);
    // `table`, `presetColumn` and `filterColumn` are names of the schema, never outside text.
    std::vector<std::string> ListNames(const std::string& table, int mode, int instrument,
                                       const std::string& presetColumn, const std::string& filterColumn,
                                       const std::string& filterValue);
    std::vector<std::string> GetPackNames(int selector);
    std::vector<PresetDataId> ListPresetsByName(int mode, int instrument) override;
    // Selector 1 user packs, 2 any pack, any other factory packs.
    std::vector<PresetDataId> ListPresetsByTypeAndPack(int mode, const std::string& pack, int selector,
                                                       const std::string& type, int instrument) override;
    std::vector<std::string> GetTypeNames(int mode, const std::string& pack, int selector, int instrument) override;
    // Appends the characteristics linked to any of the presets.
    void ReadCharacteristicNames(const std::vector<std::string>& presetKeys, std::vector<std::string>& names);
    std::string GetInstrumentNameByKey(std::int32_t key);
    std::vector<std::string> GetAllTypeNames();
    void GetAllCharacteristicNames(std::vector<std::string>& names);
    // Appends the distinct characteristics any of the presets has, by name.
    void GetPresetCharacteristics(const std::vector<std::string>& presetKeys, std::vector<std::string>& names);

    // ---- playlists (numbered 0 to 127, each of 128 slots, of the current instrument)

    static constexpr int kPlaylistSlots = 128;

    // Renames the playlist of that number, or creates it with its empty slots. Nothing for an
    // empty name or a negative number.
    virtual void AddOrRenamePlaylist(const std::string& name, std::int32_t number, bool factory);
    // Puts the preset of that (normalised) path in the slot; a path not in the index empties it.
    virtual void SetPlaylistSlot(const std::string& path, std::int32_t number, std::int32_t slot);
    virtual void DeletePlaylist(std::int32_t number);
    // Empties every slot of the playlist that holds the preset.
    virtual void RemovePresetFromPlaylist(const std::string& path, std::int32_t number);
    virtual std::vector<PlaylistInfo> GetPlaylists();
    // Of any instrument, by number.
    virtual std::vector<PlaylistReference> GetPlaylistsOfPreset(const std::string& path);
    virtual std::vector<PlaylistSlot> GetPlaylistContent(std::int32_t number);
    // Gives the playlist of that name and current number the new number.
    virtual void SetPlaylistNumber(const std::string& name, std::int32_t currentNumber, std::int32_t newNumber);
    // Every playlist of the current instrument with its filled slots, in number order: one query.
    std::vector<PlaylistFileEntry> GetPlaylistsWithItems();

    // ---- the playlist file's side of the playlists

    // Items of the playlist file whose presets are not in the index (yet): playlist number to
    // slot to the path as the file writes it. They stay in the file until their slot is changed.
    using WaitingItems = std::map<std::int32_t, std::map<std::int32_t, std::string>>;
    WaitingItems GetWaitingPlaylistItems() const;
    // Whether the last read of the file failed on a file that is there: nothing replaces it before
    // a playlist is changed, and then it is set aside first.
    bool IsPlaylistFileDamaged() const { return mPlaylistFileDamaged; }
    // Told by the file's writer: true when the file was written, false when the attempt failed.
    void PlaylistFileWritten(bool written);
    // Told by the file's writer before it reads the playlists.
    void PlaylistFileWriting() { mPlaylistsUnsaved = false; }

    // Shows the playlist's slots, empty ones included, as the results.
    virtual void ShowPlaylist(std::int32_t number);

    // ---- navigation and selection (message thread)

    const std::vector<ResultRecord>& GetResults() const { return mPresetDatabase.mResults; }
    // The row of the preset (pack, then name), the hint first; -1 when none.
    std::int32_t FindPresetIndex(const PresetDataId& preset, std::int32_t hint) const;
    std::int32_t FindCurrentPresetIndex() const;
    // No wrap-around: -1 past either end.
    std::int32_t GetNextIndex();
    std::int32_t GetPreviousIndex();
    // Throws std::out_of_range for a row outside the results (while there are any).
    void SelectResult(std::int32_t row);
    void SelectResultIfValid(std::int32_t row);
    void SetPendingPreset(const PresetDataId& id, const std::string& path, std::int32_t row);
    // Steps the highlighted row with wrap-around; it becomes current a second after the last step.
    void MoveSelection(std::int32_t offset);
    void ShowPlaylistAt(std::int32_t number);
    void SelectPlaylistSlot(std::int32_t slot);
    void StartResults();
    // Restricts the instruments list to the current instrument, or clears it.
    bool SelectCurrentInstrument(bool select);

    // Keyboard focus over the types, user packs, factory packs, characteristics and instruments
    // lists, counted as one run of entries in that order.
    std::int32_t GetFilterFocusIndex() const;
    // Focuses the first matching entry from that position (wrapping) in the direction.
    FilterEntryInfo MoveFilterFocus(std::int32_t target, bool forward);
    FilterEntryInfo MoveFilterFocusBy(std::int32_t step);
    // Toggles the focused entry and runs the results again.
    FilterEntryInfo ToggleFocusedFilterEntry();

    // The list setters throw std::runtime_error when given nothing.
    void SetInstrumentFilter(IPresetFilterList* list, juce::Component* label);
    void SetPacksFilters(IPresetFilterList* factoryPacks, IPresetFilterList* userPacks);
    void SetTypesFilter(IPresetFilterList* list);
    void SetCharacteristicsFilter(IPresetFilterList* list);
    void SetPlaylistsFilter(IPlaylistsList* list);
    void ForgetFilters();
    // A view withdraws itself before it goes away; the controller then holds no pointer to it.
    void ForgetFilterList(const IPresetFilterList* list);
    void ForgetBrowser(const IPresetBrowserView* browser);

    IPresetBrowserView* GetBrowser() const { return mBrowser; }
    IPresetFilterList* GetTypesFilter() const { return mTypes; }
    IPlaylistsList* GetPlaylistsFilter() const { return mPlaylists; }
    void SetFactoryEditing(bool on) { mFactoryEditing = on; }
    bool IsFactoryEditing() const { return mFactoryEditing; }
    bool AreFiltersAttached() const { return mFiltersAttached; }
    void SetFiltersAttached(bool attached) { mFiltersAttached = attached; }

    // ---- browser queries

    // The lists are not owned; any may be null. The characteristics list must be of that kind.
    void SetFilterLists(IPresetFilterList* factoryPacks, IPresetFilterList* userPacks, IPresetFilterList* types,
                        IPresetFilterList* characteristics, IPlaylistsList* playlists, IPresetFilterList* instruments);
    // Throws std::runtime_error when given nothing.
    void SetBrowser(IPresetBrowserView* browser);
    // The browser, when known, refreshes from a fresh query.
    void SetPlaylistMode(bool on);
    bool IsPlaylistMode() const { return mPlaylistMode; }
    const FilterState& GetFilterState() const { return mFilterState; }

    // Replaces the results with the presets the lists, the search and the favourites flag let
    // through, and tells each list which of its names still lead to presets.
    void filterPresetList(const std::string& searchText, bool favouritesOnly, std::int32_t primaryColumn,
                          bool primaryDescending, std::int32_t secondaryColumn, bool secondaryDescending);
    // Writes the characteristics join and the favourites condition into `stream`; hands back the
    // packs, types, instruments and search conditions.
    void BuildFilterWhere(const std::string& searchText, bool favouritesOnly, SqlCondition& stream, SqlCondition& packs,
                          SqlCondition& types, SqlCondition& instruments, SqlCondition& search, bool ignoreLists);
    // The result joins and every condition.
    SqlCondition GetWhereClause(const std::string& searchText, bool favouritesOnly, bool ignoreLists);
    // " ORDER BY …", or empty when the primary column sorts nothing.
    static std::string BuildOrderBy(std::int32_t primaryColumn, bool primaryDescending, std::int32_t secondaryColumn,
                                    bool secondaryDescending);
    void FillFilter(IPresetFilterList& list, const SqlCondition& query);
    // Runs the result query again with the stored filter state.
    void RefreshResults();
    // Refills every list, then runs the result query again (the playlist's in playlist mode).
    void UpdateFilters() override;
    void ClearFiltersAndFilter(const std::string& searchText, bool favouritesOnly, std::int32_t primaryColumn,
                               bool primaryDescending, std::int32_t secondaryColumn, bool secondaryDescending);
    std::vector<PresetDataId> GetResultPresetIds() override;

private:
    // The guard of an own transaction: one only when asked and no background update holds the
    // shared connection.
    std::unique_ptr<DatabaseTransaction> BeginOwnTransaction(bool asked);
    // On the update's own thread always; on the message thread while its task is not finished.
    bool BackgroundUpdateRuns() const;
    // The update's steps; a file-system error ends only the entry it concerns.
    void RunUpdate(bool immediate, bool removalOnly);
    void ApplyPendingSelection();
    void RefreshView();
    void SelectForward(std::int32_t row);
    void SelectBackward(std::int32_t row);
    bool MakeCurrent(std::int32_t row);
    std::vector<IPresetFilterList*> FocusLists() const;
    // The studio view's instrument, or 0 when it does not apply.
    int StudioInstrument() const;
    std::uint64_t SettleTime(const std::string& path, std::int64_t time) const;
    std::string FindPlaylistKey(std::int32_t number);
    // Rewrites the playlist file after a change, once the file has a location; the update's own
    // reading of the file changes nothing the file lacks.
    void SavePlaylistFile();
    // Puts the preset in the slot as SetPlaylistSlot does, without saving; true when the playlist
    // exists and the index knows the preset.
    bool WritePlaylistSlot(const std::string& path, std::int32_t number, std::int32_t slot);
    // Empty when the index lacks the (normalised) path.
    std::string FindPresetKey(const std::string& path);
    // The slot of the playlist of that key gets the preset of that key (empty: no preset).
    bool WriteSlot(const std::string& playlist, const std::string& preset, std::int32_t slot);
    // The update's part of the playlists: reads the file; the playlists of a file that was read
    // are reconciled and created in the index, their items wait for the walk.
    bool ReadPlaylistFileForUpdate();
    // Places the items still waiting whose presets the index now has.
    void PlaceWaitingPlaylistItems();
    // Places the items of the playlists given; those that cannot be placed wait.
    void PlaceFileItems(const std::vector<PlaylistFileEntry>& playlists, bool resolvePaths);
    std::vector<PresetDataId> ReadPresetList(const std::string& conditions, const SqlValues& values,
                                             const std::string& orderBy);

    // The five lists every browser view has; the instruments list may be missing.
    bool HasMandatoryLists() const;
    SqlCondition HostInstrumentCondition() const;
    void RunResultQuery(const std::string& sql, const SqlValues& values);

    PresetDatabase mPresetDatabase;
    FilterState mFilterState;
    bool mPlaylistMode = false;
    IPresetBrowserView* mBrowser = nullptr;
    IPresetFilterList* mFactoryPacks = nullptr;
    IPresetFilterList* mUserPacks = nullptr;
    IPresetFilterList* mTypes = nullptr;
    IPresetFilterList* mCharacteristics = nullptr;
    IPlaylistsList* mPlaylists = nullptr;
    IPresetFilterList* mInstruments = nullptr;
    std::string mCurrentInstrumentName;
    bool mUpdateAtStart;
    bool mUpdateInBackground;
    PresetFileRoutines* mFiles;
    bool mFiltersAttached = false;
    bool mFactoryEditing = false;
    // Touched only on the message thread.
    std::future<void> mUpdateTask;
    std::atomic<bool> mChanged{false};
    std::atomic<bool> mCancel{false};
    // The thread a background update runs on, while it runs.
    std::atomic<std::thread::id> mUpdateThread{};
    std::string mLastUpdateCounter = "0";
    // The thread reading the playlist file into the index, while it does.
    std::atomic<std::thread::id> mReconcilingThread{};
    std::atomic<bool> mPlaylistsUnsaved{false};
    std::atomic<bool> mPlaylistFileDamaged{false};
    mutable std::mutex mWaitingMutex;
    WaitingItems mWaitingItems;
};

// Installs the factory through which the preset framework creates the controller.
void RegisterPresetDatabase();

// The number a new playlist of the current instrument gets: 0 when there is none, else one above
// the highest; -1 once the highest is 127.
std::int32_t NextPlaylistIndex(PresetBrowserController& controller);
} // namespace Velmora::JuceVelmoraLib
