/*
 * Draws JUCE widgets in one dark scheme. The constructor fills the look and feel's colour table,
 * and the overrides that JUCE calls while painting mostly look their colours up there by id,
 * through the widget, so a colour set on a single widget wins over the table. Shared helpers do
 * the shaded panels, the two-tone edges and the fitted or curtailed text. The helpers and the
 * overrides leave their last colour, gradient or font set in the graphics context, so each step
 * sets its own brush before it draws. A few overrides create child labels or return fonts, sizes
 * and window flags instead of drawing.
 */
#include "app/shell/Look.h"

#include "app/shell/FieldSliderLabel.h"
#include "app/shell/ShownTextLabel.h"

namespace nrv
{
namespace
{
using juce::Colour;

// Packed as alpha, red, green, blue from the top byte down, the order in which juce::Colour takes
// a 32-bit number. The leading FF makes these shades opaque; where a see-through variant is
// needed, it is derived from them or written out in the table.
constexpr juce::uint32 kText = 0xFFD0D0D0;
constexpr juce::uint32 kBlue = 0xFF1887EF;
constexpr juce::uint32 kPanel = 0xFF393B3F;
constexpr juce::uint32 kDark = 0xFF25262A;
constexpr juce::uint32 kField = 0xFF23292E;
constexpr juce::uint32 kWindow = 0xFF2D2F33;
constexpr juce::uint32 kRed = 0xFFEC1E1E;

// Covers both directions of the bar style. Such a slider has its text box lying over the bar
// itself, and createSliderTextBox uses this to keep the box from hiding the bar.
bool IsBarStyle(const juce::Slider& slider)
{
    return slider.getSliderStyle() == juce::Slider::LinearBar ||
           slider.getSliderStyle() == juce::Slider::LinearBarVertical;
}
} // namespace

// Ids not listed here keep what the base class gave them. Some drawing code asks whether an id is
// specified at all, so removing an entry can switch a method to another branch and not merely
// change a shade: drawScrollbar and drawTabButtonText both do this.
Look::Look()
{
    // Sends the message boxes that JUCE opens itself to the system's own dialogs where it has
    // them. An AlertWindow object built directly is still a JUCE component and is painted by
    // drawAlertBox.
    setUsingNativeAlertWindows(true);

    // Scales brightness while hue and saturation stay, so the outline remains a lighter relative
    // of the panel shade: its strongest channel goes from 63 to about 94.
    const Colour outline = Colour(kPanel).withMultipliedBrightness(1.5f);
    // The ids without a juce:: prefix are the look's own; JUCE has no default for them, so one
    // that is used in drawing needs an entry here. An alpha of 00 makes an entry invisible, as for
    // the list box background, which lets whatever lies behind the list show.
    const std::pair<int, Colour> colours[] = {
        {juce::TextButton::buttonColourId, Colour(0xFF323438)},
        {juce::TextButton::buttonOnColourId, Colour(0xFF263F5E)},
        {juce::TextButton::textColourOffId, Colour(kText)},
        {juce::TextButton::textColourOnId, Colour(kBlue)},
        {juce::ToggleButton::textColourId, Colour(kText)},
        {juce::TextEditor::highlightColourId, Colour(kBlue)},
        {juce::TextEditor::focusedOutlineColourId, Colour(kBlue)},
        {juce::Label::textColourId, Colour(kText)},
        {juce::ScrollBar::thumbColourId, Colour(kPanel)},
        {juce::ScrollBar::trackColourId, Colour(kText).withMultipliedAlpha(0.25f)},
        {juce::TreeView::linesColourId, Colour(kBlue)},
        {juce::PopupMenu::textColourId, Colour(kText)},
        {juce::PopupMenu::headerTextColourId, Colour(kText)},
        {juce::PopupMenu::backgroundColourId, Colour(0xFF2C3741)},
        {juce::PopupMenu::highlightedTextColourId, Colour(kText)},
        {juce::PopupMenu::highlightedBackgroundColourId, Colour(kBlue)},
        {juce::ComboBox::textColourId, Colour(kBlue)},
        {juce::ComboBox::backgroundColourId, Colour(kField)},
        {juce::ComboBox::outlineColourId, outline},
        {juce::ComboBox::buttonColourId, Colour(0x00000000)},
        {juce::ComboBox::arrowColourId, Colour(kBlue)},
        {juce::BubbleComponent::backgroundColourId, Colour(kText)},
        {juce::Slider::backgroundColourId, Colour(kField)},
        {juce::Slider::rotarySliderFillColourId, Colour(kBlue)},
        {juce::Slider::rotarySliderOutlineColourId, Colour(0xFF808080)},
        {juce::Slider::textBoxTextColourId, Colour(kBlue)},
        {juce::Slider::textBoxBackgroundColourId, Colour(kField)},
        {juce::Slider::textBoxHighlightColourId, Colour(kText)},
        {juce::Slider::textBoxOutlineColourId, outline},
        {juce::AlertWindow::backgroundColourId, Colour(kPanel)},
        {juce::AlertWindow::textColourId, Colour(kText)},
        {juce::AlertWindow::outlineColourId, Colour(kPanel)},
        {juce::ProgressBar::backgroundColourId, Colour(kDark)},
        {juce::ProgressBar::foregroundColourId, Colour(kBlue)},
        {juce::HyperlinkButton::textColourId, Colour(kBlue)},
        {juce::ListBox::backgroundColourId, Colour(0x00000000)},
        {juce::ListBox::outlineColourId, outline},
        {juce::ListBox::textColourId, Colour(kBlue)},
        {juce::GroupComponent::textColourId, Colour(kText)},
        {juce::ResizableWindow::backgroundColourId, Colour(kWindow)},
        {juce::TabbedComponent::outlineColourId, Colour(kDark)},
        {juce::TabbedButtonBar::tabOutlineColourId, Colour(kDark)},
        {juce::TabbedButtonBar::tabTextColourId, Colour(kText)},
        {juce::TabbedButtonBar::frontOutlineColourId, Colour(kDark)},
        {juce::TabbedButtonBar::frontTextColourId, Colour(kText)},

        {highlightTopColourId, Colour(0xFF1C99F1)},
        {highlightBottomColourId, Colour(0xFF1576ED)},
        {highlightLineColourId, Colour(0xFF969BA0)},
        {menuBarBackgroundColourId, Colour(kDark)},
        {menuBarTextColourId, Colour(0xFF9D9D9D)},
        {menuBarHighlightedTextColourId, Colour(kText)},
        {popupMenuBorderColourId, Colour(kDark)},
        {popupMenuTickedTextColourId, Colour(kBlue)},
        {progressBarTextColourId, Colour(kText)},
        {aboutVersionTextColourId, Colour(kText)},
        {notSynchronisedColourId, Colour(0xFF28DCB4)},
        {panelBackgroundColourId, Colour(kPanel)},
        {panelOutlineColourId, Colour(kDark)},
        {statusBarBackgroundColourId, Colour(kDark)},
        {libraryTreeTextColourId, Colour(kText)},
        {libraryTreeLabelColourId, Colour(kBlue)},
        {libraryTreeBackgroundColourId, Colour(kField)},
        {controlButtonOnFillColourId, Colour(0x66EC1E1E)},
        {controlButtonOnOutlineColourId, Colour(kRed)},
        {controlButtonHoverFillColourId, Colour(0x4CEC1E1E)},
        {controlButtonHoverOutlineColourId, Colour(kRed)},
        {controlButtonOffFillColourId, Colour(0x00FFFFFF)},
        {consoleBackgroundColourId, Colour(kDark)},
        {consoleSelectionColourId, Colour(kBlue)},
        {consoleCaretFrameColourId, Colour(0x66EC1E1E)},
        {consoleNoteOnColourId, Colour(0xFF90EE90)},
        {consoleNoteOffColourId, Colour(0xFF008000)},
        {consoleControllerColourId, Colour(0xFF4169E1)},
        {consolePitchBendColourId, Colour(0xFFDC143C)},
        {consoleAftertouchColourId, Colour(0xFF00FFFF)},
        {consoleChannelPressureColourId, Colour(0xFF00FFFF)},
        {consoleMmcColourId, Colour(0xFFFFA500)},
        {consoleDefaultColourId, Colour(kText)},
        {deviceImagePanelColourId, Colour(kWindow)},
        {mainBackgroundColourId, Colour(kWindow)},
        {tabBackgroundColourId, Colour(kPanel)},
    };
    // Setting an id replaces any value it already had, so the order of the table matters only if
    // an id is listed twice, where the later entry wins.
    for (const auto& [id, colour] : colours)
        setColour(id, colour);
}

// Fills the area with a vertical gradient and then covers its bottom row with a line, so the line
// lies inside the given height. The gradient's end points are fixed to the context's origin and
// not to y, so the colours fit the panel when y is 0, as the menu code here passes it. With a
// height of 24 the gradient runs from 1 to 23, and the line fills row 23.
void Look::DrawGradientPanel(juce::Graphics& g, int x, int y, int width, int height, Colour top, Colour bottom,
                             Colour line)
{
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 1.0f, bottom, 0.0f, static_cast<float>(height - 1), false));
    // The fill has to come before the line, which shares its last row.
    g.fillRect(x, y, width, height);
    g.setColour(line);
    g.fillRect(x, y + height - 1, width, 1);
}

