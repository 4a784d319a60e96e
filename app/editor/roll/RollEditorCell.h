/*
 * Declares the notes drawn on the step grids: a base component that takes the mouse gestures and
 * paints, and one subclass per kind of grid that supplies the values behind it. The base sees
 * those values only through its virtual getters and setters, so gestures and painting stay
 * independent of how a grid stores its steps. Cells hold their grid by reference and must not
 * outlive it. A separate plain component at the end serves the drum grid.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
class RollEditorGrid;
class QTPPianoRollGrid;
class QTPDrumEditorGrid;
class LMTPianoRollGrid;

// One note of a step grid: draws it and turns the pointer gestures made on it into calls on its
// grid. Its values live in the grid's step model.
class RollEditorCell : public juce::Component
{
public:
    enum Mode
    {
        kIdle = 0,
        kPressed = 1,
        kMoving = 2,
        kVelocityDrag = 3,
        kLengthDrag = 4,
        kShiftDrag = 5,
    };
    static constexpr int kVelocityZone = 5;

    RollEditorCell(RollEditorGrid& grid, int index);

    // Must be the index under which the grid's GetCell finds this same cell: StartNoteDrag and
    // DragVelocity use it both for that lookup and for the model, so a mismatch would edit another
    // note.
    virtual int GetIndex() const = 0;
    virtual void OnHover() = 0;
    virtual int GetVelocity() const = 0;
    virtual void SetVelocity(int velocity) = 0;
    virtual int GetGate() const = 0;
    virtual void SetGate(int gate) = 0;
    virtual bool IsOn() const = 0;
    virtual void SetOn(bool on) = 0;
    virtual int GetDrawnWidth() const;
    virtual void OnClick(const juce::MouseEvent& event);
    // The grid's DragVelocity asks for this right after changing the model, so the text has to
    // come from the current value and not from one remembered at the press.
    virtual juce::String GetVelocityText() const;
    virtual juce::String GetLengthText() const;
    virtual bool IsOverLengthHandle(int x) const;
    // Tests only the lower edge of the strip: y 4 is in the zone, y 5 is not, and a negative y
    // also counts as inside.
    virtual bool IsInVelocityZone(int y) const { return y < kVelocityZone; }
    virtual juce::Colour GetColour() const;

    bool IsSelected() const;
    bool IsHovered() const { return mHovered; }
    int GetMode() const { return mMode; }

    static juce::Colour VelocityColour(int velocity);

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    // JUCE offers a point refused here to the component behind, so this decides whether a press
    // reaches the note or the grid's own background handling.
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics& g) override;

protected:
    // Drawn width for a gate, so that painting reads the gate once.
    virtual int DrawnWidthFor(int gate) const;
    // Drawn over the note by a model cell; `gate` and `drawnWidth` as painted.
    virtual void PaintOver(juce::Graphics& g, int gate, int drawnWidth) {}
    juce::Path GetShape(int gate, int drawnWidth) const;
    // Treats the component as 130% of a step wide and truncates the result: a width of 40 gives
    // 4000 / 130 = 30.
    int StepWidth() const { return static_cast<int>(getWidth() * 100 * (1 / 130.0)); }

    RollEditorGrid& mGrid;
    int mIndex;
    int mAnchor = 0;
    bool mHovered = false;
    int mMode = kIdle;
};

class QTPPianoRollCell : public RollEditorCell
{
public:
    QTPPianoRollCell(QTPPianoRollGrid& grid, int index);

    int GetIndex() const override { return mIndex; }
    void OnHover() override;
    int GetVelocity() const override;
    void SetVelocity(int velocity) override;
    int GetGate() const override;
    void SetGate(int gate) override;
    bool IsOn() const override;
    void SetOn(bool on) override;
    void OnClick(const juce::MouseEvent& event) override;
    juce::String GetLengthText() const override;
    int GetPitch() const;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;

protected:
    void PaintOver(juce::Graphics& g, int gate, int drawnWidth) override;

private:
    // The grid again, under its concrete type, for calls that the RollEditorGrid interface lacks.
    QTPPianoRollGrid& mModelGrid;
    bool mSlideHover = false;
};

class QTPDrumEditorCell : public RollEditorCell
{
public:
    QTPDrumEditorCell(QTPDrumEditorGrid& grid, int step, int lane);

    int GetIndex() const override;
    void OnHover() override;
    int GetVelocity() const override;
    void SetVelocity(int velocity) override;
    int GetGate() const override;
    void SetGate(int gate) override;
    bool IsOn() const override;
    void SetOn(bool on) override;
    int GetShift() const;
    juce::String GetShiftText() const;

protected:
    int DrawnWidthFor(int gate) const override;

private:
    QTPDrumEditorGrid& mModelGrid;
    int mLane;
};

class LMTPianoRollCell : public RollEditorCell
{
public:
    LMTPianoRollCell(LMTPianoRollGrid& grid, int step, int voice);

    int GetIndex() const override;
    void OnHover() override;
    int GetVelocity() const override;
    void SetVelocity(int velocity) override;
    int GetGate() const override;
    // Gate changes are dropped for this kind of cell, so a caller must not expect GetGate to
    // follow.
    void SetGate(int gate) override {}
    bool IsOn() const override;
    void SetOn(bool on) override;
    juce::Colour GetColour() const override;
    int GetPitch() const;

private:
    LMTPianoRollGrid& mModelGrid;
    int mVoice;
};

// The drum grid's wrap indicator: a grey block, hidden until a shifted hit needs it.
class QTPDrumEditorDummyCell : public juce::Component
{
public:
    QTPDrumEditorDummyCell();
    void paint(juce::Graphics& g) override;
};
} // namespace nrv
