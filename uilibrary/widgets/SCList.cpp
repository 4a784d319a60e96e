/*
 * Manages a list of item components with a selection, a last active index and an optional stacked
 * layout. Items are either collected from existing children or handed over later, and the list
 * listens to them for clicks and size changes. Clicks and keys change mSelection and mLastActive,
 * recolour the items and announce the result through a signal. In fit mode a change of an item's
 * size or visibility restacks the items from that one on and sets the list's height, with
 * mReorganizing blocking the notifications this causes.
 */
#include "uilibrary/widgets/SCList.h"

#include "app/core/Log.h"
#include "basictools/XmlTools.h"
#include "uilibrary/look/AColour.h"

#include <boost/any.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SmartComponent;

namespace
{
// Looks up the item's child named after it with "_Clean" appended. The result may be null, so
// callers test it or merely compare it.
SmartComponent* CleanChild(SmartComponent* item)
{
    return item->GetChildComponent(item->getName().toStdString() + "_Clean", false);
}

void EmitSize(SmartComponent& component, const char* name, int value)
{
    DeclarativeUI::SignalSlotEntry entry;
    // Nothing is sent when the component has no signal registered under this name.
    if (component.GetSignal(name, entry))
        (*DeclarativeUI::SignalOf<int>(entry))(value);
}
} // namespace

SCList::SCList(const std::string& name)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
{
    RegisterSignal("SCList_LastActive", 6, &mLastActiveSignal);
    RegisterSignal("SCList_CleanItem", 6, &mCleanItemSignal);
    // Without keyboard focus the list would not receive the key events handled in keyStateChanged.
    setWantsKeyboardFocus(true);
}

SCList::~SCList()
{
    // Items collected from the view can outlive the list, so it must unsubscribe from them here,
    // besides deleting the ones it owns.
    RemoveAllItems();
}

SCList* SCList::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                       DeclarativeUI::SmartComponentAttributes& context)
{
    const std::string elementName(element->name(), element->name_size());
    auto list = std::make_unique<SCList>(name);
    const DeclarativeUI::StyledElement styled(element, context);
    if (const DeclarativeUI::XmlAttribute* a = styled.Find("fit-on-child-resize"))
        list->mFitOnChildResize = xml_tools::GetBoolAttribute(a, elementName);
    if (const DeclarativeUI::XmlAttribute* a = styled.Find("allow-empty-selection"))
        list->mAllowEmptySelection = xml_tools::GetBoolAttribute(a, elementName);
    // The flag is stored inverted: true gives 0 and false gives 1, which is also the default.
    // ToggleSelection reads the number.
    if (const DeclarativeUI::XmlAttribute* a = styled.Find("multi-select-order"))
        list->mFollowClicks = xml_tools::GetBoolAttribute(a, elementName) ? 0 : 1;
    if (const DeclarativeUI::XmlAttribute* a = styled.Find("active-color"))
        list->SetActiveColour(AColour::ParseColourValue(a, context));
    return list.release();
}

void SCList::UpdateAfterChildrenLoading()
{
    const std::string prefix = getName().toStdString() + "_Item_";
    // Numbering starts at 1 and must have no gaps, as the first missing number ends the search:
    // with items 1, 2 and 4 present, two are collected.
    for (int n = 1;; ++n)
    {
        SmartComponent* item = GetChildComponent(prefix + std::to_string(n), false);
        if (item == nullptr)
            break;
        // The last field is false because a collected child belongs to the view; Release detaches
        // it without deleting it.
        mItems.push_back({true, item, false});
        ++mShownCount;
        item->AddListener(this);
        if (SmartComponent* clean = CleanChild(item))
            clean->AddListener(this);
    }
}

bool SCList::MakeLastActive(int index)
{
    if (mItems.empty())
        return false;
    // An index outside the list goes to the nearest end: of five items, 9 selects 4 and -3 selects
    // 0. The index is appended without a check for duplicates, so click and key handling clears
    // the selection first or knows the index is absent.
    mLastActive = std::clamp(index, 0, static_cast<int>(mItems.size()) - 1);
    mSelection.push_back(mLastActive);
    return true;
}

void SCList::EmitLastActive()
{
    mLastActiveSignal(getName().toStdString(), mLastActive);
}

