/*
 * Answers preset queries from memory, without a database or files on disk. Name, pack and path
 * lookups read `files`, while the list calls return `indexed` in the order of adding.
 * AddOrUpdatePreset feeds both, Know only the first.
 */
#pragma once

#include "uilibrary/interfaces/IPresetBrowserController.h"
#include "uilibrary/preset/PresetData.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace nrv::test
{
// An in-memory preset database: it knows the files it was told about.
class FakePresetBrowser : public Velmora::JuceVelmoraLib::IPresetBrowserController
{
public:
    using PresetDataId = Velmora::JuceVelmoraLib::PresetDataId;

    // Adding a known id again replaces its path but appends to `indexed` once more. The result is
    // the number of distinct ids, so adding the same preset twice returns 1 both times.
    std::int64_t AddOrUpdatePreset(const PresetDataId& id, const std::string& path, std::int64_t, bool) override
    {
        files[Key(id)] = path;
        indexed.push_back(id);
        return static_cast<std::int64_t>(files.size());
    }
    std::string GetPresetFilePath(const PresetDataId& id) override
    {
        // Using find keeps a query for an unknown id from inserting an entry; such an id gives an
        // empty path.
        const auto found = files.find(Key(id));
        return found != files.end() ? found->second : std::string();
    }
    bool PresetNameExists(const std::string& name) override
    {
        for (const auto& [key, path] : files)
            if (std::get<0>(key) == name)
                return true;
        return false;
    }
    bool PackExists(const std::string& pack) override
    {
        for (const auto& [key, path] : files)
            if (std::get<2>(key) == pack)
                return true;
        return false;
    }
    std::vector<std::string> ListPacks(int, int, int) override
    {
        // The set returns each pack once and sorted; the filter arguments have no effect.
        std::set<std::string> packs;
        for (const auto& [key, path] : files)
            packs.insert(std::get<2>(key));
        return {packs.begin(), packs.end()};
    }
    std::vector<PresetDataId> ListPresetsByName(int, int) override { return indexed; }
    std::vector<PresetDataId> ListPresetsByTypeAndPack(int, const std::string&, int, const std::string&, int) override
    {
        return indexed;
    }
    std::vector<std::string> GetTypeNames(int, const std::string&, int, int) override { return {}; }
    void UpdateFilters() override { ++filterUpdates; }
    std::vector<PresetDataId> GetResultPresetIds() override { return indexed; }

    // Registers a file without writing one.
    void Know(const std::string& name, int instrument, const std::string& pack, const std::string& path = "known")
    {
        // A preset registered here is found by name, pack and path but stays out of the preset
        // lists.
        files[{name, instrument, pack}] = path;
    }

    // The key order is name, instrument, pack, which the std::get indices above rely on.
    std::map<std::tuple<std::string, int, std::string>, std::string> files;
    std::vector<PresetDataId> indexed;
    int filterUpdates = 0;

private:
    static std::tuple<std::string, int, std::string> Key(const PresetDataId& id)
    {
        return {id.name, id.instrument, id.pack};
    }
};
} // namespace nrv::test
