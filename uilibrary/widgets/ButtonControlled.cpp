/*
 * Keeps a button and a parameter in step in both directions. A click goes to Button first, then
 * WriteParameter turns the resulting state into the on or off value and writes it through the
 * controller. The other way, OnParameterChanged turns the parameter's value into a state and sets
 * it on the plain Button, directly or through the reset timer, so that showing a value does not
 * write it back. Both directions apply mInvert, and clicks change neither state nor parameter
 * while the binding is in MIDI assign mode.
 */
#include "uilibrary/widgets/ButtonControlled.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/interfaces/ITooltipManagers.h"
#include "uilibrary/widgets/BindWidgetParameters.h"

#include <algorithm>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

using xml_tools::Text;

float Clamped(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}
} // namespace

ButtonControlled::ButtonControlled(const std::string& name, bool toggleMode,
                                   DeclarativeUI::IParameterControllerGenerator* generator, int parameterId)
    : Button(name, toggleMode)
    , IViewControlled(generator, parameterId, this)
    , mResetTimer(*this)
{
}

ButtonControlled::~ButtonControlled()
{
    // A fade may still be running, and its callback works on this button, so it ends before the
    // Button base is destroyed.
    mResetTimer.stopTimer();
}

ButtonControlled* ButtonControlled::Create(XmlNode* element, const std::string& name,
                                           DeclarativeUI::IParameterControllerGenerator* generator,
                                           IMidiAssignmentManager* midiAssignmentManager,
                                           DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    const SToggleAttributes toggle = GetToggleAttribute(element, context);
    // Held by a unique_ptr until the end, so an exception from a later step frees the
    // half-configured button; the caller owns the released pointer.
    auto button =
        std::make_unique<ButtonControlled>(name, toggle.mToggleMode, generator, parameters.mMainParameter.mParameterId);
    button->LoadToggleImages(toggle, "buttoncontrolled");
    button->ApplyToggleAttributes(toggle);
    if (std::string(element->name(), element->name_size()) == "icon-buttoncontrolled")
        button->SetIconAttributes(GetIconAttribute(element, context));
    BindWidgetParameters(element, name, context, parameters, *button);
    button->InitMidiAssignables(midiAssignmentManager, button.get());

    const XmlNode* style =
        DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    const auto value = [&](const XmlAttribute* attribute)
    { return DeclarativeUI::ReplaceAliases(Text(attribute), context.mConstants); };
    if (const XmlAttribute* invert = DeclarativeUI::GetStyledAttribute("invert", element, style))
        button->SetInvert(xml_tools::GetBoolAttribute(invert, std::string(element->name(), element->name_size())));
    if (const XmlAttribute* reset = DeclarativeUI::GetStyledAttribute("automatic-reset-ms", element, style))
        button->mResetTimer.SetResetTime(Numbers::ToInt(value(reset)));
    if (const XmlAttribute* on = DeclarativeUI::GetStyledAttribute("state-on-value", element, style))
        button->mStateOnValue = static_cast<float>(ArithmeticExpression::Evaluate(value(on), context.mVariables));
    if (const XmlAttribute* off = DeclarativeUI::GetStyledAttribute("state-off-value", element, style))
        button->mStateOffValue = static_cast<float>(ArithmeticExpression::Evaluate(value(off), context.mVariables));
    if (context.mParamTooltipManager != nullptr && parameters.mMainParameter.mShowTooltip)
        context.mParamTooltipManager->AddComponent(button.get());
    return button.release();
}

int ButtonControlled::BoundParameterId() const
{
    // A negative current index means no selection and falls back to the first bound parameter.
    return GetParamIdFromIndex(GetCurrentIndex() >= 0 ? GetCurrentIndex() : 0);
}

bool ButtonControlled::IsInAssignMode()
{
    const MidiAssignable* assignable = GetMidiAssignable(BoundParameterId());
    return assignable != nullptr && assignable->IsInAssignMode();
}

// Code that only wants to change the look must call Button::SetToggleState, as this override also
// writes the parameter. The state is set first because WriteParameter reads it.
void ButtonControlled::SetToggleState(bool on)
{
    Button::SetToggleState(on);
    WriteParameter();
}

void ButtonControlled::WriteParameter()
{
    const bool on = GetToggleState();
    float target = on ? mStateOnValue : mStateOffValue;
    if (mInvert)
        target = on ? mStateOffValue : mStateOnValue;
    const int id = BoundParameterId();
    IParameterController* controller = GetParameterController(id);
    // Writing only on a difference avoids an empty BeginChange/EndChange pair; the signal below is
    // sent either way.
    if (Clamped(controller->GetValue()) != target)
    {
        controller->BeginChange();
        SetValueAll(target, true);
        controller->EndChange();
    }
    mValueChangedWithParamId(id, on ? mStateOnValue : mStateOffValue);
}

void ButtonControlled::OnParameterChanged(int parameterId)
{
    IParameterController* controller = GetParameterController(parameterId);
    const float value = Clamped(controller->GetValue());
    bool on = value > 0.0f;
    // A discrete parameter is on only at the item that mStateOnValue falls in. With 3 items and a
    // state-on value of 0.5, the on item is int(1.5) = 1, so a value of 1.0, limited from 3 to
    // item 2, shows as off.
    if (controller->IsDiscrete())
    {
        const int count = controller->GetNbItems();
        const int onIndex = std::min(static_cast<int>(static_cast<float>(count) * mStateOnValue), count - 1);
        const int index = std::min(static_cast<int>(static_cast<float>(count) * value), count - 1);
        on = index == onIndex;
    }
    if (on != GetToggleState())
        mValueChanged(value);
    if (mInvert)
        on = !on;
    // Switching off goes through the timer, which fades first if a reset time is set and otherwise
    // switches off at once.
    if (on)
        Button::SetToggleState(true);
    else
        mResetTimer.Start();
}

void ButtonControlled::SetInvert(bool invert)
{
    mInvert = invert;
    OnParameterChanged(BoundParameterId());
}

void ButtonControlled::mouseDown(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    GetParameterController(BoundParameterId())->SetRightClick(event.mods.isRightButtonDown());
    if (IsInAssignMode())
        return;
    Button::mouseDown(event);
    if (IsClickOnMouseDown())
        WriteParameter();
}

void ButtonControlled::mouseUp(const juce::MouseEvent& event)
{
    if (!isEnabled() || IsInAssignMode())
        return;
    Button::mouseUp(event);
    // A button that triggers on release writes here. One that triggers on press has already
    // written in mouseDown, so only a momentary one writes again, to send its released state.
    if (!IsClickOnMouseDown() || !IsToggleMode())
        WriteParameter();
}

void ButtonControlled::UpdateAfterChildrenLoading()
{
    Button::UpdateAfterChildrenLoading();
    // Create sets the state-on value without reading the parameter again, so this call brings the
    // shown state in line with it.
    OnParameterChanged(BoundParameterId());
}

void ButtonControlled::PaintComponent(juce::Graphics& g)
{
    Button::PaintComponent(g);
    DrawAssignmentMarking(g, GetMidiAssignable(BoundParameterId()));
}
} // namespace Velmora::JuceVelmoraLib
