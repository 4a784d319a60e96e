/*
 * Builds the rows that show and edit fields, and lays them out. A row's constructor picks a widget
 * from the field's type and fills it from the Editor store; SetListener then connects that widget
 * to the field controller, which receives the user's changes. Update goes the other way and reads
 * the store into the widget again. A right click can copy a row's value to the items of the same
 * type, through one broadcaster per item. LayoutFieldRows places finished rows in columns or in
 * lines.
 */
#include "app/editor/FieldComponent.h"

#include "app/core/Log.h"
#include "app/editor/FieldController.h"
#include "app/editor/FieldSlider.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/Field.h"
#include "app/model/Item.h"
#include "app/model/ItemType.h"
#include "app/shell/Look.h"
#include "platform/Modal.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace nrv
{
namespace
{
// Field rows draw their knob from the embedded strip of 128 frames.
constexpr int kKnobStrip = 10;

// The position in the list of the first entry holding `value`; 0 when none does.
int TabIndexOf(const Field& field, int value)
{
    // With the values 0, 64 and 127, a stored 64 gives 1 and a stored 5 gives 0. Where entries
    // repeat a value, the first one wins.
    const Field::List& list = field.GetList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].value == value)
            return static_cast<int>(i);
    return 0;
}

// Combo-box ids are list values plus 1; a value with no id gives 0, which selects nothing.
int ComboIdOf(int value)
{
    // A value of 5 has id 6. The value -1 also ends at 0, the id JUCE keeps for "nothing
    // selected", and the largest int is left out because adding 1 would overflow.
    return value >= -1 && value < std::numeric_limits<int>::max() ? value + 1 : 0;
}
} // namespace

// --- Tab bar ---------------------------------------------------------------------------------

FieldTabbedButtonBar::FieldTabbedButtonBar(const Item* item, const Field* field)
    : juce::TabbedButtonBar(juce::TabbedButtonBar::TabsAtTop)
    , FieldHolder(item, field)
{
}

void FieldTabbedButtonBar::AddFieldTab(const juce::String& name, juce::Colour colour)
{
    // An unnamed tab would not be added and would shift the tab positions off the list's.
    addTab(name.isNotEmpty() ? name : juce::String(" "), colour, -1);
    // The new tab is the last one. Drags begin on the tab buttons, not on the bar, so the bar
    // listens to each button to get them in mouseDrag.
    if (juce::TabBarButton* button = getTabButton(getNumTabs() - 1))
        button->addMouseListener(this, false);
}

void FieldTabbedButtonBar::mouseDrag(const juce::MouseEvent& event)
{
    // mouseDrag arrives repeatedly during one gesture; without this check each call would try to
    // start another drag.
    if (isDragAndDropActive() || mField == nullptr)
        return;
    // The field's name travels as the drag's description, and isInterestedInDragSource compares
    // it, so a bar accepts drags from bars whose field has the same name.
    startDragging(mField->GetName(), event.eventComponent);
}

bool FieldTabbedButtonBar::isInterestedInDragSource(const SourceDetails& details)
{
    return mField != nullptr && details.description.toString() == mField->GetName();
}

int FieldTabbedButtonBar::GetTabIndexAt(juce::Point<int> position) const
{
    for (int i = 0; i < getNumTabs(); ++i)
    {
        const juce::TabBarButton* button = getTabButton(i);
        if (button == nullptr)
            continue;
        const juce::Rectangle<int> bounds = button->getBounds();
        // The comparisons are strict: a tab from x 0 to 100 takes 1 to 99, and a point exactly on
        // an edge belongs to no tab.
        if (position.x > bounds.getX() && position.x < bounds.getRight() && position.y > bounds.getY() &&
            position.y < bounds.getBottom())
            return i;
    }
    return -1;
}

