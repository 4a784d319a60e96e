/*
 * Paints the rounded panels and the two-line separators of the window. A panel fills its
 * background in paint, before its children, and draws its outline in paintOverChildren, so
 * children that reach the edge cannot cover the outline. Fill and outline share the 6-pixel corner
 * radius and must keep it in step.
 */
#include "app/shell/Panel.h"

#include "app/shell/Look.h"

namespace nrv
{
Panel::Panel(int style, const juce::String& name) : juce::Component(name), mStyle(style)
{
}

void Panel::paint(juce::Graphics& g)
{
    g.setColour(findColour(Look::panelBackgroundColourId));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
}

void Panel::paintOverChildren(juce::Graphics& g)
{
    const juce::Colour outline = findColour(Look::panelOutlineColourId);
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    // Style 1 is the sunken box and any other non-zero style the raised one. The lighter tone is
    // derived from the outline colour, so one colour id serves both.
    if (mStyle == 0)
        Look::DrawRectOutline(g, 0.0f, 0.0f, width, height, 6.0f, 1.0f, outline);
    else
        Look::DrawTwoToneBox(g, 0.0f, 0.0f, width, height, 6.0f, outline.withMultipliedBrightness(2.0f), outline,
                             mStyle == 1);
}

SeparatorBar::SeparatorBar(bool vertical) : mVertical(vertical)
{
}

void SeparatorBar::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // The lines lie side by side around the middle: a vertical bar 6 wide has its dark line at x =
    // 2 and its light one at x = 3. The dark line also starts one pixel further along, which gives
    // the engraved look.
    const int middle = (mVertical ? w : h) / 2;
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    if (mVertical)
        g.fillRect(middle - 1, 2, 1, h - 3);
    else
        g.fillRect(2, middle - 1, w - 3, 1);
    g.setColour(juce::Colours::white.withAlpha(0.2f));
    if (mVertical)
        g.fillRect(middle, 1, 1, h - 3);
    else
        g.fillRect(1, middle, w - 3, 1);
}
} // namespace nrv
