/*
 * Builds a row or column layout from an XML element and keeps a container and its items in step.
 * GetLayoutAttribute resolves names to live components, the constructor starts listening to them,
 * and OnUIBuilt takes the first measurements. After that, UpdateLayout shares the container's main
 * size among the items, while FitContainer sizes the container from the items. Both place items
 * through the virtual PlaceItem, and mInUpdate and mInResize keep item resize notices from
 * starting another pass meanwhile. AnimatedLayout overrides the placing steps so that positions
 * glide on a timer, holding back shrinking and hiding until moves end.
 */
#include "uilibrary/declarative/Layout.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/IntConversion.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Process.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
using namespace DeclarativeUI;

namespace
{
CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}

using xml_tools::Text;

using xml_tools::Name;

// Aliases are replaced from mConstants here, whereas Flag resolves its booleans against
// mVariables.
std::string Substituted(const XmlAttribute* attribute, const SmartComponentAttributes& context)
{
    return ReplaceAliases(Text(attribute), context.mConstants);
}

bool Flag(const XmlNode* element, const char* name, const SmartComponentAttributes& context)
{
    return GetBoolAttribute(element->first_attribute(name), Name(element), context.mVariables);
}

// Gives null when there is no root or the root is not a SmartComponent, so the caller tests it
// before looking up children.
SmartComponent* RootOf(const SmartComponentAttributes& context)
{
    return dynamic_cast<SmartComponent*>(context.mRootComponent);
}

// The action of that title when it emits "ChangeFinishedForComponent" with an int, as tab
// groups do; the layout needs nothing else of it.
Signals* FindTabbedGroup(const std::string& title, const SmartComponentAttributes& context)
{
    const auto found = context.mListeners.find(title);
    if (found == context.mListeners.end())
        return nullptr;
    auto* signals = dynamic_cast<Signals*>(found->second);
    SignalSlotEntry entry;
    // The type has to be 1, the number under which the constructor registers the "resize-end"
    // slot, because OnUIBuilt connects this signal to that slot.
    if (signals == nullptr || !signals->GetSignal("ChangeFinishedForComponent", entry) || entry.type != 1)
        return nullptr;
    return signals;
}
} // namespace

// Inline: a layout pass asks them several times per item.
inline int Layout::MainSize(const juce::Component* component) const
{
    return mHorizontal ? component->getWidth() : component->getHeight();
}

// The cross axis is the one the items do not stack along: the height in a row, the width in a
// column.
inline int Layout::CrossSize(const juce::Component* component) const
{
    return mHorizontal ? component->getHeight() : component->getWidth();
}

