/*
 * Connects three JUCE grid components to their step models: mouse gestures and drops change the
 * model, and the child cells are then moved to match it. An event is converted to grid
 * coordinates, then to a step and a pitch or lane, and the model decides what changes. The grid
 * afterwards repositions one cell, a range or the whole set, using bounds computed from the shared
 * geometry. Rows count from the bottom while the editor's hovered row counts from the top, so the
 * drag code converts between the two. The keyboard-controller grid also polls its model while
 * painting, for gate changes and for the drop preview.
 */
#include "app/editor/roll/RollGrids.h"

#include "app/editor/roll/RollEditor.h"

namespace nrv
{
namespace
{
// The keyboard-striped background of the piano rolls.
void PaintPianoRows(juce::Graphics& g, const RollGeometry& geometry, int width)
{
    // The list holds one boundary more than there are rows, from top to bottom, so row i spans
    // rows[i] to rows[i + 1] and the loop stops one entry early.
    const auto& rows = geometry.rows;
    for (int i = 0; i + 1 < static_cast<int>(rows.size()); ++i)
    {
        // Rows run downwards from the highest pitch. With 128 rows, row 0 is pitch 127, a G, so
        // row 1 is F sharp and row 4 (pitch 123) is D sharp. The pattern depends on that row
        // count: another one would shift the black keys.
        const int n = i % 12;
        const bool black = n == 1 || n == 4 || n == 6 || n == 9 || n == 11;
        g.setColour(black ? juce::Colour(32, 32, 32) : juce::Colour(36, 36, 36));
        g.fillRect(0, rows[static_cast<size_t>(i)], width,
                   rows[static_cast<size_t>(i) + 1] - rows[static_cast<size_t>(i)]);
    }
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // With 128 rows, remainder 8 is the top edge of a B (row 8 is pitch 119), so the brighter
        // line separates one octave from the next.
        g.setColour(i % 12 == 8 ? juce::Colour(80, 80, 80) : juce::Colour(52, 52, 52));
        g.drawHorizontalLine(rows[i], 0.0f, static_cast<float>(width));
    }
}

// Bounds of a piano-roll note: its step's column, its pitch's row, 130 % of the step wide.
juce::Rectangle<int> PianoCellBounds(const RollGeometry& geometry, int step, int pitch)
{
    // Out-of-range input gives an empty rectangle, which the PositionCell methods take as a sign
    // to leave the cell where it is.
    const int rowCount = geometry.RowCount();
    if (pitch < 0 || pitch >= rowCount || step < 0 || step >= geometry.StepCount())
        return {};
    const auto& b = geometry.columns;
    const auto& r = geometry.rows;
    // Pitch counts upwards and rows count downwards: with 128 rows, pitch 60 lies in row 67.
    const size_t top = static_cast<size_t>(rowCount - 1 - pitch);
    // The extra pixel in x and y, and the one taken off the height, keep the cell clear of the
    // grid lines.
    return {b[static_cast<size_t>(step)] + 1, r[top] + 1, geometry.CellWidth(step), r[top + 1] - r[top] - 1};
}

// Anchor point for the tooltips. It uses the drawn width because the component is 130 % of a step
// wide and can reach well past the visible note.
juce::Point<int> NoteEnd(const RollEditorCell& cell)
{
    return {cell.getX() + cell.GetDrawnWidth(), cell.getBottom()};
}
} // namespace

// ---- step-sequencer piano roll --------------------------------------------------------------

QTPPianoRollGrid::QTPPianoRollGrid(RollEditor& editor, RollEditorLayout& layout)
    : RollEditorGrid(editor, layout)
    , mSteps(editor.GetStepCount())
{
    // Creating the cells in step order makes the position in mCells equal to the step number,
    // which GetCell and the model rely on.
    for (int step = 0; step < mSteps.GetStepCount(); ++step)
        mCells.push_back(std::make_unique<QTPPianoRollCell>(*this, step));
    // A lower step lies in front of a higher one, so a tie arrow covers the next step's cell.
    for (auto cell = mCells.rbegin(); cell != mCells.rend(); ++cell)
        addAndMakeVisible(**cell);
}

// A JUCE parent does not own its children, so the cells are detached here while both sides still
// exist; mCells destroys them afterwards.
QTPPianoRollGrid::~QTPPianoRollGrid()
{
    for (auto& cell : mCells)
        removeChildComponent(cell.get());
}

