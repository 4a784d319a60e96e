/*
 * Gives fixed answers to the host questions of a MIDI configuration manager: no controller counts
 * as aftertouch or pitch bend, any dimensions pass the check, and host queries are off.
 */
#pragma once

#include "app/core/Singleton.h"
#include "uilibrary/preset/MidiConfigManager.h"

namespace Velmora::JuceVelmoraLib
{
// The assignment manager of the basic builders: the configurations, with fixed host answers.
class BasicMidiAssignmentManager : public MidiConfigManager, public CSingleton<BasicMidiAssignmentManager>
{
public:
    ~BasicMidiAssignmentManager() override = default;

    bool IsAftertouchController(int) override { return false; }
    bool IsPitchBendController(int) override { return false; }
    bool CheckMidiConfigDimensions(int, int) override { return true; }
    bool IsHostQueryEnabled() override { return false; }
    int GetLearnModeParamId() override { return -1; }
    int GetAssignmentChangedParamId() override { return -1; }
    // The argument is ignored, so every parameter gets an empty display name.
    std::string GetParamDisplayName(int) override { return std::string(); }
};
} // namespace Velmora::JuceVelmoraLib
