/*
 * Checks the list of a device's memories, from its rows to the messages and commands it produces.
 * A row's id is the memory's number, 0 being the working memory, and that number is added to a
 * base to get the id of the command a button runs. The tests set the Device singleton's fields
 * directly, then call BuildTree or one of the group's update methods so that the rows, title and
 * enabled state follow. What a drop sends is read back through the recording listener, and what a
 * button runs through a command target put first in line.
 */
#include "app/core/CommandIds.h"
#include "app/library/MemoryGroup.h"
#include "app/library/MemoryTreeView.h"
#include "app/library/TemplateTreeView.h"
#include "app/shell/EmbeddedImages.h"
#include "tests/app/library/LibraryTestSupport.h"

#include <gtest/gtest.h>

using nrv::MemoryGroup;
using nrv::MemoryTreeView;
using nrv::MemoryTreeViewLabel;
namespace CommandIds = nrv::CommandIds;
using namespace nrv::test;

namespace
{
class MemoryTreeTest : public LibraryFixture
{
protected:
    // The group is built with a null listener, so the recording listener is added to the tree
    // itself; without it the drop tests would have nothing to read.
    MemoryTreeTest() { mGroup.GetTreeView().addActionListener(&mListener); }

    MemoryTreeView& Tree() { return mGroup.GetTreeView(); }

    MemoryTreeViewLabel& Label(int id)
    {
        // The id must belong to a row the tree already holds, as the found item is dereferenced
        // unchecked. The label goes into mLabels because the caller gets a bare reference, which
        // would dangle if the unique_ptr ended here.
        mLabels.push_back(Tree().CreateLabel(*Tree().FindItemById(id)));
        return static_cast<MemoryTreeViewLabel&>(*mLabels.back());
    }

    void ExpectButtonsOn(int memory)
    {
        EXPECT_EQ(mGroup.GetStoreButton().getCommandID(), CommandIds::kStoreMemoryBase + memory);
        EXPECT_EQ(mGroup.GetRecallButton().getCommandID(), CommandIds::kRecallMemoryBase + memory);
    }

    MemoryGroup mGroup{nullptr};
    // Declared after mGroup, so the labels are destroyed before the tree that made them. When the
    // vector grows it moves the pointers and not the labels, so references from earlier Label
    // calls stay valid.
    std::vector<std::unique_ptr<nrv::ILibraryTreeViewLabel>> mLabels;
};
} // namespace

TEST_F(MemoryTreeTest, ListsTheWorkingMemoryAndEachNumberedMemory)
{
    struct Case
    {
        int memories;
        const char* word;
        std::vector<std::pair<int, std::string>> rows;
    };
    // Three memories give four rows, ids 0 to 3, with the device's own word in each name. A count
    // of zero or below, such as -2, still leaves the working memory's row.
    const Case cases[] = {
        {0, "Memory", {{0, "Working Memory"}}},
        {3, "Kit", {{0, "Working Kit"}, {1, "Kit 1"}, {2, "Kit 2"}, {3, "Kit 3"}}},
        {-2, "Memory", {{0, "Working Memory"}}},
    };
    for (const Case& c : cases)
    {
        nrv::Device::GetInstance()->memories = c.memories;
        nrv::Device::GetInstance()->memories_name = c.word;
        // The same tree is rebuilt for each case, so the comparison also shows that old rows are
        // replaced: the four rows of the second case must be back to one in the third.
        Tree().BuildTree();
        EXPECT_EQ(Rows(Tree().GetRoot()), c.rows) << c.memories;
        EXPECT_EQ(Tree().GetSelectedId(), 0);
        EXPECT_TRUE(Tree().FindItemById(0)->isSelected());
        for (const auto& [id, name] : c.rows)
        {
            const auto* row = Tree().FindItemById(id);
            EXPECT_TRUE(row->IsLeaf() && row->IsSelectable() && !row->IsEditable()) << name;
        }
    }

    // Store commands of memories past 99 would be the recall commands: those memories are not listed.
    nrv::Device::GetInstance()->memories = 150;
    Tree().BuildTree();
    // 150 memories are cut to ids 0 to 99, which is 100 rows with the working memory. A memory 100
    // would get the store base plus 100, the same id as the recall command of memory 0.
    EXPECT_EQ(Tree().GetRoot().getNumSubItems(), 100);
    EXPECT_EQ(MemoryTreeView::kMaxMemory + CommandIds::kStoreMemoryBase, CommandIds::kRecallMemoryBase - 1);
}

