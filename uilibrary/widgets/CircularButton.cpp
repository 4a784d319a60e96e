/*
 * Steps a discrete parameter through its items, one move per click. The toggle state only shows
 * that the button is held: it is set on press and cleared on release, and never derived from the
 * parameter. Advance does the move, called from either mouseDown or mouseUp depending on the
 * trigger setting. It reads the current value afresh each time, so the button keeps no index that
 * could go stale when the parameter changes elsewhere.
 */
#include "uilibrary/widgets/CircularButton.h"

#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/interfaces/ITooltipManagers.h"
#include "uilibrary/widgets/BindWidgetParameters.h"

#include <algorithm>

namespace Velmora::JuceVelmoraLib
{
CircularButton::CircularButton(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                               int parameterId, int step)
    : Button(name, false)
    , IViewControlled(generator, parameterId, this)
    , mStep(step)
{
}

CircularButton::~CircularButton() = default;

CircularButton* CircularButton::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                       DeclarativeUI::IParameterControllerGenerator* generator,
                                       IMidiAssignmentManager* midiAssignmentManager,
                                       DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    const SToggleAttributes toggle = GetToggleAttribute(element, context);
    // A negative step is allowed too and walks backwards, since Advance wraps at both ends.
    int step = 1;
    // Read on the element only, never on its style.
    if (const DeclarativeUI::XmlAttribute* attribute = element->first_attribute("step"))
        step = Numbers::ToInt(std::string(attribute->value(), attribute->value_size()));
    auto button = std::make_unique<CircularButton>(name, generator, parameters.mMainParameter.mParameterId, step);
    button->LoadToggleImages(toggle, "circularbutton");
    button->SetClickOnMouseDown(toggle.mTriggerOnMouseDown);
    button->SetTextColourActive(toggle.mTextColourActive);
    button->mTextColoursEnabled = true;
    BindWidgetParameters(element, name, context, parameters, *button);
    button->InitMidiAssignables(midiAssignmentManager, button.get());
    if (context.mParamTooltipManager != nullptr && parameters.mMainParameter.mShowTooltip)
        context.mParamTooltipManager->AddComponent(button.get());
    return button.release();
}

bool CircularButton::IsInAssignMode()
{
    const MidiAssignable* assignable = GetMidiAssignable(GetParamIdFromIndex(0));
    return assignable != nullptr && assignable->IsInAssignMode();
}

void CircularButton::Advance()
{
    IParameterController* controller = GetParameterController(GetParamIdFromIndex(0));
    const int count = controller->GetNbItems();
    // Leaving here also keeps the modulo below from dividing by zero, and no change has been
    // opened yet.
    if (count <= 0)
    {
        CSingleton<CLog>::GetInstance()->Log("param", CLog::kError, "Parameter is not discrete for circular button");
        return;
    }
    const float value = std::clamp(controller->GetValue(), 0.0f, 1.0f);
    // Undoes the scaling used for writing below: with 4 items, item 1 is written as 1/3 and read
    // back as int(1.33) = 1. The limit is for the value 1.0, which would otherwise give item 4.
    const int index = std::min(static_cast<int>(static_cast<float>(count) * value), count - 1);
    // In C++ the remainder of a negative number is negative, hence the added count. With 4 items,
    // step -1 from item 0 gives (-1 + 4) % 4 = 3.
    const int next = ((mStep + index) % count + count) % count;
    controller->BeginChange();
    // Items are spread so that the last one lands on 1.0; a single item has no spread and would
    // divide by zero.
    SetValueAll(count - 1 == 0 ? 0.0f : static_cast<float>(next) / static_cast<float>(count - 1), true);
    controller->EndChange();
}

void CircularButton::mouseDown(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    GetParameterController(GetParamIdFromIndex(0))->SetRightClick(event.mods.isRightButtonDown());
    if (IsInAssignMode())
        return;
    SetToggleState(true);
    if (IsClickOnMouseDown())
        Advance();
    // Passes over Button's own handler, as the pressed state has already been set above.
    SmartComponent::mouseDown(event);
}

void CircularButton::mouseUp(const juce::MouseEvent& event)
{
    if (!isEnabled() || IsInAssignMode())
        return;
    SetToggleState(false);
    if (!IsClickOnMouseDown())
        Advance();
    SmartComponent::mouseUp(event);
}

void CircularButton::PaintComponent(juce::Graphics& g)
{
    Button::PaintComponent(g);
    DrawAssignmentMarking(g, GetMidiAssignable(GetParamIdFromIndex(0)));
}
} // namespace Velmora::JuceVelmoraLib
