#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Velmora::JuceVelmoraLib
{
// What the cable manager's timer reads of the pointer: whether any button is down and where the
// pointer is on the screen.
struct CablePointerState
{
    bool anyButtonDown = false;
    juce::Point<float> screenPosition;
};

// Replaces the pointer the cables follow; nullptr restores JUCE's main mouse source.
using CablePointerSource = CablePointerState (*)();
void SetCablePointerSource(CablePointerSource source);
CablePointerState GetCablePointerState();
} // namespace Velmora::JuceVelmoraLib
