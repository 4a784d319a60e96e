/*
 * Draws a slider's value box and the editor that replaces its text during editing, both with the
 * same corner radius of 6 so that their shapes match. The label creates the editor on demand and
 * passes it through DressLabelEditor for its font and colours.
 */
#include "app/shell/FieldSliderLabel.h"

#include "app/shell/LabelEditor.h"
#include "app/shell/Look.h"

namespace nrv
{
FieldSliderLabel::FieldSliderLabel(const juce::String& name, const juce::String& text) : juce::Label(name, text)
{
}

void FieldSliderLabel::paint(juce::Graphics& g)
{
    const float alpha = isEnabled() ? 1.0f : 0.5f;
    const auto bounds = getLocalBounds().toFloat();

    g.setColour(findColour(juce::Label::backgroundColourId).withMultipliedAlpha(alpha));
    g.fillRoundedRectangle(bounds, 6.0f);

    // The editor lies over the label while editing, so drawing the text here too would show it
    // twice.
    if (!isBeingEdited())
    {
        auto& look = getLookAndFeel();
        const juce::Font font = look.getLabelFont(*this);
        g.setColour(findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
        g.setFont(font);
        const auto textArea = getBorderSize().subtractedFrom(getLocalBounds());
        // As many lines as fit whole: height 40 with a font height of 16 gives 2. A font taller
        // than the box still gets one line.
        Look::DrawFittedText(g, getText(), textArea, getJustificationType(),
                             juce::jmax(1, static_cast<int>(static_cast<float>(getHeight()) / font.getHeight())),
                             getMinimumHorizontalScale());
    }

    const juce::Colour outline = findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha);
    Look::DrawTwoToneBox(g, 0.0f, 0.0f, bounds.getWidth(), bounds.getHeight(), 6.0f, outline,
                         outline.withMultipliedAlpha(0.4f), true);
}

juce::TextEditor* FieldSliderLabel::createEditorComponent()
{
    // The label takes ownership of the returned editor.
    auto* editor = new FieldSliderTextEditor(getName());
    DressLabelEditor(*this, *editor);
    return editor;
}

FieldSliderTextEditor::FieldSliderTextEditor(const juce::String& name) : juce::TextEditor(name)
{
}

void FieldSliderTextEditor::paint(juce::Graphics& g)
{
    g.setColour(findColour(juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
}

// Drawn after the children, so the editor's inner text area cannot cover the outline.
void FieldSliderTextEditor::paintOverChildren(juce::Graphics& g)
{
    if (!isEnabled())
        return;
    const bool focused = hasKeyboardFocus(true) && !isReadOnly();
    Look::DrawRectOutline(g, 0.0f, 0.0f, static_cast<float>(getWidth()), static_cast<float>(getHeight()), 6.0f, 2.0f,
                          findColour(focused ? juce::TextEditor::focusedOutlineColourId
                                             : juce::TextEditor::outlineColourId));
}
} // namespace nrv
