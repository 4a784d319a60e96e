/*
 * Answers instrument queries from one constant table whose row position is the instrument index.
 * Queries by index go through Find, which turns an index out of range into null, and the callers
 * turn that into an empty text, 0 or false. Queries by name scan the rows and fall back to 0, the
 * empty row.
 */
#include "uilibrary/preset/InstrumentTable.h"

#include <array>

namespace Velmora::JuceVelmoraLib
{
namespace
{
struct Instrument
{
    const char* id;
    const char* name;
    int version;
};

// Keep the order: code below tests the positions 10, 13 and 19 directly. kInstrumentCount has to
// grow with the table, since a row left out at the end would hold null pointers.
constexpr std::array<Instrument, kInstrumentCount> kInstruments{{
    {"", "", 0},
    {"VMHST", "Velmora Host", 2},
    {"VMAUR", "Aurora", 3},
    {"VMBAS", "Basalt", 2},
    {"VMPAT", "Patchwork", 1},
    {"VMCIR", "Cirrus", 2},
    {"VMDRI", "Drift", 4},
    {"VMPRG", "Programma", 2},
    {"VMECH", "Echelon", 1},
    {"VMFLX", "Flux", 3},
    {"VMUTL", "Utility Rack", 1},
    {"VMGLA", "Glacier", 2},
    {"VMHAL", "Halo", 2},
    {"VMVOX", "Vox Ensemble", 3},
    {"VMIRI", "Iris", 2},
    {"VMJET", "Jetstream", 1},
    {"VMKIL", "Kiln", 2},
    {"VMLUM", "Lumen", 5},
    {"VMMER", "Meridian", 2},
    {"VMSTG", "Velmora Stage", 1},
}};

const Instrument* Find(int index)
{
    if (index < 0 || index >= kInstrumentCount)
        return nullptr;
    return &kInstruments[static_cast<std::size_t>(index)];
}
} // namespace

std::string GetInstrumentId(int index)
{
    const Instrument* instrument = Find(index);
    return instrument != nullptr ? instrument->id : "";
}

std::string GetInstrumentName(int index)
{
    const Instrument* instrument = Find(index);
    return instrument != nullptr ? instrument->name : "";
}

int GetInstrumentIndex(const std::string& name)
{
    for (int index = 0; index < kInstrumentCount; ++index)
        if (name == kInstruments[static_cast<std::size_t>(index)].name)
            return index;
    return 0;
}

int GetInstrumentVersionNumber(int index)
{
    const Instrument* instrument = Find(index);
    return instrument != nullptr ? instrument->version : 0;
}

std::string GetInstrumentVersion(int index)
{
    return std::to_string(GetInstrumentVersionNumber(index));
}

std::string GetInstrumentFullName(int index)
{
    const Instrument* instrument = Find(index);
    if (instrument == nullptr || index == 0)
        return "";
    // Version 1 is not written out: index 6 gives "Drift V4", index 4 gives "Patchwork V". The
    // multi host and index 19 go without the V, as "Velmora Host 2" and "Velmora Stage".
    const std::string version = instrument->version >= 2 ? std::to_string(instrument->version) : "";
    if (index == kMultiHostInstrument || index == 19)
        return std::string(instrument->name) + (version.empty() ? "" : " " + version);
    return std::string(instrument->name) + " V" + version;
}

int FindInstrumentByName(const std::string& fullName)
{
    // Compares complete names, so "Drift V4" finds 6 while "Drift" finds nothing and gives 0.
    for (int index = 0; index < kInstrumentCount; ++index)
        if (fullName == GetInstrumentFullName(index))
            return index;
    return 0;
}

int GetSlotCount(int index)
{
    // Vox Ensemble has twelve parts; the multi host has two slots.
    if (index == 13)
        return 12;
    return index == kMultiHostInstrument ? 2 : 0;
}

std::string GetMultiTypeName()
{
    return "MULTI";
}

std::string GetModeName(int mode)
{
    return mode == 0 ? "Single" : "Multi";
}

bool CheckInstrumentCode(int index)
{
    // Leaves out the empty row, the multi host, Utility Rack and Velmora Stage.
    return Find(index) != nullptr && index != 0 && index != kMultiHostInstrument && index != 10 && index != 19;
}
} // namespace Velmora::JuceVelmoraLib
