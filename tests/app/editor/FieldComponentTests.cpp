// Field rows: the widget of each field type, values read from the store, conditions, the copy
// command, the tab bar's drops, and the flow layout.
#include "app/editor/FieldComponent.h"
#include "app/editor/FieldController.h"
#include "app/editor/FieldSlider.h"
#include "platform/ScriptedModal.h"
#include "tests/app/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace nrv;
using namespace nrv::test;

namespace
{
// Builds rows for an item and a field of an EditorModel, puts values into the model's store and
// reads back what the widget shows. Edits go the other way: from a widget or the copy command
// through the FieldController into the store, then on to a recording protocol and recording views.
// Parts of that path are asynchronous, so the tests that depend on them pump messages until the
// result arrives. The layout test at the end needs no controller: it gives rows fixed sizes and
// compares where they are placed.
class FieldRowTest : public testing::Test
{
protected:
    FieldRowTest()
    {
        controller.SetRodaruPanel(&views);
        controller.SetPresetController(&views);
    }
    // An edit may leave the send timer armed; it is stopped here, before the members it would use
    // are destroyed.
    ~FieldRowTest() override { controller.stopTimer(); }

    // A null item gives the row of a global field. The listener is attached after construction, so
    // nothing the constructor does to the widget can reach the controller through it.
    std::unique_ptr<FieldComponent> Row(const Item* item, int fieldId, bool listening = true)
    {
        auto row = std::make_unique<FieldComponent>(item, model.GetField(fieldId));
        if (listening)
            row->SetListener(&controller);
        return row;
    }

    EditorModel model;
    // Bound to the protocol installed in the model, so model has to be declared first.
    RecordingProtocol& protocol = model.InstallProtocol();
    RecordingViews views;
    // Declared last and so destroyed first, while the views it points to still exist.
    FieldController controller;
};
} // namespace

TEST_F(FieldRowTest, EachFieldTypeGetsItsWidgetSizeAndKind)
{
    struct Case
    {
        int fieldId;
        int kind;
        juce::Rectangle<int> size;
        // In the row's coordinates, not the widget's own.
        juce::Rectangle<int> widget;
        bool labelShown;
    };
    const Case cases[] = {
        {1, FieldComponent::kSlider, {0, 0, 112, 150}, {8, 42, 96, 100}, true},
        {8, FieldComponent::kSlider, {0, 0, 224, 50}, {116, 11, 100, 28}, true},
        {2, FieldComponent::kComboBox, {0, 0, 224, 50}, {116, 11, 100, 28}, true},
        {3, FieldComponent::kTabBar, {0, 0, 770, 50}, {4, 11, 762, 28}, false},
        {9, FieldComponent::kNoEditingWidget, {0, 0, 224, 100}, {0, 0, 224, 100}, false},
    };
    const Item* pad = model.GetItem(20);
    const Item* knob = model.GetItem(12);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fieldId);
        // Fields 8 and 9 are tested on the pad, the others on the knob.
        const Item* item = c.fieldId == 8 || c.fieldId == 9 ? pad : knob;
        auto row = Row(item, c.fieldId);
        EXPECT_EQ(row->GetKind(), c.kind);
        EXPECT_EQ(row->getLocalBounds(), c.size);
        ASSERT_NE(row->GetWidget(), nullptr);
        EXPECT_EQ(row->GetWidget()->getBounds(), c.widget);
        // The label is the row's first child even when hidden, which is why the tab bar and text
        // list cases find it too.
        auto* label = dynamic_cast<juce::Label*>(row->getChildComponent(0));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getText(), model.GetField(c.fieldId)->GetName());
        EXPECT_EQ(label->isVisible(), c.labelShown);
    }

    // The text list shows one centred text per entry, 50 pixels apart.
    auto help = Row(pad, 9);
    ASSERT_EQ(help->GetWidget()->getNumChildComponents(), 2);
    auto* second = dynamic_cast<juce::Label*>(help->GetWidget()->getChildComponent(1));
    EXPECT_EQ(second->getText(), "Press to reset");
    // Entry 1 starts at 1 x 50 = 50; its left edge is inset by 8.
    EXPECT_EQ(second->getBounds(), juce::Rectangle<int>(8, 50, 224, 50));

    // A hidden field has no widget, no size and stays hidden; a row without field only a label.
    auto hidden = Row(knob, 6);
    EXPECT_EQ(hidden->GetWidget(), nullptr);
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_TRUE(hidden->getBounds().isEmpty());
    FieldComponent empty(knob, nullptr);
    EXPECT_EQ(empty.GetWidget(), nullptr);
    EXPECT_EQ(empty.getNumChildComponents(), 1);
    // Without a field there is nothing to show or test, so Update has to cope with that and the
    // conditions count as met.
    empty.Update();
    EXPECT_TRUE(empty.CheckConditions());

    FieldComponent heading("Sequencer");
    EXPECT_EQ(heading.GetName(), "Sequencer");
    EXPECT_EQ(heading.getLocalBounds(), juce::Rectangle<int>(0, 0, 224, 30));
    EXPECT_EQ(heading.GetWidget()->getName(), "Sequencer-label");
    EXPECT_TRUE(dynamic_cast<juce::Label*>(heading.GetWidget())->getFont().isBold());
    FieldComponent text(model.GetField(9), "Turn to tune");
    EXPECT_EQ(text.getLocalBounds(), juce::Rectangle<int>(0, 0, 224, 50));
    EXPECT_EQ(dynamic_cast<juce::Label*>(text.GetWidget())->getText(), "Turn to tune");
}

