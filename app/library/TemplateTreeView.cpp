#include "app/library/TemplateTreeView.h"

#include "app/core/CommandIds.h"
#include "app/core/Commands.h"
#include "app/core/Log.h"
#include "app/library/LibraryMessage.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/TemplateList.h"
#include "app/shell/LabelEditor.h"
#include "app/shell/Look.h"
#include "platform/ExactName.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"

#include <algorithm>

namespace nrv
{
namespace
{
juce::String DragType(const juce::DragAndDropTarget::SourceDetails& details)
{
    return details.description.getProperty("type", juce::var()).toString();
}

juce::String DragValue(const juce::DragAndDropTarget::SourceDetails& details)
{
    return details.description.getProperty("value", juce::var()).toString();
}

// The name editor of a template row.
class NameEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    // When its window next turns active, JUCE hands the focus back to the component that had it
    // when the window last lost it, even if another took it since, and without telling the one
    // that has it. After a menu command, the activation that follows the menu's closing would so
    // take it from a name editor just shown and give it to what was clicked before the menu. A
    // loss and a gain in place make the window remember the editor.
    void MakeItsWindowRemember()
    {
        juce::ComponentPeer* peer = getPeer();
        if (peer == nullptr || !hasKeyboardFocus(false))
            return;
        const juce::ScopedValueSetter<bool> staged(mStagedLoss, true);
        peer->handleFocusLoss();
        peer->handleFocusGain();
    }

    // The staged loss is not passed on: TextEditor answers a loss by copying its text when the
    // message loop gets to it and putting the copy back a moment later, which drops the keys
    // typed in between (on a busy machine, the user's first keys into the editor).
    void focusLost(FocusChangeType cause) override
    {
        if (!mStagedLoss)
            juce::TextEditor::focusLost(cause);
    }

private:
    bool mStagedLoss = false;
};
} // namespace

//==============================================================================
TemplateTreeViewLabel::TemplateTreeViewLabel(TemplateTreeView& view, int id, const juce::String& text, bool editable)
    : ILibraryTreeViewLabel(view, id, text, editable)
    , mTemplateView(view)
{
}

juce::TextEditor* TemplateTreeViewLabel::createEditorComponent()
{
    auto* editor = new NameEditor(getName());
    DressLabelEditor(*this, *editor);
    return editor;
}

bool TemplateTreeViewLabel::IsDraggable()
{
    if (GetId() < 0)
        return false;
    if (TemplateList::GetInstance()->GetTemplateFile(GetId()).ExistsAsFile())
        return true;
    const ILibraryTreeViewItem* item = mTemplateView.FindItemById(GetId());
    return item != nullptr && item->IsLeaf();
}

bool TemplateTreeViewLabel::AcceptsDrop()
{
    // Headings and hierarchy rows name no template, so they take drops too.
    return !TemplateList::GetInstance()->GetTemplateFile(GetId()).IsFactory();
}

juce::String TemplateTreeViewLabel::GetDragType()
{
    return GetId() < mTemplateView.GetTemplateCount() ? "Template" : "SubItem";
}

juce::String TemplateTreeViewLabel::GetDragValue()
{
    if (GetId() < mTemplateView.GetTemplateCount())
        return juce::String(GetId());
    return GetDragPathParts().joinIntoString("/");
}

juce::StringArray TemplateTreeViewLabel::GetDragPathParts()
{
    const int templates = mTemplateView.GetTemplateCount();
    if (GetId() < templates)
        return GetId() >= 0 ? juce::StringArray(juce::String(GetId())) : juce::StringArray();

    juce::StringArray parts;
    juce::TreeViewItem* node = mTemplateView.FindItemById(GetId());
    while (auto* row = dynamic_cast<ILibraryTreeViewItem*>(node))
    {
        if (row->GetId() >= templates)
        {
            parts.insert(0, row->GetName());
        }
        else if (row->GetId() >= 0)
        {
            // The selected template's values are the ones being edited.
            parts.insert(0, row->isSelected() ? juce::String(-1) : juce::String(row->GetId()));
            return parts;
        }
        else
        {
            break;
        }
        node = row->getParentItem();
    }
    return {};
}

bool TemplateTreeViewLabel::AcceptsDragType(const juce::String& type)
{
    return type == "Memory";
}

