#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace nrv
{
class CommunicationController;
class Item;
class PresetControllerStandIn;
class RodaruPanel;

// Takes the field controller's place until the field views exist: it keeps its collaborators and
// counts what the main and navigation controllers ask of it, so the sequences that reach it can
// be followed.
class FieldControllerStandIn
{
public:
    FieldControllerStandIn() = default;
    virtual ~FieldControllerStandIn() = default;

    void SetCommunicationController(CommunicationController* controller) { mCommunicationController = controller; }
    void SetPresetController(PresetControllerStandIn* controller) { mPresetController = controller; }
    void SetRodaruPanel(RodaruPanel* panel) { mRodaruPanel = panel; }

    CommunicationController* GetCommunicationController() const { return mCommunicationController; }
    PresetControllerStandIn* GetPresetController() const { return mPresetController; }

    void RebuildGlobalPanel() { ++mGlobalPanelRebuilds; }
    // The centre panel's pages re-read their values.
    void RefreshViews();
    // The centre panel shows the item's control (none: the current one is refreshed).
    void SelectItem(const Item* item);
    // The centre panel rebuilds its pages for the controls of these items.
    void ShowItems(const std::vector<const Item*>& items, const Item* item, bool flag);
    // Sends what is queued for the device; the stand-in has no queue.
    void timerCallback() { ++mQueueFlushes; }

    int mGlobalPanelRebuilds = 0;
    int mViewRefreshes = 0;
    int mItemSelections = 0;
    int mQueueFlushes = 0;
    const Item* mSelectedItem = nullptr;
    std::vector<const Item*> mShownItems;

private:
    CommunicationController* mCommunicationController = nullptr;
    PresetControllerStandIn* mPresetController = nullptr;
    RodaruPanel* mRodaruPanel = nullptr;
};
} // namespace nrv
