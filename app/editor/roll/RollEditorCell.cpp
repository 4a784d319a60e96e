/*
 * Draws one note of a roll grid and turns mouse gestures on it into calls on the grid. The base
 * class does the geometry, painting and gesture handling, working from values such as gate,
 * velocity and on state that the derived classes read from their grid's step store. The cells keep
 * no copy of these values, so a repaint shows what the store holds. A press stays undecided until
 * a drag event picks a mode, which then lasts until the button is released. Drum and
 * keyboard-controller cells combine step and lane or voice into one store index through GetIndex.
 */
#include "app/editor/roll/RollEditorCell.h"

#include "app/editor/roll/RollGrids.h"

#include <algorithm>

namespace nrv
{
namespace
{
const juce::Colour kSelectedBlue(140, 195, 247);
} // namespace

RollEditorCell::RollEditorCell(RollEditorGrid& grid, int index)
    : mGrid(grid)
    , mIndex(index)
{
}

bool RollEditorCell::IsSelected() const
{
    // The selection is kept by the grid's model under the store index, so the cell has no flag to
    // keep in step.
    return mGrid.GetModel().IsSelected(GetIndex());
}

int RollEditorCell::GetDrawnWidth() const
{
    return DrawnWidthFor(GetGate());
}

int RollEditorCell::DrawnWidthFor(int gate) const
{
    // The gate counts up to 99, so the drawn part ends at 99/130 of the cell: 45 of 60 pixels. The
    // rest is left for the arrow tip of a tie.
    return static_cast<int>(std::min(gate, 99) * getWidth() * (1 / 130.0));
}

void RollEditorCell::OnClick(const juce::MouseEvent& event)
{
    mGrid.ToggleSelection(GetIndex(), event.mods.isCtrlDown());
}

juce::String RollEditorCell::GetVelocityText() const
{
    return RollStepModel::VelocityText(GetVelocity());
}

juce::String RollEditorCell::GetLengthText() const
{
    return RollStepModel::LengthText(GetGate());
}

bool RollEditorCell::IsOverLengthHandle(int x) const
{
    const int dW = GetDrawnWidth();
    const int colW = StepWidth();
    // For a tie the handle reaches over the whole arrow tip to the right edge of the cell.
    if (GetGate() >= 100)
        return dW - 3 <= x && x <= getWidth();
    // When the note nearly fills its step, the zone moves left by the remaining gap: a width of 58
    // in a step of 60 gives 53 to 60 instead of 55 to 62.
    if (colW - dW < 4)
        return 2 * dW - colW - 3 <= x && x <= 2 * dW - colW + 4;
    // The lower limit of 7 keeps the left end of a short note free for the other gestures: a width
    // of 5 gives a handle from 7 to 9.
    return std::max(7, dW - 3) <= x && x <= dW + 4;
}

juce::Colour RollEditorCell::VelocityColour(int velocity)
{
    // Velocity 1 gives the grey 200, 200, 200, and 127 comes to about 255, 80, 0. The limits below
    // keep a velocity outside that range from wrapping round in the 8-bit channels.
    const double x = (velocity - 1) * (1 / 126.0);
    return juce::Colour(static_cast<juce::uint8>(juce::jlimit(0, 255, static_cast<int>(200 + 55 * x))),
                        static_cast<juce::uint8>(juce::jlimit(0, 255, static_cast<int>(200 - 120 * x))),
                        static_cast<juce::uint8>(juce::jlimit(0, 255, static_cast<int>(200 * (1 - x)))));
}

juce::Colour RollEditorCell::GetColour() const
{
    return VelocityColour(GetVelocity());
}

juce::Path RollEditorCell::GetShape(int gate, int drawnWidth) const
{
    const float dW = static_cast<float>(drawnWidth);
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    juce::Path shape;
    // From gate 100 on the note is a tie: the body ends at dW + 1 and a point runs on to the
    // middle of the cell's right edge.
    if (gate >= 100)
    {
        shape.startNewSubPath(0, 0);
        shape.lineTo(dW + 1, 0);
        shape.lineTo(w, h / 2);
        shape.lineTo(dW + 1, h);
        shape.lineTo(0, h);
        shape.closeSubPath();
    }
    else
    {
        shape.addRectangle(0, 0, dW, h);
    }
    return shape;
}

bool RollEditorCell::hitTest(int x, int y)
{
    // Refusing the hit lets the mouse event reach the component beneath, so a step that is off
    // does not block it.
    if (!IsOn())
        return false;
    const int gate = GetGate();
    // Tests the real outline, so the corners above and below the arrow tip do not belong to the
    // note.
    if (gate >= 100)
        return GetShape(gate, DrawnWidthFor(gate)).contains(static_cast<float>(x), static_cast<float>(y), 1.0f);
    // The extra 4 pixels make the part of the length handle right of the note reachable, but not
    // beyond the step.
    return x < std::min(StepWidth(), GetDrawnWidth() + 4);
}

void RollEditorCell::mouseMove(const juce::MouseEvent& event)
{
    // The zones are tested in the same order as in mouseDrag, length before velocity, so the
    // cursor announces the gesture a drag would start.
    if (IsOverLengthHandle(event.x))
        setMouseCursor(juce::MouseCursor::RightEdgeResizeCursor);
    else if (event.x < GetDrawnWidth() && IsInVelocityZone(event.y))
        setMouseCursor(juce::MouseCursor::TopEdgeResizeCursor);
    else
        setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    OnHover();
}

void RollEditorCell::mouseEnter(const juce::MouseEvent&)
{
    mHovered = true;
}

void RollEditorCell::mouseExit(const juce::MouseEvent&)
{
    mHovered = false;
    repaint();
}

void RollEditorCell::mouseDown(const juce::MouseEvent&)
{
    // Still kPressed at mouseUp means a click.
    mMode = kPressed;
}

void RollEditorCell::mouseDrag(const juce::MouseEvent& event)
{
    // The length and velocity zones are judged by where the button went down, not by where the
    // pointer is now, and Shift takes precedence over both. If no case applies, the mode stays
    // kPressed: the next drag event tries again, and a release still counts as a click.
    if (mMode == kPressed)
    {
        const juce::Point<int> press = event.getMouseDownPosition();
        if (event.mods.isShiftDown())
        {
            mMode = kShiftDrag;
            mGrid.BeginShiftDrag(GetIndex(), event, mAnchor);
        }
        else if (IsOverLengthHandle(press.x))
        {
            mMode = kLengthDrag;
            // The meaning of mAnchor depends on the mode: a cell index for a length drag, the
            // pressed y for a velocity drag.
            mAnchor = GetIndex();
        }
        else if (IsInVelocityZone(press.y))
        {
            mMode = kVelocityDrag;
            mAnchor = press.y;
            mGrid.SetVelocityDragActive(true);
        }
        else if (event.x < GetDrawnWidth())
        {
            mMode = kMoving;
        }
    }
    // Runs in the same event that chose the mode, so the first drag movement already takes effect.
    switch (mMode)
    {
    case kMoving:
        // Repeats the drag event about every 20 milliseconds while the pointer rests, so that
        // scrolling during a note drag goes on without mouse movement.
        beginDragAutoRepeat(20);
        mGrid.StartNoteDrag(GetIndex(), event);
        break;
    case kVelocityDrag:
        mGrid.DragVelocity(GetIndex(), event, mAnchor);
        break;
    case kLengthDrag:
        mGrid.DragLength(GetIndex(), event, mAnchor);
        break;
    case kShiftDrag:
        mGrid.DragShift(GetIndex(), event, mAnchor);
        break;
    default:
        break;
    }
}

void RollEditorCell::mouseUp(const juce::MouseEvent& event)
{
    switch (mMode)
    {
    case kPressed:
        // isPopupMenu also covers Ctrl-click on macOS, which therefore deletes instead of changing
        // the selection.
        if (event.mods.isRightButtonDown() || event.mods.isPopupMenu())
            mGrid.DeleteNote(GetIndex(), true);
        else
            OnClick(event);
        break;
    case kMoving:
        mGrid.EndNoteDrag();
        mGrid.repaint();
        break;
    case kVelocityDrag:
        mGrid.SetVelocityDragActive(false);
        mGrid.repaint();
        break;
    default:
        break;
    }
    // Back to idle after every gesture, including the length and shift drags that need no closing
    // call.
    mMode = kIdle;
}

void RollEditorCell::paint(juce::Graphics& g)
{
    if (!IsOn())
        return;
    // Each value is read from the value store once per paint.
    const int gate = GetGate();
    const int dW = DrawnWidthFor(gate);
    const bool selected = IsSelected();
    const juce::Colour colour = GetColour();
    // During a velocity drag selected notes give up their blue, so that the colour shows the
    // changing velocity.
    const juce::Colour fill = selected && !mGrid.IsVelocityDragActive() ? kSelectedBlue : colour;
    const juce::Colour line = selected || mHovered ? juce::Colours::white : colour;
    if (gate < 100)
    {
        // A plain note is a rectangle: no path to build.
        const juce::Rectangle<float> note(0.0f, 0.0f, static_cast<float>(dW), static_cast<float>(getHeight()));
        g.setColour(fill);
        g.fillRect(note);
        g.setColour(line);
        g.drawRect(note, 0.5f);
        PaintOver(g, gate, dW);
        return;
    }
    const juce::Path shape = GetShape(gate, dW);
    g.setColour(fill);
    g.fillPath(shape);
    g.setColour(line);
    g.strokePath(shape, juce::PathStrokeType(0.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
    // The point is redrawn in black to set it off from the step it leads into. Selected and
    // hovered notes keep their white outline instead.
    if (!selected && !mHovered && mGrid.ContinuesIntoNextStep(GetIndex()))
    {
        juce::Path tip;
        tip.startNewSubPath(dW + 1.0f, 0);
        tip.lineTo(static_cast<float>(getWidth()), getHeight() / 2.0f);
        tip.lineTo(dW + 1.0f, static_cast<float>(getHeight()));
        g.setColour(juce::Colours::black);
        g.strokePath(tip, juce::PathStrokeType(0.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    PaintOver(g, gate, dW);
}

// ---- step-sequencer piano roll cell ---------------------------------------------------------

QTPPianoRollCell::QTPPianoRollCell(QTPPianoRollGrid& grid, int index)
    : RollEditorCell(grid, index)
    , mModelGrid(grid)
{
}

void QTPPianoRollCell::OnHover()
{
    // The grid's hovered row counts from the top, so pitch 60 is row 67.
    mModelGrid.SetHovered(mIndex, 127 - GetPitch());
}

int QTPPianoRollCell::GetVelocity() const
{
    return mModelGrid.GetSteps().GetVelocity(mIndex);
}

void QTPPianoRollCell::SetVelocity(int velocity)
{
    mModelGrid.GetSteps().SetVelocity(mIndex, velocity);
}

int QTPPianoRollCell::GetGate() const
{
    return mModelGrid.GetSteps().GetGate(mIndex);
}

void QTPPianoRollCell::SetGate(int gate)
{
    mModelGrid.GetSteps().SetGate(mIndex, gate);
}

bool QTPPianoRollCell::IsOn() const
{
    return mModelGrid.GetSteps().IsOn(mIndex);
}

void QTPPianoRollCell::SetOn(bool on)
{
    mModelGrid.GetSteps().SetOn(mIndex, on);
}

int QTPPianoRollCell::GetPitch() const
{
    return mModelGrid.GetSteps().GetPitch(mIndex);
}

void QTPPianoRollCell::OnClick(const juce::MouseEvent& event)
{
    // A click on the arrow tip switches the slide and leaves the selection alone. The gate is
    // checked again because mSlideHover dates from the last mouse movement.
    if (GetGate() >= 100 && mSlideHover)
        mModelGrid.ToggleSlide(mIndex);
    else
        RollEditorCell::OnClick(event);
}

juce::String QTPPianoRollCell::GetLengthText() const
{
    const int gate = GetGate();
    if (gate >= 101)
        return "Length: SLI";
    return RollEditorCell::GetLengthText();
}

void QTPPianoRollCell::mouseMove(const juce::MouseEvent& event)
{
    // The base class sets its cursor first; the pointing hand must come after it to win over the
    // resize cursor, whose zone covers the tip too.
    RollEditorCell::mouseMove(event);
    mSlideHover = GetGate() >= 100 && event.x > GetDrawnWidth();
    if (mSlideHover)
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
    repaint();
}

void QTPPianoRollCell::mouseExit(const juce::MouseEvent& event)
{
    // The base call repaints, which takes the hover colour off the tip.
    mSlideHover = false;
    RollEditorCell::mouseExit(event);
}

void QTPPianoRollCell::PaintOver(juce::Graphics& g, int gate, int drawnWidth)
{
    // The arrow tip of a tie shows slide: light blue under the pointer, white while set.
    if (gate < 100 || (!mSlideHover && !mModelGrid.GetSteps().GetSlide(mIndex)))
        return;
    const float dW = static_cast<float>(drawnWidth);
    juce::Path tip;
    // The same triangle as the tip in GetShape, so the fill matches the outline already drawn.
    tip.addTriangle(dW + 1, 0, static_cast<float>(getWidth()), getHeight() / 2.0f, dW + 1,
                    static_cast<float>(getHeight()));
    g.setColour(mSlideHover ? kSelectedBlue : juce::Colours::white);
    g.fillPath(tip);
}

// ---- drum editor cell -----------------------------------------------------------------------

QTPDrumEditorCell::QTPDrumEditorCell(QTPDrumEditorGrid& grid, int step, int lane)
    : RollEditorCell(grid, step)
    , mModelGrid(grid)
    , mLane(lane)
{
}

int QTPDrumEditorCell::GetIndex() const
{
    // mIndex holds the step alone. The inherited gesture and selection code calls this virtual
    // method too, so it addresses the right lane.
    return mModelGrid.CellIndex(mIndex, mLane);
}

void QTPDrumEditorCell::OnHover()
{
    mModelGrid.SetHovered(mIndex, mLane);
}

int QTPDrumEditorCell::GetVelocity() const
{
    return mModelGrid.GetSteps().GetVelocity(GetIndex());
}

void QTPDrumEditorCell::SetVelocity(int velocity)
{
    mModelGrid.GetSteps().SetVelocity(GetIndex(), velocity);
}

int QTPDrumEditorCell::GetGate() const
{
    return mModelGrid.GetSteps().GetGate(GetIndex());
}

void QTPDrumEditorCell::SetGate(int gate)
{
    mModelGrid.GetSteps().SetGate(GetIndex(), gate);
}

bool QTPDrumEditorCell::IsOn() const
{
    return mModelGrid.GetSteps().IsOn(GetIndex());
}

void QTPDrumEditorCell::SetOn(bool on)
{
    mModelGrid.GetSteps().SetOn(GetIndex(), on);
}

int QTPDrumEditorCell::DrawnWidthFor(int gate) const
{
    // One gate unit more than the base class, so a gate of 0 can still be seen: in a cell 200 wide
    // it draws 1 pixel instead of 0.
    return static_cast<int>((std::min(gate, 99) + 1) * getWidth() * (1 / 130.0));
}

int QTPDrumEditorCell::GetShift() const
{
    return mModelGrid.GetSteps().GetShift(GetIndex());
}

juce::String QTPDrumEditorCell::GetShiftText() const
{
    // The stored value is centred on 50: 50 reads as 0% and 35 as -15%.
    return "Shift: " + juce::String(GetShift() - 50) + "%";
}

// ---- keyboard-controller cell ---------------------------------------------------------------

LMTPianoRollCell::LMTPianoRollCell(LMTPianoRollGrid& grid, int step, int voice)
    : RollEditorCell(grid, step)
    , mModelGrid(grid)
    , mVoice(voice)
{
}

int LMTPianoRollCell::GetIndex() const
{
    return mModelGrid.CellIndex(mIndex, mVoice);
}

void LMTPianoRollCell::OnHover()
{
    // Passes the plain step, not GetIndex(), since the hover position is a step and a row and has
    // no voice.
    mModelGrid.SetHovered(mIndex, 127 - GetPitch());
}

int LMTPianoRollCell::GetVelocity() const
{
    return mModelGrid.GetSteps().GetVelocity(GetIndex());
}

void LMTPianoRollCell::SetVelocity(int velocity)
{
    mModelGrid.GetSteps().SetVelocity(GetIndex(), velocity);
}

int LMTPianoRollCell::GetGate() const
{
    return mModelGrid.GetSteps().GetGate(GetIndex());
}

bool LMTPianoRollCell::IsOn() const
{
    return mModelGrid.GetSteps().IsOn(GetIndex());
}

void LMTPianoRollCell::SetOn(bool on)
{
    mModelGrid.GetSteps().SetOn(GetIndex(), on);
}

int LMTPianoRollCell::GetPitch() const
{
    return mModelGrid.GetSteps().GetPitch(GetIndex());
}

juce::Colour LMTPianoRollCell::GetColour() const
{
    // Red replaces the velocity colour. In paint the selection comes first, so a selected note
    // stays blue outside a velocity drag.
    if (mModelGrid.GetSteps().IsMarkedForEviction(GetIndex()))
        return juce::Colour(255, 0, 0);
    return RollEditorCell::GetColour();
}

// ---- wrap indicator -------------------------------------------------------------------------

QTPDrumEditorDummyCell::QTPDrumEditorDummyCell()
{
    // Starts hidden and lets mouse events through, so that once shown it does not block what lies
    // beneath.
    setVisible(false);
    setInterceptsMouseClicks(false, false);
}

void QTPDrumEditorDummyCell::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(128, 128, 128));
}
} // namespace nrv
