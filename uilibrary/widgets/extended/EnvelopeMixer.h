#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <array>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
struct EnvelopeMixerAttributes
{
    std::vector<std::string> mImagePaths;
    int mPrecision = -1;
    int mFinePrecision = -5;
    bool mComputeCoefficients = false;
    juce::Colour mLineColour = juce::Colours::transparentBlack;
    juce::Colour mHighlightLineColour = juce::Colours::transparentBlack;
};

// A path of five points in a mixing plane shown as a diamond: each point's X and Y are bound to
// their own parameters (X0, Y0 … X4, Y4), the points are pictures and the four segments between
// them lines. A point follows a drag with an adjustable precision; optionally the dragged point's
// four bilinear mixing weights are written too. Slots highlight single segments.
class EnvelopeMixer : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    static constexpr int kPoints = 5;
    static constexpr int kSegments = kPoints - 1;

    EnvelopeMixer(const std::string& name, const EnvelopeMixerAttributes& attributes,
                  DeclarativeUI::IParameterControllerGenerator* generator, const std::vector<int>& parameterIds);
    ~EnvelopeMixer() override;

    // "envelopemixer". Throws Velmora::CException.
    static EnvelopeMixer* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                 DeclarativeUI::IParameterControllerGenerator* generator,
                                 DeclarativeUI::SmartComponentAttributes& context);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void OnParameterChanged(int parameterId) override;

    // Plane values to the widget's pixels, and back.
    juce::Point<int> ValueToPixel(float x, float y) const;
    juce::Point<float> PixelToValue(float px, float py) const;
    // Selects the point (1 to 5) nearest to the plane position when near enough, and begins its edit.
    bool HitTestPoint(float x, float y);
    // Writes point k's values (and with weights, the weights of where it goes), listeners not told.
    void SetPointValues(int k, float x, float y);
    void UpdatePoint(int k);
    // Writes point k's four mixing weights from its cached values; all 0 for no point.
    void WriteWeights(int k);

    int GetSelectedPoint() const { return mSelectedPoint; }
    juce::Point<float> GetPoint(int k) const { return mPoints[static_cast<std::size_t>(k - 1)]; }
    bool IsSegmentHighlighted(int segment) const { return mHighlights[static_cast<std::size_t>(segment - 1)]; }

private:
    void DrawLines(juce::Graphics& g);
    void DrawPoint(juce::Graphics& g, int index, float x, float y, bool on);
    void WriteWeightsOf(float x, float y);
    void SetHighlight(int segment, bool on);

    std::vector<std::string> mImagePaths;
    std::vector<int> mParameterIds;
    int mCurrentPrecision;
    int mPrecision;
    int mFinePrecision;
    float mDownX = 0.0f;
    float mDownY = 0.0f;
    float mStartX = 0.0f;
    float mStartY = 0.0f;
    std::array<juce::Point<float>, kPoints> mPoints{};
    std::array<bool, kSegments> mHighlights{};
    int mSelectedPoint = -1;
    juce::Colour mLineColour;
    juce::Colour mHighlightLineColour;
    float mImageScaleX = 0.0f;
    float mImageScaleY = 0.0f;
    bool mComputeCoefficients;
};
} // namespace Velmora::JuceVelmoraLib