// Strokes a rounded outline that looks lit from the upper right: the top and right sides take the
// first colour, the bottom and left sides the second, and the two corners between them blend from
// one to the other. It paints no interior, so callers fill the box beforehand.
void Look::DrawTwoToneBox(juce::Graphics& g, float x, float y, float width, float height, float cornerSize,
                          Colour first, Colour second, bool sunken)
{
    // Exchanging the colours turns the relief round: with a light first colour and a dark second
    // one, the box now has its dark sides at the top and right and seems pressed in.
    if (sunken)
        std::swap(first, second);

    // The half-pixel inset puts the centre of the one-pixel stroke on pixel centres, which keeps
    // the lines sharp and inside the box. For x = 0 and width = 20 the sides lie at 0.5 and 19.5,
    // and the stroke covers 0 to 1 and 19 to 20.
    const float left = x + 0.5f;
    const float top = y + 0.5f;
    const float right = left + width - 1.0f;
    const float bottom = top + height - 1.0f;
    // The radius loses the same half pixel as the sides and may not exceed half of either side, or
    // opposite corners would overlap. A 100 by 24 box with corner size 6 gives min(5.5, 49.5,
    // 11.5) = 5.5. The lower bound of 0 covers corner sizes below 0.5 and boxes less than a pixel
    // across.
    const float r = juce::jmax(0.0f, juce::jmin(cornerSize - 0.5f, (width - 1.0f) / 2.0f, (height - 1.0f) / 2.0f));
    // Distance of the Bezier control points from the box's corner. A cubic curve comes close to a
    // quarter circle when this is about 0.45 of the radius.
    const float k = 0.45f * r;

    // The outline is four open paths because each is stroked with its own brush. They run
    // clockwise, each starting where the one before it ends, so a change to a corner point has to
    // be made in both paths that meet there.
    juce::Path topRight; // (a)
    topRight.startNewSubPath(left + r, top);
    topRight.lineTo(right - r, top);
    topRight.cubicTo(right - k, top, right, top + k, right, top + r);
    topRight.lineTo(right, bottom - r);

    juce::Path bottomRightCorner; // (b)
    bottomRightCorner.startNewSubPath(right, bottom - r);
    bottomRightCorner.cubicTo(right, bottom - k, right - k, bottom, right - r, bottom);

    juce::Path bottomLeft; // (c)
    bottomLeft.startNewSubPath(right - r, bottom);
    bottomLeft.lineTo(left + r, bottom);
    bottomLeft.cubicTo(left + k, bottom, left, bottom - k, left, bottom - r);
    bottomLeft.lineTo(left, top + r);

    juce::Path topLeftCorner; // (d)
    topLeftCorner.startNewSubPath(left, top + r);
    topLeftCorner.cubicTo(left, top + k, left + k, top, left + r, top);

    // The colours have already been exchanged at this point, so the flag now decides only whether
    // the inner shadow is drawn.
    if (sunken)
    {
        // A thin band just inside the lit edges casts a shadow into the box.
        juce::Path band;
        const float midY = top + (bottom - top) / 2.0f;
        band.startNewSubPath(left + r, top);
        band.lineTo(right - r, top);
        band.cubicTo(right - k, top, right, top + k, right, top + r);
        // The band ends halfway down the right side. Taking the larger value keeps it from running
        // back up above the end of the corner curve when the box has next to no height.
        band.lineTo(right, juce::jmax(top + r, midY));
        // From here the path returns one pixel further in, following the same curve backwards,
        // which makes the band a closed strip one pixel thick.
        band.lineTo(right - 1.0f, juce::jmax(top + r, midY));
        band.lineTo(right - 1.0f, top + r);
        band.cubicTo(right - 1.0f, top + 1.0f + k, right - k, top + 1.0f, right - r, top + 1.0f);
        band.lineTo(left + r, top + 1.0f);
        band.closeSubPath();
        // Only the shadow of the band is painted, not the band. The offset moves it one pixel left
        // and down, away from the top and right sides, and the strokes that follow cover what
        // falls on the outline.
        juce::DropShadow(Colour(0x7F000000), 2, {-1, 1}).drawForPath(g, band);
    }

    const juce::PathStrokeType stroke(1.0f);
    g.setColour(first);
    g.strokePath(topRight, stroke);
    // The gradient runs between the two ends of the corner curve, so its colour matches the
    // straight side at either end and no seam shows.
    g.setGradientFill(juce::ColourGradient(first, right, bottom - r, second, right - r, bottom, false));
    g.strokePath(bottomRightCorner, stroke);
    g.setColour(second);
    g.strokePath(bottomLeft, stroke);
    g.setGradientFill(juce::ColourGradient(second, left, top + r, first, left + r, top, false));
    g.strokePath(topLeftCorner, stroke);
}

