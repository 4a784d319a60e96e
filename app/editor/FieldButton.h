#pragma once

#include "app/editor/FieldHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// A toggle button bound to one field: on stores 127, off stores 0 (through the field controller,
// which listens to it). Shown on for stored values above 64.
class FieldButton : public juce::TextButton, public FieldHolder
{
public:
    FieldButton(const Item* item, const Field* field);

    // The toggle look of the picture's check boxes and bit buttons: text off, button, text on,
    // button on; clicking toggles.
    void SetToggleColours(juce::Colour textOff, juce::Colour button, juce::Colour textOn, juce::Colour buttonOn);

    // The toggle state a stored value shows.
    static bool IsOnValue(int value) { return value > 64; }
};
} // namespace nrv