TEST_F(MemoryTreeTest, SelectionAimsTheButtonsAtTheSelectedMemory)
{
    Tree().BuildTree();
    ExpectButtonsOn(0);

    Tree().SelectItem(3, false);
    ExpectButtonsOn(3);
    EXPECT_TRUE(Tree().FindItemById(3)->isSelected());
    EXPECT_FALSE(Tree().FindItemById(0)->isSelected());

    Tree().keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(Tree().GetSelectedId(), 4);
    // The fixture gives the device four memories, so row 4 is the last and a second Down has
    // nowhere to go.
    Tree().keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(Tree().GetSelectedId(), 4) << "Down from the last memory changes nothing";
    ExpectButtonsOn(4);
    Tree().keyPressed(juce::KeyPress(juce::KeyPress::homeKey));
    EXPECT_EQ(Tree().GetSelectedId(), 0);
    ExpectButtonsOn(0);

    // A rebuild goes back to the working memory.
    Tree().SelectItem(2, false);
    // Memory 2 is selected first, so buttons that kept their old aim through the rebuild would be
    // caught.
    Tree().BuildTree();
    ExpectButtonsOn(0);
}

TEST_F(MemoryTreeTest, ButtonsRunTheSelectedMemorysCommands)
{
    nrv::Device::GetInstance()->connected = true;
    std::vector<juce::CommandID> ids;
    for (int i = 0; i <= 4; ++i)
    {
        ids.push_back(CommandIds::kStoreMemoryBase + i);
        ids.push_back(CommandIds::kRecallMemoryBase + i);
    }
    // The target lists both commands for ids 0 to 4, the working memory and the fixture's four. It
    // is made before the clicks, since the command manager needs a target that knows the id to run
    // it.
    RecordingCommandTarget commands(ids);
    // The group must be enabled before the clicks: a JUCE button ignores triggerClick while it or
    // a parent is disabled.
    mGroup.UpdateFromDevice();
    Tree().SelectItem(2, false);
    mGroup.GetStoreButton().triggerClick();
    // triggerClick only posts the click, and Take pumps the message loop before it looks.
    // Comparing the whole vector shows that one click ran one command, and Take empties the record
    // for the next button.
    EXPECT_EQ(commands.Take(), std::vector<juce::CommandID>{CommandIds::kStoreMemoryBase + 2});
    mGroup.GetRecallButton().triggerClick();
    EXPECT_EQ(commands.Take(), std::vector<juce::CommandID>{CommandIds::kRecallMemoryBase + 2});
}

TEST_F(MemoryTreeTest, DropsOfTemplatesAndPartsBecomeTemplateToMemoryMessages)
{
    Tree().BuildTree();
    struct Case
    {
        bool connected;
        const char* type;
        const char* value;
        int memory;
        const char* expected;
    };
    // A null expectation means that no message may come: for a memory dropped on a memory, and for
    // a drop while disconnected. In the part's path the blank becomes %20, because blanks separate
    // the words of a message, while the slashes between levels stay.
    const Case cases[] = {
        {true, "Template", "3", 2, "TempToMem 3 2"},
        {true, "Template", "0", 0, "TempToMem 0 0"},
        {true, "SubItem", "-1/Pads/Pad 1", 1, "TempToMem -1/Pads/Pad%201 1"},
        {true, "Memory", "1", 2, nullptr},
        {false, "Template", "3", 2, nullptr},
    };
    for (const Case& c : cases)
    {
        nrv::Device::GetInstance()->connected = c.connected;
        auto& label = Label(c.memory);
        label.itemDropped(Drop(Description(c.type, c.value)));
        const juce::StringArray messages = mListener.Take();
        if (c.expected == nullptr)
            EXPECT_TRUE(messages.isEmpty()) << c.type << " " << c.value;
        else
            EXPECT_EQ(messages, juce::StringArray(c.expected)) << c.type << " " << c.value;
    }

    // The tree itself takes no drops and no files.
    EXPECT_FALSE(Tree().isInterestedInDragSource(Drop(Description("Template", "3"))));
    EXPECT_FALSE(Tree().isInterestedInFileDrag({"/data/a.tpl"}));
}

TEST_F(MemoryTreeTest, DraggedHierarchyNamesReachTheMessageWhole)
{
    // Templates and hierarchy must both be in place before the tree is built, because the row ids
    // depend on them. The four templates take ids 0 to 3 and each has four hierarchy rows, so
    // those of template 2 start at 4 + 2 * 4 = 12.
    StandardTemplates();
    SetHierarchy({{"Pads", "Pad 1"}, {"Knobs", "Knob A/B"}});
    nrv::TemplateTreeView templates;
    templates.BuildTree();
    nrv::Device::GetInstance()->connected = true;
    Tree().BuildTree();

    // Rows of template 2: Pads 12, Pad 1 13, Knobs 14, Knob A/B 15.
    struct Case
    {
        int row;
        juce::StringArray parts;
    };
    for (const Case& c : {Case{13, {"2", "Pads", "Pad 1"}}, Case{15, {"2", "Knobs", "Knob A/B"}}})
    {
        auto source = templates.CreateLabel(*templates.FindItemById(c.row));
        Label(1).itemDropped(Drop(source->MakeDragDescription(), source.get()));
        const juce::StringArray messages = mListener.Take();
        ASSERT_EQ(messages.size(), 1);
        const juce::StringArray words = Words(messages[0]);
        ASSERT_EQ(words.size(), 3) << messages[0];
        EXPECT_EQ(words[0], "TempToMem");
        EXPECT_EQ(words[2], "1");
        juce::StringArray decoded;
        // Split at the slashes first, decode afterwards. Decoding first would set free the slash
        // inside "Knob A/B" and give four parts instead of three.
        decoded.addTokens(words[1], "/", "");
        for (auto& part : decoded)
            part = nrv::DecodeMessagePart(part);
        EXPECT_EQ(decoded, c.parts) << messages[0];
    }
}

