/*
 * Builds a preset's file path and log text and defines its equality and sort order. Equality
 * covers the whole preset with a tolerance on values, whereas ordering looks at the identity
 * alone.
 */
#include "uilibrary/preset/PresetData.h"

#include "app/core/Log.h"
#include "uilibrary/preset/InstrumentTable.h"

#include <cmath>
#include <filesystem>
#include <tuple>

namespace Velmora::JuceVelmoraLib
{
std::string PresetDataId::GetFilePath(const std::string& folder) const
{
    // A pack or name that is itself an absolute path would replace what stands before it, so the
    // id has to pass CheckPresetPathElements before the path is used.
    return (std::filesystem::path(folder) / (factory ? "Factory" : "User") / pack / name).string();
}

std::string PresetDataId::ToString() const
{
    std::string tags;
    for (const auto& tag : characteristics)
        tags += (tags.empty() ? "" : ", ") + tag;
    return "p : " + name + " sd : " + soundDesigner + " pk : " + pack + " i : " + GetInstrumentName(instrument) +
           " t : " + type + " m : " + (mode != 0 ? "Multi" : "Single") + " c : [" + tags + "] (" +
           (factory ? "Factory" : "User") + ")";
}

bool PresetDataId::operator==(const PresetDataId& other) const
{
    return std::tie(name, pack, instrument, soundDesigner, type, characteristics, factory, favourite, comment,
                    timeStamp, instrumentVersion, spare1, spare2, spare3, mode) ==
           std::tie(other.name, other.pack, other.instrument, other.soundDesigner, other.type, other.characteristics,
                    other.factory, other.favourite, other.comment, other.timeStamp, other.instrumentVersion,
                    other.spare1, other.spare2, other.spare3, other.mode);
}

std::string PresetData::ToStringWithChildren() const
{
    std::string text = ToString();
    for (const auto& child : children)
        text += "\n Single - " + child.ToString();
    return text;
}

bool PresetData::operator==(const PresetData& other) const
{
    // Equal sizes let the loop below walk both maps in step without checking the second end.
    if (id != other.id || values.size() != other.values.size())
        return false;
    for (auto mine = values.begin(), theirs = other.values.begin(); mine != values.end(); ++mine, ++theirs)
    {
        // Negating the less-than makes NaN count as different, so a preset holding one does not
        // even equal itself. 0.5 and 0.500005 match, 0.5 and 0.50002 do not.
        if (mine->first != theirs->first || !(std::fabs(mine->second - theirs->second) < 0.00001f))
        {
            CSingleton<CLog>::GetInstance()->Log("preset", CLog::kInfo, "Preset are different ", mine->first, " : ",
                                                 mine->second, " =/= ", theirs->first, " : ", theirs->second);
            return false;
        }
    }
    return texts == other.texts && children == other.children && grandchildren == other.grandchildren;
}

bool PresetData::operator<(const PresetData& other) const
{
    const PresetDataId& a = id;
    const PresetDataId& b = other.id;
    // Fields are compared left to right and false sorts before true, so user presets precede
    // factory ones. Mode, the spare bytes and the values take no part, so two unequal presets can
    // rank as equivalent in a sorted container.
    return std::tie(a.factory, a.instrument, a.pack, a.soundDesigner, a.type, a.name, a.favourite, a.characteristics,
                    a.comment, a.timeStamp, a.instrumentVersion) <
           std::tie(b.factory, b.instrument, b.pack, b.soundDesigner, b.type, b.name, b.favourite, b.characteristics,
                    b.comment, b.timeStamp, b.instrumentVersion);
}
} // namespace Velmora::JuceVelmoraLib
