#pragma once

#include "app/editor/FieldHolder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The step data of the three step editors, kept apart from their windows: every rule that turns a
// gesture into stored values lives here, over the field-holder broadcasters of the steps, so it can
// be exercised without a grid on screen. The grids translate pointer positions into steps, rows and
// pixel offsets and repaint; everything else is decided here.
namespace nrv
{
using HolderPtr = std::unique_ptr<FieldHolderBroadcaster>;

// Column and row boundaries of a grid: C+1 x positions for C steps and R+1 y positions for R rows.
struct RollGeometry
{
    std::vector<int> columns;
    std::vector<int> rows;
    int width = 0;
    int height = 0;

    // 0, then i x extent / count for i = 1 .. count-1, then the extent; just {0} for no entries.
    static std::vector<int> Boundaries(int count, int extent);
    static RollGeometry Make(int stepCount, int rowCount, int width, int height);

    int StepCount() const { return columns.empty() ? 0 : static_cast<int>(columns.size()) - 1; }
    int RowCount() const { return rows.empty() ? 0 : static_cast<int>(rows.size()) - 1; }
    // The step under x, limited to the steps; -1 when the grid has no steps.
    int ColumnAt(int x) const;
    // The row under y counted from the bottom: R for y at or above the top, -1 below the bottom.
    int RowAt(int y) const;
    // Width of a step's column; 0 outside the grid.
    int ColumnWidth(int step) const;
    // A note cell is 130 % of its step so that a tie arrow fits after the note.
    int CellWidth(int step) const;
};

// Holder reads and writes that treat a missing holder as an empty step no operation changes.
int ReadHolder(const HolderPtr& holder, int fallback = 0);
void WriteHolder(const HolderPtr& holder, int value);

// The selection and gesture state shared by the three grids.
class RollStepModel
{
public:
    enum State
    {
        kIdle = 0,
        kPaintingNotes = 1,
        kRubberBand = 2,
        kSelection = 3,
    };

    explicit RollStepModel(int cellCount);
    virtual ~RollStepModel();

    int GetCellCount() const { return static_cast<int>(mMarks.size()); }
    bool IsValidCell(int cell) const { return cell >= 0 && cell < GetCellCount(); }

    virtual bool IsOn(int cell) const = 0;
    virtual void SetOn(int cell, bool on) = 0;
    virtual int GetVelocity(int cell) const = 0;
    virtual void SetVelocity(int cell, int velocity) = 0;
    virtual int GetGate(int cell) const = 0;

    int GetState() const { return mState; }
    void SetState(int state) { mState = state; }
    const std::vector<int>& GetSelection() const { return mSelection; }
    bool IsSelected(int cell) const { return IsValidCell(cell) && mMarks[static_cast<size_t>(cell)]; }
    void SetSelected(int cell, bool selected);

    void ClearSelection();
    void SelectAll();
    void ToggleSelection(int cell, bool add);
    virtual void DeleteNote(int cell, bool fromClick);
    virtual void DeleteSelection();
    // A note dragged without being selected: the list names it alone, without marking it.
    void ListAlone(int cell)
    {
        ClearSelection();
        mSelection = {cell};
    }
    // Appends the listed cells' marks: the rubber band's result moves the grid into selection.
    void FinishRubberBand(bool keepSelection, const std::vector<int>& found);

    // The cells a gesture on `cell` acts on: the selection while the cell belongs to it, else the
    // cell alone (a gesture on an unselected cell drops the selection first).
    std::vector<int> GestureCells(int cell);
    // Velocity drag by `deltaUp` pixels (upwards raises it): returns the new velocity.
    int DragVelocity(int cell, int deltaUp);

    // The item's sequence length; -1 without a holder.
    void SetLengthHolder(HolderPtr holder) { mLength = std::move(holder); }
    int GetLength() const { return mLength != nullptr ? mLength->GetValue() : -1; }

    static std::string LengthText(int gate);
    static std::string VelocityText(int velocity);

protected:
    void AddToSelection(int cell);
    void RemoveFromSelection(int cell);
    // Step numbers right-aligned in 9 characters, each followed by 7 spaces.
    static std::string DumpHeader(int stepCount);
    static std::string DumpCell(bool on, int first, int second, int third);

