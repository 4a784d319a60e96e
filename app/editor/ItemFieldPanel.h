#pragma once

#include "app/editor/FieldComponent.h"
#include "app/editor/FieldHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <string>
#include <vector>

namespace nrv
{
class Control;
class FieldController;
class Item;

// A tabbed component that owns its tab records: one tab per item, each with the item's field rows
// and, for sequencer items, a step editor or, for items with sub-items, a nested tabbed panel.
// A tab's content is built the first time the tab is shown: a device's pages hold hundreds of items
// that most sessions never open, and their rows would otherwise all be built before the first paint.
// A panel deferred until shown keeps even its tabs for later: it remembers the controls it was given
// and makes their tabs when it is first on show.
// While its updating or closing flag is set, layout and tab-change handling do nothing; the
// updating flag holds from construction until the first refresh ends, and the centre panel sets it
// before tearing the tabs down (SetItem clears it) and the closing flag before deleting the panel.
class TabbedComponentFieldOwner : public juce::TabbedComponent
{
public:
    static constexpr int kEditorRowsWidth = 758;
    static constexpr int kColumnHeight = 150;

    // The rows and editor stay empty until the tab's content is built.
    struct Tab
    {
        std::vector<FieldComponent*> rows;
        IUpdatable* editor = nullptr;
        const Item* item = nullptr;
        int depth = 0;
        juce::Component* container = nullptr;
        bool built = false;
    };

    explicit TabbedComponentFieldOwner(FieldController* listener);
    ~TabbedComponentFieldOwner() override;

    // Rebuilds the tabs for `control` among the page's `controls`: the always-displayed controls'
    // items first, then the control's own. Selecting the control already shown keeps the tabs.
    // A deferred panel that is not on show only takes note, and builds the tabs when first shown.
    void SetItem(const std::vector<const Control*>& controls, const Control* control, bool flag = false);
    // Re-reads the rows (and editor) of one tab, or of every built tab for -1; the current tab is
    // built first when it may be (and the tabs themselves, when they wait for the panel's showing).
    void UpdateTabs(int tabIndex);
    // While deferred, neither the tabs nor any tab content are built until the panel is on a parent
    // and visible (a page of a tabbed component that is not the current page has no parent).
    void SetDeferredUntilShown(bool deferred) { mDeferredUntilShown = deferred; }
    // True while the tabs of the last SetItem wait for the panel to be shown.
    bool AreTabsPending() const { return mTabsPending; }

    void SetUpdating(bool updating) { mUpdating = updating; }
    void SetClosing(bool closing) { mClosing = closing; }
    bool IsUpdating() const { return mUpdating; }
    bool IsClosing() const { return mClosing; }

    FieldController* GetFieldListener() const { return mFieldListener; }
    const Control* GetShownControl() const { return mCurrentControl; }
    int GetRememberedTab() const { return mRememberedTab; }
    const std::vector<Tab>& GetTabRecords() const { return mTabs; }

    // Used while a tab is added: appends its record and shows the remembered tab.
    void AddTabRecord(Tab tab);

    void resized() override;
    void paint(juce::Graphics& g) override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;

protected:
    bool IsSilent() const { return mUpdating || mClosing; }
    bool MayBuild() const;
    // Makes one tab per item of `controls` for the current control, then reads them.
    void BuildTabs(const std::vector<const Control*>& controls);
    // Builds the current tab when it may be; true when something was built.
    bool BuildCurrentTab();
    void ShowCurrentTab();

    bool mUpdating = true;
    bool mClosing = false;
    int mRememberedTab = 0;
    std::vector<Tab> mTabs;
    FieldController* mFieldListener;
    bool mDrawOutline = true;
    bool mDeferredUntilShown = false;
    const Control* mCurrentControl = nullptr;
    bool mTabsPending = false;
    std::vector<const Control*> mPendingControls;
};

// The fields of the controls of one centre-panel page; the controller-map page shows its tab bar,
// the others none. The tab last chosen is shown again after each rebuild.
class ItemFieldPanel : public TabbedComponentFieldOwner
{
public:
    static constexpr int kTabBarDepth = 24;

    ItemFieldPanel(FieldController* listener, bool withTabBar);

    void currentTabChanged(int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
};

// The sub-items of one item as tabs. A tab dragged onto another copies all values of its sub-item
// onto the other's (the drag runs through this panel's own container).
class DragAndDropTabbedComponent : public juce::DragAndDropContainer,
                                   public juce::DragAndDropTarget,
                                   public TabbedComponentFieldOwner,
                                   public IUpdatable
{
public:
    DragAndDropTabbedComponent(const Item* item, FieldController* listener, bool dragEnabled);
    ~DragAndDropTabbedComponent() override;

    // The first tab button whose bounds strictly contain the point (this panel's coordinates).
    int GetTabIndexAt(int x, int y) const;
    const Item* GetParentItem() const { return mParentItem; }

    // A "SubItem" drag value: the source template (-1 for the values being edited) and the
    // source hierarchy. Nothing when the first piece is not a whole decimal number in range.
    struct DragValue
    {
        int templateIndex = -1;
        std::vector<std::string> hierarchy;
    };
    static std::optional<DragValue> ParseDragValue(const juce::String& value);
    // The drag value of the sub-item of tab `tabIndex`: "-1" and "/" + each hierarchy name.
    juce::String MakeDragValue(int tabIndex) const;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragMove(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;
    void itemDropped(const SourceDetails& details) override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void currentTabChanged(int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

    void Update() override;

    int GetMouseDownTab() const { return mMouseDownTab; }
    int GetHoveredTab() const { return mHoveredTab; }
    bool IsDragOver() const { return mDragOver; }

private:
    const Item* mParentItem;
    bool mDragEnabled;
    int mMouseDownTab = -1;
    int mHoveredTab = -1;
    bool mDragOver = false;
};

// Appends one tab for `item` to `owner`; `depth` counts the nesting (0 at the top level). The tab's
// content is built when the tab is first shown.
void AddItemTab(const Item* item, TabbedComponentFieldOwner* owner, int depth);
} // namespace nrv
