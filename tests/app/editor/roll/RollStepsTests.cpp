// The step data rules of the three step editors, over the shipped sequencer description's value
// store, without any window.
#include "tests/app/editor/roll/RollTestSupport.h"

#include <algorithm>
#include <set>

using namespace nrv;
using namespace nrv::test;

namespace
{
// 16 steps of 100 pixels; notes are 128 pixels wide and start one pixel into their step.
const RollGeometry kSixteenSteps = RollGeometry::Make(16, 128, 1600, 1600);
// The drum grid has the same 100-pixel columns, but 16 lanes of 25 pixels each (400 / 16), so the
// pixel values in the drum tests can be worked out from these two numbers.
const RollGeometry kDrumGrid = RollGeometry::Make(16, 16, 1600, 400);

// Sets up one sounding note through the model's own setters, so each value also lands in the bound
// value store. Every field is written because a step keeps pitch, velocity and gate even while it
// is off.
void Note(QTPPianoRollSteps& steps, int step, int pitch, int velocity, int gate)
{
    steps.SetPitch(step, pitch);
    steps.SetVelocity(step, velocity);
    steps.SetGate(step, gate);
    steps.SetOn(step, true);
}

// Collects the pitches of the voices that are on in one step. A multiset ignores which voice holds
// which note, as deletes and drops may reorder voices, yet still shows a pitch that ends up in the
// step twice.
std::multiset<int> PitchesOf(const LMTPianoRollSteps& steps, int step)
{
    std::multiset<int> pitches;
    for (int voice = 0; voice < LMTPianoRollSteps::kVoices; ++voice)
        if (steps.IsOn(steps.CellIndex(step, voice)))
            pitches.insert(steps.GetPitch(steps.CellIndex(step, voice)));
    return pitches;
}

// Each test gets a new fixture, and the SequencerDevice constructor reloads the description, so no
// test sees values written by another one.
class RollStepsTest : public testing::Test
{
protected:
    SequencerDevice sequencer;
};
} // namespace

TEST(RollGeometryRules, BoundariesRowsAndColumnsIncludingAGridWithoutSteps)
{
    // Boundaries are whole pixels with one entry more than there are cells: 100 pixels over 3
    // steps gives 0, 33, 66 and 100, so the last column takes up the rounding remainder.
    const RollGeometry grid = RollGeometry::Make(3, 4, 100, 40);
    EXPECT_EQ(grid.columns, (std::vector<int>{0, 33, 66, 100}));
    EXPECT_EQ(grid.rows, (std::vector<int>{0, 10, 20, 30, 40}));
    // Columns clamp to the first and last step, while rows do not: a position outside the grid
    // gives 4 (one past the top row) or -1, so callers can tell that the pointer left the pitch
    // range.
    EXPECT_EQ(grid.ColumnAt(-5), 0);
    EXPECT_EQ(grid.ColumnAt(34), 1);
    EXPECT_EQ(grid.ColumnAt(500), 2);
    EXPECT_EQ(grid.RowAt(-1), 4); // above the top
    EXPECT_EQ(grid.RowAt(5), 3);  // top row, counted from the bottom
    EXPECT_EQ(grid.RowAt(41), -1);

    // With zero steps there is no column to clamp to, so ColumnAt gives -1. The calls below feed
    // that -1 and other cells that do not exist into the model, which must ignore them and report
    // nothing done.
    const RollGeometry empty = RollGeometry::Make(0, 128, 690, 1600);
    EXPECT_EQ(empty.ColumnAt(10), -1);
    EXPECT_EQ(empty.CellWidth(0), 0);
    QTPPianoRollSteps none(0);
    int lastEnd = 0;
    EXPECT_FALSE(none.CreateNoteAt(empty.ColumnAt(10), 60));
    EXPECT_EQ(none.DragLength(0, 10, lastEnd, empty), 0);
    none.PaintNotes(-1, -1, 60);
    none.SelectAll();
    EXPECT_TRUE(none.GetSelection().empty());
}

