/*
 * Keeps values in memory for message code that asks through the VelmoraValues interface; Set fills
 * one flat map and both lookups read it.
 */
#pragma once

#include "app/midi/VelmoraMessages.h"

#include <map>
#include <set>
#include <vector>

namespace nrv::test
{
// A value store for message tests: values under (item, parameter, sub-item ids).
class MapValues : public nrv::VelmoraValues
{
public:
    // The key is item, parameter, then the sub-item ids, so it has at least two entries, which
    // ItemIdsWithParam relies on. A second Set for the same key replaces the value.
    MapValues& Set(int item, int param, std::vector<int> subItemIds, int value)
    {
        std::vector<int> key{item, param};
        key.insert(key.end(), subItemIds.begin(), subItemIds.end());
        mValues[key] = value;
        return *this;
    }

    MapValues& Set(int item, int param, int value) { return Set(item, param, {}, value); }

    std::optional<int> Find(const nrv::ValueKey& key) const override
    {
        std::vector<int> wanted{key.itemId, key.paramId};
        wanted.insert(wanted.end(), key.subItemIds.begin(), key.subItemIds.end());
        const auto found = mValues.find(wanted);
        if (found == mValues.end())
            return std::nullopt;
        return found->second;
    }

    // The set drops duplicates and yields ascending ids.
    std::vector<int> ItemIdsWithParam(int paramId) const override
    {
        std::set<int> ids;
        for (const auto& [key, value] : mValues)
            if (key[1] == paramId)
                ids.insert(key[0]);
        return {ids.begin(), ids.end()};
    }

private:
    std::map<std::vector<int>, int> mValues;
};
} // namespace nrv::test
