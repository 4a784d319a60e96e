#pragma once

#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// One entry of a list: the component may belong to the view (collected) or to the list (added).
struct SCListItem
{
    bool mShown = true;
    DeclarativeUI::SmartComponent* mComponent = nullptr;
    bool mOwned = false;
};

// Turns the children named "<list>_Item_<n>" into a selectable list: control and shift extend the
// selection, selected items take the active colour, the arrow and page keys move, and every change
// of the last active item is announced by "SCList_LastActive". It may stack its shown items and
// take their height.
class SCList : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    explicit SCList(const std::string& name);
    ~SCList() override;

    // "sclist". Throws Velmora::CException for a malformed flag or colour.
    static SCList* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                          DeclarativeUI::SmartComponentAttributes& context);

    void UpdateAfterChildrenLoading() override;

    void SetCurrentIndex(int index, bool emit);
    void ClearSelection();
    void ToggleSelection(int index);
    void ApplyActiveColour(int index);
    void RestoreItemColour(int index);
    void SetActiveColour(juce::Colour colour);
    void SetSelectionFlag(bool allowEmpty) { mAllowEmptySelection = allowEmpty; }
    void SetOption(int followClicks) { mFollowClicks = followClicks; }

    // Throws std::out_of_range outside the items.
    DeclarativeUI::SmartComponent* GetItem(int index) const;
    const std::vector<int>& GetSelection() const { return mSelection; }
    int GetItemCount() const { return static_cast<int>(mItems.size()); }
    bool IsEmpty() const { return mItems.empty(); }
    DeclarativeUI::SmartComponent* GetActiveItem() const;
    int GetLastActiveIndex() const { return mLastActive; }
    bool GetAllowEmptySelection() const { return mAllowEmptySelection; }
    void SetFitOnChildResize(bool fit) { mFitOnChildResize = fit; }
    bool GetFitOnChildResize() const { return mFitOnChildResize; }
    int GetShownCount() const { return mShownCount; }
    int GetFollowClicks() const { return mFollowClicks; }
    juce::Colour GetActiveColour() const { return mActiveColour; }

    void ReorganizeToFit(int index);
    void SetItemVisible(DeclarativeUI::SmartComponent* component, bool shown);
    // The list owns what it is given.
    void InsertItem(DeclarativeUI::SmartComponent* component, bool shown);
    void AddItems(std::vector<DeclarativeUI::SmartComponent*>& components);
    void RemoveLastItems(bool resize, int count);
    void RemoveAllItems();

    // Moves the selection for the first of Up, Down, Page up and Page down that is held down.
    bool keyStateChanged(bool isKeyDown) override;
    // The move of one of those keys (juce key codes); false for any other key.
    bool MoveForKey(int keyCode);
    void resized() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* source, const juce::MouseEvent& event) override;
    void OnComponentResized(DeclarativeUI::SmartComponent* source) override;
    bool OnComponentVisibilityRequest(DeclarativeUI::SmartComponent* source, bool shown) override;

private:
    // Clamps to the items and makes the index the last active one; false without items.
    bool MakeLastActive(int index);
    int ItemBottom(int index) const;
    void Release(SCListItem& item);
    void EmitLastActive();

    int mLastActive = -1;
    std::vector<int> mSelection;
    bool mFitOnChildResize = false;
    bool mReorganizing = false;
    int mShownCount = 0;
    juce::Colour mActiveColour;
    juce::Colour mSavedColour;
    bool mHasActiveColour = false;
    bool mAllowEmptySelection = true;
    int mFollowClicks = 1;
    std::vector<SCListItem> mItems;
    DeclarativeUI::Signal<const std::string&, int> mLastActiveSignal;
    DeclarativeUI::Signal<const std::string&, int> mCleanItemSignal;
};
} // namespace Velmora::JuceVelmoraLib
