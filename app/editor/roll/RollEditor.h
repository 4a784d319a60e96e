#pragma once

#include "app/editor/FieldHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace nrv
{
class RollEditor;
class RollEditorGrid;

// The outer viewport: scrolls the whole layout vertically, while its horizontal bar drives the
// inner viewport so that the note column stays at the left edge.
class RollEditorViewport : public juce::Viewport
{
public:
    explicit RollEditorViewport(RollEditor& editor);

    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void scrollBarMoved(juce::ScrollBar* bar, double start) override;

private:
    RollEditor& mEditor;
};

// The content of the outer viewport: a fixed note column beside the horizontally scrolled grid.
class RollEditorLayout : public juce::Component
{
public:
    explicit RollEditorLayout(RollEditor& editor);
    ~RollEditorLayout() override;

    void resized() override;
    virtual RollEditorGrid* GetGrid() = 0;
    virtual juce::Component* GetNotes() = 0;

    juce::Viewport& GetInnerViewport() { return mInner; }
    // During a note drag: the point (layout coordinates) scrolls the grid horizontally.
    void AutoScroll(juce::Point<int> point);

protected:
    // Adds the grid as the inner viewport's owned content and the note column beside it.
    void Attach(RollEditorGrid* grid, juce::Component* notes, int height);

    RollEditor& mEditor;
    juce::Viewport mInner;
};

// The note column: a piano keyboard or the drum pad names.
class RollEditorNotes : public juce::Component
{
public:
    explicit RollEditorNotes(RollEditor& editor);

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

protected:
    RollEditor& mEditor;
};

class PianoRollNotes : public RollEditorNotes
{
public:
    using RollEditorNotes::RollEditorNotes;
    void paint(juce::Graphics& g) override;
};

class DrumEditorNotes : public RollEditorNotes
{
public:
    using RollEditorNotes::RollEditorNotes;
    void paint(juce::Graphics& g) override;
};

// The step editor below the rows of a sequencer item: viewport, layout and shared geometry.
class RollEditor : public IUpdatable, public juce::Component
{
public:
    static constexpr int kScrollBarThickness = 10;
    static constexpr int kNoteColumnWidth = 50;
    static constexpr int kMiddleC = 60;

    explicit RollEditor(int stepCount);
    ~RollEditor() override;

    void Update() override;
    void SetBounds(int x, int y, int width, int height) override;
    int GetWidth() override { return getWidth(); }
    int GetHeight() override { return getHeight(); }
    virtual int GetRowCount() const = 0;
    virtual RollEditorLayout* GetLayout() { return mLayout.get(); }

    void SetLengthHolder(std::unique_ptr<FieldHolderBroadcaster> length);

    int GetStepCount() const { return mStepCount; }
    const std::vector<int>& GetRowBoundaries() const { return mRowBoundaries; }
    const std::vector<int>& GetStepBoundaries() const { return mStepBoundaries; }
    void SetBoundaries(std::vector<int> rows, std::vector<int> steps);
    int GetHoveredRow() const { return mHoveredRow; }
    int GetHoveredStep() const { return mHoveredStep; }
    void SetHoveredRow(int row) { mHoveredRow = row; }
    void SetHoveredStep(int step) { mHoveredStep = step; }

    RollEditorViewport& GetViewport() { return *mViewport; }
    int GetVisibleTop() const { return mViewport->getViewPositionY(); }
    int GetVisibleHeight() const { return mViewport->getViewHeight(); }

    // Scrolls the rows so that the notes are in view, centred when they fit; middle C without
    // notes.
    void ShowNotes();

    // During a note drag: the point (editor coordinates) scrolls the rows vertically.
    void AutoScroll(juce::Point<int> point);
    // Zoom by `factor` (1.1 or 0.9) keeping the row under `yInViewport`, or the step under
    // `xInEditor`, where it is. Each returns false when the limits refuse it.
    bool ZoomVertically(double factor, int yInViewport);
    bool ZoomHorizontally(double factor, int xInEditor);

protected:
    // Takes the model's layout and lets the outer viewport view it.
    void ViewLayout(std::unique_ptr<RollEditorLayout> layout);

    std::unique_ptr<RollEditorViewport> mViewport;
    // After the viewport, so that it goes first.
    std::unique_ptr<RollEditorLayout> mLayout;
    std::vector<int> mRowBoundaries;
    std::vector<int> mStepBoundaries;
    int mHoveredRow = -1;
    int mHoveredStep = -1;
    int mStepCount;
    // The extent (layout y) of a row counted from the bottom; empty outside the rows.
    juce::Range<int> RowExtent(int row) const;

    // Set once the editor had a height to show its notes in.
    bool mNotesShown = false;
};
} // namespace nrv