// Reads the container first, then the direction, then the children, because the children are
// looked up inside the container and their width and height attributes are checked against the
// direction. Components are resolved to pointers here, so they have to exist before the layout
// element is read.
LayoutAttributes Layout::GetLayoutAttribute(XmlNode* element, const std::string& title,
                                            SmartComponentAttributes& context)
{
    (void)title;
    LayoutAttributes attributes;
    // An ignored layout comes back with no container and no items. The object is still created,
    // but its passes return early on the null container. Only the text "1" counts here, as the
    // value does not go through Flag.
    if (context.mHosted)
        if (const XmlAttribute* ignore = element->first_attribute("ignore-if-hosted"); ignore && Text(ignore) == "1")
            return attributes;

    // The root serves as the container unless a "component" attribute names another one. It may be
    // null at this point, in which case the first child read below is refused.
    SmartComponent* root = RootOf(context);
    attributes.container = root;
    if (const XmlAttribute* component = element->first_attribute("component"))
    {
        const std::string name = Substituted(component, context);
        attributes.container = root != nullptr ? root->GetChildComponent(name, true) : nullptr;
        if (attributes.container == nullptr)
            NRV_THROW("The layout component " + name + " has not been found.");
    }
    if (const XmlAttribute* group = element->first_attribute("tabbed-group"))
    {
        const std::string name = Substituted(group, context);
        attributes.tabbedGroup = FindTabbedGroup(name, context);
        if (attributes.tabbedGroup == nullptr)
            NRV_THROW("The layout component " + name + " has not been found.");
    }
    if (element->first_attribute("horizontal") != nullptr)
        attributes.horizontal = Flag(element, "horizontal", context);
    if (const XmlAttribute* listen = element->first_attribute("listen-comps"))
        attributes.listenComponents = xml_tools::GetBoolAttribute(listen, Name(element));
    SmartComponent* container = attributes.container;
    // The attribute is a yes or no, not a size: a true value freezes the container's present
    // height. A container 300 high gives fixedHeight 300, and -1 stays as the mark for not fixed.
    if (element->first_attribute("fixed-height") != nullptr && Flag(element, "fixed-height", context) && container)
        attributes.fixedHeight = container->getHeight();
    if (element->first_attribute("fixed-width") != nullptr && Flag(element, "fixed-width", context) && container)
        attributes.fixedWidth = container->getWidth();
    if (element->first_attribute("fit-to-screen") != nullptr)
        attributes.fitToScreen = Flag(element, "fit-to-screen", context);

    const bool horizontal = attributes.horizontal;
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        if (Name(child) != "smartcomponent")
            NRV_THROW("[LAYOUT] Unknown node " + Name(child));
        const XmlAttribute* titleAttribute = child->first_attribute("title");
        xml_tools::CheckAttribute(titleAttribute, __FILE__, __LINE__, "title");
        const std::string name = Substituted(titleAttribute, context);
        SmartComponent* component = container != nullptr ? container->GetChildComponent(name, true) : nullptr;
        if (component == nullptr)
            NRV_THROW("The layout child component " + name + " has not been found.");

        LayoutItem item;
        item.component = component;
        // The first attribute present decides and the later ones are not looked at, so
        // "fixed-length" wins over the other two. The width and height forms are accepted only
        // when they name the main axis.
        if (child->first_attribute("fixed-length") != nullptr)
            item.fixed = Flag(child, "fixed-length", context);
        else if (child->first_attribute("fixed-width") != nullptr)
        {
            if (!horizontal)
                NRV_THROW("Can't have items with fixed-width in a vertical layout. Prefer to use fixed-length instead "
                          "of fixed-width or fixed-height.");
            item.fixed = Flag(child, "fixed-width", context);
        }
        else if (child->first_attribute("fixed-height") != nullptr)
        {
            if (horizontal)
                NRV_THROW("Can't have items with fixed-height in an horizontal layout. Prefer to use fixed-length "
                          "instead of fixed-width or fixed-height.");
            item.fixed = Flag(child, "fixed-height", context);
        }

        // Same precedence as for the fixed attributes: "min-length" first, then the form for the
        // main axis. Without any of them the minimum stays 0.
        if (const XmlAttribute* minimum = child->first_attribute("min-length"))
            item.minLength = Numbers::ToInt(Substituted(minimum, context));
        else if (const XmlAttribute* width = child->first_attribute("min-width"))
        {
            if (!horizontal)
                NRV_THROW("Can't have items with min-width in a vertical layout. Prefer to use min-length instead of "
                          "min-width or min-height.");
            item.minLength = Numbers::ToInt(Substituted(width, context));
        }
        else if (const XmlAttribute* height = child->first_attribute("min-height"))
        {
            if (horizontal)
                NRV_THROW("Can't have items with min-height in an horizontal layout. Prefer to use min-length instead "
                          "of min-width or min-height.");
            item.minLength = Numbers::ToInt(Substituted(height, context));
        }

        if (child->first_attribute("keep-ratio") != nullptr)
            item.keepRatio = Flag(child, "keep-ratio", context);
        // UpdateLayout treats an item as fixed, as keeping its ratio, or as flexible with a
        // minimum. An item of two kinds would have its length computed by one rule and be placed
        // by another.
        if (item.keepRatio && (item.fixed || item.minLength > 0))
            NRV_THROW("Layout item  " + name +
                      ": can't have both \"keep-ratio\" and (\"fixed-length\" or \"min-length\")");
        // The component's present size is the first share; OnUIBuilt measures it again once the
        // view is complete.
        item.length = static_cast<float>(horizontal ? component->getWidth() : component->getHeight());
        attributes.items.push_back(item);
    }
    return attributes;
}

