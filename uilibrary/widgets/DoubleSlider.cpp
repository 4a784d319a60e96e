/*
 * Lets one slider widget edit two parameters by switching which binding is active. Create builds
 * the widget from its XML element, binds the parameters and checks both bindings against the
 * discrete value offset before giving the widget away. From then on the mouse handlers pick the
 * binding through Select and leave the drag itself to Slider. Binding 0 is the resting state:
 * mouseUp and mouseDoubleClick both end by returning to it.
 */
#include "uilibrary/widgets/DoubleSlider.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/interfaces/ITooltipManagers.h"
#include "uilibrary/widgets/BindWidgetParameters.h"

#include <exception>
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
    // Held by a unique_ptr until the end, so an exception from the image loading, the binding or
    // the offset check destroys the half-built widget.
    auto slider = std::make_unique<DoubleSlider>(name, attributes, generator, parameters.mMainParameter.mParameterId);
    slider->LoadImageOf(attributes, name, "double slider");
    slider->SetSizeFromImage("image");
    BindWidgetParameters(element, name, context, parameters, *slider);
    // Either binding becomes the edited one on a click; a mouse handler must not throw, so a
    // binding the offset cannot serve refuses the build instead.
    const auto& bindings = slider->GetParameterControllerList();
    // Stops at two because the handlers select only 0 and 1. A slider with a single binding gets
    // just that one checked.
    for (std::size_t index = 0; index < bindings.size() && index < 2; ++index)
        slider->CheckDiscreteValueOffset(bindings[index].mController.get());
    slider->InitMidiAssignables(midiAssignmentManager, slider.get());
    if (context.mParamTooltipManager != nullptr && parameters.mMainParameter.mShowTooltip)
        context.mParamTooltipManager->AddComponent(slider.get());
    return slider.release();
}

void DoubleSlider::CheckDiscreteValueOffset(IParameterController* controller) const
{
    // A null controller passes, and so does an offset of 0 with either kind of parameter.
    if (controller != nullptr && !controller->IsDiscrete() && mDiscreteValueOffset != 0)
        throw CException("The slider attribute discrete-value-offset can be used only for discrete parameters.",
                         kDoubleSliderSource, __LINE__);
}

void DoubleSlider::SelectParameter(int index)
{
    // The switch comes first because ActiveController must already return the controller of the
    // new binding.
    SwitchParam(index);
    IParameterController* controller = ActiveController();
    // A discrete parameter with 5 items gives 5 steps; -1 marks a continuous one.
    mStepCount = controller->IsDiscrete() ? static_cast<float>(controller->GetNbItems()) : -1.0f;
    CheckDiscreteValueOffset(controller);
}

void DoubleSlider::Select(int index)
{
    // An exception out of a JUCE mouse callback ends the program: the build refuses what would
    // throw here, and a parameter file loaded since is logged and the click goes on.
    try
    {
        SelectParameter(index);
    }
    catch (const std::exception& error)
    {
        CSingleton<CLog>::GetInstance()->Log("gui", CLog::kError, "Double slider ", getName().toStdString(), ": ",
                                             error.what());
    }
}

float DoubleSlider::GetDragSensitivity(const juce::MouseEvent& event)
{
    // Has a side effect besides its result: without Ctrl, fine mode is switched off here.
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
        Select(1);
    }
    if (event.mods.isShiftDown())
    {
        Select(1);
        GetParameterController(GetParamIdFromIndex(1))->SetRightClick(event.mods.isRightButtonDown());
    }
    // Runs after the selection, so that the base class starts the press on the chosen binding.
    Slider::mouseDown(event);
}

void DoubleSlider::mouseUp(const juce::MouseEvent&)
{
    // mouseDown never selects binding 0 itself, so a plain left press relies on this return.
    Select(0);
}

void DoubleSlider::mouseDoubleClick(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    for (const int index : {0, 1})
    {
        // The reset value is read from the active controller, so each binding has to be selected
        // before its own reset.
        Select(index);
        IParameterController* controller = ActiveController();
        SetValueAll(controller->GetResetValue(), true);
    }
    Select(0);
}

void DoubleSlider::PaintComponent(juce::Graphics& g)
{
    Slider::PaintComponent(g);
}
} // namespace Velmora::JuceVelmoraLib
