#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/interfaces/ITooltipManagers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
class MessageManager;
class MessageManagerControlled;
class Tooltip;

// Shows help texts of the registered components on one display, a `MessageManager` or a
// `Tooltip`, from the moment the pointer enters a component, refreshed every 50 ms (a value
// dragged changes as it is shown) until the pointer leaves or a click hides it. T is what a
// component's text is read from.
template <typename T> class TooltipManager : public juce::Timer, public DeclarativeUI::ISmartComponentListener
{
public:
    static constexpr int kRefreshInterval = 50;
    static constexpr int kHideDelay = 50;

    explicit TooltipManager(juce::Component* display);
    // Hides the display and stops listening to the components still registered, so that none
    // of them calls a deleted manager.
    ~TooltipManager() override;

    TooltipManager(const TooltipManager&) = delete;
    TooltipManager& operator=(const TooltipManager&) = delete;

    // Listens to the component and shows the text of the target for it; a component already
    // registered keeps its first target (and an error is logged).
    void AddComponent(DeclarativeUI::SmartComponent* component, T* target);
    // Stops the refresh and hides the display: a message line at once, a tooltip bubble once the
    // delay has passed (none: it stays until hidden again).
    void Hide(int milliseconds);
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    bool IsEnabled() const { return mEnabled; }

    // Shows the current component's text and comes again 50 ms later.
    void timerCallback() override;
    virtual void ShowTooltip(T* target) = 0;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDoubleClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentMouseEnter(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentMouseExit(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDragged(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDeleted(DeclarativeUI::SmartComponent* component) override;

    // The display when the manager owns it (the bubble of a "text_tooltip"); it goes after the
    // manager has hidden it.
    void AdoptDisplay(std::unique_ptr<juce::Component> display) { mOwnedDisplay = std::move(display); }

    juce::Component* GetDisplay() const { return mDisplay; }
    DeclarativeUI::SmartComponent* GetCurrentComponent() const { return mCurrent; }
    const std::map<DeclarativeUI::SmartComponent*, T*>& GetRegisteredComponents() const { return mRegistered; }

protected:
    // Makes the component current and shows its text at once.
    void ShowNow(DeclarativeUI::SmartComponent* component);

    // Declared first: destroyed after everything that may still reach the display.
    std::unique_ptr<juce::Component> mOwnedDisplay;
    juce::Component* mDisplay;
    // The display's kind, found once.
    MessageManager* mMessageManager = nullptr;
    MessageManagerControlled* mControlledDisplay = nullptr;
    Tooltip* mTooltip = nullptr;
    std::map<DeclarativeUI::SmartComponent*, T*> mRegistered;
    DeclarativeUI::SmartComponent* mCurrent = nullptr;
    bool mEnabled = true;
};

// Shows a component's "tooltip" text; ignores drags, and any click hides the text.
class TextTooltipManager : public TooltipManager<DeclarativeUI::SmartComponent>, public ITextTooltipManager
{
public:
    explicit TextTooltipManager(juce::Component* display);

    using TooltipManager::AddComponent;
    // The component is its own target.
    void AddComponent(DeclarativeUI::SmartComponent* component) override;

    void ShowTooltip(DeclarativeUI::SmartComponent* component) override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDragged(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
};

// Shows the name and value text of a parameter-bound view, on a message line only. On the bound
// message line (`MessageManagerControlled`) entering and leaving a view binds and unbinds the
// line, which then follows the view's parameter itself.
class ParamTooltipManager : public TooltipManager<DeclarativeUI::IViewControlled>, public IParamTooltipManager
{
public:
    explicit ParamTooltipManager(juce::Component* display);

    using TooltipManager::AddComponent;
    // The component's parameter-bound part is the target; a component without one is refused
    // with a log line.
    void AddComponent(DeclarativeUI::SmartComponent* component) override;

    void ShowTooltip(DeclarativeUI::IViewControlled* view) override;
    // The text shown for a view: its display name, ": " and its value text.
    static std::string MakeText(DeclarativeUI::IViewControlled& view);

    void OnComponentMouseEnter(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentMouseExit(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;

private:
    // The registered view of the component when its tooltip flag is on.
    DeclarativeUI::IViewControlled* ShownView(DeclarativeUI::SmartComponent* component) const;
};
} // namespace Velmora::JuceVelmoraLib
