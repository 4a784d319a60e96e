/*
 * Starts and ends the object that keeps the preset index current, and holds the helpers its update
 * and record changes lean on. Construction opens the index, enters the built-in characteristics,
 * then consults the shared "DBUpdate" mark to decide between updating at once, updating on a task,
 * or merely watching by timer. That task and the message thread share one database connection, so
 * BeginOwnTransaction asks BackgroundUpdateRuns before opening a transaction. Destruction has to
 * end the task before the playlists are written and the members go away.
 */
#include "uilibrary/presetdb/PresetBrowserController.h"

#include "basictools/NumberReaders.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/PresetFiles.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// One instance serves every controller; it has no fields, so sharing it carries no state from one
// to another.
PresetFileRoutines& DefaultFileRoutines()
{
    static PresetFileRoutines routines;
    return routines;
}

std::atomic<PresetFileRoutines*> gStartingRoutines{nullptr};
} // namespace

void PresetFileRoutines::SetStartingRoutinesForTesting(PresetFileRoutines* routines)
{
    gStartingRoutines = routines;
}

bool PresetFileRoutines::ReadPresetData(const std::string& path, PresetDataId& id)
{
    // The namespace qualifier is needed here and in the three forwarders below: an unqualified
    // call would find the member itself and recurse without end.
    return JuceVelmoraLib::ReadPresetData(path, id);
}

bool PresetFileRoutines::LoadPresetFile(const std::string& path, PresetData& preset, bool fixIdentity)
{
    return JuceVelmoraLib::LoadPresetFile(path, preset, fixIdentity);
}

bool PresetFileRoutines::SavePresetFile(const std::string& path, const PresetData& preset)
{
    return JuceVelmoraLib::SavePresetFile(path, preset);
}

bool PresetFileRoutines::SavePresetInfo(const std::string& presetPath, const PresetDataId& id)
{
    return JuceVelmoraLib::SavePresetInfo(presetPath, id);
}

PresetBrowserController::PresetBrowserController(const std::string& databasePath,
                                                 const std::vector<std::string>& hostInstruments,
                                                 const std::string& currentInstrument, bool updateAtStart,
                                                 bool updateInBackground)
    : mPresetDatabase(databasePath, hostInstruments, currentInstrument)
    , mCurrentInstrumentName(currentInstrument)
    , mUpdateAtStart(updateAtStart)
    , mUpdateInBackground(updateInBackground)
    , mFiles(gStartingRoutines != nullptr ? gStartingRoutines.load() : &DefaultFileRoutines())
{
    // Entered ahead of any update, because linking a preset to a name the table lacks leaves its
    // links as they were.
    AddCharacteristics(GetBuiltInCharacteristics());
    if (!updateAtStart)
        return;

    // Goes in as the new mark and is read after the call as the former one.
    std::string old = "1";
    std::uint64_t stamp = 0;
    const std::int32_t result = mPresetDatabase.ExchangeStatus("DBUpdate", old, stamp, true);
    const std::uint64_t now = CurrentUnixTime();
    // The distance is taken either way round, since the values are unsigned and a stamp ahead of
    // this clock would wrap. With a stamp of 1000, a time of 1090 gives 90 and the mark still
    // counts; 1121 gives 121 and the update is taken over.
    const std::uint64_t age = now > stamp ? now - stamp : stamp - now;
    if (result != 0)
    {
        startTimer(kWatchTimer, kWatchInterval);
        return;
    }
    if (old != "0" && age <= kUpdateMarkLifetime)
    {
        // Another instance marked an update within the mark's lifetime: watch it.
        startTimer(kWatchTimer, kWatchInterval);
        return;
    }
    if (!updateInBackground)
    {
        // Runs to its end inside the constructor; with no task, BackgroundUpdateRuns stays false
        // and own transactions are allowed.
        UpdateDatabase(true, false);
        return;
    }
    mUpdateTask = std::async(std::launch::async,
                             [this]
                             {
                                 mUpdateThread = std::this_thread::get_id();
                                 UpdateDatabase(false, false);
                                 // Cleared because a thread id can be reused, and a later thread
                                 // bearing it would be taken for the update.
                                 mUpdateThread = std::thread::id();
                             });
    startTimer(kWatchTimer, kRunningInterval);
}

