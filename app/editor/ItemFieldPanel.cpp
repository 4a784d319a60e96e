/*
 * Shows the fields of a control's items as tabs of rows, with a step editor or nested tabs below
 * the rows where the item calls for them. SetItem drops the old tabs and BuildTabs makes new ones
 * through AddItemTab, which adds a page and then its record. Pages start empty: BuildCurrentTab
 * fills one through FillTab when it becomes current, RefreshRows reads its values and resized
 * places them. Nested panels go through the same steps, one level down. mUpdating and mClosing
 * silence the callbacks that JUCE fires while tabs are being added, removed or refreshed.
 */
#include "app/editor/ItemFieldPanel.h"

#include "app/core/Log.h"
#include "app/core/TextNumbers.h"
#include "app/core/Utilities.h"
#include "app/editor/FieldController.h"
#include "app/editor/StepEditorBinding.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Control.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/Item.h"
#include "app/model/ItemType.h"
#include "app/model/TemplateList.h"
#include "app/shell/Look.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <utility>

namespace nrv
{
namespace
{
using Holder = StepEditorBinding::Holder;
using DisplayType = Item::SubitemsDisplayType;

constexpr int kDefaultStepCount = 64;
constexpr int kDrumLanes = 16;
constexpr int kItemFieldWorkingMemory = 0;

CLog& ItemFieldPanelLog()
{
    return *CSingleton<CLog>::GetInstance();
}

// The result is a reference, so the fallback is a static empty list that outlives the call; a null
// item or one without a type can then be looped over like any other.
const std::vector<const Field*>& FieldsOf(const Item* item)
{
    static const std::vector<const Field*> none;
    return item != nullptr && item->GetType() != nullptr ? item->GetType()->GetFields() : none;
}

// One broadcaster per field of the item, in field order; empty when the item has not exactly
// `count` fields.
std::vector<Holder> HoldersFor(const Item* item, size_t count, FieldController* listener)
{
    std::vector<Holder> holders;
    const auto& fields = FieldsOf(item);
    // Callers index the result by fixed positions, up to holders[3], so a different field count
    // must give an empty list rather than a shorter one.
    if (fields.size() != count)
        return holders;
    for (const Field* field : fields)
        holders.push_back(std::make_unique<FieldHolderBroadcaster>(item, field, listener));
    return holders;
}

// The index is not checked here; callers look at the number of associated fields first.
Holder AssociatedHolder(const Item* item, size_t index, FieldController* listener)
{
    return std::make_unique<FieldHolderBroadcaster>(item, item->GetAssociatedFields()[index], listener);
}

// Binds both grid editors with one pair of loops. For the drum editor the outer loop walks lanes
// and the inner one their steps; for the piano roll the outer loop walks the steps and the inner
// one runs once.
void BindSteps(StepEditorBinding& editor, const Item* item, const char* message, int lanes, bool drum,
               FieldController* listener)
{
    const auto& subItems = item->GetSubItems();
    for (size_t lane = 0; lane < subItems.size(); ++lane)
    {
        // The drum grid has 16 lanes whatever the item has; further lanes would land on the
        // next step's cells.
        if (drum && lane >= static_cast<size_t>(kDrumLanes))
        {
            ItemFieldPanelLog().LogWarning("gui", "QTP Drum Editor shows ", kDrumLanes,
                                           " lanes: ", subItems.size() - lane, " more lanes of ",
                                           item->GetName().toStdString(), " are not shown");
            break;
        }
        // The piano roll's steps are the item's sub-items; the drum editor's are the lanes' sub-items.
        std::vector<const Item*> steps;
        if (drum)
            steps.assign(subItems[lane]->GetSubItems().begin(), subItems[lane]->GetSubItems().end());
        else
            steps.push_back(subItems[lane]);
        for (size_t s = 0; s < steps.size(); ++s)
        {
            auto holders = HoldersFor(steps[s], 4, listener);
            if (holders.empty())
            {
                ItemFieldPanelLog().LogWarning("gui", message);
                continue;
            }
            // The drum editor's cell index: 16 lanes to a step.
            const int index = drum ? static_cast<int>(s) * kDrumLanes + static_cast<int>(lane) : static_cast<int>(lane);
            // Step 2 of lane 3 lands in cell 2 x 16 + 3 = 35. In the piano roll the index is the
            // sub-item's own position. A step refused above leaves its cell unbound without
            // shifting the others.
            editor.SetStep(index, std::move(holders[0]), std::move(holders[1]), std::move(holders[2]),
                           std::move(holders[3]));
        }
    }
    if (!item->GetAssociatedFields().empty())
        editor.SetLengthHolder(AssociatedHolder(item, 0, listener));
}

// Works on two levels: each sub-item is a step with one tie field, and the step's own sub-items
// are its notes. Steps and notes keep their positions as indices, so a refused one leaves a gap
// instead of moving its successors.
void BindKeyboardSteps(StepEditorBinding& editor, const Item* item, FieldController* listener)
{
    const auto& steps = item->GetSubItems();
    for (size_t i = 0; i < steps.size(); ++i)
    {
        auto tie = HoldersFor(steps[i], 1, listener);
        if (tie.empty())
            ItemFieldPanelLog().LogWarning("gui", "Lumet Piano Roll accept 1 fields by steps : tie");
        else
            editor.SetTieHolder(static_cast<int>(i), std::move(tie[0]));
        // The notes are read even when the step's own field is refused.
        const auto& notes = steps[i]->GetSubItems();
        for (size_t j = 0; j < notes.size(); ++j)
        {
            auto holders = HoldersFor(notes[j], 2, listener);
            if (holders.empty())
            {
                ItemFieldPanelLog().LogWarning("gui", "Lumet Piano Roll accepts 2 fields by notes : velocity, pitch");
                continue;
            }
            editor.SetNote(static_cast<int>(i), static_cast<int>(j), std::move(holders[0]), std::move(holders[1]));
        }
    }
    // Length and gate are bound together or not at all: any count other than two leaves both
    // unset, whereas BindSteps binds the length as soon as one associated field exists.
    if (item->GetAssociatedFields().size() == 2)
    {
        editor.SetLengthHolder(AssociatedHolder(item, 0, listener));
        editor.SetSequenceGateHolder(AssociatedHolder(item, 1, listener));
    }
}

// The step editor of a sequencer item, bound; null without an installed factory or for a type the
// factory has no editor for.
std::unique_ptr<StepEditorBinding> MakeStepEditor(const Item* item, DisplayType type, FieldController* listener)
{
    const StepEditorFactory& factory = GetStepEditorFactory();
    if (!factory)
        return nullptr;
    const auto& subItems = item->GetSubItems();
    const int count = static_cast<int>(subItems.size());
    // For the piano rolls the sub-items are the steps. For the drum editor they are lanes, so the
    // size comes from the first lane: 16 lanes of 32 steps give 32, not 16. A drum or keyboard
    // item without sub-items gets 64; an empty item of the first piano roll type keeps 0.
    int size = count;
    if (type == DisplayType::QTP_DRUM_EDITOR)
        size = subItems.empty() ? kDefaultStepCount : static_cast<int>(subItems.front()->GetSubItems().size());
    else if (type == DisplayType::LMT_PIANO_ROLL && subItems.empty())
        size = kDefaultStepCount;

    auto editor = factory(static_cast<int>(type), size);
    if (editor == nullptr)
        return nullptr;
    switch (type)
    {
    case DisplayType::QTP_PIANO_ROLL:
        BindSteps(*editor, item, "Piano Roll accept 4 fields by steps : velocity, gateLength, pitch, on", count, false,
                  listener);
        break;
    case DisplayType::QTP_DRUM_EDITOR:
        BindSteps(*editor, item, "QTP Drum Editor accept 4 fields by steps : velocity, gateLength, shift, on", count,
                  true, listener);
        break;
    case DisplayType::LMT_PIANO_ROLL:
        BindKeyboardSteps(*editor, item, listener);
        break;
    default:
        break;
    }
    return editor;
}

// With `whateverConditions` set, each row is re-read and its visibility is left alone. Otherwise a
// row's conditions decide whether it is shown, and a row that fails them is hidden without being
// read; it catches up on the first refresh in which they hold.
void RefreshRows(const TabbedComponentFieldOwner::Tab& tab, bool whateverConditions)
{
    for (FieldComponent* row : tab.rows)
    {
        if (whateverConditions)
        {
            row->Update();
            continue;
        }
        const bool shown = row->CheckConditions();
        if (shown)
            row->Update();
        row->setVisible(shown);
    }
    // For a nested panel this leads to UpdateTabs(-1), so a refresh travels down through the built
    // levels.
    if (tab.editor != nullptr)
        tab.editor->Update();
}

// The rows of the tab's item and, by its display type, its step editor or nested sub-item tabs.
void FillTab(TabbedComponentFieldOwner::Tab& tab, FieldController* listener)
{
    // An item may have no fields and so yield no rows; this flag, not an empty row list, is what
    // stops BuildCurrentTab from filling the page twice.
    tab.built = true;
    const Item* item = tab.item;
    juce::Component* container = tab.container;
    for (const Field* field : FieldsOf(item))
    {
        auto* row = new FieldComponent(item, field);
        row->SetListener(listener);
        container->addAndMakeVisible(row);
        tab.rows.push_back(row);
    }

    const auto& subItems = item->GetSubItems();
    const DisplayType type = item->GetSubitemsDisplayType();
    switch (type)
    {
    case DisplayType::QTP_PIANO_ROLL:
    case DisplayType::QTP_DRUM_EDITOR:
    case DisplayType::LMT_PIANO_ROLL:
        if (auto editor = MakeStepEditor(item, type, listener))
        {
            // The pointer is taken while the binding is still held here; it stays valid after the
            // release below because the component keeps the binding alive.
            tab.editor = &editor->GetUpdatable();
            // The container deletes its children: the editor's component takes the binding along.
            container->addAndMakeVisible(editor->GetEditorComponent());
            // Given up only once the container holds the component. Letting the unique_ptr delete
            // the binding as well would destroy it under the tab.
            editor.release();
        }
        break;
    // This type gets its field rows alone, even when the item has sub-items.
    case DisplayType::RETHIK_DRUM_EDITOR:
        break;
    case DisplayType::NO_DISPLAY:
    default:
        if (!subItems.empty())
        {
            // A new panel starts with mUpdating set, so adding its tabs builds no content. The
            // refresh that follows FillTab reaches its Update, which fills the current nested tab
            // and ends the silence.
            auto* nested = new DragAndDropTabbedComponent(item, listener, true);
            for (const Item* subItem : subItems)
                AddItemTab(subItem, nested, tab.depth + 1);
            tab.editor = nested;
            container->addAndMakeVisible(nested);
        }
        break;
    }
}
} // namespace

// --- Tabbed owner ------------------------------------------------------------------------------

TabbedComponentFieldOwner::TabbedComponentFieldOwner(FieldController* listener)
    : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop)
    , mFieldListener(listener)
{
}

