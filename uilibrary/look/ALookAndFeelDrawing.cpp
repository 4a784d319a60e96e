/*
 * Paints scroll bars, buttons, tick boxes, text editors, menus, combo boxes, alert boxes and
 * window title bars for components that use this look. JUCE calls these overrides; their colours
 * come from findColour, from the skin at paint time or from constants in the code, and some sizes
 * from the named attributes. The mJuceToggleDrawing flag and the slider styles and window buttons
 * not handled here send the call on to LookAndFeel_V3. Some methods belong together: the combo box
 * text is placed clear of the arrow, and the alert window's flags suit the shape that drawAlertBox
 * leaves.
 */
#include "uilibrary/look/ALookAndFeel.h"

#include "app/core/Log.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/VelmoraImageManager.h"

#include <algorithm>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Asks AColour on each call, so a changed skin colour shows at the next repaint, unlike the
// colours that ApplyColours copies into JUCE ids.
juce::Colour SkinColour(const char* name)
{
    return AColour::GetInstance()->GetColour(name);
}

juce::Path Triangle(float x1, float y1, float x2, float y2, float x3, float y3)
{
    juce::Path path;
    path.addTriangle(x1, y1, x2, y2, x3, y3);
    return path;
}
} // namespace

void ALookAndFeel::drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& bar, int width, int height,
                                       int buttonDirection, bool, bool, bool isButtonDown)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    juce::Path arrow;
    // JUCE numbers the directions 0 up, 1 right, 2 down and 3 left; left is the default branch.
    // The corners are fractions of the button's width and height, so the arrow stretches with a
    // button that is not square.
    switch (buttonDirection)
    {
    case 0:
        arrow = Triangle(0.5f * w, 0.2f * h, 0.1f * w, 0.7f * h, 0.9f * w, 0.7f * h);
        break;
    case 1:
        arrow = Triangle(0.8f * w, 0.5f * h, 0.3f * w, 0.1f * h, 0.3f * w, 0.9f * h);
        break;
    case 2:
        arrow = Triangle(0.5f * w, 0.8f * h, 0.1f * w, 0.3f * h, 0.9f * w, 0.3f * h);
        break;
    default:
        arrow = Triangle(0.2f * w, 0.5f * h, 0.7f * w, 0.1f * h, 0.7f * w, 0.9f * h);
        break;
    }
    juce::Colour colour = bar.findColour(juce::ScrollBar::thumbColourId);
    if (isButtonDown)
        colour = colour.contrasting(0.2f);
    g.setColour(colour);
    g.fillPath(arrow);
    g.setColour(juce::Colour(0x80000000));
    g.strokePath(arrow, juce::PathStrokeType(0.5f));
}

void ALookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                 bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    // A thumb size below 1 means there is nothing to scroll to, and the bar stays empty. The track
    // is not painted in either case.
    if (thumbSize < 1)
        return;
    const float indent = GetAttribute("scrollbar-thumbindent");
    const float corner = GetAttribute("scrollbar-roundedcorner");
    // The indent is taken off all four sides, and the thumb's start and size run along the bar's
    // long axis. With the default indent of 2, a vertical bar 12 wide and a thumb of 40 give a
    // rectangle 8 wide and 36 high.
    const juce::Rectangle<float> thumb =
        isScrollbarVertical
            ? juce::Rectangle<float>(static_cast<float>(x) + indent, static_cast<float>(thumbStartPosition) + indent,
                                     static_cast<float>(width) - 2.0f * indent,
                                     static_cast<float>(thumbSize) - 2.0f * indent)
            : juce::Rectangle<float>(static_cast<float>(thumbStartPosition) + indent, static_cast<float>(y) + indent,
                                     static_cast<float>(thumbSize) - 2.0f * indent,
                                     static_cast<float>(height) - 2.0f * indent);
    g.setColour(bar.findColour(juce::ScrollBar::thumbColourId));
    g.fillRoundedRectangle(thumb, corner);
}

int ALookAndFeel::getMinimumScrollbarThumbSize(juce::ScrollBar& bar)
{
    // Twice the width, but no more than the bar's height: a vertical bar 12 wide and 200 high
    // gives 24, one only 20 high gives 20. A horizontal bar 12 high is limited to 12.
    return std::min(bar.getHeight(), 2 * bar.getWidth());
}

int ALookAndFeel::getDefaultScrollbarWidth()
{
    return 12;
}

int ALookAndFeel::getScrollbarButtonSize(juce::ScrollBar& bar)
{
    // The button is two pixels longer than the bar is thick: 14 for the default thickness of 12.
    return 2 + (bar.isVertical() ? bar.getWidth() : bar.getHeight());
}