    int mState = kIdle;
    std::vector<int> mSelection;
    std::vector<bool> mMarks;
    HolderPtr mLength;
};

// The step sequencer's piano roll: one note per step with velocity, gate, pitch and on.
class QTPPianoRollSteps : public RollStepModel
{
public:
    static constexpr int kRows = 128;

    explicit QTPPianoRollSteps(int stepCount);

    // Takes the step's four holders; false (holders dropped) for a step outside the grid.
    bool Bind(int step, HolderPtr velocity, HolderPtr gate, HolderPtr pitch, HolderPtr on);
    bool IsBound(int step) const;
    int GetStepCount() const { return GetCellCount(); }

    bool IsOn(int step) const override;
    void SetOn(int step, bool on) override;
    int GetVelocity(int step) const override;
    void SetVelocity(int step, int velocity) override;
    int GetGate(int step) const override;
    void SetGate(int step, int gate);
    int GetPitch(int step) const;
    void SetPitch(int step, int pitch);
    bool GetSlide(int step) const;
    void SetSlide(int step, bool slide);

    bool CreateNoteAt(int step, int pitch);
    void PaintNotes(int fromStep, int toStep, int pitch);
    bool ContinuesIntoNextStep(int step) const;
    int SelectNotesInRow(int pitch, bool add);
    std::vector<int> SelectInRectangle(int firstStep, int lastStep, int lowPitch, int highPitch) const;
    // The right-edge drag: `xg` the pointer in grid coordinates, `lastEnd` the cell's anchor.
    // Returns the step whose length text the tooltip shows.
    int DragLength(int dragged, int xg, int& lastEnd, const RollGeometry& geometry);
    void ToggleSlide(int step);
    void DuplicateSelection();
    bool IsDropValid(int pitchShift, int stepShift) const;
    void Drop(int pitchShift, int stepShift, bool copy);
    std::string DumpText() const;

    static int GateFromPointer(int x, int cellWidth, int maxGate);

private:
    struct Step
    {
        HolderPtr velocity, gate, pitch, on;
        bool slide = false;
    };
    bool ContinuesPrevious(int step) const;
    std::vector<Step> mSteps;
};

// The step sequencer's drum editor: 16 lanes, one hit per step and lane with velocity, gate, shift.
class QTPDrumSteps : public RollStepModel
{
public:
    static constexpr int kLanes = 16;

    explicit QTPDrumSteps(int stepCount);

    // Cell index = step x 16 + lane, limited to the cells; -1 when there are none.
    int CellIndex(int step, int lane) const;
    static int StepOf(int cell) { return cell / kLanes; }
    static int LaneOf(int cell) { return cell % kLanes; }
    int GetStepCount() const { return GetCellCount() / kLanes; }

    bool Bind(int cell, HolderPtr velocity, HolderPtr gate, HolderPtr shift, HolderPtr on);
    bool IsBound(int cell) const;

    bool IsOn(int cell) const override;
    void SetOn(int cell, bool on) override;
    int GetVelocity(int cell) const override;
    void SetVelocity(int cell, int velocity) override;
    int GetGate(int cell) const override;
    void SetGate(int cell, int gate);
    int GetShift(int cell) const;
    void SetShift(int cell, int shift);

    bool CreateNoteAt(int step, int lane);
    void PaintNotes(int fromStep, int toStep, int lane);
    bool ContinuesIntoNextStep(int cell) const;
    int SelectNotesInRow(int lane, bool add);
    std::vector<int> SelectInRectangle(int firstStep, int lastStep, int lowRow, int highRow) const;
    // Moves the shift of the gesture's cells by `delta` pixels (percent of a step): new shift.
    int DragShift(int cell, int delta);
    int DragLength(int dragged, int xg, int& lastEnd, const RollGeometry& geometry);
    void DuplicateSelection();
    bool IsDropValid(int laneShift, int stepShift) const;
    void Drop(int laneShift, int stepShift, bool copy);
    std::string DumpText() const;

