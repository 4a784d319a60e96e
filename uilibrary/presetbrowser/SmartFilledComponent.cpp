/*
 * Shows the names of a database table as a grid or a flow of toggle buttons and keeps track of
 * which are selected. Names enter through LoadNames or SetItems; the buttons form a pool that
 * grows on demand, of which the first mUsedCount are in use. The sets mSelected and mMatching hold
 * the state and RefreshEntry carries it over to one button, so code that changes a set has to
 * refresh afterwards. The layout places the visible entries and fits the list's height to them.
 * The editable variant keeps an add entry in last place, which turns typed text into a new
 * selected name.
 */
#include "uilibrary/presetbrowser/SmartFilledComponent.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Utf8.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/presetbrowser/PresetBrowserElements.h"
#include "uilibrary/widgets/Button.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SmartComponent;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

const std::string SmartFilledComponent::kAddEntryText = " + ";

namespace
{
const juce::Colour kSmartFilledUnset = juce::Colours::transparentWhite;
const char* const kIndexOutOfRange = "SmartFilledComponent: index out of range";

// The tables and columns of the preset database: the only names a description may put into SQL.
bool IsSchemaName(const std::string& name)
{
    // The match is exact and minds the case: "Packs" and "pack" pass, "packs" does not.
    static const std::set<std::string> names = {"Status",
                                                "Characteristics",
                                                "Instruments",
                                                "Packs",
                                                "Preset_Characteristics",
                                                "Preset_Id",
                                                "Sound_Designers",
                                                "Types",
                                                "Preset_Playlists",
                                                "Playlists",
                                                "key_id",
                                                "name",
                                                "value",
                                                "timestamp",
                                                "version",
                                                "factory",
                                                "preset_key",
                                                "characteristic_key",
                                                "type",
                                                "instrument_key",
                                                "sound_designer",
                                                "rating",
                                                "pack",
                                                "comment",
                                                "file_path",
                                                "time_last_save",
                                                "favorite",
                                                "mode",
                                                "playlist_key",
                                                "idx",
                                                "instrument_id"};
    return names.count(name) != 0;
}

bool IsAlias(const std::string& text)
{
    // std::all_of is true for an empty range, so without this test ".pack" would pass as a
    // reference with an alias.
    if (text.empty())
        return false;
    return std::all_of(
        text.begin(), text.end(),
        [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

// A schema name, or one after a table alias ("pi.pack").
bool IsSchemaReference(const std::string& text)
{
    // The first dot splits the text. "pi.pack" becomes "pi" and "pack" and passes; "a.pi.pack"
    // leaves "pi.pack" as the name, which is not in the schema table, and fails.
    const auto dot = text.find('.');
    if (dot == std::string::npos)
        return IsSchemaName(text);
    return IsAlias(text.substr(0, dot)) && IsSchemaName(text.substr(dot + 1));
}

bool IsDecimalInteger(const std::string& text)
{
    // The sign is skipped just when something follows it: "-5" starts at index 1 and passes, while
    // a lone "-" starts at index 0 and fails as a non-digit. Empty text is caught by the next
    // test.
    std::size_t at = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (at == text.size())
        return false;
    for (; at < text.size(); ++at)
        if (text[at] < '0' || text[at] > '9')
            return false;
    return true;
}

PresetBrowserController* ControllerOf(IPresetManager* presetManager)
{
    if (presetManager == nullptr)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    return &GetBrowserController(*presetManager);
}

int Truncated(float value)
{
    return static_cast<int>(value);
}

// The entry's label without a copy (the smart component's getter answers one).
const std::string& TextOf(const EditableButton& entry)
{
    return static_cast<const ADrawable&>(entry).GetText();
}
} // namespace

// ---- creation

SmartFilledComponentAttributes SmartFilledComponent::ReadAttributes(XmlNode* element,
                                                                    DeclarativeUI::SmartComponentAttributes& context)
{
    const XmlNode* style =
        DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    const auto find = [&](const char* name) -> const XmlAttribute*
    { return DeclarativeUI::GetStyledAttribute(name, element, style); };

    SmartFilledComponentAttributes record;
    if (const XmlAttribute* attribute = find("table"))
        record.table = xml_tools::Text(attribute);
    if (const XmlAttribute* attribute = find("column"))
        record.column = xml_tools::Text(attribute);
    // Set before display-name is read, so the table's name stands in when that attribute is
    // absent.
    record.displayName = record.table;
    if (const XmlAttribute* attribute = find("display-name"))
        record.displayName = xml_tools::Text(attribute);
    const XmlAttribute* filterColumn = find("filter-column");
    const XmlAttribute* filterValue = find("filter-value");
    if ((filterColumn == nullptr) != (filterValue == nullptr))
        NRV_THROW("SmartFilledComponent: attribute filter-value is required if attribute filter-column is present "
                  "(and vice-versa)");
    if (filterColumn != nullptr)
    {
        record.filterColumn = xml_tools::Text(filterColumn);
        record.filterValue = xml_tools::Text(filterValue);
    }
    // These become names in the list's queries.
    for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"table", &record.table},
                                      {"column", &record.column},
                                      {"filter-column", &record.filterColumn}})
        if (!value->empty() && !IsSchemaReference(*value))
            NRV_THROW(std::string("SmartFilledComponent: attribute ") + name +
                      " is not a column of the preset database");
    // LoadNames turns this text into a number before it binds it, so text that is not a number is
    // refused here.
    if (filterValue != nullptr && !IsDecimalInteger(record.filterValue))
        NRV_THROW("SmartFilledComponent: attribute filter-value is not a decimal integer");

