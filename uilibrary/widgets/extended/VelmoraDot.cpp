/*
 * Draws a small ellipse that follows the left mouse button: a press records the grab point, each
 * drag moves the component, and a release ends the dragging state.
 */
#include "uilibrary/widgets/extended/VelmoraDot.h"

namespace Velmora::JuceVelmoraLib
{
VelmoraDot::VelmoraDot()
{
    mOutline.addEllipse(0.0f, 0.0f, 10.0f, 10.0f);
    setBounds(10, 10, 10, 10);
    // Paint picks its colour from the hover state, so the mouse entering or leaving has to cause a
    // repaint.
    setRepaintsOnMouseActivity(true);
}

VelmoraDot::~VelmoraDot() = default;

void VelmoraDot::mouseDown(const juce::MouseEvent& event)
{
    if (!event.mods.isLeftButtonDown())
        return;
    mDragging = true;
    mDragger.startDraggingComponent(this, event);
}

void VelmoraDot::mouseDrag(const juce::MouseEvent& event)
{
    if (event.mods.isLeftButtonDown())
        mDragger.dragComponent(this, event, mConstrainer);
}

void VelmoraDot::mouseUp(const juce::MouseEvent&)
{
    mDragging = false;
}

void VelmoraDot::paint(juce::Graphics& g)
{
    if (!isVisible())
        return;
    g.setColour(isMouseOver() ? juce::Colours::red : juce::Colours::pink);
    g.fillPath(mOutline);
}
} // namespace Velmora::JuceVelmoraLib
