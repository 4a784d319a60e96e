#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/widgets/Button.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
class IMidiAssignmentManager;

// A momentary button that steps a discrete parameter through its items on each click.
class CircularButton : public Button, public DeclarativeUI::IViewControlled
{
public:
    CircularButton(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId,
                   int step);
    ~CircularButton() override;

    // "circularbutton". Throws Velmora::CException.
    static CircularButton* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                  DeclarativeUI::IParameterControllerGenerator* generator,
                                  IMidiAssignmentManager* midiAssignmentManager,
                                  DeclarativeUI::SmartComponentAttributes& context);

    // Moves the parameter `step` items on, wrapping around.
    void Advance();
    int GetStep() const { return mStep; }
    void OnParameterChanged(int) override {}

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void PaintComponent(juce::Graphics& g) override;

private:
    bool IsInAssignMode();

    int mStep;
};
} // namespace Velmora::JuceVelmoraLib
