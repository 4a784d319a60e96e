#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <array>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A point moved in a square by two modulation values (x, then y shown upside down) with a trail
// that shrinks into it, over two axes rotated by the cosine and sine of the third and fourth
// parameters. It takes no mouse input of its own.
class GalaxyScreen : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    static constexpr int kTrailLength = 50;
    static constexpr int kShrinkPeriodMs = 70;

    GalaxyScreen(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                 const std::vector<int>& parameterIds, juce::Colour background, juce::Colour axis);
    ~GalaxyScreen() override;

    // "galaxy-screen". Throws Velmora::CException.
    static GalaxyScreen* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                DeclarativeUI::IParameterControllerGenerator* generator,
                                DeclarativeUI::SmartComponentAttributes& context);

    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;
    void OnParameterChanged(int parameterId) override;
    void timerCallback() override;

    // Takes the point only when both coordinates changed; restarts the shrinking in every case.
    void UpdatePosition();

    float GetX() const { return mX; }
    float GetY() const { return mY; }
    float GetCosine() const { return mCosine; }
    float GetSine() const { return mSine; }
    const std::array<float, kTrailLength>& GetTrailX() const { return mTrailX; }
    const std::array<float, kTrailLength>& GetTrailY() const { return mTrailY; }
    int GetTicksLeft() const { return mTicksLeft; }
    float GetSide() const { return mSide; }
    float GetMargin() const { return mMargin; }

private:
    void Measure();
    void ShiftTrail();
    // A line of text at the origin, translated, rotated, then moved to the centre.
    void DrawRotatedText(juce::Graphics& g, const juce::String& text, float x, float y, float angle, float centreX,
                         float centreY);

    float mX = 0.5f;
    float mY = 0.5f;
    float mCosine = 1.0f;
    float mSine = 0.0f;
    std::vector<int> mParameterIds;
    std::array<float, kTrailLength> mTrailX{};
    std::array<float, kTrailLength> mTrailY{};
    float mFreeWidth = 0.0f;
    float mMargin = 0.0f;
    float mSide = 0.0f;
    int mWidth = 0;
    int mHeight = 0;
    juce::Colour mBackground;
    juce::Colour mAxis;
    int mTicksLeft = 0;
    float mDotSize = 0.0f;
};
} // namespace Velmora::JuceVelmoraLib