// The new layout is returned as a raw pointer and not kept here, though its constructor has
// already registered it with the components.
Layout* Layout::Create(XmlNode* element, const std::string& title, SmartComponentAttributes& context)
{
    return new Layout(title, GetLayoutAttribute(element, title, context));
}

Layout::Layout(const std::string& title, const LayoutAttributes& attributes)
    : ISmartComponentListener(title)
    , mHorizontal(attributes.horizontal)
    , mFixedHeight(attributes.fixedHeight)
    , mFixedWidth(attributes.fixedWidth)
    , mListenComponents(attributes.listenComponents)
    , mFitToScreen(attributes.fitToScreen)
    , mContainer(attributes.container)
    , mItems(attributes.items)
    , mTabbedGroup(attributes.tabbedGroup)
{
    // This loop works on mItems, the layout's own copy, so the attributes passed in stay
    // unchanged. The components themselves are shared, not copied.
    for (LayoutItem& item : mItems)
    {
        // The layout places the item, not its parent's proportional re-layout.
        item.component->SetResizing(false);
        item.component->AddListener(this);
    }
    if (mContainer != nullptr)
        mContainer->AddListener(this);
    // Lets a signal without arguments ask for a fresh fit, using the container's own cross size.
    RegisterSlot<>("resizelayout", 0, SlotFunction<>([this] { FitContainer(mContainer); }));
    // The argument is a position in mItems, so the order of the children in the element has to
    // match the indices the tab group emits. The chosen item then gives the container its cross
    // size.
    RegisterSlot<int>("resize-end", 1,
                      SlotFunction<int>(
                          [this](int index)
                          {
                              if (index >= 0 && index < static_cast<int>(mItems.size()))
                                  FitContainer(mItems[static_cast<std::size_t>(index)].component);
                              else
                                  Log()->Log("gui", CLog::kError, "Layout ", GetListenerName(),
                                             " has no item at index ", index);
                          }));
}

// Unregisters from the components, which must therefore still be alive. Those that were deleted
// earlier have already been dropped by Forget, which leaves nothing to do here.
Layout::~Layout()
{
    for (LayoutItem& item : mItems)
        item.component->RemoveListener(this);
    mItems.clear();
    if (mContainer != nullptr)
        mContainer->RemoveListener(this);
    mContainer = nullptr;
}

int Layout::FindItem(const SmartComponent* component) const
{
    for (std::size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].component == component)
            return static_cast<int>(i);
    return -1;
}

// Compares names rather than pointers, so with duplicate names the first item is returned.
int Layout::FindItemByName(const SmartComponent* component) const
{
    for (std::size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].component->getName() == component->getName())
            return static_cast<int>(i);
    return -1;
}

// Needs a container; both callers test for null first. The result is negative when the container's
// top lies below the user areas: with a bottom at 1040 and a top at 1100 it is -60.
int Layout::RoomBelowContainer() const
{
    const juce::Rectangle<int> screens = juce::Desktop::getInstance().getDisplays().getTotalBounds(true);
    return screens.getBottom() - mContainer->getScreenY();
}

float Layout::GetTotalLength()
{
    float total = 0.0f;
    // Hidden items keep their length but are left out, so they take no room and can return with
    // the share they had.
    for (const LayoutItem& item : mItems)
        if (item.component->IsVisibleRequested())
            total += item.length;
    if (!mHorizontal && mFitToScreen && mContainer != nullptr)
        total = std::min(total, static_cast<float>(RoomBelowContainer()));
    return total;
}

