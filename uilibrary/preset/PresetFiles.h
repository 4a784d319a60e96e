#pragma once

#include "uilibrary/preset/PresetData.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>

// Reading, writing and checking preset files and their ".info" side files. A file written here is
// replaced in one step (temporary file and rename), so a failed save leaves the old file as it was.
namespace Velmora::JuceVelmoraLib
{
// A preset (or its ".info" side file) holds a value for each parameter its instrument's parameter
// list names (that list is at most nrv::platform::kParameterListFileBound, each name written once
// with a number of at most 16 characters), its children's identities and its texts.
constexpr std::size_t kPresetFileBound = std::size_t{4} << 20;
// An exported bundle: the chosen presets, each stored as written; exports hold a pack or a few.
constexpr std::size_t kPresetBundleFileBound = std::size_t{32} << 20;

// <program data>/Velmora/Presets, or "preset" inside the resources folder (created) when there is
// no program-data folder.
std::string GetPresetsFolder();

// The side file of root/A/B/C/F: root/FactoryEdit/A/B/C/F.info; empty when the path is too short.
std::string GetPresetInfoPath(const std::string& presetPath);

// A name or pack that can become one path element: not empty, not "." or "..", without slashes,
// backslashes or control characters.
bool IsSafePresetPathElement(const std::string& element);

// Whether the identity's name and pack are safe path elements and, with a folder, its file path
// lies inside that folder. A refusal is logged with the identity.
bool CheckPresetPathElements(const PresetDataId& id, const std::string& folder = "");

// Writes the preset after checking that its archive reads back equal.
bool SavePresetFile(const std::string& path, const PresetData& preset);

// Reads one preset; with `fixIdentity` its name and pack follow the file's place. A factory
// preset takes its favourite flag from its side file when there is one.
bool LoadPresetFile(const std::string& path, PresetData& preset, bool fixIdentity);

// Reads only the identity (for indexing), aligned with the file's place.
bool ReadPresetData(const std::string& path, PresetDataId& id);

// Aligns name and pack with the file name and its folder's name and rewrites the file to carry
// them. Off the message thread the rewrite is posted to the message thread.
void MatchIdentityToFile(const std::string& path, PresetDataId& id);

bool SavePresetInfo(const std::string& presetPath, const PresetDataId& id);
bool LoadPresetInfo(const std::string& presetPath, PresetDataId& id);

// Marks the presets of one folder factory presets, maps their types and packs (each map once) and
// writes them below the folder that contains `folder`.
void ConvertPresetFolder(const std::string& folder, const std::map<std::string, std::string>& typeMap,
                         const std::map<std::string, std::string>& packMap);

// The old preset types and the ones they became.
const std::map<std::string, std::string>& GetPresetTypeMap();

// Fault seam: changes the archive text before it is read back for the save check, so a save the
// check refuses can be made on demand (nullptr: none).
void SetPresetSaveCheckFilterForTesting(std::function<void(std::string&)> filter);
} // namespace Velmora::JuceVelmoraLib
