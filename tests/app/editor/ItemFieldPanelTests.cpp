// Tabs of the item field panel: one per item, step editors bound through the binding interface,
// nested sub-item tabs and the drops between them.
#include "app/editor/FieldController.h"
#include "app/editor/ItemFieldPanel.h"
#include "app/model/Control.h"
#include "app/model/Item.h"
#include "tests/app/editor/EditorTestSupport.h"
#include "tests/app/editor/PanelTestSupport.h"

#include <gtest/gtest.h>

using namespace nrv;
using namespace nrv::test;

namespace
{
// Checks which tabs, rows, step editors and nested tabs an ItemFieldPanel builds for the controls
// of the panel fixture, what it keeps when the selection changes, and what a drop between nested
// tabs copies. Tests select a control through Show or SetItem and then read the panel's tab
// records, where recording step editors reveal what was bound to them. NestedDropTest extends the
// fixture by calling itemDropped directly, without mouse events. Values live in the shared Editor,
// so tests change them only after SetUp has loaded the fixture.
class ItemFieldPanelTest : public testing::Test
{
protected:
    void SetUp() override { LoadPanelFixture(); }
    ~ItemFieldPanelTest() override { Device::GetInstance()->SetProtocol(nullptr); }

    // The panel showing just this control.
    void Show(const char* id)
    {
        const Control* control = ControlNamed(id);
        // A fatal check leaves only Show, not the calling test: with an unknown id the panel keeps
        // what it had and the test runs on.
        ASSERT_NE(control, nullptr) << id;
        panel.SetItem({control}, control);
    }

    // Null means that the tab has no editor or one of another kind, because dynamic_cast gives
    // null for both. An index outside the records makes at() throw.
    RecordingStepEditor* EditorOfTab(int index) const
    {
        return dynamic_cast<RecordingStepEditor*>(panel.GetTabRecords().at(static_cast<size_t>(index)).editor);
    }

    DragAndDropTabbedComponent* NestedOfTab(int index) const
    {
        return dynamic_cast<DragAndDropTabbedComponent*>(panel.GetTabRecords().at(static_cast<size_t>(index)).editor);
    }

    const Item* SubItem(const char* control, size_t index) const
    {
        return ControlNamed(control)->GetItems().front()->GetSubItems().at(index);
    }

    // Declared ahead of the panel, so it is constructed before it and destroyed after it. The
    // controller also has to precede the panel, which receives its address.
    ScopedRecordingEditors editors;
    FieldController controller;
    ItemFieldPanel panel{&controller, true};
};

// What the step editor of one control should have recorded after Show. A field id of 0 means that
// no such field is expected, and a null warning leaves the log unchecked.
struct EditorCase
{
    const char* control;
    int displayType;
    int size;
    std::vector<int> steps;
    std::vector<int> ties;
    std::vector<std::pair<int, int>> notes;
    int lengthFieldId;
    int gateFieldId;
    const char* warning;
};

TEST_F(ItemFieldPanelTest, SequencerItemsBindTheirStepEditorsAndSkipStepsOfTheWrongShape)
{
    const std::vector<EditorCase> cases{
        // Step 1 of the piano roll has three fields: left out, the others bound.
        {"piano", 1, 3, {0, 2}, {}, {}, 8, 0, "Piano Roll accept 4 fields by steps : velocity, gateLength, pitch, on"},
        // Two lanes of three steps: cell = step x 16 + lane, the drum grid's own index.
        {"drum", 2, 3, {0, 16, 32, 1, 17, 33}, {}, {}, 0, 0, nullptr},
        // Step 1 has four fields instead of the tie: no tie, but its note is still read.
        {"keys", 3, 2, {}, {0}, {{0, 0}, {0, 1}, {1, 0}}, 7, 8, "Lumet Piano Roll accept 1 fields by steps : tie"},
        {"emptykeys", 3, 64, {}, {}, {}, 0, 0, nullptr},
    };
    for (const EditorCase& expected : cases)
    {
        SCOPED_TRACE(expected.control);
        // Created anew for each case and before Show, so the count below covers the warnings of
        // this control alone.
        LogLines log;
        Show(expected.control);
        ASSERT_EQ(panel.getNumTabs(), 1);
        RecordingStepEditor* editor = EditorOfTab(0);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->displayType, expected.displayType);
        EXPECT_EQ(editor->stepCount, expected.size);
        // Vectors compare in order as well as content. For the drum, 33 is step 2 x 16 + lane 1,
        // and all cells of lane 0 must be bound before those of lane 1.
        EXPECT_EQ(editor->steps, expected.steps);
        EXPECT_EQ(editor->ties, expected.ties);
        EXPECT_EQ(editor->notes, expected.notes);
        EXPECT_EQ(editor->lengthField, expected.lengthFieldId != 0 ? FieldWithId(expected.lengthFieldId) : nullptr);
        EXPECT_EQ(editor->gateField, expected.gateFieldId != 0 ? FieldWithId(expected.gateFieldId) : nullptr);
        EXPECT_GE(editor->updates, 1);
        if (expected.warning != nullptr)
        {
            EXPECT_EQ(log.Count(expected.warning), 1);
        }
        // The tab owns the editor: it sits in the tab's container below the rows.
        EXPECT_NE(editor->getParentComponent(), nullptr);
        EXPECT_EQ(panel.GetTabRecords()[0].rows.size(), 1u);
    }
}