    // Where the cell sits: shifted by (shift - 50) % of its step; empty when outside the grid.
    juce::Rectangle<int> CellBounds(int cell, const RollGeometry& geometry) const;
    int DrawnWidth(int cell, const RollGeometry& geometry) const;

    // A hit shifted before the first step shows at the sequence end, one running past the last
    // played step at the grid's left edge.
    struct Indicator
    {
        bool start = true; // false: the end indicator
        int lane = 0;
        bool visible = false;
        juce::Rectangle<int> bounds;
    };
    // The indicator the cell decides, if its step is the first or the last played one.
    std::vector<Indicator> WrapIndicators(int cell, const RollGeometry& geometry) const;

private:
    struct Cell
    {
        HolderPtr velocity, gate, shift, on;
    };
    std::vector<Cell> mCells;
};

// The keyboard controller's piano roll: up to eight voices per step, each a pitch and a velocity
// (present while the velocity is above 0); a sequence-wide gate and a tie per step.
class LMTPianoRollSteps : public RollStepModel
{
public:
    static constexpr int kVoices = 8;
    static constexpr int kRows = 128;

    explicit LMTPianoRollSteps(int stepCount);

    int GetStepCount() const { return GetCellCount() / kVoices; }
    // step x 8 + voice, limited to the cells; -1 when there are none.
    int CellIndex(int step, int voice) const;
    static int StepOf(int cell) { return cell / kVoices; }
    static int VoiceOf(int cell) { return cell % kVoices; }

    bool BindNote(int step, int voice, HolderPtr velocity, HolderPtr pitch);
    void SetTieHolder(int step, HolderPtr tie);
    void SetGateHolder(HolderPtr gate);
    bool IsBound(int cell) const;

    bool IsOn(int cell) const override;
    void SetOn(int cell, bool on) override;
    int GetVelocity(int cell) const override;
    void SetVelocity(int cell, int velocity) override;
    // 100 while the step is tied, else the gate number given by the sequence gate.
    int GetGate(int cell) const override;
    int GetPitch(int cell) const;
    void SetPitch(int cell, int pitch);
    bool IsStepTied(int step) const;
    int GetSequenceGate() const { return ReadHolder(mGate, mLastGate); }
    // Applies a changed sequence gate to every cell; true when it changed.
    bool SyncGate();
    // Derives the active flags again from the stored velocities.
    void RefreshActive();

    bool AddNote(int step, int pitch);
    void DeleteNote(int cell, bool fromClick) override;
    void DeleteNotes(std::vector<int> cells);
    void SwapCells(int a, int b);
    bool ContinuesIntoNextStep(int cell) const;
    // The tie gesture: returns true when it tied or untied something.
    bool DragTie(int cell, int dx);
    int SelectNotesInRow(int pitch, bool add);
    std::vector<int> SelectInRectangle(int firstStep, int lastStep, int lowPitch, int highPitch) const;
    void DuplicateSelection();
    bool IsDropValid(int pitchShift, int stepShift) const;
    // The notes a drop with these shifts would remove to make room.
    std::vector<int> EvictedNotes(int pitchShift, int stepShift, bool alt) const;
    void Drop(int pitchShift, int stepShift, bool alt);
    std::string DumpText() const;

    bool IsMarkedForEviction(int cell) const { return IsValidCell(cell) && mEvict[static_cast<size_t>(cell)]; }
    // Shows exactly the notes a drop at this position would remove; true when a mark changed.
    bool PreviewEviction(int pitchShift, int stepShift, bool alt);
    bool ClearEvictionMarks();

private:
    struct Voice
    {
        HolderPtr velocity, pitch;
        bool on = false;
        int lastVelocity = 100;
        int gate = 50;
    };
    int ActiveCount(int step) const;
    int FindVoice(int step, int pitch) const;
    void PlaceNote(int cell, int pitch, int velocity, int gate);

    std::vector<Voice> mVoices;
    std::vector<HolderPtr> mTies;
    std::vector<bool> mEvict;
    HolderPtr mGate;
    int mLastGate = 50;
};
} // namespace nrv
