#pragma once

namespace Velmora::JuceVelmoraLib
{
// The view's preset manager, as the builder and the factories see it.
class IPresetManager
{
public:
    // The current preset and whether it was edited since it became current (defined with the
    // preset records).
    struct SPresetState;

    virtual ~IPresetManager() = default;

    // True while a preset is being applied to the parameters.
    virtual bool IsApplyingPreset() { return false; }
};
} // namespace Velmora::JuceVelmoraLib
