#pragma once

#include "uilibrary/interfaces/IPresetManager.h"
#include "uilibrary/preset/PresetData.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// Moves values between a preset and the live parameters for one manager.
class IPresetParamWrapper
{
public:
    explicit IPresetParamWrapper(IPresetManager& manager)
        : mManager(manager)
    {
    }
    virtual ~IPresetParamWrapper() = default;

    IPresetParamWrapper(const IPresetParamWrapper&) = delete;
    IPresetParamWrapper& operator=(const IPresetParamWrapper&) = delete;

    // Hooks for a host that attaches and detaches its parameters; nothing here calls them.
    virtual void AttachParameters() {}
    virtual void DetachParameters() {}
    // Before a preset is applied.
    virtual void PrepareLoad() {}
    // Before the live state is captured.
    virtual void PrepareSave() {}
    virtual void ApplyParameter(const PresetData& preset, int id) = 0;
    virtual void StoreParameter(PresetData& preset, int id) = 0;
    virtual std::string GetParameterName(int id) = 0;
    virtual int GetParameterPart(int id) = 0;
    virtual void GetParameterIds(std::vector<int>& ids, int slot) = 0;

    // A Single of the multi host applies as a whole preset, whatever the slot.
    bool ApplyPreset(const PresetData& preset, int slot);
    // The current preset with the live values.
    PresetData GetPresetData(int slot);
    std::vector<int> GetPartParameterIds(int part, int slot);
    // A default preset holding the live values of one part.
    PresetData GetPartPresetData(int part, int slot);
    // Applies the live values of one part to another.
    bool CopyPart(int sourcePart, int destinationPart, int slot);
    // Applies the stored preset `id` to one part.
    bool LoadChildPresetOnPart(const PresetDataId& id, int part, int slot);

protected:
    IPresetManager& mManager;
};
} // namespace Velmora::JuceVelmoraLib
