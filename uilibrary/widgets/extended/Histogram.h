#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A row of bars, one per parameter, drawn with the mouse (pencil, line, eraser, scale) and filled
// by slots with the harmonic series of the classic waveforms; restrictions lock the bars outside a
// harmonic family. A slot plays a short animation of the bars growing to their values, which
// changes only what is shown.
class Histogram : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    static constexpr int kAnimationPeriodMs = 50;

    Histogram(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
              const std::vector<int>& parameterIds, int barsCount, bool isSigned, float shift);
    ~Histogram() override;

    // "histogram". Throws Velmora::CException, and the float reader's exceptions for "shift".
    static Histogram* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                             DeclarativeUI::IParameterControllerGenerator* generator,
                             DeclarativeUI::SmartComponentAttributes& context);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void PaintComponent(juce::Graphics& g) override;
    void OnParameterChanged(int parameterId) override;
    void timerCallback() override;

    // Locks every bar outside the mode's family (1 odd, 2 even, 3 powers of two, 4 three times a
    // power of two; anything else none).
    void SetRestriction(int mode);
    bool IsLocked(int index) const;
    // Writes a bar's parameter (moved by "shift", without notice) and shows the value.
    void SetBar(int index, float value, bool respectLock);
    void SetBars(int first, int last, float value);
    void HandleMouse(float x, float y, const juce::ModifierKeys& modifiers);
    void ScaleBars(float y);

    // The slots.
    void SwitchTool(int tool) { mTool = tool; }
    void Reset();
    void Animate();
    void SineHarmonics();
    void SawtoothHarmonics();
    void TriangleHarmonics();
    void SquareHarmonics();
    void TrianglePhases();

    const std::vector<float>& GetBarValues() const { return mBarValues; }
    const std::vector<float>& GetTargetValues() const { return mTargetValues; }
    bool IsBarLocked(int index) const { return mLockBits[static_cast<std::size_t>(index)]; }
    int GetBarsCount() const { return mBarsCount; }
    bool IsSigned() const { return mIsSigned; }
    float GetShift() const { return mShift; }
    float GetBaseValue() const { return mBaseValue; }
    int GetTool() const { return mTool; }
    int GetRestriction() const { return mRestriction; }
    int GetAnimationStep() const { return mAnimationStep; }

private:
    int BarAt(float x) const;
    float HeightAt(float y) const;
    // The value slots: shown at once and written to every bar with notice.
    template <typename Value> void WriteAll(Value&& value);

    std::vector<int> mParameterIds;
    std::vector<float> mBarValues;
    std::vector<float> mDragBase;
    std::vector<bool> mLockBits;
    int mBarsCount;
    bool mIsSigned;
    float mShift;
    bool mPressed = false;
    bool mDragged = false;
    int mPressBar = -1;
    int mCurrentBar = -1;
    float mPressValue = 0.0f;
    float mCurrentValue = 0.0f;
    float mLastY = 0.0f;
    int mTool = 0;
    int mRestriction = 0;
    float mBaseValue;
    std::vector<float> mTargetValues;
    int mAnimationStep = 0;
    DeclarativeUI::LazySignal<> mAnimationTriggered;
};
} // namespace Velmora::JuceVelmoraLib