    if (const XmlAttribute* attribute = find("elem-by-row"))
        record.entriesPerRow = Numbers::Atoi(xml_tools::Text(attribute).c_str());
    if (const XmlAttribute* attribute = find("padding"))
        record.padding = Numbers::Atoi(xml_tools::Text(attribute).c_str());
    const std::pair<const char*, juce::Colour*> colours[] = {{"item-active-color", &record.activeColour},
                                                             {"text-color-hover", &record.hoverTextColour},
                                                             {"text-color-active", &record.activeTextColour},
                                                             {"item-hover-color", &record.hoverColour},
                                                             {"item-bg-color", &record.backgroundColour}};
    for (const auto& [name, colour] : colours)
        if (const XmlAttribute* attribute = find(name))
            *colour = AColour::ParseColourValue(attribute, context);
    if (const XmlAttribute* attribute = find("not-matching"))
    {
        const std::string mode = xml_tools::Text(attribute);
        if (mode == "show")
            record.notMatching = kShow;
        else if (mode == "obscure")
            record.notMatching = kObscure;
        else if (mode == "hide")
            record.notMatching = kHide;
    }
    record.icon = Button::GetIconAttribute(element, context);
    const XmlAttribute* height = find("item-h");
    xml_tools::CheckAttribute(height, "SmartFilledComponent::ReadAttributes", __LINE__, "item-h");
    // Aliases are replaced before the evaluation, because what reaches the evaluator has to be
    // arithmetic. The result is cut to a whole number: 18.7 becomes 18.
    const std::string expression = DeclarativeUI::ReplaceAliases(xml_tools::Text(height), context.mConstants);
    record.itemHeight = static_cast<int>(ArithmeticExpression::Evaluate(expression, context.mVariables));
    return record;
}

SmartFilledComponent* SmartFilledComponent::Create(XmlNode* element, const std::string& name,
                                                   IPresetManager* presetManager,
                                                   DeclarativeUI::SmartComponentAttributes& context)
{
    const SmartFilledComponentAttributes record = ReadAttributes(element, context);
    return new SmartFilledComponent(name, record, ControllerOf(presetManager));
}

FilterCharacteristicsHolder* FilterCharacteristicsHolder::Create(XmlNode* element, const std::string& name,
                                                                 IPresetManager* presetManager,
                                                                 DeclarativeUI::SmartComponentAttributes& context)
{
    const SmartFilledComponentAttributes record = ReadAttributes(element, context);
    return new FilterCharacteristicsHolder(name, record, ControllerOf(presetManager));
}

EditableSmartFilledComponent* EditableSmartFilledComponent::Create(XmlNode* element, const std::string& name,
                                                                   IPresetManager* presetManager,
                                                                   DeclarativeUI::SmartComponentAttributes& context)
{
    const SmartFilledComponentAttributes record = ReadAttributes(element, context);
    // The unique_ptr frees the list if reading the width throws; release then hands it to the
    // caller, who has to take it over. edit-width is read from the element alone, not from a
    // predefined style.
    auto list = std::make_unique<EditableSmartFilledComponent>(name, record, ControllerOf(presetManager));
    if (const XmlAttribute* width = element->first_attribute("edit-width"))
        list->SetEditWidth(Numbers::Atoi(xml_tools::Text(width).c_str()));
    return list.release();
}

