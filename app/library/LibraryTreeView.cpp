/*
 * Gives the library trees their shared row handling: finding and selecting rows by id, moving by
 * key, and drawing and dragging the row labels. JUCE asks a row for its component, and the row
 * passes the request to its view's CreateLabel. Clicks and navigation keys both end in SelectItem,
 * which stores the id and then lets the concrete tree react in SelectionChanged. A label holds its
 * row's id, not a pointer to the row, so the two ids must change together. Concrete trees call
 * DetachRoot in their own destructor, while the labels can still use them.
 */
#include "app/library/LibraryTreeView.h"

#include "app/core/Commands.h"
#include "app/shell/Look.h"

namespace nrv
{
//==============================================================================
ILibraryTreeViewItem::ILibraryTreeViewItem(int id, const juce::String& name, bool editable, bool leaf, bool selectable)
    : mId(id)
    , mName(name)
    , mEditable(editable)
    , mLeaf(leaf)
    , mSelectable(selectable)
{
}

std::unique_ptr<juce::Component> ILibraryTreeViewItem::createItemComponent()
{
    // The owner is null while the row is in no tree; the row then gets no component.
    auto* view = dynamic_cast<ILibraryTreeView*>(getOwnerView());
    if (view == nullptr)
        return nullptr;
    return view->CreateLabel(*this);
}

//==============================================================================
ILibraryTreeView::ILibraryTreeView()
    : mRoot(std::make_unique<ILibraryTreeViewItem>(-1, "Root", false, false, false))
    , mBubble(std::make_unique<juce::BubbleMessageComponent>(150))
{
    setRootItemVisible(false);
    setIndentSize(12);
    mBubble->setAlwaysOnTop(true);
}

ILibraryTreeView::~ILibraryTreeView()
{
    removeAllActionListeners();
    // mRoot is destroyed before the juce::TreeView base, which must let go of it first. After a
    // concrete tree's own DetachRoot this changes nothing.
    DetachRoot();
}

void ILibraryTreeView::DetachRoot()
{
    setRootItem(nullptr);
}

void ILibraryTreeView::Renumber(ILibraryTreeViewItem& item, int id)
{
    item.SetId(id);
    // A row out of view may have no label; one made later starts from the item's new id.
    if (ILibraryTreeViewLabel* label = LabelOf(item))
        label->SetId(id);
}

ILibraryTreeViewLabel* ILibraryTreeView::LabelOf(const ILibraryTreeViewItem& item) const
{
    // The label is the child of the component the tree made for the row.
    if (juce::Component* holder = getItemComponent(&item))
        for (juce::Component* child : holder->getChildren())
            if (auto* label = dynamic_cast<ILibraryTreeViewLabel*>(child))
                return label;
    return nullptr;
}

ILibraryTreeViewItem* ILibraryTreeView::FindItemById(int id) const
{
    if (id < 0)
        return nullptr;
    // Iterative depth-first walk: a deep hierarchy cannot exhaust the stack.
    std::vector<std::pair<juce::TreeViewItem*, int>> stack{{mRoot.get(), 0}};
    while (!stack.empty())
    {
        // Each entry holds a node and the index of its next child. Both names refer into the
        // vector, so they must not be used after pop_back or emplace_back; child is a copied
        // pointer and stays usable.
        auto& [node, next] = stack.back();
        if (next >= node->getNumSubItems())
        {
            stack.pop_back();
            continue;
        }
        auto* child = node->getSubItem(next++);
        auto* item = dynamic_cast<ILibraryTreeViewItem*>(child);
        // A row is tested before its own sub-rows, so with duplicate ids the first from the top
        // wins.
        if (item != nullptr && item->GetId() == id)
            return item;
        if (child->getNumSubItems() > 0)
            stack.emplace_back(child, 0);
    }
    return nullptr;
}

void ILibraryTreeView::SelectItem(int id, bool force)
{
    ILibraryTreeViewItem* item = FindItemById(id);
    if (item == nullptr || !item->IsSelectable())
        return;
    // Selecting the selected row again does nothing unless forced. A rebuilt tree needs the force,
    // because its rows are new while the stored id may be the same.
    if (!force && id == mSelectedId)
        return;
    // Both ids are stored before SelectionChanged, which reads them through the getters. A forced
    // repeat makes the previous id equal to the current one.
    mPreviousSelectedId = mSelectedId;
    mSelectedId = id;
    SelectionChanged();
    // SelectionChanged may rebuild the rows: look the item up again.
    if (auto* current = FindItemById(id))
        scrollToKeepItemVisible(current);
}

void ILibraryTreeView::SelectFirstSelectableRow(bool fromEnd)
{
    const int rows = getNumRowsInTree();
    for (int n = 0; n < rows; ++n)
    {
        // Rows inside closed branches are not counted. With 5 rows and fromEnd, n = 0 tests row 4,
        // n = 1 row 3, and headings with id -1 are passed over.
        auto* item = dynamic_cast<ILibraryTreeViewItem*>(getItemOnRow(fromEnd ? rows - 1 - n : n));
        if (item != nullptr && item->GetId() >= 0)
        {
            SelectItem(item->GetId(), false);
            return;
        }
    }
}

bool ILibraryTreeView::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const bool shift = key.getModifiers().isShiftDown();
    // Up and Down step through ids, not screen rows: from 3, Up asks for 2. At either end the step
    // gives -1 or an id without a row, which SelectItem ignores, so the selection stays. With
    // nothing selected (-1), Down asks for 0.
    if (code == juce::KeyPress::upKey || (code == juce::KeyPress::tabKey && shift))
        SelectItem(mSelectedId - 1, false);
    else if (code == juce::KeyPress::downKey || (code == juce::KeyPress::tabKey && !shift))
        SelectItem(mSelectedId + 1, false);
    else if (code == juce::KeyPress::homeKey)
        SelectFirstSelectableRow(false);
    else if (code == juce::KeyPress::endKey)
        SelectFirstSelectableRow(true);
    else
        return !Commands::IsShortcut(key);
    // Every key but the program's shortcuts stops here, so none reaches juce::TreeView's own
    // navigation.
    return true;
}

