/*
 * Drives help texts from pointer events on registered components. The shared template keeps the
 * map from component to target, the component now shown and a timer; entering or clicking leads
 * through ShowNow to timerCallback, which calls the subclass's ShowTooltip and rearms the timer.
 * Hide ends that cycle. The text manager reads a component's own tooltip, while the parameter
 * manager composes name and value or, on a controlled message line, binds the view and needs no
 * timer.
 */
#include "uilibrary/declarative/widgetparts/TooltipManager.h"

#include "app/core/Log.h"
#include "uilibrary/widgets/Combobox.h"
#include "uilibrary/widgets/MessageManager.h"
#include "uilibrary/widgets/Tooltip.h"

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::IViewControlled;
using DeclarativeUI::SmartComponent;

namespace
{
CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}
} // namespace

// The casts sort out the display's kind once; a null display leaves all three pointers null, and
// showing or hiding then touches no display.
template <typename T>
TooltipManager<T>::TooltipManager(juce::Component* display)
    : ISmartComponentListener("Tooltip_Listener")
    , mDisplay(display)
    , mMessageManager(dynamic_cast<MessageManager*>(display))
    , mControlledDisplay(dynamic_cast<MessageManagerControlled*>(display))
    , mTooltip(dynamic_cast<Tooltip*>(display))
{
}

// Components deleted earlier have left the map through OnComponentDeleted, so RemoveListener is
// called on the remaining ones.
template <typename T> TooltipManager<T>::~TooltipManager()
{
    Hide(kHideDelay);
    for (const auto& [component, target] : mRegistered)
        component->RemoveListener(this);
    mRegistered.clear();
}

template <typename T> void TooltipManager<T>::AddComponent(SmartComponent* component, T* target)
{
    if (component == nullptr)
        return;
    // Tested before AddListener, so a second registration does not add this listener again.
    if (mRegistered.count(component) != 0)
    {
        Log()->LogError("gui", "Component already recorded in tooltip manager ", component->getName().toStdString());
        return;
    }
    component->AddListener(this);
    mRegistered.emplace(component, target);
}

// Clearing mCurrent matters as much as stopping the timer: a later tick would otherwise show the
// old component again.
template <typename T> void TooltipManager<T>::Hide(int milliseconds)
{
    stopTimer();
    if (mMessageManager != nullptr)
        mMessageManager->HideNotification();
    else if (mTooltip != nullptr)
        mTooltip->Hide(milliseconds);
    mCurrent = nullptr;
}

// Also called directly by ShowNow, so the first text appears without waiting for a tick. The
// target is looked up anew on each call.
template <typename T> void TooltipManager<T>::timerCallback()
{
    if (mCurrent != nullptr)
    {
        const auto entry = mRegistered.find(mCurrent);
        if (entry != mRegistered.end())
            ShowTooltip(entry->second);
        else
            Log()->LogError("gui", "Component ", mCurrent->getName().toStdString(),
                            " not found in map, should never happened");
    }
    startTimer(kRefreshInterval);
}

template <typename T> void TooltipManager<T>::ShowNow(SmartComponent* component)
{
    mCurrent = component;
    timerCallback();
}

template <typename T>
void TooltipManager<T>::onSmartComponentClicked(SmartComponent* component, const juce::MouseEvent&)
{
    // A combo box opens its menu over the text; any other click shows the value it set.
    if (dynamic_cast<Combobox*>(component) != nullptr)
    {
        Hide(kHideDelay);
        if (mDisplay != nullptr)
        {
            // Hide may leave a tooltip bubble up until its delay has passed, so the display itself
            // is made invisible at once.
            mDisplay->setVisible(false);
            mDisplay->repaint();
        }
        mCurrent = nullptr;
        return;
    }
    ShowNow(component);
}

template <typename T>
void TooltipManager<T>::OnComponentDoubleClicked(SmartComponent* component, const juce::MouseEvent&)
{
    ShowNow(component);
}

template <typename T> void TooltipManager<T>::OnComponentMouseEnter(SmartComponent* component, const juce::MouseEvent&)
{
    ShowNow(component);
}

template <typename T> void TooltipManager<T>::OnComponentMouseExit(SmartComponent*, const juce::MouseEvent&)
{
    Hide(kHideDelay);
}

template <typename T> void TooltipManager<T>::OnComponentDragged(SmartComponent* component, const juce::MouseEvent&)
{
    // A running refresh already picks up the dragged value. Otherwise the timer is started without
    // showing anything yet, and the first text follows 50 ms later.
    if (isTimerRunning())
        return;
    mCurrent = component;
    startTimer(kRefreshInterval);
}

