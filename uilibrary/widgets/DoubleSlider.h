#pragma once

#include "uilibrary/widgets/Slider.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
// One knob or fader for two parameters: the left button edits the first, the right button or a
// shift press the second until the release; a double click resets both.
class DoubleSlider : public Slider
{
public:
    DoubleSlider(const std::string& name, const SSliderAttributes& attributes,
                 DeclarativeUI::IParameterControllerGenerator* generator, int parameterId);

    // "double_knob" and "double_fader". Throws Velmora::CException.
    static DoubleSlider* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                DeclarativeUI::IParameterControllerGenerator* generator,
                                IMidiAssignmentManager* midiAssignmentManager,
                                DeclarativeUI::SmartComponentAttributes& context);

    // Makes the binding at `index` (0 or 1) the edited one. Throws Velmora::CException when a
    // discrete value offset meets a continuous parameter.
    void SelectParameter(int index);
    // Throws that refusal for the parameter of `controller`.
    void CheckDiscreteValueOffset(IParameterController* controller) const;

    float GetDragSensitivity(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void PaintComponent(juce::Graphics& g) override;

private:
    // SelectParameter for the mouse handlers: a refusal is logged, never thrown.
    void Select(int index);
};
} // namespace Velmora::JuceVelmoraLib
