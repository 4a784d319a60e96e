/*
 * Shows one page of a view at a time by opening it and closing the others, in answer to button
 * events, slots or a bound parameter. Control ends in SwitchTo for several pages, or in
 * SetSingleState when the one page is switched on and off. The bound groups read the page from the
 * controller's value and write it back between BeginChange and EndChange. The resizable groups
 * then size a base component to the shown page, while the sliding group moves its pages on a
 * timer. All of them work on the raw pointers in mPages and mOffPage, which stay valid only
 * because the group listens for deletions.
 */
#include "uilibrary/widgets/TabbedGroup.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/Button.h"

#include <algorithm>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SlotFunction;
using DeclarativeUI::SmartComponent;

namespace
{
// Cuts the range 0 to 1 into equal parts, one for each item. With 4 items, 0.5 gives 2; a value of
// 1.0 would give 4, so the result is capped at 3.
int PageIndexOf(IParameterController& controller)
{
    const int count = controller.GetNbItems();
    if (count < 1)
        return 0;
    return std::min(count - 1, static_cast<int>(static_cast<float>(count) * controller.GetValue()));
}

// The inverse of PageIndexOf: index 2 of 4 gives 0.667, which maps back to 4 * 0.667 = 2.67, cut
// to 2. One item has no range to divide by, so it gives 0.
float NormalisedIndex(int index, int count)
{
    return count - 1 == 0 ? 0.0f : static_cast<float>(index) / static_cast<float>(count - 1);
}
} // namespace

// ---- TabbedGroup

TabbedGroup::TabbedGroup(const std::string& name, bool selectOnMouseEntry)
    : ISmartComponentListener(name)
    , mSelectOnMouseEntry(selectOnMouseEntry)
{
    RegisterSignal("SwitchVisible", 1, &mSwitchVisible);
    RegisterSignal("ChangeFinished", 0, &mChangeFinished);
    RegisterSignal("ChangeFinishedForComponent", 1, &mChangeFinishedForComponent);
    RegisterSlot<>("AllVisible", 0, SlotFunction<>([this] { ShowAll(); }));
    // The lambda makes a virtual call, so in a derived group the signal reaches that group's own
    // SetActivePage.
    RegisterSlot<int>("SetActive", 1, SlotFunction<int>([this](int index) { SetActivePage(index); }));
}

TabbedGroup::~TabbedGroup()
{
    // With nullptr no component is left out, so none that outlives the group keeps a pointer to
    // it.
    ForgetPages(nullptr);
}

void TabbedGroup::Listen(SmartComponent* component)
{
    if (component != nullptr)
        component->AddListener(this);
}

void TabbedGroup::ForgetPages(SmartComponent* gone)
{
    const auto stop = [&](SmartComponent* component)
    {
        // A component that is being deleted is left alone; the others live on and must drop this
        // listener.
        if (component != nullptr && component != gone)
            component->RemoveListener(this);
    };
    for (const Page& page : mPages)
    {
        stop(page.button);
        stop(page.page);
    }
    stop(mOffPage);
    mPages.clear();
    mOffPage = nullptr;
}

SmartComponent* TabbedGroup::GetPage(int index) const
{
    // An index out of range gives null instead of an exception, and the resizable groups pass that
    // null on as a page without size.
    return index >= 0 && index < GetPageCount() ? mPages[static_cast<std::size_t>(index)].page : nullptr;
}

Button* TabbedGroup::GetPageButton(int index) const
{
    return index >= 0 && index < GetPageCount() ? mPages[static_cast<std::size_t>(index)].button : nullptr;
}

// The first page starts open with its button on, the later ones closed with theirs off. Button and
// page may each be null; the entry still takes an index, which numbers its slots.
void TabbedGroup::AddPage(Button* button, SmartComponent* page, SmartComponent* offPage)
{
    mPages.push_back({button, page});
    const int index = GetPageCount() - 1;
    const bool first = index == 0;
    RegisterSlot<>("HidePage_" + std::to_string(index), 0, SlotFunction<>([this, index] { HidePage(index); }));
    RegisterSlot<>("SetActivePage_" + std::to_string(index), 0,
                   SlotFunction<>([this, index] { SetActivePage(index); }));
    if (button != nullptr)
    {
        Listen(button);
        button->SetToggleState(first);
    }
    if (page != nullptr)
    {
        Listen(page);
        page->OpenOrClose(first ? 1 : 0);
    }
    // An off page from an earlier call rules out a further page, whether or not the new one brings
    // an off page too.
    if (mOffPage != nullptr)
        NRV_THROW("Cannot add another connection when using a tabbed group controlled by one toggle for component " +
                  GetListenerName());
    if (offPage != nullptr)
    {
        mOffPage = offPage;
        Listen(offPage);
        RegisterSlot<>("HidePage_1", 0, SlotFunction<>([this] { HidePage(1); }));
        // For a plain group of one page the index is a state: SetActivePage_0 turns the page off,
        // so turning it on needs a slot numbered 1.
        RegisterSlot<>("SetActivePage_1", 0, SlotFunction<>([this] { SetActivePage(1); }));
    }
}