// Returns null for an index outside the grid, so callers can pass a step straight from a gesture
// and test the result.
RollEditorCell* QTPPianoRollGrid::GetCell(int index)
{
    return index >= 0 && index < GetCellCount() ? mCells[static_cast<size_t>(index)].get() : nullptr;
}

// Takes over the value holders of one step and places its cell at once, since the pitch that
// decides its row may have changed with them.
void QTPPianoRollGrid::SetStep(int index, HolderPtr velocity, HolderPtr gate, HolderPtr pitch, HolderPtr on)
{
    if (mSteps.Bind(index, std::move(velocity), std::move(gate), std::move(pitch), std::move(on)))
        PositionCell(index);
}

// Moves one cell to the row of its current pitch. A step without an on holder is skipped.
void QTPPianoRollGrid::PositionCell(int index)
{
    RollEditorCell* cell = GetCell(index);
    if (cell == nullptr || !mSteps.IsBound(index))
        return;
    // When there is no valid place, for example before the geometry has columns, the old bounds
    // stay, but the cell is still repainted because its state may have changed.
    const juce::Rectangle<int> bounds = PianoCellBounds(mGeometry, index, mSteps.GetPitch(index));
    if (!bounds.isEmpty())
        cell->setBounds(bounds);
    cell->repaint();
}

// Lists the pitches of the sounding steps in step order; a pitch used by several steps appears
// several times.
std::vector<int> QTPPianoRollGrid::GetNoteRows() const
{
    std::vector<int> rows;
    for (int step = 0; step < mSteps.GetStepCount(); ++step)
        if (mSteps.IsOn(step))
            rows.push_back(mSteps.GetPitch(step));
    return rows;
}

void QTPPianoRollGrid::LayoutCells()
{
    for (int step = 0; step < GetCellCount(); ++step)
        PositionCell(step);
}

// The model may apply the change to the whole selection, so the full grid is repainted although
// the tooltip describes just the clicked step.
void QTPPianoRollGrid::ToggleSlide(int index)
{
    mSteps.ToggleSlide(index);
    repaint();
    if (RollEditorCell* cell = GetCell(index))
        ShowTooltip(cell->GetLengthText(), NoteEnd(*cell), cell->GetDrawnWidth());
}

// The row under the pointer counts from the bottom and therefore is the pitch. The returned value
// is the model's new selection state.
int QTPPianoRollGrid::SelectNotesInRow(const juce::MouseEvent& event, bool add)
{
    const int state = mSteps.SelectNotesInRow(RowAt(event.getEventRelativeTo(this).y), add);
    repaint();
    return state;
}

// The pointer is measured in grid coordinates because the drag can run across several cells. The
// anchor carries the last step reached from one call to the next, and the model updates it.
void QTPPianoRollGrid::DragLength(int index, const juce::MouseEvent& event, int& anchor)
{
    const int xg = event.getEventRelativeTo(this).x;
    // The model returns the step where the note now ends, which can differ from the one grabbed,
    // so the tooltip follows the moving end.
    const int shown = mSteps.DragLength(index, xg, anchor, mGeometry);
    // Extending a note can switch on neighbouring steps and change their pitch, so more than the
    // dragged cell may need a new place.
    LayoutCells();
    repaint();
    if (RollEditorCell* cell = GetCell(shown))
        ShowTooltip(cell->GetLengthText(), NoteEnd(*cell), cell->GetDrawnWidth());
}

void QTPPianoRollGrid::DumpState()
{
    WriteDump("RollEditorDump.txt", mSteps.DumpText());
}

// Distance from the drag start to the hovered place. The hovered row is turned into a pitch first:
// row 60 is pitch 67, and a drag that began on pitch 64 gives a pitch shift of +3.
void QTPPianoRollGrid::Shifts(int& pitchShift, int& stepShift)
{
    pitchShift = (127 - mEditor.GetHoveredRow()) - RowAt(mDragStart.y);
    stepShift = mEditor.GetHoveredStep() - ColumnAt(mDragStart.x);
}

// Uses the same shifts as itemDropped, so what is reported as valid during the drag matches what
// the drop will accept.
bool QTPPianoRollGrid::IsDropPositionValid()
{
    int pitchShift = 0, stepShift = 0;
    Shifts(pitchShift, stepShift);
    return mSteps.IsDropValid(pitchShift, stepShift);
}

