#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// The rounded value box that the look gives every slider as its text box.
class FieldSliderLabel : public juce::Label
{
public:
    explicit FieldSliderLabel(const juce::String& name = {}, const juce::String& text = {});

    // The wheel over the value box must not change the value.
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void paint(juce::Graphics& g) override;

protected:
    juce::TextEditor* createEditorComponent() override;
};

// The rounded editor shown while a value box is being edited.
class FieldSliderTextEditor : public juce::TextEditor
{
public:
    explicit FieldSliderTextEditor(const juce::String& name = {});

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
};
} // namespace nrv