void TabbedGroup::CheckIndex(int index) const
{
    if (index < 0 || index >= GetPageCount())
        NRV_THROW("Idx " + std::to_string(index) + " not valid for tabbed button group " + GetListenerName());
}

// With three pages and index 1, pages 0 and 2 close before page 1 opens, and listeners to the
// signals find the switch done. This method is not virtual and does not touch a bound parameter.
void TabbedGroup::SwitchTo(int index)
{
    // Checked before the loop, so a bad index throws while the pages are still as they were.
    CheckIndex(index);
    for (int i = 0; i < GetPageCount(); ++i)
    {
        if (i == index)
            continue;
        const Page& other = mPages[static_cast<std::size_t>(i)];
        if (other.button != nullptr)
            other.button->SetToggleState(false);
        if (other.page != nullptr)
            other.page->Close({});
    }
    const Page& shown = mPages[static_cast<std::size_t>(index)];
    if (shown.button != nullptr)
        shown.button->SetToggleState(true);
    if (shown.page != nullptr)
        shown.page->Open({});
    mSwitchVisible(index);
    mChangeFinishedForComponent(index);
}

// A single page takes 0 or less as off and anything above as on, so it accepts every index. An
// empty group is not a single page and throws in SwitchTo.
void TabbedGroup::SetActivePage(int index)
{
    if (IsSinglePage())
    {
        SetSingleState(index > 0);
        return;
    }
    SwitchTo(index);
}

// The off page, if there is one, gets the opposite state of the page. Only mChangeFinished fires
// here; the two signals that carry an index belong to SwitchTo.
void TabbedGroup::SetSingleState(bool on)
{
    if (mPages.empty())
        return;
    const Page& single = mPages.front();
    if (mOffPage != nullptr)
        mOffPage->OpenOrClose(on ? 0 : 1);
    if (single.button != nullptr)
        single.button->SetToggleState(on);
    if (single.page != nullptr)
        single.page->OpenOrClose(on ? 1 : 0);
    mChangeFinished();
}

void TabbedGroup::OnPageButton(SmartComponent* component)
{
    // The group also listens to pages and the off page, whose mouse events can arrive here; the
    // cast drops those that are not buttons.
    auto* button = dynamic_cast<Button*>(component);
    if (button == nullptr)
        return;
    if (IsSinglePage())
    {
        // The page follows the toggle state the button has at this moment, so the button must have
        // changed before this call.
        if (mPages.front().button == button)
            SetSingleState(button->GetToggleState());
        return;
    }
    for (int i = 0; i < GetPageCount(); ++i)
        if (mPages[static_cast<std::size_t>(i)].button == button)
            SwitchTo(i);
}

// Closes the button along with its page. No other page is opened in its place and no signal fires.
void TabbedGroup::HidePage(int index)
{
    if (index < 0 || index >= GetPageCount())
    {
        CSingleton<CLog>::GetInstance()->Log("gui", CLog::kError, "Inavlid index for TabbedGroup::HidePage ", "\n",
                                             "[LOG] ## ", "inIdx", " = ", index, "\n", "[LOG] ## ", "mName", " = ",
                                             GetListenerName());
        return;
    }
    const Page& hidden = mPages[static_cast<std::size_t>(index)];
    if (hidden.button != nullptr)
        hidden.button->Close({});
    if (hidden.page != nullptr)
        hidden.page->Close({});
}

// Several pages can be open after this, until the next SwitchTo closes all but one. Toggle states
// and the off page stay as they are.
void TabbedGroup::ShowAll()
{
    for (const Page& page : mPages)
    {
        if (page.button != nullptr)
            page.button->Open({});
        if (page.page != nullptr)
            page.page->Open({});
    }
}

