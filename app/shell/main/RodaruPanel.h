#pragma once

#include "app/editor/DeviceImagePanel.h"
#include "app/editor/EditorViews.h"
#include "app/editor/GlobalPanel.h"
#include "app/editor/ItemFieldPanel.h"
#include "app/shell/Panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nrv
{
class Control;
class FieldController;
class MainController;

// The centre panel: one page per tab name of the device's controls, the controller-map page with
// the device picture and the fields of the control picked on it, and the device's global settings
// last. Sub-items dragged from the template tree onto the tab named in their path copy their
// values into the edited template.
class RodaruPanel : public Panel, public juce::DragAndDropTarget, public juce::Button::Listener, public ICentrePanel
{
public:
    static constexpr const char* kControllerMapTab = "ControllerMap";
    static constexpr int kTabDepth = 40;

    // A sub-item drag description read strictly: the template index (-1: the template being
    // edited) and the names below it, the first one a tab name.
    struct SubItemPath
    {
        int templateIndex = -1;
        std::vector<std::string> names;
    };
    // Nothing unless "type" is "SubItem" and "value" is a path of at least two parts whose first
    // part is a decimal template index that names a template (or -1).
    static std::optional<SubItemPath> ParseSubItemDrag(const juce::var& description);

    explicit RodaruPanel(MainController& controller);
    ~RodaruPanel() override;

    // Rebuilds every page for the current device from the picture's controls (in button order);
    // `flag` goes unchanged to each field panel.
    void RebuildTabs(const std::vector<const Control*>& controls, bool flag);
    // ICentrePanel: the field controller's rebuild, with the flag clear.
    void RebuildTabs(const std::vector<const Control*>& controls, const Control* selected) override;
    // With a control: shows it in the first page that holds it. With null: every page and the
    // picture re-read their values.
    void FindFieldTab(const Control* control) override;
    IGlobalFieldView* GetGlobalFieldView() override { return mGlobalPanel.get(); }
    void ShowGlobalChange(const juce::Component* source) override;
    void SetTabsVisible(bool visible);
    void SelectControllerMapTabIfTestMode();
    // Index of the tab button whose bounds strictly contain the point (in this panel's
    // coordinates), or -1.
    int TabIndexAt(juce::Point<int> position) const;

    DeviceImagePanel* GetDeviceImagePanel() { return mDeviceImagePanel.get(); }
    DeviceImageComponent& GetDeviceImageComponent() { return *mDeviceImagePanel->GetDeviceImageComponent(); }
    GlobalPanel* GetGlobalPanel() { return mGlobalPanel.get(); }
    ItemFieldPanel* GetControlFieldPanel() { return mControlFieldPanel.get(); }
    juce::TabbedComponent& GetTabs() { return *mTabs; }
    // The field panel of a tab name, or null.
    ItemFieldPanel* GetFieldPanel(const juce::String& tabName) const;
    const std::vector<const Control*>* GetTabControls(const juce::String& tabName) const;
    bool IsControllerMapTabShown() const;

    int GetDragHoverTab() const { return mDragHoverTab; }
    int GetDragSourceTab() const { return mDragSourceTab; }
    bool IsDragOver() const { return mDragOver; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent& event) override;
    void buttonClicked(juce::Button* button) override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

private:
    struct TabEntry
    {
        ItemFieldPanel* panel = nullptr;
        std::vector<const Control*> controls;
    };

    void SelectTab(int index);
    void ClearDragState();

    std::unique_ptr<juce::TabbedComponent> mTabs;
    std::unique_ptr<Panel> mControllerMapPage;
    std::unique_ptr<DeviceImagePanel> mDeviceImagePanel;
    std::unique_ptr<ItemFieldPanel> mControlFieldPanel;
    std::unique_ptr<GlobalPanel> mGlobalPanel;
    std::map<juce::String, TabEntry> mTabTable;
    MainController& mMainController;
    FieldController* mFieldController;
    int mDragHoverTab = -1;
    int mDragSourceTab = -1;
    bool mDragOver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RodaruPanel)
};
} // namespace nrv
