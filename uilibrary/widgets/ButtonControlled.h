#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/ButtonTimerReset.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
class IMidiAssignmentManager;

// A button bound to a parameter: it shows whether the parameter holds its state-on value and
// writes the state-on or state-off value when the user changes it.
class ButtonControlled : public Button, public DeclarativeUI::IViewControlled
{
public:
    ButtonControlled(const std::string& name, bool toggleMode, DeclarativeUI::IParameterControllerGenerator* generator,
                     int parameterId);
    ~ButtonControlled() override;

    // "buttoncontrolled" and "icon-buttoncontrolled". Throws Velmora::CException.
    static ButtonControlled* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                    DeclarativeUI::IParameterControllerGenerator* generator,
                                    IMidiAssignmentManager* midiAssignmentManager,
                                    DeclarativeUI::SmartComponentAttributes& context);

    void SetToggleState(bool on) override;
    void OnParameterChanged(int parameterId) override;
    // Writes the value of the current state when the parameter does not hold it yet, and tells.
    void WriteParameter();
    void SetInvert(bool invert);
    bool GetInvert() const { return mInvert; }
    void SetStateOnValue(float value) { mStateOnValue = value; }
    void SetStateOffValue(float value) { mStateOffValue = value; }
    float GetStateOnValue() const { return mStateOnValue; }
    float GetStateOffValue() const { return mStateOffValue; }
    ButtonTimerReset& GetResetTimer() { return mResetTimer; }

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;

private:
    int BoundParameterId() const;
    bool IsInAssignMode();

    ButtonTimerReset mResetTimer;
    bool mInvert = false;
    float mStateOnValue = 1.0f;
    float mStateOffValue = 0.0f;
};
} // namespace Velmora::JuceVelmoraLib
