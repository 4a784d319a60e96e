#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A read-only view of a sampled curve carried by a data parameter (floats in -1 … 1), optionally
// held in steps, with the voices' recent play positions as fading trails and the current play
// position as a fading colour along the curve. Parameters are recognised by their names.
class CurveSmallView : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    CurveSmallView(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                   const std::vector<int>& parameterIds, const std::vector<std::string>& parameterNames,
                   juce::Colour colour);
    ~CurveSmallView() override;

    // "curve-small-view". Throws Velmora::CException.
    static CurveSmallView* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                  DeclarativeUI::IParameterControllerGenerator* generator,
                                  DeclarativeUI::SmartComponentAttributes& context);

    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void OnParameterChanged(int parameterId) override;

    void UpdateQuantization();
    // False (and a log line) when the curve block is absent or holds no whole sample.
    bool CheckCurveData();
    void RebuildCurvePath();
    void UpdateRemanence();
    void UpdateTracking();
    void UpdateTrackingAges();
    // A point of -1 … 1 on both axes in pixels.
    juce::Point<int> ToScreenPoint(float x, float y) const;

    juce::Colour GetColour() const { return mColour; }
    juce::Colour GetTrailColour() const { return mTrailColour; }
    int GetSampleCount() const { return mN; }
    int GetQuantSteps() const { return mQuantSteps; }
    // The sample index shown at sample i.
    int HeldIndex(int i) const;
    int ScreenY(float value) const;
    const std::vector<float>& GetSamples() const { return mSamples; }
    const juce::Path& GetCurvePath() const { return mCurvePath; }
    const juce::Path& GetHeadDots() const { return mHeadDots; }
    const std::vector<juce::Path>& GetTrails() const { return mTrails; }
    const std::vector<int>& GetAges() const { return mAges; }
    int GetTrackDirection() const { return mTrackDirection; }
    int GetTrackPos() const { return mTrackPos; }
    bool IsActive() const { return mActive; }
    const juce::ColourGradient& GetTrackingGradient() const { return mTrackingGradient; }

protected:
    // Takes the current curve block: n, half and the age table follow its size.
    void LoadCurve();

    int mCurveId = -1;
    int mRemanenceId = -1;
    int mQuantizationId = -1;
    int mTrackingId = -1;
    int mActiveId = -1;
    juce::Colour mColour;
    juce::Colour mTrailColour;
    std::vector<float> mSamples;
    int mN = 0;
    float mHalf = 0.0f;
    int mM = 0;
    int mLoadHeight = 0;
    int mQuantSteps = 0;
    juce::Path mCurvePath;
    juce::Path mHeadDots;
    std::vector<juce::Path> mTrails;
    std::vector<int> mAges;
    int mTrackDirection = 0;
    int mTrackPos = 0;
    juce::ColourGradient mTrackingGradient;
    bool mActive = true;
};
} // namespace Velmora::JuceVelmoraLib