SmartFilledComponent::SmartFilledComponent(const std::string& name, const SmartFilledComponentAttributes& attributes,
                                           PresetBrowserController* controller)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mController(controller)
    , mColumn(attributes.column)
    , mFilterColumn(attributes.filterColumn)
    , mFilterValue(attributes.filterValue)
    , mTable(attributes.table)
    , mDisplayName(attributes.displayName)
    , mEntriesPerRow(attributes.entriesPerRow)
    , mItemHeight(attributes.itemHeight)
    , mPadding(attributes.padding)
    , mActiveColour(attributes.activeColour)
    , mBackgroundColour(attributes.backgroundColour)
    , mHoverColour(attributes.hoverColour)
    , mHoverTextColour(attributes.hoverTextColour)
    , mActiveTextColour(attributes.activeTextColour)
    , mIcon(attributes.icon)
    , mNotMatching(attributes.notMatching)
{
    RegisterSignal("UpdateListenersColor", 4, &mUpdateListenersColor);
    RegisterSlot<const std::string&>(
        "update-filled-component", 4,
        DeclarativeUI::SlotFunction<const std::string&>([this](const std::string&) { ResizeToContent(); }));
    RegisterSlot<int>("clear-selection", 1,
                      DeclarativeUI::SlotFunction<int>(
                          [this](int clear)
                          {
                              if (clear != 0)
                                  ClearSelection();
                          }));
}

SmartFilledComponent::~SmartFilledComponent()
{
    if (mController != nullptr)
        mController->ForgetFilterList(this);
    // The entries tell their listeners that they go; this list is no listener by then.
    for (const auto& entry : mEntries)
        entry->RemoveListener(this);
    mEntries.clear();
    mUpdateListenersColor.disconnect_all_slots();
}

EditableSmartFilledComponent::EditableSmartFilledComponent(const std::string& name,
                                                           const SmartFilledComponentAttributes& attributes,
                                                           PresetBrowserController* controller)
    : SmartFilledComponent(name, attributes, controller)
{
    // Clicks add to the selection here without Ctrl, since OnComponentMouseUp clears the former
    // selection just for an exclusive list.
    mExclusive = false;
}

// ---- queries

SqlCondition SmartFilledComponent::BuildListQuery(const SqlCondition& where, const std::string& alias) const
{
    // The qualified name is needed: inside the class the plain name finds this member and not the
    // free function that does the work.
    return Velmora::JuceVelmoraLib::BuildListQuery(*this, where, alias);
}

SqlCondition SmartFilledComponent::BuildSelectionClause(const std::string& joiner) const
{
    if (mController == nullptr)
        return {};
    return Velmora::JuceVelmoraLib::BuildSelectionClause(mController->GetDatabase().GetDatabase(), *this, joiner);
}

void SmartFilledComponent::LoadNames(bool fill)
{
    if (mController == nullptr)
        return;
    // Table and column are joined in as text because an SQL parameter cannot stand for a name;
    // ReadAttributes checks them against the schema. The filter value is bound instead: the column
    // "factory" with the value "1" gives "WHERE factory = ?" and the number 1.
    std::string sql = "SELECT name FROM " + mTable;
    SqlValues values;
    if (!mFilterColumn.empty())
    {
        sql += " WHERE " + mFilterColumn + " = ?";
        values.emplace_back(static_cast<std::int64_t>(Numbers::Atoi(mFilterValue.c_str())));
    }
    sql += " ORDER BY name ASC";
    std::vector<std::string> names;
    mController->GetDatabase().GetDatabase().QueryAllTexts(sql, names, values);
    if (mEntriesPerRow > 0)
    {
        // Divided as double so that a started row counts: 10 names at 4 per row give 2.5 and thus
        // 3 rows. With an item height of 20, a padding of 2 and a scale of 1 the height comes to
        // 66.
        const auto rows = static_cast<float>(std::ceil(static_cast<double>(names.size()) / mEntriesPerRow));
        setBounds(getX(), getY(), getWidth(),
                  Truncated(static_cast<float>(mItemHeight + mPadding) * rows * mVerticalScale));
    }
    if (fill)
        SetItems(names, false, false);
}

// ---- entries

void SmartFilledComponent::SetItems(const std::vector<std::string>& names, bool matchingToo, bool callerFlag)
{
    // The order matters. SetEntryText needs the entries to exist and refreshes each against
    // mMatching, so the count and the matching set come before the texts.
    SetEntryCount(names.size());
    if (matchingToo)
        mMatching = std::unordered_set<std::string>(names.begin(), names.end());
    for (std::size_t i = 0; i < names.size(); ++i)
        SetEntryText(i, names[i]);
    // Until InitAfterAllGUILoaded has captured the reference width this places nothing, as resized
    // then skips the layout.
    resized();
    mCallerFlag = callerFlag;
}