void FieldTabbedButtonBar::itemDropped(const SourceDetails& details)
{
    const int target = GetTabIndexAt(details.localPosition);
    if (target < 0)
        return;
    // A drop selects the tab under it and notifies the bar's listeners; the order of the tabs
    // stays as it was.
    setCurrentTabIndex(target, true);

    int source = -1;
    for (int i = 0; i < getNumTabs(); ++i)
        if (getTabButton(i) == details.sourceComponent.get())
            source = i;
    if (source >= 0)
        std::cout << "Receive drag from " << source << " to " << target << std::endl;
}

// --- Rows ------------------------------------------------------------------------------------

FieldComponent::FieldComponent(const juce::String& name)
    : FieldHolder(nullptr, nullptr)
    , mKind(kNoEditingWidget)
    , mName(name)
{
    // A heading row has neither item nor field, so Update returns at once and CheckConditions
    // reports true.
    setSize(224, 30);
    auto* label = new juce::Label(name + "-label", name);
    label->setFont(label->getFont().boldened());
    label->setBounds(8, 0, 208, 30);
    addAndMakeVisible(label);
    mWidget = label;
}

FieldComponent::FieldComponent(const Field* field, const juce::String& text)
    : FieldHolder(nullptr, field)
    , mKind(kNoEditingWidget)
{
    // A text row keeps its field although it edits nothing: CheckConditions can still evaluate the
    // field's conditions, while Update skips the row because of its kind.
    auto* label = new juce::Label();
    label->setText(text, juce::dontSendNotification);
    label->setBounds(0, 0, 224, 50);
    label->setJustificationType(juce::Justification::centred);
    label->addMouseListener(this, false);
    addAndMakeVisible(label);
    mWidget = label;
    setSize(224, 50);
}

FieldComponent::FieldComponent(const Item* item, const Field* field)
    : FieldHolder(item, field)
    , mKind(kSlider)
{
    // Without a field the row ends up with an empty label, no editing widget and no size.
    juce::Label* label = AddLabel(field != nullptr ? field->GetName() : juce::String());
    if (field == nullptr)
        return;

    const Field::List& list = field->GetList();
    switch (field->GetType())
    {
    case FieldType::RANGE:
    case FieldType::RANGE_HORIZONTAL:
    {
        // Both range types use the same slider and differ in layout: a wide row with the label on
        // the left, or a tall one with the label above the knob.
        const bool horizontal = field->GetType() == FieldType::RANGE_HORIZONTAL;
        auto* slider = new FieldSlider(
            item, field, horizontal ? juce::Slider::TextBoxRight : juce::Slider::TextBoxBelow, kKnobStrip);
        mWidget = slider;
        mKind = kSlider;
        if (horizontal)
        {
            setSize(224, 50);
            label->setJustificationType(juce::Justification::centredRight);
            label->setBounds(8, 0, 100, 50);
            slider->setBounds(116, 11, 100, 28);
        }
        else
        {
            setSize(112, 150);
            label->setJustificationType(juce::Justification::centred);
            label->setBounds(8, 8, 96, 34);
            slider->setBounds(8, 42, 96, 100);
        }
        // A drag of 100 pixels covers the full range, whatever the field's limits are.
        slider->setMouseDragSensitivity(100);
        ConfigureSlider(*slider);
        // Lets a right click on the slider reach this row's mouseDown, which offers the copy menu.
        slider->addMouseListener(this, false);
        addAndMakeVisible(slider);
        break;
    }
    case FieldType::TABBED_LIST:
    {
        auto* bar = new FieldTabbedButtonBar(item, field);
        mWidget = bar;
        mKind = kTabBar;
        // The bar takes the full width, so the label is hidden; it stays a child and is deleted
        // with the others.
        label->setVisible(false);
        setSize(770, 50);
        bar->setBounds(4, 11, 762, 28);
        const juce::Colour colour = findColour(Look::tabBackgroundColourId);
        // Each list entry gets a tab, in list order, so a tab's position equals its place in the
        // list; TabIndexOf relies on that.
        for (const auto& entry : list)
            bar->AddFieldTab(entry.text, colour);
        addAndMakeVisible(bar);
        bar->setCurrentTabIndex(TabIndexOf(*field, Editor::GetInstance()->GetFieldValue(item, field)), true);
        break;
    }
    case FieldType::TEXT_LIST:
    {
        auto* texts = new SmartComponent();
        mWidget = texts;
        mKind = kNoEditingWidget;
        label->setVisible(false);
        // Each entry takes 50 pixels, so three entries make a row 150 high and an empty list a row
        // of height 0.
        const int height = 50 * static_cast<int>(list.size());
        setSize(224, height);
        texts->setBounds(0, 0, 224, height);
        for (size_t i = 0; i < list.size(); ++i)
        {
            auto* text = new juce::Label({}, list[i].text);
            text->setBounds(8, 50 * static_cast<int>(i), 224, 50);
            text->setJustificationType(juce::Justification::centred);
            texts->addAndMakeVisible(text);
        }
        addAndMakeVisible(texts);
        break;
    }
    case FieldType::HIDDEN:
        // No size: the row shows nothing even when a panel makes it visible.
        setVisible(false);
        break;
    // Types not named above get a combo box.
    default:
    {
        auto* combo = new FieldComboBox(item, field);
        mWidget = combo;
        mKind = kComboBox;
        setSize(224, 50);
        label->setJustificationType(juce::Justification::centredRight);
        label->setBounds(8, 0, 100, 50);
        combo->setBounds(116, 11, 100, 28);
        // JUCE accepts neither an empty item text nor the id 0, so entries without a text or with
        // a value that ComboIdOf cannot map are left out.
        for (const auto& entry : list)
            if (entry.text.isNotEmpty() && ComboIdOf(entry.value) > 0)
                combo->addItem(entry.text, ComboIdOf(entry.value));
        // A stored value that is not in the list leaves the box blank here; the fallback to the
        // first entry happens in Update.
        combo->setSelectedId(ComboIdOf(Editor::GetInstance()->GetFieldValue(item, field)), juce::dontSendNotification);
        combo->addMouseListener(this, false);
        addAndMakeVisible(combo);
        break;
    }
    }
}