void SCList::SetCurrentIndex(int index, bool emit)
{
    ApplyActiveColour(index);
    if (!MakeLastActive(index))
        return;
    if (emit)
        EmitLastActive();
}

void SCList::ApplyActiveColour(int index)
{
    if (!mHasActiveColour || index < 0 || index >= GetItemCount())
        return;
    SmartComponent* item = mItems[static_cast<std::size_t>(index)].mComponent;
    if (item == nullptr)
        return;
    // The background is saved from the first item that gets coloured, with ARGB 0 meaning nothing
    // saved yet. RestoreItemColour gives this one colour to whichever item it restores, so the
    // items are expected to share a background.
    if (mSavedColour.getARGB() == 0)
        mSavedColour = item->GetBackgroundColour();
    item->SetBackgroundColour(mActiveColour);
    item->repaint();
}

void SCList::RestoreItemColour(int index)
{
    if (!mHasActiveColour || index < 0 || index >= GetItemCount())
        return;
    SmartComponent* item = mItems[static_cast<std::size_t>(index)].mComponent;
    if (item == nullptr)
        return;
    item->SetBackgroundColour(mSavedColour);
    item->repaint();
}

void SCList::SetActiveColour(juce::Colour colour)
{
    mActiveColour = colour;
    // A fully zero colour turns the recolouring off, and both colour methods then return at once.
    mHasActiveColour = colour.getARGB() != 0;
}

void SCList::ClearSelection()
{
    // The colours go back before the vector is emptied, since it is the record of which items were
    // coloured. No signal is sent from here.
    if (mHasActiveColour)
        for (int index : mSelection)
            RestoreItemColour(index);
    mSelection.clear();
    mLastActive = -1;
}

void SCList::ToggleSelection(int index)
{
    const auto found = std::find(mSelection.begin(), mSelection.end(), index);
    if (found != mSelection.end())
    {
        // The last remaining item cannot be toggled off unless an empty selection is allowed.
        if (mSelection.size() == 1 && !mAllowEmptySelection)
            return;
        RestoreItemColour(index);
        mSelection.erase(found);
        if (mSelection.empty())
        {
            ClearSelection();
            return;
        }
        // The last active role passes to the item selected most recently. From {2, 5, 3} with 3
        // active, toggling 3 off leaves {2, 5} and makes 5 active.
        if (index == mLastActive || mFollowClicks == 1)
            mLastActive = mSelection.back();
        EmitLastActive();
        return;
    }
    if (mFollowClicks == 1)
    {
        SetCurrentIndex(index, true);
        return;
    }
    // With mFollowClicks at 0 the item joins the selection but the last active index stays, and
    // the signal repeats that unchanged index.
    mSelection.push_back(index);
    EmitLastActive();
}

SmartComponent* SCList::GetItem(int index) const
{
    if (index < 0 || index >= GetItemCount())
        throw std::out_of_range("invalid vector<T> subscript");
    return mItems[static_cast<std::size_t>(index)].mComponent;
}

SmartComponent* SCList::GetActiveItem() const
{
    if (mLastActive < 0 || mLastActive >= GetItemCount())
        return nullptr;
    return mItems[static_cast<std::size_t>(mLastActive)].mComponent;
}

void SCList::onSmartComponentClicked(SmartComponent* source, const juce::MouseEvent& event)
{
    for (int i = 0; i < GetItemCount(); ++i)
    {
        SmartComponent* item = mItems[static_cast<std::size_t>(i)].mComponent;
        if (item == nullptr)
            continue;
        // A click on the clean child sends its own signal with the item's index and leaves the
        // selection alone.
        if (source == CleanChild(item))
            mCleanItemSignal(getName().toStdString(), i);
        if (source != item)
            continue;
        if (event.mods.isCtrlDown())
            ToggleSelection(i);
        else if (event.mods.isShiftDown() && mLastActive >= 0)
        {
            // The anchor is copied because ClearSelection resets mLastActive to -1.
            const int anchor = mLastActive;
            const int lo = std::min(i, anchor);
            const int hi = std::max(i, anchor);
            ClearSelection();
            for (int j = lo; j <= hi; ++j)
            {
                // The anchor is left out here and added last, so it stays the last active item and
                // the next shift click extends from it again. Anchor 2 and a click on 5 give {3,
                // 4, 5, 2} and a single signal.
                if (j == anchor)
                    continue;
                ApplyActiveColour(j);
                MakeLastActive(j);
            }
            SetCurrentIndex(anchor, true);
        }
        else
        {
            ClearSelection();
            SetCurrentIndex(i, true);
        }
    }
}