// The background colour passed in and the pressed state are ignored: the look depends only on the
// mouse being over the button. Setting TextButton::buttonColourId therefore changes nothing here.
void ALookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOver,
                                        bool)
{
    const float w = static_cast<float>(button.getWidth());
    const float h = static_cast<float>(button.getHeight());
    const juce::Colour top(isMouseOver ? 0xff252525 : 0xff323232);
    const juce::Colour bottom(isMouseOver ? 0xff373f46 : 0xff252525);
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 1.0f, bottom, 0.0f, h - 2.0f, false));
    g.fillRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 2.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(0.0f, 0.0f, w, h, 1.0f, 1.0f);
}

// The "on" text colour marks a button held down, not one that is toggled on. A disabled button
// gets a fixed grey whatever its own colours are.
void ALookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown)
{
    if (!button.isEnabled())
        g.setColour(juce::Colour(0xff808080));
    else
        g.setColour(
            button.findColour(isButtonDown ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.drawFittedText(button.getButtonText(), 4, 4, button.getWidth() - 8, button.getHeight() - 8,
                     juce::Justification::centred, 1);
}

void ALookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver, bool isButtonDown)
{
    // The base method calls the virtual drawTickBox, which tests the same flag, so box and text
    // both come from LookAndFeel_V3 or both from this class.
    if (mJuceToggleDrawing)
    {
        LookAndFeel_V3::drawToggleButton(g, button, isMouseOver, isButtonDown);
        return;
    }
    // The box is as high as the button but at most 20. For a button of 100 by 24 the box is 20,
    // the text starts at 28 and is 70 wide, which leaves 2 pixels at the right edge, and the font
    // height is 14.4.
    const float size = static_cast<float>(std::min(button.getHeight(), 20));
    drawTickBox(g, button, 0.0f, 0.0f, size, size, button.getToggleState(), button.isEnabled(), isMouseOver,
                isButtonDown);
    g.setColour(juce::Colours::white.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    g.setFont(std::min(15.0f, static_cast<float>(button.getHeight()) * 0.6f));
    const int box = static_cast<int>(size);
    g.drawFittedText(button.getButtonText(), box + 8, 0, button.getWidth() - box - 10, button.getHeight(),
                     juce::Justification::centredLeft, 1);
}

void ALookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                               bool ticked, bool isEnabled, bool isMouseOver, bool isButtonDown)
{
    if (mJuceToggleDrawing)
    {
        LookAndFeel_V3::drawTickBox(g, component, x, y, w, h, ticked, isEnabled, isMouseOver, isButtonDown);
        return;
    }
    g.setColour(juce::Colour(0xff2a2a2a));
    g.fillRoundedRectangle(x, y, w, h, 5.0f);
    if (!ticked)
        return;
    const juce::Path tick = getTickShape(1.0f);
    g.setColour(SkinColour("ferrin-blue"));
    // Fits the tick, with its proportions kept, into an area 13 by 11 around the middle of the
    // box. In a box of 20 by 20 at the origin that area runs from 3 to 16 across and from 5 to 16
    // down. The tick's size does not follow the box.
    g.fillPath(tick, tick.getTransformToScaleToFit(x + w / 2.0f - 7.0f, y + h / 2.0f - 5.0f, 13.0f, 11.0f, true));
}

void ALookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (!editor.isEnabled())
        return;
    juce::Colour colour;
    juce::Colour shadow = editor.findColour(juce::TextEditor::shadowColourId);
    // Passing true also counts focus held by a child of the editor. A read-only editor keeps the
    // ordinary outline even with focus, since nothing can be typed into it.
    if (editor.hasKeyboardFocus(true) && !editor.isReadOnly())
    {
        colour = editor.findColour(juce::TextEditor::focusedOutlineColourId);
        shadow = shadow.withMultipliedAlpha(0.75f);
    }
    else
        colour = editor.findColour(juce::TextEditor::outlineColourId);
    g.setColour(colour);
    g.drawRect(0, 0, width, height, 1);
    g.setOpacity(1.0f);
    // The bevel is 3 pixels thick and drawn 2 pixels higher than the editor, so two of its bottom
    // rows fall below the edge. The inner shadow shows at the top and sides, and hardly at the
    // bottom.
    juce::LookAndFeel_V2::drawBevel(g, 0, 0, width, height + 2, 3, shadow, shadow, true, true);
}