bool TemplateTreeViewLabel::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::deleteKey)
        Commands::GetInstance()->invokeDirectly(CommandIds::kDelete, true);
    // The tree consumes the key.
    return false;
}

bool TemplateTreeViewLabel::IsSelectedTemplate() const
{
    if (TemplateList::GetInstance()->GetTemplateFile(GetId()).GetName().isEmpty())
        return false;
    const ILibraryTreeViewItem* item = mTemplateView.FindItemById(GetId());
    return item != nullptr && item->isSelected();
}

juce::String TemplateTreeViewLabel::GetShownText() const
{
    // The mark is painted only: the text stays the name, which the name editor opens on.
    if (IsSelectedTemplate() && Editor::GetInstance()->IsModified())
        return getText() + "*";
    return getText();
}

void TemplateTreeViewLabel::paint(juce::Graphics& g)
{
    if (IsSelectedTemplate())
    {
        const juce::String name = TemplateList::GetInstance()->GetTemplateFile(GetId()).GetName();
        if (getText() != name)
            setText(name, juce::dontSendNotification);
    }

    ILibraryTreeViewLabel::paint(g);
    OpenNameEditorIfAsked();
}

void TemplateTreeViewLabel::OpenNameEditorIfAsked()
{
    if (!mTemplateView.IsRenameAskedFor(GetId()) || !IsReadyForItsNameEditor())
        return;
    mTemplateView.SetRenameOnNextPaint(false);
    showEditor();
    if (auto* editor = dynamic_cast<NameEditor*>(getCurrentTextEditor()))
    {
        editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
        editor->MakeItsWindowRemember();
        CSingleton<CLog>::GetInstance()->LogNotice("timing", "[Rename] Name editor shown");
        if (!mFollowingFocus)
        {
            mFollowingFocus = true;
            juce::Desktop::getInstance().addFocusChangeListener(this);
        }
    }
}

// The editor opens once the template's values are the ones shown and the tree takes input again:
// a load is posted and may come after this moment (a new template's, or the one the first click of
// a double-click selected), and a transfer that greys the views (the new template sent to a
// synchronised device) ends with a rebuild of the tree. Either would take an editor opened now
// with all that was typed into it.
bool TemplateTreeViewLabel::IsReadyForItsNameEditor() const
{
    const juce::String templateName = TemplateList::GetInstance()->GetTemplateFile(GetId()).GetName();
    return isEnabled() && templateName.isNotEmpty() && templateName == Editor::GetInstance()->GetTemplateName();
}

void TemplateTreeViewLabel::mouseDoubleClick(const juce::MouseEvent& e)
{
    // The row's template still loading: its name editor opens when it has (see paint).
    if (isEditableOnDoubleClick() && isEnabled() && !e.mods.isPopupMenu() && GetId() >= 0 &&
        GetId() == mTemplateView.GetSelectedId() && !IsReadyForItsNameEditor())
    {
        mTemplateView.SetRenameOnNextPaint(true);
        repaint();
        return;
    }
    ILibraryTreeViewLabel::mouseDoubleClick(e);
}

TemplateTreeViewLabel::~TemplateTreeViewLabel()
{
    StopFollowingFocus();
}

void TemplateTreeViewLabel::globalFocusChanged(juce::Component* focused)
{
    juce::TextEditor* editor = getCurrentTextEditor();
    if (editor == nullptr)
        StopFollowingFocus();
    else if (focused != editor)
        editor->grabKeyboardFocus();
}

void TemplateTreeViewLabel::editorAboutToBeHidden(juce::TextEditor* editor)
{
    StopFollowingFocus();
    ILibraryTreeViewLabel::editorAboutToBeHidden(editor);
}

void TemplateTreeViewLabel::StopFollowingFocus()
{
    if (!mFollowingFocus)
        return;
    mFollowingFocus = false;
    juce::Desktop::getInstance().removeFocusChangeListener(this);
}

void TemplateTreeViewLabel::itemDropped(const SourceDetails& details)
{
    if (AcceptsDragType(DragType(details)) && AcceptsDrop())
        mTemplateView.sendActionMessage(LibraryMessage::MakeMemoryToTemplate(DragValue(details), GetId()));
    ClearDropTarget();
}

//==============================================================================
TemplateTreeView::TemplateTreeView()
    : mHierarchyRoot(std::make_unique<ILibraryTreeViewItem>(-1, "Root", false, false, false))
{
    setRootItem(mRoot.get());
}

