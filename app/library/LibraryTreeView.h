#pragma once

#include "app/shell/ShownTextLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace nrv
{
class ILibraryTreeView;
class ILibraryTreeViewLabel;

// One row of a library tree. Selectable rows are numbered from 0 in each tree; structural rows
// (the root, the headings) carry -1.
class ILibraryTreeViewItem : public juce::TreeViewItem
{
public:
    ILibraryTreeViewItem(int id, const juce::String& name, bool editable, bool leaf, bool selectable);
    ~ILibraryTreeViewItem() override = default;

    bool mightContainSubItems() override { return !mLeaf; }
    juce::String getUniqueName() const override { return mName; }
    int getItemWidth() const override { return -1; }
    int getItemHeight() const override { return 20; }
    bool canBeSelected() const override { return true; }
    std::unique_ptr<juce::Component> createItemComponent() override;

    int GetId() const { return mId; }
    void SetId(int id) { mId = id; }
    const juce::String& GetName() const { return mName; }
    bool IsEditable() const { return mEditable; }
    bool IsLeaf() const { return mLeaf; }
    void SetLeaf(bool leaf) { mLeaf = leaf; }
    bool IsSelectable() const { return mSelectable; }

private:
    int mId;
    juce::String mName;
    bool mEditable;
    bool mLeaf;
    bool mSelectable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ILibraryTreeViewItem)
};

// The common tree of the template and memory libraries: rows found and selected by id, keyboard
// moves between selectable rows, and the action broadcaster through which the trees report to
// the template controller. juce::TreeView brings the file-drop and drag-and-drop target bases.
class ILibraryTreeView : public juce::TreeView, public juce::ActionBroadcaster
{
public:
    ILibraryTreeView();
    ~ILibraryTreeView() override;

    // Selects the row without marking its juce item; the concrete trees mark it.
    virtual void SelectItem(int id, bool force);
    virtual void BuildTree() = 0;
    virtual std::unique_ptr<ILibraryTreeViewLabel> CreateLabel(ILibraryTreeViewItem& item) = 0;
    virtual void SelectionChanged() = 0;

    // Depth-first; none for an id below 0.
    virtual ILibraryTreeViewItem* FindItemById(int id) const;

    int GetSelectedId() const { return mSelectedId; }
    void SetSelectedId(int id) { mSelectedId = id; }
    int GetPreviousSelectedId() const { return mPreviousSelectedId; }
    void SetPreviousSelectedId(int id) { mPreviousSelectedId = id; }

    ILibraryTreeViewItem& GetRoot() { return *mRoot; }
    juce::BubbleMessageComponent& GetBubble() { return *mBubble; }

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;

    // Nothing is taken unless a concrete tree says otherwise, and none of juce::TreeView's
    // insertion markers are drawn.
    bool isInterestedInFileDrag(const juce::StringArray&) override { return false; }
    void fileDragEnter(const juce::StringArray&, int, int) override {}
    void fileDragMove(const juce::StringArray&, int, int) override {}
    void fileDragExit(const juce::StringArray&) override {}
    void filesDropped(const juce::StringArray&, int, int) override {}
    bool isInterestedInDragSource(const SourceDetails&) override { return false; }
    void itemDragEnter(const SourceDetails&) override {}
    void itemDragMove(const SourceDetails&) override {}
    void itemDragExit(const SourceDetails&) override {}
    void itemDropped(const SourceDetails&) override {}

protected:
    // Deletes the rows' labels while the concrete tree (their label listener) is still whole.
    void DetachRoot();
    // Gives the row, and its label when it shows, another id.
    void Renumber(ILibraryTreeViewItem& item, int id);
    // The label of the row while the tree shows it (or holds it just outside its view); none
    // otherwise.
    ILibraryTreeViewLabel* LabelOf(const ILibraryTreeViewItem& item) const;

    std::unique_ptr<ILibraryTreeViewItem> mRoot;

private:
    void SelectFirstSelectableRow(bool fromEnd);

    int mSelectedId = -1;
    int mPreviousSelectedId = -1;
    std::unique_ptr<juce::BubbleMessageComponent> mBubble;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ILibraryTreeView)
};

// The component of one row: the row's text, edited in place by double-click where allowed,
// dragged to the other tree, and a drop target for drags from it.
class ILibraryTreeViewLabel : public ShownTextLabel, public juce::DragAndDropContainer, public juce::DragAndDropTarget
{
public:
    ILibraryTreeViewLabel(ILibraryTreeView& view, int id, const juce::String& text, bool editable);
    ~ILibraryTreeViewLabel() override = default;

    virtual bool IsDraggable() = 0;
    virtual bool AcceptsDrop() = 0;
    virtual juce::String GetDragType() = 0;
    virtual juce::String GetDragValue();
    virtual bool AcceptsDragType(const juce::String& type) = 0;

    int GetId() const { return mId; }
    void SetId(int id) { mId = id; }
    ILibraryTreeView& GetView() const { return mView; }
    bool IsDropTarget() const { return mDropTarget; }
    bool IsHovered() const { return mHover; }

    // The drag description: an object with the text properties "type" and "value".
    juce::var MakeDragDescription();

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    bool isInterestedInDragSource(const SourceDetails& details) override;
    void itemDragEnter(const SourceDetails& details) override;
    void itemDragExit(const SourceDetails& details) override;

protected:
    void ClearDropTarget();

private:
    ILibraryTreeView& mView;
    int mId;
    bool mDropTarget = false;
    bool mHover = false;
    bool mDragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ILibraryTreeViewLabel)
};
} // namespace nrv