FieldComponent::~FieldComponent()
{
    mCopyHolders.clear();
    // The widget is a child like the label, so this frees it too; deleting mWidget separately
    // would free it twice.
    deleteAllChildren();
}

juce::Label* FieldComponent::AddLabel(const juce::String& text)
{
    auto* label = new juce::Label();
    label->setText(text, juce::dontSendNotification);
    // A right click on the label opens the same copy menu as one on the widget.
    label->addMouseListener(this, false);
    addAndMakeVisible(label);
    return label;
}

void FieldComponent::SetListener(FieldController* controller)
{
    if (controller == nullptr || mWidget == nullptr)
        return;
    // Kept for rows of each kind, because CopyToLikeItems also sends its values through this
    // controller.
    mListener = controller;
    // Sliders, combo boxes and tab bars report changes through different JUCE listener interfaces,
    // so the widget has to be cast back to its own type first.
    switch (mKind)
    {
    case kSlider:
        if (auto* slider = dynamic_cast<juce::Slider*>(mWidget))
            slider->addListener(controller);
        break;
    case kComboBox:
        if (auto* combo = dynamic_cast<juce::ComboBox*>(mWidget))
            combo->addListener(controller);
        break;
    case kTabBar:
        if (auto* bar = dynamic_cast<FieldTabbedButtonBar*>(mWidget))
            bar->addChangeListener(controller);
        break;
    default:
        break;
    }
}