// One panel shows these controls in turn, so every step also checks that the tabs of the previous
// control are gone.
TEST_F(ItemFieldPanelTest, OtherItemsGetRowsNestedTabsOrNoTab)
{
    Show("knob");
    ASSERT_EQ(panel.getNumTabs(), 1);
    EXPECT_EQ(panel.getTabNames()[0], "Knob");
    EXPECT_EQ(panel.GetTabRecords()[0].editor, nullptr);

    Show("rethik");
    ASSERT_EQ(panel.getNumTabs(), 1);
    EXPECT_EQ(panel.GetTabRecords()[0].editor, nullptr);
    EXPECT_EQ(panel.GetTabRecords()[0].rows.size(), 1u);

    Show("group");
    ASSERT_EQ(panel.getNumTabs(), 1);
    DragAndDropTabbedComponent* nested = NestedOfTab(0);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getTabNames(), juce::StringArray({"A", "B"}));
    // The rows of B exist only once its tab has been shown, so it is selected before they are
    // counted.
    nested->setCurrentTabIndex(1);
    EXPECT_EQ(nested->GetTabRecords()[1].rows.size(), 2u);

    // An item with neither fields nor sub-items has no tab, and the panel hides.
    Show("bare");
    EXPECT_EQ(panel.getNumTabs(), 0);
    EXPECT_FALSE(panel.isVisible());

    // Without step editors installed a sequencer item keeps its rows.
    SetStepEditorFactory(nullptr);
    Show("piano");
    ASSERT_EQ(panel.getNumTabs(), 1);
    EXPECT_EQ(panel.GetTabRecords()[0].editor, nullptr);
}

TEST_F(ItemFieldPanelTest, SelectingTheShownControlKeepsItsTabsAndAlwaysDisplayedControlsShowOnce)
{
    std::vector<const Control*> page(Device::GetInstance()->controlList.begin(),
                                     Device::GetInstance()->controlList.end());
    panel.setSize(770, 187);
    panel.SetItem(page, ControlNamed("knob"));
    ASSERT_EQ(panel.getTabNames(), juce::StringArray({"Master", "Knob"}));
    // Kept to compare addresses: the same component after the second SetItem shows that the tabs
    // were not rebuilt.
    juce::Component* content = panel.getTabContentComponent(1);

    // Set by hand so that the check below proves SetItem clears the flag even when it keeps the
    // tabs.
    panel.SetUpdating(true);
    panel.SetItem(page, ControlNamed("knob"));
    EXPECT_EQ(panel.getTabContentComponent(1), content);
    EXPECT_FALSE(panel.IsUpdating());

    // The tab picked last is shown again after a rebuild.
    panel.setCurrentTabIndex(1);
    EXPECT_EQ(panel.GetRememberedTab(), 1);
    // What is remembered is the position, not the control: index 1 was Knob and is now Group.
    panel.SetItem(page, ControlNamed("group"));
    EXPECT_EQ(panel.getTabNames(), juce::StringArray({"Master", "Group"}));
    EXPECT_EQ(panel.getCurrentTabIndex(), 1);

    // Master is now both the always displayed control and the selected one, and must still get a
    // single tab.
    panel.SetItem(page, ControlNamed("master"));
    EXPECT_EQ(panel.getTabNames(), juce::StringArray({"Master"}));
}

