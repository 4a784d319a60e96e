// The trees in a real window: label colours, the hover bubble and the in-place name editor.
#include "app/library/MemoryGroup.h"
#include "app/library/TemplateGroup.h"
#include "app/model/Editor.h"
#include "app/model/TemplateList.h"
#include "app/shell/Look.h"
#include "tests/app/library/LibraryTestSupport.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

using nrv::ILibraryTreeViewItem;
using nrv::ILibraryTreeViewLabel;
using nrv::Look;
using nrv::TemplateGroup;
using namespace nrv::test;

namespace
{
// The main component's part: the drag container around the groups.
class Host : public juce::Component, public juce::DragAndDropContainer
{
};

class LibraryWindowTest : public LibraryFixture
{
protected:
    LibraryWindowTest()
    {
        SetHierarchy({{"Pads", "Pad 1"}});
        StandardTemplates();
        mHost.setBounds(50, 50, 320, 620);
        mGroup.setBounds(0, 0, 320, 620);
        mHost.addAndMakeVisible(mGroup);
        mHost.addToDesktop(juce::ComponentPeer::windowHasDropShadow);
        mHost.setVisible(true);
        Tree().BuildTree();
        Pump(100);
    }
    ~LibraryWindowTest() override { mHost.removeFromDesktop(); }

    nrv::TemplateTreeView& Tree() { return mGroup.GetTreeView(); }

    // The label the tree made for a visible row.
    ILibraryTreeViewLabel& Label(int id)
    {
        Pump(30);
        auto* item = Tree().FindItemById(id);
        auto* row = item != nullptr ? Tree().getItemComponent(item) : nullptr;
        auto* label = row != nullptr ? dynamic_cast<ILibraryTreeViewLabel*>(row->getChildComponent(0)) : nullptr;
        if (label == nullptr)
            throw std::runtime_error("row " + std::to_string(id) + " has no label");
        return *label;
    }

    static juce::Image Paint(juce::Component& c) { return c.createComponentSnapshot(c.getLocalBounds()); }

    static juce::MouseEvent Mouse(juce::Component& c, juce::Point<float> at, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                &c, &c, now, at, now, clicks, false);
    }

    juce::Colour LookColour(int id) { return mLook.Get().findColour(id); }

    Host mHost;
    TemplateGroup mGroup{&mListener};
};
} // namespace

TEST_F(LibraryWindowTest, LabelColoursFollowSelectionHoverAndDropTarget)
{
    Tree().SetSelectedId(2);
    Tree().BuildTree();
    auto& selected = Label(2);
    auto& other = Label(1);
    const juce::Image selectedImage = Paint(selected);
    Paint(other);
    EXPECT_EQ(selected.findColour(juce::Label::textColourId), LookColour(Look::libraryTreeTextColourId));
    EXPECT_EQ(other.findColour(juce::Label::textColourId), LookColour(Look::libraryTreeLabelColourId));
    const int right = selected.getWidth() - 2;
    EXPECT_EQ(selectedImage.getPixelAt(right, selected.getHeight() - 1).getAlpha(), 255) << "the selection panel";

    // A hovered, draggable row gets a faint panel and keeps its text colour.
    other.mouseEnter(Mouse(other, {5.0f, 5.0f}));
    const juce::Image hovered = Paint(other);
    EXPECT_NEAR(hovered.getPixelAt(other.getWidth() - 2, 5).getAlpha(), 0.3 * 255, 12);
    EXPECT_EQ(other.findColour(juce::Label::textColourId), LookColour(Look::libraryTreeLabelColourId));
    other.mouseExit(Mouse(other, {5.0f, 5.0f}));

    // A drop target is outlined.
    auto& user = Label(3);
    user.itemDragEnter(Drop(Description("Memory", "1")));
    EXPECT_TRUE(user.IsDropTarget());
    const juce::Image target = Paint(user);
    EXPECT_EQ(target.getPixelAt(0, 10).getAlpha(), 255);
    EXPECT_EQ(target.getPixelAt(user.getWidth() / 2 + 40, 10).getAlpha(), 0) << "no fill";
    EXPECT_EQ(user.findColour(juce::Label::textColourId), LookColour(Look::libraryTreeTextColourId));
    user.itemDragExit(Drop(Description("Memory", "1")));
    EXPECT_FALSE(user.IsDropTarget());

    // Disabled: the selected row at half strength, no hover panel.
    mGroup.setEnabled(false);
    EXPECT_NEAR(Paint(selected).getPixelAt(right, 5).getAlpha(), 0.5 * 255, 40);
    other.mouseEnter(Mouse(other, {5.0f, 5.0f}));
    EXPECT_EQ(Paint(other).getPixelAt(other.getWidth() - 2, 5).getAlpha(), 0);
    EXPECT_FALSE(Tree().GetBubble().isVisible());
}

