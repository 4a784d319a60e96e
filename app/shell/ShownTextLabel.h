#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// A label that shows more than its text, such as a mark after a name. The look draws the shown
// text; the text itself, which the label's editor opens on and a commit reports, stays as set.
class ShownTextLabel : public juce::Label
{
public:
    using juce::Label::Label;

    virtual juce::String GetShownText() const { return getText(); }
};
} // namespace nrv
