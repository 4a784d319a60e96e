/*
 * Keeps the controller table of one configuration. Access to an entry turns a controller and
 * channel into a flat index through GetIndex, and Find hands back the entry or null. The getters
 * answer null with a neutral value and the setters skip it, so a bad address that gets past the
 * assertions changes nothing. Ranges are stored as MIDI values cut to their low byte and converted
 * to and from normalized floats at the edges.
 */
#include "uilibrary/preset/MidiAssignmentConfig.h"

#include "app/core/Log.h"
#include "uilibrary/preset/MidiValues.h"

#include <cstring>

namespace Velmora::JuceVelmoraLib
{
// Controller 7 on channel 2 gives 7 + 130 x 2 = 267. The sum is done in long long so that a huge
// channel cannot overflow int before it is tested.
int MidiAssignmentConfig::GetIndex(int inMidiCC, int channel)
{
    CLog* log = CSingleton<CLog>::GetInstance();
    const char* file = LogFileBaseName(__FILE__);
    log->Assert(inMidiCC < kNbControllersPerChannel, "inMidiCC < kNbControllersPerChannel", __LINE__, file, "internal",
                "out of range CC");
    log->Assert(channel < kNbChannels, "channel < kNbChannels", __LINE__, file, "internal", "out of range channel");
    const long long result = static_cast<long long>(inMidiCC) + static_cast<long long>(kNbControllersPerChannel) * channel;
    log->Assert(result >= 0 && result < kNbAssignableControllers, "result>=0 && result<kNbAssignableControllers",
                __LINE__, file, "internal", "out of range controller index");
    // Checked whatever the assertions do: nothing is ever addressed outside the table.
    const bool inTable = inMidiCC >= 0 && inMidiCC < kNbControllersPerChannel && channel >= 0 && channel < kNbChannels;
    // The sum alone proves nothing: controller -1 on channel 1 gives 129, which is a slot of
    // channel 0, so both parts are tested separately.
    return inTable ? static_cast<int>(result) : -1;
}

const MidiAssignmentConfig::Entry* MidiAssignmentConfig::Find(int controller, int channel) const
{
    const int index = GetIndex(controller, channel);
    return index >= 0 ? &entries[static_cast<std::size_t>(index)] : nullptr;
}

MidiAssignmentConfig::Entry* MidiAssignmentConfig::Find(int controller, int channel)
{
    const int index = GetIndex(controller, channel);
    return index >= 0 ? &entries[static_cast<std::size_t>(index)] : nullptr;
}

bool MidiAssignmentConfig::IsAssigned(int controller, int channel) const
{
    const Entry* entry = Find(controller, channel);
    return entry != nullptr && entry->assigned;
}

// The flag is tested before the id because Unassign leaves the old id in the entry.
int MidiAssignmentConfig::GetParamId(int controller, int channel) const
{
    const Entry* entry = Find(controller, channel);
    return entry != nullptr && entry->assigned ? entry->parameterId : -1;
}

// The assigned flag plays no part here, so an unassigned entry reports the range still stored in
// it.
float MidiAssignmentConfig::GetMin(int controller, int channel) const
{
    const Entry* entry = Find(controller, channel);
    return entry != nullptr ? NormalizedFromMidiValue(entry->minimum) : 0.0f;
}

float MidiAssignmentConfig::GetMax(int controller, int channel) const
{
    const Entry* entry = Find(controller, channel);
    return entry != nullptr ? NormalizedFromMidiValue(entry->maximum) : 0.0f;
}

bool MidiAssignmentConfig::IsRelative(int controller, int channel) const
{
    const Entry* entry = Find(controller, channel);
    return entry != nullptr && entry->relative == 1;
}

int MidiAssignmentConfig::GetTakeover(int controller, int channel) const
{
    const Entry* entry = Find(controller, channel);
    return entry != nullptr ? entry->takeover : kTakeoverNone;
}

// Starts from the full range in absolute mode. The takeover mode is kept, so one set earlier
// carries over to the new parameter.
void MidiAssignmentConfig::Assign(int controller, int channel, int parameterId)
{
    if (Entry* entry = Find(controller, channel))
    {
        entry->assigned = true;
        entry->parameterId = parameterId;
        entry->relative = 0;
        entry->minimum = MidiValueFromNormalized(0.0f) & 0xFF;
        entry->maximum = MidiValueFromNormalized(1.0f) & 0xFF;
    }
}

void MidiAssignmentConfig::Unassign(int controller, int channel)
{
    if (Entry* entry = Find(controller, channel))
        entry->assigned = false;
}

// Works on an unassigned entry too, without assigning it; a later Assign clears the setting again.
void MidiAssignmentConfig::SetRelative(int controller, int channel, bool relative)
{
    if (Entry* entry = Find(controller, channel))
        entry->relative = relative ? 1 : 0;
}

void MidiAssignmentConfig::SetMinMax(int controller, int channel, float minimum, float maximum)
{
    if (Entry* entry = Find(controller, channel))
    {
        entry->minimum = MidiValueFromNormalized(minimum) & 0xFF;
        entry->maximum = MidiValueFromNormalized(maximum) & 0xFF;
    }
}

void MidiAssignmentConfig::SetTakeover(int controller, int channel, int mode)
{
    if (Entry* entry = Find(controller, channel))
        entry->takeover = mode;
}

void MidiAssignmentConfig::SetName(const std::string& text)
{
    // Zeroing the whole buffer first removes the tail of a longer old name and leaves the
    // terminator after a copy of at most 127 bytes.
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text.data(), std::min(text.size(), sizeof name - 1));
}

// Compares with the stored, possibly cut name, so a text longer than 127 bytes cannot match.
bool MidiAssignmentConfig::HasName(const std::string& text) const { return text == name; }
} // namespace Velmora::JuceVelmoraLib
