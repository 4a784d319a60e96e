#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A tanh transfer curve whose steepness follows a drive parameter, over a background split into
// four quadrants. It takes no mouse input of its own.
class DistortionScreen : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    DistortionScreen(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                     const std::vector<int>& parameterIds, juce::Colour background, juce::Colour curve);
    ~DistortionScreen() override;

    // "distortion-screen". Throws Velmora::CException.
    static DistortionScreen* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                    DeclarativeUI::IParameterControllerGenerator* generator,
                                    DeclarativeUI::SmartComponentAttributes& context);

    void PaintComponent(juce::Graphics& g) override;
    void OnParameterChanged(int parameterId) override;

    // The curve's steepness for a drive: 1 at 0, 6 at 1.
    static float DriveFactor(float drive);
    float GetDrive() const { return mDrive; }

private:
    void DrawTransferCurve(juce::Graphics& g);

    int mParameterId;
    float mDrive = 0.0f;
    juce::Colour mBackground;
    juce::Colour mCurve;
};
} // namespace Velmora::JuceVelmoraLib