PresetBrowserController::~PresetBrowserController()
{
    stopTimer(kWatchTimer);
    stopTimer(kSelectionTimer);
    if (mUpdateTask.valid())
    {
        // Waiting here matters although the future of std::async also blocks when destroyed: the
        // cancel flag, the thread id and the waiting items are declared after it and would already
        // be gone by then.
        mCancel = true;
        mUpdateTask.wait();
    }
    // The file holds everything else already; writing the index's playlists over it would drop
    // the items still waiting for their presets, or the readable part of a damaged file.
    if (mPlaylistsUnsaved && !GetPlaylistConfFile().empty())
        SaveToFile(*this);
}

bool PresetBrowserController::BackgroundUpdateRuns() const
{
    // Tested first so that the update's thread never touches mUpdateTask, which belongs to the
    // message thread and may still be being assigned when the task starts.
    if (mUpdateThread == std::this_thread::get_id())
        return true;
    // A zero wait only polls. A finished task that has not been collected counts as not running
    // here, though HasUpdateTask still reports it.
    return mUpdateTask.valid() && mUpdateTask.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void PresetBrowserController::SetPresetFileRoutines(PresetFileRoutines* routines)
{
    mFiles = routines != nullptr ? routines : &DefaultFileRoutines();
}

// A null answer is normal, and the caller's statements then run without a guard of their own. The
// update's own thread always gets null.
std::unique_ptr<DatabaseTransaction> PresetBrowserController::BeginOwnTransaction(bool asked)
{
    if (!asked || BackgroundUpdateRuns())
        return nullptr;
    return std::make_unique<DatabaseTransaction>(mPresetDatabase.GetDatabase());
}

// Keeps the order of the results, so entry n belongs to row n.
std::vector<PresetDataId> PresetBrowserController::GetResultPresetIds()
{
    std::vector<PresetDataId> ids;
    ids.reserve(mPresetDatabase.mResults.size());
    for (const auto& record : mPresetDatabase.mResults)
        ids.push_back(record.id);
    return ids;
}

const std::vector<std::string>& PresetBrowserController::GetBuiltInCharacteristics()
{
    static const std::vector<std::string> names = {
        "Acid",  "Aggressive", "Ambient", "Bizarre", "Bright", "Complex", "Dark",   "Digital", "Ensemble",
        "Funky", "Hard",       "Long",    "Noise",   "Quiet",  "Short",   "Simple", "Soft",    "Soundtrack"};
    return names;
}

void PresetBrowserController::AddCharacteristics(const std::vector<std::string>& names)
{
    // VALUES with no row after it is not valid SQL.
    if (names.empty())
        return;
    std::string sql = "INSERT OR IGNORE INTO Characteristics (name) VALUES ";
    SqlValues values;
    for (const auto& name : names)
    {
        // Looks at the values before this name is added, so only the first goes without a comma:
        // three names give "(?), (?), (?)".
        sql += values.empty() ? "(?)" : ", (?)";
        values.emplace_back(name);
    }
    mPresetDatabase.GetDatabase().Execute(sql, values);
}

void PresetBrowserController::IncrementUpdateCounter()
{
    std::string value;
    std::uint64_t timestamp = 0;
    if (mPresetDatabase.ReadStatus("UpdateCounter", value, timestamp) == 0)
    {
        std::string next = "0";
        std::uint64_t count = 0;
        // "41" becomes "42"; a count of 4294967295 or more starts again at "0", as unreadable text
        // does.
        if (Numbers::ReadLeadingUnsigned(value, count) && count < 0xFFFFFFFFull)
            next = std::to_string(count + 1);
        mPresetDatabase.WriteStatus("UpdateCounter", next);
    }
    Database& database = mPresetDatabase.GetDatabase();
    if (database.IsLoaded())
        database.Checkpoint(false);
}

void PresetBrowserController::FinishUpdate()
{
    // Once this is stored, the next controller to start finds "0" and updates whatever the age of
    // the stamp.
    mPresetDatabase.WriteStatus("DBUpdate", "0");
    mPresetDatabase.WriteStatus("UpdateCounter", "0");
    Database& database = mPresetDatabase.GetDatabase();
    if (database.IsLoaded())
        database.Checkpoint(false);
}

void RegisterPresetDatabase()
{
    RegisterPresetBrowserControllerFactory(
        [](const PresetBrowserControllerArgs& args) -> std::unique_ptr<IPresetBrowserController>
        {
            // The last two arguments are both bool, so swapping them would compile: first whether
            // to update at start, then whether to do so on a task.
            return std::make_unique<PresetBrowserController>(args.databasePath, args.instrumentNames,
                                                             args.currentInstrumentName, args.updateAtStart,
                                                             args.backgroundUpdate);
        });
}
} // namespace Velmora::JuceVelmoraLib