TEST_F(MemoryTreeTest, MemoryRowsAreDraggedAndTakeDropsOnlyWhileConnected)
{
    Tree().BuildTree();
    // The label is made while disconnected and is asked again after the flag changes, with no
    // rebuild between, so it must look at the device's state at the time of the call.
    auto& label = Label(2);
    EXPECT_FALSE(label.IsDraggable());
    EXPECT_FALSE(label.AcceptsDrop());
    nrv::Device::GetInstance()->connected = true;
    EXPECT_TRUE(label.IsDraggable());
    EXPECT_TRUE(label.AcceptsDrop());
    EXPECT_EQ(label.GetDragType(), "Memory");
    EXPECT_EQ(label.GetDragValue(), "2");
    EXPECT_TRUE(label.AcceptsDragType("Template"));
    EXPECT_TRUE(label.AcceptsDragType("SubItem"));
    EXPECT_FALSE(label.AcceptsDragType("Memory"));
}

TEST_F(MemoryTreeTest, GroupLayoutTitleAndEnabledState)
{
    EXPECT_EQ(mGroup.getName(), "MemoryGroup");
    EXPECT_EQ(mGroup.getText(), "NONAME");
    EXPECT_EQ(mGroup.getChildComponent(0), &Tree());
    EXPECT_EQ(mGroup.getChildComponent(1), &mGroup.GetStoreButton());
    EXPECT_EQ(mGroup.getChildComponent(2), &mGroup.GetRecallButton());
    EXPECT_EQ(mGroup.GetStoreButton().getButtonText(), "Store To");
    EXPECT_EQ(mGroup.GetRecallButton().getButtonText(), "Recall From");
    EXPECT_EQ(mGroup.GetStoreButton().getTooltip(),
              "Store the current template in the selected memory.\nThis will also overwrite the working memory.");
    EXPECT_EQ(mGroup.GetRecallButton().getTooltip(),
              "Recall the selected memory to a new template.\nThis will also overwrite the working memory.");
    EXPECT_EQ(mGroup.GetStoreButton().getNormalImage(), nrv::GetEmbeddedImage(4));
    EXPECT_EQ(mGroup.GetRecallButton().getNormalImage(), nrv::GetEmbeddedImage(3));

    struct Case
    {
        int height, treeHeight;
    };
    // The tree takes the group's height less 65 (31 above it, a gap of 4, the 26 of the buttons
    // and 4 below), held between 88 and 242. So 200 gives 135, while 120 would give 55 and is
    // raised to 88, and 600 is cut to 242.
    for (const Case& c : {Case{120, 88}, Case{153, 88}, Case{200, 135}, Case{307, 242}, Case{600, 242}})
    {
        mGroup.setSize(250, c.height);
        EXPECT_EQ(Tree().getBounds(), juce::Rectangle<int>(8, 31, 234, c.treeHeight)) << c.height;
        EXPECT_EQ(mGroup.GetStoreButton().getBounds(), juce::Rectangle<int>(8, 31 + c.treeHeight + 4, 98, 26));
        EXPECT_EQ(mGroup.GetRecallButton().getBounds(), juce::Rectangle<int>(114, 31 + c.treeHeight + 4, 98, 26));
    }

    nrv::Device::GetInstance()->memories_title = "DEVICE KITS";
    // A colour of its own is put on the button so that the check below can tell that
    // UpdateFromDevice brings back the look's colour.
    mGroup.GetStoreButton().setColour(juce::TextButton::buttonColourId, juce::Colours::red);
    mGroup.UpdateFromDevice();
    EXPECT_EQ(mGroup.getText(), "DEVICE KITS");
    EXPECT_FALSE(mGroup.isEnabled());
    EXPECT_FALSE(mGroup.GetStoreButton().isEnabled()) << "disabling reaches the children";
    EXPECT_EQ(mGroup.GetStoreButton().findColour(juce::TextButton::buttonColourId),
              mLook.Get().findColour(juce::TextButton::buttonColourId));

    nrv::Device::GetInstance()->connected = true;
    // After a change of connection this call alone is enough to enable the group; the title and
    // rows need no new update.
    mGroup.UpdateEnabledState();
    EXPECT_TRUE(mGroup.isEnabled());
}