// The mark shows after the selected template's name, and is no part of it: the label's text, and
// the name editor opened on it, hold the name alone.
TEST_F(LibraryWindowTest, SelectedTemplateShowsItsUnsavedChanges)
{
    Tree().SetSelectedId(3);
    Tree().BuildTree();
    nrv::Editor::GetInstance()->SetTemplateName(nrv::TemplateList::GetInstance()->GetTemplateFile(3).GetName());
    nrv::Editor::GetInstance()->SetModified(true, true);
    auto& label = Label(3);
    const juce::Image marked = Paint(label);
    EXPECT_EQ(label.GetShownText(), "Lead*");
    EXPECT_EQ(label.getText(), "Lead");
    EXPECT_EQ(Label(2).GetShownText(), "Bass");

    label.mouseDoubleClick(Mouse(label, {5.0f, 5.0f}, 2));
    ASSERT_TRUE(label.isBeingEdited());
    EXPECT_EQ(label.getCurrentTextEditor()->getText(), juce::String("Lead"));
    label.hideEditor(false);
    EXPECT_TRUE(mListener.Take().isEmpty()) << "the name unchanged";

    nrv::Editor::GetInstance()->SetModified(false, true);
    EXPECT_EQ(label.GetShownText(), "Lead");
    // Painted without the mark, the row looks otherwise.
    const juce::Image unmarked = Paint(label);
    bool differs = false;
    for (int y = 0; y < unmarked.getHeight() && !differs; ++y)
        for (int x = 0; x < unmarked.getWidth() && !differs; ++x)
            differs = unmarked.getPixelAt(x, y) != marked.getPixelAt(x, y);
    EXPECT_TRUE(differs);
}

TEST_F(LibraryWindowTest, HoverBubbleOffersTheDragOnDraggableRowsOnly)
{
    auto& bubble = Tree().GetBubble();
    auto& row = Label(1);
    row.mouseEnter(Mouse(row, {5.0f, 5.0f}));
    EXPECT_TRUE(row.IsHovered());
    EXPECT_TRUE(bubble.isOnDesktop());
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_TRUE(bubble.isAlwaysOnTop());
    EXPECT_GT(bubble.getScreenBounds().getCentreX(), row.getScreenBounds().getRight()) << "right of the label";
    row.mouseExit(Mouse(row, {5.0f, 5.0f}));
    EXPECT_FALSE(row.IsHovered());
    EXPECT_FALSE(bubble.isVisible());

    // Pads (a hierarchy row with rows under it) cannot be dragged.
    Tree().FindItemById(2)->setOpen(true);
    auto& pads = Label(8);
    pads.mouseEnter(Mouse(pads, {5.0f, 5.0f}));
    EXPECT_TRUE(pads.IsHovered());
    EXPECT_FALSE(bubble.isVisible());
    pads.mouseExit(Mouse(pads, {5.0f, 5.0f}));
}

TEST_F(LibraryWindowTest, ClicksSelectOnlyStrictlyInsideTheLabel)
{
    auto& row = Label(1);
    row.mouseUp(Mouse(row, {0.0f, 5.0f}));
    row.mouseUp(Mouse(row, {5.0f, 0.0f}));
    EXPECT_EQ(Tree().GetSelectedId(), -1);
    row.mouseUp(Mouse(row, {5.0f, 5.0f}));
    EXPECT_EQ(Tree().GetSelectedId(), 1);
}

