#pragma once

#include "uilibrary/widgets/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Velmora::TorvikRodaru
{
// One row of a filter list: a toggle showing whether the row is chosen, and its name.
class FilterListBoxRow : public juce::Component
{
public:
    FilterListBoxRow();
    ~FilterListBoxRow() override;

    JuceVelmoraLib::Button& GetToggle() { return *mToggle; }
    juce::Label& GetLabel() { return mLabel; }

    void resized() override;

private:
    std::unique_ptr<JuceVelmoraLib::Button> mToggle;
    juce::Label mLabel;
};
} // namespace Velmora::TorvikRodaru