// Insets the rectangle by half the thickness, because a stroke spreads evenly to both sides of its
// path and would otherwise be half outside the area. With x = 0, width = 20 and thickness = 2 the
// path runs from 1 to 19 and the stroke covers 0 to 20. The corner size shrinks by the same half,
// so the outer edge keeps the radius asked for.
void Look::DrawRectOutline(juce::Graphics& g, float x, float y, float width, float height, float cornerSize,
                           float thickness, Colour colour)
{
    g.setColour(colour);
    g.drawRoundedRectangle(x + thickness / 2.0f, y + thickness / 2.0f, width - thickness, height - thickness,
                           cornerSize - thickness / 2.0f, thickness);
}

void Look::DrawRectOutlineF(juce::Graphics& g, float x, float y, float width, float height, float cornerSize,
                            float thickness, Colour colour)
{
    DrawRectOutline(g, x, y, width, height, cornerSize, thickness, colour);
}

// Lays the text out in the context's current font, breaking it into as many as maximumLines lines
// and squeezing it sideways where needed, then draws it with the current brush. Callers therefore
// set the font and colour first.
void Look::DrawFittedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                          juce::Justification justification, int maximumLines, float minimumHorizontalScale)
{
    // Layout is the costly part, so text that is empty, has no room or lies outside the region
    // being repainted is dropped before it.
    if (text.isEmpty() || area.isEmpty() || !g.clipRegionIntersects(area))
        return;
    juce::GlyphArrangement arrangement;
    arrangement.addFittedText(g.getCurrentFont(), text, static_cast<float>(area.getX()),
                              static_cast<float>(area.getY()), static_cast<float>(area.getWidth()),
                              static_cast<float>(area.getHeight()), justification, maximumLines,
                              minimumHorizontalScale);
    arrangement.draw(g);
}

// Draws a single line and, unlike DrawFittedText, does not squeeze it: what does not fit the width
// is cut off, with an ellipsis if asked for. It too relies on the font and brush already set.
void Look::DrawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                    juce::Justification justification, bool useEllipsesIfTooBig)
{
    if (text.isEmpty() || !g.clipRegionIntersects(area))
        return;
    const auto bounds = area.toFloat();
    juce::GlyphArrangement arrangement;
    // The line is built at the origin, since only its width matters for cutting it.
    arrangement.addCurtailedLineOfText(g.getCurrentFont(), text, 0.0f, 0.0f, bounds.getWidth(), useEllipsesIfTooBig);
    // Moves the finished glyphs as one block to their place in the area. Without it the baseline
    // would stay at height 0.
    arrangement.justifyGlyphs(0, arrangement.getNumGlyphs(), bounds.getX(), bounds.getY(), bounds.getWidth(),
                              bounds.getHeight(), justification);
    arrangement.draw(g);
}