// Surplus entries are hidden, not destroyed. Going from 5 to 3 hides entries 3 and 4; a later call
// with 6 builds entry 5 and shows 3 and 4 again. Reused entries keep their old text, so the caller
// has to set the texts afterwards.
void SmartFilledComponent::SetEntryCount(std::size_t count)
{
    const std::size_t existing = mEntries.size();
    for (std::size_t i = existing; i < count; ++i)
    {
        auto entry = std::make_unique<EditableButton>(mTable + " filters button" + std::to_string(i), false);
        // Takes its colours as they are now, as a built button does when its children are loaded.
        entry->UpdateAfterChildrenLoading();
        entry->SetBackgroundColours(mBackgroundColour, mActiveColour);
        entry->SetHoverColour(mHoverColour);
        entry->SetTextColourActive(mActiveTextColour);
        entry->SetTextColourHover(mHoverTextColour);
        entry->SetTextColourInactive(GetSecondaryColour());
        entry->SetTextColour(GetSecondaryColour());
        entry->SetForegroundColour(kSmartFilledUnset);
        entry->SetJustification(GetJustification());
        entry->SetFont(mFont.withHeight(mFont.getHeight() * mVerticalScale));
        SIconAttributes icon = mIcon;
        const float iconHeight =
            existing > 0 ? mEntries.front()->GetIconAttributes().mIconFont.getHeight() : mIcon.mIconFont.getHeight();
        icon.mIconFont.setHeight(iconHeight * mVerticalScale);
        entry->SetIconAttributes(icon);
        entry->setSize(existing > 0 ? mEntries.front()->getWidth() : mEditWidth,
                       Truncated(static_cast<float>(mItemHeight) * mVerticalScale));
        entry->SetInputRestrictions(mMaxLength, mAllowedCharacters);
        entry->AddListener(this);
        entry->UpdateEditorLook();
        // A JUCE parent does not own a child added this way; the entry belongs to mEntries from
        // the next line on.
        addAndMakeVisible(*entry, -1);
        mEntries.push_back(std::move(entry));
    }
    for (std::size_t i = mUsedCount; i < std::min(count, existing); ++i)
        mEntries[i]->setVisible(true);
    for (std::size_t i = count; i < mUsedCount; ++i)
        mEntries[i]->setVisible(false);
    mUsedCount = count;
}

void SmartFilledComponent::SetEntryText(std::size_t index, const std::string& text)
{
    if (index >= mEntries.size())
        throw std::out_of_range(kIndexOutOfRange);
    EditableButton& entry = *mEntries[index];
    entry.SetText(text);
    if (text != kAddEntryText && entry.isVisible())
        entry.EndEdit();
    // Set on every call because an entry can change its role: AddEntry turns the former add entry
    // into an ordinary name.
    entry.SetEditOnClick(text == kAddEntryText);
    RefreshEntry(index);
}

// The name an entry stands for in mSelected and mMatching, which differs from its label while the
// display alias is in use. Look entries up in the sets with this key, not with the label.
const std::string& SmartFilledComponent::EntryKey(const EditableButton& entry) const
{
    const std::string& text = TextOf(entry);
    if (!mAliasLabel.empty() && text == mAliasLabel)
        return mAliasValue;
    return text;
}

void SmartFilledComponent::RefreshEntry(std::size_t index)
{
    if (index >= mEntries.size())
        throw std::out_of_range(kIndexOutOfRange);
    // Changes to an entry are reported to its listeners, and this list is one of them. The flag
    // lets the editable variant's OnComponentStateChanged tell a refresh from a user's action, and
    // the setter restores it however the function is left.
    const juce::ScopedValueSetter<bool> refreshing(mInRefresh, true);
    EditableButton& entry = *mEntries[index];
    // With the value "A" and the label "B", an entry reading "A" is relabelled "B" here, and
    // EntryKey leads back to "A" for the lookups below.
    if (!mAliasValue.empty() && TextOf(entry) == mAliasValue)
        entry.SetText(mAliasLabel);
    const std::string& key = EntryKey(entry);
    const bool used = index < mUsedCount;
    const bool selected = mSelected.count(key) != 0;
    const bool matching = mMatching.count(key) != 0;
    // Only changes are passed on: each one tells the entry's listeners and repaints.
    const auto show = [&entry](bool visible)
    {
        if (entry.isVisible() != visible)
            entry.setVisible(visible);
    };
    const auto toggle = [&entry](bool on)
    {
        if (entry.GetToggleState() != on)
            entry.SetToggleState(on);
    };
    switch (mNotMatching)
    {
    case kShow:
        show(used);
        toggle(selected);
        break;
    case kHide:
        // Hiding also deselects: a name that does not match is erased from mSelected, so it does
        // not come back selected when it matches again.
        show(matching);
        if (!matching)
        {
            toggle(false);
            mSelected.erase(key);
        }
        else
            toggle(selected);
        entry.repaint();
        break;
    default:
    {
        show(used);
        toggle(selected);
        // The current index is marked in this mode alone; the other two leave the foreground
        // colour as it is.
        entry.SetForegroundColour(static_cast<int>(index) == mCurrentIndex ? juce::Colours::white.withAlpha(0.25f)
                                                                           : kSmartFilledUnset);
        // A selected name stays bright and enabled even when it does not match, so the user can
        // still take it out of the selection.
        const bool dimmed = !matching && !selected;
        const juce::Colour label = dimmed ? GetSecondaryColour().withAlpha(0.4f) : GetSecondaryColour();
        entry.SetTextColourInactive(label);
        if (!entry.GetToggleState())
            entry.SetTextColour(label);
        // A disabled button draws its label in its disabled colour.
        entry.SetDisableColour(label);
        entry.setEnabled(!dimmed);
        entry.repaint();
        break;
    }
    }
}

