/*
 * Binds a text button to an item and a field and gives it toggle colours on request.
 */
#include "app/editor/FieldButton.h"

namespace nrv
{
FieldButton::FieldButton(const Item* item, const Field* field)
    : juce::TextButton()
    , FieldHolder(item, field)
{
}

void FieldButton::SetToggleColours(juce::Colour textOff, juce::Colour button, juce::Colour textOn,
                                   juce::Colour buttonOn)
{
    setColour(juce::TextButton::textColourOffId, textOff);
    setColour(juce::TextButton::buttonColourId, button);
    setColour(juce::TextButton::textColourOnId, textOn);
    setColour(juce::TextButton::buttonOnColourId, buttonOn);
    // JUCE buttons do not toggle on a click by default, so the on colours depend on this.
    setClickingTogglesState(true);
}
} // namespace nrv