// Paints from back to front: the slot, a faint shade along its far side, then the thumb with a
// raised edge. The thumb's position and size count along the bar, x for a horizontal bar and y for
// a vertical one; the gradients run across it.
void Look::drawScrollbar(juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                         bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    // Bars thinner than 16 pixels give up the gap around the slot to keep the thumb wide. A 16
    // pixel bar has a slot of 14 and a thumb of 12; a 12 pixel bar has a slot of 12 and a thumb of
    // 10.
    const float slotIndent = juce::jmin(width, height) >= 16 ? 1.0f : 0.0f;
    const float thumbIndent = slotIndent + 1.0f;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);

    juce::Rectangle<float> slot(fx + slotIndent, fy + slotIndent, fw - 2.0f * slotIndent, fh - 2.0f * slotIndent);
    juce::Rectangle<float> thumb;
    float gx1 = 0.0f, gy1 = 0.0f, gx2 = 0.0f, gy2 = 0.0f;
    if (isScrollbarVertical)
    {
        // A size of 0 leaves the rectangle empty. So does a thumb no longer than its two indents:
        // with an indent of 2, a size of 3 gives a length of -1, which counts as empty in the
        // tests below.
        if (thumbSize > 0)
            thumb = {fx + thumbIndent, static_cast<float>(thumbStartPosition) + thumbIndent, fw - 2.0f * thumbIndent,
                     static_cast<float>(thumbSize) - 2.0f * thumbIndent};
        gx1 = fx;
        gx2 = fx + fw * 0.7f;
    }
    else
    {
        if (thumbSize > 0)
            thumb = {static_cast<float>(thumbStartPosition) + thumbIndent, fy + thumbIndent,
                     static_cast<float>(thumbSize) - 2.0f * thumbIndent, fh - 2.0f * thumbIndent};
        gy1 = fy;
        gy2 = fy + fh * 0.7f;
    }
    // Half the thickness as corner size gives both slot and thumb semicircular ends.
    const float slotCorner = (isScrollbarVertical ? slot.getWidth() : slot.getHeight()) * 0.5f;
    const float thumbCorner = (isScrollbarVertical ? thumb.getWidth() : thumb.getHeight()) * 0.5f;
    juce::Path slotPath;
    slotPath.addRoundedRectangle(slot, slotCorner);
    juce::Path thumbPath;
    if (!thumb.isEmpty())
        thumbPath.addRoundedRectangle(thumb, thumbCorner);

    const Colour thumbColour = scrollbar.findColour(juce::ScrollBar::thumbColourId);
    Colour track1, track2;
    // Either the scroll bar itself or this look may specify the track. The constructor does, so
    // the flat track is what normally shows, and the shades derived from the thumb serve when
    // neither has the entry.
    if (scrollbar.isColourSpecified(juce::ScrollBar::trackColourId) ||
        isColourSpecified(juce::ScrollBar::trackColourId))
    {
        track1 = track2 = scrollbar.findColour(juce::ScrollBar::trackColourId);
    }
    else
    {
        track1 = thumbColour.overlaidWith(Colour(0x44000000));
        track2 = thumbColour.overlaidWith(Colour(0x19000000));
    }
    g.setGradientFill(juce::ColourGradient(track1, gx1, gy1, track2, gx2, gy2, false));
    g.fillPath(slotPath);

    // The same gradient variables are used again for the second pass, which darkens the last 40
    // percent of the thickness. On a vertical bar 16 wide at x = 0 it runs from 9.6 to 16. The
    // coordinates along the bar stay 0.
    if (isScrollbarVertical)
    {
        gx1 = fx + fw * 0.6f;
        gx2 = fx + fw;
    }
    else
    {
        gy1 = fy + fh * 0.6f;
        gy2 = fy + fh;
    }
    g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, gx1, gy1, Colour(0x19000000), gx2, gy2,
                                           false));
    g.fillPath(slotPath);

    // With nothing to drag, the bar is left as an empty slot.
    if (thumb.isEmpty())
        return;
    g.setColour(thumbColour);
    g.fillPath(thumbPath);
    DrawTwoToneBox(g, thumb.getX(), thumb.getY(), thumb.getWidth(), thumb.getHeight(), thumbCorner,
                   thumbColour.brighter(0.4f), thumbColour.darker(0.4f), false);
}

// Ignores the colour JUCE passes in, which follows the toggle state alone, and looks up its own
// from toggle state and mouse press together. An untoggled button thus takes on the toggled look
// for as long as it is held down.
void Look::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOver,
                                bool isDown)
{
    // A toggled button looks released while it is pressed.
    const bool on = button.getToggleState() != isDown;
    Colour base = button.findColour(on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId)
                      .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f);
    // The focus shows as a slight shift in the base colour. The test includes child components,
    // and it comes before the shades are derived so that both ends of the gradient carry it.
    if (button.hasKeyboardFocus(true) && !isDown && button.isEnabled())
        base = base.contrasting(0.05f);

    const float width = static_cast<float>(button.getWidth());
    const float height = static_cast<float>(button.getHeight());
    Colour upper = base.withMultipliedBrightness(1.1f);
    Colour lower = base.withMultipliedBrightness(0.9f);
    // Hovering turns the shading upside down, darker at the top, without changing the base colour.
    if (isMouseOver)
        std::swap(upper, lower);
    g.setGradientFill(juce::ColourGradient(upper, 0.0f, 0.0f, lower, 0.0f, height, false));
    g.fillRoundedRectangle(0.0f, 0.0f, width, height, 6.0f);

    // The second edge colour comes from the untoggled colour even when the button is on, so that
    // edge stays the same while the fill changes. An on button gets the sunken edge.
    DrawTwoToneBox(g, 0.0f, 0.0f, width, height, 6.0f, base.withMultipliedBrightness(1.6f),
                   button.findColour(juce::TextButton::buttonColourId).withMultipliedBrightness(0.75f), on);
}