// The model refuses a place outside the grid and a note that already sounds at that pitch; the
// cell is then left alone.
void QTPPianoRollGrid::CreateNoteAt(const juce::MouseEvent& event)
{
    const juce::MouseEvent inGrid = event.getEventRelativeTo(this);
    const int step = ColumnAt(inGrid.x);
    if (mSteps.CreateNoteAt(step, RowAt(inGrid.y)))
        PositionCell(step);
}

// The pitch comes from where the button went down, so vertical movement during the stroke does not
// change the row. The stroke may run in either direction, hence the min and max below.
void QTPPianoRollGrid::PaintNotes(const juce::MouseEvent& event)
{
    const juce::MouseEvent inGrid = event.getEventRelativeTo(this);
    const int from = ColumnAt(inGrid.getMouseDownX());
    const int to = ColumnAt(inGrid.x);
    mSteps.PaintNotes(from, to, RowAt(inGrid.getMouseDownY()));
    for (int step = std::min(from, to); step <= std::max(from, to); ++step)
        PositionCell(step);
}

void QTPPianoRollGrid::DuplicateSelection()
{
    mSteps.DuplicateSelection();
    LayoutCells();
    repaint();
}

// Adds the notes found to the existing selection, because the first argument tells the model to
// keep it.
void QTPPianoRollGrid::SelectInRectangle(int firstStep, int lastStep, int lowRow, int highRow)
{
    mSteps.FinishRubberBand(true, mSteps.SelectInRectangle(firstStep, lastStep, lowRow, highRow));
}

// The drag flag is cleared first, then the shifts are worked out from the stored drag start. With
// Alt held the model is asked to copy instead of move.
void QTPPianoRollGrid::itemDropped(const SourceDetails&)
{
    mNoteDragActive = false;
    int pitchShift = 0, stepShift = 0;
    Shifts(pitchShift, stepShift);
    mSteps.Drop(pitchShift, stepShift, IsAltDown());
    LayoutCells();
    repaint();
}

void QTPPianoRollGrid::paint(juce::Graphics& g)
{
    // Painting goes from back to front: the opaque row stripes must come first, or they would
    // cover the highlights, lines and numbers.
    PaintPianoRows(g, mGeometry, getWidth());
    PaintHighlights(g);
    PaintColumnLines(g);
    PaintStepNumbers(g, juce::Colour(144, 144, 144), 16.0f);
    PaintOverlays(g);
}

// Runs after the child cells have painted, so the length overlay lies on top of the notes.
void QTPPianoRollGrid::paintOverChildren(juce::Graphics& g)
{
    PaintLengthOverlay(g);
}

// ---- drum editor ----------------------------------------------------------------------------

QTPDrumEditorGrid::QTPDrumEditorGrid(RollEditor& editor, RollEditorLayout& layout)
    : RollEditorGrid(editor, layout)
    , mSteps(editor.GetStepCount())
{
    // Lanes vary fastest, so the position in mCells is step * kLanes + lane, the same order as the
    // model's cell index.
    for (int step = 0; step < mSteps.GetStepCount(); ++step)
        for (int lane = 0; lane < QTPDrumSteps::kLanes; ++lane)
            mCells.push_back(std::make_unique<QTPDrumEditorCell>(*this, step, lane));
    for (auto& cell : mCells)
        addAndMakeVisible(*cell);
    // One pair of indicator blocks per lane. addChildComponent leaves them hidden until
    // UpdateWrapIndicators shows them.
    for (int lane = 0; lane < QTPDrumSteps::kLanes; ++lane)
    {
        mStartIndicators.push_back(std::make_unique<QTPDrumEditorDummyCell>());
        mEndIndicators.push_back(std::make_unique<QTPDrumEditorDummyCell>());
        addChildComponent(*mStartIndicators.back());
        addChildComponent(*mEndIndicators.back());
    }
}

// Detaches the cells and the indicator blocks together before the vectors that own them are
// destroyed.
QTPDrumEditorGrid::~QTPDrumEditorGrid()
{
    removeAllChildren();
}

RollEditorCell* QTPDrumEditorGrid::GetCell(int index)
{
    return index >= 0 && index < GetCellCount() ? mCells[static_cast<size_t>(index)].get() : nullptr;
}

