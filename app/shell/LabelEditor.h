#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// Gives an editor that a label makes itself what juce::Label gives its own: the label's font, its
// colours, and those it sets for editing. For labels that edit with their own kind of editor.
void DressLabelEditor(juce::Label& label, juce::TextEditor& editor);
} // namespace nrv
