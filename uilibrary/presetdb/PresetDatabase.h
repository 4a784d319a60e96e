#pragma once

#include "uilibrary/preset/PresetData.h"
#include "uilibrary/presetdb/Database.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// One row of the browser's results.
struct ResultRecord
{
    PresetDataId id;
    std::int32_t key = 0;
    std::string filePath;
};

// The preset index file: brings it to the current schema, registers the host's instruments and
// reads and writes the status rows through which instances sharing the file coordinate updates.
class PresetDatabase
{
public:
    // Other instances share the file at this version. A file of an older version is made anew; a
    // newer one is used as it is. The playlist indexes need no version of their own: every open
    // creates those missing.
    static constexpr std::int32_t kSchemaVersion = 8;
    static constexpr std::int32_t kBusyTimeout = 1000;

    // A DatabaseError of the opening passes through.
    PresetDatabase(const std::string& path, const std::vector<std::string>& hostInstruments,
                   const std::string& mainInstrument);

    void CreateTables();
    void DropAllTables();
    void AddInstruments(const std::vector<std::string>& hostInstruments, const std::string& mainInstrument);

    std::int32_t ReadStatus(const std::string& name, std::string& value, std::uint64_t& timestamp);
    std::int32_t WriteStatus(const std::string& name, const std::string& value);
    // Writes `value` and hands back the old one and its time; a failed read writes nothing.
    std::int32_t ExchangeStatus(const std::string& name, std::string& value, std::uint64_t& timestamp,
                                bool fullCheckpoint);

    Database& GetDatabase() { return mDatabase; }
    const std::vector<std::string>& GetHostInstrumentKeys() const { return mHostInstrumentKeys; }
    const std::string& GetMainInstrumentName() const { return mMainInstrumentName; }
    const std::string& GetDatabasePath() const { return mDatabasePath; }

    std::size_t GetRecordCount() const { return mResults.size(); }
    const std::vector<ResultRecord>& GetResults() const { return mResults; }
    std::int32_t GetPendingIndex() const { return mPendingIndex; }
    // Makes the row current when it has an instrument and a file; false otherwise.
    bool MakeCurrent(std::int32_t row);
    // Makes the pending row current (when it can be), clears it and answers it; -1 when it is
    // outside the results.
    std::int32_t TakePendingSelection();
    // Makes the row pending and answers its preset's name; empty outside the results.
    std::string SelectRecord(std::int32_t row);

    PresetDataId mCurrentPreset;
    std::int32_t mCurrentIndex = -1;
    std::int32_t mPendingIndex = -1;
    std::vector<ResultRecord> mResults;

private:
    std::uint32_t CountTables();
    void CreatePlaylistIndexes();

    std::vector<std::string> mHostInstrumentKeys;
    std::string mMainInstrumentName;

public:
    std::string mCurrentPresetPath;

private:
    Database mDatabase;
    std::string mDatabasePath;
};
} // namespace Velmora::JuceVelmoraLib