// Uses the same rule for the on state as drawButtonBackground; the two have to agree, or the text
// would take the colour meant for the other background.
void Look::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool isDown)
{
    const juce::Font font = getTextButtonFont(button, button.getHeight());
    g.setFont(font);
    const bool on = button.getToggleState() != isDown;
    g.setColour(button.findColour(on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                    .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    const int yIndent = juce::jmin(4, button.proportionOfHeight(0.3f));
    const int cornerSize = juce::jmin(button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    // The indent grows with the button's rounding but stays below 0.6 of the font height, and a
    // side joined to a neighbour needs less. For an 80 by 24 button with a 15 high font, the limit
    // is 9 and the corner size 12: a free side gets 2 + 12 / 2 = 8, a joined one 2 + 12 / 4 = 5.
    // Two free sides leave 64 for the text.
    const int leftIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;
    // A very narrow button can leave a width of zero or less, and then it shows no text.
    if (textWidth > 0)
        DrawFittedText(g, button.getButtonText(), {leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2},
                       juce::Justification::centred, 2);
}

// Draws up to two layers: the picture itself, then the overlay colour in the picture's shape. A
// missing or invalid image draws nothing.
void Look::drawImageButton(juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                           const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button)
{
    if (image == nullptr || !image->isValid())
        return;
    if (!button.isEnabled())
        imageOpacity *= 0.3f;
    // Stretches to the target rectangle in both directions without keeping proportions, so the
    // caller's width and height have to carry the right aspect.
    const auto transform =
        juce::RectanglePlacement(juce::RectanglePlacement::stretchToFit)
            .getTransformToFit(image->getBounds().toFloat(), juce::Rectangle<int>(imageX, imageY, imageW, imageH).toFloat());
    // An opaque overlay would cover the picture completely, so the picture is skipped.
    if (!overlayColour.isOpaque())
    {
        g.setOpacity(imageOpacity);
        g.drawImageTransformed(*image, transform, false);
    }
    if (!overlayColour.isTransparent())
    {
        g.setColour(overlayColour.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
        // With the last argument true, only the image's alpha channel is used, as a mask filled
        // with the current colour. Drawing it second puts the tint on top of the picture.
        g.drawImageTransformed(*image, transform, true);
    }
}

// Draws a filled square with a minus sign for an open item and a plus sign for a closed one. It
// ignores the background colour passed in.
void Look::drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour, bool isOpen,
                                    bool)
{
    // Setting the lowest bit makes the size odd, so one pixel row and column lie exactly in the
    // middle for the sign. An area 12 high gives 8.4, rounded to 8 and raised to 9; from 16
    // upwards the box stays at 11.
    const int boxSize = juce::roundToInt(juce::jmin(16.0f, area.getWidth(), area.getHeight()) * 0.7f) | 1;
    const int x = (static_cast<int>(area.getWidth()) - boxSize) / 2 + static_cast<int>(area.getX());
    const int y = (static_cast<int>(area.getHeight()) - boxSize) / 2 + static_cast<int>(area.getY());

    // The colour comes from the application's default look and feel, not from this object, so the
    // default must be one that defines this id.
    g.setColour(juce::LookAndFeel::getDefaultLookAndFeel().findColour(libraryTreeLabelColourId));
    g.fillRect(x, y, boxSize, boxSize);
    g.setColour(Colour(0x80000000));
    g.drawRect(x, y, boxSize, boxSize);

    // For a box of 9 the stroke is 5 long and starts at 2, covering pixels 2 to 6 around the
    // middle one at 4.
    const int length = boxSize / 2 + 1;
    const int centre = boxSize / 2;
    const int start = (boxSize - length) / 2;
    g.fillRect(x + start, y + centre, length, 1);
    // The upright stroke is what turns the minus into a plus.
    if (!isOpen)
        g.fillRect(x + centre, y + start, 1, length);
}

// The title bar flag asks for the window system's frame. Whether that frame has a close button
// depends on the member's value at the time of the call.
int Look::getAlertBoxWindowFlags()
{
    int flags = juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar |
                juce::ComponentPeer::windowHasDropShadow;
    if (mAlertWindowsHaveCloseButton)
        flags |= juce::ComponentPeer::windowHasCloseButton;
    return flags;
}

// Only boxes with an icon are laid out here; one without an icon has no need of the room beside
// the text and goes to JUCE's drawing. For the others the order is background, icon, text, frame.
void Look::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                        juce::TextLayout& textLayout)
{
    const juce::MessageBoxIconType type = alert.getAlertType();
    if (type == juce::MessageBoxIconType::NoIcon)
    {
        LookAndFeel_V2::drawAlertBox(g, alert, textArea, textLayout);
        return;
    }
    // JUCE draws the icon large over the box's top-left corner, which the window manager's frame
    // cuts off: here it lies whole in the room the box's layout leaves it left of the text, in
    // JUCE's colours.
    constexpr int kIconRoom = 80;
    // The offset is a quarter of the spare room, (80 - 56) / 4 = 6, applied both across and down.
    // The icon then spans 6 to 62 from the left of the text area, and the text starts at 80.
    constexpr int kIconSize = 56;
    g.fillAll(alert.findColour(juce::AlertWindow::backgroundColourId));

    // In a low box the icon shrinks to the height between equal margins: a box 80 high whose text
    // area starts at 20 gets an icon of 40.
    const int size = juce::jmin(kIconSize, alert.getHeight() - 2 * textArea.getY());
    const juce::Rectangle<float> area(static_cast<float>(textArea.getX() + (kIconRoom - kIconSize) / 4),
                                      static_cast<float>(textArea.getY() + (kIconRoom - kIconSize) / 4),
                                      static_cast<float>(size), static_cast<float>(size));
    juce::Path icon;
    // The defaults are those of the information icon, and the branches below replace them for the
    // other types. The low alpha lets the box's background tint the icon.
    juce::uint32 colour = 0x605555ff;
    char character = 'i';
    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        colour = 0x55ff5555;
        character = '!';
        icon.addTriangle(area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                         area.getBottom());
        // The rounding has to happen before the character is added to the same path, or the
        // character's own corners would be rounded as well.
        icon = icon.createPathWithRoundedCorners(5.0f);
    }
    else
    {
        if (type == juce::MessageBoxIconType::QuestionIcon)
        {
            colour = 0x40b69900;
            character = '?';
        }
        icon.addEllipse(area);
    }
    juce::GlyphArrangement glyph;
    glyph.addFittedText(juce::Font(area.getHeight() * 0.9f, juce::Font::bold),
                        juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<juce::uint8>(character))),
                        area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred,
                        false);
    // Appends the character's outline to the shape. Under the even-odd rule set next, a point
    // inside both outlines counts as outside, so the background shows through there.
    glyph.createPath(icon);
    // The character is cut out of the shape.
    icon.setUsingNonZeroWinding(false);
    g.setColour(Colour(colour));
    g.fillPath(icon);

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, textArea.withTrimmedLeft(kIconRoom).toFloat());
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRect(alert.getLocalBounds());
}

// The frame is drawn after the fill because it occupies the outermost pixels of the same area.
void Look::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
    g.setColour(findColour(popupMenuBorderColourId));
    g.drawRect(0, 0, width, height);
}

