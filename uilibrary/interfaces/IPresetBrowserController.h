#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
struct PresetDataId;

// The preset database front, as the preset manager and the preset browser use it.
class IPresetBrowserController
{
public:
    virtual ~IPresetBrowserController() = default;

    // Indexes (or re-indexes) one preset file; time 0 takes the file's own. Answers the row's key.
    virtual std::int64_t AddOrUpdatePreset(const PresetDataId& id, const std::string& path, std::int64_t time,
                                           bool ownTransaction) = 0;
    // Empty when the database knows no file for that name, instrument and pack.
    virtual std::string GetPresetFilePath(const PresetDataId& id) = 0;
    virtual bool PresetNameExists(const std::string& name) = 0;
    virtual bool PackExists(const std::string& pack) = 0;
    // Selector 0 factory packs, 1 user packs, any other all packs.
    virtual std::vector<std::string> ListPacks(int selector, int mode, int instrument) = 0;
    // Instrument 20: every instrument. Ordered by name.
    virtual std::vector<PresetDataId> ListPresetsByName(int mode, int instrument) = 0;
    // An empty pack or type matches any.
    virtual std::vector<PresetDataId> ListPresetsByTypeAndPack(int mode, const std::string& pack, int scope,
                                                               const std::string& type, int instrument) = 0;
    virtual std::vector<std::string> GetTypeNames(int mode, const std::string& pack, int scope, int instrument) = 0;
    // Re-reads the filter lists and re-runs the current result query.
    virtual void UpdateFilters() = 0;
    // The identities of the current results.
    virtual std::vector<PresetDataId> GetResultPresetIds() = 0;
};
} // namespace Velmora::JuceVelmoraLib