void SmartFilledComponent::RefreshUsedEntries()
{
    for (std::size_t i = 0; i < mUsedCount; ++i)
        RefreshEntry(i);
}

void SmartFilledComponent::SetMatchingNames(const std::vector<std::string>& names)
{
    mMatching = std::unordered_set<std::string>(names.begin(), names.end());
    // Runs before the layout because in hide mode the refresh decides which entries are visible,
    // and the layout leaves the hidden ones out.
    RefreshUsedEntries();
    resized();
}

void SmartFilledComponent::SetDisplayAlias(const std::string& value, const std::string& label)
{
    // The entries showing the old label get their value back before the pair changes; with the
    // old pair in place the refresh would put the label straight back.
    const std::string oldValue = mAliasValue;
    const std::string oldLabel = mAliasLabel;
    mAliasValue.clear();
    mAliasLabel.clear();
    if (!oldLabel.empty())
        for (std::size_t i = 0; i < mUsedCount; ++i)
            if (TextOf(*mEntries[i]) == oldLabel)
                SetEntryText(i, oldValue);
    // From here on RefreshEntry replaces the value with the label, so the loop below refreshes the
    // entries that show the new value. The selection needs no change, as it holds values.
    mAliasValue = value;
    mAliasLabel = label;
    for (std::size_t i = 0; i < mUsedCount; ++i)
        if (TextOf(*mEntries[i]) == value)
            RefreshEntry(i);
}

void SmartFilledComponent::SetInputRestrictions(int maxLength, const std::string& allowedCharacters)
{
    mMaxLength = maxLength;
    mAllowedCharacters = allowedCharacters;
    for (const auto& entry : mEntries)
        entry->SetInputRestrictions(maxLength, allowedCharacters);
}

// ---- selection

std::vector<std::string> SmartFilledComponent::GetSelectedItems() const
{
    // The names come out in the sorted order of the set, not in the order of the entries or the
    // clicks.
    std::vector<std::string> names;
    for (const std::string& name : mSelected)
        if (name != kAddEntryText)
            names.push_back(name);
    return names;
}

void SmartFilledComponent::SetSelection(const std::vector<std::string>& names)
{
    mSelected = std::set<std::string>(names.begin(), names.end());
    RefreshUsedEntries();
    ResizeToContent();
    EmitSelectionColour();
}

void SmartFilledComponent::AddSelection(const std::string& name)
{
    // The colour sent to the listeners depends on nothing but whether the selection is empty, so
    // it is sent when the first name arrives. Adding a second name sends nothing.
    const bool wasEmpty = mSelected.empty();
    mSelected.insert(name);
    for (std::size_t i = 0; i < mUsedCount; ++i)
        if (EntryKey(*mEntries[i]) == name)
            RefreshEntry(i);
    ResizeToContent();
    if (wasEmpty)
        EmitSelectionColour();
}

void SmartFilledComponent::AddSelections(const std::vector<std::string>& names)
{
    const bool wasEmpty = mSelected.empty();
    mSelected.insert(names.begin(), names.end());
    RefreshUsedEntries();
    ResizeToContent();
    if (wasEmpty)
        EmitSelectionColour();
}

void SmartFilledComponent::Deselect(const std::string& name)
{
    mSelected.erase(name);
    for (std::size_t i = 0; i < mUsedCount; ++i)
        if (EntryKey(*mEntries[i]) == name)
            RefreshEntry(i);
    if (mSelected.empty())
        EmitSelectionColour();
}

void SmartFilledComponent::ClearSelection()
{
    mSelected.clear();
    mUpdateListenersColor(GetSecondaryColour().toDisplayString(true).toStdString());
    RefreshUsedEntries();
}

