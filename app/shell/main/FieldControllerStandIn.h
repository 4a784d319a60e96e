#pragma once

#include "app/editor/FieldController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace nrv
{
class CommunicationController;
class Control;
class Item;
class PresetController;
class RodaruPanel;

// The field controller as the main controller holds it for now: the real one, counting what the
// main and navigation controllers ask of it so the sequences that reach it can be followed.
class FieldControllerStandIn : public FieldController
{
public:
    FieldControllerStandIn() = default;
    ~FieldControllerStandIn() override = default;

    void SetPresetController(PresetController* controller) { mPresetController = controller; }
    void SetRodaruPanel(RodaruPanel* panel);

    PresetController* GetPresetController() const { return mPresetController; }

    void RebuildGlobalPanel();
    // The global panel and the centre panel's pages re-read their values.
    void RefreshViews();
    // The centre panel shows the control (none: every value shown is read again).
    void SelectItem(const Control* control);
    // The centre panel rebuilds its pages for these controls.
    void ShowItems(const std::vector<const Control*>& controls, const Control* selected, bool flag);
    // Sends what is queued for the device.
    void timerCallback() override;

    int mGlobalPanelRebuilds = 0;
    int mViewRefreshes = 0;
    int mItemSelections = 0;
    int mQueueFlushes = 0;
    const Control* mSelectedItem = nullptr;
    std::vector<const Control*> mShownItems;

private:
    PresetController* mPresetController = nullptr;
    RodaruPanel* mRodaruPanel = nullptr;
};
} // namespace nrv