void ALookAndFeel::drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area,
                                            juce::Colour backgroundColour, bool isOpen, bool)
{
    g.setColour(backgroundColour);
    const float x = area.getX();
    const int y = static_cast<int>(area.getY());
    const int w = static_cast<int>(area.getWidth());
    const int h = static_cast<int>(area.getHeight());
    g.drawRoundedRectangle(x, static_cast<float>(y + (h - w) / 2), static_cast<float>(w), static_cast<float>(h), 5.0f,
                           1.0f);
    // The horizontal bar is drawn in both states; a closed node gets the vertical one too, which
    // turns the minus into a plus. In an area of 16 by 16 the bars lie at offsets (4, 7) and (7,
    // 4), each 8 by 2 pixels, so they cross in the middle.
    g.fillRect(x + static_cast<float>(w / 2 - 4), static_cast<float>(y + h / 2 - 1), 8.0f, 2.0f);
    if (!isOpen)
        g.fillRect(x + static_cast<float>(w / 2 - 1), static_cast<float>(y + h / 2 - 4), 2.0f, 8.0f);
}

void ALookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                              const juce::Rectangle<float>& body)
{
    juce::Path bubble;
    // The last argument is the width of the arrow's base: 15 at most, and no more than 30% of
    // either side of the body, so that a small bubble is not swallowed by its arrow. A body of 40
    // by 20 gives 6.
    bubble.addBubble(body.reduced(2.0f), body, tip, 5.0f,
                     std::min({15.0f, body.getWidth() * 0.3f, body.getHeight() * 0.3f}));
    g.setColour(juce::Colours::white);
    g.fillPath(bubble);
    g.setColour(juce::Colour(0xffd3d3d3).withAlpha(0.4f));
    g.strokePath(bubble, juce::PathStrokeType(1.33f));
}

void ALookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                juce::TextLayout& layout)
{
    const float w = static_cast<float>(alert.getWidth());
    const float h = static_cast<float>(alert.getHeight());
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff1d364b), 0.0f, 0.0f, juce::Colour(0xff182633), 0.0f, h, false));
    // Title width at height 15 plus a third, as room for the tab that carries the title. A title
    // measured at 90 gives 120.
    const int titleWidth = getAlertWindowFont().withHeight(15.0f).getStringWidth(alert.getName()) * 4 / 3;
    const float t = static_cast<float>(titleWidth);

    juce::Path outline;
    // Runs clockwise from the top left: along the tab, down a curve to the shoulder at y = 18,
    // then round the box with corners of 10. With a tab width of 120 the curve starts at x = 130
    // and reaches the shoulder at x = 150.
    outline.startNewSubPath(10.0f, 0.0f);
    outline.lineTo(t + 10.0f, 0.0f);
    outline.cubicTo(t + 20.0f, 0.0f, t + 20.0f, 18.0f, t + 30.0f, 18.0f);
    outline.lineTo(w - 10.0f, 18.0f);
    outline.cubicTo(w - 5.0f, 18.0f, w, 23.0f, w, 28.0f);
    outline.lineTo(w, h - 10.0f);
    outline.cubicTo(w, h - 5.0f, w, h, w - 10.0f, h);
    outline.lineTo(10.0f, h);
    outline.cubicTo(5.0f, h, 0.0f, h - 5.0f, 0.0f, h - 10.0f);
    outline.lineTo(0.0f, 10.0f);
    outline.cubicTo(0.0f, 5.0f, 5.0f, 0.0f, 10.0f, 0.0f);
    outline.closeSubPath();

    // Still painted with the gradient set at the top; the setColour that follows replaces it, so
    // the fill has to come first.
    g.fillPath(outline);
    g.setColour(juce::Colours::white);
    g.strokePath(outline, juce::PathStrokeType(1.0f, juce::PathStrokeType::curved));
    layout.draw(g, textArea.toFloat());
}

int ALookAndFeel::getAlertBoxWindowFlags()
{
    // drawAlertBox leaves the corners and the strip to the right of the title tab unpainted. The
    // window must be semi-transparent for what lies behind it to show there.
    return juce::ComponentPeer::windowIsSemiTransparent;
}

int ALookAndFeel::getAlertWindowButtonHeight()
{
    return 20;
}

juce::Font ALookAndFeel::getAlertWindowFont()
{
    return juce::Font(12.0f);
}

void ALookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

void ALookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        juce::Rectangle<int> r = area.reduced(5, 0);
        // Leaves the row just above the middle for the one-pixel line: in an item 10 high, 4 rows
        // are removed and the fifth is filled.
        r.removeFromTop(r.getHeight() / 2 - 1);
        g.setColour(findColour(juce::PopupMenu::headerTextColourId));
        g.fillRect(r.removeFromTop(1));
        return;
    }

    // A colour given for the item replaces the menu's text colour, but the highlight colour below
    // replaces both.
    juce::Colour colour = textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId);
    juce::Rectangle<int> r = area.reduced(1);
    if (isHighlighted)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(r);
        colour = findColour(juce::PopupMenu::highlightedTextColourId);
    }
    // The opacity must be set after the colour, because setColour brings its own alpha and would
    // undo the dimming of an inactive item.
    g.setColour(colour);
    if (!isActive)
        g.setOpacity(0.3f);

    juce::Font font = getPopupMenuFont();
    // The stored font's own height is not used: text is half as high as the item, 12 for an item
    // of 24.
    font.setHeight(static_cast<float>(area.getHeight()) / 2.0f);
    g.setFont(font);

    const float rowHeight = static_cast<float>(r.getHeight());
    // The column is cut off even without an icon or a tick, so the texts of all items start at the
    // same place. For an item 24 high, r is 22 high, the column 27 wide, and the icon area 16 by
    // 11 after 5.5 is taken from each side.
    const juce::Rectangle<float> iconArea = r.removeFromLeft(r.getHeight() * 5 / 4).toFloat().reduced(rowHeight / 4.0f);
    if (icon != nullptr)
    {
        // The icon is const and belongs to the caller, so its black parts are recoloured to the
        // text colour on a copy. An icon takes the place of the tick when an item has both.
        const std::unique_ptr<juce::Drawable> copy = icon->createCopy();
        copy->replaceColour(juce::Colours::black, colour);
        copy->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    }
    else if (isTicked)
    {
        const juce::Path tick = getTickShape(1.0f);
        g.fillPath(tick, tick.getTransformToScaleToFit(iconArea, true));
    }

    if (hasSubMenu)
    {
        const float arrow = 0.6f * font.getAscent();
        // Cutting the strip off r keeps the text and the shortcut, drawn afterwards, clear of the
        // arrow.
        const juce::Rectangle<int> strip = r.removeFromRight(static_cast<int>(arrow));
        const float x = static_cast<float>(strip.getX());
        const float centreY = static_cast<float>(r.getCentreY());
        g.fillPath(Triangle(x, centreY - arrow / 2.0f, x, centreY + arrow / 2.0f, x + 0.6f * arrow, centreY));
    }

    r.removeFromRight(3);
    // Text and shortcut share the rectangle r, one aligned to its left edge and the other to its
    // right.
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);
    if (shortcutKeyText.isNotEmpty())
    {
        juce::Font shortcutFont = font;
        shortcutFont.setHeight(font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font ALookAndFeel::getPopupMenuFont()
{
    return mDefaultFont;
}

void ALookAndFeel::drawMenuBarBackground(juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
{
    g.fillAll(juce::Colour(0xff1c1c1c));
}

void ALookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int buttonY, int, int buttonH,
                                juce::ComboBox& box)
{
    const float padding = GetAttribute("combo-txt-padding");
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(padding, padding, static_cast<float>(width) - 2.0f * padding,
                           static_cast<float>(height) - 2.0f * padding, GetAttribute("combo-roundedcorner"));
    // A disabled box keeps its background but gets no arrow.
    if (!box.isEnabled())
        return;
    const float by = static_cast<float>(buttonY);
    const float bh = static_cast<float>(buttonH);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId));
    // The arrows stand at the left end: x is worked out from the button's height alone, and
    // buttonX is ignored. With a height of 20 the lower triangle spans x from 6 to 14, with its
    // base at 11 and its tip at 15 below buttonY; the upper one, off by default, mirrors it with
    // the tip at 5.
    if (GetAttribute("combo-two-triangles") != 0.0f)
        g.fillPath(Triangle(0.5f * bh, by + 0.25f * bh, 0.7f * bh, by + 0.45f * bh, 0.3f * bh, by + 0.45f * bh));
    g.fillPath(Triangle(0.5f * bh, by + 0.75f * bh, 0.7f * bh, by + 0.55f * bh, 0.3f * bh, by + 0.55f * bh));
}

juce::Font ALookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // Reaches its limit of 17 at a box height of 20; a box 16 high gets 13.6.
    return juce::Font(std::min(0.85f * static_cast<float>(box.getHeight()), 17.0f));
}

void ALookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The first 15 pixels are left to the arrow that drawComboBox puts at the left. Moving or
    // enlarging that arrow means changing this offset too.
    label.setBounds(15, 1, box.getWidth() - 15, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

void ALookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    if (style != juce::Slider::LinearBar)
    {
        LookAndFeel_V3::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }
    g.setColour(slider.findColour(juce::Slider::thumbColourId));
    // sliderPos is a position in the component, not a length, so x is subtracted: with x at 10 and
    // the slider at 60 the bar is 50 wide.
    g.fillRect(static_cast<float>(x), static_cast<float>(y), sliderPos - static_cast<float>(x),
               static_cast<float>(height));
}