// The index is a cell index, not a step. This binds without placing the cell; its position follows
// with the next PositionCell or LayoutCells.
void QTPDrumEditorGrid::SetStep(int index, HolderPtr velocity, HolderPtr gate, HolderPtr shift, HolderPtr on)
{
    mSteps.Bind(index, std::move(velocity), std::move(gate), std::move(shift), std::move(on));
}

void QTPDrumEditorGrid::PositionCell(int step, int lane)
{
    // Step and lane are checked separately because the combined index could still be valid: step 0
    // with lane 16 gives index 16, which is step 1, lane 0.
    if (step < 0 || step >= mSteps.GetStepCount() || lane < 0 || lane >= QTPDrumSteps::kLanes)
        return;
    const int index = CellIndex(step, lane);
    RollEditorCell* cell = GetCell(index);
    if (cell == nullptr || !mSteps.IsBound(index))
        return;
    const juce::Rectangle<int> bounds = mSteps.CellBounds(index, mGeometry);
    if (!bounds.isEmpty())
    {
        cell->setBounds(bounds);
        // The indicators depend on the cell's bounds and shift, so they are refreshed whenever the
        // cell is placed.
        UpdateWrapIndicators(index);
    }
    cell->repaint();
}

// Shows or hides the blocks that continue a hit on the opposite edge of the pattern. For steps
// other than the first and the last played one the model returns an empty list, so the call costs
// little.
void QTPDrumEditorGrid::UpdateWrapIndicators(int index)
{
    for (const QTPDrumSteps::Indicator& indicator : mSteps.WrapIndicators(index, mGeometry))
    {
        juce::Component& block = indicator.start ? GetStartIndicator(indicator.lane) : GetEndIndicator(indicator.lane);
        if (indicator.visible)
        {
            block.setBounds(indicator.bounds);
            block.setVisible(true);
            // Brings the block in front of the cells; false means it does not take the keyboard
            // focus.
            block.toFront(false);
        }
        else
        {
            block.setVisible(false);
        }
    }
}

void QTPDrumEditorGrid::LayoutCells()
{
    for (int step = 0; step < mSteps.GetStepCount(); ++step)
        for (int lane = 0; lane < QTPDrumSteps::kLanes; ++lane)
            PositionCell(step, lane);
}

int QTPDrumEditorGrid::SelectNotesInRow(const juce::MouseEvent& event, bool add)
{
    // Lanes count from the top and RowAt from the bottom, so the row is mirrored: with 16 rows,
    // row 12 is lane 3.
    const int lane = mGeometry.RowCount() - RowAt(event.getEventRelativeTo(this).y) - 1;
    const int state = mSteps.SelectNotesInRow(lane, add);
    repaint();
    return state;
}

// Remembers the press position in the cell's own coordinates, the same ones DragShift uses for its
// difference.
void QTPDrumEditorGrid::BeginShiftDrag(int index, const juce::MouseEvent& event, int& anchor)
{
    if (RollEditorCell* cell = GetCell(index))
        anchor = event.getEventRelativeTo(cell).getMouseDownX();
}

// Adds the pixels moved since the previous call to the shift, one unit per pixel, and then makes
// the current position the new anchor.
void QTPDrumEditorGrid::DragShift(int index, const juce::MouseEvent& event, int& anchor)
{
    RollEditorCell* cell = GetCell(index);
    if (cell == nullptr)
        return;
    const int x = event.getEventRelativeTo(cell).x;
    const int shift = mSteps.DragShift(index, x - anchor);
    LayoutCells();
    repaint();
    // The stored shift runs from 0 to 100 with 50 as the centre, so 65 is shown as 15% and 30 as
    // -20%.
    ShowTooltip("Shift: " + juce::String(shift - 50) + "%", NoteEnd(*cell), cell->GetDrawnWidth());
    anchor = x;
}

// Here the anchor carries a cell index, not a step as in the piano roll, because the model works
// with lanes as well.
void QTPDrumEditorGrid::DragLength(int index, const juce::MouseEvent& event, int& anchor)
{
    const int xg = event.getEventRelativeTo(this).x;
    const int shown = mSteps.DragLength(index, xg, anchor, mGeometry);
    LayoutCells();
    repaint();
    if (RollEditorCell* cell = GetCell(shown))
        ShowTooltip(cell->GetLengthText(), NoteEnd(*cell), cell->GetDrawnWidth());
}