// Distributes the container's main size. Fixed items keep their size, ratio items follow the cross
// size, and flexible items share the rest in proportion to their lengths. With useContainerCross
// false the items keep their own cross size, which is what a change of a single item needs.
void Layout::UpdateLayout(bool useContainerCross)
{
    if (mContainer == nullptr)
        return;
    mInUpdate = true;
    const float total = GetTotalLength();
    // Positive when the items need more than the container has, negative when there is room to
    // give out.
    float excess = total - static_cast<float>(MainSize(mContainer));
    const int cross = CrossSize(mContainer);

    float flexSum = 0.0f;
    for (LayoutItem& item : mItems)
    {
        const bool visible = item.component->IsVisibleRequested();
        if (item.keepRatio)
        {
            const int componentCross = CrossSize(item.component);
            // Since the two sizes differ, a zero on one side means the other is not zero, so
            // neither division below can be by zero.
            if (componentCross != cross)
            {
                float length = item.length;
                // With no cross size left, the length is stored per unit of cross size, so that
                // the ratio survives. An item 200 long and 100 across becomes 2, and when the
                // cross size goes from 0 to 50 the next branch turns that into 100.
                if (cross == 0)
                    length = item.length / static_cast<float>(componentCross);
                else if (componentCross == 0)
                    length = item.length * static_cast<float>(cross);
                else
                    length = item.length * static_cast<float>(cross) / static_cast<float>(componentCross);
                // What a ratio item gains or loses is taken from, or given to, the flexible items.
                if (visible)
                    excess += length - item.length;
                item.length = length;
            }
        }
        else if (!item.fixed && visible)
            flexSum += item.length;
    }
    // The flexible items absorb the whole excess but cannot go below zero together. With lengths
    // 100 and 300 in a container of 800, excess is -400 and newFlex is 800, so they become 200 and
    // 600.
    const float newFlex = flexSum - std::min(excess, flexSum);
    for (LayoutItem& item : mItems)
        if (!item.fixed && !item.keepRatio)
        {
            // When newFlex is below 1 this factor is skipped and only the division happens.
            // Lengths 100 and 300 then shrink to the shares 0.25 and 0.75 instead of 0, and grow
            // back in the same proportion once there is room.
            if (newFlex >= 1.0f)
                item.length *= newFlex;
            if (flexSum >= 1.0f)
                item.length /= flexSum;
        }

    // Positions are whole pixels while lengths are fractions, so the rounding error is carried to
    // the next item. Three items of 33.33 come out as 33, 34 and 33 and fill 100 without a gap.
    int pos = 0;
    float placed = 0.0f;
    float carry = 0.0f;
    for (LayoutItem& item : mItems)
    {
        SmartComponent* component = item.component;
        int main = 0;
        if (item.fixed)
            main = MainSize(component);
        else if (item.keepRatio)
            main = LayoutTruncate(item.length);
        else
            main = std::max(LayoutRound(static_cast<double>(item.length) + carry), item.minLength);
        // The main size is decided above; only the cross size depends on the caller.
        const int crossSize = useContainerCross ? cross : CrossSize(component);
        const int x = mHorizontal ? pos : 0;
        const int y = mHorizontal ? 0 : pos;
        const int width = mHorizontal ? main : crossSize;
        const int height = mHorizontal ? crossSize : main;
        mContainer->SetChildRelativeBounds(component, x, y, width, height);
        PlaceItem(component, x, y, width, height);
        // Read back after placing, so that the stored length of a fixed item is the size it really
        // has.
        if (item.fixed)
            item.length = static_cast<float>(MainSize(component));
        if (component->IsVisibleRequested())
        {
            placed += item.length;
            // Advances by the size the component really took, which a minimum can make larger than
            // its length. PlaceItem therefore has to set the size at once, even where the position
            // glides.
            pos = Numbers::SaturatingSum(pos, MainSize(component));
            carry = placed - static_cast<float>(pos);
        }
    }
    mInUpdate = false;
}

// Works the other way round from UpdateLayout: the items' sizes determine the container's main
// size, and the given component supplies its cross size. The component may be the container
// itself.
void Layout::FitContainer(SmartComponent* component)
{
    if (mContainer == nullptr || component == nullptr)
        return;
    // Setting the container's size at the end can lead back into OnComponentResized. The flag
    // makes that call skip ResizeContainerToTotal and makes notices from items return early.
    mInResize = true;
    const int main = mHorizontal ? GetContentWidth() : GetContentHeight();
    if (mHorizontal)
        mContainer->SetParentSize(main, component->getHeight());
    else
        mContainer->SetParentSize(component->getWidth(), main);
    int pos = 0;
    for (LayoutItem& item : mItems)
    {
        SmartComponent* child = item.component;
        const int x = mHorizontal ? pos : 0;
        const int y = mHorizontal ? 0 : pos;
        // Each item keeps its main size and is stretched to the container's cross size.
        const int width = mHorizontal ? child->getWidth() : mContainer->getWidth();
        const int height = mHorizontal ? mContainer->getHeight() : child->getHeight();
        mContainer->SetChildRelativeBounds(child, x, y, width, height);
        PlaceItem(child, x, y, width, height);
        if (child->IsVisibleRequested())
        {
            pos = Numbers::SaturatingSum(pos, MainSize(child));
            Log()->Log("gui", CLog::kInfo, mHorizontal ? "update width of layout " : "update height of layout ", pos,
                       " by adding component ", child->getName().toStdString());
        }
    }
    // Comes last, after the items are placed, and goes through the virtual method so that
    // AnimatedLayout can put off a shrink.
    SetContainerSize(mHorizontal ? main : component->getWidth(), mHorizontal ? component->getHeight() : main);
    mInResize = false;
}

