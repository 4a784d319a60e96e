/*
 * Gives a label's editor the label's font and colours, with the editing colours set last so that
 * they win over the copied ones.
 */
#include "app/shell/LabelEditor.h"

#include <utility>

namespace nrv
{
void DressLabelEditor(juce::Label& label, juce::TextEditor& editor)
{
    editor.applyFontToAllText(label.getLookAndFeel().getLabelFont(label));
    label.copyAllExplicitColoursTo(editor);

    const std::pair<int, int> editingColours[] = {
        {juce::Label::textWhenEditingColourId, juce::TextEditor::textColourId},
        {juce::Label::backgroundWhenEditingColourId, juce::TextEditor::backgroundColourId},
        {juce::Label::outlineWhenEditingColourId, juce::TextEditor::focusedOutlineColourId},
    };
    // Only colours set on the label itself are passed on; otherwise the editor keeps its own.
    for (const auto& [labelId, editorId] : editingColours)
        if (label.isColourSpecified(labelId))
            editor.setColour(editorId, label.findColour(labelId));
}
} // namespace nrv