TabbedComponentFieldOwner::~TabbedComponentFieldOwner()
{
    // Set before the tabs go, so that tab changes caused by the removal cannot start a build or a
    // layout on records whose components are being deleted.
    mClosing = true;
    clearTabs();
}

// Called right after addTab, so a record's position in mTabs equals its tab's index. The
// remembered tab is selected again after each addition because it may not exist yet: with 3
// remembered, nothing is selected until the fourth tab arrives. If it never does, UpdateTabs falls
// back to tab 0.
void TabbedComponentFieldOwner::AddTabRecord(Tab tab)
{
    mTabs.push_back(std::move(tab));
    setCurrentTabIndex(mRememberedTab, true);
}

void TabbedComponentFieldOwner::SetItem(const std::vector<const Control*>& controls, const Control* control, bool)
{
    if (control == mCurrentControl)
    {
        // The tabs were kept, so the owner's silence before a rebuild ends here too.
        mUpdating = false;
        return;
    }
    // Must be set before clearTabs, which reports tab changes while mTabs still holds the old
    // records.
    mUpdating = true;
    mCurrentControl = control;
    // Deletes the pages with their rows and editors. The records point into them without owning
    // them, so they are emptied straight afterwards.
    clearTabs();
    mTabs.clear();
    mPendingControls.clear();
    if (!MayBuild())
    {
        mPendingControls = controls;
        mTabsPending = true;
        // Must be lowered here, since ShowCurrentTab ignores the later showing of the panel while
        // it is silent and the waiting tabs would then never be built.
        mUpdating = false;
        return;
    }
    BuildTabs(controls);
}