// The right-edge drag of the note on step 4 (pitch 60, velocity 90, gate 50), from its own step.
TEST_F(RollStepsTest, PianoRollLengthDragAcrossSteps)
{
    struct Case
    {
        const char* what;
        int pointerX;
        bool slideOnStep5;
        int gates[3]; // steps 4, 5, 6
        bool step6On;
    };
    // Step 4 begins at x = 400 and step 6 at 600. Pointer 690 is 90 pixels into step 6, so steps 4
    // and 5 are filled to 100 and step 6 gets gate 90. Pointer 650 is only 50 pixels in, so the
    // note ends with a full step 5 and step 6 keeps its default gate of 50.
    const Case cases[] = {
        {"two thirds into step 6 takes it", 690, false, {100, 100, 90}, true},
        {"halfway into step 6 stops at 5", 650, false, {100, 100, 50}, false},
        {"a full gate on a sliding step", 650, true, {100, 101, 50}, false},
        {"never below 10", 405, false, {10, 50, 50}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // All cases share one device, so the values written by the previous drag must go first.
        // The model is created and bound after the reload, which means its holders are made from
        // the items as they are now.
        sequencer.Reload();
        QTPPianoRollSteps steps(16);
        sequencer.BindMelody(steps);
        Note(steps, 4, 60, 90, 50);
        steps.SetSlide(5, c.slideOnStep5);
        // lastEnd is both input and output: it starts as the note's own step, and DragLength moves
        // it to the last step the note reaches. The next call of the same drag needs it to know
        // which steps may be given back.
        int lastEnd = 4;
        steps.DragLength(4, c.pointerX, lastEnd, kSixteenSteps);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(steps.GetGate(4 + i), c.gates[i]) << "step " << 4 + i;
        EXPECT_EQ(steps.IsOn(6), c.step6On);
        // A step taken by the drag copies pitch and velocity from step 4, which is what makes it a
        // continuation of that note. Steps the drag did not take are off and have nothing to
        // compare.
        for (int step = 5; step <= 6; ++step)
        {
            if (!steps.IsOn(step))
                continue;
            EXPECT_EQ(steps.GetPitch(step), 60);
            EXPECT_EQ(steps.GetVelocity(step), 90);
        }
        // Every write went to the value store.
        EXPECT_EQ(SequencerDevice::Value(sequencer.MelodyStep(4), 1), c.gates[0]);
    }
}

TEST_F(RollStepsTest, PianoRollShrinkGivesBackOnlyContinuingSteps)
{
    QTPPianoRollSteps steps(16);
    sequencer.BindMelody(steps);
    Note(steps, 4, 60, 90, 50);
    int lastEnd = 4;
    steps.DragLength(4, 690, lastEnd, kSixteenSteps);
    ASSERT_EQ(lastEnd, 6);
    // Step 5 now plays another velocity: it no longer continues step 4.
    steps.SetVelocity(5, 70);
    // Step 6 still matches step 5, so it counts as a continuation of step 5 and is given back. The
    // walk back then halts at step 5, which differs from step 4 in velocity (70 against 90).
    steps.SetVelocity(6, 70);
    steps.DragLength(4, 450, lastEnd, kSixteenSteps);
    EXPECT_FALSE(steps.IsOn(6));
    EXPECT_TRUE(steps.IsOn(5));
    EXPECT_EQ(lastEnd, 5);
    EXPECT_TRUE(steps.IsOn(4));
    // Pointer 450 lies in the middle of step 4, but the shrink stopped at step 5, so step 4 keeps
    // its full gate of 100 instead of being cut to about 50.
    EXPECT_EQ(steps.GetGate(4), 100);
}

TEST_F(RollStepsTest, PianoRollDuplicateAndSlide)
{
    QTPPianoRollSteps steps(16);
    sequencer.BindMelody(steps);
    for (int step : {3, 4, 5, 14, 15})
        Note(steps, step, 60 + step, 80, 100);

    // The second argument tells whether the note joins the current selection: false starts a new
    // selection with this note, true adds it or takes it out again.
    steps.ToggleSelection(3, false);
    steps.ToggleSelection(4, true);
    steps.ToggleSelection(5, true);
    steps.DuplicateSelection();
    // The selection covers three steps, 3 to 5, so each copy lands three steps later: step 3 with
    // pitch 63 goes to step 6, and step 5 with pitch 65 goes to step 8. The copies become the new
    // selection, so repeated calls go on along the sequence.
    EXPECT_EQ(steps.GetSelection(), (std::vector<int>{6, 7, 8}));
    for (int step = 6; step <= 8; ++step)
    {
        EXPECT_TRUE(steps.IsOn(step));
        EXPECT_EQ(steps.GetPitch(step), 60 + step - 3);
        EXPECT_TRUE(steps.IsSelected(step));
        EXPECT_FALSE(steps.IsSelected(step - 3));
    }

    // At the end of the sequence nothing is copied and the selection stays.
    steps.ToggleSelection(14, false);
    steps.ToggleSelection(15, true);
    // Copies of steps 14 and 15 would belong on steps 16 and 17. Step 0 is switched off first so
    // that a copy wrapping round to the start would show up as a note there.
    steps.SetOn(0, false);
    steps.DuplicateSelection();
    EXPECT_EQ(steps.GetSelection(), (std::vector<int>{14, 15}));
    EXPECT_TRUE(steps.IsSelected(14));
    EXPECT_FALSE(steps.IsOn(0));

    // Slide on a tie writes 101 and back 100; a shorter note only keeps the flag.
    steps.ClearSelection();
    steps.SetState(RollStepModel::kIdle);
    steps.ToggleSlide(14);
    EXPECT_EQ(steps.GetGate(14), 101);
    steps.ToggleSlide(14);
    EXPECT_EQ(steps.GetGate(14), 100);
    steps.SetGate(13, 60);
    steps.ToggleSlide(13);
    EXPECT_EQ(steps.GetGate(13), 60);
    EXPECT_TRUE(steps.GetSlide(13));
}

TEST_F(RollStepsTest, PianoRollDropsRefusedOutsideAndCopiedWithAlt)
{
    QTPPianoRollSteps steps(16);
    sequencer.BindMelody(steps);
    Note(steps, 2, 120, 80, 50);
    Note(steps, 3, 100, 81, 60);
    steps.SelectAll();
    // The arguments are the pitch shift and then the step shift, and one note out of range refuses
    // the whole drop: 120 + 8 = 128, 3 + 13 = 16, and 100 - 101 = -1.
    EXPECT_FALSE(steps.IsDropValid(8, 0));  // 128 does not exist
    EXPECT_FALSE(steps.IsDropValid(0, 13)); // step 16 does not exist
    EXPECT_FALSE(steps.IsDropValid(-101, 0));
    steps.Drop(8, 0, false);
    EXPECT_EQ(steps.GetPitch(2), 120);

    // Pitch goes down 10 and the step up 4 with the copy flag set, so 120 on step 2 becomes 110 on
    // step 6 and 100 on step 3 becomes 90 on step 7. Velocity and gate travel along.
    steps.Drop(-10, 4, true);
    EXPECT_TRUE(steps.IsOn(2));
    EXPECT_TRUE(steps.IsOn(3));
    EXPECT_EQ(steps.GetPitch(6), 110);
    EXPECT_EQ(steps.GetVelocity(7), 81);
    EXPECT_EQ(steps.GetGate(7), 60);
    EXPECT_EQ(steps.GetSelection(), (std::vector<int>{6, 7}));
    EXPECT_FALSE(steps.IsSelected(2));

    // A move onto the steps it leaves keeps both notes.
    steps.Drop(0, -1, false);
    EXPECT_FALSE(steps.IsOn(7));
    EXPECT_EQ(steps.GetPitch(5), 110);
    EXPECT_EQ(steps.GetPitch(6), 90);
}

TEST_F(RollStepsTest, VelocityDragOverTheSelectionStaysWithinRange)
{
    QTPPianoRollSteps steps(16);
    sequencer.BindMelody(steps);
    for (int step : {1, 3, 5})
        Note(steps, step, 60, 100, 50);
    steps.ToggleSelection(1, false);
    steps.ToggleSelection(3, true);
    // The change applies to each selected note and is clamped to 1..127: 100 + 200 gives 127 on
    // steps 1 and 3, and 127 - 300 then gives 1. Step 5 is not selected and keeps 100.
    EXPECT_EQ(steps.DragVelocity(1, 200), 127);
    EXPECT_EQ(steps.GetVelocity(3), 127);
    EXPECT_EQ(steps.GetVelocity(5), 100);
    EXPECT_EQ(steps.DragVelocity(3, -300), 1);
    EXPECT_EQ(SequencerDevice::Value(sequencer.MelodyStep(1), 0), 1);

    // A drag on a note outside the selection drops the selection and changes that note alone.
    EXPECT_EQ(steps.DragVelocity(5, -20), 80);
    EXPECT_TRUE(steps.GetSelection().empty());
    EXPECT_EQ(steps.GetVelocity(1), 1);
}

TEST_F(RollStepsTest, RightClickDeletesOneNoteAndKeepsTheRestOfTheSelection)
{
    QTPPianoRollSteps steps(16);
    sequencer.BindMelody(steps);
    for (int step : {1, 2, 3})
        Note(steps, step, 60, 100, 50);
    steps.ToggleSelection(1, false);
    steps.ToggleSelection(2, true);
    steps.DeleteNote(2, true);
    EXPECT_FALSE(steps.IsOn(2));
    EXPECT_EQ(steps.GetState(), RollStepModel::kSelection);
    // The deleted note is no longer listed, so a later drop cannot bring it back.
    EXPECT_EQ(steps.GetSelection(), (std::vector<int>{1}));
    // The move takes step 1 to step 6. If step 2 were still listed, its note would turn up on step
    // 7.
    steps.Drop(0, 5, false);
    EXPECT_FALSE(steps.IsOn(7));
    EXPECT_TRUE(steps.IsOn(6));

    // An unselected note clicked while a selection exists clears it first.
    steps.DeleteNote(3, true);
    EXPECT_TRUE(steps.GetSelection().empty());
    EXPECT_EQ(steps.GetState(), RollStepModel::kIdle);

    // Ctrl-clicking the only selected note leaves an empty selection in the selection state.
    steps.ToggleSelection(6, false);
    steps.ToggleSelection(6, true);
    EXPECT_TRUE(steps.GetSelection().empty());
    EXPECT_EQ(steps.GetState(), RollStepModel::kSelection);
}

TEST_F(RollStepsTest, DrumShiftDragIsClampedAndShowsTheWrapIndicators)
{
    // Drum shift runs from 0 to 100 with 50 as the default, on the step itself. Below 50 the note
    // starts early, which on step 0 means before the sequence start, so the start indicator shows.
    QTPDrumSteps steps(16);
    sequencer.BindDrums(steps);
    ASSERT_TRUE(steps.CreateNoteAt(0, 3));
    const int first = steps.CellIndex(0, 3);
    EXPECT_EQ(SequencerDevice::Value(sequencer.DrumStep(0, 3), 3), 1);

    struct Case
    {
        int delta;
        int shift;
        bool startShown;
    };
    // The cases build on each other, so their order matters: 50 - 10 = 40, 40 + 300 is clamped to
    // 100, 100 - 500 to 0, and 0 + 50 = 50.
    for (const Case& c : {Case{-10, 40, true}, Case{300, 100, false}, Case{-500, 0, true}, Case{50, 50, false}})
    {
        SCOPED_TRACE(c.delta);
        EXPECT_EQ(steps.DragShift(first, c.delta), c.shift);
        EXPECT_EQ(SequencerDevice::Value(sequencer.DrumStep(0, 3), 2), c.shift);
        const auto indicators = steps.WrapIndicators(first, kDrumGrid);
        ASSERT_FALSE(indicators.empty());
        EXPECT_TRUE(indicators[0].start);
        EXPECT_EQ(indicators[0].visible, c.startShown);
    }

    // Shift 40 of a 50-pixel note: 10 % of it, ending at the sequence end.
    steps.DragShift(first, -10);
    auto start = steps.WrapIndicators(first, kDrumGrid)[0];
    // The 5 pixels that start early are drawn at the end of the sequence, 1600 - 5 = 1595. Lane 3
    // begins at y = 3 * 25 = 75, and the note is drawn one pixel below that, 24 high.
    EXPECT_EQ(start.bounds, juce::Rectangle<int>(1595, 76, 5, 24));
    HolderPtr length = SequencerDevice::Associated(sequencer.Drums(), 0);
    // The length is written through a separate holder on the same field, and the model picks it up
    // from the value store. With 8 steps the sequence ends at x = 800, so the indicator moves to
    // 795.
    length->SetValue(8);
    start = steps.WrapIndicators(first, kDrumGrid)[0];
    EXPECT_EQ(start.bounds, juce::Rectangle<int>(795, 76, 5, 24));

    // The last played step (step 7 of 8) with shift 70 and gate 90 runs over the end.
    ASSERT_TRUE(steps.CreateNoteAt(7, 0));
    const int last = steps.CellIndex(7, 0);
    // Shift counts in percent of the note's width: 70 is 20 above the middle, and 20 % of 90
    // pixels is 18. The note covers 18 to 108 of its 100-pixel step, so 8 pixels wrap round to x =
    // 0.
    steps.SetShift(last, 70);
    steps.SetGate(last, 90);
    const auto end = steps.WrapIndicators(last, kDrumGrid);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_FALSE(end[0].start);
    EXPECT_TRUE(end[0].visible);
    EXPECT_EQ(end[0].bounds, juce::Rectangle<int>(0, 1, 8, 24));
}

TEST_F(RollStepsTest, DrumLengthDragNeedsThreeQuartersOfTheNextStep)
{
    QTPDrumSteps steps(16);
    sequencer.BindDrums(steps);
    ASSERT_TRUE(steps.CreateNoteAt(2, 0));
    const int cell = steps.CellIndex(2, 0);
    int lastEnd = cell;
    // Step 3 covers x = 300 to 400, so three quarters of it is at 375: pointer 370 leaves it alone
    // and 380 takes it with gate 380 - 300 = 80. A drum gate stops at 99, not at 100 as in the
    // piano roll.
    steps.DragLength(cell, 370, lastEnd, kDrumGrid);
    EXPECT_FALSE(steps.IsOn(steps.CellIndex(3, 0)));
    EXPECT_EQ(steps.GetGate(cell), 99);
    steps.DragLength(cell, 380, lastEnd, kDrumGrid);
    EXPECT_EQ(lastEnd, steps.CellIndex(3, 0));
    EXPECT_TRUE(steps.IsOn(lastEnd));
    EXPECT_EQ(steps.GetGate(cell), 99);
    EXPECT_EQ(steps.GetGate(lastEnd), 80);
    // Back again: the continued cell is given up.
    steps.DragLength(cell, 220, lastEnd, kDrumGrid);
    EXPECT_FALSE(steps.IsOn(steps.CellIndex(3, 0)));
    EXPECT_EQ(lastEnd, cell);
}

TEST_F(RollStepsTest, DrumDuplicateAndLaneLimitedDrops)
{
    QTPDrumSteps steps(16);
    sequencer.BindDrums(steps);
    steps.CreateNoteAt(2, 0);
    steps.CreateNoteAt(3, 15);
    steps.SelectAll();
    steps.DuplicateSelection();
    // Cells are numbered step by step with 16 lanes each, and the selection spans two steps, so
    // every copy lies 2 * 16 = 32 cells further on.
    EXPECT_EQ(steps.GetSelection(), (std::vector<int>{steps.CellIndex(2, 0) + 32, steps.CellIndex(3, 15) + 32}));
    EXPECT_TRUE(steps.IsOn(steps.CellIndex(4, 0)));
    EXPECT_TRUE(steps.IsOn(steps.CellIndex(5, 15)));
    // The first argument is the lane shift. With notes in lanes 0 and 15, a shift of one lane
    // either way pushes one of them off the grid, so only moves in time are accepted. Ten steps
    // on, steps 4 and 5 become 14 and 15, the last two.
    EXPECT_FALSE(steps.IsDropValid(-1, 0));
    EXPECT_FALSE(steps.IsDropValid(1, 0));
    EXPECT_TRUE(steps.IsDropValid(0, 10));
    steps.Drop(0, 10, false);
    EXPECT_FALSE(steps.IsOn(steps.CellIndex(4, 0)));
    EXPECT_TRUE(steps.IsOn(steps.CellIndex(14, 0)));
    EXPECT_TRUE(steps.IsOn(steps.CellIndex(15, 15)));
}

TEST_F(RollStepsTest, KeyboardRollDeletePacksTheVoices)
{
    LMTPianoRollSteps steps(16);
    sequencer.BindPhrase(steps);
    for (int pitch : {60, 62, 64, 65, 67})
        ASSERT_TRUE(steps.AddNote(2, pitch));
    EXPECT_FALSE(steps.AddNote(2, 62)); // already there
    // The last sounding voice fills the gap: voice 4 with pitch 67 moves into voice 1, so the used
    // voices stay contiguous from 0. Cell indices of a step are therefore not stable across a
    // delete.
    steps.DeleteNote(steps.CellIndex(2, 1), true);
    for (int voice = 0; voice < 4; ++voice)
        EXPECT_TRUE(steps.IsOn(steps.CellIndex(2, voice))) << voice;
    EXPECT_EQ(steps.GetPitch(steps.CellIndex(2, 1)), 67);
    // The freed voice reads velocity 0 and pitch 127 in the value store.
    EXPECT_FALSE(steps.IsOn(steps.CellIndex(2, 4)));
    EXPECT_EQ(SequencerDevice::Value(sequencer.PhraseNote(2, 4), 0), 0);
    EXPECT_EQ(SequencerDevice::Value(sequencer.PhraseNote(2, 4), 1), 127);

    // A selected note moved by the packing stays selected.
    steps.ToggleSelection(steps.CellIndex(2, 3), false);
    // Voice 0 is freed and the selected 65 moves there from voice 3, so the selection has to
    // follow the note to its new cell instead of keeping the old index.
    steps.DeleteNote(steps.CellIndex(2, 0), false);
    EXPECT_EQ(steps.GetSelection(), (std::vector<int>{steps.CellIndex(2, 0)}));
    EXPECT_EQ(steps.GetPitch(steps.CellIndex(2, 0)), 65);
    EXPECT_TRUE(steps.IsSelected(steps.CellIndex(2, 0)));

    // Turned on again, a note gets back its last velocity.
    steps.SetVelocity(steps.CellIndex(2, 1), 77);
    // A note of this roll has no on field of its own, and off is stored as velocity 0. The store
    // has lost the 77 by then, so the model itself must remember it.
    steps.SetOn(steps.CellIndex(2, 1), false);
    steps.SetOn(steps.CellIndex(2, 1), true);
    EXPECT_EQ(steps.GetVelocity(steps.CellIndex(2, 1)), 77);
}

TEST_F(RollStepsTest, KeyboardRollDropEvictsExactlyThePreviewedNotes)
{
    LMTPianoRollSteps steps(16);
    sequencer.BindPhrase(steps);
    for (int pitch = 40; pitch < 48; ++pitch)
        steps.AddNote(5, pitch);
    for (int pitch : {60, 61, 44})
        steps.AddNote(2, pitch);
    steps.SelectNotesInRow(60, false);
    steps.SelectNotesInRow(61, true);
    steps.SelectNotesInRow(44, true);                   // also selects the 44 of step 5
    steps.ToggleSelection(steps.CellIndex(5, 4), true); // drop that one again
    ASSERT_EQ(steps.GetSelection().size(), 3u);

    // Step 5 is full with 40 to 47, and 60, 61 and 44 arrive. The arriving 44 replaces the 44
    // already there, so only two voices are missing and the first two notes, 40 and 41, have to
    // go.
    ASSERT_TRUE(steps.PreviewEviction(0, 3, false));
    std::set<int> red;
    for (int cell = 0; cell < steps.GetCellCount(); ++cell)
        if (steps.IsMarkedForEviction(cell))
            red.insert(steps.GetPitch(cell));
    EXPECT_EQ(red, (std::set<int>{40, 41}));

    steps.Drop(0, 3, false);
    // The drop must remove exactly what the preview marked, leaving eight notes again. The marks
    // are cleared with it, and the selection follows the three moved notes.
    EXPECT_EQ(PitchesOf(steps, 5), (std::multiset<int>{42, 43, 44, 45, 46, 47, 60, 61}));
    EXPECT_TRUE(PitchesOf(steps, 2).empty());
    EXPECT_FALSE(steps.IsMarkedForEviction(steps.CellIndex(5, 0)));
    EXPECT_EQ(steps.GetSelection().size(), 3u);
}

TEST_F(RollStepsTest, KeyboardRollOverlappingMoveKeepsTheRightNotes)
{
    LMTPianoRollSteps steps(16);
    sequencer.BindPhrase(steps);
    steps.AddNote(2, 60);
    steps.AddNote(3, 62);
    steps.AddNote(3, 64);
    steps.SelectAll();
    // Step 3 receives 60 while its own 62 and 64 move on to step 4. The notes must be taken out of
    // their old steps before the new ones are filled, or the 60 would mix with them.
    steps.Drop(0, 1, false);
    EXPECT_TRUE(PitchesOf(steps, 2).empty());
    EXPECT_EQ(PitchesOf(steps, 3), (std::multiset<int>{60}));
    EXPECT_EQ(PitchesOf(steps, 4), (std::multiset<int>{62, 64}));

    // Within a full step a note moves to another pitch without needing a free voice.
    for (int pitch = 80; pitch < 88; ++pitch)
        steps.AddNote(9, pitch);
    steps.ClearSelection();
    steps.ToggleSelection(steps.CellIndex(9, 0), false);
    // The note frees its own voice in step 9 before it needs one there, so moving 80 to 100 evicts
    // nothing although all eight voices are in use.
    EXPECT_TRUE(steps.EvictedNotes(20, 0, false).empty());
    steps.Drop(20, 0, false);
    EXPECT_EQ(PitchesOf(steps, 9), (std::multiset<int>{81, 82, 83, 84, 85, 86, 87, 100}));

    // With Alt the sources stay.
    steps.ClearSelection();
    steps.ToggleSelection(steps.CellIndex(3, 0), false);
    steps.Drop(0, 2, true);
    EXPECT_EQ(PitchesOf(steps, 3), (std::multiset<int>{60}));
    EXPECT_EQ(PitchesOf(steps, 5), (std::multiset<int>{60}));
}

TEST_F(RollStepsTest, KeyboardRollTieAndSequenceGate)
{
    LMTPianoRollSteps steps(16);
    sequencer.BindPhrase(steps);
    steps.AddNote(4, 60);
    const int cell = steps.CellIndex(4, 0);
    EXPECT_EQ(steps.GetGate(cell), 50);
    // A drag of less than 10 pixels changes nothing and returns false. The tie belongs to the
    // step, not to the single note, and while it is set the gate reads 100. Without it the gate is
    // that of the whole sequence, 50 by default.
    EXPECT_FALSE(steps.DragTie(cell, 9));
    EXPECT_TRUE(steps.DragTie(cell, 10));
    EXPECT_EQ(steps.GetGate(cell), 100);
    EXPECT_EQ(RollStepModel::LengthText(steps.GetGate(cell)), "Length: TIE");
    EXPECT_EQ(SequencerDevice::Value(sequencer.PhraseStep(4), 0), 1);
    EXPECT_TRUE(steps.DragTie(cell, -10));
    EXPECT_EQ(steps.GetGate(cell), 50);

    HolderPtr gate = SequencerDevice::Associated(sequencer.Phrase(), 1);
    gate->SetValue(75);
    // SyncGate takes over a sequence gate that was changed outside the model and reports whether
    // it differed, so the second call returns false.
    EXPECT_TRUE(steps.SyncGate());
    EXPECT_EQ(steps.GetGate(cell), 75);
    EXPECT_FALSE(steps.SyncGate());
}

TEST_F(RollStepsTest, KeyboardRollDuplicateEmptiesTheTargetSteps)
{
    LMTPianoRollSteps steps(16);
    sequencer.BindPhrase(steps);
    steps.AddNote(2, 60);
    steps.AddNote(3, 62);
    steps.AddNote(3, 64);
    for (int pitch : {30, 31, 32})
        steps.AddNote(4, pitch);
    steps.AddNote(5, 33);
    steps.ToggleSelection(steps.CellIndex(2, 0), false);
    steps.ToggleSelection(steps.CellIndex(3, 0), true);
    steps.ToggleSelection(steps.CellIndex(3, 1), true);
    steps.DuplicateSelection();
    // Steps 2 and 3 are copied to 4 and 5, and those steps are emptied first, so 30 to 33 vanish
    // instead of sharing the voices with the copies.
    EXPECT_EQ(PitchesOf(steps, 4), (std::multiset<int>{60}));
    EXPECT_EQ(PitchesOf(steps, 5), (std::multiset<int>{62, 64}));
    EXPECT_EQ(steps.GetSelection().size(), 3u);
    EXPECT_TRUE(steps.IsSelected(steps.CellIndex(5, 1)));
    EXPECT_FALSE(steps.IsSelected(steps.CellIndex(3, 1)));
}

TEST_F(RollStepsTest, DumpsListEveryStep)
{
    QTPPianoRollSteps steps(2);
    sequencer.BindMelody(steps);
    Note(steps, 1, 64, 99, 100);
    steps.SetOn(0, false);
    const std::string dump = steps.DumpText();
    // A step that is off is marked with a dot but still lists the values it holds, here the
    // defaults 60, 100 and 50.
    EXPECT_EQ(dump, "Dumping piano roll state - Format: (State, Pitch, Velo, Gate)\n"
                    "        1               2       \n"
                    "| .  60 100  50 | *  64  99 100 | \n\n");
}
