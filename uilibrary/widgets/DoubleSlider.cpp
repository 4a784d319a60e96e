#include "uilibrary/widgets/DoubleSlider.h"

#include "app/core/Exception.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/interfaces/ITooltipManagers.h"
#include "uilibrary/widgets/BindWidgetParameters.h"

#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
const char* const kDoubleSliderSource = "widgets/DoubleSlider";
}

DoubleSlider::DoubleSlider(const std::string& name, const SSliderAttributes& attributes,
                           DeclarativeUI::IParameterControllerGenerator* generator, int parameterId)
    : Slider(name, attributes, generator, parameterId)
{
}

DoubleSlider* DoubleSlider::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                   DeclarativeUI::IParameterControllerGenerator* generator,
                                   IMidiAssignmentManager* midiAssignmentManager,
                                   DeclarativeUI::SmartComponentAttributes& context)
{
    DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    SSliderAttributes attributes;
    GetSliderAttribute(attributes, element, context);
    auto slider = std::make_unique<DoubleSlider>(name, attributes, generator, parameters.mMainParameter.mParameterId);
    slider->LoadImageOf(attributes, name, "double slider");
    slider->SetSizeFromImage("image");
    BindWidgetParameters(element, name, context, parameters, *slider);
    slider->InitMidiAssignables(midiAssignmentManager, slider.get());
    if (context.mParamTooltipManager != nullptr && parameters.mMainParameter.mShowTooltip)
        context.mParamTooltipManager->AddComponent(slider.get());
    return slider.release();
}

void DoubleSlider::SelectParameter(int index)
{
    SwitchParam(index);
    IParameterController* controller = ActiveController();
    if (controller->IsDiscrete())
        mStepCount = static_cast<float>(controller->GetNbItems());
    else
    {
        mStepCount = -1.0f;
        if (mDiscreteValueOffset != 0)
            throw CException("The slider attribute discrete-value-offset can be used only for discrete parameters.",
                             kDoubleSliderSource, __LINE__);
    }
}

float DoubleSlider::GetDragSensitivity(const juce::MouseEvent& event)
{
    if (event.mods.isCtrlDown())
        return Slider::GetDragSensitivity(event);
    SetFineModeActive(false);
    return 250.0f;
}

void DoubleSlider::mouseDown(const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        GetParameterController(GetParamIdFromIndex(0))->SetRightClick(true);
        SelectParameter(1);
    }
    if (event.mods.isShiftDown())
    {
        SelectParameter(1);
        GetParameterController(GetParamIdFromIndex(1))->SetRightClick(event.mods.isRightButtonDown());
    }
    Slider::mouseDown(event);
}

void DoubleSlider::mouseUp(const juce::MouseEvent&)
{
    SelectParameter(0);
}

void DoubleSlider::mouseDoubleClick(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    for (const int index : {0, 1})
    {
        SelectParameter(index);
        IParameterController* controller = ActiveController();
        SetValueAll(controller->GetResetValue(), true);
    }
    SelectParameter(0);
}

void DoubleSlider::PaintComponent(juce::Graphics& g)
{
    Slider::PaintComponent(g);
}
} // namespace Velmora::JuceVelmoraLib
