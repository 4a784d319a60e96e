/*
 * Applies or captures presets by walking a list of parameter ids and handing each one to the
 * derived wrapper's ApplyParameter or StoreParameter. Part operations narrow that list with
 * GetParameterPart and pass the values through a temporary preset.
 */
#include "uilibrary/preset/IPresetParamWrapper.h"

#include "uilibrary/preset/InstrumentTable.h"

namespace Velmora::JuceVelmoraLib
{
bool IPresetParamWrapper::ApplyPreset(const PresetData& preset, int slot)
{
    // Instrument 1 with mode 0 asks for the ids of slot 0 even when it is applied on slot 2.
    const bool wholeSingle = preset.id.instrument == kMultiHostInstrument && preset.id.mode == 0;
    std::vector<int> ids;
    GetParameterIds(ids, wholeSingle ? 0 : slot);
    for (const int id : ids)
        ApplyParameter(preset, id);
    return true;
}

PresetData IPresetParamWrapper::GetPresetData(int slot)
{
    // Starts from a copy of the current preset, so entries without a live parameter survive.
    PresetData preset = mManager.GetState().preset;
    std::vector<int> ids;
    GetParameterIds(ids, slot);
    for (const int id : ids)
        StoreParameter(preset, id);
    return preset;
}

std::vector<int> IPresetParamWrapper::GetPartParameterIds(int part, int slot)
{
    std::vector<int> ids;
    GetParameterIds(ids, slot);
    std::vector<int> partIds;
    for (const int id : ids)
        if (GetParameterPart(id) == part)
            partIds.push_back(id);
    return partIds;
}

PresetData IPresetParamWrapper::GetPartPresetData(int part, int slot)
{
    PresetData preset;
    for (const int id : GetPartParameterIds(part, slot))
        StoreParameter(preset, id);
    return preset;
}

bool IPresetParamWrapper::CopyPart(int sourcePart, int destinationPart, int slot)
{
    PresetData part = GetPartPresetData(sourcePart, slot);
    if (slot != 0)
    {
        // Gives the temporary preset the form of a multi host preset, with two children for its
        // two slots, before one slot is extracted.
        part.id.instrument = kMultiHostInstrument;
        part.children.assign(2, PresetDataId());
        part.grandchildren.assign(2, {});
        part.ExtractSlotToSingle(slot);
    }
    // Has to follow the extraction, because it overwrites the instrument set for it.
    part.id = mManager.GetCurrentPresetId();
    part.MoveSlotKeys(sourcePart, destinationPart);
    part.LoadPresetOnSlot(slot, 2);
    for (const int id : GetPartParameterIds(destinationPart, slot))
        ApplyParameter(part, id);
    return true;
}

bool IPresetParamWrapper::LoadChildPresetOnPart(const PresetDataId& id, int part, int slot)
{
    PresetData preset;
    mManager.LoadPresetById(id, preset);
    preset.MoveSlotKeys(0, part);
    preset.LoadPresetOnSlot(slot, 2);
    for (const int parameter : GetPartParameterIds(part, slot))
        ApplyParameter(preset, parameter);
    return true;
}
} // namespace Velmora::JuceVelmoraLib
