#pragma once

#include "uilibrary/interfaces/IPresetManager.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// The identity and description of one preset. Valid for file operations when name and pack are
// both set.
struct PresetDataId
{
    std::string name;
    std::string pack;
    std::int32_t instrument = 0; // index into the instrument table; 1 is the multi host
    std::string soundDesigner;
    std::string type = "Unknown";
    std::vector<std::string> characteristics;
    bool factory = false;
    bool favourite = false;
    std::string comment;
    std::uint64_t timeStamp = 0; // seconds since 1970-01-01 UTC
    std::string instrumentVersion;
    // No meaning here: kept, copied, compared and archived.
    std::uint8_t spare1 = 0;
    std::uint8_t spare2 = 0;
    std::uint8_t spare3 = 0;
    std::int32_t mode = 0; // 0 Single, 1 Multi

    bool IsValid() const { return !name.empty() && !pack.empty(); }

    // folder / "Factory" or "User" / pack / name.
    std::string GetFilePath(const std::string& folder) const;

    std::string ToString() const;

    bool operator==(const PresetDataId& other) const;
    bool operator!=(const PresetDataId& other) const { return !(*this == other); }
};

// One complete preset. Values are keyed by parameter name (with a slot or part prefix in multis).
struct PresetData
{
    std::map<std::string, float> values;
    std::map<std::string, std::string> texts;
    PresetDataId id;
    std::vector<PresetDataId> children;                   // a multi's slots, slot 1 first
    std::vector<std::vector<PresetDataId>> grandchildren; // per slot, its preset's children

    std::string ToString() const { return id.ToString(); }
    std::string ToStringWithChildren() const;

    // Identities, children and texts equal, values within 0.00001; the first differing value is
    // logged.
    bool operator==(const PresetData& other) const;
    bool operator!=(const PresetData& other) const { return !(*this == other); }

    // Sorting: factory flag, instrument, pack, sound designer, type, name, favourite,
    // characteristics, comment, time stamp, instrument version.
    bool operator<(const PresetData& other) const;

    // Slots of a multi-host Multi and parts of an instrument with parts. A refused operation is
    // logged and changes nothing; slots below 1 are refused like slot 0.
    // Turns a multi-host Multi into the single preset of one slot.
    bool ExtractSlotToSingle(int slot);
    // Turns this preset into a two-slot multi-host preset carrying the old content on `slot`.
    bool LoadPresetOnSlot(int slot, int mode);
    // Empties one slot of a multi-host Multi.
    bool RemoveSlot(int slot);
    // Keeps only the values of one part (0-based), moved under the prefix of another.
    bool MoveSlotKeys(int sourcePart, int destinationPart);
    // Every value of `source` replaces or joins this preset's.
    void MergeValues(const PresetData& source);
    // Slot 0: the own instrument; 1 to the number of children: that child's; otherwise 0.
    int GetSlotInstrument(int slot) const;
    // The own instrument, or a multi-host preset's first child's.
    int GetFirstChildInstrument() const;

    // Writes the preset to its file below `folder`; false, logged, when it has no name or pack.
    bool SaveToFolder(const std::string& folder) const;
    // Removes the preset's file below `folder`; false, logged, when there is none.
    bool DeleteFromFolder(const std::string& folder) const;
};

// Empty for slot 0, otherwise "_Slot<n>_".
std::string GetSlotPrefix(int slot);
// The prefix of part n (counted from 1) for an instrument with parts; empty for the others.
std::string GetPartPrefix(int part, int instrument);

// Reads the identity of a preset archive of any stored version and stops there.
struct PresetDataParseHelper : PresetData
{
};

// The ".info" side file's content: the favourite flag of a factory preset.
struct PresetDataFactoryModified
{
    bool value = false;
};

struct IPresetManager::SPresetState
{
    PresetData preset;
    bool modified = false;
};
} // namespace Velmora::JuceVelmoraLib
