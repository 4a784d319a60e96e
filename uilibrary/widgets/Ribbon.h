#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
// A spring-loaded strip like a pitch ribbon: a drag moves the parameter around 0.5 from the press
// point, the release returns it to 0.5, and the cursor image shows for a second after a change.
class Ribbon : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    Ribbon(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId);
    ~Ribbon() override;

    // "ribbon". Throws Velmora::CException.
    static Ribbon* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                          DeclarativeUI::IParameterControllerGenerator* generator,
                          DeclarativeUI::SmartComponentAttributes& context);

    bool IsCursorShown() const { return mCursorShown; }
    int GetMouseDownX() const { return mMouseDownX; }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void OnParameterChanged(int parameterId) override;
    void timerCallback() override;
    void PaintComponent(juce::Graphics& g) override;

private:
    // The travel: the width the cursor image leaves.
    float Travel();
    // The press point, or the middle of the travel when there is none.
    float Centre();

    bool mCursorShown = false;
    int mMouseDownX = -1;
};
} // namespace Velmora::JuceVelmoraLib
