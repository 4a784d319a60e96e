/*
 * Checks the template tree and the panel around it against a device hierarchy and template files
 * set up by the fixture. BuildTree gives two headings, the templates under them and a copy of the
 * hierarchy under each template, with ids that the tests use to reach rows. Drops, renames and key
 * presses then go in through the rows' labels or the tree itself, and come out either as text
 * messages taken from mListener or as commands taken from a recording target. A test has to set up
 * templates and hierarchy before it builds, because the ids it expects follow from both. The last
 * two tests run the same tree inside TemplateGroup, which adds the buttons and follows a change of
 * device.
 */
#include "app/core/CommandIds.h"
#include "app/library/TemplateGroup.h"
#include "app/library/TemplateTreeView.h"
#include "app/shell/Look.h"
#include "platform/Modal.h"
#include "platform/ScriptedModal.h"
#include "platform/Utf8.h"
#include "tests/app/library/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

using nrv::ILibraryTreeViewItem;
using nrv::TemplateGroup;
using nrv::TemplateTreeView;
using nrv::TemplateTreeViewLabel;
namespace CommandIds = nrv::CommandIds;
using namespace nrv::test;

namespace
{
using RowList = std::vector<std::pair<int, std::string>>;

// Owns one tree that reports to the fixture's listener. The tree starts unbuilt, so each test
// chooses its templates first and then calls BuildTree or lets a group do it.
class TemplateTreeTest : public LibraryFixture
{
protected:
    // The three paths become five rows per template: Pads, Pad 1, Pad 2, Knobs, Knob A/B. The
    // leading "Root" gets no row, and the doubled "Knobs" gets one. The slash in "Knob A/B"
    // belongs to the name, so a path cannot be recovered by splitting a joined text at slashes.
    TemplateTreeTest()
    {
        // Pads with two pads under it, and Knobs reached through a doubled name.
        SetHierarchy({{"Root", "Pads", "Pad 1"}, {"Root", "Pads", "Pad 2"}, {"Knobs", "Knobs", "Knob A/B"}});
        mTree.addActionListener(&mListener);
    }

    ILibraryTreeViewItem& Item(int id)
    {
        ILibraryTreeViewItem* item = mTree.FindItemById(id);
        EXPECT_NE(item, nullptr) << "no row " << id;
        return *item;
    }

    // Both headings have the id -1, so they are reached by position instead: 0 is the factory
    // heading and 1 the user heading.
    ILibraryTreeViewItem& Heading(int index)
    {
        return *static_cast<ILibraryTreeViewItem*>(mTree.GetRoot().getSubItem(index));
    }

    // The label is owned by mLabels, and the reference stays good when the vector grows because
    // the vector moves the pointers and not the labels. As mLabels is declared after mTree, the
    // labels are destroyed before the tree they were made from.
    TemplateTreeViewLabel& Label(ILibraryTreeViewItem& item)
    {
        mLabels.push_back(mTree.CreateLabel(item));
        return static_cast<TemplateTreeViewLabel&>(*mLabels.back());
    }
    TemplateTreeViewLabel& Label(int id) { return Label(Item(id)); }

    TemplateTreeView mTree;
    std::vector<std::unique_ptr<nrv::ILibraryTreeViewLabel>> mLabels;
};
} // namespace