// A tab's rows, and a nested sub-item tab's, are built when the tab is first shown, then show the
// values of that moment and stay.
TEST_F(ItemFieldPanelTest, ATabIsBuiltWhenFirstShownWithTheValuesOfThen)
{
    std::vector<const Control*> page(Device::GetInstance()->controlList.begin(),
                                     Device::GetInstance()->controlList.end());
    panel.setSize(770, 187);
    panel.SetItem(page, ControlNamed("group"));
    ASSERT_EQ(panel.getTabNames(), juce::StringArray({"Master", "Group"}));
    ASSERT_EQ(panel.getCurrentTabIndex(), 0);
    EXPECT_EQ(panel.GetTabRecords()[0].rows.size(), 1u);
    EXPECT_TRUE(panel.GetTabRecords()[1].rows.empty());
    EXPECT_EQ(panel.GetTabRecords()[1].editor, nullptr);

    // Changed after SetItem but before the tab is first shown. A row holding the value from
    // SetItem's time would show 10, which this sub-item has in the fixture, instead of 55.
    Editor::GetInstance()->SetFieldValue(SubItem("group", 1), FieldWithId(1), 55);
    panel.setCurrentTabIndex(1);
    ASSERT_EQ(panel.GetTabRecords()[1].rows.size(), 1u);
    DragAndDropTabbedComponent* nested = NestedOfTab(1);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->GetTabRecords()[0].rows.size(), 2u);
    EXPECT_TRUE(nested->GetTabRecords()[1].rows.empty());

    nested->setCurrentTabIndex(1);
    ASSERT_EQ(nested->GetTabRecords()[1].rows.size(), 2u);
    const FieldComponent* level = nested->GetTabRecords()[1].rows[0];
    auto* slider = dynamic_cast<juce::Slider*>(level->GetWidget());
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getValue(), 55.0);
    EXPECT_TRUE(level->isVisible());

    // Going away and back must find the same row object. Rebuilding would also leave the level
    // pointer dangling.
    nested->setCurrentTabIndex(0);
    nested->setCurrentTabIndex(1);
    EXPECT_EQ(nested->GetTabRecords()[1].rows[0], level);
}

TEST_F(ItemFieldPanelTest, RowsFollowTheirConditionsAndTheLayoutGivesTheEditorTheRest)
{
    panel.setSize(770, 300);
    Show("piano");
    auto* viewport = dynamic_cast<juce::Viewport*>(panel.getTabContentComponent(0));
    ASSERT_NE(viewport, nullptr);
    RecordingStepEditor* editor = EditorOfTab(0);
    const FieldComponent* row = panel.GetTabRecords()[0].rows[0];
    // The editor starts 8 pixels below the row and ends 16 above the viewport's bottom. With a row
    // of 50 in a viewport of 250, for instance, it spans 58 to 234, a height of 176.
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(8, row->getHeight() + 8, viewport->getWidth() - 8,
                                                        viewport->getHeight() - row->getHeight() - 24));
}

// Starts with A and B as nested tabs and gives A the values 77 and 33, which differ from B's, so a
// copy can be told from B's own values.
class NestedDropTest : public ItemFieldPanelTest
{
protected:
    void SetUp() override
    {
        // Has to come first: it loads the controls that Show looks up and the fields set below.
        ItemFieldPanelTest::SetUp();
        panel.setSize(770, 300);
        Show("group");
        nested = NestedOfTab(0);
        ASSERT_NE(nested, nullptr);
        nested->setSize(700, 200);
        Editor::GetInstance()->SetFieldValue(SubItem("group", 0), FieldWithId(1), 77);
        Editor::GetInstance()->SetFieldValue(SubItem("group", 0), FieldWithId(3), 33);
    }