void ALookAndFeel::drawCornerResizer(juce::Graphics& g, int w, int h, bool, bool)
{
    const float width = static_cast<float>(w);
    const float height = static_cast<float>(h);
    for (int i = 0; i < 3; ++i)
    {
        // Each pass moves the diagonal 4 pixels further from the corner, a dark line with a light
        // one beside it. In a corner of 16 by 16 the last dark line runs from (4, 14) to (14, 4).
        const float step = 4.0f * static_cast<float>(i);
        g.setColour(juce::Colour(0xff555555));
        g.drawLine(width - 4.0f - step, height - 2.0f, width - 2.0f, height - 4.0f - step);
        g.setColour(juce::Colour(0xffd3d3d3));
        g.drawLine(width - 5.0f - step, height - 2.0f, width - 2.0f, height - 5.0f - step);
    }
}

// Deliberately empty: without this override the base class would paint its own border around
// resizable windows.
void ALookAndFeel::drawResizableWindowBorder(juce::Graphics&, int, int, const juce::BorderSize<int>&,
                                             juce::ResizableWindow&)
{
}

void ALookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                              int titleSpaceX, int titleSpaceW, const juce::Image* icon, bool)
{
    g.setColour(SkinColour("window-title-bg"));
    g.fillRect(0, 0, w, h);
    const juce::Font font = getAlertWindowFont().withHeight(15.0f);
    g.setColour(juce::Colours::black);
    g.drawHorizontalLine(h - 1, 0.0f, static_cast<float>(w));

    int textX = titleSpaceX;
    int textW = titleSpaceW;
    const bool active = window.isActiveWindow();
    // The height is a divisor below, so an empty image is treated like no icon.
    if (icon != nullptr && icon->getHeight() > 0)
    {
        const int fontHeight = static_cast<int>(font.getHeight());
        // Scales the icon to the font height of 15 and keeps its proportions: 48 by 32 becomes 22
        // by 15.
        const int iconW = icon->getWidth() * fontHeight / icon->getHeight();
        g.setOpacity(active ? 1.0f : 0.6f);
        g.drawImageWithin(*icon, titleSpaceX, (h - fontHeight) / 2, iconW + 4, fontHeight,
                          juce::RectanglePlacement::centred, false);
        // The text area shrinks by as much as its start moves, so its right edge stays put. With
        // titleSpaceX 6, titleSpaceW 200 and an icon 15 wide, the text starts at 31 and is 175
        // wide, ending at 206 as it would without the icon.
        textX = iconW + 2 * titleSpaceX + 4;
        textW = titleSpaceW - (iconW + titleSpaceX + 4);
    }
    // Setting the colour also ends the reduced opacity that an inactive window's icon was drawn
    // with.
    g.setColour(SkinColour(active ? "window-title-text" : "window-title-text-inactive"));
    g.setFont(font);
    g.drawText(window.getName(), textX, (h - 15) / 2, textW, 15, juce::Justification::centred, true);
}

juce::Button* ALookAndFeel::createDocumentWindowButton(int buttonType)
{
    if (buttonType != juce::DocumentWindow::closeButton)
        return LookAndFeel_V3::createDocumentWindowButton(buttonType);
    VelmoraImageManager* images = VelmoraImageManager::GetInstance();
    const auto picture = [images](int id)
    {
        const juce::Image* image = images->GetImage(id);
        // A missing picture becomes an empty juce::Image, so the button is still created but shows
        // nothing for that state.
        return image != nullptr ? *image : juce::Image();
    };
    auto* button = new juce::ImageButton("Close");
    // Pictures 2, 1 and 0 are the normal, mouse-over and pressed states in that order. The
    // transparent overlay colours leave the pictures untinted.
    button->setImages(true, true, true, picture(2), 1.0f, juce::Colours::transparentBlack, picture(1), 1.0f,
                      juce::Colours::transparentBlack, picture(0), 1.0f, juce::Colours::transparentBlack);
    // The new button is handed over as a raw pointer; by JUCE's convention the window that asked
    // for it owns and deletes it.
    return button;
}

void ALookAndFeel::drawTooltip(juce::Graphics&, const juce::String&, int, int)
{
    CSingleton<CLog>::GetInstance()->Log("gui", CLog::kError, "A reactiver si c'est necessaire");
}
} // namespace Velmora::JuceVelmoraLib