// The indicator blocks are separate components and would stay visible after the hit is gone, so
// they are updated after the deletion.
void QTPDrumEditorGrid::DeleteNote(int index, bool fromClick)
{
    RollEditorGrid::DeleteNote(index, fromClick);
    UpdateWrapIndicators(index);
}

// The deleted cells are no longer known at this point; laying out the whole grid refreshes the
// indicators of the lanes.
void QTPDrumEditorGrid::DeleteSelection()
{
    RollEditorGrid::DeleteSelection();
    LayoutCells();
}

void QTPDrumEditorGrid::DumpState()
{
    WriteDump("RollEditorDump.txt", mSteps.DumpText());
}

// The hovered row already is a lane, while the drag start must be mirrored. Hovering row 5 after
// starting in row 12 from the bottom, lane 3 of 16, gives a lane shift of +2.
void QTPDrumEditorGrid::Shifts(int& laneShift, int& stepShift)
{
    laneShift = mEditor.GetHoveredRow() - (QTPDrumSteps::kLanes - 1 - RowAt(mDragStart.y));
    stepShift = mEditor.GetHoveredStep() - ColumnAt(mDragStart.x);
}

bool QTPDrumEditorGrid::IsDropPositionValid()
{
    int laneShift = 0, stepShift = 0;
    Shifts(laneShift, stepShift);
    return mSteps.IsDropValid(laneShift, stepShift);
}

void QTPDrumEditorGrid::CreateNoteAt(const juce::MouseEvent& event)
{
    const juce::MouseEvent inGrid = event.getEventRelativeTo(this);
    const int lane = QTPDrumSteps::kLanes - 1 - RowAt(inGrid.y);
    const int step = ColumnAt(inGrid.x);
    if (mSteps.CreateNoteAt(step, lane))
        PositionCell(step, lane);
    repaint();
}

// The lane is fixed by the press position, so the stroke fills one lane between the two steps, in
// either direction.
void QTPDrumEditorGrid::PaintNotes(const juce::MouseEvent& event)
{
    const juce::MouseEvent inGrid = event.getEventRelativeTo(this);
    const int from = ColumnAt(inGrid.getMouseDownX());
    const int to = ColumnAt(inGrid.x);
    const int lane = QTPDrumSteps::kLanes - 1 - RowAt(inGrid.getMouseDownY());
    mSteps.PaintNotes(from, to, lane);
    for (int step = std::min(from, to); step <= std::max(from, to); ++step)
        PositionCell(step, lane);
    repaint();
}

void QTPDrumEditorGrid::DuplicateSelection()
{
    mSteps.DuplicateSelection();
    LayoutCells();
    repaint();
}

void QTPDrumEditorGrid::SelectInRectangle(int firstStep, int lastStep, int lowRow, int highRow)
{
    mSteps.FinishRubberBand(true, mSteps.SelectInRectangle(firstStep, lastStep, lowRow, highRow));
}

void QTPDrumEditorGrid::itemDropped(const SourceDetails&)
{
    mNoteDragActive = false;
    int laneShift = 0, stepShift = 0;
    Shifts(laneShift, stepShift);
    mSteps.Drop(laneShift, stepShift, IsAltDown());
    LayoutCells();
    repaint();
}

void QTPDrumEditorGrid::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(32, 32, 32));
    const auto& rows = mGeometry.rows;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Every fourth lane starts with a brighter line; the top edge is left out.
        g.setColour(i % 4 == 0 && i != 0 ? juce::Colour(80, 80, 80) : juce::Colour(52, 52, 52));
        g.drawHorizontalLine(rows[i], 0.0f, static_cast<float>(getWidth()));
    }
    PaintHighlights(g);
    PaintColumnLines(g);
    PaintOverlays(g);
}

// The cells cover the grid's own painting, so the step numbers are drawn here, half transparent to
// let the hits show through.
void QTPDrumEditorGrid::paintOverChildren(juce::Graphics& g)
{
    PaintStepNumbers(g, juce::Colour(144, 144, 144).withAlpha(0.5f), 10.0f);
    PaintLengthOverlay(g);
}

// ---- keyboard-controller piano roll ---------------------------------------------------------

