#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <map>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// One period of an oscillator shape (sine, triangle, rising saw, falling saw, square), chosen and
// shifted by the parameters named "WaveForm" and "Phase", drawn with a glowing outline and a
// translucent fill.
class WaveformDisplay : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    // Throws std::runtime_error when the id and name lists differ in length.
    WaveformDisplay(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                    const std::vector<int>& parameterIds, const std::vector<std::string>& parameterNames);
    ~WaveformDisplay() override;

    // "waveformdisplay". Throws.
    static WaveformDisplay* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                   DeclarativeUI::IParameterControllerGenerator* generator,
                                   DeclarativeUI::SmartComponentAttributes& context);

    // The n samples of a shape (none for an unknown shape).
    static std::vector<float> Samples(int shape, float phase, int n, bool centred);

    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void OnParameterChanged(int parameterId) override;

    void SetAxisColour(juce::Colour colour) { mAxisColour = colour; }
    void SetWaveColour(juce::Colour colour) { mWaveColour = colour; }
    void SetCentred(bool centred) { mCentred = centred; }
    int GetShape() const { return mShape; }
    float GetPhase() const { return mPhase; }
    bool IsCentred() const { return mCentred; }
    juce::Colour GetAxisColour() const { return mAxisColour; }
    juce::Colour GetWaveColour() const { return mWaveColour; }
    int GetReferenceHeight() const { return mReferenceHeight; }

private:
    std::map<int, std::string> mParameterNames;
    float mPhase = 0.0f;
    int mShape = 0;
    juce::Colour mAxisColour = juce::Colours::black;
    juce::Colour mWaveColour = juce::Colour(127, 0, 0);
    bool mCentred = true;
    int mReferenceHeight = 0;
};
} // namespace Velmora::JuceVelmoraLib