void TabbedComponentFieldOwner::BuildTabs(const std::vector<const Control*>& controls)
{
    mUpdating = true;
    // Cleared before the closing UpdateTabs call, which would otherwise take the pending branch
    // and start building again.
    mTabsPending = false;
    const Control* control = mCurrentControl;
    for (const Control* shown : controls)
        if (shown != nullptr && shown->IsAlwaysDisplayed())
            for (const Item* item : shown->GetItems())
                AddItemTab(item, this, 0);
    // An always-displayed control is skipped here because the loop above already covers those of
    // the page. If such a control has two items and the selected ordinary one has one, tabs 0 and
    // 1 belong to the first and tab 2 to the second.
    if (control != nullptr && !control->IsAlwaysDisplayed())
        for (const Item* item : control->GetItems())
            AddItemTab(item, this, 0);

    mUpdating = false;
    UpdateTabs(-1);
}

void TabbedComponentFieldOwner::UpdateTabs(int tabIndex)
{
    if (mClosing)
        return;
    if (mTabsPending)
    {
        // Building the tabs reads all of them.
        if (MayBuild())
            BuildTabs(std::exchange(mPendingControls, {}));
        return;
    }
    mUpdating = true;
    // An empty panel hides itself. The visibilityChanged this may cause does nothing, since
    // mUpdating is set.
    setVisible(getNumTabs() > 0);
    // Comes before the refresh loop so that a page built just now is read in the same pass. Pages
    // not yet built are left out of the loop and read when they are first shown.
    if (tabIndex == -1 || tabIndex == getCurrentTabIndex())
        BuildCurrentTab();
    for (size_t i = 0; i < mTabs.size(); ++i)
        if (mTabs[i].built && (tabIndex == -1 || static_cast<int>(i) == tabIndex))
            RefreshRows(mTabs[i], false);
    // Lowered before the next two steps because both depend on it: the fallback selection must
    // reach currentTabChanged to get tab 0 built, and resized returns at once while the panel is
    // silent.
    mUpdating = false;
    if (getCurrentTabIndex() < 0 && getNumTabs() > 0)
        setCurrentTabIndex(0, true);
    resized();
}

