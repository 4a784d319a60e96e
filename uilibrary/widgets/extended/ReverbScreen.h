#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A box drawn in perspective whose size follows a room-size parameter and whose fill follows a
// second parameter. It takes no mouse input of its own.
class ReverbScreen : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    ReverbScreen(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                 const std::vector<int>& parameterIds, juce::Colour colour);
    ~ReverbScreen() override;

    // "reverb-screen". Throws Velmora::CException.
    static ReverbScreen* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                DeclarativeUI::IParameterControllerGenerator* generator,
                                DeclarativeUI::SmartComponentAttributes& context);

    void PaintComponent(juce::Graphics& g) override;
    void OnParameterChanged(int parameterId) override;

    float GetRoomSize() const { return mRoomSize; }
    float GetFill() const { return mFill; }
    juce::Colour GetColour() const { return mColour; }

private:
    std::vector<int> mParameterIds;
    float mRoomSize = 0.0f;
    float mFill = 0.0f;
    juce::Colour mColour;
};
} // namespace Velmora::JuceVelmoraLib
