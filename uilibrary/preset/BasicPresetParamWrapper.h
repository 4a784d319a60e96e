#pragma once

#include "uilibrary/preset/IPresetParamWrapper.h"

namespace Velmora::JuceVelmoraLib
{
// The wrapper of the basic manager: presets meet the parameter registry by parameter name. Owned
// by its manager.
class BasicPresetParamWrapper : public IPresetParamWrapper
{
public:
    explicit BasicPresetParamWrapper(IPresetManager& manager)
        : IPresetParamWrapper(manager)
    {
    }

    // From the text values when the name is there, else from the values; without notification.
    void ApplyParameter(const PresetData& preset, int id) override;
    // A data parameter's block as text, any other's value.
    void StoreParameter(PresetData& preset, int id) override;
    std::string GetParameterName(int id) override;
    // The description's single id.
    int GetParameterPart(int id) override;
    // Every registry id, whatever the slot.
    void GetParameterIds(std::vector<int>& ids, int slot) override;
};
} // namespace Velmora::JuceVelmoraLib
