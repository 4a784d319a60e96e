#include "app/shell/main/FieldControllerStandIn.h"

#include "app/model/Item.h"
#include "app/shell/main/RodaruPanel.h"

namespace nrv
{
namespace
{
const Control* ControlOf(const Item* item)
{
    return item != nullptr ? item->GetControl() : nullptr;
}
} // namespace

void FieldControllerStandIn::RefreshViews()
{
    ++mViewRefreshes;
    if (mRodaruPanel != nullptr)
        mRodaruPanel->FindFieldTab(nullptr);
}

void FieldControllerStandIn::SelectItem(const Item* item)
{
    mSelectedItem = item;
    ++mItemSelections;
    if (mRodaruPanel != nullptr)
        mRodaruPanel->FindFieldTab(ControlOf(item));
}

void FieldControllerStandIn::ShowItems(const std::vector<const Item*>& items, const Item* item, bool flag)
{
    mShownItems = items;
    mSelectedItem = item;
    if (mRodaruPanel == nullptr)
        return;
    std::vector<const Control*> controls;
    for (const Item* shown : items)
        if (const Control* control = ControlOf(shown))
            controls.push_back(control);
    mRodaruPanel->RebuildTabs(controls, flag);
}
} // namespace nrv