// Moves the origin to the item's corner, so everything below counts from 0, and the saved state
// puts the origin, font and brush back on every way out. One colour, chosen once, serves the tick,
// the text, the shortcut and the arrow.
void Look::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                             bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                             const juce::String& shortcutKeyText, const juce::Drawable* icon,
                             const juce::Colour* textColour)
{
    juce::Graphics::ScopedSaveState state(g);
    g.setOrigin(area.getPosition());
    const int width = area.getWidth();
    const int height = area.getHeight();

    if (isSeparator)
    {
        // A dark line directly above a light one reads as a groove. In an item 10 high they take
        // rows 5 and 6, and both stop 5.5 pixels short of the sides.
        const float lineY = static_cast<float>(height / 2);
        g.setColour(Colour(0x33000000));
        g.fillRect(juce::Rectangle<float>(5.5f, lineY, static_cast<float>(width) - 11.0f, 1.0f));
        g.setColour(Colour(0x66FFFFFF));
        g.fillRect(juce::Rectangle<float>(5.5f, lineY + 1.0f, static_cast<float>(width) - 11.0f, 1.0f));
        return;
    }

    // The item's own colour ranks lowest: a tick replaces it, and highlighting replaces both. A
    // highlighted item with a tick therefore looks like any other highlighted one apart from the
    // tick mark.
    Colour colour = textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId);
    if (isHighlighted)
    {
        DrawGradientPanel(g, 1, 0, width - 2, height, findColour(highlightTopColourId),
                          findColour(highlightBottomColourId), findColour(highlightLineColourId));
        colour = findColour(juce::PopupMenu::highlightedTextColourId);
    }
    else if (isTicked)
    {
        colour = findColour(popupMenuTickedTextColourId);
    }
    // This must follow the highlight panel, which leaves its line colour in the context. The
    // opacity comes after the colour because setting a colour would bring back that colour's own
    // alpha.
    g.setColour(colour);
    if (!isActive)
        g.setOpacity(0.3f);

    juce::Font font = getPopupMenuFont();
    // Keeps the text clear of the edges of a low item: a height of 13 limits the font to 10, while
    // 24 allows 18.4 and leaves the 16 of getPopupMenuFont as it is.
    const float maxFontHeight = static_cast<float>(height) / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);
    g.setFont(font);

    // The column on the left is reserved whether or not it holds anything, so the texts of all
    // items of one height line up. An item 24 high has a column of 30; at a width of 200 its text
    // gets 30 to 196.
    const int iconColumn = (height * 5) / 4;
    // An icon takes the place of the tick mark, so a ticked item with an icon is told apart only
    // by its text colour. A large icon is scaled down to the column, a small one keeps its size.
    if (icon != nullptr)
    {
        icon->drawWithin(g, juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(iconColumn), static_cast<float>(height)),
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const float ascent = font.getAscent();
        const juce::Path tick = getTickShape(1.0f);
        const juce::Rectangle<float> tickArea(2.0f, static_cast<float>(height) / 2.0f - ascent / 2.0f,
                                              static_cast<float>(iconColumn - 4), ascent);
        // The tick is scaled to the height of the font's ascent with its proportions kept, so it
        // matches the letters beside it.
        g.fillPath(tick, tick.getTransformToScaleToFit(tickArea, true));
    }

    DrawFittedText(g, text, {iconColumn, 0, width - iconColumn - 4, height}, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut uses a smaller and slightly narrower copy of the font that was already
        // limited to the item's height, and ends 8 pixels before the right edge.
        juce::Font shortcutFont(font);
        shortcutFont.setHeight(font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        DrawText(g, shortcutKeyText, {iconColumn, 0, width - iconColumn - 8, height},
                 juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        // The arrow's size comes from the menu font before any reduction, while its position
        // depends on the item's height: at 200 by 24 its left side stands at 185.6.
        const float arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        const float arrowX = static_cast<float>(width) - 0.6f * static_cast<float>(height);
        const float middle = static_cast<float>(height) / 2.0f;
        juce::Path arrow;
        arrow.addTriangle(arrowX, middle - arrowHeight / 2.0f, arrowX, middle + arrowHeight / 2.0f,
                          arrowX + 0.6f * arrowHeight, middle);
        g.fillPath(arrow);
    }
}

// An item must be at least 16 * 1.3 = 20.8 high for drawPopupMenuItem to show this size unreduced.
juce::Font Look::getPopupMenuFont()
{
    return juce::Font(16.0f);
}

void Look::drawMenuBarBackground(juce::Graphics& g, int, int, bool, juce::MenuBarComponent& menuBar)
{
    g.fillAll(menuBar.findColour(menuBarBackgroundColourId));
}

// A disabled bar is tested for first, so the mouse cannot highlight its items. An item stays
// highlighted while its menu is open, even after the mouse has moved off it.
void Look::drawMenuBarItem(juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                           bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent& menuBar)
{
    if (!menuBar.isEnabled())
    {
        g.setColour(menuBar.findColour(menuBarTextColourId).withMultipliedAlpha(0.5f));
    }
    else if (isMenuOpen || isMouseOverItem)
    {
        DrawGradientPanel(g, 0, 0, width, height, menuBar.findColour(highlightTopColourId),
                          menuBar.findColour(highlightBottomColourId), menuBar.findColour(highlightLineColourId));
        // The text colour has to be set after the panel, whose last brush is its bottom line's
        // colour.
        g.setColour(menuBar.findColour(menuBarHighlightedTextColourId));
    }
    else
    {
        g.setColour(menuBar.findColour(menuBarTextColourId));
    }
    g.setFont(getMenuBarFont(menuBar, itemIndex, itemText));
    DrawFittedText(g, itemText, {0, 0, width, height}, juce::Justification::centred, 1);
}

// The outline is drawn last so that it covers the edge of the fill, which has the same corner
// size. A disabled box shows itself by having no arrow.
void Look::drawComboBox(juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY, int buttonW,
                        int buttonH, juce::ComboBox& box)
{
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 6.0f);

    if (box.isEnabled())
    {
        const float bx = static_cast<float>(buttonX);
        const float by = static_cast<float>(buttonY);
        const float bw = static_cast<float>(buttonW);
        const float bh = static_cast<float>(buttonH);
        juce::Path arrow;
        // The corners are fractions of the button area, with the tip pointing down. A 20 by 20
        // button at (80, 0) has its tip at (90, 13) and its upper corners at (94, 7) and (86, 7).
        arrow.addTriangle(bx + 0.5f * bw, by + 0.65f * bh, bx + 0.7f * bw, by + 0.35f * bh, bx + 0.3f * bw,
                          by + 0.35f * bh);
        g.setColour(box.findColour(juce::ComboBox::arrowColourId));
        g.fillPath(arrow);
    }

    const Colour outline = box.findColour(juce::ComboBox::outlineColourId);
    // Passing true for sunken exchanges the two colours, so the darkened outline ends up along the
    // top and right.
    DrawTwoToneBox(g, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 6.0f, outline,
                   outline.withMultipliedBrightness(0.4f), true);
}

// The text takes 85 percent of the box's height up to a limit of 15: a box 16 high gets 13.6, and
// from 18 upwards the size no longer grows.
juce::Font Look::getComboBoxFont(juce::ComboBox& box)
{
    return juce::Font(juce::jmin(15.0f, static_cast<float>(box.getHeight()) * 0.85f));
}

// The combo box takes ownership of the label returned.
juce::Label* Look::createComboBoxTextBox(juce::ComboBox&)
{
    return new juce::Label(juce::String(), juce::String());
}