void SmartFilledComponent::EmitSelectionColour()
{
    // One colour tells the listeners whether something is selected. It travels as hex text with
    // the alpha first, so opaque red reads "FFFF0000".
    const juce::Colour colour = mSelected.empty() ? GetSecondaryColour() : mActiveColour;
    mUpdateListenersColor(colour.toDisplayString(true).toStdString());
}

void SmartFilledComponent::ToggleEntrySelection(EditableButton& entry, const std::string& key)
{
    if (key.empty())
        return;
    // The button's toggle state leads and the set follows it. The add entry is kept out, because
    // being toggled on means for it that text is being typed, not that a name is chosen.
    if (entry.GetToggleState() && key != kAddEntryText)
        mSelected.insert(key);
    else
        mSelected.erase(key);
    EmitSelectionColour();
}

// ---- mouse

void SmartFilledComponent::OnComponentMouseUp(SmartComponent* component, const juce::MouseEvent&)
{
    auto* entry = dynamic_cast<EditableButton*>(component);
    if (entry == nullptr)
        return;
    // A plain click in an exclusive list starts the selection over, while Ctrl keeps it. The
    // clicked entry is handled after the clearing, so with "A" selected a click that switches "B"
    // on leaves just "B" in the set.
    if (mExclusive && !juce::ModifierKeys::getCurrentModifiers().isCtrlDown())
    {
        for (const std::string& name : mSelected)
        {
            const auto first = std::find_if(mEntries.begin(), mEntries.end(),
                                            [&](const auto& candidate) { return TextOf(*candidate) == name; });
            if (first != mEntries.end())
                (*first)->SetToggleState(false);
        }
        mSelected.clear();
    }
    ToggleEntrySelection(*entry, EntryKey(*entry));
    mCallerFlag = false;
    DeclarativeUI::SignalSlotEntry signal;
    if (GetSignal("MouseDownVoid", signal))
        if (auto* mouseDownVoid = DeclarativeUI::SignalOf<>(signal))
            (*mouseDownVoid)();
}

// The entries lie on top of the list, so the mouse events they receive are passed to the base
// class in the list's own coordinates, as if the list itself had been hit. The next handlers do
// the same.
void SmartFilledComponent::OnComponentMouseDown(SmartComponent*, const juce::MouseEvent& event)
{
    SmartComponent::mouseDown(event.getEventRelativeTo(this));
}

void SmartFilledComponent::OnComponentMouseEnter(SmartComponent*, const juce::MouseEvent& event)
{
    SmartComponent::mouseEnter(event.getEventRelativeTo(this));
}

void SmartFilledComponent::OnComponentMouseExit(SmartComponent*, const juce::MouseEvent& event)
{
    SmartComponent::mouseExit(event.getEventRelativeTo(this));
}

void SmartFilledComponent::OnComponentDragged(SmartComponent*, const juce::MouseEvent& event)
{
    SmartComponent::mouseDrag(event.getEventRelativeTo(this));
}

void SmartFilledComponent::OnComponentDoubleClicked(SmartComponent*, const juce::MouseEvent& event)
{
    SmartComponent::mouseDoubleClick(event.getEventRelativeTo(this));
}

// ---- layout

void SmartFilledComponent::InitAfterAllGUILoaded(SmartComponent*)
{
    // This width counts as scale 1, so it has to be captured once the whole interface is loaded.
    // Captured at 200, a later width of 300 gives a scale of 1.5. The flag is set before the call
    // to resized, which would skip the layout otherwise.
    mReferenceWidth = static_cast<float>(getWidth());
    mReferenceCaptured = true;
    resized();
}

void SmartFilledComponent::resized()
{
    SmartComponent::resized();
    // ResizeToContent sets the bounds and so can lead back here; mInLayout stops that second
    // round. The test of the width keeps the division below from a zero reference.
    if (mReferenceCaptured && !mInLayout && mReferenceWidth > 0.0f)
    {
        mVerticalScale = static_cast<float>(getWidth()) / mReferenceWidth;
        ResizeToContent();
    }
}

void SmartFilledComponent::ResizeToContent()
{
    const juce::ScopedValueSetter<bool> laying(mInLayout, true);
    const int rows = mEntriesPerRow <= 0 ? LayoutFlow() : LayoutGrid(mEntriesPerRow);
    // With a padding of 2 and an item height of 20, three rows give 2 + 3 * 22 = 68. Without rows
    // the padding plus one, here 3, keeps a little height. The scale is applied afterwards.
    const float height =
        rows > 0 ? static_cast<float>(mPadding + rows * (mPadding + mItemHeight)) : static_cast<float>(mPadding + 1);
    setBounds(getX(), getY(), getWidth(), Truncated(height * mVerticalScale));
}