TEST_F(FieldRowTest, RowsShowTheStoredValueAtOnceAndAfterUpdate)
{
    const Item* knob = model.GetItem(12);
    auto level = Row(knob, 1);
    EXPECT_EQ(dynamic_cast<FieldSlider*>(level->GetWidget())->getValue(), 64.0);
    // Shown clamped to the range, never written back.
    model.Store(knob, 1, 300);
    // Store bypasses the widget, so the row shows the new value only once Update reads it.
    level->Update();
    EXPECT_EQ(dynamic_cast<FieldSlider*>(level->GetWidget())->getValue(), 127.0);
    EXPECT_EQ(model.Value(knob, 1), 300);

    auto shape = Row(knob, 3);
    auto* bar = dynamic_cast<FieldTabbedButtonBar*>(shape->GetWidget());
    EXPECT_EQ(bar->getCurrentTabIndex(), 1);
    EXPECT_EQ(bar->getTabNames(), juce::StringArray({"Sine", "Saw", "Square"}));
    // The order makes each step move the tab, from 1 to 2, 1 and then 0. 99 belongs to no tab and
    // falls back to the first; coming after 20, that fallback is a real change.
    for (const auto& [stored, tab] : std::vector<std::pair<int, int>>{{30, 2}, {20, 1}, {99, 0}})
    {
        model.Store(knob, 3, stored);
        shape->Update();
        EXPECT_EQ(bar->getCurrentTabIndex(), tab) << stored;
    }

    // Stored before the row exists, so the text comes from construction alone, without Update.
    model.Store(knob, 2, 1);
    auto mode = Row(knob, 2);
    auto* combo = dynamic_cast<FieldComboBox*>(mode->GetWidget());
    EXPECT_EQ(combo->getNumItems(), 3);
    EXPECT_EQ(combo->getText(), "On");

    // Big data: the digits 1 and 2 of precision 1 show (1 x 128 + 2) / 10.
    model.Store(knob, 7, 1);
    model.Store(knob, 6, 2);
    auto coarse = Row(knob, 7);
    auto* slider = dynamic_cast<FieldSlider*>(coarse->GetWidget());
    EXPECT_DOUBLE_EQ(slider->getValue(), 13.0);
    EXPECT_DOUBLE_EQ(slider->getInterval(), 0.1);
    // Both digits at 127 give 127 x 128 + 127 = 16383, divided by 10.
    EXPECT_DOUBLE_EQ(slider->getMaximum(), 1638.3);
}

TEST_F(FieldRowTest, ComboValueOutsideItsListWritesBackTheFirstEntry)
{
    LogLines log;
    const Item* knob = model.GetItem(12);
    auto mode = Row(knob, 2);
    model.Store(knob, 2, 7);
    mode->Update();
    // The write-back does not happen inside Update, so messages must run before the store holds 0.
    ASSERT_TRUE(PumpUntil([&] { return model.Value(knob, 2) == 0; }));
    // Combo box IDs start at 1, as JUCE keeps 0 for no selection; ID 1 is therefore the entry with
    // value 0.
    EXPECT_EQ(dynamic_cast<FieldComboBox*>(mode->GetWidget())->getSelectedId(), 1);
    EXPECT_EQ(views.Count("refresh centre"), 1);
    // The device gets a value nobody chose: the log says which and why.
    EXPECT_EQ(log.Count("Field Mode (2): the stored value 7 is not in its list; its first entry Off (0) is stored "
                        "and sent instead"),
              1);
    mode->Update();
    EXPECT_EQ(log.Count("is not in its list"), 1) << "a value in the list is shown without a word";
}