bool TabbedComponentFieldOwner::MayBuild() const
{
    // isVisible() reports only the panel's own flag, hence the separate test for a parent.
    return !mDeferredUntilShown || (getParentComponent() != nullptr && isVisible());
}

bool TabbedComponentFieldOwner::BuildCurrentTab()
{
    const int index = getCurrentTabIndex();
    // The index is checked against mTabs and not the tab count, because a page exists for a moment
    // before AddTabRecord stores its record.
    if (mClosing || index < 0 || index >= static_cast<int>(mTabs.size()) || mTabs[static_cast<size_t>(index)].built ||
        !MayBuild())
        return false;
    FillTab(mTabs[static_cast<size_t>(index)], mFieldListener);
    return true;
}

// Reacts to the panel or a tab coming into view. Waiting tabs are made and read by UpdateTabs;
// otherwise only a page that had no content yet is built and read, and one already built is left
// as it stands.
void TabbedComponentFieldOwner::ShowCurrentTab()
{
    if (IsSilent())
        return;
    if (mTabsPending)
    {
        UpdateTabs(-1);
        return;
    }
    if (!BuildCurrentTab())
        return;
    mUpdating = true;
    RefreshRows(mTabs[static_cast<size_t>(getCurrentTabIndex())], false);
    mUpdating = false;
    resized();
}

void TabbedComponentFieldOwner::parentHierarchyChanged()
{
    juce::TabbedComponent::parentHierarchyChanged();
    ShowCurrentTab();
}

void TabbedComponentFieldOwner::visibilityChanged()
{
    juce::TabbedComponent::visibilityChanged();
    ShowCurrentTab();
}

