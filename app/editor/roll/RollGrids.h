/*
 * Declares three editor grids on a common base, each pairing one step model with the cell
 * components that show it. The model holds the notes and selection, while the grid owns the cells
 * and translates mouse positions into model calls. The base reaches either side through GetModel,
 * GetCell and the overridden gesture methods. Cell indices must agree between model and grid, so
 * the cell vectors keep their size and order after construction.
 */
#pragma once

#include "app/editor/roll/RollEditorCell.h"
#include "app/editor/roll/RollEditorGrid.h"

#include <array>
#include <memory>
#include <vector>

namespace nrv
{
// The step sequencer's piano roll: one note per step.
class QTPPianoRollGrid : public RollEditorGrid
{
public:
    // Tells this grid's drags apart from those of the other two grids, which use different
    // strings.
    static constexpr const char* kDragDescription = "QTP_PIANOROLL_DND";

    QTPPianoRollGrid(RollEditor& editor, RollEditorLayout& layout);
    ~QTPPianoRollGrid() override;

    QTPPianoRollSteps& GetSteps() { return mSteps; }
    // Gives the base class the selection and the shared gestures; GetSteps returns the same object
    // with its full type.
    RollStepModel& GetModel() override { return mSteps; }
    RollEditorCell* GetCell(int index) override;
    int GetCellCount() const override { return static_cast<int>(mCells.size()); }

    // The holders are moved into the model. Rebinding a step replaces its earlier ones.
    void SetStep(int index, HolderPtr velocity, HolderPtr gate, HolderPtr pitch, HolderPtr on);
    void PositionCell(int index);
    void ToggleSlide(int index);

    int SelectNotesInRow(const juce::MouseEvent& event, bool add) override;
    void LayoutCells() override;
    // anchor is read and written: it keeps the last step reached between the calls of one drag.
    void DragLength(int index, const juce::MouseEvent& event, int& anchor) override;
    bool ContinuesIntoNextStep(int index) override { return mSteps.ContinuesIntoNextStep(index); }
    void DumpState() override;
    juce::String GetDragDescription() override { return kDragDescription; }
    bool IsDropPositionValid() override;
    void CreateNoteAt(const juce::MouseEvent& event) override;
    void PaintNotes(const juce::MouseEvent& event) override;
    void DuplicateSelection() override;
    void SelectInRectangle(int firstStep, int lastStep, int lowRow, int highRow) override;
    // Pitches of the sounding notes, unsorted and possibly repeated.
    std::vector<int> GetNoteRows() const override;
    void itemDropped(const SourceDetails& details) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

private:
    // Writes the distance between drag start and hovered place to both arguments. Used for the
    // validity test and for the drop itself, so the two agree.
    void Shifts(int& pitchShift, int& stepShift);

    // Declared before mCells, so it is constructed first and destroyed last, and outlives the
    // cells.
    QTPPianoRollSteps mSteps;
    // Owns the cells; the index is the step.
    std::vector<std::unique_ptr<RollEditorCell>> mCells;
};

// The step sequencer's drum editor: 16 lanes, one hit per step and lane.
class QTPDrumEditorGrid : public RollEditorGrid
{
public:
    static constexpr const char* kDragDescription = "QTP_DRUMEDITOR_DND";

    QTPDrumEditorGrid(RollEditor& editor, RollEditorLayout& layout);
    ~QTPDrumEditorGrid() override;

    QTPDrumSteps& GetSteps() { return mSteps; }
    RollStepModel& GetModel() override { return mSteps; }
    RollEditorCell* GetCell(int index) override;
    int GetCellCount() const override { return static_cast<int>(mCells.size()); }
    // The model clamps the result into range, so check step and lane first when an outside
    // position must be rejected.
    int CellIndex(int step, int lane) const { return mSteps.CellIndex(step, lane); }

    void SetStep(int index, HolderPtr velocity, HolderPtr gate, HolderPtr shift, HolderPtr on);
    void PositionCell(int step, int lane);
    // Takes a cell index and updates the blocks of that cell's lane.
    void UpdateWrapIndicators(int index);
    // No range check: lane must lie between 0 and kLanes - 1.
    juce::Component& GetStartIndicator(int lane) { return *mStartIndicators[static_cast<size_t>(lane)]; }
    juce::Component& GetEndIndicator(int lane) { return *mEndIndicators[static_cast<size_t>(lane)]; }

