#pragma once

#include "uilibrary/declarative/SmartComponent.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
// A square point handle that reports every gesture to its owner, in the owner's pixels and
// clamped to the owner's area. It never moves itself: the owner places it through the
// positioning operations, which also keep the centre as a fraction of the owner's size.
class DraggablePoint : public DeclarativeUI::SmartComponent
{
public:
    // What a point tells its owner. The owner must also be a SmartComponent (the point reads the
    // owner's size through it); owners are never deleted through this interface.
    class Owner
    {
    public:
        virtual void OnPointDragged(DraggablePoint* point, int index, int x, int y) = 0;
        virtual void OnPointReleased(DraggablePoint* point, int index, int x, int y) {}
        virtual void OnPointPressed(DraggablePoint* point, int index, int x, int y, const juce::MouseEvent& event) {}
        virtual void OnPointDoubleClicked(DraggablePoint* point, int index, const juce::MouseEvent& event) {}
        virtual void OnPointEntered(DraggablePoint* point, int index, const juce::MouseEvent& event) {}
        virtual void OnPointExited(DraggablePoint* point, int index, const juce::MouseEvent& event) {}

    protected:
        ~Owner() = default;
    };

    // A point of size × size centred at (x, y) of the owner. Throws Velmora::CException when the
    // owner is not a SmartComponent.
    DraggablePoint(const std::string& name, Owner* owner, int index, int x, int y, int size);
    ~DraggablePoint() override;

    void SetCentrePosition(int x, int y);
    void SetCentreX(int x);
    void SetCentreY(int y);
    juce::Point<int> GetCentre() const;
    int GetCentreX() const;
    // Puts the centre back at its fraction of the owner's size; owners call it when resized.
    void RestorePosition();
    // Whether no gesture holds the point: the mouse neither over it nor pressed on it.
    bool IsIdle() const;
    // Makes an idle point what the constructor makes (the name aside): owners that rebuild their
    // points often reuse them instead of making new components.
    void Reset(int index, int x, int y, int size);

    // None of these repaints: the caller does.
    void SetColour(juce::Colour colour) { mColour = colour; }
    // 0 circle, 1 square; anything else draws nothing.
    void SetShape(int shape) { mShape = shape; }
    void SetHoverOnly(bool hoverOnly) { mHoverOnly = hoverOnly; }
    void SetFullFill(bool fullFill) { mFullFill = fullFill; }
    void SetRing(bool ring) { mRing = ring; }

    int GetIndex() const { return mIndex; }
    juce::Colour GetColour() const { return mColour; }
    int GetShape() const { return mShape; }
    bool IsHoverOnly() const { return mHoverOnly; }
    bool IsFullFill() const { return mFullFill; }
    bool HasRing() const { return mRing; }
    float GetNormalisedX() const { return mNormalisedX; }
    float GetNormalisedY() const { return mNormalisedY; }

    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void PaintComponent(juce::Graphics& g) override;

private:
    juce::Point<int> Clamped(juce::Point<int> position) const;

    bool mHoverOnly = false;
    Owner* mOwner = nullptr;
    DeclarativeUI::SmartComponent* mOwnerComponent = nullptr;
    int mIndex = 0;
    int mDragStartX = 0;
    int mDragStartY = 0;
    juce::Colour mColour = juce::Colours::white;
    int mShape = 0;
    float mNormalisedX = 1.0f;
    float mNormalisedY = 1.0f;
    bool mFullFill = false;
    bool mRing = false;
    // Whether the mouse is over the point, and whether a button went down on it.
    bool mHovered = false;
    bool mPressed = false;
};
} // namespace Velmora::JuceVelmoraLib
