#pragma once

#include <array>
#include <string>

namespace Velmora::JuceVelmoraLib
{
// One MIDI configuration: a name and which parameter each of 130 controllers on 16 channels
// drives. A fixed record copied by value. Out-of-table addresses raise the range assertions and,
// when those do not throw, read as unassigned and change nothing.
struct MidiAssignmentConfig
{
    static constexpr int kNbControllersPerChannel = 130;
    static constexpr int kNbChannels = 16;
    static constexpr int kNbAssignableControllers = kNbControllersPerChannel * kNbChannels;

    enum Takeover
    {
        kTakeoverNone = 0,
        kTakeoverHook = 1,
        kTakeoverScale = 2,
        kTakeoverLegacyRelative = 3,
    };

    struct Entry
    {
        bool assigned = false;
        int parameterId = 0;
        int relative = 0;
        int minimum = 0;
        int maximum = 0;
        int takeover = kTakeoverNone;
    };

    char name[128] = {};
    std::array<Entry, kNbAssignableControllers> entries{};

    // controller + 130 x channel, after the range assertions; -1 when out of the table.
    static int GetIndex(int controller, int channel);

    bool IsAssigned(int controller, int channel) const;
    int GetParamId(int controller, int channel) const;
    float GetMin(int controller, int channel) const;
    float GetMax(int controller, int channel) const;
    bool IsRelative(int controller, int channel) const;
    int GetTakeover(int controller, int channel) const;

    void Assign(int controller, int channel, int parameterId);
    void Unassign(int controller, int channel);
    void SetRelative(int controller, int channel, bool relative);
    void SetMinMax(int controller, int channel, float minimum, float maximum);
    void SetTakeover(int controller, int channel, int mode);

    // Cut to 127 bytes.
    void SetName(const std::string& text);
    bool HasName(const std::string& text) const;
    std::string GetName() const { return name; }

private:
    const Entry* Find(int controller, int channel) const;
    Entry* Find(int controller, int channel);
};
} // namespace Velmora::JuceVelmoraLib