// While the label is being edited, its text is left out, since the editor lying over it shows the
// text and both would otherwise be visible.
void Look::drawLabel(juce::Graphics& g, juce::Label& label)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));
    if (!label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const juce::Font font(getLabelFont(label));
        g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
        g.setFont(font);
        const auto textArea = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
        // A label of this kind can display something other than its stored text, which stays what
        // getText returns. Any other label shows its text as it is.
        const auto* shown = dynamic_cast<const ShownTextLabel*>(&label);
        DrawFittedText(g, shown != nullptr ? shown->GetShownText() : label.getText(), textArea,
                       label.getJustificationType(),
                       juce::jmax(1, static_cast<int>(static_cast<float>(textArea.getHeight()) / font.getHeight())),
                       label.getMinimumHorizontalScale());
        g.setColour(label.findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
    }
    g.drawRect(label.getLocalBounds());
}

// The slider takes ownership of the label. The colours are copied from the slider at this moment,
// so a colour changed on the slider later reaches the text box when the box is created anew.
juce::Label* Look::createSliderTextBox(juce::Slider& slider)
{
    auto* label = new FieldSliderLabel("Field Slider Label");
    label->setJustificationType(juce::Justification::centred);
    const bool bar = IsBarStyle(slider);
    const Colour text = slider.findColour(juce::Slider::textBoxTextColourId);
    const Colour background = slider.findColour(juce::Slider::textBoxBackgroundColourId);
    const Colour outline = slider.findColour(juce::Slider::textBoxOutlineColourId);
    label->setColour(juce::Label::textColourId, text);
    // On a bar slider the label gets no background of its own, because a filled one would hide the
    // bar beneath it.
    label->setColour(juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : background);
    label->setColour(juce::Label::outlineColourId, outline);
    // The label does not paint with the text editor's ids; they are stored on it for the editor
    // that opens when the value is typed in.
    label->setColour(juce::TextEditor::textColourId, text);
    // Sets the alpha outright, whatever the background had. At 0.7 on a bar slider, the typed text
    // stays readable while the bar still shows faintly behind it.
    label->setColour(juce::TextEditor::backgroundColourId, background.withAlpha(bar ? 0.7f : 1.0f));
    label->setColour(juce::TextEditor::outlineColourId, outline);
    return label;
}

// The width is measured along the bar, and a vertical bar uses it as the tab's height. It is an
// estimate from a font sized to the bar's depth; text that turns out wider when painted is
// squeezed by DrawFittedText.
int Look::getTabButtonBestWidth(juce::TabBarButton& button, int tabDepth)
{
    int width = juce::Font(static_cast<float>(tabDepth) * 0.7f).getStringWidth(button.getButtonText().trim()) +
                getTabButtonOverlap(tabDepth) * 2 + 8;
    // On a vertical bar the tab's length runs downwards, so there it is the extra component's
    // height that lengthens it.
    if (auto* extra = button.getExtraComponent())
        width += button.getTabbedButtonBar().isVertical() ? extra->getHeight() : extra->getWidth();
    // Limits short and long titles alike: a depth of 30 allows 60 to 240.
    return juce::jlimit(tabDepth * 2, tabDepth * 8, width);
}

// Lays the text out as if the tab were horizontal, in a strip of length by depth starting at the
// origin, and lets a transform turn and move that strip into the button's text area.
void Look::drawTabButtonText(juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const auto area = button.getTextArea().toFloat();
    float length = area.getWidth();
    float depth = area.getHeight();
    auto& bar = button.getTabbedButtonBar();
    // On a vertical bar the text runs along the taller side of the area, so the two measures
    // change places.
    if (bar.isVertical())
        std::swap(length, depth);

    juce::Font font(19.0f, juce::Font::bold);
    font.setHorizontalScale(0.9f);
    font.setUnderline(button.hasKeyboardFocus(false));

    juce::AffineTransform transform;
    switch (bar.getOrientation())
    {
    // A quarter turn to the left makes the text read upwards, so its start belongs at the bottom
    // left of the area. On the right-hand side the turn goes the other way and the text starts at
    // the top right.
    case juce::TabbedButtonBar::TabsAtLeft:
        transform = transform.rotated(juce::MathConstants<float>::pi * -0.5f).translated(area.getX(), area.getBottom());
        break;
    case juce::TabbedButtonBar::TabsAtRight:
        transform = transform.rotated(juce::MathConstants<float>::pi * 0.5f).translated(area.getRight(), area.getY());
        break;
    default:
        transform = transform.translated(area.getX(), area.getY());
        break;
    }

    Colour colour;
    // A colour counts as specified when the button or this look holds it. A front tab without a
    // front colour falls back to the ordinary tab colour, and only when that is missing too is a
    // contrast to the tab's background computed.
    if (button.isFrontTab() && (button.isColourSpecified(juce::TabbedButtonBar::frontTextColourId) ||
                                isColourSpecified(juce::TabbedButtonBar::frontTextColourId)))
        colour = button.findColour(juce::TabbedButtonBar::frontTextColourId);
    else if (button.isColourSpecified(juce::TabbedButtonBar::tabTextColourId) ||
             isColourSpecified(juce::TabbedButtonBar::tabTextColourId))
        colour = button.findColour(juce::TabbedButtonBar::tabTextColourId);
    else
        colour = button.getTabBackgroundColour().contrasting();

    // Text is slightly faded at rest and reaches full strength under the mouse. A lone tab does
    // not react, since there is nothing to switch to.
    float alpha = 0.8f;
    if (!button.isEnabled())
        alpha = 0.3f;
    else if (bar.getNumTabs() > 1 && (isMouseOver || isMouseDown))
        alpha = 1.0f;

    g.setColour(colour.withMultipliedAlpha(alpha));
    g.setFont(font);
    // The transform stays in the context after the call, so nothing else may be drawn here
    // afterwards in the button's own coordinates.
    g.addTransform(transform);
    // Four pixels stay free at each end of the strip. One line is allowed for every full 12 pixels
    // of depth, so a depth of 30 permits 2 and a depth below 12 still permits 1.
    DrawFittedText(g, button.getButtonText().trim(), {4, 0, static_cast<int>(length) - 8, static_cast<int>(depth)},
                   juce::Justification::centred, juce::jmax(1, static_cast<int>(depth) / 12));
}