TEST_F(LibraryWindowTest, RenameEditorOpensOnTheNextPaintAndCommitsEncoded)
{
    Tree().SetSelectedId(2);
    Tree().BuildTree();
    Tree().SetRenameOnNextPaint(true);
    auto& label = Label(2);
    // Not before the template's values are the ones shown (its load is still on its way), nor
    // while the tree is greyed by a transfer: a rebuild would take the editor with what was typed.
    nrv::Editor::GetInstance()->SetTemplateName("Another");
    Paint(label);
    EXPECT_FALSE(label.isBeingEdited());
    nrv::Editor::GetInstance()->SetTemplateName(nrv::TemplateList::GetInstance()->GetTemplateFile(2).GetName());
    mGroup.setEnabled(false);
    Paint(label);
    EXPECT_FALSE(label.isBeingEdited());
    EXPECT_TRUE(Tree().IsRenameOnNextPaint());
    mGroup.setEnabled(true);
    label.repaint();
    // The paint comes when the X server gets to it, which takes longer on a loaded machine.
    PumpUntil([&] { return label.isBeingEdited(); });
    ASSERT_TRUE(label.isBeingEdited());
    EXPECT_FALSE(Tree().IsRenameOnNextPaint());
    EXPECT_EQ(label.getCurrentTextEditor()->findColour(juce::TextEditor::backgroundColourId), juce::Colours::white);

    // Escape throws the edit away.
    label.getCurrentTextEditor()->setText("Thrown away");
    label.hideEditor(true);
    EXPECT_TRUE(mListener.Take().isEmpty());

    // Double-click edits a user template; Return commits.
    label.mouseDoubleClick(Mouse(label, {5.0f, 5.0f}, 2));
    ASSERT_TRUE(label.isBeingEdited());
    EXPECT_EQ(label.getCurrentTextEditor()->findColour(juce::TextEditor::backgroundColourId), juce::Colours::white);
    label.getCurrentTextEditor()->setText("Warm Bass/2");
    label.hideEditor(false);
    const juce::StringArray messages = mListener.Take();
    ASSERT_EQ(messages.size(), 1);
    const juce::StringArray words = Words(messages[0]);
    ASSERT_EQ(words.size(), 3) << messages[0];
    EXPECT_EQ(DecodedWord(words[2]), "Warm Bass/2");

    // Factory templates are not edited.
    auto& factory = Label(0);
    factory.mouseDoubleClick(Mouse(factory, {5.0f, 5.0f}, 2));
    EXPECT_FALSE(factory.isBeingEdited());
}

// On a busy machine the window system hands the user's keys over while the work the name
// editor's opening posted is still being delivered: every key is kept.
TEST_F(LibraryWindowTest, KeysTypedWhileTheRenameEditorOpensAreKept)
{
    Tree().SetSelectedId(2);
    Tree().BuildTree();
    Tree().SetRenameOnNextPaint(true);
    auto& label = Label(2);
    nrv::Editor::GetInstance()->SetTemplateName(nrv::TemplateList::GetInstance()->GetTemplateFile(2).GetName());
    Paint(label);
    ASSERT_TRUE(label.isBeingEdited());
    juce::ComponentPeer* peer = mHost.getPeer();
    ASSERT_NE(peer, nullptr);

    const auto type = [peer](const juce::String& keys)
    {
        for (const juce::juce_wchar key : keys)
            peer->handleKeyPress(juce::KeyPress(key, 0, key));
    };
    // Keys before the opening's messages are delivered, and keys among them.
    type("St");
    juce::MessageManager::callAsync([type] { type("age"); });
    ASSERT_TRUE(DeliverPosted());
    ASSERT_TRUE(DeliverPosted());
    ASSERT_TRUE(label.isBeingEdited());
    EXPECT_EQ(label.getCurrentTextEditor()->getText(), juce::String("Stage"));
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    const juce::StringArray messages = mListener.Take();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(DecodedWord(Words(messages[0])[2]), juce::String("Stage"));
}

