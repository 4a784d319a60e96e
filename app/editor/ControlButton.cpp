/*
 * Paints a control's outline, scaled to the button, in layers: a fill chosen by the toggle state,
 * a stroke when on, then the hover colours on top.
 */
#include "app/editor/ControlButton.h"

#include "app/model/Control.h"
#include "app/model/Shape.h"
#include "app/shell/Look.h"

namespace nrv
{
ControlButton::ControlButton(const Control* control)
    : juce::ToggleButton()
    , mControl(control)
{
    setRadioGroupId(kRadioGroup);
}

void ControlButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    if (mControl == nullptr || mControl->GetShape() == nullptr)
        return;
    juce::Path outline = mControl->GetShape()->CreatePath(mControl->GetWidth(), mControl->GetHeight());
    // One pixel stays free on each side because the two-pixel stroke reaches one pixel beyond the
    // path: a 40 by 30 button draws in 38 by 28.
    const auto area = juce::Rectangle<float>(1.0f, 1.0f, getWidth() - 2.0f, getHeight() - 2.0f);
    if (outline.isEmpty() || area.isEmpty())
        return;
    // False lets width and height scale separately, so the shape fills the area.
    outline.applyTransform(outline.getTransformToScaleToFit(area, false));

    const bool on = getToggleState();
    g.setColour(findColour(on ? Look::controlButtonOnFillColourId : Look::controlButtonOffFillColourId));
    g.fillPath(outline);
    if (on)
    {
        g.setColour(findColour(Look::controlButtonOnOutlineColourId));
        g.strokePath(outline, juce::PathStrokeType(2.0f));
    }
    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour(findColour(Look::controlButtonHoverFillColourId));
        g.fillPath(outline);
        g.setColour(findColour(Look::controlButtonHoverOutlineColourId));
        g.strokePath(outline, juce::PathStrokeType(2.0f));
    }
}
} // namespace nrv