bool SCList::keyStateChanged(bool)
{
    // The keys are polled in this order and the first one held wins, so one event causes one move
    // at most.
    for (int key :
         {juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey})
        if (juce::KeyPress::isKeyCurrentlyDown(key))
        {
            MoveForKey(key);
            break;
        }
    // Every key event stops here while the list has the focus.
    return true;
}

bool SCList::MoveForKey(int keyCode)
{
    const int active = mLastActive;
    // The shown count limits downward moves to as many indices as there are shown items.
    const int count = std::min(GetItemCount(), mShownCount);
    // A page is a tenth of that count, rounded up: 25 items give a step of 3. Rounding up keeps
    // the step at 1 or more for short lists.
    const int step = static_cast<int>(std::ceil(static_cast<float>(count) * 0.1f));
    const char* text = nullptr;
    int index = 0;
    if (keyCode == juce::KeyPress::upKey)
        text = "Upkey pressed on SCList ", index = std::max(active - 1, 0);
    else if (keyCode == juce::KeyPress::downKey)
        text = "Downkey pressed on SCList ", index = std::min(active + 1, count - 1);
    else if (keyCode == juce::KeyPress::pageUpKey)
        text = "pageUpKey pressed on SCList ", index = std::max(active - step, 0);
    else if (keyCode == juce::KeyPress::pageDownKey)
        text = "pageDownKey pressed on SCList ", index = std::min(active + step, count - 1);
    else
        return false;
    // With no active item the index is -1, so Down arrives at 0. In an empty list this only clears
    // the selection, because MakeLastActive refuses.
    ClearSelection();
    SetCurrentIndex(index, true);
    CSingleton<CLog>::GetInstance()->Log("gui", CLog::kNotice, text, getName().toStdString(),
                                         ", current idx = ", mLastActive);
    return true;
}

void SCList::resized()
{
    if (!mFitOnChildResize)
    {
        SmartComponent::resized();
        return;
    }
    // In fit mode the items take the list's width and keep their own heights. The base method is
    // not called on this path, and the size signals are sent below.
    for (SCListItem& item : mItems)
        if (item.mComponent != nullptr)
            item.mComponent->setSize(getWidth(), item.mComponent->getHeight());
    ResizeDrawables();
    EmitSize(*this, "HeightChanged", getHeight());
    EmitSize(*this, "WidthChanged", getWidth());
}

void SCList::OnComponentResized(SmartComponent* source)
{
    // Restacking sets the list's size, which resizes the items and reports back here. The flag
    // stops that from starting a second pass.
    if (source == nullptr || !mFitOnChildResize || mReorganizing)
        return;
    for (int i = 0; i < GetItemCount(); ++i)
        if (mItems[static_cast<std::size_t>(i)].mComponent == source)
        {
            ReorganizeToFit(i);
            return;
        }
}

void SCList::ReorganizeToFit(int index)
{
    if (mReorganizing || index < 0)
        return;
    mReorganizing = true;
    mShownCount = 0;
    int y = 0;
    // Items before the index stay where they are, and stacking continues from the bottom of the
    // previous one. With heights 20, 30 and 10 and index 1, the items land at 20 and 50 and the
    // list becomes 60 high.
    if (index >= 1)
    {
        if (index - 1 >= GetItemCount() || mItems[static_cast<std::size_t>(index - 1)].mComponent == nullptr)
        {
            CSingleton<CLog>::GetInstance()->Log("gui", CLog::kError,
                                                 "SCList: ReorganizeToFit called with invalid index ", index,
                                                 " (size = ", GetItemCount(), ")");
            // The flag has to be cleared on this exit too, or later layouts would be refused.
            mReorganizing = false;
            return;
        }
        y = mItems[static_cast<std::size_t>(index - 1)].mComponent->getBottom();
    }
    for (std::size_t i = static_cast<std::size_t>(index); i < mItems.size(); ++i)
    {
        SmartComponent* component = mItems[i].mComponent;
        // Hidden items are skipped without advancing y, so they leave no gap.
        if (component == nullptr || !mItems[i].mShown || !component->isVisible())
            continue;
        ++mShownCount;
        if (component->getY() != y)
            component->setTopLeftPosition(component->getX(), y);
        y = component->getBottom();
    }
    setSize(getWidth(), y);
    mReorganizing = false;
}

