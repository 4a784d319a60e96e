/*
 * Holds the note data behind the three grids, together with pixel geometry, selection and drag
 * rules. Notes live in external value holders, read and written on demand, while selection, slides
 * and voice state are kept here. The selection exists twice, as a list and as a mark per cell, and
 * code that changes one must keep the other in step. Gestures first settle whether they act on the
 * selection or a single cell, then write clamped values. The eight-voice model also keeps the
 * notes of a step packed from voice 0, which its searching and counting rely on.
 */
#include "app/editor/roll/RollSteps.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace nrv
{
namespace
{
// The lower limit wins when the range is empty: Clamp(5, 0, -1) gives 0.
int Clamp(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

// Pads with spaces up to the width; a longer number is printed in full and pushes the dump columns
// out of line.
std::string RightAligned(int value, int width)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%*d", width, value);
    return text;
}
} // namespace

// ---- geometry -------------------------------------------------------------------------------

std::vector<int> RollGeometry::Boundaries(int count, int extent)
{
    // Returns count + 1 edges, from 0 to exactly extent. For 3 parts of 100 pixels the list is 0,
    // 33, 66, 100, so the rounding is spread over the parts instead of piling up at the end. With
    // no parts it is just 0.
    std::vector<int> list{0};
    if (count <= 0)
        return list;
    // The product is formed in 64 bits so that a large count and extent cannot overflow before the
    // division.
    for (int i = 1; i < count; ++i)
        list.push_back(static_cast<int>(static_cast<long long>(i) * extent / count));
    list.push_back(extent);
    return list;
}

RollGeometry RollGeometry::Make(int stepCount, int rowCount, int width, int height)
{
    RollGeometry geometry;
    geometry.columns = Boundaries(stepCount, width);
    geometry.rows = Boundaries(rowCount, height);
    geometry.width = width;
    geometry.height = height;
    return geometry;
}

// Finds the column whose right edge is the first boundary at or after x. With edges 0, 33, 66,
// 100, x = 33 is still column 0 and x = 34 is column 1. Positions outside are pulled to the first
// or last column; without steps the result is -1.
int RollGeometry::ColumnAt(int x) const
{
    const int steps = StepCount();
    if (steps <= 0)
        return -1;
    const auto found = std::lower_bound(columns.begin(), columns.end(), x);
    const int i = static_cast<int>(found - columns.begin());
    return Clamp(i - 1, 0, steps - 1);
}

// Counts rows from the bottom and does not clamp. With edges 0, 10, 20, 30, 40, y = 15 gives 4 - 2
// = 2, y = 0 gives 4 and y = 41 gives -1, so callers must expect values just outside the range.
int RollGeometry::RowAt(int y) const
{
    const auto found = std::lower_bound(rows.begin(), rows.end(), y);
    const int i = static_cast<int>(found - rows.begin());
    return RowCount() - i;
}

// Columns can differ by a pixel through rounding, so the width is taken from the edges; a step
// outside the grid has width 0.
int RollGeometry::ColumnWidth(int step) const
{
    if (step < 0 || step + 1 >= static_cast<int>(columns.size()))
        return 0;
    return columns[static_cast<size_t>(step) + 1] - columns[static_cast<size_t>(step)];
}

// Takes 130 % of the column without its grid line: a 41 pixel column gives 40 * 130 / 100 = 52.
// Lengths are scaled against 130 elsewhere, so a full step fills 100/130 of the cell.
int RollGeometry::CellWidth(int step) const
{
    return std::max(0, (ColumnWidth(step) - 1) * 130 / 100);
}

// A missing holder reads as the fallback, so partly bound cells can be queried.
int ReadHolder(const HolderPtr& holder, int fallback)
{
    return holder != nullptr ? holder->GetValue() : fallback;
}

// Writing to a missing holder is silently ignored.
void WriteHolder(const HolderPtr& holder, int value)
{
    if (holder != nullptr)
        holder->SetValue(value);
}

// ---- selection and shared gestures ----------------------------------------------------------

RollStepModel::RollStepModel(int cellCount)
    : mMarks(static_cast<size_t>(std::max(0, cellCount)), false)
{
}

RollStepModel::~RollStepModel() = default;

// Changes the mark alone; mSelection is the caller's business. Invalid cells are ignored.
void RollStepModel::SetSelected(int cell, bool selected)
{
    if (IsValidCell(cell))
        mMarks[static_cast<size_t>(cell)] = selected;
}

// Appends without looking for duplicates, so the cell must not be listed yet.
void RollStepModel::AddToSelection(int cell)
{
    mSelection.push_back(cell);
    SetSelected(cell, true);
    mState = kSelection;
}

// Takes the cell out of the list but leaves its mark, which callers clear separately.
void RollStepModel::RemoveFromSelection(int cell)
{
    mSelection.erase(std::remove(mSelection.begin(), mSelection.end(), cell), mSelection.end());
}

void RollStepModel::ClearSelection()
{
    for (const int cell : mSelection)
        SetSelected(cell, false);
    // Also clears marks whose cell is no longer in the list. The gesture state is not touched;
    // callers set mState where it matters.
    std::fill(mMarks.begin(), mMarks.end(), false);
    mSelection.clear();
}

// Rebuilds the list in cell order from the notes that sound.
void RollStepModel::SelectAll()
{
    mSelection.clear();
    for (int cell = 0; cell < GetCellCount(); ++cell)
    {
        if (IsOn(cell))
        {
            mSelection.push_back(cell);
            SetSelected(cell, true);
        }
    }
}

// With add, clicking a selected cell takes it out and clicking another one joins it. Without add,
// the cell becomes the whole selection.
void RollStepModel::ToggleSelection(int cell, bool add)
{
    if (!IsValidCell(cell))
        return;
    if (add)
    {
        if (IsSelected(cell))
        {
            RemoveFromSelection(cell);
            SetSelected(cell, false);
            mState = kSelection;
            return;
        }
    }
    else
    {
        ClearSelection();
    }
    AddToSelection(cell);
}

void RollStepModel::DeleteNote(int cell, bool fromClick)
{
    if (!IsValidCell(cell))
        return;
    // Clicking a note outside the selection gives the selection up first, so the click affects
    // just that note.
    if (fromClick && mState == kSelection && !IsSelected(cell))
    {
        ClearSelection();
        mState = kIdle;
    }
    if (IsOn(cell))
    {
        SetOn(cell, false);
        SetSelected(cell, false);
        // A deleted note must not stay listed: a later drag or copy of the selection would bring
        // it back to life.
        RemoveFromSelection(cell);
    }
}

void RollStepModel::DeleteSelection()
{
    // SetOn may clear marks but does not alter mSelection, so the list can be walked while notes
    // go off. It is emptied afterwards.
    for (const int cell : mSelection)
        SetOn(cell, false);
    std::fill(mMarks.begin(), mMarks.end(), false);
    mSelection.clear();
}

// Ends a rubber band by appending the cells found. The marks are then set from the complete list,
// and an empty result returns the model to idle.
void RollStepModel::FinishRubberBand(bool keepSelection, const std::vector<int>& found)
{
    if (!keepSelection)
        ClearSelection();
    mSelection.insert(mSelection.end(), found.begin(), found.end());
    for (const int cell : mSelection)
        SetSelected(cell, true);
    mState = mSelection.empty() ? kIdle : kSelection;
}

// Decides what a gesture acts on. Starting on a selected cell affects the whole selection;
// starting elsewhere drops the selection and affects that cell alone. The result is a copy, so
// later selection changes do not disturb the caller's loop.
std::vector<int> RollStepModel::GestureCells(int cell)
{
    if (mState == kSelection && !IsSelected(cell))
    {
        ClearSelection();
        mState = kIdle;
    }
    if (mState == kSelection)
        return mSelection;
    return {cell};
}

// The new value is worked out from the dragged cell and given to the others as it is, so
// differences within a selection disappear: a drag of +10 from 120 sets them to 127.
int RollStepModel::DragVelocity(int cell, int deltaUp)
{
    const std::vector<int> cells = GestureCells(cell);
    // The lower limit is 1 because the keyboard-controller model reads velocity 0 as a note that
    // is off.
    const int velocity = Clamp(GetVelocity(cell) + deltaUp, 1, 127);
    for (const int each : cells)
        SetVelocity(each, velocity);
    return velocity;
}

std::string RollStepModel::LengthText(int gate)
{
    // A gate of 100 is shown as a tie; other values are shown as a percentage.
    return "Length: " + (gate == 100 ? std::string("TIE") : std::to_string(gate) + "%");
}

std::string RollStepModel::VelocityText(int velocity)
{
    return "Velocity: " + std::to_string(velocity);
}

// Uses 9 + 7 = 16 characters per step, the width DumpCell produces for values of up to three
// digits, so the numbers line up with the columns below.
std::string RollStepModel::DumpHeader(int stepCount)
{
    std::string line;
    for (int n = 1; n <= stepCount; ++n)
        line += RightAligned(n, 9) + std::string(7, ' ');
    return line;
}

std::string RollStepModel::DumpCell(bool on, int first, int second, int third)
{
    return std::string(on ? "*" : ".") + " " + RightAligned(first, 3) + " " + RightAligned(second, 3) + " " +
           RightAligned(third, 3) + " | ";
}

// ---- step-sequencer piano roll --------------------------------------------------------------

QTPPianoRollSteps::QTPPianoRollSteps(int stepCount)
    : RollStepModel(stepCount)
    , mSteps(static_cast<size_t>(std::max(0, stepCount)))
{
}

// Replaces the holders of a step. The stored slide flag and the selection mark are not reset.
bool QTPPianoRollSteps::Bind(int step, HolderPtr velocity, HolderPtr gate, HolderPtr pitch, HolderPtr on)
{
    if (!IsValidCell(step))
        return false;
    Step& entry = mSteps[static_cast<size_t>(step)];
    entry.velocity = std::move(velocity);
    entry.gate = std::move(gate);
    entry.pitch = std::move(pitch);
    entry.on = std::move(on);
    return true;
}

// The on holder alone decides whether a step counts as bound; the others may be missing and then
// read as 0.
bool QTPPianoRollSteps::IsBound(int step) const
{
    return IsValidCell(step) && mSteps[static_cast<size_t>(step)].on != nullptr;
}

bool QTPPianoRollSteps::IsOn(int step) const
{
    return IsBound(step) && mSteps[static_cast<size_t>(step)].on->GetValue() > 0;
}

void QTPPianoRollSteps::SetOn(int step, bool on)
{
    if (!IsBound(step))
        return;
    mSteps[static_cast<size_t>(step)].on->SetValue(on ? 1 : 0);
    // A silent step must not stay marked. The list entry remains, which lets Drop go on using
    // mSelection after switching its notes off.
    if (!on)
        SetSelected(step, false);
}

int QTPPianoRollSteps::GetVelocity(int step) const
{
    return IsBound(step) ? ReadHolder(mSteps[static_cast<size_t>(step)].velocity) : 0;
}

void QTPPianoRollSteps::SetVelocity(int step, int velocity)
{
    if (IsBound(step))
        WriteHolder(mSteps[static_cast<size_t>(step)].velocity, velocity);
}

int QTPPianoRollSteps::GetGate(int step) const
{
    return IsBound(step) ? ReadHolder(mSteps[static_cast<size_t>(step)].gate) : 0;
}

void QTPPianoRollSteps::SetGate(int step, int gate)
{
    if (IsBound(step))
        WriteHolder(mSteps[static_cast<size_t>(step)].gate, gate);
}

int QTPPianoRollSteps::GetPitch(int step) const
{
    return IsBound(step) ? ReadHolder(mSteps[static_cast<size_t>(step)].pitch) : 0;
}

void QTPPianoRollSteps::SetPitch(int step, int pitch)
{
    if (IsBound(step))
        WriteHolder(mSteps[static_cast<size_t>(step)].pitch, pitch);
}

bool QTPPianoRollSteps::GetSlide(int step) const
{
    return IsValidCell(step) && mSteps[static_cast<size_t>(step)].slide;
}

// The slide flag lives in the model rather than in a holder, so it can be set on a step that is
// not bound.
void QTPPianoRollSteps::SetSlide(int step, bool slide)
{
    if (IsValidCell(step))
        mSteps[static_cast<size_t>(step)].slide = slide;
}

// A step holds one note, so clicking another pitch moves the existing note there and resets it to
// velocity 100 and gate 50. The result tells the grid whether to reposition the cell.
bool QTPPianoRollSteps::CreateNoteAt(int step, int pitch)
{
    if (!IsBound(step) || pitch < 0 || pitch >= kRows)
        return false;
    if (IsOn(step) && GetPitch(step) == pitch)
        return false;
    SetPitch(step, pitch);
    SetVelocity(step, 100);
    SetGate(step, 50);
    SetSlide(step, false);
    // The note is switched on last, after its values have been written, so it does not start with
    // the old ones.
    SetOn(step, true);
    return true;
}

// Unlike CreateNoteAt, this also rewrites a step that already has the pitch. Steps outside the
// grid are skipped one by one, and the range may be given in either order.
void QTPPianoRollSteps::PaintNotes(int fromStep, int toStep, int pitch)
{
    if (pitch < 0 || pitch >= kRows)
        return;
    for (int step = std::min(fromStep, toStep); step <= std::max(fromStep, toStep); ++step)
    {
        if (!IsBound(step))
            continue;
        SetPitch(step, pitch);
        SetVelocity(step, 100);
        SetGate(step, 50);
        SetOn(step, true);
    }
}

// True when the following step sounds at the same pitch; the last step has no follower.
bool QTPPianoRollSteps::ContinuesIntoNextStep(int step) const
{
    return step >= 0 && step < GetStepCount() - 1 && IsOn(step + 1) && GetPitch(step + 1) == GetPitch(step);
}

int QTPPianoRollSteps::SelectNotesInRow(int pitch, bool add)
{
    if (!add)
        ClearSelection();
    for (int step = 0; step < GetStepCount(); ++step)
    {
        // The search in the list keeps a step from being entered twice when a row is added to an
        // existing selection.
        if (IsOn(step) && GetPitch(step) == pitch &&
            std::find(mSelection.begin(), mSelection.end(), step) == mSelection.end())
        {
            mSelection.push_back(step);
            SetSelected(step, true);
        }
    }
    mState = mSelection.empty() ? kIdle : kSelection;
    return mState;
}

std::vector<int> QTPPianoRollSteps::SelectInRectangle(int firstStep, int lastStep, int lowPitch, int highPitch) const
{
    std::vector<int> found;
    // The step range is clamped before the loop, so a rectangle dragged past the edges is
    // accepted.
    for (int step = std::max(0, firstStep); step <= std::min(lastStep, GetStepCount() - 1); ++step)
        if (IsOn(step) && GetPitch(step) >= lowPitch && GetPitch(step) <= highPitch)
            found.push_back(step);
    return found;
}

// Converts a pixel distance from the cell's left edge to a gate, inverting the 130 scale of the
// cell width: 20 pixels in a 52 pixel cell give 50. The result stays between 10 and maxGate, and a
// cell of zero width does not divide by zero.
int QTPPianoRollSteps::GateFromPointer(int x, int cellWidth, int maxGate)
{
    const int gate = static_cast<int>(x * 130.0 / std::max(1, cellWidth));
    return Clamp(gate, 10, maxGate);
}

// Tells whether a step is merely the continuation of a tied note: the step before must sound with
// gate 100 and have the same pitch and velocity.
bool QTPPianoRollSteps::ContinuesPrevious(int step) const
{
    return step >= 1 && IsOn(step - 1) && GetGate(step - 1) == 100 && GetPitch(step - 1) == GetPitch(step) &&
           GetVelocity(step - 1) == GetVelocity(step);
}

// Drags the end of a note. A selection gets one common length within its steps, while a single
// note can grow over following steps as a chain of ties or shrink back along it. lastEnd holds the
// step where the previous call left the end; the returned step is the one to describe in the
// tooltip.
int QTPPianoRollSteps::DragLength(int dragged, int xg, int& lastEnd, const RollGeometry& geometry)
{
    const int steps = GetStepCount();
    if (!IsValidCell(dragged) || steps <= 0)
        return dragged;
    const auto& b = geometry.columns;
    // Left edge of a cell, with the same one pixel offset the grid uses when placing it.
    const auto cellX = [&](int step) { return b[static_cast<size_t>(step)] + 1; };

    if (mState == kSelection && !IsSelected(dragged))
    {
        ClearSelection();
        mState = kIdle;
    }
    std::vector<int> affected;
    int x = 0;
    int tooltipStep = dragged;
    if (mState == kSelection)
    {
        affected = mSelection;
        // The distance is measured from the grabbed note, and the resulting gate goes to the whole
        // selection.
        x = xg - cellX(dragged);
    }
    else
    {
        // ColumnAt keeps the column within the grid, so the edge at end + 1 below exists.
        int end = geometry.ColumnAt(xg);
        const int c = Clamp(lastEnd, 0, steps - 1);
        if (end > c)
        {
            // Growing takes in a new step after two thirds of its column. For a column from 40 to
            // 80 the limit is (40 + 160) / 3 = 66, so a pointer at 60 does not claim it yet.
            if (end > 0 && end < steps && xg < (b[static_cast<size_t>(end)] + 2 * b[static_cast<size_t>(end) + 1]) / 3)
                end -= 1;
        }
        else if (end < c)
        {
            // Shrinking waits until the pointer is within the first third, here 53 for the column
            // from 40 to 80. The gap between the two limits stops the end from flickering around
            // one position.
            if (end >= 0 && end < steps && xg > (2 * b[static_cast<size_t>(end)] + b[static_cast<size_t>(end) + 1]) / 3)
                end += 1;
        }

        if (end > c)
        {
            if (end >= dragged && !IsOn(dragged))
                SetOn(dragged, true);
            // Fills the steps from the old end to the new one with copies of the dragged note,
            // tied together. The last one is given its real length after the branches.
            for (int j = c; j <= end; ++j)
            {
                if (j != dragged)
                {
                    if (!IsOn(j))
                        SetOn(j, true);
                    // Values are written where they differ, which spares the holders needless
                    // changes.
                    if (GetPitch(j) != GetPitch(dragged))
                        SetPitch(j, GetPitch(dragged));
                    if (GetVelocity(j) != GetVelocity(dragged))
                        SetVelocity(j, GetVelocity(dragged));
                }
                SetGate(j, 100);
            }
            lastEnd = end;
        }
        else if (end < c)
        {
            int j = c;
            // Switches off continuation steps from the right and stops at a note that stands on
            // its own. With 40 pixel columns, a chain over steps 0 to 2 and the pointer at 50, end
            // is 1; steps 2 and 1 go off, lastEnd becomes 0 and the gate is capped at 100.
            while (j >= end && ContinuesPrevious(j))
            {
                SetOn(j, false);
                --j;
            }
            lastEnd = j;
        }
        affected = {lastEnd};
        tooltipStep = lastEnd;
        x = xg - cellX(lastEnd);
    }

    const int gate = GateFromPointer(x, geometry.CellWidth(dragged), 100);
    // A full-length note with slide is stored as 101 instead of 100, so the gate value carries the
    // slide as well.
    for (const int step : affected)
        SetGate(step, gate == 100 && GetSlide(step) ? 101 : gate);
    return tooltipStep;
}

void QTPPianoRollSteps::ToggleSlide(int step)
{
    if (!IsValidCell(step))
        return;
    // The new state comes from the clicked step and is given to the whole gesture, so a mixed
    // selection ends up uniform.
    const bool slide = !GetSlide(step);
    for (const int each : GestureCells(step))
    {
        SetSlide(each, slide);
        // Gates above 99 encode tie and slide together, 100 without and 101 with slide; shorter
        // notes keep their length.
        if (GetGate(each) > 99)
            SetGate(each, 100 + (slide ? 1 : 0));
    }
}

void QTPPianoRollSteps::DuplicateSelection()
{
    if (mSelection.empty())
        return;
    std::vector<int> sorted = mSelection;
    std::sort(sorted.begin(), sorted.end());
    // The copy starts right behind the last selected step. Steps 2, 3 and 5 have a span of 4 and
    // go to 6, 7 and 9, so a target cannot overwrite a source that is still to be read.
    const int span = sorted.back() - sorted.front() + 1;
    for (int& entry : mSelection)
    {
        const int source = entry;
        const int target = source + span;
        // A note whose copy would fall past the end is not copied and stays selected in its old
        // place.
        if (source < 0 || target >= GetStepCount())
            continue;
        // The source state is copied as well, and the list entry then moves to the copy, so
        // repeating the command continues the pattern.
        SetOn(target, IsOn(source));
        SetVelocity(target, GetVelocity(source));
        SetGate(target, GetGate(source));
        SetPitch(target, GetPitch(source));
        SetSlide(target, GetSlide(source));
        SetSelected(source, false);
        SetSelected(target, true);
        entry = target;
    }
}

// Tests the outermost pitches and steps of the selection, so one note leaving the grid makes the
// whole drop invalid.
bool QTPPianoRollSteps::IsDropValid(int pitchShift, int stepShift) const
{
    if (mSelection.empty())
        return false;
    // The start values lie outside the range on the opposite side, so the first note replaces
    // them.
    int lowPitch = kRows, highPitch = -1, lowStep = GetStepCount(), highStep = -1;
    for (const int step : mSelection)
    {
        lowPitch = std::min(lowPitch, GetPitch(step));
        highPitch = std::max(highPitch, GetPitch(step));
        lowStep = std::min(lowStep, step);
        highStep = std::max(highStep, step);
    }
    return lowPitch + pitchShift >= 0 && highPitch + pitchShift < kRows && lowStep + stepShift >= 0 &&
           highStep + stepShift < GetStepCount();
}

// Moves or copies the selection. An invalid drop changes nothing.
void QTPPianoRollSteps::Drop(int pitchShift, int stepShift, bool copy)
{
    if (!IsDropValid(pitchShift, stepShift))
        return;
    if (stepShift != 0)
    {
        struct Record
        {
            int pitch, velocity, gate;
            bool slide, selected;
        };
        // The notes are read before the first write, because targets can be sources too: moving
        // steps 3 and 4 by one writes step 4 while its old note is still needed for step 5.
        std::vector<Record> records;
        for (const int step : mSelection)
        {
            records.push_back(
                {GetPitch(step) + pitchShift, GetVelocity(step), GetGate(step), GetSlide(step), IsSelected(step)});
            // A copy leaves the original sounding but unmarked. A move switches it off, which
            // clears the mark too; that is why the mark was recorded above.
            if (copy)
                SetSelected(step, false);
            else
                SetOn(step, false);
        }
        for (size_t i = 0; i < mSelection.size(); ++i)
        {
            const int target = mSelection[i] + stepShift;
            if (!IsValidCell(target))
                continue;
            SetPitch(target, records[i].pitch);
            SetVelocity(target, records[i].velocity);
            SetGate(target, records[i].gate);
            SetSlide(target, records[i].slide);
            SetOn(target, true);
            SetSelected(target, records[i].selected);
            // The list follows the notes to their new steps, in the same order as the records.
            mSelection[i] = target;
        }
    }
    else if (pitchShift != 0)
    {
        // Within the same step there is room for one note, so a vertical drag changes the pitch
        // and copying makes no difference.
        for (const int step : mSelection)
            SetPitch(step, GetPitch(step) + pitchShift);
    }
}

// Writes one line for the whole sequence under the numbered header.
std::string QTPPianoRollSteps::DumpText() const
{
    std::string text = "Dumping piano roll state - Format: (State, Pitch, Velo, Gate)\n";
    text += DumpHeader(GetStepCount()) + "\n";
    text += "| ";
    for (int step = 0; step < GetStepCount(); ++step)
        text += DumpCell(IsOn(step), GetPitch(step), GetVelocity(step), GetGate(step));
    text += "\n\n";
    return text;
}

// ---- step-sequencer drum editor -------------------------------------------------------------

QTPDrumSteps::QTPDrumSteps(int stepCount)
    : RollStepModel(std::max(0, stepCount) * kLanes)
    , mCells(static_cast<size_t>(std::max(0, stepCount) * kLanes))
{
}

// Clamps the combined index rather than step and lane on their own, so callers check those first.
// With 16 lanes, step 2 and lane 3 give 35; a model without cells gives -1.
int QTPDrumSteps::CellIndex(int step, int lane) const
{
    if (GetCellCount() == 0)
        return -1;
    return Clamp(step * kLanes + lane, 0, GetCellCount() - 1);
}

bool QTPDrumSteps::Bind(int cell, HolderPtr velocity, HolderPtr gate, HolderPtr shift, HolderPtr on)
{
    if (!IsValidCell(cell))
        return false;
    Cell& entry = mCells[static_cast<size_t>(cell)];
    entry.velocity = std::move(velocity);
    entry.gate = std::move(gate);
    entry.shift = std::move(shift);
    entry.on = std::move(on);
    return true;
}

// As in the piano roll, the on holder decides whether the cell is in use.
bool QTPDrumSteps::IsBound(int cell) const
{
    return IsValidCell(cell) && mCells[static_cast<size_t>(cell)].on != nullptr;
}

bool QTPDrumSteps::IsOn(int cell) const
{
    return IsBound(cell) && mCells[static_cast<size_t>(cell)].on->GetValue() > 0;
}

void QTPDrumSteps::SetOn(int cell, bool on)
{
    if (!IsBound(cell))
        return;
    mCells[static_cast<size_t>(cell)].on->SetValue(on ? 1 : 0);
    // The mark goes with the hit, while the list entry stays for the caller to handle.
    if (!on)
        SetSelected(cell, false);
}

int QTPDrumSteps::GetVelocity(int cell) const
{
    return IsBound(cell) ? ReadHolder(mCells[static_cast<size_t>(cell)].velocity) : 0;
}

void QTPDrumSteps::SetVelocity(int cell, int velocity)
{
    if (IsBound(cell))
        WriteHolder(mCells[static_cast<size_t>(cell)].velocity, velocity);
}

int QTPDrumSteps::GetGate(int cell) const
{
    return IsBound(cell) ? ReadHolder(mCells[static_cast<size_t>(cell)].gate) : 0;
}

void QTPDrumSteps::SetGate(int cell, int gate)
{
    if (IsBound(cell))
        WriteHolder(mCells[static_cast<size_t>(cell)].gate, gate);
}

// 50 is the neutral position, so a missing holder or unbound cell reads as a hit exactly on its
// step.
int QTPDrumSteps::GetShift(int cell) const
{
    return IsBound(cell) ? ReadHolder(mCells[static_cast<size_t>(cell)].shift, 50) : 50;
}

void QTPDrumSteps::SetShift(int cell, int shift)
{
    if (IsBound(cell))
        WriteHolder(mCells[static_cast<size_t>(cell)].shift, shift);
}

// An existing hit is left as it is and reported as no change, so a second click does not reset its
// values.
bool QTPDrumSteps::CreateNoteAt(int step, int lane)
{
    if (step < 0 || step >= GetStepCount() || lane < 0 || lane >= kLanes)
        return false;
    const int cell = CellIndex(step, lane);
    if (!IsBound(cell) || IsOn(cell))
        return false;
    SetOn(cell, true);
    SetVelocity(cell, 100);
    SetGate(cell, 50);
    SetShift(cell, 50);
    return true;
}

void QTPDrumSteps::PaintNotes(int fromStep, int toStep, int lane)
{
    if (lane < 0 || lane >= kLanes)
        return;
    // The range is limited before the index is built, because CellIndex would turn steps outside
    // the grid into cells at its edge. Hits already in the range are reset to the default values.
    for (int step = std::max(0, std::min(fromStep, toStep));
         step <= std::min(std::max(fromStep, toStep), GetStepCount() - 1); ++step)
    {
        const int cell = CellIndex(step, lane);
        SetOn(cell, true);
        SetVelocity(cell, 100);
        SetGate(cell, 50);
        SetShift(cell, 50);
    }
}

bool QTPDrumSteps::ContinuesIntoNextStep(int cell) const
{
    // Adding kLanes moves one step ahead in the same lane; in the last step the index becomes
    // invalid and the answer is false.
    return IsValidCell(cell + kLanes) && IsOn(cell + kLanes);
}

int QTPDrumSteps::SelectNotesInRow(int lane, bool add)
{
    if (!add)
        ClearSelection();
    // A lane outside the grid selects nothing, but without add the old selection has already been
    // cleared.
    if (lane >= 0 && lane < kLanes)
    {
        for (int step = 0; step < GetStepCount(); ++step)
        {
            const int cell = step * kLanes + lane;
            if (IsOn(cell) && std::find(mSelection.begin(), mSelection.end(), cell) == mSelection.end())
            {
                mSelection.push_back(cell);
                SetSelected(cell, true);
            }
        }
    }
    mState = mSelection.empty() ? kIdle : kSelection;
    return mState;
}

std::vector<int> QTPDrumSteps::SelectInRectangle(int firstStep, int lastStep, int lowRow, int highRow) const
{
    std::vector<int> found;
    // Rows count from the bottom and lanes from the top, so the limits change places: with 16
    // lanes, rows 10 to 12 are lanes 3 to 5.
    const int firstLane = kLanes - 1 - highRow;
    const int lastLane = kLanes - 1 - lowRow;
    for (int cell = 0; cell < GetCellCount(); ++cell)
    {
        const int step = StepOf(cell);
        const int lane = LaneOf(cell);
        if (IsOn(cell) && step >= firstStep && step <= lastStep && lane >= firstLane && lane <= lastLane)
            found.push_back(cell);
    }
    return found;
}

// Sets one common shift for the gesture, derived from the dragged cell and kept within 0 to 100.
int QTPDrumSteps::DragShift(int cell, int delta)
{
    const std::vector<int> cells = GestureCells(cell);
    const int shift = Clamp(GetShift(cell) + delta, 0, 100);
    for (const int each : cells)
        SetShift(each, shift);
    return shift;
}

// Places a hit in its lane and moves it sideways by its shift. Unlike pitches, lane 0 is the top
// row, so no mirroring is needed.
juce::Rectangle<int> QTPDrumSteps::CellBounds(int cell, const RollGeometry& geometry) const
{
    const int step = StepOf(cell);
    const int lane = LaneOf(cell);
    if (!IsValidCell(cell) || step + 1 >= static_cast<int>(geometry.columns.size()) ||
        lane + 1 >= static_cast<int>(geometry.rows.size()))
        return {};
    const auto& b = geometry.columns;
    const auto& r = geometry.rows;
    const int columnWidth = geometry.ColumnWidth(step);
    // The distance from 50 is a percentage of the column: shift 75 in a 40 pixel column moves the
    // hit 10 pixels to the right, and values below 50 move it left.
    const int x = b[static_cast<size_t>(step)] + 1 + static_cast<int>((GetShift(cell) - 50) * 0.01 * columnWidth);
    const int y = r[static_cast<size_t>(lane)] + 1;
    return {x, y, geometry.CellWidth(step), r[static_cast<size_t>(lane) + 1] - r[static_cast<size_t>(lane)] - 1};
}

int QTPDrumSteps::DrawnWidth(int cell, const RollGeometry& geometry) const
{
    const int width = geometry.CellWidth(StepOf(cell));
    // A gate of 99 or more fills the step. With a cell 52 pixels wide, gate 50 gives 51 * 52 /
    // 130, cut down to 20 pixels.
    return static_cast<int>((std::min(GetGate(cell), 99) + 1) * width * (1 / 130.0));
}

// Describes how a hit continues at the other edge of the pattern when it starts before the first
// step or rings past the last played one. Hidden entries are returned too, so the grid can remove
// blocks shown earlier.
std::vector<QTPDrumSteps::Indicator> QTPDrumSteps::WrapIndicators(int cell, const RollGeometry& geometry) const
{
    std::vector<Indicator> result;
    if (!IsValidCell(cell))
        return result;
    const int steps = GetStepCount();
    const int length = GetLength();
    // A negative length means that the full number of steps is played.
    const int played = length >= 0 ? std::min(steps, length) : steps;
    const int step = StepOf(cell);
    // Only the first step and the last played one decide an indicator.
    if (step != 0 && step + 1 != played)
        return result;
    const juce::Rectangle<int> bounds = CellBounds(cell, geometry);
    const int drawn = DrawnWidth(cell, geometry);
    if (step == 0)
    {
        Indicator start;
        start.start = true;
        start.lane = LaneOf(cell);
        // A hit shifted to the left of step 0 begins before the pattern does, so that part appears
        // at the end of the played range.
        if (IsOn(cell) && GetShift(cell) < 50)
        {
            // With a drawn width of 40 and a shift of 30, the block is 40 * 20 / 100 = 8 pixels
            // wide.
            const int d = static_cast<int>(drawn * (50 - GetShift(cell)) * 0.01);
            const bool shortened = length >= 0 && length < steps && length < static_cast<int>(geometry.columns.size());
            // The block ends where playing stops: at the edge of the column numbered by the
            // length, or at the full width when the pattern is not shortened.
            const int e = shortened ? geometry.columns[static_cast<size_t>(length)] : geometry.width;
            start.visible = true;
            start.bounds = {e - d, bounds.getY(), d, bounds.getHeight()};
        }
        result.push_back(start);
    }
    // Not an else branch: when one step is played, step 0 is both first and last and yields both
    // indicators.
    if (step + 1 == played)
    {
        Indicator end;
        end.start = false;
        end.lane = LaneOf(cell);
        // The hit starts at shift - 50 percent of the step and lasts gate percent, so it runs over
        // once the sum passes 150. Shift 80 with gate 90 is 20 percent over, which is 8 pixels of
        // a drawn width of 40.
        if (IsOn(cell) && GetShift(cell) + GetGate(cell) > 150)
        {
            end.visible = true;
            end.bounds = {0, bounds.getY(), static_cast<int>(drawn * (GetShift(cell) + GetGate(cell) - 150) * 0.01),
                          bounds.getHeight()};
        }
        result.push_back(end);
    }
    return result;
}

// Works like the piano-roll version, with two differences: hits are chained with gate 99 instead
// of a tie, and lastEnd holds a cell index instead of a step.
int QTPDrumSteps::DragLength(int dragged, int xg, int& lastEnd, const RollGeometry& geometry)
{
    const int steps = GetStepCount();
    if (!IsValidCell(dragged) || steps <= 0)
        return dragged;
    // A selection of one hit is dissolved, so the hit can grow over several steps; with more hits
    // selected, lengths change within their own steps.
    if (mState == kSelection && (!IsSelected(dragged) || mSelection.size() == 1))
    {
        ClearSelection();
        mState = kIdle;
    }
    std::vector<int> affected;
    int x = 0;
    int tooltipCell = dragged;
    if (mState == kSelection)
    {
        affected = mSelection;
        x = xg - CellBounds(dragged, geometry).getX();
    }
    else
    {
        const auto& col = geometry.columns;
        int b = geometry.ColumnAt(xg);
        const int lane = LaneOf(dragged);
        const int e = Clamp(lastEnd, 0, GetCellCount() - 1);
        const double w = geometry.ColumnWidth(b);
        // Pixel offset of the hit at the current end. The limits for growing move with it, so they
        // match where the hit is drawn.
        const double shiftPx = (GetShift(e) - 50) * w * 0.01;
        // Three quarters of a column must be covered before the next step is taken in.
        const double q = w * 3 * 0.25;
        if (e < CellIndex(b, lane) && b > 0 && b < steps)
        {
            // The end hit already reaches past its own step, so the test is made one column
            // earlier and the new end falls one or two columns before the pointer.
            if (GetShift(e) + GetGate(e) - 50 > 100)
                b = xg >= col[static_cast<size_t>(b) - 1] + shiftPx + q ? b - 1 : b - 2;
            else if (!(xg >= col[static_cast<size_t>(b)] + shiftPx + q))
                b = b - 1;
        }
        else if (CellIndex(b, lane) < e && b >= 0 && b < steps)
        {
            // Going back, a step is given up once the pointer is within the first third of the
            // column before it.
            if (xg > (col[static_cast<size_t>(b) + 1] + 2 * col[static_cast<size_t>(b)]) / 3)
                b = b + 1;
        }
        // The corrections above can leave the grid, for example b - 2 from column 1, so the step
        // is limited before an index is built from it.
        b = Clamp(b, 0, steps - 1);
        const int f = StepOf(e);
        const int t = CellIndex(b, lane);
        if (f < b)
        {
            if (t >= dragged && !IsOn(dragged))
                SetOn(dragged, true);
            // Moving on by kLanes stays in the lane. The new hits take velocity and shift from the
            // dragged one, so they look and sound like its continuation.
            for (int m = e; m <= t; m += kLanes)
            {
                if (m != dragged)
                {
                    if (!IsOn(m))
                        SetOn(m, true);
                    if (GetVelocity(m) != GetVelocity(dragged))
                        SetVelocity(m, GetVelocity(dragged));
                    if (GetShift(m) != GetShift(dragged))
                        SetShift(m, GetShift(dragged));
                }
                SetGate(m, 99);
            }
            lastEnd = t;
            tooltipCell = t;
        }
        else if (b < f)
        {
            int m = e;
            // Removes hits from the right as long as the one before has gate 99 and the same
            // velocity, the signs of a chain. The test against kLanes makes sure that there is a
            // step before.
            while (m >= t && m >= kLanes && IsOn(m - kLanes) && GetGate(m - kLanes) == 99 &&
                   GetVelocity(m - kLanes) == GetVelocity(m))
            {
                SetOn(m, false);
                m -= kLanes;
            }
            lastEnd = m;
            tooltipCell = m;
        }
        else
        {
            tooltipCell = t;
        }
        affected = {tooltipCell};
        x = xg - CellBounds(tooltipCell, geometry).getX();
    }
    // The limit is 99, so the value that marks a tie in the piano roll does not occur here.
    const int gate = QTPPianoRollSteps::GateFromPointer(x, geometry.CellWidth(StepOf(dragged)), 99);
    for (const int cell : affected)
        SetGate(cell, gate);
    return tooltipCell;
}

void QTPDrumSteps::DuplicateSelection()
{
    if (mSelection.empty())
        return;
    int low = GetStepCount(), high = -1;
    for (const int cell : mSelection)
    {
        low = std::min(low, StepOf(cell));
        high = std::max(high, StepOf(cell));
    }
    // Moves the copy by the number of steps covered, keeping the lanes: hits in steps 2 and 3 are
    // copied 2 * 16 = 32 cells further on.
    const int offset = kLanes * (high - low + 1);
    for (int& entry : mSelection)
    {
        const int source = entry;
        const int target = source + offset;
        // A hit whose copy would lie past the end is left out and keeps its place in the
        // selection.
        if (source < 0 || target >= GetCellCount())
            continue;
        SetOn(target, IsOn(source));
        SetVelocity(target, GetVelocity(source));
        SetGate(target, GetGate(source));
        SetShift(target, GetShift(source));
        SetSelected(source, false);
        SetSelected(target, true);
        entry = target;
    }
}

// Checks the outermost lanes and steps, so the selection is dropped as a whole or not at all.
bool QTPDrumSteps::IsDropValid(int laneShift, int stepShift) const
{
    if (mSelection.empty())
        return false;
    int lowLane = kLanes, highLane = -1, lowStep = GetStepCount(), highStep = -1;
    for (const int cell : mSelection)
    {
        lowLane = std::min(lowLane, LaneOf(cell));
        highLane = std::max(highLane, LaneOf(cell));
        lowStep = std::min(lowStep, StepOf(cell));
        highStep = std::max(highStep, StepOf(cell));
    }
    return lowLane + laneShift >= 0 && highLane + laneShift < kLanes && lowStep + stepShift >= 0 &&
           highStep + stepShift < GetStepCount();
}

void QTPDrumSteps::Drop(int laneShift, int stepShift, bool copy)
{
    if (!IsDropValid(laneShift, stepShift))
        return;
    struct Record
    {
        int shift, velocity, gate;
        bool selected;
    };
    // Lane and step are both part of the cell index, so any shift can land on another selected
    // hit. The hits are therefore recorded and cleared before the first one is written.
    std::vector<Record> records;
    for (const int cell : mSelection)
    {
        records.push_back({GetShift(cell), GetVelocity(cell), GetGate(cell), IsSelected(cell)});
        if (copy)
            SetSelected(cell, false);
        else
            SetOn(cell, false);
    }
    for (size_t i = 0; i < mSelection.size(); ++i)
    {
        const int step = StepOf(mSelection[i]) + stepShift;
        const int lane = LaneOf(mSelection[i]) + laneShift;
        if (step < 0 || step >= GetStepCount() || lane < 0 || lane >= kLanes)
            continue;
        const int target = CellIndex(step, lane);
        SetShift(target, records[i].shift);
        SetVelocity(target, records[i].velocity);
        SetGate(target, records[i].gate);
        SetOn(target, true);
        SetSelected(target, records[i].selected);
        mSelection[i] = target;
    }
}

// Writes one line per lane, starting with lane 0, which is also the top lane on screen.
std::string QTPDrumSteps::DumpText() const
{
    std::string text = "Dumping drum editor state - Format: (State, Shift, Velo, Gate)\n";
    text += DumpHeader(GetStepCount()) + "\n";
    for (int lane = 0; lane < kLanes; ++lane)
    {
        text += "| ";
        for (int step = 0; step < GetStepCount(); ++step)
        {
            const int cell = step * kLanes + lane;
            text += DumpCell(IsOn(cell), GetShift(cell), GetVelocity(cell), GetGate(cell));
        }
        text += "\n";
    }
    text += "\n\n";
    return text;
}

// ---- keyboard-controller piano roll ---------------------------------------------------------

LMTPianoRollSteps::LMTPianoRollSteps(int stepCount)
    : RollStepModel(std::max(0, stepCount) * kVoices)
    , mVoices(static_cast<size_t>(std::max(0, stepCount) * kVoices))
    , mTies(static_cast<size_t>(std::max(0, stepCount)))
    , mEvict(static_cast<size_t>(std::max(0, stepCount) * kVoices), false)
{
}

// Clamps like the drum version; -1 means that there are no cells.
int LMTPianoRollSteps::CellIndex(int step, int voice) const
{
    if (GetCellCount() == 0)
        return -1;
    return Clamp(step * kVoices + voice, 0, GetCellCount() - 1);
}

// There is no on holder here: a note is on when its velocity is above zero. The flag is worked out
// at binding and kept in step by the other methods.
bool LMTPianoRollSteps::BindNote(int step, int voice, HolderPtr velocity, HolderPtr pitch)
{
    if (step < 0 || step >= GetStepCount() || voice < 0 || voice >= kVoices)
        return false;
    Voice& entry = mVoices[static_cast<size_t>(step * kVoices + voice)];
    entry.velocity = std::move(velocity);
    entry.pitch = std::move(pitch);
    const int stored = ReadHolder(entry.velocity);
    entry.on = stored > 0;
    entry.lastVelocity = stored;
    // New voices start with the gate of the whole sequence.
    entry.gate = GetSequenceGate();
    return true;
}

void LMTPianoRollSteps::SetTieHolder(int step, HolderPtr tie)
{
    if (step >= 0 && step < GetStepCount())
        mTies[static_cast<size_t>(step)] = std::move(tie);
}

void LMTPianoRollSteps::SetGateHolder(HolderPtr gate)
{
    mGate = std::move(gate);
    // Without a holder the last known gate stays in force, so the voices keep a usable length.
    mLastGate = ReadHolder(mGate, mLastGate);
    for (Voice& voice : mVoices)
        voice.gate = mLastGate;
}

bool LMTPianoRollSteps::IsBound(int cell) const
{
    return IsValidCell(cell) && mVoices[static_cast<size_t>(cell)].velocity != nullptr;
}

bool LMTPianoRollSteps::IsOn(int cell) const
{
    return IsBound(cell) && mVoices[static_cast<size_t>(cell)].on;
}

// Switching off writes velocity 0 and parks the pitch at 127. The earlier velocity stays in
// lastVelocity and is written back when the note is switched on again.
void LMTPianoRollSteps::SetOn(int cell, bool on)
{
    if (!IsBound(cell))
        return;
    Voice& voice = mVoices[static_cast<size_t>(cell)];
    voice.on = on;
    WriteHolder(voice.velocity, on ? voice.lastVelocity : 0);
    if (!on)
        WriteHolder(voice.pitch, 127);
}

int LMTPianoRollSteps::GetVelocity(int cell) const
{
    return IsBound(cell) ? ReadHolder(mVoices[static_cast<size_t>(cell)].velocity) : 0;
}

void LMTPianoRollSteps::SetVelocity(int cell, int velocity)
{
    if (!IsBound(cell))
        return;
    Voice& voice = mVoices[static_cast<size_t>(cell)];
    WriteHolder(voice.velocity, velocity);
    // Reads the value back, so the remembered velocity matches what the holder reports.
    voice.lastVelocity = ReadHolder(voice.velocity);
}

// A tie overrides the gates of its step: every voice in it then reads as 100.
int LMTPianoRollSteps::GetGate(int cell) const
{
    if (!IsValidCell(cell))
        return 0;
    return IsStepTied(StepOf(cell)) ? 100 : mVoices[static_cast<size_t>(cell)].gate;
}

int LMTPianoRollSteps::GetPitch(int cell) const
{
    return IsBound(cell) ? ReadHolder(mVoices[static_cast<size_t>(cell)].pitch, 127) : 127;
}

void LMTPianoRollSteps::SetPitch(int cell, int pitch)
{
    if (IsBound(cell))
        WriteHolder(mVoices[static_cast<size_t>(cell)].pitch, pitch);
}

bool LMTPianoRollSteps::IsStepTied(int step) const
{
    return step >= 0 && step < GetStepCount() && ReadHolder(mTies[static_cast<size_t>(step)]) > 0;
}

// Copies a changed sequence gate to the voices and reports true for that call; the next call finds
// the values equal and returns false.
bool LMTPianoRollSteps::SyncGate()
{
    const int gate = GetSequenceGate();
    if (gate == mLastGate)
        return false;
    for (Voice& voice : mVoices)
        voice.gate = gate;
    mLastGate = gate;
    return true;
}

// Derives the on flags from the velocity holders again. Unbound voices are skipped.
void LMTPianoRollSteps::RefreshActive()
{
    for (Voice& voice : mVoices)
        if (voice.velocity != nullptr)
            voice.on = voice.velocity->GetValue() > 0;
}

// Counts from voice 0 to the first silent voice. That is the number of notes as long as the step
// is packed.
int LMTPianoRollSteps::ActiveCount(int step) const
{
    int count = 0;
    while (count < kVoices && IsOn(step * kVoices + count))
        ++count;
    return count;
}

// Returns a cell index, not a voice number, or -1 when no sounding voice of the step has this
// pitch.
int LMTPianoRollSteps::FindVoice(int step, int pitch) const
{
    if (step < 0 || step >= GetStepCount())
        return -1;
    for (int voice = 0; voice < kVoices; ++voice)
    {
        const int cell = step * kVoices + voice;
        if (IsOn(cell) && GetPitch(cell) == pitch)
            return cell;
    }
    return -1;
}

// The cell must be valid. lastVelocity is set before SetOn, because SetOn writes exactly that
// value to the holder.
void LMTPianoRollSteps::PlaceNote(int cell, int pitch, int velocity, int gate)
{
    Voice& voice = mVoices[static_cast<size_t>(cell)];
    voice.lastVelocity = velocity;
    voice.gate = gate;
    SetPitch(cell, pitch);
    SetOn(cell, true);
}

// Uses the first free voice. In a packed step the existing notes have been compared by then, so a
// pitch is not entered twice. A full step refuses the note.
bool LMTPianoRollSteps::AddNote(int step, int pitch)
{
    if (step < 0 || step >= GetStepCount() || pitch < 0 || pitch >= kRows)
        return false;
    for (int voice = 0; voice < kVoices; ++voice)
    {
        const int cell = step * kVoices + voice;
        if (!IsBound(cell))
            return false;
        if (!IsOn(cell))
        {
            PlaceNote(cell, pitch, 100, GetSequenceGate());
            return true;
        }
        if (GetPitch(cell) == pitch)
            return false;
    }
    return false;
}

// Keeps the step packed by letting its last note fill the gap. With voices 0 to 3 sounding,
// deleting voice 1 brings the note from voice 3 to voice 1 and leaves voice 3 empty.
void LMTPianoRollSteps::DeleteNote(int cell, bool fromClick)
{
    if (!IsValidCell(cell))
        return;
    const int step = StepOf(cell);
    const int v = VoiceOf(cell);
    // Finds the last sounding voice of the unbroken run behind the deleted one.
    int w = v;
    while (w + 1 < kVoices && IsOn(step * kVoices + w + 1))
        ++w;
    RollStepModel::DeleteNote(cell, fromClick);
    if (w > v)
        SwapCells(cell, step * kVoices + w);
}

void LMTPianoRollSteps::DeleteNotes(std::vector<int> cells)
{
    // Goes from the highest cell to the lowest, since filling a gap moves a later note forward.
    // Deleting voice 1 before voice 3 would move the note of voice 3 to voice 1, where it would
    // escape.
    std::sort(cells.begin(), cells.end(), std::greater<int>());
    for (const int cell : cells)
        DeleteNote(cell, false);
}

void LMTPianoRollSteps::SwapCells(int a, int b)
{
    if (!IsBound(a) || !IsBound(b) || a == b)
        return;
    struct Note
    {
        int pitch, velocity, gate;
        bool on;
    };
    const auto take = [&](int cell) { return Note{GetPitch(cell), GetVelocity(cell), GetGate(cell), IsOn(cell)}; };
    // Both notes are read before either is written, otherwise the second would overwrite the
    // first.
    const Note first = take(a);
    const Note second = take(b);
    const auto put = [&](int cell, const Note& note)
    {
        Voice& voice = mVoices[static_cast<size_t>(cell)];
        WriteHolder(voice.pitch, note.pitch);
        WriteHolder(voice.velocity, note.velocity);
        // A silent voice keeps its remembered velocity instead of taking over a zero.
        voice.lastVelocity = note.on ? note.velocity : voice.lastVelocity;
        voice.gate = note.gate;
        voice.on = note.on;
    };
    put(a, second);
    put(b, first);
    // The selection follows the notes, not the voices they happen to sit in.
    const bool markA = IsSelected(a);
    SetSelected(a, IsSelected(b));
    SetSelected(b, markA);
    // The list entries are exchanged as well, so list and marks go on naming the same notes.
    for (int& entry : mSelection)
    {
        if (entry == a)
            entry = b;
        else if (entry == b)
            entry = a;
    }
}

// The next step may hold the same pitch in a different voice, so it is searched by pitch.
bool LMTPianoRollSteps::ContinuesIntoNextStep(int cell) const
{
    const int step = StepOf(cell);
    return IsValidCell(cell) && step < GetStepCount() - 1 && FindVoice(step + 1, GetPitch(cell)) >= 0;
}

// Dragging right by at least 10 pixels ties the steps of the gesture, dragging left removes the
// tie. Movement below that is ignored, so a click does not switch it.
bool LMTPianoRollSteps::DragTie(int cell, int dx)
{
    const std::vector<int> cells = GestureCells(cell);
    if (dx > -10 && dx < 10)
        return false;
    const bool tie = dx > 0;
    bool changed = false;
    for (const int each : cells)
    {
        const int step = StepOf(each);
        // Ties belong to steps, so several selected notes in one step lead to one change; the
        // later ones find the tie already as wanted.
        if (step < 0 || step >= GetStepCount() || IsStepTied(step) == tie)
            continue;
        WriteHolder(mTies[static_cast<size_t>(step)], tie ? 1 : 0);
        changed = true;
    }
    return changed;
}

int LMTPianoRollSteps::SelectNotesInRow(int pitch, bool add)
{
    if (!add)
        ClearSelection();
    for (int cell = 0; cell < GetCellCount(); ++cell)
    {
        // As in the other models, a cell already in the list is not added a second time.
        if (IsOn(cell) && GetPitch(cell) == pitch &&
            std::find(mSelection.begin(), mSelection.end(), cell) == mSelection.end())
        {
            mSelection.push_back(cell);
            SetSelected(cell, true);
        }
    }
    mState = mSelection.empty() ? kIdle : kSelection;
    return mState;
}

std::vector<int> LMTPianoRollSteps::SelectInRectangle(int firstStep, int lastStep, int lowPitch, int highPitch) const
{
    std::vector<int> found;
    for (int cell = 0; cell < GetCellCount(); ++cell)
    {
        const int step = StepOf(cell);
        if (IsOn(cell) && step >= firstStep && step <= lastStep && GetPitch(cell) >= lowPitch &&
            GetPitch(cell) <= highPitch)
            found.push_back(cell);
    }
    return found;
}

void LMTPianoRollSteps::DuplicateSelection()
{
    if (mSelection.empty())
        return;
    // Grouping by step lets each target step be cleared once before its notes arrive. The map is
    // sorted, so its first and last keys give the span.
    std::map<int, std::vector<int>> byStep;
    for (const int cell : mSelection)
        byStep[StepOf(cell)].push_back(cell);
    const int span = byStep.rbegin()->first - byStep.begin()->first + 1;
    // The list is rebuilt from the copies, so the new notes become the selection.
    mSelection.clear();
    for (const auto& [source, cells] : byStep)
    {
        const int target = source + span;
        if (target >= GetStepCount())
            continue;
        struct Note
        {
            int voice, pitch, velocity, gate;
            bool on;
        };
        std::vector<Note> notes;
        // The notes are recorded before anything is deleted or written.
        for (const int cell : cells)
            notes.push_back({VoiceOf(cell), GetPitch(cell), GetVelocity(cell), GetGate(cell), IsOn(cell)});
        // Empties the target step. Each deletion packs the step, so the next note is again at
        // voice 0, and kVoices rounds are enough.
        for (int i = 0; i < kVoices; ++i)
            DeleteNote(target * kVoices, false);
        for (size_t i = 0; i < cells.size(); ++i)
        {
            const Note& note = notes[i];
            const int cell = target * kVoices + note.voice;
            if (!IsBound(cell))
                continue;
            // Each copy keeps the voice number of its source.
            Voice& voice = mVoices[static_cast<size_t>(cell)];
            WriteHolder(voice.pitch, note.pitch);
            WriteHolder(voice.velocity, note.velocity);
            voice.lastVelocity = note.velocity;
            voice.gate = note.gate;
            voice.on = note.on;
            SetSelected(cell, true);
            SetSelected(cells[i], false);
            mSelection.push_back(cell);
        }
    }
}

// Same test as in the other models: the outermost pitches and steps must stay within the grid.
bool LMTPianoRollSteps::IsDropValid(int pitchShift, int stepShift) const
{
    if (mSelection.empty())
        return false;
    int lowPitch = kRows, highPitch = -1, lowStep = GetStepCount(), highStep = -1;
    for (const int cell : mSelection)
    {
        lowPitch = std::min(lowPitch, GetPitch(cell));
        highPitch = std::max(highPitch, GetPitch(cell));
        lowStep = std::min(lowStep, StepOf(cell));
        highStep = std::max(highStep, StepOf(cell));
    }
    return lowPitch + pitchShift >= 0 && highPitch + pitchShift < kRows && lowStep + stepShift >= 0 &&
           highStep + stepShift < GetStepCount();
}

// Finds the notes that must go so that a drop fits into eight voices. It changes nothing, so the
// preview and the drop share it and choose alike.
std::vector<int> LMTPianoRollSteps::EvictedNotes(int pitchShift, int stepShift, bool alt) const
{
    std::vector<int> result;
    // A move within the same steps adds no note to them, so nothing has to give way; a copy does.
    if (stepShift == 0 && !alt)
        return result;
    std::map<int, std::vector<int>> byStep;
    for (const int cell : mSelection)
        byStep[StepOf(cell)].push_back(cell);
    for (const auto& [source, cells] : byStep)
    {
        const int target = source + stepShift;
        if (target < 0 || target >= GetStepCount())
            continue;
        const int n = static_cast<int>(cells.size());
        const int a = ActiveCount(target);
        if (a + n <= kVoices)
            continue;
        std::set<int> newPitches;
        for (const int cell : cells)
            newPitches.insert(GetPitch(cell) + pitchShift);
        // Six sounding notes and four arriving ones are two too many. If one of the six has the
        // pitch of an arriving note, it is replaced in place, and a single further note has to go.
        int over = a + n - kVoices;
        std::vector<std::pair<int, int>> candidates; // (pitch, cell)
        for (int voice = 0; voice < kVoices; ++voice)
        {
            const int cell = target * kVoices + voice;
            if (!IsOn(cell))
                continue;
            if (newPitches.count(GetPitch(cell)) != 0)
                --over;
            else
                candidates.emplace_back(GetPitch(cell), cell);
        }
        // Sorting by pitch makes the lowest notes go first.
        std::sort(candidates.begin(), candidates.end());
        for (const auto& candidate : candidates)
        {
            if (over <= 0)
                break;
            if (std::find(result.begin(), result.end(), candidate.second) == result.end())
                result.push_back(candidate.second);
            --over;
        }
    }
    return result;
}

// Marks the notes a drop at this place would remove; an invalid place has no marks. The result
// tells the grid whether the picture changed, which keeps it from repainting endlessly.
bool LMTPianoRollSteps::PreviewEviction(int pitchShift, int stepShift, bool alt)
{
    std::vector<bool> marks(mEvict.size(), false);
    if (IsDropValid(pitchShift, stepShift))
        for (const int cell : EvictedNotes(pitchShift, stepShift, alt))
            marks[static_cast<size_t>(cell)] = true;
    const bool changed = marks != mEvict;
    mEvict = std::move(marks);
    return changed;
}

// The result says whether there was a mark before clearing, so callers can skip a needless
// repaint.
bool LMTPianoRollSteps::ClearEvictionMarks()
{
    const bool any = std::find(mEvict.begin(), mEvict.end(), true) != mEvict.end();
    std::fill(mEvict.begin(), mEvict.end(), false);
    return any;
}

// Works in a fixed order: choose the notes to evict, record the selection, delete the originals
// unless copying, delete the evicted notes, then place the records.
void LMTPianoRollSteps::Drop(int pitchShift, int stepShift, bool alt)
{
    ClearEvictionMarks();
    if (!IsDropValid(pitchShift, stepShift))
        return;

    // Notes are named by step and pitch throughout: deleting packs the voices of a step, so cell
    // indices taken before a deletion no longer name the same notes after it.
    struct Named
    {
        int step, pitch;
    };
    std::vector<Named> evicted;
    // Must come before the selection is emptied and before any deletion, because EvictedNotes
    // reads both the selection and the sounding voices.
    for (const int cell : EvictedNotes(pitchShift, stepShift, alt))
        evicted.push_back({StepOf(cell), GetPitch(cell)});

    struct Record
    {
        int step, pitch, velocity, gate;
        bool selected;
    };
    std::vector<Record> records;
    for (const int cell : mSelection)
    {
        records.push_back({StepOf(cell), GetPitch(cell), GetVelocity(cell), GetGate(cell), IsSelected(cell)});
        SetSelected(cell, false);
    }
    mSelection.clear();

    const auto deleteNamed = [&](const Named& note)
    {
        // A note that has already gone, for instance as one of the moved originals, is not found
        // and is passed over.
        const int cell = FindVoice(note.step, note.pitch);
        if (cell >= 0)
            DeleteNote(cell, false);
    };
    if (!alt)
        for (const Record& record : records)
            deleteNamed({record.step, record.pitch});
    for (const Named& note : evicted)
        deleteNamed(note);

    for (const Record& record : records)
    {
        const int step = record.step + stepShift;
        const int pitch = record.pitch + pitchShift;
        int used = -1;
        // Takes the first voice that is silent or already has the pitch, so an arriving note
        // replaces its equal instead of doubling it.
        for (int voice = 0; voice < kVoices && used < 0; ++voice)
        {
            const int cell = step * kVoices + voice;
            if (IsBound(cell) && (!IsOn(cell) || GetPitch(cell) == pitch))
                used = cell;
        }
        // Without a usable voice the note is left out and the remaining ones are still placed.
        if (used < 0)
            continue;
        PlaceNote(used, pitch, record.velocity, record.gate);
        SetSelected(used, record.selected);
        // Two records can end up in the same voice; the list names it once.
        if (std::find(mSelection.begin(), mSelection.end(), used) == mSelection.end())
            mSelection.push_back(used);
    }
}

// Writes one line per voice, so a column read downwards shows the chord of a step.
std::string LMTPianoRollSteps::DumpText() const
{
    std::string text = "Dumping LMTPianoRollState - Format: (State, Pitch, Velo, Gate)\n";
    text += DumpHeader(GetStepCount()) + "\n";
    for (int voice = 0; voice < kVoices; ++voice)
    {
        text += "| ";
        for (int step = 0; step < GetStepCount(); ++step)
        {
            const int cell = step * kVoices + voice;
            text += DumpCell(IsOn(cell), GetPitch(cell), GetVelocity(cell), GetGate(cell));
        }
        text += "\n";
    }
    text += "\n\n";
    return text;
}
} // namespace nrv