// In a row the visible widths add up; in a column the widest item counts, hidden ones included.
// The result is at least 1 unless a fixed width is returned.
int Layout::GetContentWidth()
{
    if (mFixedWidth >= 0)
        return mFixedWidth;
    int width = 0;
    for (const LayoutItem& item : mItems)
    {
        if (!mHorizontal)
            width = std::max(width, item.component->getWidth());
        else if (item.component->IsVisibleRequested())
            width = Numbers::SaturatingSum(width, item.component->getWidth());
    }
    return std::max(width, 1);
}

int Layout::GetContentHeight()
{
    if (mFixedHeight >= 0)
        return mFixedHeight;
    int height = 0;
    for (const LayoutItem& item : mItems)
    {
        if (mHorizontal)
            height = std::max(height, item.component->getHeight());
        else if (item.component->IsVisibleRequested())
            height = Numbers::SaturatingSum(height, item.component->getHeight());
    }
    // The cap does not fall below a quarter of the container's present height, so a container near
    // the screen's bottom stays usable. With content of 900, a height of 400 and 50 pixels of
    // room, the result is 100.
    if (!mHorizontal && mFitToScreen && mContainer != nullptr)
        height = std::min(height, std::max(mContainer->getHeight() / 4, RoomBelowContainer()));
    return std::max(height, 1);
}

void Layout::PlaceItem(SmartComponent* component, int x, int y, int width, int height)
{
    component->setBounds(x, y, width, height);
}

void Layout::SetContainerSize(int width, int height)
{
    if (mContainer != nullptr)
        mContainer->setSize(width, height);
}

// Needs a container. It calls setSize directly rather than the virtual SetContainerSize, so an
// animated layout resizes at once here too.
void Layout::ResizeContainerToTotal()
{
    const int total = LayoutRound(GetTotalLength());
    if (mHorizontal)
        mContainer->setSize(total, mContainer->getHeight());
    else
        mContainer->setSize(mContainer->getWidth(), total);
}

// A container notice redistributes the items; an item notice updates that item's length and then
// refits the container. The container is handled before the flags are tested, so its items follow
// even when FitContainer caused the resize.
void Layout::OnComponentResized(SmartComponent* component)
{
    if (!mListenComponents || component == nullptr)
        return;
    if (component == mContainer)
    {
        // A layout with a fixed main size adopts the new size as its fixed one. Otherwise the
        // container goes back to what its items need: fixed items of 100 and 200 in a container
        // cut to 250 make it 300 again.
        UpdateLayout(true);
        if (mHorizontal && mFixedWidth >= 0)
            mFixedWidth = mContainer->getWidth();
        else if (!mHorizontal && mFixedHeight >= 0)
            mFixedHeight = mContainer->getHeight();
        else if (!mInResize)
        {
            mInResize = true;
            ResizeContainerToTotal();
            mInResize = false;
        }
        return;
    }
    if (mInUpdate || mInResize)
        return;
    const int index = FindItem(component);
    if (index < 0)
        return;
    LayoutItem& changed = mItems[static_cast<std::size_t>(index)];
    const float newLength = static_cast<float>(MainSize(component));
    const int fixedMain = mHorizontal ? mFixedWidth : mFixedHeight;
    if (fixedMain >= 0)
    {
        // The sum of all lengths is kept: what one item gains, the others give up in proportion.
        // From 100, 100 and 200, growing the first to 160 takes a fifth of the others, leaving 80
        // and 160. The sum includes hidden items.
        float sum = 0.0f;
        for (const LayoutItem& item : mItems)
            sum += item.length;
        // Leaves at least 1 for the other items, and the outer limit keeps the length from going
        // negative when the sum is below 1.
        const float updated = std::max(std::min(newLength, sum - 1.0f), 0.0f);
        const float old = changed.length;
        changed.length = updated;
        // With nothing else to take from, the others stay as they are.
        if (sum - old > 0.0f)
            for (LayoutItem& item : mItems)
                if (&item != &changed)
                    item.length -= item.length * (updated - old) / (sum - old);
        UpdateLayout(false);
    }
    else
        changed.length = newLength;
    FitContainer(component);
}