TEST_F(TemplateTreeTest, BuildsHeadingsAndTemplatesEachWithItsOwnCopyOfTheHierarchy)
{
    // Gives four templates with the ids 0 to 3: Default and Alpha as factory templates, Bass and
    // Lead as user templates.
    StandardTemplates();
    mTree.BuildTree();

    // Templates take the first ids and the hierarchy rows go on from there, five to a template in
    // tree order: 4 to 8 under template 0, 9 to 13 under 1, 14 to 18 under 2, 19 to 23 under 3.
    // The other tests address rows by these numbers. Closed rows are listed too.
    const RowList expected = {
        {-1, "Factory Templates"},
        {0, "Default"},
        {4, "Pads"},
        {5, "Pad 1"},
        {6, "Pad 2"},
        {7, "Knobs"},
        {8, "Knob A/B"},
        {1, "Alpha"},
        {9, "Pads"},
        {10, "Pad 1"},
        {11, "Pad 2"},
        {12, "Knobs"},
        {13, "Knob A/B"},
        {-1, "User Templates"},
        {2, "Bass"},
        {14, "Pads"},
        {15, "Pad 1"},
        {16, "Pad 2"},
        {17, "Knobs"},
        {18, "Knob A/B"},
        {3, "Lead"},
        {19, "Pads"},
        {20, "Pad 1"},
        {21, "Pad 2"},
        {22, "Knobs"},
        {23, "Knob A/B"},
    };
    EXPECT_EQ(Rows(mTree.GetRoot()), expected);

    struct Flags
    {
        int id;
        bool editable, leaf, selectable;
    };
    // One row of each kind: a factory template, a user template, an inner hierarchy row and two
    // leaf rows. The user template alone is editable, and the two templates alone are selectable.
    for (const Flags& f : {Flags{0, false, false, true}, Flags{2, true, false, true}, Flags{14, false, false, false},
                           Flags{15, false, true, false}, Flags{23, false, true, false}})
    {
        EXPECT_EQ(Item(f.id).IsEditable(), f.editable) << f.id;
        EXPECT_EQ(Item(f.id).IsLeaf(), f.leaf) << f.id;
        EXPECT_EQ(Item(f.id).IsSelectable(), f.selectable) << f.id;
    }
    EXPECT_TRUE(Heading(0).isOpen() && Heading(1).isOpen()) << "the first build opens both headings";
    EXPECT_EQ(mTree.GetTemplateCount(), 4);
}

TEST_F(TemplateTreeTest, WithoutHierarchyTemplatesAreLeavesAndWithoutTemplatesOnlyHeadingsRemain)
{
    SetHierarchy({});
    StandardTemplates();
    mTree.BuildTree();
    // Two headings and four templates, with nothing below them.
    EXPECT_EQ(Rows(mTree.GetRoot()).size(), 6u);
    EXPECT_TRUE(Item(0).IsLeaf());
    EXPECT_EQ(Item(0).getNumSubItems(), 0);

    // The search goes into subfolders, and once the list is rescanned the factory heading is empty
    // as well as the user one.
    for (const auto& entry : juce::RangedDirectoryIterator(UserFolder(), true, "*.tpl"))
        entry.getFile().deleteFile();
    // The list has to be read again before the build, or the tree would still be given the deleted
    // templates.
    nrv::TemplateList::GetInstance()->Rescan();
    mTree.BuildTree();
    EXPECT_EQ(Rows(mTree.GetRoot()), (RowList{{-1, "Factory Templates"}, {-1, "User Templates"}}));
    // With no selectable row left the keys are still consumed, and the selection stays at -1
    // rather than landing on a heading.
    for (int key : {juce::KeyPress::downKey, juce::KeyPress::upKey, juce::KeyPress::homeKey, juce::KeyPress::endKey})
    {
        EXPECT_TRUE(mTree.keyPressed(juce::KeyPress(key)));
        EXPECT_EQ(mTree.GetSelectedId(), -1);
    }
}