void TabbedComponentFieldOwner::resized()
{
    // Even the base layout is skipped while silent, so whoever lowers the flag has to call resized
    // afterwards, as UpdateTabs and ShowCurrentTab do.
    if (IsSilent())
        return;
    juce::TabbedComponent::resized();

    const int index = getCurrentTabIndex();
    if (index < 0 || index >= static_cast<int>(mTabs.size()))
        return;
    auto* viewport = dynamic_cast<juce::Viewport*>(getTabContentComponent(index));
    juce::Component* container = viewport != nullptr ? viewport->getViewedComponent() : nullptr;
    if (container == nullptr)
        return;
    const Tab& tab = mTabs[static_cast<size_t>(index)];
    // With an editor the rows are laid out to a width of 758 and the editor goes underneath;
    // without one a column height of 150 is given instead.
    const juce::Rectangle<int> rows = tab.editor != nullptr ? LayoutFieldRows(tab.rows, 0, 0, kEditorRowsWidth, -1)
                                                            : LayoutFieldRows(tab.rows, 0, 0, -1, kColumnHeight);
    // The container never gets smaller than the view, and scrolls where the rows need more: rows
    // of 900 x 150 in a view of 800 x 400 give 900 x 400.
    container->setSize(std::max(rows.getWidth(), viewport->getWidth()),
                       std::max(rows.getHeight(), viewport->getHeight()));
    // In a view 400 high with rows taking 100, the editor starts at 108 and is 276 high, which
    // leaves 16 free below it.
    if (tab.editor != nullptr)
        tab.editor->SetBounds(8, rows.getHeight() + 8, viewport->getWidth() - 8,
                              viewport->getHeight() - rows.getHeight() - 24);
}

void TabbedComponentFieldOwner::paint(juce::Graphics& g)
{
    // Fills the corners that the rounded rectangle below does not cover.
    g.fillAll(findColour(juce::TabbedComponent::backgroundColourId));
    const int index = getCurrentTabIndex();
    const juce::Colour tabColour =
        index >= 0 ? getTabBackgroundColour(index) : findColour(juce::TabbedComponent::backgroundColourId);
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(tabColour);
    g.fillRoundedRectangle(bounds, 6.0f);
    if (mDrawOutline)
        Look::DrawRectOutlineF(g, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), 6.0f, 1.0f,
                               findColour(juce::TabbedComponent::outlineColourId));
}

// --- Item field panel --------------------------------------------------------------------------

ItemFieldPanel::ItemFieldPanel(FieldController* listener, bool withTabBar)
    : TabbedComponentFieldOwner(listener)
{
    // A depth of 0 hides the bar, while the tabs and the current page still work as usual.
    setTabBarDepth(withTabBar ? kTabBarDepth : 0);
}

void ItemFieldPanel::currentTabChanged(int newCurrentTabIndex, const juce::String&)
{
    // Selections made while tabs are cleared or added must not count as the user's choice; they
    // would overwrite mRememberedTab with -1 or a passing index before the rebuild could restore
    // it.
    if (IsSilent())
        return;
    mRememberedTab = newCurrentTabIndex;
    UpdateTabs(newCurrentTabIndex);
}

// --- Nested panel with drag and drop -----------------------------------------------------------

DragAndDropTabbedComponent::DragAndDropTabbedComponent(const Item* item, FieldController* listener, bool dragEnabled)
    : TabbedComponentFieldOwner(listener)
    , mParentItem(item)
    , mDragEnabled(dragEnabled)
{
    mComponent = this;
    mDrawOutline = false;
    // Also listens to the children, because presses and drags start on the tab buttons and not on
    // the panel itself.
    addMouseListener(this, true);
}

DragAndDropTabbedComponent::~DragAndDropTabbedComponent()
{
    removeMouseListener(this);
}

// Points on an edge do not count: if one tab ends at x 80 and the next begins there, x 80 hits
// neither. Button bounds are relative to the bar, so they are converted to this panel's
// coordinates first.
int DragAndDropTabbedComponent::GetTabIndexAt(int x, int y) const
{
    const auto& bar = getTabbedButtonBar();
    for (int i = 0; i < bar.getNumTabs(); ++i)
    {
        const auto* button = bar.getTabButton(i);
        const auto bounds = getLocalArea(button->getParentComponent(), button->getBounds());
        if (x > bounds.getX() && x < bounds.getRight() && y > bounds.getY() && y < bounds.getBottom())
            return i;
    }
    return -1;
}

