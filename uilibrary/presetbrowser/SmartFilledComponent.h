#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/interfaces/IPresetBrowserViews.h"
#include "uilibrary/presetbrowser/EditableButton.h"
#include "uilibrary/presetdb/PresetBrowserController.h"
#include "uilibrary/widgets/WidgetAttributes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class IPresetManager;

// What a filter list reads from its element (or its predefined style). Transparent white stands
// for a colour that is not set.
struct SmartFilledComponentAttributes
{
    std::string table;
    std::string column;
    std::string displayName;
    std::string filterColumn;
    std::string filterValue;
    int entriesPerRow = 0;
    int padding = 1;
    juce::Colour activeColour = juce::Colours::transparentWhite;
    juce::Colour hoverTextColour = juce::Colours::transparentWhite;
    juce::Colour activeTextColour = juce::Colours::transparentWhite;
    juce::Colour hoverColour = juce::Colours::transparentWhite;
    juce::Colour backgroundColour = juce::Colours::transparentWhite;
    int notMatching = 1;
    SIconAttributes icon;
    int itemHeight = 0;
};

// A set of names from the preset database shown as toggle entries, in rows that flow or in a
// grid, with the names the user selected. The controller fills it and tells it which names still
// lead to presets; the others are shown, dimmed or hidden as its element says. Entries are made on
// first need and only hidden when a refill has fewer names.
class SmartFilledComponent : public DeclarativeUI::SmartComponent,
                             public DeclarativeUI::ISmartComponentListener,
                             public IPresetFilterList
{
public:
    enum NotMatchingMode
    {
        kShow = 0,
        kObscure = 1,
        kHide = 2
    };
    static const std::string kAddEntryText;

    SmartFilledComponent(const std::string& name, const SmartFilledComponentAttributes& attributes,
                         PresetBrowserController* controller);
    // Withdraws from the controller.
    ~SmartFilledComponent() override;

    // Throws Velmora::CException for a missing "item-h", an unpaired filter column or value, a
    // table or column the preset database does not have and a filter value that is no integer.
    static SmartFilledComponentAttributes ReadAttributes(DeclarativeUI::XmlNode* element,
                                                         DeclarativeUI::SmartComponentAttributes& context);
    // "smartfilledcomponent". The manager's error passes through when it has no controller.
    static SmartFilledComponent* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                        IPresetManager* presetManager,
                                        DeclarativeUI::SmartComponentAttributes& context);

    // ---- the family's own operations
    virtual SqlCondition BuildListQuery(const SqlCondition& where, const std::string& alias) const;
    void SetItems(const std::vector<std::string>& names, bool matchingToo, bool callerFlag) override;
    virtual std::vector<std::string> GetSelectedItems() const;
    void ClearSelection() override;
    virtual SqlCondition BuildSelectionClause(const std::string& joiner) const;

    // ---- the index's view of the list
    Kind GetKind() const override { return Kind::Plain; }
    std::string GetTable() const override { return mTable; }
    std::string GetColumn() const override { return mColumn; }
    std::string GetFilterColumn() const override { return mFilterColumn; }
    std::string GetFilterValue() const override { return mFilterValue; }
    std::vector<std::string> GetSelectedNames() const override { return GetSelectedItems(); }
    bool IsListVisible() const override { return isVisible(); }
    void SetMatchingNames(const std::vector<std::string>& names) override;
    void ResizeToContent() override;
    void SetSelectedNames(const std::vector<std::string>& names) override { SetSelection(names); }
    void SetDisplayAlias(const std::string& value, const std::string& label) override;
    void ShowList() override { setVisible(true); }
    void SetInputRestrictions(int maxLength, const std::string& allowedCharacters) override;
    int GetUsedCount() const override { return static_cast<int>(mUsedCount); }
    int GetCurrentIndex() const override { return mCurrentIndex; }
    void SetCurrentIndex(int index) override;
    int FindMatchingFrom(int start, bool forward) const override;
    void ToggleCurrentEntry() override;
    FilterEntryInfo GetCurrentEntry() const override;

    // ---- selection
    void SetSelection(const std::vector<std::string>& names);
    void AddSelection(const std::string& name);
    void AddSelections(const std::vector<std::string>& names);
    void Deselect(const std::string& name);
    // "UpdateListenersColor" with the active colour while anything is selected, else the list's
    // own colour.
    void EmitSelectionColour();

    // The entry under a drag position, or -1.
    int EntryIndexAt(const juce::DragAndDropTarget::SourceDetails& details) const;
    bool IsCallerFlagSet() const { return mCallerFlag; }
    // Reads the names of the list's table itself; with `fill` they become the entries.
    void LoadNames(bool fill);

    // ---- inspection
    int GetEntryCount() const { return static_cast<int>(mEntries.size()); }
    EditableButton* GetEntry(int index) const { return mEntries.at(static_cast<std::size_t>(index)).get(); }
    const std::unordered_set<std::string>& GetMatchingNames() const { return mMatching; }
    float GetVerticalScale() const { return mVerticalScale; }
    int GetEditWidth() const { return mEditWidth; }
    bool IsExclusive() const { return mExclusive; }
    int GetNotMatchingMode() const { return mNotMatching; }
    const std::string& GetDisplayName() const { return mDisplayName; }

    // ---- smart component and listener hooks
    void InitAfterAllGUILoaded(DeclarativeUI::SmartComponent* root) override;
    void resized() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentMouseUp(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentMouseDown(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentMouseEnter(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentMouseExit(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDragged(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;
    void OnComponentDoubleClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent& event) override;

protected:
    void SetEntryCount(std::size_t count);
    // Throws std::out_of_range beyond the entries.
    void SetEntryText(std::size_t index, const std::string& text);
    void RefreshEntry(std::size_t index);
    // An entry's text, with the alias label standing for the alias value.
    const std::string& EntryKey(const EditableButton& entry) const;
    void ToggleEntrySelection(EditableButton& entry, const std::string& key);
    int LayoutGrid(int perRow);
    int LayoutFlow();
    void RefreshUsedEntries();

    PresetBrowserController* mController;
    int mEditWidth = 100;
    std::string mColumn;
    bool mExclusive = true;
    std::string mFilterColumn;
    std::string mFilterValue;
    std::string mTable;
    std::string mDisplayName;
    int mEntriesPerRow;
    std::vector<std::unique_ptr<EditableButton>> mEntries;
    std::size_t mUsedCount = 0;
    std::string mAllowedCharacters;
    int mMaxLength = 0;
    int mItemHeight;
    int mPadding;
    float mReferenceWidth = 1.0f;
    float mVerticalScale = 1.0f;
    bool mReferenceCaptured = false;
    int mCurrentIndex = -1;
    juce::Colour mActiveColour;
    juce::Colour mBackgroundColour;
    juce::Colour mHoverColour;
    juce::Colour mHoverTextColour;
    juce::Colour mActiveTextColour;
    SIconAttributes mIcon;
    int mNotMatching;
    bool mInLayout = false;
    bool mInRefresh = false;
    bool mCallerFlag = false;
    std::set<std::string> mSelected;
    // Looked up for every entry of every refresh; its order serves nothing.
    std::unordered_set<std::string> mMatching;
    std::string mAliasValue;
    std::string mAliasLabel;
    DeclarativeUI::Signal<const std::string&> mUpdateListenersColor;
    std::optional<juce::Font> mMeasuringFont;
};

// The characteristics list: its names come through the characteristics tables, and a preset must
// have every selected one.
class FilterCharacteristicsHolder : public SmartFilledComponent
{
public:
    using SmartFilledComponent::SmartFilledComponent;
    // "filtercharacteristicsholder".
    static FilterCharacteristicsHolder* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                               IPresetManager* presetManager,
                                               DeclarativeUI::SmartComponentAttributes& context);
    Kind GetKind() const override { return Kind::Characteristics; }
};

// A list whose selection is not exclusive and whose last entry, " + ", takes a new name typed in
// place.
class EditableSmartFilledComponent : public SmartFilledComponent
{
public:
    EditableSmartFilledComponent(const std::string& name, const SmartFilledComponentAttributes& attributes,
                                 PresetBrowserController* controller);
    // "editablesmartfilledcomponent"; "edit-width" is the add entry's width while typing.
    static EditableSmartFilledComponent* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                IPresetManager* presetManager,
                                                DeclarativeUI::SmartComponentAttributes& context);

    // The name joins the matching and selected names and takes the place before the add entry.
    virtual void AddEntry(const std::string& name);
    // The last entry becomes the add entry again; it is shown only while another playlist number
    // is free.
    void ResetAddEntry();
    void SetEditWidth(int width) { mEditWidth = width; }

    void OnComponentStateChanged(DeclarativeUI::SmartComponent* component) override;
};

// The sum of the lists' used entries; null lists count nothing.
int CountItems(const std::vector<const SmartFilledComponent*>& lists);
} // namespace Velmora::JuceVelmoraLib
