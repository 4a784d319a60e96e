#pragma once

#include "app/librarian/record/Preset.h"

#include <vector>

namespace Velmora::JuceVelmoraLib
{
class IParameterController;
}

namespace Velmora::TorvikRodaru
{
// One entry of the librarian's parameter list: the parameter's id and its controller (not owned,
// may be null).
struct LinkedParameter
{
    int id = 0;
    JuceVelmoraLib::IParameterController* controller = nullptr;
};

// The librarian controller as the synthesizer link sees it. Called on the message thread only.
class ILinkController
{
public:
    virtual ~ILinkController() = default;

    // The normalised value of the first parameter with this id; 0 when there is none.
    virtual float GetParameterValue(int id) = 0;
    // Sets the first parameter with this id, with change notification; nothing when there is none.
    virtual void SetParameterValue(int id, float value) = 0;
    // A device exchange is running (flashes the incoming-activity indicator).
    virtual void NotifyTransferRunning() = 0;
    // The synthesizer was found (refreshes the firmware label).
    virtual void NotifyTransferEnded() = 0;
    // The librarian's parameter controllers, in the order they were added.
    virtual std::vector<LinkedParameter> GetParameterControllers() = 0;
    // The information of all 256 preset slots the connection read, bank by bank; their files and
    // data stay empty.
    virtual void ApplyDevicePresets(const std::vector<Preset>& /*presets*/) {}
};
} // namespace Velmora::TorvikRodaru
