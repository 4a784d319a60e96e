#pragma once

#include "uilibrary/presetdb/PresetDatabase.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// The object behind the preset browser. It owns the preset index and the update bookkeeping.
class PresetBrowserController
{
public:
    // A DatabaseError of the opening passes through.
    PresetBrowserController(const std::string& databasePath, const std::vector<std::string>& hostInstruments,
                            const std::string& currentInstrument, bool updateAtStart, bool updateInBackground);

    // Enters the names once each; quotes in them are kept.
    void AddCharacteristics(const std::vector<std::string>& names);
    // One more committed change step of the running update ("0" when the stored count is unreadable).
    void IncrementUpdateCounter();
    // Announces that no update runs any more.
    void FinishUpdate();

    PresetDatabase& GetPresetDatabase() { return mPresetDatabase; }
    const std::string& GetCurrentInstrumentName() const { return mCurrentInstrumentName; }
    bool UpdatesAtStart() const { return mUpdateAtStart; }
    bool UpdatesInBackground() const { return mUpdateInBackground; }

    static const std::vector<std::string>& GetBuiltInCharacteristics();

private:
    PresetDatabase mPresetDatabase;
    std::string mCurrentInstrumentName;
    bool mUpdateAtStart;
    bool mUpdateInBackground;
};
} // namespace Velmora::JuceVelmoraLib
