#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A level meter on a decibel-like scale: a bar or the frames of a strip, falling back to zero
// after each peak or holding a peak marker that falls slowly.
class VuMeter : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    static constexpr int kTimerInterval = 40;

    struct Settings
    {
        bool mVertical = true;
        bool mGoBackToZero = true;
        int mTimeToZero = 400;
        bool mShowPeak = false;
        int mTimeShowPeak = 400;
    };

    VuMeter(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId,
            const Settings& settings);
    ~VuMeter() override;

    // "vumeter". Throws Velmora::CException.
    static VuMeter* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                           DeclarativeUI::IParameterControllerGenerator* generator,
                           DeclarativeUI::SmartComponentAttributes& context);

    // Throws Velmora::CException for a missing image or strip.
    void LoadImages(const std::string& foreground, int frames, std::string peak, int overlap);
    static float LevelToPosition(float amplitude);
    static int FrameIndex(float value, int count);

    void OnParameterChanged(int parameterId) override;
    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    float GetDisplayLevel() const { return mDisplayLevel; }
    float GetPeakLevel() const { return mPeakLevel; }
    int GetLevelFrame() const { return mLevelFrame; }
    int GetPeakFrame() const { return mPeakFrame; }
    int GetFrameCount() const { return mFrameCount; }
    std::size_t GetPeakFrameCount() const { return mPeakFrames.size(); }
    // The times of the settings, in timer steps.
    int GetDecaySteps() const { return mDecaySteps; }
    int GetHoldSteps() const { return mHoldSteps; }

private:
    struct PeakFrame
    {
        juce::Image mImage;
        float mPosition = 0.0f;
        float mSize = 0.0f;
        int mStripFrame = 0;
    };

    float CurrentPosition();
    void DrawPeak(juce::Graphics& g, float display);

    bool mVertical;
    float mDisplayLevel = 0.0f;
    float mPeakLevel = 0.0f;
    float mStepDecrement = 0.0f;
    bool mGoBackToZero;
    int mDecaySteps;
    int mCounter = 0;
    bool mShowPeak;
    int mHoldSteps;
    int mFrameCount = 0;
    int mLevelFrame = 1;
    std::vector<PeakFrame> mPeakFrames;
    int mPeakFrame = -1;
};

// N slider images side by side, each following its parameter; dragging across the row draws a
// shape by setting the parameter of the slider under the mouse to the mouse height.
class GarvineWaveDrawer : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    GarvineWaveDrawer(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                      const std::vector<int>& parameterIds, int sliderCount, const std::string& image);
    ~GarvineWaveDrawer() override;

    // "garvine-wavedrawer". Throws Velmora::CException.
    static GarvineWaveDrawer* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                     DeclarativeUI::IParameterControllerGenerator* generator,
                                     DeclarativeUI::SmartComponentAttributes& context);

    // Creates the sliders; throws Velmora::CException for a missing slider image.
    void UpdateAfterChildrenLoading() override;
    void UpdateSliderPosition(int parameterId);
    int FindSliderAt(int x, int y) const;

    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void OnParameterChanged(int parameterId) override;

    bool IsUnbound() const { return mUnbound; }
    int GetBaseX(int index) const;
    DeclarativeUI::SmartComponent* GetSlider(int index) const;
    const std::vector<int>& GetParameterList() const { return mParameterList; }

private:
    void SetFromMouse(const juce::MouseEvent& event);
    float Scale() const;

    std::vector<int> mParameterList;
    int mSliderCount;
    bool mLoaded = false;
    bool mUnbound;
    int mBaseWidth = 0;
    std::string mImageFolder;
    std::map<int, std::unique_ptr<DeclarativeUI::SmartComponent>> mSliders;
    std::map<int, int> mBaseX;
    int mGrabbed = -1;
};
} // namespace Velmora::JuceVelmoraLib