// A single page ignores the mSetActiveOnShow option and treats a component other than the off page
// as a request for the page. With several pages, a component that is not one of them changes
// nothing.
void TabbedGroup::ShowPageOf(SmartComponent* component)
{
    if (IsSinglePage())
    {
        SetSingleState(component != mOffPage);
        return;
    }
    if (!mSetActiveOnShow)
        return;
    for (int i = 0; i < GetPageCount(); ++i)
        if (mPages[static_cast<std::size_t>(i)].page == component)
            SwitchTo(i);
}

void TabbedGroup::onSmartComponentClicked(SmartComponent* component, const juce::MouseEvent&)
{
    // In this mode the mouse entry has already made the selection, so the click must not repeat
    // it.
    if (mSelectOnMouseEntry)
        return;
    const bool isButton =
        std::any_of(mPages.begin(), mPages.end(),
                    [&](const Page& page) { return page.button != nullptr && page.button == component; });
    if (isButton)
        OnPageButton(component);
}

void TabbedGroup::OnComponentMouseEnter(SmartComponent* component, const juce::MouseEvent&)
{
    if (mSelectOnMouseEntry)
        OnPageButton(component);
}

// The loss of one button, page or off page empties the whole group, so no dangling pointer is
// left. The page count is 0 from then on.
void TabbedGroup::OnComponentDeleted(SmartComponent* component)
{
    ForgetPages(component);
}

// ---- TabbedGroupControlled

TabbedGroupControlled::TabbedGroupControlled(const std::string& name, bool selectOnMouseEntry,
                                             DeclarativeUI::IParameterControllerGenerator* generator, int parameterId)
    : TabbedGroup(name, selectOnMouseEntry)
    , IViewControlled(generator, parameterId, nullptr)
{
    // Both slots write the parameter, unlike the inherited SetActive, which in a bound group only
    // shows the page the parameter already has.
    RegisterSlot<int>("ActivateParameter", 1, SlotFunction<int>([this](int index) { ActivateParameter(index); }));
    RegisterSlot<>("ResetParameter", 0, SlotFunction<>([this] { ResetParameter(); }));
}

// Looks the controller up on each call. Callers use the result without a null check, so the first
// parameter must have a controller by the time they run.
IParameterController* TabbedGroupControlled::Controller()
{
    return GetParameterController(GetParamIdFromIndex(0));
}

int TabbedGroupControlled::GetPageIndexFromParameter()
{
    return PageIndexOf(*Controller());
}

// PageIndexOf counts in items, so items and pages must match for each value to reach its own page.
// A single page needs two items, off and on. Pages must all be added before this is called.
void TabbedGroupControlled::CheckParameter()
{
    const int items = Controller()->GetNbItems();
    if (IsSinglePage())
    {
        if (items != 2)
            NRV_THROW("Parameter used for tabbed group with 2 elements should have 2 items instead of " +
                      std::to_string(items));
    }
    else if (items != GetPageCount())
    {
        NRV_THROW("There is no as many parameter id as buttons in the radio button comp: " +
                  std::to_string(GetPageCount()) + " param: " + std::to_string(items));
    }
}

// SetSingleState is virtual, so a resizable group fits its base in that case. The switch between
// several pages does no fitting, which is left to the caller.
void TabbedGroupControlled::ShowPage(int index)
{
    // A single page has two items, off and on; the plain switch knows only its one page.
    if (IsSinglePage())
        SetSingleState(index > 0);
    else
        SwitchTo(index);
}

void TabbedGroupControlled::SetActivePage(int)
{
    ShowPage(GetPageIndexFromParameter());
}

void TabbedGroupControlled::OnParameterChanged(int)
{
    // The 0 is not read; SetActivePage takes the page from the parameter.
    SetActivePage(0);
}

void TabbedGroupControlled::OnPageButton(SmartComponent* component)
{
    // Must run first: it settles the toggle states from which the code below works out the value
    // to write.
    TabbedGroup::OnPageButton(component);
    auto* button = dynamic_cast<Button*>(component);
    if (button == nullptr)
        return;
    IParameterController* controller = Controller();
    controller->BeginChange();
    if (IsSinglePage())
    {
        // With two items, 1.0 maps to item 1 (on) and 0.0 to item 0 (off).
        SetValueAll(button->GetToggleState() ? 1.0f : 0.0f, true);
    }
    else
    {
        const int items = controller->GetNbItems();
        for (int i = 0; i < GetPageCount(); ++i)
        {
            Button* pageButton = mPages[static_cast<std::size_t>(i)].button;
            // After the switch the selected page's button is the one that is on. Page 1 of 3
            // writes 1 / 2 = 0.5, which reads back as 3 * 0.5 = 1.5, cut to 1.
            if (pageButton != nullptr && pageButton->GetToggleState())
                SetValueAll(NormalisedIndex(i, items), true);
        }
    }
    controller->EndChange();
}