TemplateTreeView::~TemplateTreeView()
{
    DetachRoot();
}

void TemplateTreeView::RebuildHierarchy()
{
    mHierarchyRoot->clearSubItems();
    for (const auto& path : Device::GetInstance()->GetHierarchy())
    {
        ILibraryTreeViewItem* node = mHierarchyRoot.get();
        for (const std::string& text : path)
        {
            const juce::String name = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
            // "Root" names the top itself, and a name repeated right after itself adds no level.
            if (name == node->GetName())
                continue;
            ILibraryTreeViewItem* next = nullptr;
            for (int i = 0; i < node->getNumSubItems() && next == nullptr; ++i)
            {
                auto* child = static_cast<ILibraryTreeViewItem*>(node->getSubItem(i));
                if (child->GetName() == name)
                    next = child;
            }
            if (next == nullptr)
            {
                next = new ILibraryTreeViewItem(-1, name, false, false, false);
                node->addSubItem(next);
            }
            node = next;
        }
    }
}

void TemplateTreeView::CopyHierarchy(const juce::TreeViewItem& source, ILibraryTreeViewItem& row)
{
    const int children = source.getNumSubItems();
    if (children > 0)
        row.SetLeaf(false);
    for (int i = 0; i < children; ++i)
    {
        const auto* child = static_cast<const ILibraryTreeViewItem*>(source.getSubItem(i));
        auto* copy = new ILibraryTreeViewItem(++mIdCounter, child->GetName(), false, true, false);
        PlaceHierarchyRow(copy->GetId(), copy);
        row.addSubItem(copy);
        CopyHierarchy(*child, *copy);
    }
}

void TemplateTreeView::PlaceHierarchyRow(int id, ILibraryTreeViewItem* row)
{
    if (id < mFirstHierarchyId || (row == nullptr && HierarchyRow(id) == nullptr))
        return;
    const auto at = static_cast<std::size_t>(id - mFirstHierarchyId);
    if (at >= mHierarchyRows.size())
        mHierarchyRows.resize(at + 1, nullptr);
    mHierarchyRows[at] = row;
}

ILibraryTreeViewItem* TemplateTreeView::HierarchyRow(int id) const
{
    const auto at = static_cast<std::size_t>(id - mFirstHierarchyId);
    return id >= mFirstHierarchyId && at < mHierarchyRows.size() ? mHierarchyRows[at] : nullptr;
}

void TemplateTreeView::ForgetHierarchy(const juce::TreeViewItem& row)
{
    for (int i = 0; i < row.getNumSubItems(); ++i)
    {
        const juce::TreeViewItem& child = *row.getSubItem(i);
        PlaceHierarchyRow(static_cast<const ILibraryTreeViewItem&>(child).GetId(), nullptr);
        ForgetHierarchy(child);
    }
}

void TemplateTreeView::BuildTree()
{
    if (mFirstBuild)
        RebuildHierarchy();

    const Device& device = *Device::GetInstance();
    const TemplateList& list = *TemplateList::GetInstance();
    auto factoryHeading =
        std::make_unique<ILibraryTreeViewItem>(-1, "Factory " + device.templates_name, false, false, false);
    auto userHeading = std::make_unique<ILibraryTreeViewItem>(-1, "User " + device.templates_name, false, false, false);
    ILibraryTreeViewItem* factory = factoryHeading.get();
    ILibraryTreeViewItem* user = userHeading.get();
    {
        const juce::TreeViewItem::OpennessRestorer openness(*mRoot);
        mHierarchyRows.clear();
        mRoot->clearSubItems();

        mFactoryCount = list.GetFactoryCount();
        mTemplateCount = list.GetCount();
        mIdCounter = mTemplateCount - 1;
        mLowestHierarchyId = mTemplateCount;
        mFirstHierarchyId = mTemplateCount;
        // Rows are filled before they join the tree, so adding them costs no layout work.
        for (int i = 0; i < mTemplateCount; ++i)
        {
            const bool isUser = i >= mFactoryCount;
            auto* row = new ILibraryTreeViewItem(i, list.GetTemplateFile(i).GetName(), isUser, true, true);
            CopyHierarchy(*mHierarchyRoot, *row);
            (isUser ? user : factory)->addSubItem(row);
        }
        mRoot->addSubItem(factoryHeading.release());
        mRoot->addSubItem(userHeading.release());

        if (GetSelectedId() >= 0)
            if (auto* selected = FindItemById(GetSelectedId()))
                selected->setSelected(true, true);
    }

    if (mFirstBuild)
    {
        mFirstBuild = false;
        factory->setOpen(true);
        user->setOpen(true);
    }
}