// The name editor asked for the row of a template just made opens on that row alone, and at once:
// a row out of view is scrolled into it. Asked for while its template still loads, a selection of
// any other row (shown above or below, or out of view) forgets it: none opens on the row selected.
TEST_F(LibraryWindowTest, TheNameEditorAskedForOpensOnItsOwnRowOnly)
{
    nrv::TemplateList& list = *nrv::TemplateList::GetInstance();
    nrv::Editor& editor = *nrv::Editor::GetInstance();
    for (int n = 0; n < 60; ++n)
        WriteFile(UserFolder().getChildFile("Kit " + juce::String(n).paddedLeft('0', 2) + kExtension), "1_1 0\n");
    list.Rescan();
    Tree().BuildTree();
    Pump(30);
    const int last = list.GetCount() - 1;
    ASSERT_EQ(Tree().getItemComponent(Tree().FindItemById(last)), nullptr) << "the last row out of view";

    editor.SetTemplateName(list.GetTemplateFile(last).GetName());
    Tree().SetSelectedId(last);
    Tree().ShowSelection();
    Tree().RenameSelectedRow();
    ILibraryTreeViewItem* row = Tree().FindItemById(last);
    juce::Component* shown = Tree().getItemComponent(row);
    ASSERT_NE(shown, nullptr);
    auto* label = dynamic_cast<ILibraryTreeViewLabel*>(shown->getChildComponent(0));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isBeingEdited());
    EXPECT_TRUE(Tree().getLocalBounds().contains(Tree().getLocalArea(shown, shown->getLocalBounds())));
    label->hideEditor(true);

    for (const int other : {2, 4, 30, last - 1})
    {
        SCOPED_TRACE(other);
        Tree().SetSelectedId(last);
        editor.SetTemplateName("still loading");
        Tree().RenameSelectedRow();
        Tree().SelectItem(other, false);
        EXPECT_FALSE(Tree().IsRenameOnNextPaint());
        editor.SetTemplateName(list.GetTemplateFile(other).GetName());
        auto& clicked = Label(other);
        Paint(clicked);
        EXPECT_FALSE(clicked.isBeingEdited());
    }
}

// The name editor asked for one template opens on no other, though that one is selected and loaded:
// not on a row the program selects in its place (a load, a delete or a device's update selects
// without a click), nor on a template that comes to stand in the asked row's place in the list. It
// still opens on its own template, wherever that now stands.
TEST_F(LibraryWindowTest, TheNameEditorAskedForATemplateOpensOnNoOtherTemplate)
{
    nrv::TemplateList& list = *nrv::TemplateList::GetInstance();
    nrv::Editor& editor = *nrv::Editor::GetInstance();
    const auto askForBass = [&]
    {
        Tree().SetSelectedId(2);
        Tree().ShowSelection();
        editor.SetTemplateName("still loading");
        Tree().RenameSelectedRow();
    };
    // Whether the row's first paint opens its editor once its template is loaded; an editor opened
    // is closed again, as two would take the focus from each other for ever.
    const auto opensOnPaint = [&](int id)
    {
        editor.SetTemplateName(list.GetTemplateFile(id).GetName());
        auto& label = Label(id);
        Paint(label);
        const bool opened = label.isBeingEdited();
        label.hideEditor(true);
        return opened;
    };
    const auto selectedOpensOnPaint = [&](int id)
    {
        Tree().SetSelectedId(id);
        Tree().ShowSelection();
        return opensOnPaint(id);
    };

    askForBass();
    ASSERT_TRUE(Tree().IsRenameOnNextPaint());
    EXPECT_FALSE(selectedOpensOnPaint(3)) << "Lead, selected by the program";
    EXPECT_FALSE(selectedOpensOnPaint(1)) << "Alpha, a factory template";

    // "Alto" comes before Bass: Bass's row, still selected, now holds it.
    askForBass();
    WriteFile(UserFolder().getChildFile(juce::String("Alto") + kExtension), "1_1 0\n");
    list.Rescan();
    Tree().InsertTemplateRow(2, "Alto");
    ASSERT_EQ(list.GetTemplateFile(2).GetName(), "Alto");
    EXPECT_FALSE(opensOnPaint(2)) << "Alto";

    ASSERT_EQ(list.GetTemplateFile(3).GetName(), "Bass");
    EXPECT_TRUE(selectedOpensOnPaint(3)) << "Bass, where it now stands";
}

TEST_F(LibraryWindowTest, MemoryGroupPaintsInTheDevicePanel)
{
    nrv::MemoryGroup memories(&mListener);
    mHost.addAndMakeVisible(memories);
    memories.setBounds(0, 300, 320, 300);
    nrv::Device::GetInstance()->connected = true;
    memories.UpdateFromDevice();
    Pump(60);
    auto& tree = memories.GetTreeView();
    auto* row = tree.getItemComponent(tree.FindItemById(0));
    ASSERT_NE(row, nullptr);
    auto* label = dynamic_cast<ILibraryTreeViewLabel*>(row->getChildComponent(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Working Memory");
    Paint(*label);
    EXPECT_EQ(label->findColour(juce::Label::textColourId), LookColour(Look::libraryTreeTextColourId));
    EXPECT_FALSE(Paint(memories.GetStoreButton()).getBounds().isEmpty());
    mHost.removeChildComponent(&memories);
}