// Draws a one-pixel line along the side of the bar that faces the pages: the right side for tabs
// at the left, the top for tabs at the bottom, and so on. JUCE keeps this layer behind the front
// tab, which interrupts the line where it covers it.
void Look::drawTabAreaBehindFrontButton(juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h)
{
    g.setColour(bar.findColour(juce::TabbedButtonBar::frontOutlineColourId));
    switch (bar.getOrientation())
    {
    case juce::TabbedButtonBar::TabsAtLeft:
        g.fillRect(w - 1, 0, 1, h);
        break;
    case juce::TabbedButtonBar::TabsAtRight:
        g.fillRect(0, 0, 1, h);
        break;
    case juce::TabbedButtonBar::TabsAtBottom:
        g.fillRect(0, 0, w, 1);
        break;
    default:
        g.fillRect(0, h - 1, w, 1);
        break;
    }
}

// Builds the shape from the corner of the active area, not of the button, with the half-pixel
// inset that keeps a one-pixel stroke sharp.
void Look::createTabButtonShape(juce::TabBarButton& button, juce::Path& path, bool, bool)
{
    const auto active = button.getActiveArea();
    juce::Rectangle<float> shape(0.5f, 0.5f, static_cast<float>(active.getWidth()) - 1.0f,
                                 static_cast<float>(active.getHeight()) - 1.0f);
    // Reaching past the side that faces the pages keeps the rounded corners out of sight there.
    switch (button.getTabbedButtonBar().getOrientation())
    {
    // The 6 pixels exceed the corner size of 5.5, so the curve begins only beyond the edge. For
    // tabs at the top with an active area 30 high, the shape ends at 35.5 instead of 29.5, and its
    // lower corners start at 30. A larger corner size needs a longer reach.
    case juce::TabbedButtonBar::TabsAtLeft:
        shape.setWidth(shape.getWidth() + 6.0f);
        break;
    case juce::TabbedButtonBar::TabsAtRight:
        // Here and for tabs at the bottom the near edge moves while the opposite one stays put,
        // because the pages lie on the side where the shape begins.
        shape.setLeft(shape.getX() - 6.0f);
        break;
    case juce::TabbedButtonBar::TabsAtBottom:
        shape.setTop(shape.getY() - 6.0f);
        break;
    default:
        shape.setHeight(shape.getHeight() + 6.0f);
        break;
    }
    path.addRoundedRectangle(shape, 5.5f);
}

// Tabs behind the front one are darkened, which makes the front tab stand out. The outline follows
// the fill, so that its inner half is not painted over.
void Look::fillTabButtonShape(juce::TabBarButton& button, juce::Graphics& g, const juce::Path& path, bool, bool)
{
    const Colour background = button.getTabBackgroundColour();
    const bool front = button.isFrontTab();
    g.setColour(front ? background : background.darker(0.4f));
    g.fillPath(path);
    // Passing false keeps the search from going up through the parent components: the outline
    // comes from the button itself or from the look.
    g.setColour(button
                    .findColour(front ? juce::TabbedButtonBar::frontOutlineColourId
                                      : juce::TabbedButtonBar::tabOutlineColourId,
                                false)
                    .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

// Draws only the title and no frame around the group, so the height is not needed. The title takes
// rows 6 to 24 and leaves 10 pixels free on both sides: a group 200 wide gives it 180.
void Look::drawGroupComponentOutline(juce::Graphics& g, int width, int, const juce::String& text,
                                     const juce::Justification& position, juce::GroupComponent& group)
{
    juce::Font font(19.0f, juce::Font::bold);
    font.setHorizontalScale(0.9f);
    g.setFont(font);
    g.setColour(group.findColour(juce::GroupComponent::textColourId).withMultipliedAlpha(group.isEnabled() ? 1.0f : 0.5f));
    DrawText(g, text, {10, 6, width - 20, 19}, position, true);
}

void Look::drawProgressBar(juce::Graphics& g, juce::ProgressBar& progressBar, int width, int height, double progress,
                           const juce::String& textToShow)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    g.setColour(progressBar.findColour(juce::ProgressBar::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 6.0f);

    // An indeterminate progress is negative and shows no bar.
    const float filled = juce::jlimit(0.0f, w - 2.0f, static_cast<float>((w - 2.0f) * progress));
    // The bar lies one pixel inside the background on all sides, and progress above 1 is cut to
    // that inner width. A widget 202 wide at 0.25 has 50 pixels filled.
    if (filled > 0.0f)
    {
        g.setColour(progressBar.findColour(juce::ProgressBar::foregroundColourId));
        g.fillRoundedRectangle(1.0f, 1.0f, filled, h - 2.0f, 6.0f);
    }

    if (textToShow.isNotEmpty())
    {
        g.setColour(progressBar.findColour(progressBarTextColourId));
        // The text is sized to 0.6 of the bar's height and drawn over the filled part, cut without
        // an ellipsis if it is too long.
        g.setFont(juce::Font(h * 0.6f));
        DrawText(g, textToShow, {0, 0, width, height}, juce::Justification::centred, false);
    }
}

// Draws a row of short grip marks across the middle of the bar and leaves the rest unpainted. The
// colours come from this look itself, so an override on the bar component has no effect.
void Look::drawStretchableLayoutResizerBar(juce::Graphics& g, int w, int h, bool isVerticalBar, bool, bool)
{
    const Colour dark = findColour(panelOutlineColourId);
    const Colour light = dark.withMultipliedBrightness(2.0f);
    const int length = isVerticalBar ? h : w;
    // The marks take half of the bar's length but no more than 30 pixels, one for every 5. A
    // length of 100 gives 6 marks at 37, 42 and so on to 62; a length of 40 gives 4 from 12 to 27;
    // below 10 there are none.
    const int marked = juce::jmin(length / 2, 30);
    const int count = marked / 5;
    int position = length / 2 - marked / 2 + 2;
    for (int i = 0; i < count; ++i, position += 5)
    {
        if (isVerticalBar)
        {
            // The light line is shifted one pixel from the dark one in both directions, which
            // makes the mark look raised. Both are 3 shorter than the bar is thick: at a thickness
            // of 8 they cover 1 to 5 and 2 to 6, leaving a pixel free at either side.
            g.setColour(dark);
            g.fillRect(1, position, w - 3, 1);
            g.setColour(light);
            g.fillRect(2, position - 1, w - 3, 1);
        }
        else
        {
            g.setColour(dark);
            g.fillRect(position, 1, 1, h - 3);
            g.setColour(light);
            g.fillRect(position - 1, 2, 1, h - 3);
        }
    }
}
} // namespace nrv