LMTPianoRollGrid::LMTPianoRollGrid(RollEditor& editor, RollEditorLayout& layout)
    : RollEditorGrid(editor, layout)
    , mSteps(editor.GetStepCount())
{
    // Voices vary fastest, so the position in mCells is step * kVoices + voice.
    for (int step = 0; step < mSteps.GetStepCount(); ++step)
        for (int voice = 0; voice < LMTPianoRollSteps::kVoices; ++voice)
            mCells.push_back(std::make_unique<LMTPianoRollCell>(*this, step, voice));
    // Adding in reverse puts the cells of lower steps in front, as in the step sequencer's roll,
    // so a long note stays visible over the next step.
    for (auto cell = mCells.rbegin(); cell != mCells.rend(); ++cell)
        addAndMakeVisible(**cell);
}

LMTPianoRollGrid::~LMTPianoRollGrid()
{
    for (auto& cell : mCells)
        removeChildComponent(cell.get());
}

RollEditorCell* LMTPianoRollGrid::GetCell(int index)
{
    return index >= 0 && index < GetCellCount() ? mCells[static_cast<size_t>(index)].get() : nullptr;
}

// Checks step and voice separately, since voice 8 of step 0 would otherwise name voice 0 of step
// 1.
RollEditorCell* LMTPianoRollGrid::CellAt(int step, int voice)
{
    if (step < 0 || step >= mSteps.GetStepCount() || voice < 0 || voice >= LMTPianoRollSteps::kVoices)
        return nullptr;
    return GetCell(step * LMTPianoRollSteps::kVoices + voice);
}

// Binds without placing the cell; LayoutCells or PositionCell must follow before the note appears
// in its row.
void LMTPianoRollGrid::SetNote(int step, int voice, HolderPtr velocity, HolderPtr pitch)
{
    mSteps.BindNote(step, voice, std::move(velocity), std::move(pitch));
}

void LMTPianoRollGrid::SetTieHolder(int step, HolderPtr tie)
{
    mSteps.SetTieHolder(step, std::move(tie));
}

// A single gate serves the sequence, so a new holder can change the drawn length of many notes at
// once.
void LMTPianoRollGrid::SetSequenceGateHolder(HolderPtr gate)
{
    mSteps.SetGateHolder(std::move(gate));
    repaint();
}

// Several voices of a step may be stacked in one column, each in the row of its own pitch.
void LMTPianoRollGrid::PositionCell(int step, int voice)
{
    RollEditorCell* cell = CellAt(step, voice);
    const int index = CellIndex(step, voice);
    if (cell == nullptr || !mSteps.IsBound(index))
        return;
    const juce::Rectangle<int> bounds = PianoCellBounds(mGeometry, step, mSteps.GetPitch(index));
    if (!bounds.isEmpty())
        cell->setBounds(bounds);
    cell->repaint();
}

std::vector<int> LMTPianoRollGrid::GetNoteRows() const
{
    std::vector<int> rows;
    for (int cell = 0; cell < mSteps.GetCellCount(); ++cell)
        if (mSteps.IsOn(cell))
            rows.push_back(mSteps.GetPitch(cell));
    return rows;
}

void LMTPianoRollGrid::LayoutCells()
{
    // The on flags are copies derived from the velocity holders. They are read again before
    // placing the cells, so values changed outside the model are picked up.
    mSteps.RefreshActive();
    for (int step = 0; step < mSteps.GetStepCount(); ++step)
        for (int voice = 0; voice < LMTPianoRollSteps::kVoices; ++voice)
            PositionCell(step, voice);
}

int LMTPianoRollGrid::SelectNotesInRow(const juce::MouseEvent& event, bool add)
{
    const int state = mSteps.SelectNotesInRow(RowAt(event.getEventRelativeTo(this).y), add);
    repaint();
    return state;
}

// Works from the total distance since the press, so the anchor is not needed. It switches a tie
// rather than setting a free length, and cell bounds do not depend on ties, so a repaint is
// enough.
void LMTPianoRollGrid::DragLength(int index, const juce::MouseEvent& event, int&)
{
    mSteps.DragTie(index, event.getDistanceFromDragStartX());
    repaint();
    if (RollEditorCell* cell = GetCell(index))
        ShowTooltip(cell->GetLengthText(), NoteEnd(*cell), cell->GetDrawnWidth());
}

// Deleting packs the voices of the step, which can move another note into this cell, so the grid
// is laid out again.
void LMTPianoRollGrid::DeleteNote(int index, bool fromClick)
{
    mSteps.DeleteNote(index, fromClick);
    LayoutCells();
    repaint();
}