    // Builds the description that a dragged tab carries and hands it straight to itemDropped, with
    // the nested component as its own source. The position is relative to that component.
    void Drop(const juce::String& value, juce::Point<int> at)
    {
        juce::DynamicObject::Ptr description = new juce::DynamicObject();
        description->setProperty("type", "SubItem");
        description->setProperty("value", value);
        nested->itemDropped({juce::var(description.get()), nested, at});
    }

    // Converts the button's bounds from its parent's coordinates to those of the nested component,
    // which Drop expects. It relies on the size set in SetUp.
    juce::Point<int> CentreOfTab(int index) const
    {
        auto* button = nested->getTabbedButtonBar().getTabButton(index);
        return nested->getLocalArea(button->getParentComponent(), button->getBounds()).getCentre();
    }

    // Reads the Editor and not a widget, so it works for a tab whose rows have not been built.
    int Value(size_t sub, int field) const
    {
        return Editor::GetInstance()->GetFieldValue(SubItem("group", sub), FieldWithId(field));
    }

    DragAndDropTabbedComponent* nested = nullptr;
};

TEST_F(NestedDropTest, ADroppedTabCopiesItsSubItemAndTheRowsShowIt)
{
    const juce::String value = nested->MakeDragValue(0);
    // The template index comes first, then the names of the item and the sub-item. Here the index
    // is -1, which a drop must accept although it is negative.
    EXPECT_EQ(value, "-1/Group/A");
    CaptureStdout out;
    Drop(value, CentreOfTab(1));
    EXPECT_EQ(Value(1, 1), 77);
    EXPECT_EQ(Value(1, 3), 33);
    EXPECT_EQ(nested->getCurrentTabIndex(), 1);
    EXPECT_FALSE(nested->IsDragOver());
    EXPECT_NE(out.Text().find("Receive drag from -1/Group/A to 1"), std::string::npos);
    // B had not been shown before, so its rows exist only because the drop made it the current
    // tab.
    auto* level = dynamic_cast<juce::Slider*>(nested->GetTabRecords()[1].rows[0]->GetWidget());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->getValue(), 77.0);
}

TEST_F(NestedDropTest, MalformedValuesAndDropsBesideTheTabsChangeNothing)
{
    // Each value is dropped on the middle of B's tab, so only the value itself can stop the copy.
    // Among them, 99999999999 exceeds 32 bits, 1e3 has more than digits before the slash, and -2
    // lies just below the accepted -1.
    for (const juce::String value : {"x/Group/A", "99999999999/Group/A", "", "-/Group/A", "1e3/Group/A", "-2/Group/A"})
    {
        SCOPED_TRACE(value);
        Drop(value, CentreOfTab(1));
        EXPECT_EQ(Value(1, 1), 10);
        EXPECT_EQ(nested->getCurrentTabIndex(), 0);
    }
    // This value is well formed, so only the position can refuse it: the last pixel of the 700 x
    // 200 component, away from the tab buttons.
    Drop("-1/Group/A", {699, 199});
    EXPECT_EQ(Value(1, 1), 10);
}

TEST(DragValue, ReadsTheTemplateIndexStrictly)
{
    const auto parsed = DragAndDropTabbedComponent::ParseDragValue("3/Pads/Pad 1");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->templateIndex, 3);
    EXPECT_EQ(parsed->hierarchy, (std::vector<std::string>{"Pads", "Pad 1"}));
    // A lenient reader such as atoi would take 3 from both texts. Here trailing characters and a
    // plus sign each make the whole value invalid.
    EXPECT_FALSE(DragAndDropTabbedComponent::ParseDragValue("3x/Pads").has_value());
    EXPECT_FALSE(DragAndDropTabbedComponent::ParseDragValue("+3/Pads").has_value());
}
} // namespace