void FieldComponent::Update()
{
    if (mWidget == nullptr || mField == nullptr || mKind == kNoEditingWidget)
        return;
    const int stored = Editor::GetInstance()->GetFieldValue(mItem, mField);
    switch (mKind)
    {
    case kComboBox:
        if (auto* combo = dynamic_cast<FieldComboBox*>(mWidget))
        {
            // Set silently, since the value has just come from the store and needs no storing
            // again.
            combo->setSelectedId(ComboIdOf(stored), juce::dontSendNotification);
            // A value outside the list falls back to the first entry, which is then stored and sent:
            // the device gets a value it did not ask for, so it is said.
            if (combo->getSelectedId() == 0 && combo->getNumItems() > 0)
            {
                // Taking 1 from the item id gives back the list value: id 6 stands for 5.
                CSingleton<CLog>::GetInstance()->LogWarning(
                    "parameters", "Field ", mField->GetName(), " (", mField->GetId(), "): the stored value ", stored,
                    " is not in its list; its first entry ", combo->getItemText(0), " (", combo->getItemId(0) - 1,
                    ") is stored and sent instead");
                combo->setSelectedItemIndex(0, juce::sendNotificationAsync);
            }
        }
        break;
    case kSlider:
        if (auto* slider = dynamic_cast<juce::Slider*>(mWidget))
            ConfigureSlider(*slider);
        break;
    case kTabBar:
        // JUCE reports a change only if the tab index differs, so reading the same value again
        // stays quiet. A value outside the list selects tab 0.
        if (auto* bar = dynamic_cast<FieldTabbedButtonBar*>(mWidget))
            bar->setCurrentTabIndex(TabIndexOf(*mField, stored), true);
        break;
    default:
        break;
    }
}

void FieldComponent::ConfigureSlider(juce::Slider& slider)
{
    if (mField == nullptr)
        return;
    const Editor* editor = Editor::GetInstance();
    const auto& linked = mField->GetLinkedFields();
    if (linked.empty())
    {
        // The range comes before the value, because JUCE limits a value to the range in force when
        // it is set.
        slider.setRange(mField->GetMinValue(), mField->GetMaxValue(), 1.0);
        slider.setValue(editor->GetFieldValue(mItem, mField), juce::dontSendNotification);
        return;
    }
    // A field with linked fields shows one large number spread over several stored values. The
    // field's own value goes first, then the linked ones in their listed order, and
    // CombineBigValue receives them in that order.
    std::vector<std::int32_t> digits{editor->GetFieldValue(mItem, mField)};
    for (const Field* field : linked)
        digits.push_back(editor->GetFieldValue(mItem, field));
    // The precision is a number of decimals. With 1 the scale is 10, so limits of 0 and 1000
    // become 0.0 to 100.0 in steps of 0.1, and a combined 455 shows as 45.5.
    const double scale = std::pow(10.0, mField->GetBigDataPrecision());
    slider.setRange(mField->GetBigDataMinValue() / scale, mField->GetBigDataMaxValue() / scale, 1.0 / scale);
    slider.setValue(mField->CombineBigValue(digits) / scale, juce::dontSendNotification);
}

bool FieldComponent::CheckConditions() const
{
    if (mField == nullptr)
        return true;
    const Editor* editor = Editor::GetInstance();
    // Every condition has to hold, and one holds when the current value is among its listed
    // values. If the first allows 1 or 2 and the second 0, the values 2 and 0 pass while 3 and 0
    // fail. A field without conditions passes; a condition with an empty list never does.
    for (const Field::Condition& condition : mField->GetConditions())
    {
        // Global fields name the global parameter id of the field they depend on.
        const int value = mItem != nullptr ? editor->GetValue(Editor::GetValueItemId(mItem), condition.paramId,
                                                              Editor::GetSubItemIds(mItem))
                                           : editor->GetValue(condition.paramId, mField->GetParamId(), {});
        if (std::find(condition.values.begin(), condition.values.end(), value) == condition.values.end())
            return false;
    }
    return true;
}

bool FieldComponent::CanCopy() const
{
    // Device-global rows have no item, hence no like items to copy to; an item type without a copy
    // text has no menu entry to offer.
    return mItem != nullptr && mField != nullptr && mItem->GetType() != nullptr &&
           mItem->GetType()->GetCopyText().isNotEmpty();
}

