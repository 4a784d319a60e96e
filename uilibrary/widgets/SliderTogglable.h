#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/Slider.h"

#include <memory>
#include <string>

namespace Velmora::JuceVelmoraLib
{
// A slider hidden behind a toggle button of its size: switching the button on shows the slider
// (the same press may go on to drag the value); a click without movement switches back.
class SliderTogglable : public Slider, public DeclarativeUI::ISmartComponentListener
{
public:
    // Takes the button, which must react on mouse down and have the slider's size (`width` and
    // `height`, given to the slider first). Throws Velmora::CException.
    SliderTogglable(const std::string& name, const SSliderAttributes& attributes,
                    DeclarativeUI::IParameterControllerGenerator* generator, int parameterId, Button* button, int width,
                    int height);
    ~SliderTogglable() override;

    Button& GetButton() { return *mButton; }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void PaintComponent(juce::Graphics& g) override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentMouseDown(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDragged(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentMouseEnter(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentMouseExit(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;

private:
    void ShowButtonForState();

    std::unique_ptr<Button> mButton;
    bool mClickPending = false;
};
} // namespace Velmora::JuceVelmoraLib