TEST_F(FieldRowTest, ConditionsHideAndShowRows)
{
    const Item* knob = model.GetItem(12);
    auto depth = Row(knob, 4);
    struct Case
    {
        int level;
        bool shown;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{3, false}})
    {
        // No Update is needed in between: CheckConditions reads the store when called. Field 4
        // shows while field 1 holds 1 or 2.
        model.Store(knob, 1, c.level);
        EXPECT_EQ(depth->CheckConditions(), c.shown) << c.level;
    }
    // A global field's condition reads the value of its own parameter under the condition's id.
    auto swing = Row(nullptr, 22);
    EXPECT_TRUE(swing->CheckConditions());
    model.Store(nullptr, 21, 100);
    EXPECT_FALSE(swing->CheckConditions());
    EXPECT_TRUE(Row(knob, 1)->CheckConditions());
}

TEST_F(FieldRowTest, CopyCommandWritesTheValueToEveryItemOfTheSameType)
{
    // Item edits are sent only to a device that is both connected and synchronised.
    model.device.SetConnected(true, 0x120);
    model.device.SetSynchronised(true);
    const Item* knob = model.GetItem(12);
    model.Store(knob, 1, 77);
    // Resets the modified state after the store above, so the copy makes the first modifying edit
    // and the template tree is refreshed exactly once.
    Editor::GetInstance()->SetModified(false, true);
    auto level = Row(knob, 1);
    ASSERT_TRUE(level->CanCopy());
    level->CopyToLikeItems();
    // The row's own item is among the two holders, and it is sent again along with item 13.
    EXPECT_EQ(level->GetCopyHolders().size(), 2);
    EXPECT_EQ(model.Value(model.GetItem(13), 1), 77);
    // The pad has field 1 as well but is of another type, so it keeps its 64.
    EXPECT_EQ(model.Value(model.GetItem(20), 1), 64);

    ASSERT_TRUE(PumpUntil([&] { return protocol.Sends().size() == 2; }));
    EXPECT_EQ(protocol.Sends(), (std::vector<std::string>{"item 12", "item 13"}));
    EXPECT_EQ(views.Count("template tree"), 1);

    // A second copy replaces the holders; a row of a type without copy text or without a
    // listener copies nothing.
    level->CopyToLikeItems();
    // Still 2 rather than 4: the holders of the first copy are gone.
    EXPECT_EQ(level->GetCopyHolders().size(), 2);
    EXPECT_FALSE(Row(model.GetItem(20), 1)->CanCopy());
    EXPECT_FALSE(Row(nullptr, 21)->CanCopy());
    auto unheard = Row(knob, 1, false);
    unheard->CopyToLikeItems();
    EXPECT_EQ(unheard->GetCopyHolders().size(), 0);
}

// The row's right-click menu goes through the modal seam: dismissed, it copies nothing; its one
// item copies the value to the items of the same type.
TEST_F(FieldRowTest, TheCopyMenuIsAnsweredThroughTheModalSeam)
{
    model.device.SetConnected(true, 0x120);
    model.device.SetSynchronised(true);
    const Item* knob = model.GetItem(12);
    model.Store(knob, 1, 77);
    const int before = model.Value(model.GetItem(13), 1);
    // If item 13 already held 77, the test could not tell a copy from no copy.
    ASSERT_NE(before, 77);
    auto level = Row(knob, 1);
    platform::ScriptedModal modal;
    // Declared after the modal it refers to, so it is destroyed first.
    const platform::ScopedModal scope(modal);
    const juce::Time now = juce::Time::getCurrentTime();
    const juce::MouseEvent rightClick(juce::Desktop::getInstance().getMainMouseSource(), {5.0f, 5.0f},
                                      juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, level.get(), level.get(), now, {5.0f, 5.0f}, now, 1, false);

    // The answer is scripted before the click, because the menu is opened and answered within
    // mouseDown.
    modal.DismissMenu();
    level->mouseDown(rightClick);
    EXPECT_EQ(model.Value(model.GetItem(13), 1), before);
    modal.ChooseMenuItem("Copy to all knobs");
    level->mouseDown(rightClick);
    // No pumping is needed: the holders store the value at once and announce it later.
    EXPECT_EQ(model.Value(model.GetItem(13), 1), 77);
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[0].items, juce::StringArray("Copy to all knobs"));
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
}