// Writes the value and then shows the page itself, without relying on a parameter notification.
// Index 3 of 4 items writes 1.0.
void TabbedGroupControlled::ActivateParameter(int index)
{
    IParameterController* controller = Controller();
    controller->BeginChange();
    SetValueAll(NormalisedIndex(index, controller->GetNbItems()), true);
    controller->EndChange();
    ShowPage(index);
}

void TabbedGroupControlled::ResetParameter()
{
    IParameterController* controller = Controller();
    controller->BeginChange();
    SetValueAll(controller->GetResetValue(), true);
    controller->EndChange();
    // The reset value is normalised, not an index, so the page is read back from the parameter:
    // 0.5 with 3 items shows page 1.
    ShowPage(GetPageIndexFromParameter());
}

void TabbedGroupControlled::OnUIBuilt()
{
    // Tells the connected slots which page the parameter starts on. It opens or closes no page.
    mSwitchVisible(GetPageIndexFromParameter());
}

// ---- ResizableTabbedGroupBase

void ResizableTabbedGroupBase::ReadAttributes(DeclarativeUI::XmlNode* element, DeclarativeUI::UIBuilder& builder)
{
    const std::string elementName(element->name(), element->name_size());
    mBaseComponent = builder.FindComponentByAttribute(element->first_attribute("base-component"), "base-component",
                                                      elementName, false);
    auto& context = builder.GetAttributes();
    // A missing attribute keeps the member's present value, so resize-flags stays at 2. Otherwise
    // aliases are replaced first, because the expression can only be evaluated on the finished
    // text; the cast then cuts off a fraction.
    const auto number = [&](const char* name, int fallback)
    {
        const DeclarativeUI::XmlAttribute* attribute = element->first_attribute(name);
        if (attribute == nullptr)
            return fallback;
        const std::string text =
            DeclarativeUI::ReplaceAliases(std::string(attribute->value(), attribute->value_size()), context.mConstants);
        return static_cast<int>(ArithmeticExpression::Evaluate(text, context.mVariables));
    };
    mBaseWidth = number("base-w", mBaseWidth);
    mBaseHeight = number("base-h", mBaseHeight);
    mResizeFlags = number("resize-flags", mResizeFlags);
    if (mBaseComponent != nullptr)
        WatchBase();
}

void ResizableTabbedGroupBase::FitBaseTo(SmartComponent* page)
{
    mFittedPage = page;
    if (mBaseComponent == nullptr)
        return;
    int width = mBaseComponent->getWidth();
    int height = mBaseComponent->getHeight();
    // Bit 1 of the flags fits the width, bit 2 the height, and a side without its bit keeps its
    // size. With flags 2, a base height of 40 and a page 300 high, the base becomes 340 high; a
    // null page leaves 40.
    if ((mResizeFlags & 1) != 0)
        width = mBaseWidth + (page != nullptr ? page->getWidth() : 0);
    if ((mResizeFlags & 2) != 0)
        height = mBaseHeight + (page != nullptr ? page->getHeight() : 0);
    mBaseComponent->setSize(width, height);
}

// A width or height of 0 or less takes the component's present size as the base size. The old
// pointer is overwritten here, so an override must stop listening to the old base before it calls
// this.
void ResizableTabbedGroupBase::SetBaseComponent(SmartComponent* component, int width, int height)
{
    mBaseComponent = component;
    WatchBase();
    if (component == nullptr)
        return;
    mBaseWidth = width > 0 ? width : component->getWidth();
    mBaseHeight = height > 0 ? height : component->getHeight();
}

// A visible off page goes before the pages, of which the first visible one counts.
void ResizableTabbedGroupBase::FitOnResize(SmartComponent* component, const std::vector<SmartComponent*>& pages,
                                           SmartComponent* offPage)
{
    SmartComponent* shown = nullptr;
    if (offPage != nullptr && offPage->isVisible())
        shown = offPage;
    else
        for (SmartComponent* page : pages)
            if (page != nullptr && page->isVisible())
            {
                shown = page;
                break;
            }
    // The base reports its own resizing here too. Reacting only to the shown page keeps setSize in
    // FitBaseTo from starting another round.
    if (shown != nullptr && shown == component)
        FitBaseTo(shown);
}

