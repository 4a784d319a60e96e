#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nrv
{
// Value key text to value, ordered byte by byte as unsigned characters, kept in one sorted block:
// a description has tens of thousands of values, and a block is built, copied and freed at once
// where a tree allocates every entry. Lookups take a view, so that a key built in a buffer needs
// no string. A key must not be changed through an iterator; a value may.
class ValueMap
{
public:
    using key_type = std::string;
    using mapped_type = std::int32_t;
    using value_type = std::pair<std::string, std::int32_t>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;
    using size_type = std::size_t;

    ValueMap() = default;
    // Of a key given twice the first is kept, as a map would.
    ValueMap(std::initializer_list<value_type> entries)
    {
        mEntries.reserve(entries.size());
        for (const value_type& entry : entries)
            emplace(entry.first, entry.second);
    }

    // Takes entries that are already in strictly ascending key order.
    static ValueMap FromSorted(std::vector<value_type>&& entries)
    {
        ValueMap map;
        map.mEntries = std::move(entries);
        return map;
    }

    iterator begin() { return mEntries.begin(); }
    iterator end() { return mEntries.end(); }
    const_iterator begin() const { return mEntries.begin(); }
    const_iterator end() const { return mEntries.end(); }
    bool empty() const { return mEntries.empty(); }
    size_type size() const { return mEntries.size(); }

    iterator lower_bound(std::string_view key) { return mEntries.begin() + LowerBound(key); }
    const_iterator lower_bound(std::string_view key) const { return mEntries.begin() + LowerBound(key); }

    iterator find(std::string_view key)
    {
        const std::size_t at = LowerBound(key);
        return at < mEntries.size() && mEntries[at].first == key ? mEntries.begin() + at : mEntries.end();
    }
    const_iterator find(std::string_view key) const
    {
        const std::size_t at = LowerBound(key);
        return at < mEntries.size() && mEntries[at].first == key ? mEntries.begin() + at : mEntries.end();
    }
    size_type count(std::string_view key) const { return find(key) == end() ? 0 : 1; }

    // Throws std::out_of_range for a key that is not there.
    std::int32_t& at(std::string_view key)
    {
        const auto found = find(key);
        if (found == end())
            throw std::out_of_range("no value under key " + std::string(key));
        return found->second;
    }
    std::int32_t at(std::string_view key) const
    {
        const auto found = find(key);
        if (found == end())
            throw std::out_of_range("no value under key " + std::string(key));
        return found->second;
    }

    // Inserts 0 under a key that is not there.
    std::int32_t& operator[](std::string_view key) { return emplace(key, 0).first->second; }

    // Leaves a key that is there as it is.
    std::pair<iterator, bool> emplace(std::string_view key, std::int32_t value)
    {
        const std::size_t at = LowerBound(key);
        if (at < mEntries.size() && mEntries[at].first == key)
            return {mEntries.begin() + at, false};
        return {mEntries.insert(mEntries.begin() + at, value_type(std::string(key), value)), true};
    }

    void clear() { mEntries.clear(); }

    friend bool operator==(const ValueMap& a, const ValueMap& b) { return a.mEntries == b.mEntries; }
    friend bool operator!=(const ValueMap& a, const ValueMap& b) { return !(a == b); }

private:
    std::size_t LowerBound(std::string_view key) const
    {
        const auto found = std::lower_bound(mEntries.begin(), mEntries.end(), key,
                                            [](const value_type& entry, std::string_view wanted)
                                            { return std::string_view(entry.first) < wanted; });
        return static_cast<std::size_t>(found - mEntries.begin());
    }

    std::vector<value_type> mEntries;
};
} // namespace nrv