// A change of visibility is handled like a resize of that component. With a tab group the layout
// waits for the group's signal instead, which arrives through "resize-end".
bool Layout::OnComponentVisibilityRequest(SmartComponent* component, bool)
{
    if (mTabbedGroup == nullptr && mListenComponents)
        OnComponentResized(component);
    return true;
}

// Stops listening to everything except the component being deleted, then drops all pointers.
// Losing a single item is enough to retire the whole layout: later passes find no container and
// return.
void Layout::Forget(SmartComponent* deleted)
{
    for (LayoutItem& item : mItems)
        if (item.component != deleted)
            item.component->RemoveListener(this);
    if (mContainer != nullptr && mContainer != deleted)
        mContainer->RemoveListener(this);
    mItems.clear();
    mContainer = nullptr;
}

void Layout::OnComponentDeleted(SmartComponent* component)
{
    // The container goes before its items (they are its descendants) and tells us first: from
    // then on nothing of the arrangement may be touched.
    if (component == mContainer || FindItem(component) >= 0)
        Forget(component);
}

// Has to run before the layout is relied on, since it connects the tab group and measures the
// finished components. While mInitialising is set, AnimatedLayout places and sizes directly
// instead of gliding.
void Layout::OnUIBuilt()
{
    mInitialising = true;
    if (mTabbedGroup != nullptr &&
        !SignalConnector(mTabbedGroup, this).Connect("ChangeFinishedForComponent", "resize-end"))
    {
        mInitialising = false;
        NRV_THROW("Can't connect the signal ChangeFinishedForComponent of the tabbed group to the slot resize-end of "
                  "the layout " +
                  GetListenerName());
    }
    // Measured before the container is resized, because its new size is the total of these
    // lengths.
    for (LayoutItem& item : mItems)
        item.length = static_cast<float>(MainSize(item.component));
    if (mContainer != nullptr)
    {
        ResizeContainerToTotal();
        FitContainer(mContainer);
    }
    mInitialising = false;
}

// The animated layout.

AnimatedLayout* AnimatedLayout::Create(XmlNode* element, const std::string& title, SmartComponentAttributes& context)
{
    // Held by a unique_ptr because ReadItemTiming can throw; the destructor then takes the layout
    // off its components' listener lists.
    auto layout = std::make_unique<AnimatedLayout>(title, GetLayoutAttribute(element, title, context));
    layout->ReadItemTiming(element, "[LAYOUT] Unknown node ");
    return layout.release();
}

AnimatedLayout::AnimatedLayout(const std::string& title, const LayoutAttributes& attributes)
    : Layout(title, attributes)
{
}

AnimatedLayout::~AnimatedLayout()
{
    stopTimer();
    mMoves.clear();
}

// A child counts only when it has all three attributes and its title equals an item's name. The
// values belong to the whole layout, not to that item, and the defaults stay when no child
// qualifies.
void AnimatedLayout::ReadItemTiming(XmlNode* element, const char* unknownNodeText)
{
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        if (Name(child) != "smartcomponent")
            NRV_THROW(unknownNodeText + Name(child));
        const XmlAttribute* title = child->first_attribute("title");
        const XmlAttribute* time = child->first_attribute("time-ms");
        const XmlAttribute* steps = child->first_attribute("nb-step");
        if (title == nullptr || time == nullptr || steps == nullptr)
            continue;
        for (const LayoutItem& item : mItems)
            if (item.component->getName().toStdString() == Text(title))
            {
                mAnimationTime = Numbers::Atoi(Text(time).c_str());
                mStepCount = Numbers::Atoi(Text(steps).c_str());
                break;
            }
    }
}

