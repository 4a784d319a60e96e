/*
 * Turns mouse gestures on a small square handle into calls on its owner, and draws the handle as a
 * circle or a square. A drag only reports where the centre would go; the point moves when the
 * owner answers with one of the positioning methods. Those methods also store the centre as a
 * fraction of the owner's size, which RestorePosition reads back after a resize. The hover and
 * press flags feed both the hover-only drawing and IsIdle.
 */
#include "uilibrary/widgets/extended/DraggablePoint.h"

#include "app/core/Exception.h"

#include <algorithm>

namespace Velmora::JuceVelmoraLib
{
DraggablePoint::DraggablePoint(const std::string& name, Owner* owner, int index, int x, int y, int size)
    : SmartComponent(name)
    , mOwner(owner)
    , mOwnerComponent(dynamic_cast<DeclarativeUI::SmartComponent*>(owner))
    , mIndex(index)
{
    // Every gesture needs the owner's size.
    if (mOwnerComponent == nullptr)
        NRV_THROW("DraggablePoint " + name + ": the owner is not a component");
    // The size has to be set before the position, because the top left corner is the centre less
    // half the width: size 20 at (100, 50) starts at (90, 40).
    setSize(size, size);
    SetCentrePosition(x, y);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    // JUCE now repaints the point on enter, exit, press and release. The handlers below do not
    // repaint, so hover-only drawing depends on this.
    setRepaintsOnMouseActivity(true);
}

DraggablePoint::~DraggablePoint() = default;

void DraggablePoint::SetCentrePosition(int x, int y)
{
    const int width = mOwnerComponent->getWidth();
    const int height = mOwnerComponent->getHeight();
    // An owner without a size yields no fraction, so the earlier values stay and a division by
    // zero is avoided.
    if (width > 0 && height > 0)
    {
        mNormalisedX = static_cast<float>(x) / static_cast<float>(width);
        mNormalisedY = static_cast<float>(y) / static_cast<float>(height);
    }
    setTopLeftPosition(x - getWidth() / 2, y - getWidth() / 2);
}

void DraggablePoint::SetCentreX(int x)
{
    const int width = mOwnerComponent->getWidth();
    if (width > 0)
        mNormalisedX = static_cast<float>(x) / static_cast<float>(width);
    setTopLeftPosition(x - getWidth() / 2, getY());
}

void DraggablePoint::SetCentreY(int y)
{
    const int height = mOwnerComponent->getHeight();
    if (height > 0)
        mNormalisedY = static_cast<float>(y) / static_cast<float>(height);
    setTopLeftPosition(getX(), y - getHeight() / 2);
}

juce::Point<int> DraggablePoint::GetCentre() const
{
    return {getX() + getWidth() / 2, getY() + getWidth() / 2};
}

int DraggablePoint::GetCentreX() const
{
    return getX() + getWidth() / 2;
}

void DraggablePoint::RestorePosition()
{
    // A centre at 50 in an owner 200 wide has the fraction 0.25 and moves to 75 at width 300. The
    // fractions are not rewritten here, so truncation does not build up over repeated resizes.
    const int x = static_cast<int>(static_cast<float>(mOwnerComponent->getWidth()) * mNormalisedX);
    const int y = static_cast<int>(static_cast<float>(mOwnerComponent->getHeight()) * mNormalisedY);
    setTopLeftPosition(x - getWidth() / 2, y - getWidth() / 2);
}

bool DraggablePoint::IsIdle() const
{
    return !mHovered && !mPressed && !isMouseOverOrDragging(true);
}

void DraggablePoint::Reset(int index, int x, int y, int size)
{
    // The hover and press flags are not cleared, which is why the point must be idle.
    mIndex = index;
    mDragStartX = 0;
    mDragStartY = 0;
    mColour = juce::Colours::white;
    mShape = 0;
    mNormalisedX = 1.0f;
    mNormalisedY = 1.0f;
    mHoverOnly = false;
    mFullFill = false;
    mRing = false;
    setSize(size, size);
    SetCentrePosition(x, y);
    // Leaving the point sets the normal cursor.
    const juce::MouseCursor cursor(juce::MouseCursor::DraggingHandCursor);
    if (getMouseCursor() != cursor)
        setMouseCursor(cursor);
}

juce::Point<int> DraggablePoint::Clamped(juce::Point<int> position) const
{
    return {std::clamp(position.x, 0, std::max(0, mOwnerComponent->getWidth())),
            std::clamp(position.y, 0, std::max(0, mOwnerComponent->getHeight()))};
}

// Enter and exit skip the base handling: a point has no hover picture and would only log.
void DraggablePoint::mouseEnter(const juce::MouseEvent& event)
{
    mHovered = true;
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    mOwner->OnPointEntered(this, mIndex, event);
}

void DraggablePoint::mouseExit(const juce::MouseEvent& event)
{
    mHovered = false;
    setMouseCursor(juce::MouseCursor::NormalCursor);
    mOwner->OnPointExited(this, mIndex, event);
}

void DraggablePoint::mouseDown(const juce::MouseEvent& event)
{
    SmartComponent::mouseDown(event);
    mPressed = true;
    const juce::Point<int> centre = GetCentre();
    mDragStartX = centre.x;
    mDragStartY = centre.y;
    const juce::Point<int> at = Clamped(centre);
    mOwner->OnPointPressed(this, mIndex, at.x, at.y, event);
}

void DraggablePoint::mouseDrag(const juce::MouseEvent& event)
{
    SmartComponent::mouseDrag(event);
    // The offset is added to the centre saved at the press, so grabbing the handle off its middle
    // causes no jump. A start of (40, 30) with an offset of (-60, 5) gives (-20, 35), reported as
    // (0, 35).
    const juce::Point<int> at = Clamped(juce::Point<int>(mDragStartX, mDragStartY) + event.getOffsetFromDragStart());
    mOwner->OnPointDragged(this, mIndex, at.x, at.y);
}

void DraggablePoint::mouseUp(const juce::MouseEvent& event)
{
    SmartComponent::mouseUp(event);
    mPressed = false;
    // This is the centre where the owner left the point, not the mouse position.
    const juce::Point<int> at = Clamped(GetCentre());
    mOwner->OnPointReleased(this, mIndex, at.x, at.y);
}

void DraggablePoint::mouseDoubleClick(const juce::MouseEvent& event)
{
    mOwner->OnPointDoubleClicked(this, mIndex, event);
}

bool DraggablePoint::hitTest(int, int)
{
    // The whole square takes the mouse, although the shape fills only its middle 40 percent.
    return true;
}

void DraggablePoint::PaintComponent(juce::Graphics& g)
{
    if (mHoverOnly && !mHovered && !mPressed)
        return;
    const float w = static_cast<float>(getWidth());
    // At size 26 the shape is 10.4 wide, starts 7.8 from the edge and has an outline about one
    // pixel thick.
    const float inset = 0.3f * w;
    const float inner = w - 2.0f * inset;
    const float line = w * 0.03846154f;
    const juce::Colour fill = mFullFill ? mColour : mColour.withAlpha(0.3f);
    if (mShape == 0)
    {
        g.setColour(mColour);
        g.drawEllipse(inset, inset, inner, inner, line);
        g.setColour(fill);
        g.fillEllipse(inset, inset, inner, inner);
        if (mRing)
            g.drawEllipse(3.0f, 3.0f, w - 6.0f, w - 6.0f, 0.8f);
    }
    else if (mShape == 1)
    {
        g.setColour(mColour);
        g.drawRect(juce::Rectangle<float>(inset, inset, inner, inner), line);
        g.setColour(fill);
        g.fillRect(juce::Rectangle<float>(inset, inset, inner, inner));
    }
}
} // namespace Velmora::JuceVelmoraLib
