#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <array>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// The layout and look of an equaliser display as its element gives them.
struct ParamEQAttributes
{
    juce::Colour colour;
    int pointSize = 10;
    int minFreq = 12;
    int maxFreq = 20000;
    int dbLines = 2;
    int freqLines = 11;
    std::array<int, 4> bandMin{-1, -1, -1, -1};
    std::array<int, 4> bandMax{-1, -1, -1, -1};
    bool drawGrid = true;
    bool drawGlow = false;
    std::string pinImage;
};

// The magnitude response of a four-band equaliser (low shelf, two peaks, high shelf) whose settings
// are fourteen parameters, with one handle per band: a drag sets the band's frequency and gain,
// a right-button drag the Q of the peaks. The curve is computed on a parameter change or a resize,
// never while painting.
class ParamEQ : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    static constexpr int kParameterCount = 14;

    ParamEQ(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
            const std::vector<int>& parameterIds, const ParamEQAttributes& attributes);
    ~ParamEQ() override;

    // "param-eq". Throws Velmora::CException.
    static ParamEQ* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                           DeclarativeUI::IParameterControllerGenerator* generator,
                           DeclarativeUI::SmartComponentAttributes& context);
    // Reads the element's attributes (then its style's) and refuses values the layout cannot use.
    // Throws Velmora::CException.
    static ParamEQAttributes GetParamEQAttribute(const DeclarativeUI::XmlNode* element,
                                                 DeclarativeUI::SmartComponentAttributes& context);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;
    void OnParameterChanged(int parameterId) override;

    // Band 1 … 4: reads its values and the four enable flags, then recomputes every band.
    void ReadBand(int band);
    void ComputeCoefficients();
    // The product of the enabled bands' magnitudes at a frequency in Hz; 1 with none enabled.
    double GetMagnitude(double frequency) const;
    void BuildCurve();

    // A normalised frequency to Hz within the display range.
    float NormToFrequency(float value) const;
    // A band's normalised frequency to Hz, within the band's own range when it has one.
    float BandFrequency(int band, float value) const;
    int FrequencyToX(double frequency) const;
    int BandToX(int band) const;
    float XToBandNorm(float x, int band) const;
    // The curve's y of a dB value (±40 dB visible).
    float DbToY(double dB) const;
    // The band whose handle is nearest within reach, else -1.
    int HitTestHandles(float x, float y) const;
    void ApplyBandValues(int band, float frequency, float value, bool rightButton);

    // 1000 → "1K", 12761 → "12.7K", -13.33 → "-13.4".
    static std::string FormatFrequency(float value);
    static float GainFromTable(float value);
    static float QFromTable(float value);

    const juce::Path& GetCurvePath() const { return mCurvePath; }
    const juce::Path& GetFillPath() const { return mFillPath; }
    int GetSelectedBand() const { return mSelectedBand; }
    int GetLeftMargin() const { return mLeftMargin; }
    int GetBottomMargin() const { return mBottomMargin; }
    int GetTopInset() const { return mTopInset; }
    int GetRightInset() const { return mRightInset; }
    int GetPinHeight() const { return mPinHeight; }
    float GetBandGain(int band) const { return mBandGain[static_cast<std::size_t>(band - 1)]; }
    bool IsBandEnabled(int band) const { return mBandEnabled[static_cast<std::size_t>(band - 1)] != 0; }
    // The centre of a band's handle as the hit test sees it.
    juce::Point<float> HandleCentre(int band) const;
    // A band's b0, b1, b2, a1 and a2.
    std::array<double, 5> GetCoefficients(int band) const;
    // The parameter id of a band's frequency, gain or Q (-1 for the shelves' Q).
    int FrequencyId(int band) const;
    int GainId(int band) const;
    int QId(int band) const;

private:
    float PlotHeight() const;
    float PlotWidth() const;
    double Decades() const;
    double XToFrequency(double x) const;
    float GainAt(float y) const;
    void DrawFrequencyGrid(juce::Graphics& g);
    void DrawDbGrid(juce::Graphics& g);
    void DrawHandles(juce::Graphics& g);
    void SmoothCurve();
    float ReadValue(std::size_t index);
    // The band's parameters a drag edits.
    std::vector<int> EditedIds(int band) const;

    std::vector<int> mParameterIds;
    std::array<float, 4> mBandFrequency{};
    std::array<float, 4> mBandGain{};
    std::array<float, 2> mBandQ{};
    std::array<int, 4> mBandEnabled{};
    std::array<double, 4> mB0{};
    std::array<double, 4> mB1{};
    std::array<double, 4> mB2{};
    std::array<double, 4> mA1{};
    std::array<double, 4> mA2{};
    float mQAtPress = 0.0f;
    juce::Colour mColour;
    juce::Colour mGridColour;
    juce::Path mCurvePath;
    juce::Path mFillPath;
    int mSelectedBand = -1;
    int mPointSize;
    int mDbLines;
    int mFreqLines;
    int mDbRange = 40;
    int mLeftMargin;
    int mBottomMargin;
    int mRightInset;
    int mTopInset;
    int mMaxFreq;
    int mMinFreq;
    bool mDrawGrid;
    bool mDrawGlow;
    std::array<int, 4> mBandMin;
    std::array<int, 4> mBandMax;
    int mReferenceHeight = 0;
    int mPinHeight = 0;
    bool mHasPin = false;
    // The curve's y values, kept to avoid an allocation per rebuild.
    std::vector<float> mCurveY;
    std::vector<float> mRawY;
};
} // namespace Velmora::JuceVelmoraLib