void SCList::SetItemVisible(SmartComponent* component, bool shown)
{
    for (int i = 0; i < GetItemCount(); ++i)
    {
        SCListItem& item = mItems[static_cast<std::size_t>(i)];
        if (item.mComponent != component)
            continue;
        const bool before = item.mShown;
        item.mShown = shown;
        // Visibility is set before restacking because ReorganizeToFit also checks isVisible.
        if (component != nullptr)
            component->setVisible(shown);
        if (mFitOnChildResize && before != shown)
            ReorganizeToFit(i);
    }
}

bool SCList::OnComponentVisibilityRequest(SmartComponent* source, bool shown)
{
    // A request that matches the current state must not change the count, or repeated calls would
    // make it drift.
    if (source != nullptr && shown != source->isVisible())
        mShownCount += shown ? 1 : -1;
    return true;
}

int SCList::ItemBottom(int index) const
{
    // Zero for an empty list puts the first added item at the top.
    if (index < 0 || index >= GetItemCount() || mItems[static_cast<std::size_t>(index)].mComponent == nullptr)
        return 0;
    return mItems[static_cast<std::size_t>(index)].mComponent->getBottom();
}

void SCList::InsertItem(SmartComponent* component, bool shown)
{
    if (component == nullptr)
    {
        CSingleton<CLog>::GetInstance()->Log("gui", CLog::kWarning, "Attemp to insert a nullptr in SCList ",
                                             GetListenerName());
        return;
    }
    const int y = ItemBottom(GetItemCount() - 1);
    component->setBounds(0, y, getWidth(), component->getHeight());
    component->setVisible(shown);
    addChildComponent(component, -1);
    mItems.push_back({shown, component, true});
    // Subscribing after the bounds and visibility are set keeps this setup from calling back into
    // the list.
    component->AddListener(this);
    // Adding can make the list taller here but does not shrink it.
    if (mFitOnChildResize && shown && getHeight() < component->getBottom())
        setSize(getWidth(), component->getBottom());
}

void SCList::AddItems(std::vector<SmartComponent*>& components)
{
    for (SmartComponent*& component : components)
    {
        if (component == nullptr)
            continue;
        component->setBounds(0, ItemBottom(GetItemCount() - 1), getWidth(), component->getHeight());
        addChildComponent(component, -1);
        component->setVisible(true);
        component->AddListener(this);
        mItems.push_back({true, component, true});
        // A null entry marks a component the list has taken over, so the loop below cannot delete
        // it a second time.
        component = nullptr;
    }
    for (SmartComponent* left : components)
        delete left;
    components.clear();
}

void SCList::Release(SCListItem& item)
{
    if (item.mComponent == nullptr)
        return;
    item.mComponent->RemoveListener(this);
    // The clean child is looked up through the item, so it must be unsubscribed before the item is
    // deleted.
    if (SmartComponent* clean = CleanChild(item.mComponent))
        clean->RemoveListener(this);
    removeChildComponent(item.mComponent);
    if (item.mOwned)
        delete item.mComponent;
    item.mComponent = nullptr;
}

void SCList::RemoveLastItems(bool resize, int count)
{
    // A count above the number of items empties the list, and the height then becomes 0 if
    // resizing was asked for.
    for (int n = 0; n < count && !mItems.empty(); ++n)
    {
        Release(mItems.back());
        mItems.pop_back();
    }
    if (resize)
        setSize(getWidth(), ItemBottom(GetItemCount() - 1));
}

void SCList::RemoveAllItems()
{
    for (SCListItem& item : mItems)
        Release(item);
    mItems.clear();
    mSelection.clear();
}
} // namespace Velmora::JuceVelmoraLib