TEST_F(FieldRowTest, TabBarSelectsTheTabATabIsDroppedOn)
{
    const Item* knob = model.GetItem(12);
    auto shape = Row(knob, 3);
    auto* bar = dynamic_cast<FieldTabbedButtonBar*>(shape->GetWidget());
    juce::TabBarButton* first = bar->getTabButton(0);
    // The button's bounds are relative to the bar, which is also how the drop position is given.
    const juce::Point<int> onThird = bar->getTabButton(2)->getBounds().getCentre();

    using Details = juce::DragAndDropTarget::SourceDetails;
    // The drag's description decides: one named after another field is refused, though the source
    // button is the same.
    EXPECT_TRUE(bar->isInterestedInDragSource(Details("Shape", first, {})));
    EXPECT_FALSE(bar->isInterestedInDragSource(Details("Mode", first, {})));

    CaptureStdout out;
    bar->itemDropped(Details("Shape", first, onThird));
    EXPECT_EQ(bar->getCurrentTabIndex(), 2);
    EXPECT_EQ(out.Text(), "Receive drag from 0 to 2\n");
    // On an edge or outside every tab nothing changes.
    bar->itemDropped(Details("Shape", first, bar->getTabButton(0)->getBounds().getTopLeft()));
    bar->itemDropped(Details("Shape", first, {-5, -5}));
    EXPECT_EQ(bar->getCurrentTabIndex(), 2);
    // The drop selects the tab at once, but its value 30 reaches the store only when the bar's
    // change message is delivered.
    ASSERT_TRUE(PumpUntil([&] { return model.Value(knob, 3) == 30; }));
}

TEST(LayoutFieldRows, PlacesVisibleRowsInLinesOrColumns)
{
    struct Row
    {
        int width;
        int height;
        bool visible = true;
        bool tabBar = false;
    };
    struct Case
    {
        const char* name;
        std::vector<Row> rows;
        // -1 means no limit in that direction: the line cases limit the width, the column cases
        // the height.
        int x0, y0, maxWidth, maxHeight;
        // One entry per row, in the same order; the entry of a hidden row is a filler that is not
        // compared.
        std::vector<juce::Point<int>> positions;
        juce::Rectangle<int> covered;
    };
    // A row that ends exactly on the limit still fits: 224 + 224 = 448 stays in the line, and the
    // third row wraps back to x0. In the last case the bar lies at y 100, below the 100 high
    // columns, and the next rows start at 150. Their column may reach 150 + 150 = 300, so the
    // second one, which would end at 350, opens a new column at x 224.
    const Case cases[] = {
        {"lines", {{224, 50}, {224, 50}, {224, 50}}, 0, 0, 448, -1, {{0, 0}, {224, 0}, {0, 50}}, {0, 0, 448, 100}},
        {"lines from an offset",
         {{224, 50}, {224, 50}, {224, 50}},
         10,
         20,
         458,
         -1,
         {{10, 20}, {234, 20}, {10, 70}},
         {10, 20, 448, 100}},
        {"a break advances by the last row's height",
         {{224, 100}, {224, 50}, {224, 50}},
         0,
         0,
         448,
         -1,
         {{0, 0}, {224, 0}, {0, 50}},
         {0, 0, 448, 100}},
        {"hidden rows take no place",
         {{224, 50}, {224, 50, false}, {224, 50}},
         0,
         0,
         448,
         -1,
         {{0, 0}, {0, 0}, {224, 0}},
         {0, 0, 448, 50}},
        {"columns",
         {{224, 50}, {224, 50}, {224, 50}, {224, 50}},
         0,
         0,
         -1,
         150,
         {{0, 0}, {0, 50}, {0, 100}, {224, 0}},
         {0, 0, 448, 150}},
        {"columns start below a tab bar",
         {{770, 50, true, true}, {112, 150}, {112, 150}},
         0,
         0,
         -1,
         200,
         {{0, 0}, {0, 50}, {112, 50}},
         {0, 0, 770, 200}},
        // Below every column before it, and the rows after it in columns of the same height.
        {"a tab bar after columns",
         {{224, 100}, {224, 100}, {770, 50, true, true}, {224, 100}, {224, 100}},
         0,
         0,
         -1,
         150,
         {{0, 0}, {224, 0}, {0, 100}, {0, 150}, {224, 150}},
         {0, 0, 770, 250}},
    };

    EditorModel model;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Owns the rows; the layout function gets plain pointers, which stay valid when this
        // vector grows.
        std::vector<std::unique_ptr<FieldComponent>> owned;
        std::vector<FieldComponent*> rows;
        for (const Row& r : c.rows)
        {
            // Field 3 yields a real tab bar row, which the layout treats differently; a heading
            // row stands for the others.
            owned.push_back(r.tabBar ? std::make_unique<FieldComponent>(model.GetItem(12), model.GetField(3))
                                     : std::make_unique<FieldComponent>("row"));
            // Set after construction, which gives the row a size of its own.
            owned.back()->setSize(r.width, r.height);
            owned.back()->setVisible(r.visible);
            rows.push_back(owned.back().get());
        }
        // The call moves the rows and returns the area they cover, so it must come before the
        // positions are read.
        EXPECT_EQ(LayoutFieldRows(rows, c.x0, c.y0, c.maxWidth, c.maxHeight), c.covered);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (c.rows[i].visible)
            {
                EXPECT_EQ(rows[i]->getPosition(), c.positions[i]) << i;
            }
        }
    }
}
