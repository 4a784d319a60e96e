#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <juce_events/juce_events.h>

#include <array>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// One period of the wave that harmonics 1 to 24 make with their amplitudes (bound positions 0 to
// 23) and phases (24 to 47), summed at every column when painted. "Animate" grows the curve from
// flat to full over eleven ticks of 50 ms.
class AdditiveWaveformDisplay : public DeclarativeUI::SmartComponent,
                                public DeclarativeUI::IViewControlled,
                                public juce::Timer
{
public:
    static constexpr int kHarmonicCount = 24;
    static constexpr int kTickMilliseconds = 50;

    AdditiveWaveformDisplay(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                            const std::vector<int>& parameterIds);
    ~AdditiveWaveformDisplay() override;

    // "AdditiveWaveformDisplay". Throws Velmora::CException from the parameter reader.
    static AdditiveWaveformDisplay* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                           DeclarativeUI::IParameterControllerGenerator* generator,
                                           DeclarativeUI::SmartComponentAttributes& context);

    void Animate();
    // The stroke's thickness, (height / reference height) × 2.
    float LineThickness() const;
    // The curve's y for every column of the current size, as painted.
    std::vector<int> CurvePoints() const;

    int GetReferenceHeight() const { return mReferenceHeight; }
    float GetAnimationFactor() const { return mAnimationFactor; }
    float GetPartialValue(int position) const { return mValues[static_cast<std::size_t>(position)]; }

    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void OnParameterChanged(int parameterId) override;
    void timerCallback() override;

private:
    std::vector<int> mIds;
    std::array<float, 2 * kHarmonicCount> mValues{};
    int mReferenceHeight = 0;
    int mAnimationStep = 0;
    float mAnimationFactor = 1.0f;
};
} // namespace Velmora::JuceVelmoraLib
