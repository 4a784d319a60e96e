/*
 * Shows the device's memories as one flat list, with id 0 for the working memory and the stored
 * ones from 1. Selecting a row adds its id to the store and recall command bases, so each button
 * acts on that memory. A template dropped on a row becomes a text message to the tree's action
 * listeners; nothing is stored here.
 */
#include "app/library/MemoryTreeView.h"

#include "app/core/Commands.h"
#include "app/library/LibraryMessage.h"
#include "app/library/TemplateTreeView.h"
#include "app/model/Device.h"

namespace nrv
{
namespace
{
// The parts of a dropped template path. The template tree's label gives them whole, so a "/"
// inside a hierarchy name stays in its part; any other source's value is cut at every "/".
juce::StringArray PathParts(const juce::DragAndDropTarget::SourceDetails& details, const juce::String& value)
{
    // The source is null when its label was deleted during the drag; the value is then cut at each
    // "/".
    if (auto* source = dynamic_cast<TemplateTreeViewLabel*>(details.sourceComponent.get()))
    {
        const juce::StringArray parts = source->GetDragPathParts();
        // The label's parts count only while they still spell the dragged value. Parts "3" and
        // "A/B" join to "3/A/B" and stay two parts, where cutting would make three.
        if (parts.joinIntoString("/") == value)
            return parts;
    }
    juce::StringArray parts;
    // The empty last argument means quote marks have no special meaning and stay in the parts.
    parts.addTokens(value, "/", "");
    return parts;
}
} // namespace

//==============================================================================
MemoryTreeViewLabel::MemoryTreeViewLabel(MemoryTreeView& view, int id, const juce::String& text, bool editable)
    : ILibraryTreeViewLabel(view, id, text, editable)
    , mMemoryView(view)
{
}

bool MemoryTreeViewLabel::IsDraggable()
{
    return GetId() >= 0 && Device::GetInstance()->IsConnected();
}

bool MemoryTreeViewLabel::AcceptsDrop()
{
    return GetId() >= 0 && Device::GetInstance()->IsConnected();
}

bool MemoryTreeViewLabel::AcceptsDragType(const juce::String& type)
{
    return type == "Template" || type == "SubItem";
}

void MemoryTreeViewLabel::itemDropped(const SourceDetails& details)
{
    const juce::String type = details.description.getProperty("type", juce::var()).toString();
    // Checked again at the drop, because the device may have disconnected since the drag began.
    if (AcceptsDragType(type) && AcceptsDrop())
    {
        const juce::String value = details.description.getProperty("value", juce::var()).toString();
        mMemoryView.sendActionMessage(LibraryMessage::MakeTemplateToMemory(PathParts(details, value), GetId()));
    }
    ClearDropTarget();
}

//==============================================================================
MemoryTreeView::MemoryTreeView(juce::Button& storeButton, juce::Button& recallButton)
    : mStoreButton(storeButton)
    , mRecallButton(recallButton)
{
    setRootItem(mRoot.get());
    // Until BuildTree adds rows, both buttons stand for id 0, the working memory.
    mStoreButton.setCommandToTrigger(Commands::GetInstance(), CommandIds::kStoreMemoryBase, true);
    mRecallButton.setCommandToTrigger(Commands::GetInstance(), CommandIds::kRecallMemoryBase, true);
}

MemoryTreeView::~MemoryTreeView()
{
    // The labels refer to this view, so they must go while it is still whole.
    DetachRoot();
}

void MemoryTreeView::BuildTree()
{
    mRoot->clearSubItems();
    const Device& device = *Device::GetInstance();
    const juce::String word = device.GetMemoriesName();
    mRoot->addSubItem(new ILibraryTreeViewItem(0, "Working " + word, false, true, true));
    // The limit also bounds the command numbers, which are a base plus the id. With 3 memories the
    // ids run from 0 to 3; with none, only the working row remains.
    const int count = juce::jmin(device.memories, kMaxMemory);
    for (int i = 1; i <= count; ++i)
        mRoot->addSubItem(new ILibraryTreeViewItem(i, word + " " + juce::String(i), false, true, true));

    // Forced, because id 0 may already be the stored selection while its row has just been
    // replaced.
    SelectItem(0, true);
    if (auto* working = FindItemById(0))
        working->setSelected(true, true);
}

std::unique_ptr<ILibraryTreeViewLabel> MemoryTreeView::CreateLabel(ILibraryTreeViewItem& item)
{
    // Memory rows are never edited, so no label listener.
    return std::make_unique<MemoryTreeViewLabel>(*this, item.GetId(), item.GetName(), item.IsEditable());
}

void MemoryTreeView::SelectionChanged()
{
    ILibraryTreeViewItem* item = FindItemById(GetSelectedId());
    if (item == nullptr)
        return;
    // The second argument deselects the other rows, so one memory at a time is marked.
    item->setSelected(true, true);
    // With memory 3 selected the buttons trigger kStoreMemoryBase + 3 and kRecallMemoryBase + 3.
    mStoreButton.setCommandToTrigger(Commands::GetInstance(), CommandIds::kStoreMemoryBase + GetSelectedId(), true);
    mRecallButton.setCommandToTrigger(Commands::GetInstance(), CommandIds::kRecallMemoryBase + GetSelectedId(), true);
}
} // namespace nrv