ILibraryTreeViewItem* TemplateTreeView::FindItemById(int id) const
{
    if (id >= 0 && id < mTemplateCount && mRoot->getNumSubItems() == 2)
    {
        const bool isUser = id >= mFactoryCount;
        const juce::TreeViewItem* heading = mRoot->getSubItem(isUser ? 1 : 0);
        auto* row = dynamic_cast<ILibraryTreeViewItem*>(heading->getSubItem(isUser ? id - mFactoryCount : id));
        if (row != nullptr && row->GetId() == id)
            return row;
    }
    // Every id from the template count up is a hierarchy row's.
    if (id >= mTemplateCount && id >= mFirstHierarchyId)
        return HierarchyRow(id);
    return ILibraryTreeView::FindItemById(id);
}

void TemplateTreeView::RemoveTemplateRow(int id)
{
    juce::TreeViewItem* user = mRoot->getNumSubItems() == 2 ? mRoot->getSubItem(1) : nullptr;
    const int position = id - mFactoryCount;
    if (user == nullptr || position < 0 || position >= user->getNumSubItems())
    {
        BuildTree();
        return;
    }
    ForgetHierarchy(*user->getSubItem(position));
    user->removeSubItem(position, true);
    --mTemplateCount;
    for (int i = position; i < user->getNumSubItems(); ++i)
        Renumber(*static_cast<ILibraryTreeViewItem*>(user->getSubItem(i)), mFactoryCount + i);
}

void TemplateTreeView::InsertTemplateRow(int id, const juce::String& name)
{
    juce::TreeViewItem* user = mRoot->getNumSubItems() == 2 ? mRoot->getSubItem(1) : nullptr;
    const int position = id - mFactoryCount;
    if (user == nullptr || position < 0 || position > user->getNumSubItems())
    {
        BuildTree();
        return;
    }
    // Hierarchy rows are numbered from the template count up: a row holding the count's id takes
    // a fresh one.
    if (mTemplateCount >= mLowestHierarchyId)
    {
        if (ILibraryTreeViewItem* taken = HierarchyRow(mTemplateCount))
        {
            PlaceHierarchyRow(mTemplateCount, nullptr);
            Renumber(*taken, ++mIdCounter);
            PlaceHierarchyRow(taken->GetId(), taken);
        }
        mLowestHierarchyId = mTemplateCount + 1;
    }
    for (int i = user->getNumSubItems() - 1; i >= position; --i)
        Renumber(*static_cast<ILibraryTreeViewItem*>(user->getSubItem(i)), mFactoryCount + i + 1);
    ++mTemplateCount;
    mIdCounter = std::max(mIdCounter, mTemplateCount - 1);
    auto row = std::make_unique<ILibraryTreeViewItem>(id, name, true, true, true);
    CopyHierarchy(*mHierarchyRoot, *row);
    user->addSubItem(row.release(), position);
}

void TemplateTreeView::ShowSelection()
{
    if (ILibraryTreeViewItem* selected = FindItemById(GetSelectedId()))
        selected->setSelected(true, true);
    else
        clearSelectedItems();
    repaint();
}

void TemplateTreeView::ShowRowName(int id)
{
    if (ILibraryTreeViewItem* row = FindItemById(id))
        if (ILibraryTreeViewLabel* label = LabelOf(*row))
            label->setText(row->GetName(), juce::dontSendNotification);
}

std::unique_ptr<ILibraryTreeViewLabel> TemplateTreeView::CreateLabel(ILibraryTreeViewItem& item)
{
    auto label = std::make_unique<TemplateTreeViewLabel>(*this, item.GetId(), item.GetName(), item.IsEditable());
    label->addListener(this);
    return label;
}

void TemplateTreeView::SelectionChanged()
{
    // A row the user picked: a name editor asked for before is for a row no longer chosen.
    SetRenameOnNextPaint(false);
    Commands::GetInstance()->invokeDirectly(CommandIds::kLoad, true);
}

