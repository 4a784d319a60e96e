#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/IViewControlled.h"

#include <juce_events/juce_events.h>

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
namespace DeclarativeUI
{
class SmartComponent;
class UIBuilder;
} // namespace DeclarativeUI
class Button;

// Ties pages of a view to the buttons that select them, one page shown at a time. A group of a
// single page toggles between that page and its optional off page. Pages and buttons belong to
// the view; the group only listens to them.
class TabbedGroup : public DeclarativeUI::ISmartComponentListener,
                    public DeclarativeUI::Signals,
                    public DeclarativeUI::Slots
{
public:
    TabbedGroup(const std::string& name, bool selectOnMouseEntry);
    ~TabbedGroup() override;

    TabbedGroup(const TabbedGroup&) = delete;
    TabbedGroup& operator=(const TabbedGroup&) = delete;

    virtual void CheckParameter() {}
    // Throws Velmora::CException for an index outside the pages (groups of several pages).
    virtual void SetActivePage(int index);
    virtual void OnPageButton(DeclarativeUI::SmartComponent* component);
    virtual void SetSingleState(bool on);

    // Throws Velmora::CException when the group already has an off page.
    void AddPage(Button* button, DeclarativeUI::SmartComponent* page, DeclarativeUI::SmartComponent* offPage);
    // Out of range only logs.
    void HidePage(int index);
    void ShowAll();
    void ShowPageOf(DeclarativeUI::SmartComponent* component);
    bool IsSinglePage() const { return mPages.size() == 1; }
    void SetOption(bool setActiveOnShow) { mSetActiveOnShow = setActiveOnShow; }
    bool GetOption() const { return mSetActiveOnShow; }
    int GetPageCount() const { return static_cast<int>(mPages.size()); }
    DeclarativeUI::SmartComponent* GetPage(int index) const;
    Button* GetPageButton(int index) const;
    DeclarativeUI::SmartComponent* GetOffPage() const { return mOffPage; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentMouseEnter(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDeleted(DeclarativeUI::SmartComponent* component) override;

protected:
    struct Page
    {
        Button* button = nullptr;
        DeclarativeUI::SmartComponent* page = nullptr;
    };

    // The plain page switch: every other page off, page `index` on, then the two signals.
    void SwitchTo(int index);
    void CheckIndex(int index) const;
    // Stops listening to every page, button and the off page, except `gone`, and forgets them.
    void ForgetPages(DeclarativeUI::SmartComponent* gone);
    void Listen(DeclarativeUI::SmartComponent* component);

    std::vector<Page> mPages;
    DeclarativeUI::SmartComponent* mOffPage = nullptr;
    bool mSelectOnMouseEntry;
    bool mSetActiveOnShow = true;

    DeclarativeUI::Signal<int> mSwitchVisible;
    DeclarativeUI::Signal<> mChangeFinished;
    DeclarativeUI::Signal<int> mChangeFinishedForComponent;
};

// A group that follows one discrete parameter: the page is the parameter's item.
class TabbedGroupControlled : public TabbedGroup, public DeclarativeUI::IViewControlled
{
public:
    TabbedGroupControlled(const std::string& name, bool selectOnMouseEntry,
                          DeclarativeUI::IParameterControllerGenerator* generator, int parameterId);

    void CheckParameter() override;
    // Ignores the index: shows the parameter's page.
    void SetActivePage(int index) override;
    void OnPageButton(DeclarativeUI::SmartComponent* component) override;
    void OnParameterChanged(int parameterId) override;
    void OnUIBuilt() override;

    int GetPageIndexFromParameter();
    void ActivateParameter(int index);
    void ResetParameter();

protected:
    IParameterController* Controller();
    // The plain switch to a page, or a single page's on (index above 0) or off state.
    void ShowPage(int index);
};

// Sizes a base component after the shown page.
class ResizableTabbedGroupBase
{
public:
    virtual ~ResizableTabbedGroupBase() = default;

    // "base-component", "base-w", "base-h" and "resize-flags". Throws Velmora::CException.
    void ReadAttributes(DeclarativeUI::XmlNode* element, DeclarativeUI::UIBuilder& builder);
    void FitBaseTo(DeclarativeUI::SmartComponent* page);
    virtual void SetBaseComponent(DeclarativeUI::SmartComponent* component, int width, int height);

    DeclarativeUI::SmartComponent* GetBaseComponent() const { return mBaseComponent; }
    int GetResizeFlags() const { return mResizeFlags; }

protected:
    // The groups listen to their base so that they forget it when it goes.
    virtual void WatchBase() {}
    // The resized notification: fits the base when `component` is the shown page.
    void FitOnResize(DeclarativeUI::SmartComponent* component, const std::vector<DeclarativeUI::SmartComponent*>& pages,
                     DeclarativeUI::SmartComponent* offPage);

    DeclarativeUI::SmartComponent* mBaseComponent = nullptr;
    int mBaseWidth = 0;
    int mBaseHeight = 0;
    int mResizeFlags = 2;
    DeclarativeUI::SmartComponent* mFittedPage = nullptr;
};

class ResizableTabbedGroup : public TabbedGroup, public ResizableTabbedGroupBase
{
public:
    using TabbedGroup::TabbedGroup;
    ~ResizableTabbedGroup() override;

    void SetActivePage(int index) override;
    void SetSingleState(bool on) override;
    void SetBaseComponent(DeclarativeUI::SmartComponent* component, int width, int height) override;
    void OnComponentResized(DeclarativeUI::SmartComponent* component) override;
    void OnComponentDeleted(DeclarativeUI::SmartComponent* component) override;

protected:
    void WatchBase() override;
};

class ResizableTabbedGroupControlled : public TabbedGroupControlled, public ResizableTabbedGroupBase
{
public:
    using TabbedGroupControlled::TabbedGroupControlled;
    ~ResizableTabbedGroupControlled() override;

    void SetActivePage(int index) override;
    void SetSingleState(bool on) override;
    void OnParameterChanged(int parameterId) override;
    void SetBaseComponent(DeclarativeUI::SmartComponent* component, int width, int height) override;
    void OnComponentResized(DeclarativeUI::SmartComponent* component) override;
    void OnComponentDeleted(DeclarativeUI::SmartComponent* component) override;

protected:
    void WatchBase() override;
};

// A bound group whose pages slide in: 12 ticks of 50 ms, eased, the shorter way round.
class SlidingTabbedGroupControlled : public TabbedGroupControlled, public juce::Timer
{
public:
    using TabbedGroupControlled::TabbedGroupControlled;
    ~SlidingTabbedGroupControlled() override;

    void SetActivePage(int index) override;
    void OnParameterChanged(int parameterId) override;
    void timerCallback() override;

    int GetCurrentPage() const { return mCurrentPage; }
    int GetTargetPage() const { return mTargetPage; }
    // True when the target enters from the left.
    bool GetDirection() const { return mDirection; }

private:
    DeclarativeUI::SmartComponent* PageAt(int index) const;

    int mCurrentPage = 0;
    int mTargetPage = 0;
    int mStep = 0;
    bool mDirection = false;
    bool mStarted = false;
};

// The group build of the "tabbed_group", "resizable_tabbed_group" and "sliding_tabbed_group"
// action elements. Throws Velmora::CException.
TabbedGroup* BuildTabbedGroup(DeclarativeUI::XmlNode* element, const std::string& title,
                              DeclarativeUI::UIBuilder& builder);
} // namespace Velmora::JuceVelmoraLib
