#pragma once

#include "app/shell/main/ViewStandIns.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace nrv
{
class Control;

// Minimal views in the places of the field panels, the device picture, the global panel, the
// template tree, until those exist. Each offers the calls its hosts make and
// counts them, and draws just enough to show where it sits.

// The fields of the controls of one tab.
class ItemFieldPanelStandIn : public juce::Component
{
public:
    explicit ItemFieldPanelStandIn(bool withTabBar);

    // Shows `selected` among `controls`; nothing happens when it is already shown.
    void SetItem(const std::vector<const Control*>& controls, const Control* selected, bool flag);
    // Re-reads the rows of one tab (-1: all).
    void UpdateTabs(int tabIndex);

    // Set by the owner before it tears the tabs down (cleared by SetItem) or deletes the panel.
    void SetUpdating(bool updating) { mUpdating = updating; }
    void SetClosing(bool closing) { mClosing = closing; }
    bool IsUpdating() const { return mUpdating; }
    bool IsClosing() const { return mClosing; }
    bool HasTabBar() const { return mWithTabBar; }

    const Control* GetShownControl() const { return mShown; }
    const std::vector<const Control*>& GetControls() const { return mControls; }
    int GetSetItemCount() const { return mSetItemCount; }
    int GetRowRefreshCount() const { return mRowRefreshCount; }

    void paint(juce::Graphics& g) override;

private:
    bool mWithTabBar;
    bool mUpdating = false;
    bool mClosing = false;
    const Control* mShown = nullptr;
    std::vector<const Control*> mControls;
    int mSetItemCount = 0;
    int mRowRefreshCount = 0;
};

// The device's global settings.
class GlobalPanelStandIn : public juce::Component
{
public:
    GlobalPanelStandIn();
    void paint(juce::Graphics& g) override;
};

// The panel around the device picture. The picture is the navigation controller's stand-in, whose
// control buttons this panel places where the description puts the controls.
class DeviceImagePanelStandIn : public juce::Component
{
public:
    DeviceImagePanelStandIn();

    DeviceImageComponentStandIn* GetDeviceImageComponent() { return &mPicture; }
    // Every field widget re-reads its value.
    void UpdateFieldWidgets() { ++mWidgetRefreshCount; }
    int GetWidgetRefreshCount() const { return mWidgetRefreshCount; }

    // Places the picture's buttons again (after the picture was loaded).
    void LayOutControls();

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    DeviceImageComponentStandIn mPicture;
    int mWidgetRefreshCount = 0;
};

// The group with the tree of local templates.
class TemplateGroupStandIn : public juce::GroupComponent
{
public:
    TemplateGroupStandIn();
    void paint(juce::Graphics& g) override;
};

} // namespace nrv