void TemplateTreeView::SetRenameOnNextPaint(bool rename)
{
    mRenameTemplate = rename ? TemplateList::GetInstance()->GetTemplateFile(GetSelectedId()) : TemplateFile();
}

bool TemplateTreeView::IsRenameAskedFor(int id) const
{
    return id >= 0 && id == GetSelectedId() && !mRenameTemplate.IsEmpty() &&
           TemplateList::GetInstance()->GetTemplateFile(id) == mRenameTemplate;
}

void TemplateTreeView::RenameSelectedRow()
{
    SetRenameOnNextPaint(true);
    ILibraryTreeViewItem* row = FindItemById(GetSelectedId());
    if (row == nullptr)
        return;
    // The tree lays its rows out first, so a row just put in is scrolled to where it now is; its
    // label is made as it comes into view.
    scrollToKeepItemVisible(row);
    if (auto* label = dynamic_cast<TemplateTreeViewLabel*>(LabelOf(*row)))
        label->OpenNameEditorIfAsked();
}

void TemplateTreeView::labelTextChanged(juce::Label* label)
{
    if (auto* row = dynamic_cast<TemplateTreeViewLabel*>(label))
        sendActionMessage(LibraryMessage::MakeRename(row->GetId(), row->getText()));
}

bool TemplateTreeView::isInterestedInDragSource(const SourceDetails& details)
{
    return DragType(details) == "Memory";
}

void TemplateTreeView::itemDropped(const SourceDetails& details)
{
    // Outside every label: recall into a new template.
    sendActionMessage(LibraryMessage::MakeMemoryToTemplate(DragValue(details), -1));
}

bool TemplateTreeView::IsTemplateFile(const juce::String& path)
{
    const juce::String extension = Device::GetInstance()->GetTemplateExtension();
    return extension.isNotEmpty() && juce::File::createFileWithoutCheckingPath(path).getFileExtension() == extension;
}

// A file dropped from another program comes as its URI, which holds the bytes of its path; a
// path that is not a local file's, or not a template's, is no file to take.
std::optional<std::string> TemplateTreeView::DroppedTemplatePath(const juce::String& uri)
{
    std::optional<std::string> path = platform::PathOfFileUri(uri.toStdString());
    if (path && !IsTemplateFile(text::TextFromBytes(*path)))
        path.reset();
    return path;
}

bool TemplateTreeView::isInterestedInFileDrag(const juce::StringArray& files)
{
    for (const juce::String& uri : files)
        if (DroppedTemplatePath(uri))
            return true;
    return false;
}

void TemplateTreeView::fileDragEnter(const juce::StringArray&, int, int)
{
    setColour(Look::libraryTreeBackgroundColourId,
              findColour(juce::PopupMenu::highlightedBackgroundColourId).withRotatedHue(0.5f).contrasting(0.2f));
    repaint();
}

void TemplateTreeView::RestoreBackground()
{
    setColour(Look::libraryTreeBackgroundColourId, getLookAndFeel().findColour(Look::libraryTreeBackgroundColourId));
    repaint();
}

void TemplateTreeView::fileDragExit(const juce::StringArray&)
{
    RestoreBackground();
}

void TemplateTreeView::filesDropped(const juce::StringArray& files, int, int)
{
    RestoreBackground();
    // A path whose bytes are not UTF-8 would be made text naming another file, or none: it is
    // refused, naming it, and the others come in.
    juce::StringArray paths;
    std::vector<platform::UnclearName> refused;
    for (const juce::String& uri : files)
        if (const std::optional<std::string> path = DroppedTemplatePath(uri))
        {
            if (std::optional<platform::UnclearName> unreadable = platform::FindUnreadablePart(*path))
                refused.push_back(std::move(*unreadable));
            else
                paths.add(text::TextFromBytes(*path));
        }
    if (!paths.isEmpty())
        sendActionMessage(LibraryMessage::MakeImport(paths));
    for (const platform::UnclearName& unreadable : refused)
        platform::GetModal().RunMessageBox({platform::UnclearNameTitle(unreadable),
                                            platform::UnclearNameMessage(unreadable),
                                            juce::MessageBoxIconType::WarningIcon,
                                            {TRANS("OK")},
                                            {0}});
}
} // namespace nrv
