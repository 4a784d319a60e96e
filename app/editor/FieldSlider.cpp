/*
 * Both constructors set up a rotary knob turned by vertical dragging and bind it to an item and
 * field; they differ in image source, margin and text box.
 */
#include "app/editor/FieldSlider.h"

namespace nrv
{
FieldSlider::FieldSlider(const Item* item, const Field* field, const juce::Image& strip, int frameCount, bool noteMode)
    : ImageSlider(strip, frameCount, juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow, 0, noteMode)
    , FieldHolder(item, field)
{
    // Outside note mode the text box keeps the slider's default size.
    if (noteMode)
        setTextBoxStyle(juce::Slider::TextBoxBelow, false, 34, 24);
}

FieldSlider::FieldSlider(const Item* item, const Field* field, TextEntryBoxPosition textBoxPosition, int imageNumber)
    : ImageSlider(imageNumber, juce::Slider::RotaryVerticalDrag, textBoxPosition, 8, false)
    , FieldHolder(item, field)
{
    setTextBoxStyle(textBoxPosition, false, 44, 28);
}
} // namespace nrv