int SmartFilledComponent::LayoutGrid(int perRow)
{
    // At least one pixel stays between the entries, even when the padding is zero or a small scale
    // shrinks it.
    const float spacing = std::max(1.0f, static_cast<float>(mPadding) * mVerticalScale);
    // The width is divided first, as the descriptions' sizes were made for.
    const int columnWidth =
        Truncated(static_cast<float>(getWidth() / perRow) - static_cast<float>(perRow - 1) * spacing);
    const float entryHeight = static_cast<float>(mItemHeight) * mVerticalScale;
    int placed = 0;
    for (std::size_t i = 0; i < mUsedCount; ++i)
    {
        EditableButton& entry = *mEntries[i];
        if (!entry.isVisible())
            continue;
        // The place follows the count of placed entries, not the index, so hidden entries leave no
        // gaps. With 3 per row the fifth visible entry has placed = 4 and gets column 1 in row 1.
        const int column = placed % perRow;
        const int row = placed / perRow;
        entry.setBounds(Truncated(static_cast<float>(columnWidth + spacing) * static_cast<float>(column)),
                        Truncated(entryHeight * static_cast<float>(row) + static_cast<float>(row) * spacing),
                        columnWidth, Truncated(entryHeight));
        ++placed;
    }
    // A started row counts in full: at 3 per row, 3 placed entries give 1 row and 4 give 2. Zero
    // needs its own answer, as (0 - 1) / 3 + 1 would be 1.
    return placed == 0 ? 0 : (placed - 1) / perRow + 1;
}

int SmartFilledComponent::LayoutFlow()
{
    const float spacing = std::max(1.0f, static_cast<float>(mPadding) * mVerticalScale);
    const float rowHeight = static_cast<float>(mItemHeight) * mVerticalScale;
    const int width = getWidth();
    // Every entry has the list's font at the row height. One copy of it, kept across passes while
    // it stays the same, measures them all: a fresh copy looks its typeface up again.
    bool fontChecked = false;
    // The first placed entry opens a row.
    int x = width;
    int row = -1;
    int rows = 0;
    for (std::size_t i = 0; i < mUsedCount; ++i)
    {
        EditableButton& entry = *mEntries[i];
        const std::string& text = TextOf(entry);
        // A hidden entry takes no room: placing it would open rows nothing is shown in.
        if (text.empty() || !entry.isVisible())
        {
            entry.setSize(entry.getWidth(), Truncated(rowHeight));
            continue;
        }
        if (!fontChecked)
        {
            const juce::Font font = entry.GetFont();
            if (!mMeasuringFont || !(*mMeasuringFont == font))
                mMeasuringFont = font;
            fontChecked = true;
        }
        int entryWidth = Truncated(mMeasuringFont->getStringWidthFloat(nrv::text::TextFromBytes(text)) + 10.0f);
        // The add entry is widened to the edit width while text is typed into it; measuring its
        // label alone would shrink it again on the next layout.
        if (text == kAddEntryText)
            entryWidth = std::max(entryWidth, entry.getWidth());
        // At a width of 100 and a spacing of 2, entries 40, 40 and 30 wide start at 0 and 42; the
        // third needs 84 + 30 + 2, which exceeds 100, and opens a new row. An entry wider than the
        // list gets a row too and runs over the edge.
        if (static_cast<float>(x + entryWidth) + spacing > static_cast<float>(width))
        {
            ++rows;
            ++row;
            x = 0;
        }
        entry.setBounds(x, Truncated((rowHeight + spacing) * static_cast<float>(row)), entryWidth,
                        Truncated(rowHeight));
        x += entryWidth + Truncated(spacing);
    }
    return rows;
}

int SmartFilledComponent::EntryIndexAt(const juce::DragAndDropTarget::SourceDetails& details) const
{
    for (std::size_t i = 0; i < mEntries.size(); ++i)
    {
        const EditableButton& entry = *mEntries[i];
        // The point is translated into the entry's own coordinates, hence the range from 0 to its
        // height. The horizontal position is not compared, so in a row of several entries the
        // first in list order is answered.
        const juce::Point<int> at = entry.getLocalPoint(this, details.localPosition);
        if (at.y >= 0 && at.y < entry.getHeight())
            return static_cast<int>(i);
    }
    return -1;
}

// ---- keyboard focus