void LMTPianoRollGrid::DumpState()
{
    WriteDump("LMTPianoRollDump.txt", mSteps.DumpText());
}

// Same conversion as in the step sequencer's roll: the hovered row becomes a pitch by subtracting
// it from 127.
void LMTPianoRollGrid::Shifts(int& pitchShift, int& stepShift)
{
    pitchShift = (127 - mEditor.GetHoveredRow()) - RowAt(mDragStart.y);
    stepShift = mEditor.GetHoveredStep() - ColumnAt(mDragStart.x);
}

bool LMTPianoRollGrid::IsDropPositionValid()
{
    int pitchShift = 0, stepShift = 0;
    Shifts(pitchShift, stepShift);
    return mSteps.IsDropValid(pitchShift, stepShift);
}

void LMTPianoRollGrid::CreateNoteAt(const juce::MouseEvent& event)
{
    const juce::MouseEvent inGrid = event.getEventRelativeTo(this);
    // The model chooses the voice, so the grid does not know which cell changed and lays out the
    // whole set.
    mSteps.AddNote(ColumnAt(inGrid.x), RowAt(inGrid.y));
    LayoutCells();
}

void LMTPianoRollGrid::PaintNotes(const juce::MouseEvent& event)
{
    const juce::MouseEvent inGrid = event.getEventRelativeTo(this);
    const int from = ColumnAt(inGrid.getMouseDownX());
    const int to = ColumnAt(inGrid.x);
    const int pitch = RowAt(inGrid.getMouseDownY());
    // The steps are added first and laid out once afterwards. A step that is full or already holds
    // the pitch is left unchanged by AddNote.
    for (int step = std::min(from, to); step <= std::max(from, to); ++step)
        mSteps.AddNote(step, pitch);
    LayoutCells();
}

void LMTPianoRollGrid::DuplicateSelection()
{
    mSteps.DuplicateSelection();
    LayoutCells();
    repaint();
}

void LMTPianoRollGrid::SelectInRectangle(int firstStep, int lastStep, int lowRow, int highRow)
{
    mSteps.FinishRubberBand(true, mSteps.SelectInRectangle(firstStep, lastStep, lowRow, highRow));
}

void LMTPianoRollGrid::itemDropped(const SourceDetails&)
{
    mNoteDragActive = false;
    // Forgetting the previewed position makes the next drag compute its preview afresh, even if it
    // starts over the same place.
    mPreviewStep = -1;
    mPreviewRow = -1;
    int pitchShift = 0, stepShift = 0;
    Shifts(pitchShift, stepShift);
    mSteps.Drop(pitchShift, stepShift, IsAltDown());
    LayoutCells();
    repaint();
}

// Removes the eviction marks when a drag ends, and repaints if there were some to remove.
void LMTPianoRollGrid::OnNoteDragEnded()
{
    mPreviewStep = -1;
    mPreviewRow = -1;
    if (mSteps.ClearEvictionMarks())
        repaint();
}

void LMTPianoRollGrid::paint(juce::Graphics& g)
{
    PaintPianoRows(g, mGeometry, getWidth());
    PaintHighlights(g);
    PaintColumnLines(g);
    PaintStepNumbers(g, juce::Colour(144, 144, 144), 16.0f);
    PaintOverlays(g);

    // Painting is where a gate changed elsewhere is noticed. SyncGate returns true once per
    // change, so the repaint requested here does not repeat itself endlessly.
    if (mSteps.SyncGate())
        repaint();
    const int step = mEditor.GetHoveredStep();
    const int row = mEditor.GetHoveredRow();
    // The preview is computed again when the hovered place changes. Storing the place before the
    // repaint request keeps the next paint from entering this block again.
    if (mNoteDragActive && (step != mPreviewStep || row != mPreviewRow))
    {
        mPreviewStep = step;
        mPreviewRow = row;
        if (step >= 0 && row >= 0)
        {
            int pitchShift = 0, stepShift = 0;
            Shifts(pitchShift, stepShift);
            // Marks the notes that would have to make way if the drag were dropped here, and
            // repaints when the marks differ from before.
            if (mSteps.PreviewEviction(pitchShift, stepShift, IsAltDown()))
                repaint();
        }
    }
}

void LMTPianoRollGrid::paintOverChildren(juce::Graphics& g)
{
    PaintLengthOverlay(g);
}
} // namespace nrv
