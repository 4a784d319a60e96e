#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
struct MidiAssignmentConfig;
using MidiConfigList = std::vector<MidiAssignmentConfig>;

// The view's MIDI controller assignments: named configurations of 16 channels by 130
// controllers, one of them current, a fallback list, and per-controller takeover state; then the
// host's own queries. A returned configuration reference lasts until the list next changes.
class IMidiAssignmentManager
{
public:
    virtual ~IMidiAssignmentManager() = default;

    virtual void DeleteMidiConfig(const std::string& name) = 0;
    virtual void SetMidiConfig(const std::string& name, const MidiAssignmentConfig& config, MidiConfigList& list) = 0;
    virtual void SetMidiConfig(const std::string& name, const MidiAssignmentConfig& config) = 0;
    virtual bool MidiConfigExists(const std::string& name, const MidiConfigList& list) = 0;
    virtual bool MidiConfigExists(const std::string& name) = 0;
    virtual const MidiAssignmentConfig& GetMidiConfig(const std::string& name, const MidiConfigList& list) = 0;
    virtual const MidiAssignmentConfig& GetMidiConfig(const std::string& name) = 0;
    virtual std::vector<std::string> GetMidiConfigNames() = 0;
    virtual int GetMidiConfigNb() = 0;
    virtual const MidiAssignmentConfig& GetCurrentMidiConfig() = 0;
    virtual std::string GetCurrentMidiConfigName() = 0;
    virtual void SelectMidiConfig(const std::string& name) = 0;
    virtual bool SaveMIDIConfigs(const std::string& path, const std::string& name) = 0;
    // The converter turns a parameter name into its id; empty when names are not allowed.
    using ParameterNameConverter = std::function<int(const std::string& name)>;
    virtual bool LoadMIDIConfigs(const std::string& path, bool intoFallback, ParameterNameConverter converter) = 0;
    virtual bool ImportMIDIConfigs(const std::string& path) = 0;
    virtual std::string GetCurrentFallbackMidiConfigName() = 0;
    virtual void SelectFallbackMidiConfig(const std::string& name) = 0;
    virtual bool LoadFallbackMIDIConfigs(const std::string& path, ParameterNameConverter converter) = 0;
    virtual const MidiAssignmentConfig& GetCurrentFallbackMidiConfig() = 0;
    virtual bool FallbackMidiConfigExists(const std::string& name) = 0;
    virtual int FindMidiConfig(const std::string& name, const MidiConfigList& list) = 0;

    // The host's queries.
    virtual bool IsAftertouchController(int controller) = 0;
    virtual bool IsPitchBendController(int controller) = 0;
    virtual bool CheckMidiConfigDimensions(int channels, int controllersPerChannel) = 0;
    virtual bool IsHostQueryEnabled() = 0;
    virtual int GetLearnModeParamId() = 0;
    virtual int GetAssignmentChangedParamId() = 0;
    virtual std::string GetParamDisplayName(int parameterId) = 0;

    virtual bool SetMIDICCAssigned(int parameterId, int controller, int channel) = 0;
    // The first channel and controller (channels from 0, then controllers from 0) assigned to the
    // parameter; -1 and -1 when there is none.
    virtual void FindParamAssignment(int parameterId, int& controller, int& channel) = 0;
    virtual void SetRelative(bool relative, int controller, int channel) = 0;
    virtual void GetAssignmentInfo(int controller, int channel, bool useFallback, int& parameterId, float& minimum,
                                   float& maximum, bool& relative, int& takeover) = 0;
    virtual bool ApplyTakeover(int controller, int channel, int mode, float incoming, float& value) = 0;
    virtual void ResetTakeover(int controller, int channel) = 0;
    virtual void ResetAllTakeovers() = 0;
    virtual int GetControllerIndex(int controller, int channel) = 0;
};
} // namespace Velmora::JuceVelmoraLib