void FieldComponent::mouseDown(const juce::MouseEvent& event)
{
    // Clicks on the label and on most widgets arrive here too, through the mouse listeners added
    // while the row was built.
    if (!event.mods.isRightButtonDown() || !CanCopy())
        return;
    mCopyHolders.clear();

    juce::PopupMenu menu;
    menu.setLookAndFeel(&getLookAndFeel());
    menu.addItem(1, mItem->GetType()->GetCopyText(), true);
    juce::Component* target = mWidget != nullptr ? mWidget : this;
    // The row may be deleted while the menu is open, for example when its panel is rebuilt, so no
    // member may be used after ShowMenu until this pointer has been checked.
    const juce::Component::SafePointer<FieldComponent> self(this);
    const int chosen = platform::GetModal().ShowMenu(menu, juce::PopupMenu::Options().withTargetComponent(target));
    if (self != nullptr && chosen == 1)
        CopyToLikeItems();
}

void FieldComponent::CopyToLikeItems()
{
    if (!CanCopy())
        return;
    mCopyHolders.clear();
    if (mListener == nullptr)
        return;
    const int value = Editor::GetInstance()->GetFieldValue(mItem, mField);
    const ItemType* type = mItem->GetType();
    // The row's own item has the same type, so it is in the list as well and simply gets its
    // present value again.
    for (const Item* other : Device::GetInstance()->itemList)
        if (other != nullptr && other->GetType() == type)
            mCopyHolders.add(new FieldHolderBroadcaster(other, mField, mListener));
    for (FieldHolderBroadcaster* holder : mCopyHolders)
        holder->SetValue(value);
}

// --- Layout ----------------------------------------------------------------------------------

juce::Rectangle<int> LayoutFieldRows(const std::vector<FieldComponent*>& rows, int x0, int y0, int maxWidth,
                                     int maxHeight)
{
    // A positive maxHeight fills columns from top to bottom; otherwise rows run from left to right
    // and wrap at maxWidth. Both limits are compared with positions that include the origin, so
    // they are edges, not sizes counted from x0 and y0.
    int x = x0;
    int y = y0;
    int columnTop = y0;
    const FieldComponent* previous = nullptr;
    int right = 0;
    int bottom = 0;
    for (FieldComponent* row : rows)
    {
        // Hidden rows take no space, so visibility must be settled before the layout runs.
        if (row == nullptr || !row->isVisible())
            continue;
        const bool tabBar = row->GetKind() == FieldComponent::kTabBar;
        if (maxHeight > 0 && tabBar)
        {
            // A tab bar spans the columns: it goes below everything placed so far, and the rows
            // after it (those that follow its tab) start new columns under it.
            x = x0;
            y = y0 + bottom;
            row->setTopLeftPosition(x, y);
            y += row->getHeight();
            columnTop = y;
            // The next column starts at the left again, so the width of a row above the bar must
            // not shift it.
            previous = nullptr;
        }
        else if (maxHeight > 0)
        {
            // The columns under a tab bar get the same height as the first ones.
            if (y + row->getHeight() > maxHeight + columnTop - y0)
            {
                y = columnTop;
                // Moves by the width of the last row placed. Directly under the origin or a tab
                // bar there is none, so a row taller than the limit stays in the first column.
                x += previous != nullptr ? previous->getWidth() : 0;
            }
            row->setTopLeftPosition(x, y);
            y += row->getHeight();
            previous = row;
        }
        else
        {
            // With x0 0 and maxWidth 224, two rows of 112 fit exactly; a third would end at 336,
            // so it starts a new line below the previous row.
            if (x + row->getWidth() > maxWidth)
            {
                x = x0;
                y += previous != nullptr ? previous->getHeight() : 0;
            }
            row->setTopLeftPosition(x, y);
            x += row->getWidth();
            if (tabBar)
                columnTop = y;
            previous = row;
        }
        // Both extents are measured from the origin, and a tab bar in column mode uses bottom to
        // find its place.
        right = std::max(right, row->getX() + row->getWidth() - x0);
        bottom = std::max(bottom, row->getY() + row->getHeight() - y0);
    }
    // The position is the origin passed in and the size is the space used, 0 by 0 when no row is
    // visible.
    return {x0, y0, right, bottom};
}
} // namespace nrv
