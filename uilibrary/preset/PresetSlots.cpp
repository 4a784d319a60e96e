/*
 * Edits presets in memory so that one can be put inside a slot of a multi-host preset, taken out
 * again or cleared from it. A slot's data lives in two places that must change together: its
 * identity in children, with its own children at the same index of grandchildren, and its entries
 * in values and texts, told apart by a key prefix. Slots count from 1 and slot 0 means the preset
 * itself, so slot n is children[n - 1]. The methods that can refuse check first, log the reason
 * and return false before changing anything.
 */
#include "uilibrary/preset/PresetData.h"

#include "app/core/Log.h"
#include "uilibrary/preset/InstrumentTable.h"

#include <iterator>
#include <utility>

namespace Velmora::JuceVelmoraLib
{
namespace
{
CLog& PresetSlotsLog()
{
    return *CSingleton<CLog>::GetInstance();
}

// Both the highest slot LoadPresetOnSlot accepts and the number of children it creates.
constexpr int kMultiHostSlots = 2;

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Keeps the entries under `from`, renamed to begin with `to` instead.
template <class Value>
void RenamePrefixed(std::map<std::string, Value>& map, const std::string& from, const std::string& to)
{
    // Map keys are const, so renaming needs a second map. Entries outside `from` are lost with the
    // old one; swapping one prefix for another keeps distinct keys distinct, so emplace rejects
    // none of the rest.
    std::map<std::string, Value> kept;
    for (auto& [key, value] : map)
        if (StartsWith(key, from))
            kept.emplace(to + key.substr(from.size()), std::move(value));
    map = std::move(kept);
}

template <class Value> void ErasePrefixed(std::map<std::string, Value>& map, const std::string& prefix)
{
    for (auto entry = map.begin(); entry != map.end();)
        entry = StartsWith(entry->first, prefix) ? map.erase(entry) : std::next(entry);
}

template <class Value> void PrefixAll(std::map<std::string, Value>& map, const std::string& prefix)
{
    std::map<std::string, Value> renamed;
    for (auto& [key, value] : map)
        renamed.emplace(prefix + key, std::move(value));
    map = std::move(renamed);
}
} // namespace

// The closing underscore keeps "_Slot1_" from also matching keys that begin with "_Slot10_".
std::string GetSlotPrefix(int slot)
{
    return slot == 0 ? std::string() : "_Slot" + std::to_string(slot) + "_";
}

// Part numbers count from 1 here. An instrument without a case gives an empty text, on which
// MoveSlotKeys refuses to work.
std::string GetPartPrefix(int part, int instrument)
{
    const std::string number = std::to_string(part);
    switch (instrument)
    {
    case 13:
        return "Voice" + number + "_";
    case 4:
        return "Patch" + number + "_";
    case 7:
        return "PROG" + number + "_";
    case kMultiHostInstrument:
        return "_Slot" + number + "_";
    default:
        return {};
    }
}

// The slot's preset replaces this one. For slot 2, "_Slot2_Gain" becomes "Gain", while entries
// without that prefix are dropped.
bool PresetData::ExtractSlotToSingle(int slot)
{
    if (slot <= 0)
    {
        PresetSlotsLog().Log("preset", CLog::kInfo, "Cannot convert slot 0 (Not supported) - ", ToString());
        return false;
    }
    if (id.instrument != kMultiHostInstrument)
    {
        PresetSlotsLog().Log("preset", CLog::kError, "Can convert ONLY vantel - ", ToString());
        return false;
    }
    if (id.mode == 0 && slot != 1)
    {
        PresetSlotsLog().Log("preset", CLog::kError, "Cannot convert slot ", slot,
                             " as the current slot is a Single - ", ToString());
        return false;
    }
    if (static_cast<std::size_t>(slot) > children.size())
    {
        PresetSlotsLog().Log("preset", CLog::kError, "Trying to extract slot ", slot,
                             " to single when preset only has ", children.size(), " children - ", ToString());
        return false;
    }
    const std::size_t index = static_cast<std::size_t>(slot - 1);
    // Taken out before id and children are overwritten, since the slot's identity is itself an
    // element of children.
    PresetDataId slotId = children[index];
    std::vector<PresetDataId> slotChildren =
        index < grandchildren.size() ? grandchildren[index] : std::vector<PresetDataId>();
    id = std::move(slotId);
    children = std::move(slotChildren);
    grandchildren.resize(children.size());
    const std::string prefix = GetSlotPrefix(slot);
    RenamePrefixed(values, prefix, "");
    RenamePrefixed(texts, prefix, "");
    return true;
}

// Wraps the whole preset into a slot: for slot 2 the old identity goes to children[1], its
// children to grandchildren[1], and "Gain" becomes "_Slot2_Gain". The other slot gets a default
// identity, and id itself changes only its mode and instrument.
bool PresetData::LoadPresetOnSlot(int slot, int mode)
{
    if (slot <= 0)
    {
        PresetSlotsLog().Log("preset", CLog::kInfo, "Cannot load a preset on slot 0 ", ToString());
        return false;
    }
    if (slot > kMultiHostSlots)
    {
        PresetSlotsLog().Log("preset", CLog::kError, "Cannot convert on slot bigger than 2 (vantel slots nb)",
                             ToString());
        return false;
    }
    const PresetDataId oldId = id;
    std::vector<PresetDataId> oldChildren = std::move(children);
    children.assign(kMultiHostSlots, PresetDataId());
    grandchildren.assign(kMultiHostSlots, {});
    const std::size_t index = static_cast<std::size_t>(slot - 1);
    children[index] = oldId;
    grandchildren[index] = std::move(oldChildren);
    id.mode = mode;
    id.instrument = kMultiHostInstrument;
    const std::string prefix = GetSlotPrefix(slot);
    PrefixAll(values, prefix);
    PrefixAll(texts, prefix);
    return true;
}

bool PresetData::RemoveSlot(int slot)
{
    if (slot <= 0)
    {
        PresetSlotsLog().Log("preset", CLog::kError, "This preset is a Single - cannot remove slot - ", ToString());
        return false;
    }
    if (id.instrument != kMultiHostInstrument)
    {
        PresetSlotsLog().Log("preset", CLog::kError, "Can remove slot ONLY on vantel - ", ToString());
        return false;
    }
    if (static_cast<std::size_t>(slot) > children.size())
    {
        PresetSlotsLog().Log("preset", CLog::kError, "Trying to remove slot ", slot, " when preset only has ",
                             children.size(), " children - ", ToString());
        return false;
    }
    const std::size_t index = static_cast<std::size_t>(slot - 1);
    // Reset rather than erased, so later slots keep their numbers and with them their key
    // prefixes.
    children[index] = PresetDataId();
    if (index < grandchildren.size())
        grandchildren[index].clear();
    const std::string prefix = GetSlotPrefix(slot);
    ErasePrefixed(values, prefix);
    ErasePrefixed(texts, prefix);
    return true;
}

bool PresetData::MoveSlotKeys(int sourcePart, int destinationPart)
{
    if (sourcePart == destinationPart)
    {
        PresetSlotsLog().Log("preset", CLog::kInfo, "Do not convert when src and dest are identical");
        return false;
    }
    // Parts arrive counted from 0 while prefixes count from 1: on instrument 13, moving part 0 to
    // part 2 turns "Voice1_X" into "Voice3_X".
    const std::string from = GetPartPrefix(sourcePart + 1, id.instrument);
    const std::string to = GetPartPrefix(destinationPart + 1, id.instrument);
    // An empty prefix would match every key.
    if (from.empty())
    {
        PresetSlotsLog().Log("preset", CLog::kError, "Cannot convert slot when no instrument specified - ", ToString());
        return false;
    }
    RenamePrefixed(values, from, to);
    RenamePrefixed(texts, from, to);
    return true;
}

// On a key both presets hold, the source wins; keys found only here stay. Identities and children
// are left alone.
void PresetData::MergeValues(const PresetData& source)
{
    for (const auto& [key, value] : source.values)
        values[key] = value;
    for (const auto& [key, text] : source.texts)
        texts[key] = text;
}

int PresetData::GetSlotInstrument(int slot) const
{
    if (slot == 0)
        return id.instrument;
    if (slot < 0 || static_cast<std::size_t>(slot) > children.size())
    {
        PresetSlotsLog().Log("preset", CLog::kInfo, "Cannot get instrument on slot ", slot, " - only ", children.size(),
                             " slots availables");
        return 0;
    }
    return children[static_cast<std::size_t>(slot - 1)].instrument;
}

int PresetData::GetFirstChildInstrument() const
{
    if (id.instrument != kMultiHostInstrument)
        return id.instrument;
    if (children.empty())
    {
        PresetSlotsLog().Log("preset", CLog::kError, "This preset is a Single of Vantel, it should have children - ",
                             ToString());
        return 0;
    }
    return children.front().instrument;
}
} // namespace Velmora::JuceVelmoraLib