namespace
{
template <typename Group> std::vector<SmartComponent*> PagesOf(const Group& group)
{
    // Entries without a page stay in the list as null, which FitOnResize skips.
    std::vector<SmartComponent*> pages;
    for (int i = 0; i < group.GetPageCount(); ++i)
        pages.push_back(group.GetPage(i));
    return pages;
}
} // namespace

// ---- ResizableTabbedGroup

ResizableTabbedGroup::~ResizableTabbedGroup()
{
    // The base is not in mPages, so ForgetPages in the base destructor would not detach it.
    if (mBaseComponent != nullptr)
        mBaseComponent->RemoveListener(this);
}

void ResizableTabbedGroup::SetActivePage(int index)
{
    TabbedGroup::SetActivePage(index);
    // A single page has already been fitted, since TabbedGroup::SetActivePage calls the
    // SetSingleState override.
    if (!IsSinglePage())
        FitBaseTo(GetPage(index));
}

void ResizableTabbedGroup::SetSingleState(bool on)
{
    TabbedGroup::SetSingleState(on);
    // Without an off page, switching off passes null, and the fitted sides shrink back to the base
    // size.
    FitBaseTo(on ? GetPage(0) : mOffPage);
}

void ResizableTabbedGroup::SetBaseComponent(SmartComponent* component, int width, int height)
{
    if (mBaseComponent != nullptr && mBaseComponent != component)
        mBaseComponent->RemoveListener(this);
    ResizableTabbedGroupBase::SetBaseComponent(component, width, height);
}

void ResizableTabbedGroup::WatchBase()
{
    Listen(mBaseComponent);
}

void ResizableTabbedGroup::OnComponentResized(SmartComponent* component)
{
    FitOnResize(component, PagesOf(*this), mOffPage);
}

void ResizableTabbedGroup::OnComponentDeleted(SmartComponent* component)
{
    // Losing the base only ends the fitting. Passing it on would make ForgetPages empty the group
    // while its pages still exist.
    if (component == mBaseComponent)
    {
        mBaseComponent = nullptr;
        return;
    }
    TabbedGroup::OnComponentDeleted(component);
}

// ---- ResizableTabbedGroupControlled

ResizableTabbedGroupControlled::~ResizableTabbedGroupControlled()
{
    if (mBaseComponent != nullptr)
        mBaseComponent->RemoveListener(this);
}

void ResizableTabbedGroupControlled::SetActivePage(int index)
{
    TabbedGroupControlled::SetActivePage(index);
    // The index argument plays no part in a bound group, so the fit asks the parameter for the
    // page, as the switch did.
    if (!IsSinglePage())
        FitBaseTo(GetPage(GetPageIndexFromParameter()));
}

void ResizableTabbedGroupControlled::SetSingleState(bool on)
{
    TabbedGroupControlled::SetSingleState(on);
    FitBaseTo(on ? GetPage(0) : mOffPage);
}

void ResizableTabbedGroupControlled::OnParameterChanged(int)
{
    // Read once, so the switch and the fit work on the same page.
    const int index = GetPageIndexFromParameter();
    if (IsSinglePage())
    {
        // Its on/off state fits the base to the page or the off page.
        ShowPage(index);
        return;
    }
    SwitchTo(index);
    FitBaseTo(GetPage(index));
}

void ResizableTabbedGroupControlled::SetBaseComponent(SmartComponent* component, int width, int height)
{
    if (mBaseComponent != nullptr && mBaseComponent != component)
        mBaseComponent->RemoveListener(this);
    ResizableTabbedGroupBase::SetBaseComponent(component, width, height);
}

void ResizableTabbedGroupControlled::WatchBase()
{
    Listen(mBaseComponent);
}

void ResizableTabbedGroupControlled::OnComponentResized(SmartComponent* component)
{
    FitOnResize(component, PagesOf(*this), mOffPage);
}

void ResizableTabbedGroupControlled::OnComponentDeleted(SmartComponent* component)
{
    // The pages outlive the base, so only the pointer to it is dropped.
    if (component == mBaseComponent)
    {
        mBaseComponent = nullptr;
        return;
    }
    TabbedGroup::OnComponentDeleted(component);
}