TEST_F(TemplateTreeTest, DragValuesNameTheTemplateOrTheEditedValuesAndThePath)
{
    StandardTemplates();
    mTree.BuildTree();

    // A template row hands out its own id. A hierarchy row hands out the id of the template above
    // it followed by the names down to it, so row 5 gives "0/Pads/Pad 1".
    EXPECT_EQ(Label(2).GetDragType(), "Template");
    EXPECT_EQ(Label(2).GetDragValue(), "2");
    EXPECT_EQ(Label(5).GetDragType(), "SubItem");
    EXPECT_EQ(Label(5).GetDragValue(), "0/Pads/Pad 1") << "drag values stay raw";
    // The parts come as a list, which keeps "Knob A/B" whole although its name holds the separator
    // of the joined value.
    EXPECT_EQ(Label(8).GetDragPathParts(), juce::StringArray({"0", "Knobs", "Knob A/B"}));
    const juce::var description = Label(20).MakeDragDescription();
    EXPECT_EQ(description.getProperty("type", {}).toString(), "SubItem");
    EXPECT_EQ(description.getProperty("value", {}).toString(), "3/Pads/Pad 1");

    // The selected template stands for the values being edited.
    mTree.SetSelectedId(0);
    // The drag values are read from labels made after this build. Row 5 lies under the selected
    // template 0 and now starts with -1, while row 10 under template 1 keeps its template's id.
    mTree.BuildTree();
    EXPECT_TRUE(Item(0).isSelected());
    EXPECT_EQ(Label(5).GetDragValue(), "-1/Pads/Pad 1");
    EXPECT_EQ(Label(0).GetDragValue(), "0") << "a template row's own value is its id";
    EXPECT_EQ(Label(10).GetDragValue(), "1/Pads/Pad 1");

    // Templates with a file and the leaf rows can be dragged; headings and inner hierarchy rows not.
    EXPECT_TRUE(Label(0).IsDraggable());
    EXPECT_TRUE(Label(5).IsDraggable());
    EXPECT_FALSE(Label(4).IsDraggable());
    EXPECT_FALSE(Label(Heading(0)).IsDraggable());
}

// A dropped memory produces "MemToTemp", the memory number and a target id. The target -1 asks for
// a new template.
TEST_F(TemplateTreeTest, MemoryDropsNameTheTargetRowOrANewTemplate)
{
    StandardTemplates();
    mTree.BuildTree();

    struct Case
    {
        const char* what;
        ILibraryTreeViewItem* row;
        const char* expected;
    };
    // The pointers stay good through the loop because nothing in it rebuilds the tree. A heading
    // passes on -1, while the user template and the hierarchy row pass on their own ids, 3 and 16.
    // The factory template accepts the drag but sends nothing when the drop comes.
    const Case cases[] = {
        {"factory heading", &Heading(0), "MemToTemp 2 -1"},
        {"user heading", &Heading(1), "MemToTemp 2 -1"},
        {"factory template", &Item(1), nullptr},
        {"user template", &Item(3), "MemToTemp 2 3"},
        {"hierarchy row", &Item(16), "MemToTemp 2 16"},
    };
    for (const Case& c : cases)
    {
        auto& label = Label(*c.row);
        EXPECT_TRUE(label.isInterestedInDragSource(Drop(Description("Memory", "2")))) << c.what;
        label.itemDragEnter(Drop(Description("Memory", "2")));
        label.itemDropped(Drop(Description("Memory", "2")));
        EXPECT_FALSE(label.IsDropTarget()) << c.what;
        const juce::StringArray messages = mListener.Take();
        if (c.expected == nullptr)
            EXPECT_TRUE(messages.isEmpty()) << c.what;
        else
            EXPECT_EQ(messages, juce::StringArray(c.expected)) << c.what;

        EXPECT_FALSE(label.isInterestedInDragSource(Drop(Description("Template", "0")))) << c.what;
        // The drop is delivered even though the label has just declined the drag, so itemDropped
        // has to check the type for itself.
        label.itemDropped(Drop(Description("Template", "0")));
        EXPECT_TRUE(mListener.Take().isEmpty()) << c.what;
    }

    // Outside every label: recall into a new template.
    EXPECT_TRUE(mTree.isInterestedInDragSource(Drop(Description("Memory", "4"))));
    EXPECT_FALSE(mTree.isInterestedInDragSource(Drop(Description("SubItem", "0/Pads"))));
    mTree.itemDropped(Drop(Description("Memory", "4")));
    EXPECT_EQ(mListener.Take(), juce::StringArray("MemToTemp 4 -1"));
}

