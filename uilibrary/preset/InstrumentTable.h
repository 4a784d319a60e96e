#pragma once

#include <string>

// The software instruments presets are made for, by index (0 none, 1 the multi host). Any index
// outside the table is unknown: empty texts, version 0, no slots.
namespace Velmora::JuceVelmoraLib
{
inline constexpr int kInstrumentCount = 20;
inline constexpr int kMultiHostInstrument = 1;

std::string GetInstrumentId(int index);
std::string GetInstrumentName(int index);
// First index with that display name; 0 when none.
int GetInstrumentIndex(const std::string& name);
int GetInstrumentVersionNumber(int index);
// The version number in decimal.
std::string GetInstrumentVersion(int index);
// The display name with its version as folders and menus show it.
std::string GetInstrumentFullName(int index);
// First index with that full name; 0 when none.
int FindInstrumentByName(const std::string& fullName);
// Slots of a multi (parts for instruments that have them).
int GetSlotCount(int index);
std::string GetMultiTypeName();
std::string GetModeName(int mode);
// Whether the instrument carries a code to check.
bool CheckInstrumentCode(int index);
} // namespace Velmora::JuceVelmoraLib
