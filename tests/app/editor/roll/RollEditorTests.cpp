// The step editors on screen (Xvfb): frame geometry, zoom, the grid's pointer and keyboard
// gestures, the tooltip, drag acceptance, the diagnostic dump, and edits reaching the value store
// and the device through the item field panel's binding.
#include "app/editor/FieldController.h"
#include "app/editor/ItemFieldPanel.h"
#include "app/editor/roll/StepEditors.h"
#include "tests/app/editor/roll/RollTestSupport.h"

#include <cstdlib>
#include <optional>
#include <set>

using namespace nrv;
using namespace nrv::test;

namespace
{
// Builds a synthetic mouse event for calling a handler directly. Both points are in the
// component's own coordinates, since it is passed as event component and originator alike. The
// last argument marks the event as dragged as soon as the position differs from the press point.
juce::MouseEvent Event(juce::Component& component, juce::Point<int> position, juce::Point<int> down,
                       juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                       int clicks = 1)
{
    // One time stamp serves for the event and for its press, so the press has no duration however
    // long the test takes to reach it.
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                            now, down.toFloat(), now, clicks, position != down);
}

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys kCtrlLeft(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
const juce::ModifierKeys kRight(juce::ModifierKeys::rightButtonModifier);

// Press, optional drag positions, release, all on one component.
void Gesture(juce::Component& component, juce::Point<int> down, std::vector<juce::Point<int>> drags,
             juce::ModifierKeys mods = kLeft)
{
    // The handlers are called directly, so no hit test takes place: the caller must pick a point
    // that lies on the part it means to press.
    component.mouseDown(Event(component, down, down, mods));
    juce::Point<int> last = down;
    for (const auto& point : drags)
    {
        // The press point stays the same for the whole gesture, so a handler that measures the
        // distance from the press sees the total movement and not the last step.
        component.mouseDrag(Event(component, point, down, mods));
        last = point;
    }
    // The release happens at the last drag position. With an empty drag list that is the press
    // point, which makes the gesture a plain click.
    component.mouseUp(Event(component, last, down, mods));
}

// The Desktop folder the platform layer names: $HOME/Desktop unless the user dirs say otherwise.
class DesktopFolder
{
public:
    // The flag chooses between two separate home folders, so a Desktop made by one instance cannot
    // turn up in the home of an instance that needs it to be missing.
    explicit DesktopFolder(bool create)
        : mHome(DataRoot().getChildFile(create ? "home" : "bare-home"))
    {
        mHome.createDirectory();
        if (create)
            mHome.getChildFile("Desktop").createDirectory();
        Keep("HOME", mHome.getFullPathName());
        // The config folder is redirected as well and is not created here, so settings in the real
        // user's config folder cannot name another Desktop through this variable.
        Keep("XDG_CONFIG_HOME", mHome.getChildFile("config").getFullPathName());
    }
    // Puts the environment back, because it belongs to the whole process and later tests would
    // otherwise run with a home inside the test data. A variable that was unset before is unset
    // again instead of being left empty.
    ~DesktopFolder()
    {
        for (const auto& [name, value] : mSaved)
        {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    juce::File File(const char* name) const { return mHome.getChildFile("Desktop").getChildFile(name); }

private:
    void Keep(const std::string& name, const juce::String& value)
    {
        // The pointer refers to the live environment, which setenv may change, so the old value is
        // copied into a string before the new one is written.
        const char* old = std::getenv(name.c_str());
        mSaved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.toRawUTF8(), 1);
    }

    juce::File mHome;
    // An empty optional means that the variable was not set, which is different from being set to
    // an empty string.
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

// The test framework builds a new fixture for each test, so notes and settings made on the
// sequencer in one test are not carried over in this member to the next.
class RollEditorScreen : public testing::Test
{
protected:
    // A piano roll with every step bound, sized as the item field panel lays it out.
    std::unique_ptr<QTPPianoRoll> MakePianoRoll()
    {
        auto editor = std::make_unique<QTPPianoRoll>(16);
        for (int step = 0; step < 16; ++step)
        {
            // Holders tie the editor's step to the fields of this item. As the tests below read
            // them, field 0 is the velocity, 2 the pitch and 3 the on flag, so the order of the
            // arguments matters.
            const Item* item = sequencer.MelodyStep(step);
            editor->SetStep(step, SequencerDevice::Holder(item, 0), SequencerDevice::Holder(item, 1),
                            SequencerDevice::Holder(item, 2), SequencerDevice::Holder(item, 3));
        }
        editor->SetLengthHolder(SequencerDevice::Associated(sequencer.Melody(), 0));
        // The bounds are set and the editor updated after all holders are in place, so the
        // returned roll is already laid out for the notes in the value store.
        editor->SetBounds(0, 0, 758, 400);
        editor->Update();
        return editor;
    }

    SequencerDevice sequencer;
};
} // namespace

// Checks the frame before and after it gets a size. The boundary lists hold one entry more than
// there are rows or steps, since they include the closing edge: 128 pitches give 129 and 64 steps
// give 65.
TEST_F(RollEditorScreen, FrameStartsWhereEachModelWantsIt)
{
    QTPPianoRoll piano(16);
    QTPDrumEditor drums(64);
    LMTPianoRoll phrase(16);
    EXPECT_EQ(piano.GetViewport().getViewPositionY(), 0);
    EXPECT_EQ(phrase.GetViewport().getViewPositionY(), 600);
    EXPECT_EQ(piano.GetLayout()->getBounds(), juce::Rectangle<int>(0, 0, 3000, 1600));
    EXPECT_EQ(drums.GetLayout()->getHeight(), 400);
    EXPECT_EQ(drums.GetGrid().GetCellCount(), 64 * 16);
    EXPECT_EQ(piano.GetRowBoundaries().size(), 129u);
    EXPECT_EQ(drums.GetStepBoundaries().size(), 65u);

    drums.SetBounds(8, 60, 750, 300);
    // The sizes follow from one another: 750 by 300 loses 10 each way for the viewport, the layout
    // is another 10 lower at 280, and the inner viewport is 50 narrower than 740, which gives 690.
    EXPECT_EQ(drums.GetViewport().getBounds(), juce::Rectangle<int>(0, 0, 740, 290));
    EXPECT_EQ(drums.GetLayout()->getHeight(), 280);
    EXPECT_EQ(drums.GetLayout()->GetInnerViewport().getWidth(), 690);
    EXPECT_EQ(drums.GetRowBoundaries().back(), 280);
}

// Once laid out, the roll shows the item's notes: centred when they fit, from the highest when
// they do not, middle C when there are none.
TEST_F(RollEditorScreen, OpensOnTheNotesOfItsItem)
{
    struct Case
    {
        std::vector<int> pitches;
        // Listed from the lowest to the highest pitch; the centring check relies on that order
        // when it takes front and back.
        std::vector<int> shown;
    };
    const Case cases[] = {{{}, {60}}, {{40, 43, 41}, {40, 41, 43}}, {{10, 120}, {120}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pitches.size());
        // Starts every case from a reloaded device, before its notes are written, so that the
        // notes of the previous case do not decide where the roll opens.
        sequencer.Reload();
        for (size_t step = 0; step < c.pitches.size(); ++step)
        {
            const Item* item = sequencer.MelodyStep(static_cast<int>(step));
            // The pitch goes into field 2 and the on flag into field 3 straight through the store,
            // with no editor open yet.
            Editor::GetInstance()->SetFieldValue(item, item->GetType()->GetFields()[2], c.pitches[step]);
            Editor::GetInstance()->SetFieldValue(item, item->GetType()->GetFields()[3], 1);
        }
        // The roll is made after the notes are stored, because the test is about the position it
        // opens at and not about how it follows later edits.
        const auto editor = MakePianoRoll();
        const auto& rows = editor->GetRowBoundaries();
        const juce::Rectangle<int> view = editor->GetViewport().getViewArea();
        for (const int pitch : c.shown)
        {
            // Rows run from pitch 127 at the top downwards, so a pitch lies between boundaries 127
            // - pitch and 128 - pitch. Pitch 60, for example, has its top edge at index 67 and its
            // bottom edge at 68.
            EXPECT_LE(view.getY(), rows[static_cast<size_t>(127 - pitch)]) << pitch;
            EXPECT_GE(view.getBottom(), rows[static_cast<size_t>(128 - pitch)]) << pitch;
        }
        // Centred: as much room above the notes as below.
        if (c.shown.size() > 1)
        {
            // The highest note is at the back of the list and gives the upper margin, the lowest
            // at the front gives the lower one. One pixel of difference is allowed because
            // positions are whole numbers.
            EXPECT_NEAR(rows[static_cast<size_t>(127 - c.shown.back())] - view.getY(),
                        view.getBottom() - rows[static_cast<size_t>(128 - c.shown.front())], 1);
        }
    }
}

TEST_F(RollEditorScreen, ZoomStopsAtItsLimits)
{
    auto editor = MakePianoRoll();
    // Reads the boundaries afresh on each call, since a zoom changes them.
    const auto rowHeight = [&] { return editor->GetRowBoundaries()[1] - editor->GetRowBoundaries()[0]; };
    int steps = 0;
    // A zoom returns false once it is refused. The cap of 100 keeps the loop from running for ever
    // if that refusal does not come; the height checks then fail instead.
    while (editor->ZoomVertically(1.1, 100) && steps < 100)
        ++steps;
    EXPECT_GT(steps, 0);
    EXPECT_LT(rowHeight(), 30);
    // Together with the line above this pins the limit: the height is still below 30, but one more
    // step would reach it. A row of 28 pixels would become 30.8.
    EXPECT_GE(rowHeight() * 1.1, 30);

    steps = 0;
    while (editor->ZoomVertically(0.9, 100) && steps < 100)
        ++steps;
    EXPECT_GT(steps, 0);
    // Zooming out can end for two reasons: the rows would shrink to 10 pixels or less, or the
    // whole layout would become lower than the viewport. Which comes first depends on the sizes,
    // so either is accepted.
    EXPECT_TRUE(rowHeight() * 0.9 <= 10 || editor->GetLayout()->getHeight() * 0.9 < editor->GetViewport().getHeight());
    EXPECT_GE(editor->GetLayout()->getHeight(), editor->GetViewport().getHeight());

    // 2950 pixels over 16 steps is 184 per step: one more zoom would pass 200.
    const auto colWidth = [&] { return editor->GetStepBoundaries()[1] - editor->GetStepBoundaries()[0]; };
    // The roll already opens near its widest: 184 * 1.1 is about 202, so the very first step is
    // refused.
    EXPECT_FALSE(editor->ZoomHorizontally(1.1, 300));
    steps = 0;
    while (editor->ZoomHorizontally(0.9, 300) && steps < 100)
        ++steps;
    EXPECT_GT(steps, 0);
    EXPECT_TRUE(colWidth() * 0.9 <= 10 || editor->GetLayout()->getWidth() * 0.9 < editor->GetViewport().getWidth());
}

TEST_F(RollEditorScreen, HorizontalBarScrollsTheGridAndKeepsTheKeyboard)
{
    auto editor = MakePianoRoll();
    // The bar belongs to the outer viewport but drives the inner one. The fraction is dropped, and
    // the outer view stays at 0, which keeps the note column from scrolling out of sight.
    editor->GetViewport().scrollBarMoved(&editor->GetViewport().getHorizontalScrollBar(), 250.4);
    EXPECT_EQ(editor->GetLayout()->GetInnerViewport().getViewPositionX(), 250);
    EXPECT_EQ(editor->GetViewport().getViewPositionX(), 0);
    EXPECT_EQ(editor->GetLayout()->GetNotes()->getX(), 0);
}

TEST_F(RollEditorScreen, RubberBandStartsBeyondTenPixels)
{
    auto editor = MakePianoRoll();
    QTPPianoRollGrid& grid = editor->GetGrid();
    // Notes on steps 1 and 2 at pitch 120 (row 7 from the top).
    grid.GetSteps().CreateNoteAt(1, 120);
    grid.GetSteps().CreateNoteAt(2, 120);
    // The notes were put straight into the step model, so the cells have to be laid out before a
    // rubber band can find them by position.
    grid.LayoutCells();
    const juce::Point<int> down(5, 40);
    grid.mouseDown(Event(grid, down, down));
    // Exactly ten pixels still count as a shaky click and leave the grid idle; the eleventh starts
    // the band.
    grid.mouseDrag(Event(grid, down + juce::Point<int>(10, 0), down));
    EXPECT_EQ(grid.GetState(), RollStepModel::kIdle);
    grid.mouseDrag(Event(grid, down + juce::Point<int>(11, 0), down));
    EXPECT_EQ(grid.GetState(), RollStepModel::kRubberBand);
    // Released far outside the grid: clamped, and both notes inside.
    grid.mouseUp(Event(grid, {5000, 300}, down));
    // The band reaches from the press at height 40 down to 300 and across to the right edge of the
    // grid, so it encloses the row of pitch 120 on both steps.
    EXPECT_EQ(grid.GetState(), RollStepModel::kSelection);
    EXPECT_EQ(grid.GetSelection(), (std::vector<int>{1, 2}));

    // A background click clears the selection.
    Gesture(grid, {5, 1500}, {});
    EXPECT_EQ(grid.GetState(), RollStepModel::kIdle);
    EXPECT_TRUE(grid.GetSelection().empty());
}

TEST_F(RollEditorScreen, CellGesturesSelectDeleteAndEdit)
{
    auto editor = MakePianoRoll();
    QTPPianoRollGrid& grid = editor->GetGrid();
    for (int step : {3, 4})
        grid.GetSteps().CreateNoteAt(step, 100);
    grid.LayoutCells();
    RollEditorCell& third = *grid.GetCell(3);
    RollEditorCell& fourth = *grid.GetCell(4);
    // Stops the test here if the cell has no size, because the points worked out from it below
    // would then be meaningless.
    ASSERT_GT(third.getWidth(), 0);
    // The drawn width covers the note itself, which can be narrower than its cell, so half of it
    // is sure to lie on the note and not in the empty part behind it.
    const juce::Point<int> middle(third.GetDrawnWidth() / 2, third.getHeight() / 2);

    Gesture(third, middle, {});
    // A plain click replaces the selection, while a click with Ctrl toggles one note. The three
    // gestures therefore lead from {3} to {3, 4} and then to {4}.
    EXPECT_EQ(grid.GetSelection(), (std::vector<int>{3}));
    Gesture(fourth, middle, {}, kCtrlLeft);
    EXPECT_EQ(grid.GetSelection(), (std::vector<int>{3, 4}));
    Gesture(third, middle, {}, kCtrlLeft);
    EXPECT_EQ(grid.GetSelection(), (std::vector<int>{4}));

    // Velocity: pressed in the top five pixels and dragged up.
    Gesture(fourth, {4, 2}, {{4, -30}});
    // The pull of 32 pixels ends at 127, the top of the MIDI range. The value is checked in the
    // step model and then in the store, since an edit has to arrive in both.
    EXPECT_EQ(grid.GetSteps().GetVelocity(4), 127);
    EXPECT_EQ(SequencerDevice::Value(sequencer.MelodyStep(4), 0), 127);
    ASSERT_NE(grid.GetTooltip(), nullptr);
    EXPECT_EQ(grid.GetTooltip()->GetText(), "Velocity: 127");

    // Length: the right edge of the 50 % note dragged to about two thirds of its step.
    const int edge = third.GetDrawnWidth();
    ASSERT_TRUE(third.IsOverLengthHandle(edge));
    Gesture(third, {edge, 8}, {{edge + 20, 8}});
    // The full width of the cell stands for a gate of 130, and the fraction is cut off. In a cell
    // 260 pixels wide, a release at 120 would give 120 * 130 / 260 = 60.
    EXPECT_EQ(grid.GetSteps().GetGate(3), static_cast<int>((edge + 20) * 130.0 / third.getWidth()));

    // Right click deletes the note.
    Gesture(third, middle, {}, kRight);
    EXPECT_FALSE(grid.GetSteps().IsOn(3));
    EXPECT_EQ(SequencerDevice::Value(sequencer.MelodyStep(3), 3), 0);
    // The cell of a deleted note lets the mouse through, so that the grid below gets the clicks
    // again.
    EXPECT_FALSE(third.hitTest(middle.x, middle.y));
}

TEST_F(RollEditorScreen, DoubleClickAndPaintCreateNotes)
{
    auto editor = MakePianoRoll();
    QTPPianoRollGrid& grid = editor->GetGrid();
    const auto& columns = grid.GetGeometry().columns;
    const auto& rows = grid.GetGeometry().rows;
    // Two pixels below the row's upper edge, so the point is inside the row and not on the line
    // between two rows.
    const int y = rows[127 - 72] + 2; // pitch 72
    const juce::Point<int> at(columns[6] + 5, y);
    grid.mouseDoubleClick(Event(grid, at, at, kLeft, 2));
    EXPECT_TRUE(grid.GetSteps().IsOn(6));
    EXPECT_EQ(grid.GetSteps().GetPitch(6), 72);

    // A second click held and dragged back paints steps 2 to 6 at the pitch of the press row.
    grid.mouseDown(Event(grid, at, at, kLeft, 2));
    // The pointer is also taken 200 pixels down, well past the press row, to show that painting
    // follows the steps but ignores the row under the pointer.
    grid.mouseDrag(Event(grid, {columns[2] + 5, y + 200}, at, kLeft, 2));
    grid.mouseUp(Event(grid, {columns[2] + 5, y + 200}, at, kLeft, 2));
    for (int step = 2; step <= 6; ++step)
    {
        EXPECT_TRUE(grid.GetSteps().IsOn(step)) << step;
        EXPECT_EQ(SequencerDevice::Value(sequencer.MelodyStep(step), 2), 72) << step;
    }
    // Painting ends at the column under the pointer and does not run on to the left.
    EXPECT_FALSE(grid.GetSteps().IsOn(1));
    EXPECT_EQ(grid.GetState(), RollStepModel::kIdle);
}

TEST_F(RollEditorScreen, KeysAreAllTakenAndActOnTheSelection)
{
    auto editor = MakePianoRoll();
    QTPPianoRollGrid& grid = editor->GetGrid();
    for (int step : {0, 1})
        grid.GetSteps().CreateNoteAt(step, 60);
    // Keys without a function also report that they were handled. In JUCE this stops the key from
    // travelling on to the parent components.
    EXPECT_TRUE(grid.keyPressed(juce::KeyPress('x')));
    EXPECT_TRUE(grid.keyPressed(juce::KeyPress(juce::KeyPress::F5Key)));
    EXPECT_TRUE(grid.keyPressed(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(grid.GetSelection(), (std::vector<int>{0, 1}));
    // Duplicating copies the selected block to the steps right after it, 0 and 1 to 2 and 3, and
    // moves the selection to the copies.
    EXPECT_TRUE(grid.keyPressed(juce::KeyPress('d', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(grid.GetSelection(), (std::vector<int>{2, 3}));
    // Deletes the selected copies; the originals on steps 0 and 1 stay because they are no longer
    // selected.
    EXPECT_TRUE(grid.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_FALSE(grid.GetSteps().IsOn(2));
    EXPECT_TRUE(grid.GetSteps().IsOn(0));
    EXPECT_EQ(grid.GetState(), RollStepModel::kIdle);
}

TEST_F(RollEditorScreen, TooltipPlacementAndItsSixHundredMilliseconds)
{
    auto editor = MakePianoRoll();
    QTPPianoRollGrid& grid = editor->GetGrid();
    grid.ShowTooltip("Velocity: 5", {100, 100}, 40);
    // The reference is kept across the later calls: showing a new text moves and refills the same
    // tooltip object, so its bounds and visibility can still be read here.
    RollEditorTooltip& tooltip = *grid.GetTooltip();
    EXPECT_EQ(tooltip.getBounds(), juce::Rectangle<int>(110, 100, 100, 20));
    EXPECT_TRUE(tooltip.isVisible());
    grid.ShowTooltip("Velocity: 6", {grid.getWidth() - 50, grid.getHeight() - 5}, 40);
    // Near the right and bottom edges the tooltip moves to the other side: its left edge goes 150
    // pixels left of the point, and its top to 21 pixels above the grid's bottom, which leaves one
    // pixel below its height of 20.
    EXPECT_EQ(tooltip.getBounds(), juce::Rectangle<int>(grid.getWidth() - 200, grid.getHeight() - 21, 100, 20));

    Pump(400);
    EXPECT_TRUE(tooltip.isVisible());
    // A new value restarts the time.
    grid.ShowTooltip("Velocity: 7", {100, 100}, 40);
    // By now 800 milliseconds have passed since the first wait began, more than the 600 a text
    // stays up. The tooltip is still visible because the third text started the time again.
    Pump(400);
    EXPECT_TRUE(tooltip.isVisible());
    // Waits for the hiding itself and not for a fixed time, so a slow machine does not make the
    // test fail by a few milliseconds.
    ASSERT_TRUE(PumpUntil([&] { return !tooltip.isVisible(); }));
}

TEST_F(RollEditorScreen, GridsTakeOnlyTheirOwnNoteDrags)
{
    QTPPianoRoll piano(16);
    QTPDrumEditor drums(16);
    LMTPianoRoll phrase(16);
    // The source component is null, so the grid has to decide by the description alone.
    const auto details = [](const juce::var& description)
    { return juce::DragAndDropTarget::SourceDetails(description, nullptr, {}); };
    EXPECT_TRUE(piano.GetGrid().isInterestedInDragSource(details("QTP_PIANOROLL_DND")));
    EXPECT_FALSE(piano.GetGrid().isInterestedInDragSource(details("LMT_PIANOROLL_DND")));
    EXPECT_FALSE(phrase.GetGrid().isInterestedInDragSource(details("QTP_PIANOROLL_DND")));
    EXPECT_TRUE(drums.GetGrid().isInterestedInDragSource(details("QTP_DRUMEDITOR_DND")));
    // The var made from this pointer below takes a counted reference, so the object is freed with
    // it and needs no delete. It stands for a drag whose description is an object and not a plain
    // string.
    auto* subItem = new juce::DynamicObject();
    subItem->setProperty("type", "SubItem");
    subItem->setProperty("value", "-1/Drums");
    EXPECT_FALSE(drums.GetGrid().isInterestedInDragSource(details(juce::var(subItem))));
}

TEST_F(RollEditorScreen, DumpGoesToTheDesktopOrNowhere)
{
    auto editor = MakePianoRoll();
    QTPPianoRollGrid& grid = editor->GetGrid();
    const juce::KeyPress dump('p', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
    {
        // The block ends the life of this folder, and so restores the environment, before the
        // second part sets up its own home.
        DesktopFolder desktop(true);
        EXPECT_TRUE(grid.keyPressed(dump));
        const juce::String text = desktop.File("RollEditorDump.txt").loadFileAsString();
        EXPECT_TRUE(text.startsWith("Dumping piano roll state - Format: (State, Pitch, Velo, Gate)\n"));
        // No note is made in this test, so the steps show the off state as a dot, followed by
        // pitch 60, velocity 100 and gate 50 in the order the heading names.
        EXPECT_TRUE(text.contains("| .  60 100  50 | "));
    }
    {
        LogLines log;
        DesktopFolder missing(false);
        // The key counts as handled even though nothing can be written. The missing Desktop is not
        // created on the way, and the failure appears once in the log.
        EXPECT_TRUE(grid.keyPressed(dump));
        EXPECT_FALSE(missing.File("RollEditorDump.txt").exists());
        EXPECT_FALSE(missing.File("RollEditorDump.txt").getParentDirectory().exists());
        EXPECT_EQ(log.Count("RollEditorDump.txt"), 1);
    }
}

// The item field panel's binding: every edit made in a step editor lands in the value store and,
// while the device is synchronised, is sent.
TEST_F(RollEditorScreen, EditsThroughTheBindingReachTheValueStoreAndTheDevice)
{
    ASSERT_NE(sequencer.protocol, nullptr);
    sequencer.device.SetConnected(true, sequencer.device.GetConnectedProductId());
    sequencer.device.SetSynchronised(true);
    // Declared ahead of the editors made in the loop, so it outlives the holders that keep its
    // address.
    FieldController controller;
    const auto holder = [&](const Item* item, int field)
    {
        return std::make_unique<FieldHolderBroadcaster>(item, item->GetType()->GetFields()[static_cast<size_t>(field)],
                                                        &controller);
    };

    InstallStepEditors();
    ASSERT_TRUE(GetStepEditorFactory());
    // A type the factory does not know gives a null binding instead of an editor. Types 1 to 3 are
    // the melody, drum and phrase editors bound below.
    EXPECT_EQ(GetStepEditorFactory()(4, 16), nullptr);
    for (int type = 1; type <= 3; ++type)
    {
        SCOPED_TRACE(type);
        std::unique_ptr<StepEditorBinding> binding = GetStepEditorFactory()(type, 16);
        ASSERT_NE(binding, nullptr);
        const Item* edited = nullptr;
        // A phrase note has no on flag here, so its velocity tells whether it sounds: a new note
        // shows 100 there, while the other two types show 1 in their flag.
        const int onField = type == 3 ? 0 : 3; // the on flag, or the note's velocity
        for (int step = 0; step < 16; ++step)
        {
            if (type == 1)
            {
                const Item* item = sequencer.MelodyStep(step);
                binding->SetStep(step, holder(item, 0), holder(item, 1), holder(item, 2), holder(item, 3));
                edited = sequencer.MelodyStep(5);
            }
            else if (type == 2)
            {
                for (int lane = 0; lane < 16; ++lane)
                {
                    const Item* item = sequencer.DrumStep(step, lane);
                    // Drum cells are numbered step by step with 16 lanes each, so step 5, lane 15
                    // becomes 5 * 16 + 15 = 95.
                    binding->SetStep(step * 16 + lane, holder(item, 0), holder(item, 1), holder(item, 2),
                                     holder(item, 3));
                }
                edited = sequencer.DrumStep(5, 15);
            }
            else
            {
                // The phrase editor has one tie for a whole step but eight voices below it, each
                // with a velocity and a pitch holder of its own.
                binding->SetTieHolder(step, holder(sequencer.PhraseStep(step), 0));
                for (int voice = 0; voice < 8; ++voice)
                    binding->SetNote(step, voice, holder(sequencer.PhraseNote(step, voice), 0),
                                     holder(sequencer.PhraseNote(step, voice), 1));
                edited = sequencer.PhraseNote(5, 0);
            }
        }
        // The tab's container owns the component, and the binding with it.
        juce::Component container;
        // From here the component owns the binding. The unique pointer takes the component, and
        // release gives up the binding without deleting it; if both pointers kept their object, it
        // would be deleted twice.
        container.addAndMakeVisible(binding->GetEditorComponent());
        std::unique_ptr<juce::Component> owner(&binding->GetEditorComponent());
        binding.release();
        auto& editor = dynamic_cast<RollEditor&>(*owner);
        editor.SetBounds(8, 100, 750, 400);
        editor.Update();
        RollEditorGrid& grid = *editor.GetLayout()->GetGrid();

        // A double click on step 6's column, on the bottom lane or at pitch 0.
        const auto& geometry = grid.GetGeometry();
        // The last row starts at boundary RowCount - 1. Column index 5 matches the items chosen
        // above: step 5 of the melody, lane 15 of drum step 5, or voice 0 of phrase step 5.
        const juce::Point<int> at(geometry.columns[5] + 3, geometry.rows[geometry.RowCount() - 1] + 2);
        // Forgets what was sent for the previous editor, so that the wait below can be satisfied
        // by this edit alone.
        sequencer.protocol->Clear();
        grid.mouseDoubleClick(Event(grid, at, at, kLeft, 2));
        EXPECT_EQ(SequencerDevice::Value(edited, onField), type == 3 ? 100 : 1);
        // Sending does not have to happen inside the click, so the message loop runs until
        // something arrives.
        ASSERT_TRUE(PumpUntil([&] { return !sequencer.protocol->Sends().empty(); }));
    }
    // Ends synchronisation before the controller and the fixture are taken down.
    sequencer.device.SetSynchronised(false);
}

// Each sequencer item of the shipped description gets its step editor below its rows, placed by
// the tab's layout, and an edit made in it is stored and sent.
TEST_F(RollEditorScreen, ItemFieldPanelShowsTheStepEditorOfEachSequencerItem)
{
    InstallStepEditors();
    sequencer.device.SetConnected(true, sequencer.device.GetConnectedProductId());
    sequencer.device.SetSynchronised(true);
    FieldController controller;
    ItemFieldPanel panel(&controller, true);
    panel.setSize(770, 700);
    for (const Item* item : {sequencer.Melody(), sequencer.Drums(), sequencer.Phrase()})
        AddItemTab(item, &panel, 0);
    panel.UpdateTabs(-1);
    ASSERT_EQ(panel.GetTabRecords().size(), 3u);

    // The items the click below should reach, in the order of the tabs: melody step 2, the bottom
    // lane of drum step 2, and the first voice of phrase step 2.
    const std::vector<const Item*> edited = {sequencer.MelodyStep(2), sequencer.DrumStep(2, 15),
                                             sequencer.PhraseNote(2, 0)};
    for (int tab = 0; tab < 3; ++tab)
    {
        SCOPED_TRACE(tab);
        // A tab's editor exists only once the tab has been shown, so each tab is selected and laid
        // out before its record is read.
        panel.setCurrentTabIndex(tab);
        panel.resized();
        auto* editor = dynamic_cast<RollEditor*>(panel.GetTabRecords()[static_cast<size_t>(tab)].editor);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getX(), 8);
        EXPECT_GT(editor->getY(), 8);
        EXPECT_EQ(editor->GetStepCount(), 16);
        RollEditorGrid& grid = *editor->GetLayout()->GetGrid();
        const auto& geometry = grid.GetGeometry();
        const juce::Point<int> at(geometry.columns[2] + 3, geometry.rows[geometry.RowCount() - 1] + 2);
        sequencer.protocol->Clear();
        grid.mouseDoubleClick(Event(grid, at, at, kLeft, 2));
        // The phrase tab is judged by the velocity in field 0, the others by the on flag in field
        // 3. Greater than zero fits both.
        EXPECT_GT(SequencerDevice::Value(edited[static_cast<size_t>(tab)], tab == 2 ? 0 : 3), 0);
        EXPECT_TRUE(PumpUntil([&] { return !sequencer.protocol->Sends().empty(); }));
    }
    sequencer.device.SetSynchronised(false);
}

TEST_F(RollEditorScreen, WheelScrollsAndZoomsByModifier)
{
    auto editor = MakePianoRoll();
    RollEditorViewport& outer = editor->GetViewport();
    juce::Viewport& inner = editor->GetLayout()->GetInnerViewport();
    // Starts away from the left edge, so that an unwanted sideways move would show and the later
    // move by 30 pixels is not cut off at 0.
    inner.setViewPosition(100, 0);
    juce::MouseWheelDetails wheel{};
    wheel.deltaX = 0.0f;
    // A negative vertical delta scrolls down in JUCE; with Ctrl it zooms out.
    wheel.deltaY = -0.5f;

    // A plain wheel scrolls vertically only.
    const double barStart = outer.getHorizontalScrollBar().getCurrentRangeStart();
    outer.mouseWheelMove(Event(outer, {100, 100}, {100, 100}, {}), wheel);
    EXPECT_GT(outer.getViewPositionY(), 0);
    EXPECT_EQ(inner.getViewPositionX(), 100);
    EXPECT_EQ(outer.getHorizontalScrollBar().getCurrentRangeStart(), barStart);

    // Shift with a purely vertical wheel moves the grid left by 30 pixels.
    outer.mouseWheelMove(Event(outer, {100, 100}, {100, 100}, juce::ModifierKeys::shiftModifier), wheel);
    EXPECT_EQ(inner.getViewPositionX(), 70);

    // Ctrl zooms the steps; over the note column it zooms the rows.
    const int columnWidth = editor->GetStepBoundaries()[1];
    outer.mouseWheelMove(Event(outer, {300, 100}, {300, 100}, juce::ModifierKeys::ctrlModifier), wheel);
    // The first boundary is 0, so boundary 1 is also the width of the first column and can be
    // compared directly. The same holds for the row height below.
    EXPECT_LT(editor->GetStepBoundaries()[1], columnWidth);
    juce::Component& notes = *editor->GetLayout()->GetNotes();
    const int rowHeight = editor->GetRowBoundaries()[1];
    // The direction is reversed to zoom in over the note column. The plain wheel goes first to
    // show that the rows keep their height without Ctrl.
    wheel.deltaY = 0.5f;
    notes.mouseWheelMove(Event(notes, {10, 300}, {10, 300}, {}), wheel);
    EXPECT_EQ(editor->GetRowBoundaries()[1], rowHeight);
    notes.mouseWheelMove(Event(notes, {10, 300}, {10, 300}, juce::ModifierKeys::ctrlModifier), wheel);
    EXPECT_GT(editor->GetRowBoundaries()[1], rowHeight);
}

TEST_F(RollEditorScreen, NoteColumnSelectsTheNotesOfItsRow)
{
    auto editor = MakePianoRoll();
    QTPPianoRollGrid& grid = editor->GetGrid();
    for (int step : {1, 5})
        grid.GetSteps().CreateNoteAt(step, 64);
    // A note in the neighbouring row, so that the first press can be seen to leave it out and the
    // drag to add it.
    grid.GetSteps().CreateNoteAt(7, 65);
    juce::Component& notes = *editor->GetLayout()->GetNotes();
    const auto& rows = editor->GetRowBoundaries();
    const juce::Point<int> row64(10, rows[127 - 64] + 3);
    // Hovering alone sets the highlighted row, without a button and without touching the
    // selection.
    notes.mouseMove(Event(notes, row64, row64, {}));
    EXPECT_EQ(editor->GetHoveredRow(), 127 - 64);
    notes.mouseDown(Event(notes, row64, row64));
    EXPECT_EQ(grid.GetSelection(), (std::vector<int>{1, 5}));
    EXPECT_EQ(grid.GetState(), RollStepModel::kSelection);
    // Dragging on to the next row adds its notes.
    const juce::Point<int> row65(10, rows[127 - 65] + 3);
    notes.mouseDrag(Event(notes, row65, row64));
    EXPECT_EQ(grid.GetSelection(), (std::vector<int>{1, 5, 7}));
    // A plain press on an empty row selects nothing.
    const juce::Point<int> row10(10, rows[127 - 10] + 3);
    notes.mouseDown(Event(notes, row10, row10));
    EXPECT_TRUE(grid.GetSelection().empty());
    EXPECT_EQ(grid.GetState(), RollStepModel::kIdle);
}

TEST_F(RollEditorScreen, ColumnsPaintWithoutAHoveredRowOutsideTheGrid)
{
    auto editor = MakePianoRoll();
    QTPDrumEditor drums(16);
    drums.SetBounds(0, 0, 758, 300);
    for (RollEditor* each : std::vector<RollEditor*>{editor.get(), &drums})
    {
        // The first and last values lie just outside the rows. Painting must treat them as no
        // hovered row and not use them as an index.
        for (int row : {-1, 0, each->GetRowCount() - 1, each->GetRowCount()})
        {
            each->SetHoveredRow(row);
            juce::Component& notes = *each->GetLayout()->GetNotes();
            // Taking a snapshot runs the component's paint code at once, without a window.
            const juce::Image image = notes.createComponentSnapshot(notes.getLocalBounds());
            EXPECT_TRUE(image.isValid());
        }
    }
    // The top key is white and the hovered C#8 key (pitch 121, row 6) is drawn blue over black.
    juce::Component& keys = *editor->GetLayout()->GetNotes();
    editor->SetHoveredRow(6);
    const juce::Image image = keys.createComponentSnapshot(keys.getLocalBounds());
    const auto& rows = editor->GetRowBoundaries();
    // The point is near the left end of the key and halfway down its row, clear of the lines at
    // its edges. Row 6 is pitch 127 - 6 = 121.
    const juce::Colour blackKey = image.getPixelAt(5, (rows[6] + rows[7]) / 2);
    EXPECT_GT(blackKey.getBlue(), blackKey.getRed());
    // The top row is pitch 127, a G, which is a white key; it is not the hovered row and so keeps
    // its plain colour.
    EXPECT_EQ(image.getPixelAt(40, 2), juce::Colours::white);
}

// The drum grid has 16 lanes to a step whatever the item's lane count: the pad's 4 lanes land on
// their own cells, and lanes past the sixteenth are left out with a warning.
TEST_F(RollEditorScreen, DrumItemsBindByTheGridsOwnCellIndex)
{
    InstallStepEditors();
    FieldController controller;
    // The panel shows its tab, which builds the tab's editor.
    const auto drumGrid = [](ItemFieldPanel& panel) -> QTPDrumEditorGrid&
    {
        // The returned grid belongs to the editor inside the panel, so the reference is good only
        // while the caller's panel lives.
        panel.UpdateTabs(-1);
        return dynamic_cast<QTPDrumEditor&>(*panel.GetTabRecords().front().editor).GetGrid();
    };

    ASSERT_TRUE(sequencer.device.SetDevice("TorranPad.json").wasOk());
    {
        // The panel and this reference point into the loaded description, so the block closes them
        // before another description is set.
        const Item& pads = sequencer.device.items.at("10");
        ItemFieldPanel panel(&controller, true);
        AddItemTab(&pads, &panel, 0);
        QTPDrumEditorGrid& grid = drumGrid(panel);
        QTPDrumSteps& steps = grid.GetSteps();
        EXPECT_TRUE(steps.IsBound(steps.CellIndex(1, 0)));
        EXPECT_TRUE(steps.IsBound(steps.CellIndex(15, 3)));
        // The pad has lanes 0 to 3. Lane 4 still has a cell, because the grid keeps 16 per step,
        // but nothing is bound to it.
        EXPECT_FALSE(steps.IsBound(steps.CellIndex(0, 4)));
        // Lane 0, step 1 writes the first lane's second step.
        ASSERT_TRUE(steps.CreateNoteAt(1, 0));
        // Items are nested the other way round from the cells: first the lane, then its step.
        const Item* second = pads.GetSubItems()[0]->GetSubItems()[1];
        EXPECT_EQ(Editor::GetInstance()->GetFieldValue(second, second->GetType()->GetFields()[3]), 1);
    }

    // The sequencer description with 17 lanes.
    const juce::File folder = kResourcesDir();
    juce::String text = folder.getChildFile("Stepra.json").loadFileAsString();
    text = text.replace(R"({"id": [0, 15, "#"], "name": "Lane #")", R"({"id": [0, 16, "#"], "name": "Lane #")");
    ASSERT_TRUE(folder.getChildFile("Wide.json").replaceWithText(text));
    // The layout file must carry the same base name as the description, so it is copied next to
    // it.
    ASSERT_TRUE(folder.getChildFile("Stepra.ui").copyFileTo(folder.getChildFile("Wide.ui")));
    ASSERT_TRUE(sequencer.device.SetDevice("Wide.json").wasOk());
    const Item& wide = sequencer.device.items.at("2");
    // Also guards the text replacement: if the searched text were not found, the description would
    // stay unchanged and have 16 lanes.
    ASSERT_EQ(wide.GetSubItems().size(), 17u);
    // Starts collecting before the panel builds its editor, since the warning is logged during
    // binding.
    LogLines log;
    ItemFieldPanel panel(&controller, true);
    AddItemTab(&wide, &panel, 0);
    QTPDrumSteps& steps = drumGrid(panel).GetSteps();
    EXPECT_TRUE(steps.IsBound(steps.CellIndex(0, 15)));
    // With 16 cells to a step, step 1 lane 0 has index 16, and so would lane 16 of step 0. Leaving
    // out the seventeenth lane keeps it from taking over this cell.
    EXPECT_TRUE(steps.IsBound(steps.CellIndex(1, 0)));
    // One warning for the whole item, not one for each step.
    EXPECT_EQ(log.Count("QTP Drum Editor shows 16 lanes"), 1);
    // Step 1 lane 0 is the first lane's, not the seventeenth lane's first step.
    ASSERT_TRUE(steps.CreateNoteAt(1, 0));
    const Item* laneZeroStepOne = wide.GetSubItems()[0]->GetSubItems()[1];
    const Item* lastLaneStepZero = wide.GetSubItems()[16]->GetSubItems()[0];
    EXPECT_EQ(SequencerDevice::Value(laneZeroStepOne, 3), 1);
    EXPECT_EQ(SequencerDevice::Value(lastLaneStepZero, 3), 0);
}

// A hit double-clicked on the pad's sequencer, bound as the item field panel binds it, puts velocity
// 100 into the step's velocity and gate 50 into its gate, and leaves every note of the step and of
// its lane a note.
TEST_F(RollEditorScreen, AHitOnThePadsSequencerSetsVelocityAndGateInTheirOwnFields)
{
    InstallStepEditors();
    FieldController controller;
    ASSERT_TRUE(sequencer.device.SetDevice("TorranPad.json").wasOk());
    const Item& pads = sequencer.device.items.at("10");
    ItemFieldPanel panel(&controller, true);
    AddItemTab(&pads, &panel, 0);
    panel.UpdateTabs(-1);
    auto& drums = dynamic_cast<QTPDrumEditor&>(*panel.GetTabRecords().front().editor);
    drums.SetBounds(0, 0, 758, 300);
    // Lays the grid out for the new size; the click position below is read from its geometry.
    drums.Update();

    // Lane 2 (the third row from the top), step 5.
    QTPDrumEditorGrid& grid = drums.GetGrid();
    const auto& geometry = grid.GetGeometry();
    const juce::Point<int> at(geometry.columns[5] + 4, geometry.rows[2] + 3);
    grid.mouseDoubleClick(Event(grid, at, at, kLeft, 2));

    const Item* lane = pads.GetSubItems()[2];
    const Item* step = lane->GetSubItems()[5];
    // Finds a field by its name and not by its index, since the point of the test is that values
    // reach the right field. An unknown name gives an empty optional, which equals no number and
    // so fails the check.
    const auto value = [](const Item* item, const char* name) -> std::optional<int>
    {
        for (const Field* field : item->GetType()->GetFields())
            if (field->GetName() == name)
                return Editor::GetInstance()->GetFieldValue(item, field);
        return std::nullopt;
    };
    EXPECT_EQ(value(step, "Step Velocity"), 100);
    EXPECT_EQ(value(step, "Step Gate"), 50);
    EXPECT_EQ(value(step, "Step State"), 1);
    for (const Item* item : {step, lane})
        for (const Field* field : item->GetType()->GetFields())
        {
            // Note fields of the step and of its lane must still have their defaults, which shows
            // that velocity or gate has not been written into a pitch.
            if (field->GetType() == FieldType::NOTE)
            {
                EXPECT_EQ(Editor::GetInstance()->GetFieldValue(item, field), field->GetDefaultValue())
                    << field->GetName();
            }
        }
}

// A sequencer item without steps still gets a working, empty editor.
TEST_F(RollEditorScreen, EditorsWithoutStepsTakeEveryGesture)
{
    QTPPianoRoll piano(0);
    LMTPianoRoll phrase(0);
    for (RollEditor* editor : std::vector<RollEditor*>{&piano, &phrase})
    {
        editor->SetBounds(0, 0, 758, 400);
        editor->Update();
        RollEditorGrid& grid = *editor->GetLayout()->GetGrid();
        // Without steps there is no column to find, and -1 says so. The gestures that follow must
        // cope with that value.
        EXPECT_EQ(grid.ColumnAt(100), -1);
        grid.mouseMove(Event(grid, {100, 100}, {100, 100}, {}));
        grid.mouseDoubleClick(Event(grid, {100, 100}, {100, 100}, kLeft, 2));
        Gesture(grid, {10, 10}, {{200, 300}});
        // Even a drag far beyond ten pixels leaves the grid idle when there are no steps.
        EXPECT_EQ(grid.GetState(), RollStepModel::kIdle);
        EXPECT_TRUE(grid.keyPressed(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0)));
        EXPECT_TRUE(grid.GetSelection().empty());
        EXPECT_TRUE(editor->createComponentSnapshot(editor->getLocalBounds()).isValid());
    }
}

// On screen: the editor in a window of its own, a real paint of every part.
TEST_F(RollEditorScreen, EditorsPaintInAWindow)
{
    auto piano = MakePianoRoll();
    piano->GetGrid().GetSteps().CreateNoteAt(0, 127);
    // Full gate on the first note, with a second note of the same pitch right behind it, is what
    // ties the two together. Pitch 127 puts both in the top row, inside the first view.
    piano->GetGrid().GetSteps().SetGate(0, 100);
    piano->GetGrid().GetSteps().CreateNoteAt(1, 127);
    piano->Update();
    piano->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    piano->setVisible(true);
    // Gives the window system time to create and show the window before the peer is checked.
    Pump(50);
    ASSERT_NE(piano->getPeer(), nullptr);
    // The first note, tied into the second, shows at the top left of the grid.
    const juce::Image shot = piano->createComponentSnapshot(piano->getLocalBounds());
    RollEditorCell& first = *piano->GetGrid().GetCell(0);
    // Pixels of the snapshot are counted from the editor's corner, so the point inside the cell is
    // converted to the editor's coordinates first.
    const juce::Point<int> inside = piano->getLocalPoint(&first, juce::Point<int>(3, first.getHeight() / 2));
    EXPECT_EQ(shot.getPixelAt(inside.x, inside.y).getRed(), RollEditorCell::VelocityColour(100).getRed());
    // The sequence length shades the steps from the length on.
    HolderPtr length = SequencerDevice::Associated(sequencer.Melody(), 0);
    // With a length of 1 just the first step is played, so shading starts at the second, whose
    // pixel must be darker than in the earlier picture.
    length->SetValue(1);
    piano->repaint();
    const juce::Image shaded = piano->createComponentSnapshot(piano->getLocalBounds());
    RollEditorCell& second = *piano->GetGrid().GetCell(1);
    const juce::Point<int> inSecond = piano->getLocalPoint(&second, juce::Point<int>(3, second.getHeight() / 2));
    EXPECT_LT(shaded.getPixelAt(inSecond.x, inSecond.y).getRed(), shot.getPixelAt(inSecond.x, inSecond.y).getRed());
    piano->removeFromDesktop();
}

// A note dragged by its body to another step and row, then dropped on its grid.
TEST_F(RollEditorScreen, NoteDraggedAndDroppedMovesByStepAndRow)
{
    auto editor = MakePianoRoll();
    QTPPianoRollGrid& grid = editor->GetGrid();
    grid.GetSteps().CreateNoteAt(2, 100);
    grid.LayoutCells();
    RollEditorCell& cell = *grid.GetCell(2);
    const auto& geometry = grid.GetGeometry();
    // Presses the body of the note: away from the top pixels, which would change the velocity, and
    // from the right edge, which would change the length.
    const juce::Point<int> press(8, cell.getHeight() / 2);
    // The step-5 column, three rows higher, in the cell's coordinates.
    const juce::Point<int> target =
        cell.getLocalPoint(&grid, juce::Point<int>(geometry.columns[5] + 8, geometry.rows[127 - 103] + 3));
    // The events are sent one by one instead of through the helper, because the state in the
    // middle of the drag is checked before the release.
    cell.mouseDown(Event(cell, press, press));
    // The first drag event decides the gesture: still over the note, so it moves.
    cell.mouseDrag(Event(cell, press + juce::Point<int>(3, 1), press));
    cell.mouseDrag(Event(cell, target, press));
    EXPECT_EQ(cell.GetMode(), RollEditorCell::kMoving);
    EXPECT_TRUE(grid.IsNoteDragActive());
    EXPECT_EQ(editor->GetHoveredStep(), 5);
    EXPECT_EQ(editor->GetHoveredRow(), 127 - 103);
    EXPECT_TRUE(grid.IsDropPositionValid());
    cell.mouseUp(Event(cell, target, press));
    // The drop is delivered by hand, here after the release; the next test sends them the other
    // way round, so the grid has to accept both orders.
    grid.itemDropped({juce::var(QTPPianoRollGrid::kDragDescription), &cell, {}});
    EXPECT_FALSE(grid.GetSteps().IsOn(2));
    EXPECT_TRUE(grid.GetSteps().IsOn(5));
    // The pitch moves along with the step: three rows up from 100 is 103, and it is stored in the
    // item of the new step.
    EXPECT_EQ(SequencerDevice::Value(sequencer.MelodyStep(5), 2), 103);
    // The dragged note was not selected and stays so.
    EXPECT_FALSE(grid.GetSteps().IsSelected(5));
}

// The red preview shows exactly the notes that the drop then removes.
TEST_F(RollEditorScreen, KeyboardRollPreviewAndDropAgree)
{
    LMTPianoRoll phrase(16);
    for (int step = 0; step < 16; ++step)
        for (int voice = 0; voice < 8; ++voice)
            phrase.SetNote(step, voice, SequencerDevice::Holder(sequencer.PhraseNote(step, voice), 0),
                           SequencerDevice::Holder(sequencer.PhraseNote(step, voice), 1));
    phrase.SetBounds(0, 0, 758, 400);
    LMTPianoRollGrid& grid = phrase.GetGrid();
    LMTPianoRollSteps& steps = grid.GetSteps();
    // Fills all eight voices of step 4 with pitches 60 to 67, so that one more note has to push
    // another out.
    for (int pitch = 60; pitch < 68; ++pitch)
        steps.AddNote(4, pitch);
    steps.AddNote(1, 70);
    grid.LayoutCells();

    RollEditorCell& cell = *grid.CellAt(1, 0);
    const auto& geometry = grid.GetGeometry();
    const juce::Point<int> press(6, cell.getHeight() / 2);
    // The target keeps pitch 70 and changes the step from 1 to 4, which makes the full step the
    // one obstacle.
    const juce::Point<int> target =
        cell.getLocalPoint(&grid, juce::Point<int>(geometry.columns[4] + 6, geometry.rows[127 - 70] + 3));
    cell.mouseDown(Event(cell, press, press));
    // The first drag event decides the gesture: still over the note, so it moves.
    cell.mouseDrag(Event(cell, press + juce::Point<int>(3, 1), press));
    cell.mouseDrag(Event(cell, target, press));
    ASSERT_TRUE(grid.IsNoteDragActive());
    // Painting shows the preview: the lowest pitch of the full step turns red.
    (void)grid.createComponentSnapshot(grid.getLocalBounds());
    // Collects the marks left by the painting above, by pitch, so that the preview can be compared
    // with the result of the drop.
    std::vector<int> red;
    for (int voice = 0; voice < 8; ++voice)
        if (steps.IsMarkedForEviction(grid.CellIndex(4, voice)))
            red.push_back(steps.GetPitch(grid.CellIndex(4, voice)));
    EXPECT_EQ(red, (std::vector<int>{60}));
    EXPECT_EQ(dynamic_cast<RollEditorCell&>(*grid.CellAt(4, 0)).GetColour(), juce::Colour(255, 0, 0));

    grid.itemDropped({juce::var(LMTPianoRollGrid::kDragDescription), &cell, {}});
    cell.mouseUp(Event(cell, target, press));
    // A multiset ignores which voice holds which pitch, yet would still show a pitch that appears
    // twice.
    std::multiset<int> pitches;
    for (int voice = 0; voice < 8; ++voice)
        if (steps.IsOn(grid.CellIndex(4, voice)))
            pitches.insert(steps.GetPitch(grid.CellIndex(4, voice)));
    // Pitch 60, the one shown in red, is gone and 70 has its place, so the step again has exactly
    // eight notes.
    EXPECT_EQ(pitches, (std::multiset<int>{61, 62, 63, 64, 65, 66, 67, 70}));
    EXPECT_FALSE(steps.IsOn(grid.CellIndex(1, 0)));
    // The mark must not outlive the drop, or the note now in this voice would still be shown as
    // about to go.
    EXPECT_FALSE(steps.IsMarkedForEviction(grid.CellIndex(4, 0)));
}