// Dropped files come as the URIs of a text/uri-list drop, as the window system hands them on.
TEST_F(TemplateTreeTest, OnlyTemplateFilesAreOfferedForImportEachAsOneQuotedWord)
{
    StandardTemplates();
    mTree.BuildTree();
    const juce::String odd = "/data/My \"Warm\" Bass's 100%.tpl";
    const juce::String oddUri = "file:///data/My%20%22Warm%22%20Bass's%20100%25.tpl";

    // One template file among the dragged ones is enough for the tree to take an interest.
    EXPECT_TRUE(mTree.isInterestedInFileDrag({"file:///data/notes.txt", "file:///data/b.tpl"}));
    // The extension is compared with its case, so ".TPL" does not count, and a file merely called
    // "tpl" has no extension at all.
    EXPECT_FALSE(mTree.isInterestedInFileDrag({"file:///data/notes.txt", "file:///data/b.TPL", "file:///data/tpl"}));
    // Not a local file's URI.
    EXPECT_FALSE(mTree.isInterestedInFileDrag({"http://host/b.tpl", "file://host/data/b.tpl", "/data/b.tpl"}));

    const juce::Colour normal = mLook.Get().findColour(nrv::Look::libraryTreeBackgroundColourId);
    // The odd name stands for characters that could break a message into wrong words: in the URI
    // %20 is a space, %22 a quote and %25 a percent sign, while the apostrophe is left as it is.
    // Entering changes the background colour, and the drop has to restore it.
    mTree.fileDragEnter({oddUri}, 0, 0);
    EXPECT_NE(mTree.findColour(nrv::Look::libraryTreeBackgroundColourId), normal);
    mTree.filesDropped({"file:///data/one.txt", oddUri, "file:///data/two.syx"}, 0, 0);
    EXPECT_EQ(mTree.findColour(nrv::Look::libraryTreeBackgroundColourId), normal);

    // Of the three files one is a template, so there is one message. It must split into exactly
    // two words despite the spaces and quotes in the path, and the second word must decode back to
    // the full path.
    const juce::StringArray messages = mListener.Take();
    ASSERT_EQ(messages.size(), 1);
    const juce::StringArray words = Words(messages[0]);
    ASSERT_EQ(words.size(), 2) << messages[0];
    EXPECT_EQ(words[0], "Import");
    EXPECT_TRUE(words[1].startsWithChar('"') && words[1].endsWithChar('"'));
    EXPECT_EQ(DecodedWord(words[1]), odd);

    // A drop without a template file is ignored silently, with no empty Import message.
    mTree.filesDropped({"file:///data/one.txt", "file:///data/two.syx"}, 0, 0);
    EXPECT_TRUE(mListener.Take().isEmpty());

    // A device without an extension has no template files.
    nrv::Device::GetInstance()->templateExtension = "";
    EXPECT_FALSE(mTree.isInterestedInFileDrag({"file:///data/noextension"}));
}

// A folder holding a name that is not UTF-8 (0x80 in it) and a real name holding U+FFFD, which
// show alike, dropped as the URIs a text/uri-list drop hands on: the one not UTF-8 was imported as
// the other (its bytes were decoded into a text, which names the other file); it is refused in a
// box naming it, and the real one is imported by its own path.
TEST_F(TemplateTreeTest, ADroppedNameThatIsNotUtf8IsRefusedAndARealLookalikeIsTaken)
{
    StandardTemplates();
    mTree.BuildTree();
    const juce::File folder = DataRoot().getChildFile("dropped");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const std::string path = folder.getFullPathName().toStdString();
    const std::string real = "bad" + std::string(nrv::text::kReplacement) + "name.tpl";
    // The escape ends after 80 because "n" is not a hexadecimal digit. A following letter from a
    // to f would be read as part of the number.
    std::ofstream(path + "/bad\x80name.tpl") << "1_1 1\n";
    std::ofstream(path + "/" + real) << "1_1 2\n";
    // The full path begins with a slash, which gives the three slashes of a local file URI. The
    // tests below add the rest of the name in percent form.
    const juce::String uri = "file://" + folder.getFullPathName() + "/bad";
    nrv::platform::ScriptedModal modal;
    const nrv::platform::ScopedModal scoped(modal);

    // The answer is set before the drop because the box is shown and closed while filesDropped
    // runs.
    modal.PressButton("OK");
    // The drag is still accepted, since the extension is fine; the refusal comes with the drop.
    EXPECT_TRUE(mTree.isInterestedInFileDrag({uri + "%80name.tpl"}));
    mTree.filesDropped({uri + "%80name.tpl"}, 0, 0);
    EXPECT_TRUE(mListener.Take().isEmpty());
    ASSERT_EQ(modal.Records().size(), 1u);
    // The text is built from the real lookalike's name, which is right for the box because the
    // byte 0x80 is shown as U+FFFD and the two names then read the same.
    EXPECT_EQ(modal.Records().back().title, "Unreadable name: " + nrv::text::TextFromBytes(real));
    EXPECT_EQ(modal.Records().back().text,
              "The name of " + nrv::text::TextFromBytes(path + "/" + real) +
                  " is not text the program can read (each byte it cannot read shows as " +
                  juce::String::charToString(0xFFFD) +
                  "), so the file cannot be opened or written under this name. Rename it, then try again.");

    // %EF%BF%BD is the UTF-8 form of U+FFFD, so this URI names the second file. The box count must
    // stay at 1 afterwards.
    mTree.filesDropped({uri + "%EF%BF%BDname.tpl"}, 0, 0);
    const juce::StringArray messages = mListener.Take();
    ASSERT_EQ(messages.size(), 1);
    const juce::StringArray words = Words(messages[0]);
    ASSERT_EQ(words.size(), 2) << messages[0];
    EXPECT_EQ(DecodedWord(words[1]), nrv::text::TextFromBytes(path + "/" + real));
    EXPECT_EQ(modal.Records().size(), 1u);
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("; ");
}

