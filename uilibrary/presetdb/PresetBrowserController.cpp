#include "uilibrary/presetdb/PresetBrowserController.h"

#include <cerrno>
#include <cstdlib>

namespace Velmora::JuceVelmoraLib
{
PresetBrowserController::PresetBrowserController(const std::string& databasePath,
                                                 const std::vector<std::string>& hostInstruments,
                                                 const std::string& currentInstrument, bool updateAtStart,
                                                 bool updateInBackground)
    : mPresetDatabase(databasePath, hostInstruments, currentInstrument)
    , mCurrentInstrumentName(currentInstrument)
    , mUpdateAtStart(updateAtStart)
    , mUpdateInBackground(updateInBackground)
{
    AddCharacteristics(GetBuiltInCharacteristics());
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
    if (names.empty())
        return;
    std::string sql = "INSERT OR IGNORE INTO Characteristics (name) VALUES ";
    SqlValues values;
    for (const auto& name : names)
    {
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
        const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        if (digits)
        {
            errno = 0;
            const unsigned long long count = std::strtoull(value.c_str(), nullptr, 10);
            if (errno != ERANGE && count < 0xFFFFFFFFull)
                next = std::to_string(count + 1);
        }
        mPresetDatabase.WriteStatus("UpdateCounter", next);
    }
    Database& database = mPresetDatabase.GetDatabase();
    if (database.IsLoaded())
        database.Checkpoint(false);
}

void PresetBrowserController::FinishUpdate()
{
    mPresetDatabase.WriteStatus("DBUpdate", "0");
    mPresetDatabase.WriteStatus("UpdateCounter", "0");
    Database& database = mPresetDatabase.GetDatabase();
    if (database.IsLoaded())
        database.Checkpoint(false);
}
} // namespace Velmora::JuceVelmoraLib
