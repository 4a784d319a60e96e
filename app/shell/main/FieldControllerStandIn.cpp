/*
 * Records each forwarded request in public counters and pointers, then passes it to
 * FieldController. Recording comes first, so the base class's code already runs with the new
 * values in place.
 */
#include "app/shell/main/FieldControllerStandIn.h"

#include "app/shell/main/RodaruPanel.h"

namespace nrv
{
void FieldControllerStandIn::SetRodaruPanel(RodaruPanel* panel)
{
    mRodaruPanel = panel;
    FieldController::SetRodaruPanel(panel);
}

void FieldControllerStandIn::RebuildGlobalPanel()
{
    ++mGlobalPanelRebuilds;
    FieldController::RebuildGlobalPanel();
}

void FieldControllerStandIn::RefreshViews()
{
    ++mViewRefreshes;
    FieldController::RefreshViews();
}

void FieldControllerStandIn::SelectItem(const Control* control)
{
    mSelectedItem = control;
    ++mItemSelections;
    FieldController::SelectItem(control);
}

// Replaces the selected item without raising mItemSelections, which counts SelectItem() calls
// alone; the unnamed flag is not passed on.
void FieldControllerStandIn::ShowItems(const std::vector<const Control*>& controls, const Control* selected, bool)
{
    mShownItems = controls;
    mSelectedItem = selected;
    FieldController::ShowItems(controls, selected);
}

void FieldControllerStandIn::timerCallback()
{
    ++mQueueFlushes;
    FieldController::timerCallback();
}
} // namespace nrv