std::optional<DragAndDropTabbedComponent::DragValue>
DragAndDropTabbedComponent::ParseDragValue(const juce::String& value)
{
    std::vector<std::string> pieces;
    Tokenize(value.toStdString(), pieces, "/", false);
    if (pieces.empty())
        return std::nullopt;
    // The first piece comes from another view's drag: a whole decimal number or nothing.
    const std::string& first = pieces.front();
    // "-1" and "12" pass, while an empty piece, a lone "-" and "12a" are refused before the
    // conversion.
    const size_t start = !first.empty() && first[0] == '-' ? 1 : 0;
    if (first.size() == start || first.find_first_not_of("0123456789", start) != std::string::npos)
        return std::nullopt;
    const auto index = ParseLeadingInt32(first);
    if (!index || *index < -1)
        return std::nullopt;
    DragValue parsed;
    parsed.templateIndex = *index;
    parsed.hierarchy.assign(pieces.begin() + 1, pieces.end());
    return parsed;
}

// A sub-item with the hierarchy "Seq", "Step 1" gives "-1/Seq/Step 1", which ParseDragValue splits
// again. Without a matching sub-item the value is a bare "-1", which parses to an empty hierarchy.
juce::String DragAndDropTabbedComponent::MakeDragValue(int tabIndex) const
{
    juce::String value = "-1";
    if (mParentItem == nullptr || tabIndex < 0 || static_cast<size_t>(tabIndex) >= mParentItem->GetSubItems().size())
        return value;
    for (const std::string& name : mParentItem->GetSubItems()[static_cast<size_t>(tabIndex)]->GetHierarchy())
        value << "/" << juce::String(name);
    return value;
}

void DragAndDropTabbedComponent::mouseDown(const juce::MouseEvent& event)
{
    // The event usually comes from a tab button and carries that button's coordinates.
    const auto position = event.getEventRelativeTo(this).getPosition();
    mMouseDownTab = GetTabIndexAt(position.x, position.y);
}

void DragAndDropTabbedComponent::mouseDrag(const juce::MouseEvent& event)
{
    // Called for each movement of the mouse, so a drag already under way must not be started
    // again. A press outside the tabs left -1 and starts none.
    if (isDragAndDropActive() || !mDragEnabled || mMouseDownTab < 0)
        return;
    juce::DynamicObject::Ptr description = new juce::DynamicObject();
    // isInterestedInDragSource looks for this type and itemDropped reads the value, so the
    // property names must match in all three places.
    description->setProperty("type", "SubItem");
    description->setProperty("value", MakeDragValue(mMouseDownTab));
    // No picture follows the pointer: a one-pixel transparent image stands for none.
    const juce::Image none(juce::Image::ARGB, 1, 1, true);
    startDragging(juce::var(description.get()), event.eventComponent, juce::ScaledImage(none), false);
}

void DragAndDropTabbedComponent::mouseUp(const juce::MouseEvent&)
{
    mMouseDownTab = -1;
    mHoveredTab = -1;
    mDragOver = false;
}

bool DragAndDropTabbedComponent::isInterestedInDragSource(const SourceDetails& details)
{
    // A description that is not an object yields the empty default here, so foreign drags are
    // refused without an error.
    return details.description.getProperty("type", {}).toString() == "SubItem";
}

void DragAndDropTabbedComponent::itemDragEnter(const SourceDetails& details)
{
    if (isInterestedInDragSource(details))
    {
        mDragOver = true;
        repaint();
    }
}

void DragAndDropTabbedComponent::itemDragMove(const SourceDetails& details)
{
    const int hovered = GetTabIndexAt(details.localPosition.x, details.localPosition.y);
    // Repaints only when the pointer crosses into another tab, not on each movement.
    if (hovered != mHoveredTab)
    {
        mHoveredTab = hovered;
        repaint();
    }
}

