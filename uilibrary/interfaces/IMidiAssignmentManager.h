#pragma once

namespace Velmora::JuceVelmoraLib
{
// The view's MIDI controller assignments, as the builder and the MIDI-assignable widgets see them.
class IMidiAssignmentManager
{
public:
    virtual ~IMidiAssignmentManager() = default;

    // True when the assignment table has exactly these dimensions.
    virtual bool CheckMidiConfigDimensions(int channels, int controllersPerChannel) = 0;
    // The first channel and controller (channels from 0, then controllers from 0) assigned to the
    // parameter; -1 and -1 when there is none.
    virtual void FindParamAssignment(int parameterId, int& controller, int& channel) = 0;
};
} // namespace Velmora::JuceVelmoraLib