    int SelectNotesInRow(const juce::MouseEvent& event, bool add) override;
    void LayoutCells() override;
    void DragLength(int index, const juce::MouseEvent& event, int& anchor) override;
    bool ContinuesIntoNextStep(int index) override { return mSteps.ContinuesIntoNextStep(index); }
    void DumpState() override;
    // Must run at the start of a shift drag, since DragShift measures from the anchor set here.
    void BeginShiftDrag(int index, const juce::MouseEvent& event, int& anchor) override;
    void DragShift(int index, const juce::MouseEvent& event, int& anchor) override;
    // Overridden, like DeleteSelection, to hide wrap indicators that belong to deleted hits.
    void DeleteNote(int index, bool fromClick) override;
    void DeleteSelection() override;
    juce::String GetDragDescription() override { return kDragDescription; }
    bool IsDropPositionValid() override;
    void CreateNoteAt(const juce::MouseEvent& event) override;
    void PaintNotes(const juce::MouseEvent& event) override;
    void DuplicateSelection() override;
    void SelectInRectangle(int firstStep, int lastStep, int lowRow, int highRow) override;
    void itemDropped(const SourceDetails& details) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

private:
    // A positive lane shift points downwards, because lane 0 is at the top.
    void Shifts(int& laneShift, int& stepShift);

    QTPDrumSteps mSteps;
    // Ordered by step, then lane.
    std::vector<std::unique_ptr<RollEditorCell>> mCells;
    // One block per lane, for a hit on the first step that starts early; it is shown at the end of
    // the played range.
    std::vector<std::unique_ptr<juce::Component>> mStartIndicators;
    // One block per lane, for a hit on the last played step that runs over; it is shown at the
    // left edge.
    std::vector<std::unique_ptr<juce::Component>> mEndIndicators;
};

// The keyboard controller's piano roll: up to eight notes per step.
class LMTPianoRollGrid : public RollEditorGrid
{
public:
    static constexpr const char* kDragDescription = "LMT_PIANOROLL_DND";

    LMTPianoRollGrid(RollEditor& editor, RollEditorLayout& layout);
    ~LMTPianoRollGrid() override;

    LMTPianoRollSteps& GetSteps() { return mSteps; }
    RollStepModel& GetModel() override { return mSteps; }
    RollEditorCell* GetCell(int index) override;
    int GetCellCount() const override { return static_cast<int>(mCells.size()); }
    int CellIndex(int step, int voice) const { return mSteps.CellIndex(step, voice); }
    // Null when step or voice is out of range, unlike CellIndex, which clamps.
    RollEditorCell* CellAt(int step, int voice);

    void SetNote(int step, int voice, HolderPtr velocity, HolderPtr pitch);
    // Ties belong to a step, so one holder covers its voices.
    void SetTieHolder(int step, HolderPtr tie);
    void SetSequenceGateHolder(HolderPtr gate);
    void PositionCell(int step, int voice);

    int SelectNotesInRow(const juce::MouseEvent& event, bool add) override;
    void LayoutCells() override;
    void DragLength(int index, const juce::MouseEvent& event, int& anchor) override;
    bool ContinuesIntoNextStep(int index) override { return mSteps.ContinuesIntoNextStep(index); }
    void DumpState() override;
    // Replaces the base version because a deletion here can move another note of the same step to
    // a different cell.
    void DeleteNote(int index, bool fromClick) override;
    juce::String GetDragDescription() override { return kDragDescription; }
    bool IsDropPositionValid() override;
    void CreateNoteAt(const juce::MouseEvent& event) override;
    void PaintNotes(const juce::MouseEvent& event) override;
    void DuplicateSelection() override;
    void SelectInRectangle(int firstStep, int lastStep, int lowRow, int highRow) override;
    std::vector<int> GetNoteRows() const override;
    void itemDropped(const SourceDetails& details) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

protected:
    // Clears the drop preview when a note drag ends.
    void OnNoteDragEnded() override;

private:
    void Shifts(int& pitchShift, int& stepShift);

    LMTPianoRollSteps mSteps;
    // Ordered by step, then voice. A cell stands for a voice slot, and the note in it can change
    // when voices are packed.
    std::vector<std::unique_ptr<RollEditorCell>> mCells;
    // Hovered place for which the preview was last computed; -1 means none, which forces a new
    // computation.
    int mPreviewStep = -1;
    int mPreviewRow = -1;
};
} // namespace nrv
