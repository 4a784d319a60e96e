/*
 * Init ties the object to one component and copies the controller's capabilities; the queries then
 * answer from those stored values. The component is held as a raw pointer and must stay alive as
 * long as it is asked about.
 */
#include "uilibrary/declarative/MidiAssignable.h"

#include "app/core/Exception.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/interfaces/IParameterController.h"

namespace Velmora::JuceVelmoraLib
{
MidiAssignable::MidiAssignable() = default;
MidiAssignable::~MidiAssignable() = default;
MidiAssignable::MidiAssignable(MidiAssignable&&) noexcept = default;
MidiAssignable& MidiAssignable::operator=(MidiAssignable&&) noexcept = default;

void MidiAssignable::Init(IMidiAssignmentManager* manager, juce::Component* component, IParameterController* controller)
{
    if (component == nullptr)
        NRV_THROW("Cannot have a parent null");
    if (controller == nullptr)
        return;
    mManager = manager;
    mComponent = component;
    mControllerAssignable = controller->IsMidiAssignable();
    mSecondCapability = controller->IsSecondAssignable();
    mThirdCapability = controller->IsThirdAssignable();
    // Pointers and flags are already stored here, so GetComponent answers although GetLabel stays
    // null.
    if (!mControllerAssignable)
        return;

    mLabel = std::make_unique<DeclarativeUI::SmartComponent>("MidiCCLabel");
    mLabel->SetFont(mLabel->GetFont().withHeight(10.0f));
    mLabel->setColour(juce::Label::textColourId, juce::Colours::black);
    // Placed once from the present size: at a height of 40 the label covers rows 25 to 39.
    mLabel->setBounds(0, component->getHeight() - 15, component->getWidth(), 15);
    mLabel->setInterceptsMouseClicks(false, false);
    // JUCE adds it invisible and does not own it; mLabel does.
    component->addChildComponent(mLabel.get());
}

bool MidiAssignable::IsInAssignMode() const
{
    return mControllerMode || mSecondMode || mThirdMode;
}

bool MidiAssignable::DrawAssignment(juce::Graphics&)
{
    if (mManager == nullptr || !IsInAssignMode() || mComponent == nullptr)
        return false;
    return mComponent->isShowing();
}
} // namespace Velmora::JuceVelmoraLib