void AnimatedLayout::AppendMove(int itemIndex, int startX, int startY, int targetX, int targetY)
{
    // A fresh record has a zero lastTick and no elapsed time, so a replaced move gets the full
    // animation time again, starting from where the component is now.
    LayoutMove move;
    move.startX = startX;
    move.startY = startY;
    move.targetX = targetX;
    move.targetY = targetY;
    move.itemIndex = itemIndex;
    // One move per item: a new target replaces the running one, so that two records never pull
    // the same component.
    const auto running = std::find_if(mMoves.begin(), mMoves.end(),
                                      [itemIndex](const LayoutMove& m) { return m.itemIndex == itemIndex; });
    if (running != mMoves.end())
        *running = move;
    else
        mMoves.push_back(move);
    stopTimer();
    startTimer(1);
}

// Only the position glides; the size is set at once because the callers read it back to place the
// next item. Hidden components, and all components during OnUIBuilt, jump straight to their
// bounds.
void AnimatedLayout::PlaceItem(SmartComponent* component, int x, int y, int width, int height)
{
    const juce::Rectangle<int> bounds(x, y, width, height);
    if (bounds == component->getBounds())
        return;
    const int index = FindItemByName(component);
    if (index >= 0 && component->isVisible() && !mInitialising)
    {
        component->setSize(width, height);
        AppendMove(index, component->getX(), component->getY(), x, y);
        return;
    }
    component->setBounds(bounds);
}

void AnimatedLayout::SetContainerSize(int width, int height)
{
    if (mContainer == nullptr)
        return;
    // A shrink in either direction is stored until a move ends, so that gliding items are not cut
    // off by a smaller container. From 400 by 300, a request for 400 by 200 waits, while 400 by
    // 350 applies at once. A newer request replaces a waiting one.
    if (!mInitialising && (width < mContainer->getWidth() || height < mContainer->getHeight()))
    {
        mPendingWidth = width;
        mPendingHeight = height;
        return;
    }
    mContainer->setSize(width, height);
}

// Works in two passes: the first tells the container each child's relative bounds, offset only by
// visible toolbars before it, and the second stacks the children one after another through place.
// Unlike the base FitContainer, it keeps each child's cross position and size. The caller makes
// sure there is a container.
void AnimatedLayout::ArrangeItems(const std::function<void(SmartComponent*, int, int, int, int)>& place)
{
    const int main = mHorizontal ? GetContentWidth() : GetContentHeight();
    if (mHorizontal)
        mContainer->SetParentSize(main, mContainer->getHeight());
    else
        mContainer->SetParentSize(mContainer->getWidth(), main);
    int toolbar = 0;
    for (const LayoutItem& item : mItems)
    {
        SmartComponent* child = item.component;
        mContainer->SetChildRelativeBounds(child, mHorizontal ? toolbar : child->getX(),
                                           mHorizontal ? child->getY() : toolbar, child->getWidth(),
                                           child->getHeight());
        if (child->IsVisibleRequested() && child->getName() == "toolbarfile")
            toolbar = Numbers::SaturatingSum(toolbar, MainSize(child));
    }
    SetContainerSize(mHorizontal ? main : mContainer->getWidth(), mHorizontal ? mContainer->getHeight() : main);
    int pos = 0;
    // Copied: placing may end a move that changes the items' visibility.
    const std::vector<LayoutItem> items = mItems;
    for (const LayoutItem& item : items)
    {
        SmartComponent* child = item.component;
        place(child, mHorizontal ? pos : child->getX(), mHorizontal ? child->getY() : pos, child->getWidth(),
              child->getHeight());
        if (child->IsVisibleRequested())
        {
            pos = Numbers::SaturatingSum(pos, MainSize(child));
            Log()->Log("gui", CLog::kError, mHorizontal ? "update width of layout " : "update height of layout ", pos,
                       " by adding component ", child->getName().toStdString());
        }
    }
}

