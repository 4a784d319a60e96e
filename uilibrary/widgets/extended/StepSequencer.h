#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// The step count and colours of a step sequencer element.
struct StepSequencerAttributes
{
    int maxStep = 0;
    juce::Colour offColour;
    juce::Colour accentColour;
    juce::Colour currentColour;
    juce::Colour stepBackgroundColour;
    juce::Colour lengthColour;
    juce::Colour currentTextColour;
};

// The steps of a sequencer whose data lives in 3n + 2 parameters: n bipolar step values, the
// current step, n join flags, n accent flags and the length. The values are drawn with a pencil, a
// line or a centring tool; two more tools randomise or centre every step. Everything shown is read
// back from the parameters.
class StepSequencer : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    // Throws Velmora::CException for fewer than two steps or fewer than 3n + 2 parameters.
    StepSequencer(const std::string& name, const StepSequencerAttributes& attributes,
                  DeclarativeUI::IParameterControllerGenerator* generator, const std::vector<int>& parameterIds);
    ~StepSequencer() override;

    // "step-sequencer". Throws Velmora::CException.
    static StepSequencer* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                 DeclarativeUI::IParameterControllerGenerator* generator,
                                 DeclarativeUI::SmartComponentAttributes& context,
                                 IMidiAssignmentManager* midiAssignmentManager);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void PaintComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;
    void OnParameterChanged(int parameterId) override;

    // 0 pencil, 1 line, 2 centre; 3 writes random values and 4 centres every step, after which
    // the mouse does nothing until another tool is chosen.
    void SelectCurrentTool(int tool);
    void SetStepValue(int step, float value);
    void ReadParameters();
    // x from the left margin, y from the top of the step area.
    void EditStepsAt(float x, float y);

    const std::vector<float>& GetStepValues() const { return mStepValues; }
    const std::vector<int>& GetJoins() const { return mJoins; }
    const std::vector<int>& GetAccents() const { return mAccents; }
    int GetCurrentStep() const { return mCurrentStep; }
    int GetLengthIndex() const { return mLengthIndex; }
    int GetTool() const { return mTool; }
    int GetStepCount() const { return mSteps; }
    int GetLeftMargin() const { return mLeftMargin; }
    int GetStepTop() const { return mStepTop; }
    int GetHeaderHeight() const { return mHeaderHeight; }
    float GetStepWidth() const { return mStepWidth; }
    // Where step i's cell starts and its plain width (with the spare pixel it may take).
    int CellX(int step) const;
    int CellWidth(int step) const;

private:
    int SparePixel(int step) const;
    int StepAt(float x) const;
    float StepAreaHeight() const;
    float ValueAt(int id);

    std::vector<float> mStepValues;
    std::vector<int> mJoins;
    std::vector<int> mAccents;
    int mTool = 0;
    int mPressStep = 0;
    float mPressValue = 0.0f;
    int mEditStep = 0;
    float mEditValue = 0.0f;
    int mCurrentStep = 0;
    int mLengthIndex = 0;
    std::vector<int> mParameterIds;
    juce::Colour mOffColour;
    juce::Colour mAccentColour;
    juce::Colour mCurrentColour;
    juce::Colour mStepBackgroundColour;
    juce::Colour mLengthColour;
    juce::Colour mCurrentTextColour;
    int mLeftMargin = 0;
    int mStepTop = 0;
    int mHeaderHeight = 0;
    int mSteps;
    float mStepWidth = 0.0f;
    int mCurrentIndex = 0;
    int mJoinIndex = 0;
    int mAccentIndex = 0;
    int mLengthParameterIndex = 0;
};
} // namespace Velmora::JuceVelmoraLib