void ILibraryTreeView::paint(juce::Graphics& g)
{
    g.setColour(findColour(Look::libraryTreeBackgroundColourId));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
}

//==============================================================================
ILibraryTreeViewLabel::ILibraryTreeViewLabel(ILibraryTreeView& view, int id, const juce::String& text, bool editable)
    : mView(view)
    , mId(id)
{
    setText(text, juce::dontSendNotification);
    // A single click must stay free for selecting, so only a double-click opens the editor. The
    // last false keeps the typed text when the editor loses focus.
    setEditable(false, editable, false);
}

juce::String ILibraryTreeViewLabel::GetDragValue()
{
    return juce::String(mId);
}

juce::var ILibraryTreeViewLabel::MakeDragDescription()
{
    // The var counts references to the object and deletes it with the last one, so there is no
    // delete here.
    auto* object = new juce::DynamicObject();
    object->setProperty("type", GetDragType());
    object->setProperty("value", GetDragValue());
    return juce::var(object);
}

void ILibraryTreeViewLabel::mouseEnter(const juce::MouseEvent&)
{
    mHover = true;
    if (IsDraggable() && isEnabled())
    {
        auto& bubble = mView.GetBubble();
        bubble.toFront(false);
        // On the desktop the bubble is not clipped by the tree, and ignoring key presses leaves
        // the keyboard with the tree.
        bubble.addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        bubble.setAllowedPlacement(juce::BubbleComponent::right);
        juce::AttributedString text;
        text.append("Drag", juce::Font(14.0f));
        text.setJustification(juce::Justification::centred);
        // Goes after 1000 ms or at a click. The last argument stays false because the view owns
        // the bubble and all its labels share it.
        bubble.showAt(this, text, 1000, true, false);
    }
    repaint();
}

void ILibraryTreeViewLabel::mouseExit(const juce::MouseEvent&)
{
    mHover = false;
    mView.GetBubble().setVisible(false);
    repaint();
}