void DragAndDropTabbedComponent::itemDragExit(const SourceDetails&)
{
    mDragOver = false;
    repaint();
}

void DragAndDropTabbedComponent::itemDropped(const SourceDetails& details)
{
    const int target = GetTabIndexAt(details.localPosition.x, details.localPosition.y);
    const juce::String value = details.description.getProperty("value", {}).toString();
    const auto source = ParseDragValue(value);
    // A drop outside every tab, onto a tab without a sub-item, or with a malformed value changes
    // nothing.
    if (target < 0 || mParentItem == nullptr || static_cast<size_t>(target) >= mParentItem->GetSubItems().size() ||
        !source)
    {
        if (target >= 0 && !source)
            ItemFieldPanelLog().LogWarning("gui", "Sub-item drop ignored: malformed value ", value.toStdString());
        mDragOver = false;
        repaint();
        return;
    }

    std::cout << "Receive drag from " << value << " to " << target << std::endl;
    // Selecting the target first gets its page built if it had never been opened, so the copied
    // values are on view after the drop.
    setCurrentTabIndex(target, true);

    const Item::Hierarchy& destination = mParentItem->GetSubItems()[static_cast<size_t>(target)]->GetHierarchy();
    std::vector<ValueKey> changed;
    const bool copied = Editor::CopyValues(source->templateIndex, source->hierarchy, destination, changed);

    // Every row is read whatever its conditions, without changing which rows are shown. Pages not
    // built yet have neither rows nor editor, and read the new values when they are.
    for (const Tab& tab : mTabs)
        RefreshRows(tab, true);

    const Device& device = *Device::GetInstance();
    // The device hears of the copy only if it succeeded and the device is synchronised, and only
    // through this protocol type; the cast gives null for others. One message goes out per changed
    // value.
    if (copied && device.IsSynchronised())
        if (auto* protocol = dynamic_cast<VelmoraProtocol*>(device.GetProtocol()))
            for (const ValueKey& key : changed)
                protocol->SendItemValue(kItemFieldWorkingMemory, key.itemId, key.paramId, key.subItemIds);

    mDragOver = false;
    repaint();
}

void DragAndDropTabbedComponent::paint(juce::Graphics& g)
{
    const juce::Colour tabColour = findColour(Look::tabBackgroundColourId);
    // The tab where the drag began is not highlighted, as it would be its own target.
    const bool highlight = mDragOver && mHoveredTab >= 0 && mHoveredTab != mMouseDownTab;
    // Set only when it changes: setting a tab colour repaints the bar.
    for (int i = 0; i < getNumTabs(); ++i)
    {
        const juce::Colour wanted = highlight && i == mHoveredTab ? findColour(Look::highlightTopColourId) : tabColour;
        if (getTabBackgroundColour(i) != wanted)
            setTabBackgroundColour(i, wanted);
    }
    TabbedComponentFieldOwner::paint(g);
}

// Unlike ItemFieldPanel, the choice is not remembered and a page built earlier is not read again.
void DragAndDropTabbedComponent::currentTabChanged(int, const juce::String&)
{
    ShowCurrentTab();
}

void DragAndDropTabbedComponent::Update()
{
    UpdateTabs(-1);
}

// --- Tab building ------------------------------------------------------------------------------

void AddItemTab(const Item* item, TabbedComponentFieldOwner* owner, int depth)
{
    if (item == nullptr || owner == nullptr)
        return;
    // An item with neither fields nor sub-items would only give an empty page.
    if (item->GetSubItems().empty() && FieldsOf(item).empty())
        return;

    auto container = std::make_unique<SmartComponent>();
    TabbedComponentFieldOwner::Tab tab;
    tab.item = item;
    tab.depth = depth;
    tab.container = container.get();
    auto* viewport = new juce::Viewport();
    // Ownership runs in a chain: the viewport deletes the container, and the `true` given to
    // addTab makes the tabbed component delete the viewport. The record's container pointer was
    // taken before the release and is valid until the tab is removed.
    viewport->setViewedComponent(container.release(), true);
    owner->addTab(item->GetName(), owner->findColour(Look::tabBackgroundColourId), viewport, true);
    owner->AddTabRecord(std::move(tab));
}
} // namespace nrv
