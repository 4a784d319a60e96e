#pragma once

#include "app/editor/roll/RollSteps.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nrv
{
class RollEditor;
class RollEditorLayout;
class RollEditorCell;

// Shows the value being edited beside the note; hides itself 600 ms after its last update.
class RollEditorTooltip : public juce::Component, public juce::Timer
{
public:
    static constexpr int kHideAfterMs = 600;

    RollEditorTooltip();
    void SetText(const juce::String& text) { mText = text; }
    const juce::String& GetText() const { return mText; }
    void timerCallback() override;
    void paint(juce::Graphics& g) override;

private:
    juce::String mText;
};

// The scrolled drawing area of a step editor: hit testing, hovering, the mouse and keyboard
// dispatch, the rubber band, the start of note drags, the velocity drag and the tooltip. The
// model grids supply the step data through their plain step models.
class RollEditorGrid : public juce::Component, public juce::DragAndDropContainer, public juce::DragAndDropTarget
{
public:
    static constexpr int kRubberBandThreshold = 10;
    static constexpr int kAutoScrollBorder = 5;
    static constexpr int kAutoScrollSpeed = 10;

    RollEditorGrid(RollEditor& editor, RollEditorLayout& layout);
    ~RollEditorGrid() override;

    virtual RollStepModel& GetModel() = 0;
    const RollStepModel& GetModel() const { return const_cast<RollEditorGrid*>(this)->GetModel(); }

    // Model operations.
    virtual int SelectNotesInRow(const juce::MouseEvent& event, bool add) = 0;
    virtual void LayoutCells() = 0;
    virtual void DragLength(int index, const juce::MouseEvent& event, int& anchor) = 0;
    virtual bool ContinuesIntoNextStep(int index) = 0;
    virtual void DumpState() = 0;
    virtual void DragShift(int index, const juce::MouseEvent& event, int& anchor) {}
    virtual void BeginShiftDrag(int index, const juce::MouseEvent& event, int& anchor) {}
    virtual void DeleteNote(int index, bool fromClick);
    virtual void DeleteSelection();
    virtual juce::String GetDragDescription() = 0;
    virtual bool IsDropPositionValid() = 0;
    virtual void CreateNoteAt(const juce::MouseEvent& event) = 0;
    virtual void PaintNotes(const juce::MouseEvent& event) = 0;
    virtual void DuplicateSelection() = 0;
    virtual void SelectInRectangle(int firstStep, int lastStep, int lowRow, int highRow) = 0;
    // The rows (counted from the bottom) of the notes that are on; none for a grid whose rows
    // all fit in view.
    virtual std::vector<int> GetNoteRows() const { return {}; }

    void SetLengthHolder(HolderPtr length);

    // Called by the note column and the editor.
    void UpdateHoveredRow(const juce::MouseEvent& event);
    int ToGridX(int editorX);

    // Called by the cells with their own index.
    void StartNoteDrag(int index, const juce::MouseEvent& event);
    void DragVelocity(int index, const juce::MouseEvent& event, int& lastY);
    void ToggleSelection(int index, bool add);
    // The release that ends a note drag, dropped here or anywhere else.
    void EndNoteDrag();
    void SetHovered(int step, int rowFromTop);
    bool IsVelocityDragActive() const { return mVelocityDragActive; }
    // A cell entering or leaving its velocity drag; all cells then draw in their velocity colour.
    void SetVelocityDragActive(bool active);

    void SelectAll();
    void ClearSelection();
    void ShowTooltip(const juce::String& text, juce::Point<int> point, int noteWidth);

    int RowAt(int y) const { return mGeometry.RowAt(y); }
    int ColumnAt(int x) const { return mGeometry.ColumnAt(x); }
    const RollGeometry& GetGeometry() const { return mGeometry; }
    int GetState() const { return GetModel().GetState(); }
    const std::vector<int>& GetSelection() const { return GetModel().GetSelection(); }
    RollEditorTooltip* GetTooltip() { return mTooltip.get(); }
    juce::Point<int> GetDragStart() const { return mDragStart; }
    bool IsNoteDragActive() const { return mNoteDragActive; }
    RollEditor& GetEditor() { return mEditor; }
    virtual RollEditorCell* GetCell(int index) = 0;
    virtual int GetCellCount() const = 0;

    // juce::Component
    void resized() override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;

    // juce::DragAndDropTarget
    bool isInterestedInDragSource(const SourceDetails& details) override;

    // Where the diagnostic dumps go: the desktop folder, or nothing when it is missing.
    static bool WriteDump(const juce::String& fileName, const std::string& text);

protected:
    // The cells the drag image shows: the selection, at their positions relative to its box.
    juce::ScaledImage CreateDragImage(juce::Point<int> pointer, juce::Point<int>& offset);
    bool IsNoteDragInProgress() const;
    // The common painting: hover highlights, rubber band, invalid-drop tint.
    void PaintHighlights(juce::Graphics& g);
    void PaintOverlays(juce::Graphics& g);
    void PaintStepNumbers(juce::Graphics& g, juce::Colour colour, float maxFont);
    void PaintLengthOverlay(juce::Graphics& g);
    void PaintColumnLines(juce::Graphics& g);
    void RepaintCells();
    // Row of the hover counted from the top, from a y in grid coordinates.
    int HoverRowAt(int y) const { return mGeometry.RowCount() - RowAt(y) - 1; }
    void SetHoverFrom(int x, int y);
    // A drag that ended without reaching this grid leaves no drop preview behind.
    virtual void OnNoteDragEnded() {}
    // Shift keys at a drop: Alt copies.
    static bool IsAltDown();

    RollEditor& mEditor;
    RollEditorLayout& mLayout;
    RollGeometry mGeometry;
    juce::Point<int> mDragStart;
    juce::Point<int> mPointer;
    bool mNoNoteDrag = true;
    bool mNoteDragActive = false;
    bool mVelocityDragActive = false;
    std::unique_ptr<RollEditorTooltip> mTooltip;
};
} // namespace nrv
