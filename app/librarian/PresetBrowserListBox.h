#pragma once

#include "app/librarian/PresetBrowserView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace Velmora::TorvikRodaru
{
// One list of a browser: the projects (level 1), the banks of a project (2) or the presets of a bank
// (3). It shows the names the panel gives it, reports selections, the Delete key, drags, hovering
// and drops to the panel, and draws the drag feedback. One timer serves the 20 ms automatic scroll
// near the edges and the 250 ms wait before a hovered row opens. Message thread only.
class PresetBrowserListBox : public PresetBrowserView,
                             public juce::ListBox,
                             public juce::ListBoxModel,
                             public juce::DragAndDropTarget,
                             public juce::Timer
{
public:
    static constexpr int kScrollBand = 10;
    static constexpr int kScrollIntervalMs = 20;
    static constexpr int kHoverOpenMs = 250;

    PresetBrowserListBox(PresetBrowser* owner, int level);
    ~PresetBrowserListBox() override;

    // Replaces the rows; the list then takes their height, up to its maximum. A row whose entry of
    // `unreadable` is true shows that its file cannot be read.
    void SetNames(std::vector<std::string> names, std::vector<bool> unreadable = {});
    bool IsUnreadable(int row) const;
    // Negative: no limit.
    void SetMaximumHeight(int height) { mMaximumHeight = height; }
    const std::vector<std::string>& GetNames() const { return mNames; }
    // Empty out of range; "A - name" for banks, "0 - name" for presets ("0 - unreadable: name" for a
    // preset whose file cannot be read), the name for projects.
    std::string GetRowText(int row) const;
    void SetShowSelection(bool show);
    bool IsShowingSelection() const { return mShowSelection; }
    // -1 only clears.
    void SetHighlightedRow(int row, bool sameType);
    int GetHighlightedRow() const { return mHighlightedRow; }
    // A line between rows index - 1 and index; -1 clears.
    void SetInsertMarker(int index);
    int GetInsertMarker() const { return mInsertMarker; }
    // Where a drop at `y` over `row` inserts the dragged item of the same parent; -1 for none.
    int GetInsertIndex(const juce::String& description, const std::string& currentPath, int row, int y) const;
    bool IsSameDragType(const juce::String& description) const;
    int GetRowOfComponent(const juce::Component* component) const;
    int GetLevel() const { return mLevel; }
    const std::string& GetDragTypeText() const { return mDragType; }
    int GetPendingRow() const { return mPendingRow; }
    bool IsAutoscrolling() const { return mAutoscrolling; }

    juce::String GetDragDescription() override;
    void OnDragStarted() override;
    void OnDragEnded() override;

    int getNumRows() override;
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool isSelected, juce::Component* existing) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;

    bool isInterestedInDragSource(const SourceDetails& source) override;
    void itemDragMove(const SourceDetails& source) override;
    void itemDragExit(const SourceDetails& source) override;
    void itemDropped(const SourceDetails& source) override;

    void timerCallback() override;

private:
    class PresetBrowserListBoxRow* RowComponent(int row) const;
    // Forgets the row waiting to open; the autoscroll goes on.
    void CancelPendingOpen();

    std::vector<std::string> mNames;
    std::vector<bool> mUnreadable;
    // The rows' texts, made once per content.
    std::vector<juce::String> mRowTexts;
    int mLevel;
    std::string mDragType;
    int mHighlightedRow = -1;
    int mInsertMarker = -1;
    bool mShowSelection = true;
    int mPendingRow = -1;
    bool mAutoscrolling = false;
    int mLastDragX = 0;
    int mLastDragY = 0;
    int mMaximumHeight = -1;
};
} // namespace Velmora::TorvikRodaru