// The component passed in is ignored, since the container keeps its own cross size here.
void AnimatedLayout::FitContainer(SmartComponent*)
{
    if (mContainer == nullptr)
        return;
    mInResize = true;
    ArrangeItems([this](SmartComponent* child, int x, int y, int width, int height)
                 { PlaceItem(child, x, y, width, height); });
    mInResize = false;
}

bool AnimatedLayout::OnComponentVisibilityRequest(SmartComponent* component, bool visible)
{
    if (!mListenComponents)
        return true;
    if (mTabbedGroup == nullptr)
    {
        FitContainer(component);
        return true;
    }
    // Without a tab group the fit has already been done above. With one, the answer is false only
    // for hiding a component that is still showing; timerCallback applies the requested visibility
    // once all moves are over.
    return visible || !component->isVisible();
}

void AnimatedLayout::OnComponentDeleted(SmartComponent* component)
{
    if (component == mContainer || FindItem(component) >= 0)
    {
        // Moves refer to items by index, so they are dropped before the base class empties the
        // list.
        stopTimer();
        mMoves.clear();
    }
    Layout::OnComponentDeleted(component);
}

void AnimatedLayout::timerCallback()
{
    if (mMoves.empty())
        return;
    const std::int64_t now = nrv::platform::GetSteadyTime100ns();
    // By index: applying the pending size re-runs the layout, which may append moves.
    for (std::size_t i = 0; i < mMoves.size(); ++i)
    {
        LayoutMove& move = mMoves[i];
        // The first tick only starts the clock: elapsed time is 0 and the component stays at its
        // start.
        if (move.lastTick == 0)
            move.lastTick = now;
        if (!move.IsActive() || move.itemIndex < 0 || move.itemIndex >= static_cast<int>(mItems.size()))
            continue;
        // The clock counts in 100-nanosecond units, so 10000 of them make a millisecond; a gap of
        // 160000 adds 16.
        move.elapsedMs += static_cast<double>((now - move.lastTick) / 10000);
        move.lastTick = now;
        // A move of no time reaches its target at once.
        const double t = mAnimationTime > 0 ? move.elapsedMs / mAnimationTime : 1.0;
        // Interpolates in a straight line and stops at the target, whichever way the move goes.
        // From 100 to 40 in 500 ms, the position is 70 at 250 ms; at 600 ms the raw value is -20
        // and is held at 40.
        const auto along = [t](int start, int target)
        {
            const double value = start + (static_cast<double>(target) - start) * t;
            return LayoutTruncate(target >= start ? std::min<double>(value, target) : std::max<double>(value, target));
        };
        SmartComponent* component = mItems[static_cast<std::size_t>(move.itemIndex)].component;
        const int x = along(move.startX, move.targetX);
        const int y = along(move.startY, move.targetY);
        // A finished move is reset to an inactive record but stays in the vector, so the loop's
        // indices still hold.
        if (mAnimationTime > 0 && move.elapsedMs <= mAnimationTime)
            ++move.counter;
        else
            move = LayoutMove();
        component->setTopLeftPosition(x, y);
        // The record is looked up by index again because moving the component may have led to an
        // append, which can invalidate the earlier reference.
        if (!mMoves[i].IsActive() && mPendingWidth != -1 && mPendingHeight != -1 && mContainer != nullptr)
        {
            const int width = mPendingWidth;
            const int height = mPendingHeight;
            // Cleared before setSize, so that a layout pass it triggers can store a new pending
            // size without losing it, and this one is not applied twice.
            mPendingWidth = -1;
            mPendingHeight = -1;
            mContainer->setSize(width, height);
        }
    }
    if (std::any_of(mMoves.begin(), mMoves.end(), [](const LayoutMove& move) { return move.IsActive(); }))
        return;
    // Reached only when no move is active. Now the requested visibility is applied, which is when
    // an item whose hiding was held back disappears.
    mMoves.clear();
    stopTimer();
    // A copy, because changing visibility can call back into the layout while the loop runs.
    const std::vector<LayoutItem> items = mItems;
    for (const LayoutItem& item : items)
        item.component->setVisible(item.component->IsVisibleRequested());
}
} // namespace Velmora::JuceVelmoraLib
