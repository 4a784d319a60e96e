/*
 * Declares the manager that owns the user's and the fallback configurations, the name selected in
 * each, and a takeover state for each controller of each channel. Callers load or store
 * configurations first and select by name afterwards, since an unknown name clears the selection.
 * Incoming controller values then go through GetAssignmentInfo and ApplyTakeover. The class does
 * no locking of its own, so calls that change the lists or the takeover table must not overlap
 * with others.
 */
#pragma once

#include "uilibrary/interfaces/IMidiAssignmentManager.h"
#include "uilibrary/preset/MidiAssignmentConfig.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A configurations file holds each configuration's assignments, at most one per controller of each
// channel (16 x 128, about 130 bytes each: some 270 KB); real ones hold a few dozen. Room for a
// dozen full configurations.
constexpr std::size_t kMidiConfigurationFileBound = std::size_t{4} << 20;

// The configurations, the current names and the takeover state; the host's queries are left to
// the host.
class MidiConfigManager : public IMidiAssignmentManager
{
public:
    MidiConfigManager();
    ~MidiConfigManager() override = default;

    void DeleteMidiConfig(const std::string& name) override;
    void SetMidiConfig(const std::string& name, const MidiAssignmentConfig& config, MidiConfigList& list) override;
    void SetMidiConfig(const std::string& name, const MidiAssignmentConfig& config) override;
    bool MidiConfigExists(const std::string& name, const MidiConfigList& list) override;
    bool MidiConfigExists(const std::string& name) override;
    // The reference points into `list` or at the empty configuration; do not keep it across a
    // change to the list.
    const MidiAssignmentConfig& GetMidiConfig(const std::string& name, const MidiConfigList& list) override;
    const MidiAssignmentConfig& GetMidiConfig(const std::string& name) override;
    std::vector<std::string> GetMidiConfigNames() override;
    int GetMidiConfigNb() override;
    const MidiAssignmentConfig& GetCurrentMidiConfig() override;
    std::string GetCurrentMidiConfigName() override;
    void SelectMidiConfig(const std::string& name) override;
    bool SaveMIDIConfigs(const std::string& path, const std::string& name) override;
    // A false result does not mean nothing changed: configurations read before the failure stay in
    // the list.
    bool LoadMIDIConfigs(const std::string& path, bool intoFallback, ParameterNameConverter converter) override;
    bool ImportMIDIConfigs(const std::string& path) override;
    std::string GetCurrentFallbackMidiConfigName() override;
    void SelectFallbackMidiConfig(const std::string& name) override;
    bool LoadFallbackMIDIConfigs(const std::string& path, ParameterNameConverter converter) override;
    const MidiAssignmentConfig& GetCurrentFallbackMidiConfig() override;
    bool FallbackMidiConfigExists(const std::string& name) override;
    int FindMidiConfig(const std::string& name, const MidiConfigList& list) override;

    bool SetMIDICCAssigned(int parameterId, int controller, int channel) override;
    void FindParamAssignment(int parameterId, int& controller, int& channel) override;
    void SetRelative(bool relative, int controller, int channel) override;
    void GetAssignmentInfo(int controller, int channel, bool useFallback, int& parameterId, float& minimum,
                           float& maximum, bool& relative, int& takeover) override;
    // `value` is both input and output, and must come back unrounded on the next call for a catch
    // to hold.
    bool ApplyTakeover(int controller, int channel, int mode, float incoming, float& value) override;
    void ResetTakeover(int controller, int channel) override;
    void ResetAllTakeovers() override;
    int GetControllerIndex(int controller, int channel) override;

private:
    // What ApplyTakeover remembers about one controller between two events.
    struct TakeoverState
    {
        // Incoming positions are not negative, so -1 marks that none has been seen since the last
        // reset.
        float lastIncoming = -1.0f;
        // The value left by the last event; a different one on the next call releases the catch.
        float lastValue = -1.0f;
        // While set, the value follows the controller directly.
        bool caught = false;
    };

    bool ReadConfigs(const std::string& path, bool intoFallback, const ParameterNameConverter& converter);

    // Returned by reference when a name is not found, so it has to stay unassigned throughout;
    // edits are made on copies.
    MidiAssignmentConfig mEmpty;
    // May name a configuration that is no longer in the list, after the last one has been deleted.
    std::string mCurrentName;
    MidiConfigList mConfigs;
    std::string mFallbackName;
    MidiConfigList mFallbackConfigs;
    // One slot per table entry, addressed by GetControllerIndex and used for both the user's and
    // the fallback assignments.
    std::array<TakeoverState, MidiAssignmentConfig::kNbAssignableControllers> mTakeover{};
};
} // namespace Velmora::JuceVelmoraLib