void SmartFilledComponent::SetCurrentIndex(int index)
{
    // The old entry is refreshed as well as the new one so that it loses its mark. The index is
    // stored first because RefreshEntry compares with it; -1 serves as no current entry.
    const int old = mCurrentIndex;
    mCurrentIndex = index;
    for (const int refreshed : {old, index})
        if (refreshed >= 0 && static_cast<std::size_t>(refreshed) < mEntries.size())
            RefreshEntry(static_cast<std::size_t>(refreshed));
}

void SmartFilledComponent::ToggleCurrentEntry()
{
    if (mCurrentIndex < 0 || static_cast<std::size_t>(mCurrentIndex) >= mUsedCount)
        return;
    const auto index = static_cast<std::size_t>(mCurrentIndex);
    if (!mEntries[index]->isVisible())
        return;
    const std::string key = EntryKey(*mEntries[index]);
    // Here the set leads and the button follows through the refresh; a mouse click works the other
    // way round, from button to set.
    if (mSelected.count(key) != 0)
        mSelected.erase(key);
    else
        mSelected.insert(key);
    RefreshEntry(index);
    EmitSelectionColour();
}

// The start itself is tested too, so a search for the next match has to begin one past the current
// entry. With matches at 1 and 4, a start of 2 gives 4 forwards and 1 backwards. The search does
// not wrap round: running off either end answers -1.
int SmartFilledComponent::FindMatchingFrom(int start, bool forward) const
{
    const int used = static_cast<int>(mUsedCount);
    if (start < 0 || start >= used)
        return -1;
    for (int at = start; at >= 0 && at < used; at += forward ? 1 : -1)
        if (mMatching.count(EntryKey(*mEntries[static_cast<std::size_t>(at)])) != 0)
            return at;
    return -1;
}

FilterEntryInfo SmartFilledComponent::GetCurrentEntry() const
{
    FilterEntryInfo info;
    info.displayName = mDisplayName;
    if (mCurrentIndex >= 0 && static_cast<std::size_t>(mCurrentIndex) < mUsedCount)
    {
        const EditableButton& entry = *mEntries[static_cast<std::size_t>(mCurrentIndex)];
        info.value = entry.GetText();
        info.selected = mSelected.count(EntryKey(entry)) != 0;
    }
    return info;
}

// ---- the add entry

void EditableSmartFilledComponent::OnComponentStateChanged(SmartComponent* component)
{
    // Ignores the changes RefreshEntry causes itself and those of entries other than the last used
    // one, which is the add entry.
    if (mInRefresh || mUsedCount == 0 || component != mEntries[mUsedCount - 1].get())
        return;
    EditableButton& entry = *mEntries[mUsedCount - 1];
    if (entry.GetToggleState())
    {
        // Toggled on means that typing begins, so the entry is widened before the layout, and the
        // flow layout keeps that width.
        entry.setSize(mEditWidth, entry.getHeight());
        ResizeToContent();
        return;
    }
    const std::string text = entry.GetText();
    if (text == kAddEntryText)
        return;
    if (text.empty())
        SetEntryText(mUsedCount - 1, kAddEntryText);
    else
        AddEntry(text);
    ResizeToContent();
}

void EditableSmartFilledComponent::AddEntry(const std::string& name)
{
    // Both sets get the name before its entry is refreshed; in hide mode a name not in mMatching
    // would be hidden and deselected at once.
    mMatching.insert(name);
    mSelected.insert(name);
    SetEntryCount(mUsedCount + 1);
    // The old add entry takes the name and the new last entry becomes the add entry. With 3 in use
    // the count goes to 4, index 2 gets the name and index 3 the add text.
    SetEntryText(mUsedCount - 2, name);
    SetEntryText(mUsedCount - 1, kAddEntryText);
}

void EditableSmartFilledComponent::ResetAddEntry()
{
    if (mUsedCount == 0)
        return;
    const std::size_t last = mUsedCount - 1;
    SetEntryText(last, kAddEntryText);
    EditableButton& entry = *mEntries[last];
    entry.SetEditOnClick(true);
    entry.SetJustification(juce::Justification::centred);
    const std::int32_t next = mController != nullptr ? NextPlaylistIndex(*mController) : 0;
    // Comes after SetEntryText, whose refresh sets the visibility by its own rule. The entry is
    // offered while the next index lies from 0 to 127, both included; without a controller 0 is
    // taken and the entry shows.
    entry.setVisible(next >= 0 && next <= 127);
    // SetEntryText does not end the editing when it is given the add text, so that is done here.
    entry.EndEdit();
    entry.SetToggleState(false);
}

int CountItems(const std::vector<const SmartFilledComponent*>& lists)
{
    int total = 0;
    for (const SmartFilledComponent* list : lists)
        if (list != nullptr)
            total += list->GetUsedCount();
    return total;
}
} // namespace Velmora::JuceVelmoraLib
