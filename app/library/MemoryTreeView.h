#pragma once

#include "app/core/CommandIds.h"
#include "app/library/LibraryTreeView.h"

namespace nrv
{
class MemoryTreeView;

// The row component of the memory tree: a memory that can be dragged onto the template tree
// and takes templates or parts of them.
class MemoryTreeViewLabel : public ILibraryTreeViewLabel
{
public:
    MemoryTreeViewLabel(MemoryTreeView& view, int id, const juce::String& text, bool editable);

    bool IsDraggable() override;
    bool AcceptsDrop() override;
    juce::String GetDragType() override { return "Memory"; }
    bool AcceptsDragType(const juce::String& type) override;
    void itemDropped(const SourceDetails& details) override;

private:
    MemoryTreeView& mMemoryView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MemoryTreeViewLabel)
};

// The connected device's working memory and numbered memories. The store and recall buttons
// (owned by the group) follow the selected memory.
class MemoryTreeView : public ILibraryTreeView
{
public:
    MemoryTreeView(juce::Button& storeButton, juce::Button& recallButton);
    ~MemoryTreeView() override;

    void BuildTree() override;
    std::unique_ptr<ILibraryTreeViewLabel> CreateLabel(ILibraryTreeViewItem& item) override;
    void SelectionChanged() override;

    // The highest memory listed: store commands past it would take the recall commands' ids.
    static constexpr int kMaxMemory = CommandIds::kRecallMemoryBase - CommandIds::kStoreMemoryBase - 1;

private:
    juce::Button& mStoreButton;
    juce::Button& mRecallButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MemoryTreeView)
};
} // namespace nrv
