/*
 * Tints a child with the active colour and restores its own colour when a timer fires. A parameter
 * change takes one of two ways: in list mode the id picks the child and the value switches it on
 * or off; otherwise the single parameter's value picks the child. Both ways share one saved colour
 * and one lit index, which the timer callback uses to undo the tint.
 */
#include "uilibrary/widgets/extended/VoiceModulator.h"

#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <cmath>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
// The id list must not be empty, because its front is read in either mode.
VoiceModulator::VoiceModulator(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                               const std::vector<int>& parameterIds, bool listMode, juce::Colour activeColour)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mActiveColour(activeColour)
    , mFirstParamId(listMode ? parameterIds.front() : 0)
    , mListMode(listMode)
    , mParameterId(parameterIds.front())
{
}

VoiceModulator::~VoiceModulator()
{
    stopTimer();
}

VoiceModulator* VoiceModulator::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                       DeclarativeUI::IParameterControllerGenerator* generator,
                                       DeclarativeUI::SmartComponentAttributes& context)
{
    // Without the attribute this stays JUCE's default colour, transparent black.
    juce::Colour active;
    if (const DeclarativeUI::XmlAttribute* attribute = ExtendedFactory::ElementAttribute(element, "active-color"))
        active = AColour::ParseColourValue(attribute, context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    // A list of ids, even of one, selects list mode; otherwise the main parameter becomes the only
    // entry.
    const bool listMode = !parameters.mParameterIds.empty();
    const std::vector<int> ids =
        listMode ? parameters.mParameterIds : std::vector<int>{parameters.mMainParameter.mParameterId};
    return std::make_unique<VoiceModulator>(name, generator, ids, listMode, active).release();
}

void VoiceModulator::OnParameterChanged(int parameterId)
{
    // Without children there is no voice to light.
    if (!isShowing() || GetChildCount() == 0)
        return;
    if (mListMode)
    {
        SelectVoice(parameterId);
        return;
    }
    const float value = GetParameterController(mParameterId)->GetValue();
    // Spreads 0..1 over the children: with 5 of them, 0.6 gives round(2.4) = 2. NaN fails the
    // range test below, so it is never cast to int.
    const double index = std::round(static_cast<double>(GetChildCount() - 1) * static_cast<double>(value));
    if (index >= 0.0 && index < GetChildCount())
        Light(static_cast<int>(index));
}

void VoiceModulator::Light(int index)
{
    // The child lit before gets its colour back first.
    if (mLitChild != -1 && mLitChild < GetChildCount())
    {
        DeclarativeUI::SmartComponent* previous = GetChildAt(mLitChild);
        previous->SetForegroundColour(mSavedColour);
        previous->repaint();
    }
    DeclarativeUI::SmartComponent* child = GetChildAt(index);
    // Saved only after the restore above: lighting the same child twice would otherwise store the
    // active colour as its own.
    mSavedColour = child->GetForegroundColour();
    child->SetForegroundColour(mActiveColour);
    child->repaint();
    repaint();
    mLitChild = index;
    // Restarts a running countdown, so the newly lit child gets its full 300 ms.
    startTimer(kLitPeriodMs);
}

void VoiceModulator::SelectVoice(int parameterId)
{
    const int count = GetChildCount();
    if (count == 0)
        return;
    const float value = GetParameterController(parameterId)->GetValue();
    // Ids wrap around the children: with first id 40 and 4 children, id 45 gives 5 % 4 = 1. The
    // unsigned arithmetic keeps the index in range even for an id below the first.
    const auto index =
        static_cast<int>(static_cast<unsigned>(parameterId - mFirstParamId) % static_cast<unsigned>(count));
    DeclarativeUI::SmartComponent* child = GetChildAt(index);
    if (value == 1.0f)
    {
        mSavedColour = child->GetForegroundColour();
        child->SetForegroundColour(mActiveColour);
        child->repaint();
        repaint();
        mLitChild = index;
        startTimer(kLitPeriodMs);
    }
    else
    {
        child->SetForegroundColour(mSavedColour);
        child->repaint();
    }
}

void VoiceModulator::timerCallback()
{
    // JUCE timers repeat until stopped; this makes it fire once per lighting.
    stopTimer();
    // The number of children may have shrunk since the lighting, so the index is checked again.
    if (mLitChild != -1 && mLitChild < GetChildCount())
    {
        DeclarativeUI::SmartComponent* child = GetChildAt(mLitChild);
        child->SetForegroundColour(mSavedColour);
        child->repaint();
    }
}
} // namespace Velmora::JuceVelmoraLib