TEST_F(TemplateTreeTest, RenameSendsTheIdAndTheEncodedName)
{
    StandardTemplates();
    mTree.BuildTree();
    auto& label = Label(2);
    // The synchronous notification calls the label's listeners before setText returns, so the
    // message can be taken on the next line. The quotes and spaces in the name must not add words
    // to the three expected.
    label.setText("Pad 1 \"new\"", juce::sendNotificationSync);
    const juce::StringArray messages = mListener.Take();
    ASSERT_EQ(messages.size(), 1);
    const juce::StringArray words = Words(messages[0]);
    ASSERT_EQ(words.size(), 3) << messages[0];
    EXPECT_EQ(words[0], "RenameTemp");
    EXPECT_EQ(words[1], "2");
    EXPECT_EQ(DecodedWord(words[2]), "Pad 1 \"new\"");

    label.setText("Pad 1 \"new\"", juce::sendNotificationSync);
    EXPECT_TRUE(mListener.Take().isEmpty()) << "an unchanged text sends nothing";
}

TEST_F(TemplateTreeTest, SelectionPostsLoadAndTheDeleteKeyPostsDelete)
{
    StandardTemplates();
    mTree.BuildTree();
    // Records the load and delete commands in place of the program's own handling, so the test
    // sees what the tree posts.
    RecordingCommandTarget commands({CommandIds::kLoad, CommandIds::kDelete});

    // Selecting a row posts a load. The second argument forces it, which matters when the row is
    // already selected: without force nothing is posted, with it the template is loaded again.
    mTree.SelectItem(1, false);
    EXPECT_EQ(commands.Take(), std::vector<juce::CommandID>{CommandIds::kLoad});
    EXPECT_EQ(mTree.GetSelectedId(), 1);
    EXPECT_EQ(mTree.GetPreviousSelectedId(), -1);
    mTree.SelectItem(1, false);
    EXPECT_TRUE(commands.Take().empty()) << "the same row without force";
    mTree.SelectItem(1, true);
    EXPECT_EQ(commands.Take(), std::vector<juce::CommandID>{CommandIds::kLoad});
    // Force does not override selectability: row 5 posts nothing and the selection stays on 1.
    mTree.SelectItem(5, true);
    EXPECT_TRUE(commands.Take().empty()) << "hierarchy rows are not selectable";
    EXPECT_EQ(mTree.GetSelectedId(), 1);

    // The label posts the delete command but returns false, so the key travels on to its parents.
    // The tree then consumes it without posting, which keeps one key press to one command. If both
    // posted, a template deletion would be asked for twice.
    EXPECT_FALSE(Label(2).keyPressed(juce::KeyPress(juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(commands.Take(), std::vector<juce::CommandID>{CommandIds::kDelete});
    EXPECT_TRUE(mTree.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey))) << "the tree consumes the key";
    EXPECT_TRUE(commands.Take().empty());
}

TEST_F(TemplateTreeTest, KeysMoveBetweenSelectableRowsOnly)
{
    StandardTemplates();
    mTree.BuildTree();
    // Returns the selection after the key, so each line below starts from the row the line before
    // it ended on. Their order therefore matters.
    const auto press = [this](int key, bool shift = false)
    {
        mTree.keyPressed(juce::KeyPress(key, shift ? juce::ModifierKeys::shiftModifier : 0, 0));
        return mTree.GetSelectedId();
    };
    EXPECT_EQ(press(juce::KeyPress::downKey), 0) << "from no selection";
    EXPECT_EQ(press(juce::KeyPress::upKey), 0);
    EXPECT_EQ(press(juce::KeyPress::tabKey), 1);
    EXPECT_EQ(press(juce::KeyPress::downKey), 2) << "across the headings";
    // Shift turns Tab around, from 2 back to 1 across the user heading.
    EXPECT_EQ(press(juce::KeyPress::tabKey, true), 1);
    EXPECT_EQ(press(juce::KeyPress::endKey), 3);
    EXPECT_EQ(press(juce::KeyPress::downKey), 3) << "the hierarchy rows after it are not selectable";
    EXPECT_EQ(press(juce::KeyPress::homeKey), 0) << "Home skips the heading";

    // With the last template open the last visible row is a display-only row: End changes nothing.
    Item(3).setOpen(true);
    // End looks at the last visible row alone and does not search upwards for a selectable one, so
    // the selection stays on 0, where Home had put it.
    EXPECT_EQ(press(juce::KeyPress::endKey), 0);
    // With the factory heading closed, Home finds the first user template.
    Heading(0).setOpen(false);
    // Templates 0 and 1 are hidden under the closed heading, so the first visible template is 2.
    EXPECT_EQ(press(juce::KeyPress::homeKey), 2);
}

TEST_F(TemplateTreeTest, RebuildKeepsOpennessAndTheSelectionMark)
{
    StandardTemplates();
    mTree.BuildTree();
    Item(2).setOpen(true);
    // A first build opens both headings, so a heading that stays closed after the next build shows
    // that the earlier state was carried over and not set afresh.
    Heading(0).setOpen(false);
    mTree.SetSelectedId(2);
    mTree.BuildTree();
    EXPECT_TRUE(Item(2).isOpen());
    EXPECT_FALSE(Heading(0).isOpen());
    EXPECT_TRUE(Heading(1).isOpen());
    EXPECT_TRUE(Item(2).isSelected());
    EXPECT_FALSE(Item(1).isSelected());
}

// Rows taken out and put in without a build: every row is found as itself by its id, the rows that
// went by none; the row whose id a new template takes is found by its fresh one.
TEST_F(TemplateTreeTest, RowsTakenOutAndPutInAreEachFoundByTheirId)
{
    StandardTemplates();
    mTree.BuildTree();
    // Takes out Bass and its rows 14 to 18. Alto reuses the id 2 but not those five ids. Zed then
    // needs the id 4, which the Pads row of template 0 holds, so that row has to move to a fresh
    // id.
    mTree.RemoveTemplateRow(2);
    mTree.InsertTemplateRow(2, "Alto");
    mTree.InsertTemplateRow(4, "Zed");

    int found = 0;
    // A std::function is used so that the lambda can call itself by name for the rows below.
    const std::function<void(juce::TreeViewItem&)> check = [&](juce::TreeViewItem& parent)
    {
        for (int i = 0; i < parent.getNumSubItems(); ++i)
        {
            auto& row = *static_cast<ILibraryTreeViewItem*>(parent.getSubItem(i));
            // Headings share the id -1 and cannot be looked up, but the walk still goes on into
            // their children.
            if (row.GetId() >= 0)
            {
                EXPECT_EQ(mTree.FindItemById(row.GetId()), &row) << row.GetId() << " " << row.GetName();
                ++found;
            }
            check(row);
        }
    };
    check(mTree.GetRoot());
    // Five templates with one row of their own and five hierarchy rows each make 30. The count
    // also keeps the walk from passing on an empty tree.
    EXPECT_EQ(found, 5 * 6);
    for (int gone = 14; gone <= 18; ++gone)
        EXPECT_EQ(mTree.FindItemById(gone), nullptr) << gone;
    EXPECT_EQ(Item(4).GetName(), "Zed");
    // The ids in use ended at 23. Alto's five rows account for 24 to 28, which leaves 29 for the
    // displaced Pads row, still under template 0.
    EXPECT_EQ(Item(29).GetName(), "Pads");
    EXPECT_EQ(Item(29).getParentItem(), &Item(0));
}

TEST_F(TemplateTreeTest, GroupLaysOutTheTreeAndBindsTheSixButtons)
{
    StandardTemplates();
    TemplateGroup group(&mListener);
    EXPECT_EQ(group.getName(), "TemplateGroup");
    EXPECT_EQ(group.getText(), "NONAME");
    group.setSize(300, 500);

    EXPECT_EQ(group.getChildComponent(0), &group.GetTreeView());
    // The width is 300 less 8 on each side. The tree ends at 31 + 375 = 406, 4 pixels above the
    // first buttons; the button rows are 30 apart and the last ends at 496, 4 pixels above the
    // lower edge.
    EXPECT_EQ(group.GetTreeView().getBounds(), juce::Rectangle<int>(8, 31, 284, 375));
    struct Expected
    {
        const char* text;
        juce::CommandID command;
        int x, y;
    };
    const Expected expected[] = {{"Save", CommandIds::kSave, 8, 410},     {"Save As...", CommandIds::kSaveAs, 114, 410},
                                 {"New", CommandIds::kNew, 8, 440},       {"Delete", CommandIds::kDelete, 114, 440},
                                 {"Import", CommandIds::kImport, 8, 470}, {"Export", CommandIds::kExport, 114, 470}};
    for (int i = 0; i < TemplateGroup::kButtonCount; ++i)
    {
        auto& button = group.GetButton(i);
        // The tree is child 0, so button i is child i + 1.
        EXPECT_EQ(group.getChildComponent(i + 1), &button);
        EXPECT_EQ(button.getButtonText(), expected[i].text);
        EXPECT_EQ(button.getCommandID(), expected[i].command);
        EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(expected[i].x, expected[i].y, 98, 26)) << expected[i].text;
    }

    // The tree reports to the listener given to the group.
    group.GetTreeView().itemDropped(Drop(Description("Memory", "1")));
    EXPECT_EQ(mListener.Take(), juce::StringArray("MemToTemp 1 -1"));
}

TEST_F(TemplateTreeTest, DeviceChangeShowsTheNewHierarchyAtOnce)
{
    StandardTemplates();
    // A group may be made without a listener. UpdateFromDevice builds the tree, so no separate
    // BuildTree is needed here.
    TemplateGroup group(nullptr);
    group.UpdateFromDevice();
    EXPECT_EQ(group.getText(), "LOCAL TEMPLATES");
    EXPECT_EQ(group.GetTreeView().FindItemById(4)->GetName(), "Pads");

    // The new hierarchy has two rows per template, so template 0 gets 4 and 5 and the next
    // template's copy starts at 6 instead of 9.
    SetHierarchy({{"Sliders", "Fader 1"}});
    nrv::Device::GetInstance()->templates_title = "LOCAL SETS";
    group.UpdateFromDevice();
    EXPECT_EQ(group.getText(), "LOCAL SETS");
    auto& tree = group.GetTreeView();
    EXPECT_EQ(tree.FindItemById(4)->GetName(), "Sliders");
    EXPECT_EQ(tree.FindItemById(5)->GetName(), "Fader 1");
    EXPECT_EQ(tree.FindItemById(6)->GetName(), "Sliders") << "the next template's copy";
}