// ---- SlidingTabbedGroupControlled

SlidingTabbedGroupControlled::~SlidingTabbedGroupControlled()
{
    // Ends a slide while the members that timerCallback uses still exist.
    stopTimer();
}

SmartComponent* SlidingTabbedGroupControlled::PageAt(int index) const
{
    return GetPage(index);
}

void SlidingTabbedGroupControlled::OnParameterChanged(int)
{
    SetActivePage(0);
}

// The first call puts the page in place at once; later changes slide. A call for the page already
// shown, or already sliding in, only sets mStarted.
void SlidingTabbedGroupControlled::SetActivePage(int)
{
    const int page = GetPageIndexFromParameter();
    const bool running = isTimerRunning();
    if (running)
    {
        if (page == mTargetPage)
        {
            mStarted = true;
            return;
        }
        // A new target during a slide starts over from the page that was coming in, as if it had
        // arrived.
        mCurrentPage = mTargetPage;
    }
    else if (page == mCurrentPage)
    {
        mStarted = true;
        return;
    }
    mTargetPage = page;
    const int count = GetPageCount();
    // Also catches a group without pages, whose count of 0 would break the remainder below.
    if (mTargetPage < 0 || mTargetPage >= count || mCurrentPage < 0 || mCurrentPage >= count)
        return;
    // Clears away the page that an interrupted slide was moving out.
    for (int i = 0; i < count; ++i)
        if (i != mCurrentPage && PageAt(i) != nullptr && PageAt(i)->isVisible())
            PageAt(i)->setVisible(false);
    mStep = 0;
    // Counts the steps upwards with wrap-around; adding count makes a negative remainder positive.
    // With 4 pages, 3 to 0 is 1 step forward, so the target enters from the right. From 0 to 3 is
    // 3 forward but 1 back, so it enters from the left. A tie, such as 0 to 2, enters from the
    // right.
    const int forward = ((mTargetPage - mCurrentPage) % count + count) % count;
    mDirection = (count - forward) < forward;
    // The running timer carries on with the new pair of pages from step 0.
    if (running)
        return;
    if (mStarted)
    {
        startTimer(50);
        return;
    }
    mStarted = true;
    for (int i = 0; i < count; ++i)
        if (PageAt(i) != nullptr)
            PageAt(i)->setVisible(i == mTargetPage);
    mCurrentPage = mTargetPage;
}

void SlidingTabbedGroupControlled::timerCallback()
{
    ++mStep;
    SmartComponent* current = PageAt(mCurrentPage);
    SmartComponent* target = PageAt(mTargetPage);
    if (current == nullptr)
    {
        stopTimer();
        return;
    }
    const int width = current->getWidth();
    const float t = static_cast<float>(mStep) * 0.083333336f;
    // Slow at both ends and fast in the middle: step 3 of 12 gives 0.125, step 6 gives 0.5 and
    // step 9 gives 0.875.
    const float eased = t < 0.5f ? 2.0f * t * t : (4.0f - 2.0f * t) * t - 1.0f;
    // The twelfth tick sets the end position exactly instead of computing it. The signals fire
    // only now, when the new page has become the current one.
    if (mStep > 11)
    {
        stopTimer();
        current->setVisible(false);
        if (target != nullptr)
            target->setTopLeftPosition(0, 0);
        mCurrentPage = mTargetPage;
        mSwitchVisible(mCurrentPage);
        mChangeFinishedForComponent(mCurrentPage);
        return;
    }
    const float w = static_cast<float>(width);
    // Both positions come from the same cut value, so the pages stay exactly one width apart. At
    // width 400 and eased 0.125, entry from the left puts the current page at 50 and the target at
    // -350; entry from the right puts them at -50 and 350.
    const float f = mDirection ? w * eased : w - w * eased;
    const int currentX = mDirection ? static_cast<int>(f) : static_cast<int>(f) - width;
    const int targetX = mDirection ? static_cast<int>(f) - width : static_cast<int>(f);
    current->setTopLeftPosition(currentX, 0);
    if (!current->isVisible())
        current->setVisible(true);
    if (target != nullptr)
    {
        target->setTopLeftPosition(targetX, 0);
        // Made visible only after it has been moved, so it does not appear at its old position.
        if (!target->isVisible())
            target->setVisible(true);
    }
}
} // namespace Velmora::JuceVelmoraLib