void ILibraryTreeViewLabel::mouseDrag(const juce::MouseEvent& e)
{
    // mDragStarted allows one drag for each press; mouseUp clears it.
    if (!IsDraggable() || !isEnabled() || mDragStarted)
        return;
    // The search starts at the label's parent, so it finds an enclosing container although the
    // label is one itself.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr || container->isDragAndDropActive())
        return;
    mDragStarted = true;
    // With no image given, JUCE drags a picture of the label.
    container->startDragging(MakeDragDescription(), this, juce::ScaledImage(), false, nullptr, &e.source);
}

void ILibraryTreeViewLabel::mouseUp(const juce::MouseEvent& e)
{
    juce::Label::mouseUp(e);
    // Must be cleared before the selection below, which may delete the label. A release outside
    // the label, as after a drag to another row, selects nothing.
    mDragStarted = false;
    const auto p = e.getPosition();
    // Selecting can rebuild the tree, which deletes this label: nothing is touched afterwards.
    if (isEnabled() && p.x > 0 && p.x < getWidth() && p.y > 0 && p.y < getHeight())
        mView.SelectItem(mId, false);
}

void ILibraryTreeViewLabel::mouseDoubleClick(const juce::MouseEvent& e)
{
    juce::Label::mouseDoubleClick(e);
    // The base call has opened the editor by now; on a row that cannot be edited there is none.
    if (auto* editor = getCurrentTextEditor())
        editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
}

void ILibraryTreeViewLabel::paint(juce::Graphics& g)
{
    // Draws the highlight with its three colours faded alike: 1.0 for a selected row, 0.5 when
    // that row is disabled, 0.3 under the mouse.
    const auto panel = [this, &g](float alpha)
    {
        Look::DrawGradientPanel(g, 0, 0, getWidth(), getHeight(),
                                findColour(Look::highlightTopColourId).withMultipliedAlpha(alpha),
                                findColour(Look::highlightBottomColourId).withMultipliedAlpha(alpha),
                                findColour(Look::highlightLineColourId).withMultipliedAlpha(alpha));
    };

    // The row is looked up at each paint, since rebuilding may have replaced it. The first
    // matching state wins, so a selected row under the mouse is drawn as selected, and a drop
    // target's frame hides its selection.
    ILibraryTreeViewItem* item = mView.FindItemById(mId);
    if (mId < 0 || item == nullptr)
    {
        setColour(juce::Label::textColourId, findColour(Look::libraryTreeLabelColourId));
    }
    else if (mDropTarget)
    {
        g.setColour(findColour(Look::highlightTopColourId));
        g.drawRect(getLocalBounds(), 1);
        setColour(juce::Label::textColourId, findColour(Look::libraryTreeTextColourId));
    }
    else if (item->isSelected())
    {
        panel(isEnabled() ? 1.0f : 0.5f);
        setColour(juce::Label::textColourId, findColour(Look::libraryTreeTextColourId));
    }
    else if (mHover && IsDraggable() && isEnabled())
    {
        // The text keeps the colour it had.
        panel(0.3f);
    }
    else
    {
        setColour(juce::Label::textColourId, findColour(Look::libraryTreeLabelColourId));
    }
    // Comes last, so that the text lies over the panel and uses the colour just set.
    juce::Label::paint(g);
}

bool ILibraryTreeViewLabel::isInterestedInDragSource(const SourceDetails& details)
{
    // A description without a type is tested as an empty string, leaving the answer to the
    // concrete label.
    return AcceptsDragType(details.description.getProperty("type", juce::var()).toString());
}

void ILibraryTreeViewLabel::itemDragEnter(const SourceDetails&)
{
    if (!AcceptsDrop())
        return;
    mDropTarget = true;
    repaint();
}

void ILibraryTreeViewLabel::itemDragExit(const SourceDetails&)
{
    if (!AcceptsDrop())
        return;
    mDropTarget = false;
    repaint();
}

// JUCE may not call itemDragExit after a drop, so itemDropped takes the mark off through this. It
// does not ask AcceptsDrop, so the mark also goes when the row has stopped accepting drops.
void ILibraryTreeViewLabel::ClearDropTarget()
{
    mDropTarget = false;
    repaint();
}
} // namespace nrv
