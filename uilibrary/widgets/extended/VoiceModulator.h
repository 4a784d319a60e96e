#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// Lights, for a moment, the child that stands for the voice whose parameter just became 1 (a list
// of parameters, one per child), or the child a single parameter's value selects.
class VoiceModulator : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    static constexpr int kLitPeriodMs = 300;

    VoiceModulator(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                   const std::vector<int>& parameterIds, bool listMode, juce::Colour activeColour);
    ~VoiceModulator() override;

    // "voicemodulator". Throws Velmora::CException.
    static VoiceModulator* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                  DeclarativeUI::IParameterControllerGenerator* generator,
                                  DeclarativeUI::SmartComponentAttributes& context);

    void OnParameterChanged(int parameterId) override;
    void timerCallback() override;

    // List mode: lights the parameter's child when its value is exactly 1, else gives it back the
    // saved colour.
    void SelectVoice(int parameterId);

    bool IsListMode() const { return mListMode; }
    int GetLitChild() const { return mLitChild; }
    juce::Colour GetSavedColour() const { return mSavedColour; }

private:
    void Light(int index);

    juce::Colour mActiveColour;
    juce::Colour mSavedColour;
    int mFirstParamId = 0;
    int mLitChild = -1;
    bool mListMode;
    int mParameterId;
};
} // namespace Velmora::JuceVelmoraLib