// Hides the display whichever component was current. The entry must go, or the destructor would
// call RemoveListener on a deleted component.
template <typename T> void TooltipManager<T>::OnComponentDeleted(SmartComponent* component)
{
    Hide(kHideDelay);
    mRegistered.erase(component);
}

// The template's members are defined in this source file, so a further target type needs its own
// instantiation line here.
template class TooltipManager<SmartComponent>;
template class TooltipManager<IViewControlled>;

TextTooltipManager::TextTooltipManager(juce::Component* display)
    : TooltipManager(display)
{
}

// Calls the base's two-argument overload, which does the registering.
void TextTooltipManager::AddComponent(SmartComponent* component)
{
    TooltipManager::AddComponent(component, component);
}

void TextTooltipManager::ShowTooltip(SmartComponent* component)
{
    // Checked on each refresh: disabling stops further texts, but one already on display stays
    // until the next Hide.
    if (!mEnabled || component == nullptr)
        return;
    const std::string text = component->GetTooltip();
    // A bubble is also given the current component, a message line just the text.
    if (mMessageManager != nullptr)
        mMessageManager->ShowNotification(text);
    else if (mTooltip != nullptr)
        mTooltip->Show(mCurrent, text);
}

void TextTooltipManager::onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&)
{
    Hide(kHideDelay);
}

// Left empty on purpose: the base version would start the refresh again after a click has hidden
// the text.
void TextTooltipManager::OnComponentDragged(SmartComponent*, const juce::MouseEvent&) {}

ParamTooltipManager::ParamTooltipManager(juce::Component* display)
    : TooltipManager(display)
{
}

// A null component is dropped silently, because the cast yields null and there is no name to log.
void ParamTooltipManager::AddComponent(SmartComponent* component)
{
    auto* view = dynamic_cast<IViewControlled*>(component);
    if (view == nullptr)
    {
        if (component != nullptr)
            Log()->LogError("gui", "Component ", component->getName().toStdString(),
                            " has no parameter for the parameter tooltip");
        return;
    }
    TooltipManager::AddComponent(component, view);
}

// Index 0 picks the view's first parameter. The reserve counts 2 for the separator: "Gain" and "3
// dB" need 4 + 2 + 4 = 10 characters.
std::string ParamTooltipManager::MakeText(IViewControlled& view)
{
    std::string name;
    view.GetDisplayName(name, 0);
    std::string value;
    view.GetParamValueText(value, 0);
    name.reserve(name.size() + 2 + value.size());
    name += ": ";
    name += value;
    return name;
}

void ParamTooltipManager::ShowTooltip(IViewControlled* view)
{
    // With a tooltip bubble as display mMessageManager is null, so nothing is shown.
    if (!mEnabled || mMessageManager == nullptr || view == nullptr || !view->GetShowTooltip())
        return;
    mMessageManager->ShowNotification(MakeText(*view));
}

// Gives null for an unregistered component as well as for a view whose flag is off, so callers
// need a single test.
IViewControlled* ParamTooltipManager::ShownView(SmartComponent* component) const
{
    const auto entry = mRegistered.find(component);
    if (entry == mRegistered.end() || entry->second == nullptr || !entry->second->GetShowTooltip())
        return nullptr;
    return entry->second;
}

void ParamTooltipManager::OnComponentMouseEnter(SmartComponent* component, const juce::MouseEvent& event)
{
    if (mControlledDisplay == nullptr)
    {
        TooltipManager::OnComponentMouseEnter(component, event);
        return;
    }
    // The bound line follows the view's parameter itself.
    if (IViewControlled* view = ShownView(component))
    {
        // Remembered so that the exit handler can tell whose binding is on the line.
        mCurrent = component;
        mControlledDisplay->SetMessageSource(view);
    }
}

void ParamTooltipManager::OnComponentMouseExit(SmartComponent* component, const juce::MouseEvent& event)
{
    if (mControlledDisplay == nullptr)
    {
        TooltipManager::OnComponentMouseExit(component, event);
        return;
    }
    // If another component has been entered in the meantime, a late exit from the old one must not
    // unbind the new view.
    if (component == mCurrent && ShownView(component) != nullptr)
    {
        mCurrent = nullptr;
        mControlledDisplay->SetMessageSource(nullptr);
    }
}
} // namespace Velmora::JuceVelmoraLib
