/*
 * Lays out and paints one rectangular UI element with background, border and text. Positions and
 * sizes are kept as ratios of the parent or of the element itself, so the element scales when
 * SetParentSize reports a new parent size. The parent size has to come first, then the bounds,
 * then the border, corner and font values that are divided by the element's own size;
 * GetDrawableAttribute follows that order when it reads an XML element. At paint time the getters
 * turn the ratios back into pixels, and Draw paints in layers from those.
 */
#include "uilibrary/look/ADrawable.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Utf8.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/AFont.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

using xml_tools::Text;

std::string Quoted(const std::string& text)
{
    return ": \"" + text + "\".";
}

// True when C's strtol would read at least one digit (blanks and a sign may come first).
bool ReadsNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0)
        ++i;
    // One sign at most is skipped, so "--1" is not a number and its callers go on to read it as
    // flag letters.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// A C integer clamped to the int range, as the flag readers take it.
int ReadFlags(const std::string& text)
{
    // Where long is wider than int, the cast alone would keep just the low bits: 4294967297 would
    // become 1, which the corner reader takes as "round all". Clamped, it becomes INT_MAX.
    const long value = Numbers::StrtolBase0(text.c_str());
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

bool Drawable(juce::Rectangle<float> area, float thickness, float cornerSize)
{
    // The right and bottom edges are handed over instead of width and height, so the sums of
    // position and size are checked as well.
    return DrawableDetail::Drawable(
        {area.getX(), area.getY(), area.getRight(), area.getBottom(), thickness, cornerSize});
}

// The rounded rectangle with the corners the flags name: a corner is rounded when either of its
// sides is flagged (1 top, 2 bottom, 4 left, 8 right).
juce::Path RoundedArea(juce::Rectangle<float> area, float cornerSize, int flags)
{
    // Flags 1 (top) round both top corners. Flags 5 (top and left) round three, leaving only the
    // bottom right one square, and 15 rounds all four.
    const bool top = (flags & 1) != 0;
    const bool bottom = (flags & 2) != 0;
    const bool left = (flags & 4) != 0;
    const bool right = (flags & 8) != 0;
    juce::Path path;
    path.addRoundedRectangle(area.getX(), area.getY(), area.getWidth(), area.getHeight(), cornerSize, cornerSize,
                             top || left, top || right, bottom || left, bottom || right);
    return path;
}

std::string UpperCased(std::string text)
{
    // Byte by byte as in the "C" locale: UTF-8 sequences (bytes above 0x7F) stay as they are.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}
} // namespace

// The default text colour is copied at construction, so a later SetColour on "sc-default-text"
// does not reach drawables that already exist.
ADrawable::ADrawable(std::string name)
    : IDrawable(std::move(name))
    , mTextColour(AColour::GetInstance()->GetColour("sc-default-text"))
{
}

ADrawable::~ADrawable() = default;

void ADrawable::SetParentSize(int width, int height)
{
    // Read before the base class call, because a corner size still in pixels is converted just
    // once, when the width goes from 0 to a real value. With a relative width of 0.5 in a parent
    // 400 wide, 10 pixels become 10 / 200 = 0.05.
    const int previousWidth = mParentWidth;
    IDrawable::SetParentSize(width, height);
    // -1 marks a font ratio that is not known yet. It is worked out from the stored font height
    // once the drawable has a height: 15 in a drawable 100 high gives 0.15. Later calls leave it
    // alone, which is what makes the font scale.
    if (mFontRatio == -1.0f && width > 0 && height > 0 && mRelHeight > 0.0f)
        mFontRatio = mFont.getHeight() / (static_cast<float>(height) * mRelHeight);
    // A corner size given in pixels before the parent was known becomes a ratio now.
    if (mCornerRatio > 0.0f && width > 0 && previousWidth == 0 && mRelWidth > 0.0f)
        mCornerRatio /= static_cast<float>(width) * mRelWidth;
}

void ADrawable::Draw(juce::Graphics& g)
{
    // The order matters: the border covers the edge of the background and the text lies over both.
    // Transparent white means "no override colour" to DrawBackground.
    DrawBackground(g, false, juce::Colours::transparentWhite);
    DrawBorder(g);
    DrawText(g);
}

void ADrawable::UpdateSkin(const std::string& skin)
{
    // A drawable without a colour style keeps its colour when the skin changes. With one, an
    // unknown skin or style throws and the old colour stays.
    if (!mTextColourStyle.empty())
        SetTextColour(AColour::GetInstance()->GetSkinStyleColour(skin, mTextColourStyle));
}

void ADrawable::SetTextColour(juce::Colour colour)
{
    mTextColour = colour;
}

void ADrawable::SetFont(const juce::Font& font)
{
    mFont = font;
    // GetFont scales by this ratio, so it has to follow each new font. Without a height it cannot
    // be computed and keeps its value; if that is still -1, SetParentSize fills it in later.
    const float height = static_cast<float>(mParentHeight) * mRelHeight;
    if (mParentHeight > 0 && height != 0.0f)
        mFontRatio = mFont.getHeight() / height;
}

void ADrawable::SetRelBounds(int x, int y, int width, int height)
{
    if (mParentWidth == 0 || mParentHeight == 0)
        NRV_THROW("Parent Bounds should be defined before parsing the line");
    // Saved before it is overwritten, since the corner ratio below is converted from the old width
    // to the new one.
    const float previousRelWidth = mRelWidth;
    // In a parent 400 wide, x 50 and width 100 are stored as 0.125 and 0.25.
    mRelX = static_cast<float>(x) * (1.0f / static_cast<float>(mParentWidth));
    mRelY = static_cast<float>(y) * (1.0f / static_cast<float>(mParentHeight));
    mRelWidth = static_cast<float>(width) * (1.0f / static_cast<float>(mParentWidth));
    mRelHeight = static_cast<float>(height) * (1.0f / static_cast<float>(mParentHeight));
    // A drawable without height keeps its font ratio; so does a corner ratio that a zero width
    // would turn infinite.
    if (height != 0)
        mFontRatio = mFont.getHeight() / static_cast<float>(height);
    // Keeps the corner size in pixels across new bounds. In a parent 400 wide, going from width
    // 200 to 400 turns a ratio of 0.1 into 0.1 * 0.5 / 1.0 = 0.05, still 20 pixels. Without a
    // previous width the member still holds pixels, so the other branch simply divides by the new
    // width.
    if (previousRelWidth > 0.0f)
    {
        if (mRelWidth != 0.0f)
            mCornerRatio = mCornerRatio * previousRelWidth / mRelWidth;
    }
    else if (width != 0)
        mCornerRatio /= static_cast<float>(width);
}

float ADrawable::PerDrawableWidth(float pixels, float current) const
{
    // Two pixels on a drawable 100 wide give 0.02. A zero width would give an infinite ratio or
    // NaN, so the current value is handed back instead.
    const float width = static_cast<float>(mParentWidth) * mRelWidth;
    return width != 0.0f ? pixels / width : current;
}

// The size counts only together with a colour other than transparent white, and the direction only
// without one, where it swaps the two sides of the bevel.
void ADrawable::SetGradient(bool on, bool downwards, juce::Colour colour, float size)
{
    mGradientOn = on;
    mGradientDownwards = downwards;
    mGradientColour = colour;
    mGradientSize = size;
}

void ADrawable::SetBorderThickness(int pixels)
{
    // This does not switch the border on. Call it after the bounds are set, because without a
    // width the old ratio stays.
    mBorderRatio = PerDrawableWidth(static_cast<float>(pixels), mBorderRatio);
}

void ADrawable::SetCornerSize(float pixels)
{
    // mCornerRatio holds one of two units: a ratio once the drawable has a width, plain pixels
    // before that. GetCornerSize makes the same test to tell them apart, so the two conditions
    // have to stay alike.
    if (mParentWidth > 0 && mRelWidth > 0.0f)
        mCornerRatio = pixels / (static_cast<float>(mParentWidth) * mRelWidth);
    else
        mCornerRatio = pixels;
}

void ADrawable::SetTextColourStyle(const std::string& style, const std::string& skin)
{
    // Stored first, because UpdateSkin reads the member. An empty style leaves the text colour as
    // it is.
    mTextColourStyle = style;
    UpdateSkin(skin);
}

void ADrawable::SetFitted(bool fitted, int maximumLines)
{
    // Fitted and multiline exclude each other, so switching one on switches the other off;
    // switching one off does not bring the other back. A negative line count keeps the previous
    // maximum.
    mFitted = fitted;
    if (maximumLines >= 0)
        mMaximumLines = maximumLines;
    if (fitted)
        mMultiline = false;
}

void ADrawable::SetMultiline(bool multiline)
{
    mMultiline = multiline;
    if (multiline)
        mFitted = false;
}

void ADrawable::SetTextX(int pixels)
{
    // The parent's size has to be known before the text area setters are called, since they divide
    // by it. The offset counts from the drawable's own left edge, as GetTextAreaX adds mRelX to
    // it.
    mTextX = static_cast<float>(pixels) / static_cast<float>(mParentWidth);
}
void ADrawable::SetTextWidth(int pixels)
{
    mTextWidth = static_cast<float>(pixels) / static_cast<float>(mParentWidth);
}
void ADrawable::SetTextY(int pixels)
{
    mTextY = static_cast<float>(pixels) / static_cast<float>(mParentHeight);
}
void ADrawable::SetTextHeight(int pixels)
{
    mTextHeight = static_cast<float>(pixels) / static_cast<float>(mParentHeight);
}

int ADrawable::GetTextAreaX() const
{
    // In a parent 400 wide, a text offset of 0.125 in a drawable starting at 0.25 gives 0.375 *
    // 400 = 150.
    return DrawableDetail::TruncateToInt((mTextX + mRelX) * static_cast<float>(mParentWidth));
}

int ADrawable::GetTextAreaY() const
{
    return DrawableDetail::TruncateToInt((mTextY + mRelY) * static_cast<float>(mParentHeight));
}

int ADrawable::GetTextAreaWidth() const
{
    const float width = static_cast<float>(mParentWidth);
    // Zero or less counts as no width given. In a parent 400 wide, a drawable from 100 to 300
    // whose text starts at 150 then gets 300 - 150 = 150 pixels.
    if (mTextWidth > 0.0f)
        return DrawableDetail::TruncateToInt(mTextWidth * width * mRelWidth);
    // Up to the drawable's right edge, wherever the drawable starts.
    return DrawableDetail::TruncateToInt(width * (mRelX + mRelWidth) - static_cast<float>(GetTextAreaX()));
}

int ADrawable::GetTextAreaHeight() const
{
    const float height = static_cast<float>(mParentHeight);
    if (mTextHeight > 0.0f)
        return DrawableDetail::TruncateToInt(mTextHeight * height * mRelHeight);
    // The same rule downwards: the text area ends at the drawable's bottom edge, so text moved
    // down loses that much height.
    return DrawableDetail::TruncateToInt(height * (mRelY + mRelHeight) - static_cast<float>(GetTextAreaY()));
}

float ADrawable::GetBorderThickness() const
{
    if (!mBorderOn)
        return 0.0f;
    // At least one pixel, so a border that is on does not fade away on a small drawable: a ratio
    // of 0.02 at width 20 gives 0.4 and is raised to 1.
    return std::max(1.0f, static_cast<float>(mParentWidth) * mRelWidth * mBorderRatio);
}

float ADrawable::GetCornerSize() const
{
    if (mParentWidth > 0 && mRelWidth > 0.0f)
        return static_cast<float>(mParentWidth) * mRelWidth * mCornerRatio;
    return mCornerRatio;
}

juce::Font ADrawable::GetFont() const
{
    // A drawable without height keeps the font as stored.
    const float height = static_cast<float>(mParentHeight) * mRelHeight;
    // A negative ratio means it was never worked out. With a ratio of 0.15, a drawable growing
    // from 100 to 200 pixels in height takes its font from 15 to 30.
    if (mResizeFont && mFontRatio >= 0.0f && height > 0.0f)
        return mFont.withHeight(height * mFontRatio);
    return mFont;
}

juce::Rectangle<float> ADrawable::PixelBounds() const
{
    // Fractions of a pixel are kept here, unlike in the text area getters, which return whole
    // pixels.
    const float width = static_cast<float>(mParentWidth);
    const float height = static_cast<float>(mParentHeight);
    return {mRelX * width, mRelY * height, mRelWidth * width, mRelHeight * height};
}

void ADrawable::DrawBackground(juce::Graphics& g, bool bevelSwapped, juce::Colour overrideColour)
{
    juce::Colour fill = mBackgroundColour;
    // Transparent white stands for "no override", so it cannot itself be asked for as an override
    // colour.
    if (overrideColour != juce::Colours::transparentWhite)
        fill = overrideColour;
    // This comes before the gradient is looked at, so a gradient colour on a fully transparent
    // fill paints nothing.
    if (fill.getAlpha() == 0)
        return;
    const juce::Rectangle<float> area = PixelBounds();
    const float cornerSize = GetCornerSize();
    // Without an area, or with a size JUCE's path code cannot take, there is nothing to draw.
    if (area.isEmpty() || !Drawable(area, GetBorderThickness(), cornerSize))
        return;

    // Restores the caller's colour or gradient fill on each way out below.
    juce::Graphics::ScopedSaveState state(g);
    // The gradient and the bevel are placed on the drawable itself, wherever it sits in the parent.
    const bool gradientColourGiven = mGradientColour != juce::Colours::transparentWhite;
    const float top = area.getY();
    const float height = area.getHeight();
    // A given gradient colour starts at the bottom edge and blends upwards over the mGradientSize
    // share of the height: at height 100 and size 0.25 it reaches the background colour at 75, and
    // all above that is plain background. Without one, the fill itself is shaded from a tenth
    // brighter at the bottom to a tenth darker at the top.
    if (!mGradientOn)
        g.setColour(fill);
    else if (gradientColourGiven)
        g.setGradientFill(juce::ColourGradient(mGradientColour, 0.0f, top + height, mBackgroundColour, 0.0f,
                                               top + (1.0f - mGradientSize) * height, false));
    else
        g.setGradientFill(juce::ColourGradient(fill.withMultipliedBrightness(1.1f), 0.0f, top + height,
                                               fill.withMultipliedBrightness(0.9f), 0.0f, top, false));

    // Square corners end here, so the bevel further down belongs to rounded shapes alone.
    if (mCornerFlags == 0)
    {
        g.fillRect(area);
        return;
    }
    g.fillPath(RoundedArea(area, cornerSize, mCornerFlags));
    // Either flag swaps the bevel, and both together still swap it rather than cancel out.
    if (mGradientOn && !gradientColourGiven)
        DrawBevel(g, area, cornerSize, fill.withMultipliedBrightness(1.6f), fill.withMultipliedBrightness(0.75f),
                  mGradientDownwards || bevelSwapped);
}

void ADrawable::DrawBevel(juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour light,
                          juce::Colour dark, bool swapped) const
{
    // A stroke is centred on its path, so the path is moved in by half the thickness to keep the
    // line inside the area. For x 10, width 100 and thickness 2 it runs from 11 to 109, and the
    // stroke covers 10 to 110.
    const float t = GetBorderThickness();
    const float left = area.getX() + t / 2.0f;
    const float top = area.getY() + t / 2.0f;
    const float right = left + area.getWidth() - t;
    const float bottom = top + area.getHeight() - t;
    // Half of each side caps the radius, or opposite corners would overlap. Corner size 30 and
    // thickness 2 on an area of 100 by 40 give the smallest of 29, 49 and 19, so 19.
    const float r = std::min({cornerSize - t / 2.0f, (area.getWidth() - t) / 2.0f, (area.getHeight() - t) / 2.0f});
    // Distance of the curves' control points from the square corner, which brings each curve close
    // to a quarter circle: a radius of 20 gives 9.
    const float k = 0.45f * r;

    // The outline is cut into four open paths because each is painted differently: a runs along
    // the top and down the right side, b is the bottom right corner, c runs along the bottom and
    // up the left side, and d is the top left corner. Each starts where the one before ends.
    juce::Path a;
    a.startNewSubPath(left + r, top);
    a.lineTo(right - r, top);
    a.cubicTo(right - k, top, right, top + k, right, top + r);
    a.lineTo(right, bottom - r);
    juce::Path b;
    b.startNewSubPath(right, bottom - r);
    b.cubicTo(right, bottom - k, right - k, bottom, right - r, bottom);
    juce::Path c;
    c.startNewSubPath(right - r, bottom);
    c.lineTo(left + r, bottom);
    c.cubicTo(left + k, bottom, left, bottom - k, left, bottom - r);
    c.lineTo(left, top + r);
    juce::Path d;
    d.startNewSubPath(left, top + r);
    d.cubicTo(left, top + k, left + k, top, left + r, top);

    if (swapped)
    {
        // A band along the top and right edges that casts the pressed look's shadow.
        juce::Path band;
        band.startNewSubPath(left + r + 1.0f, top);
        band.lineTo(right - r, top);
        band.cubicTo(right - k, top, right, top + k, right, top + r);
        band.lineTo(right, bottom - r - 1.0f);
        band.lineTo(right - 1.0f, bottom - r + 2.0f);
        band.lineTo(right - 1.0f, top + r + 1.0f);
        band.cubicTo(right - k - 1.0f, top + 1.0f, right - 1.0f, top + k + 1.0f, right - r - 1.0f, top + 1.0f);
        band.lineTo(left + r - 2.0f, top + 1.0f);
        band.closeSubPath();
        // The offset throws the shadow left and down, from the top and right edges into the
        // drawable. Only the shadow is painted, not the band, and the strokes that follow lie over
        // it.
        juce::DropShadow(juce::Colours::black.withAlpha(0.5f), 2, {-1, 1}).drawForPath(g, band);
    }

    const juce::Colour first = swapped ? dark : light;
    const juce::Colour second = swapped ? light : dark;
    const juce::PathStrokeType stroke(t);
    g.setColour(first);
    g.strokePath(a, stroke);
    // The two corner gradients run from the end of one flat side to the start of the other, so
    // light and dark meet without a visible step.
    g.setGradientFill(juce::ColourGradient(first, right, bottom - r, second, right - r, bottom, false));
    g.strokePath(b, stroke);
    g.setColour(second);
    g.strokePath(c, stroke);
    g.setGradientFill(juce::ColourGradient(second, left, top + r, first, left + r, top, false));
    g.strokePath(d, stroke);
}

void ADrawable::DrawBorder(juce::Graphics& g)
{
    if (!mBorderOn)
        return;
    const juce::Rectangle<float> area = PixelBounds();
    const float thickness = GetBorderThickness();
    const float cornerSize = GetCornerSize();
    // The same test as for the background, so an area too odd to fill gets no outline either.
    if (area.isEmpty() || !Drawable(area, thickness, cornerSize))
        return;

    juce::Graphics::ScopedSaveState state(g);
    const float half = thickness / 2.0f;
    // Moved in by half the thickness so that the stroke stays within the drawable. A border
    // thicker than the drawable would make the size negative: width 3 and thickness 5 give -2,
    // which is raised to 0.
    const juce::Rectangle<float> outline(area.getX() + half, area.getY() + half,
                                         std::max(area.getWidth() - thickness, 0.0f),
                                         std::max(area.getHeight() - thickness, 0.0f));
    juce::Path path;
    if (mCornerFlags == 0)
        path.addRectangle(outline);
    else
        path = RoundedArea(outline, cornerSize, mCornerFlags);
    g.setColour(mBorderColour);
    g.strokePath(path, juce::PathStrokeType(thickness));
}

void ADrawable::DrawText(juce::Graphics& g)
{
    if (mText.empty() || !mTextDisplayed)
        return;
    const juce::Font font = GetFont();
    const int x = GetTextAreaX();
    const int y = GetTextAreaY();
    const int w = GetTextAreaWidth();
    const int h = GetTextAreaHeight();
    // Summed as float, because x + w as int could overflow before the check below has refused such
    // values. The integer sums for the rotation centre come after that check.
    const float right = static_cast<float>(x) + static_cast<float>(w);
    const float bottom = static_cast<float>(y) + static_cast<float>(h);
    if (!std::isfinite(mTextRotation) ||
        !DrawableDetail::Drawable({static_cast<float>(x), static_cast<float>(y), right, bottom}))
        return;

    // Also undoes the rotation, which would otherwise turn whatever is painted next.
    juce::Graphics::ScopedSaveState state(g);
    g.setColour(mTextColour);
    g.setFont(font);
    // Upper case affects just the painted copy; mText keeps its spelling.
    const juce::String text = nrv::text::TextFromBytes(mUppercase == 1 ? UpperCased(mText) : mText);
    // Turns about the middle of the text area, and has to be set before any text is drawn.
    if (mTextRotation != 0.0f)
        g.addTransform(juce::AffineTransform::rotation(mTextRotation, static_cast<float>(x + w / 2),
                                                       static_cast<float>(y + h / 2)));
    const juce::Justification justification(mJustification);
    // Multiline text wraps at the width but takes no account of the height. The y passed on is the
    // baseline of the first line, hence the added font height; without it the first line would sit
    // above the area. The fitted form respects mMaximumLines, and plain text stays on one line and
    // is cut without an ellipsis.
    if (mMultiline)
    {
        juce::GlyphArrangement lines;
        lines.addJustifiedText(font, text, static_cast<float>(x), static_cast<float>(y) + font.getHeight(),
                               static_cast<float>(w), justification);
        lines.draw(g);
    }
    else if (mFitted)
        g.drawFittedText(text, x, y, w, h, justification, mMaximumLines, 0.0f);
    else
        g.drawText(text, x, y, w, h, justification, false);
}

int ADrawable::GetCornerFromAttribute(const std::string& text, const std::string& elementName)
{
    // A number is an on/off switch here, not a set of flags: "1" rounds all corners, while "0" and
    // "2" round none.
    if (ReadsNumber(text))
        return ReadFlags(text) == 1 ? 15 : 0;
    if (text.empty() || text.size() > 2)
        NRV_THROW("Bad corner flag for drawable " + elementName + Quoted(text));
    int flags = 0;
    // Letters add up in either case and may repeat: "TL" gives 1 | 4 = 5. "tb" gives 3, which
    // rounds all four corners just as "a" does.
    for (const char c : text)
    {
        // The cast is needed because std::tolower is undefined for negative values, which a plain
        // char can hold for bytes above 0x7F.
        switch (std::tolower(static_cast<unsigned char>(c)))
        {
        case 't':
            flags |= 1;
            break;
        case 'b':
            flags |= 2;
            break;
        case 'l':
            flags |= 4;
            break;
        case 'r':
            flags |= 8;
            break;
        case 'a':
            flags |= 15;
            break;
        default:
            NRV_THROW("Unknown Corner flag '" + std::string(1, c) + "' for drawable " + elementName + Quoted(text));
        }
    }
    return flags;
}

int ADrawable::GetJustificationFromAttribute(const std::string& text, const std::string& drawableName)
{
    // Unlike in the corner reader, a number is taken directly as JUCE justification flags.
    if (ReadsNumber(text))
        return ReadFlags(text);
    if (text.empty() || text.size() > 2)
        NRV_THROW("Bad justification type for drawable " + drawableName + Quoted(text));
    // Letters are counted per axis besides being collected, since the flags alone would not show a
    // repeat: "ll" is refused just like "lr".
    int flags = 0;
    int horizontal = 0;
    int vertical = 0;
    for (const char c : text)
    {
        switch (std::tolower(static_cast<unsigned char>(c)))
        {
        case 'l':
            flags |= juce::Justification::left;
            ++horizontal;
            break;
        case 'r':
            flags |= juce::Justification::right;
            ++horizontal;
            break;
        case 'j':
            flags |= juce::Justification::horizontallyJustified;
            ++horizontal;
            break;
        case 't':
            flags |= juce::Justification::top;
            ++vertical;
            break;
        case 'b':
            flags |= juce::Justification::bottom;
            ++vertical;
            break;
        // Adds nothing: an axis without a letter of its own is centred after the loop, so "c"
        // centres both ways and "lc" means the same as "l".
        case 'c':
            break;
        default:
            NRV_THROW("Unknown justification flag '" + std::string(1, c) + "' for drawable " + drawableName +
                      Quoted(text));
        }
    }
    if (horizontal > 1)
        NRV_THROW("2 horizontal flags in justification type for drawable " + drawableName + Quoted(text));
    if (vertical > 1)
        NRV_THROW("2 vertical flags in justification type for drawable " + drawableName + Quoted(text));
    // For "l" this leaves left and adds verticallyCentred; for "t" it adds horizontallyCentred.
    if (horizontal == 0)
        flags |= juce::Justification::horizontallyCentred;
    if (vertical == 0)
        flags |= juce::Justification::verticallyCentred;
    return flags;
}

void ADrawable::GetDrawableAttribute(const XmlNode* element, ADrawable* drawable,
                                     const DeclarativeUI::SmartComponentAttributes& context, bool boundsFixed)
{
    ADrawable& d = *drawable;
    // Checked before anything else, because the parent's size is both a divisor and the default
    // width and height below.
    d.CheckParentBounds();
    const std::string elementName(element->name(), element->name_size());
    const XmlNode* style =
        DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    // Lookups go through this lambda, which offers both the element and its predefined style. A
    // null result means the attribute is absent, and most settings then keep their value.
    const auto find = [&](const char* name) { return DeclarativeUI::GetStyledAttribute(name, element, style); };
    const auto evaluate = [&](const XmlAttribute* attribute)
    { return ArithmeticExpression::Evaluate(Text(attribute), context.mVariables); };
    const auto pixels = [&](const char* name, double otherwise)
    {
        const XmlAttribute* attribute = find(name);
        return DrawableDetail::TruncateToInt(attribute != nullptr ? evaluate(attribute) : otherwise);
    };
    const auto boolean = [&](const XmlAttribute* attribute)
    { return xml_tools::GetBoolAttribute(attribute, elementName); };
    const auto colour = [&](const XmlAttribute* attribute) { return AColour::ParseColourValue(attribute, context); };

    // Bounds come first because the font, border and corner values below are divided by the
    // drawable's size. With fixed bounds the drawable fills its parent and the position and size
    // attributes are not read.
    if (boundsFixed)
        d.SetRelBounds(0, 0, d.mParentWidth, d.mParentHeight);
    else
    {
        const int x = pixels("x", 0.0);
        const int y = pixels("y", 0.0);
        // The default is the full parent size whatever x is: x 50 without a width in a parent 400
        // wide reaches to 450.
        const int w = pixels("w", d.mParentWidth);
        const int h = pixels("h", d.mParentHeight);
        d.SetRelBounds(x, y, w, h);
    }

    if (const XmlAttribute* attribute = find("bg-color"))
        d.mBackgroundColour = colour(attribute);
    // The other gradient attributes are read only along with this one, and those left out fall
    // back to their defaults instead of keeping earlier values. Transparent white makes
    // DrawBackground shade the fill itself.
    if (const XmlAttribute* gradient = find("bg-gradient"))
    {
        d.mGradientOn = boolean(gradient);
        const XmlAttribute* downwards = find("grad-down");
        d.mGradientDownwards = downwards != nullptr && boolean(downwards);
        const XmlAttribute* gradientColour = find("gradient-color");
        d.mGradientColour = gradientColour != nullptr ? colour(gradientColour) : juce::Colours::transparentWhite;
        const XmlAttribute* size = find("gradient-size");
        d.mGradientSize = size != nullptr ? static_cast<float>(evaluate(size)) : 0.0f;
    }
    if (const XmlAttribute* attribute = find("text"))
    {
        d.mText = DeclarativeUI::ReplaceAliases(Text(attribute), context.mConstants);
        d.mJustification = juce::Justification::centred;
    }
    // Presence alone counts; the value is not read.
    if (find("uppercase") != nullptr)
        d.mUppercase = 1;
    const XmlAttribute* justify = find("text-justify");
    // Set on each call: without the attribute the text is centred, even if another justification
    // was set before.
    d.mJustification =
        justify != nullptr ? GetJustificationFromAttribute(Text(justify), d.mName) : juce::Justification::centred;
    if (const XmlAttribute* attribute = find("text-x"))
        d.mTextX =
            static_cast<float>(DrawableDetail::TruncateToInt(evaluate(attribute))) / static_cast<float>(d.mParentWidth);
    if (const XmlAttribute* attribute = find("text-w"))
        d.mTextWidth =
            static_cast<float>(DrawableDetail::TruncateToInt(evaluate(attribute))) / static_cast<float>(d.mParentWidth);
    if (const XmlAttribute* attribute = find("text-y"))
        d.mTextY = static_cast<float>(DrawableDetail::TruncateToInt(evaluate(attribute))) /
                   static_cast<float>(d.mParentHeight);
    if (const XmlAttribute* attribute = find("text-h"))
        d.mTextHeight = static_cast<float>(DrawableDetail::TruncateToInt(evaluate(attribute))) /
                        static_cast<float>(d.mParentHeight);
    // Has to come before the size and style attributes, which are applied to whatever font is
    // current.
    if (const XmlAttribute* attribute = find("font"))
        d.SetFont(AFont::GetInstance()->GetFont(DeclarativeUI::ReplaceAliases(Text(attribute), context.mConstants)));

    // Size and style changes are gathered on a local copy and stored by a single SetFont below,
    // which also renews the font ratio for the current height.
    juce::Font font = d.GetFont();
    if (const XmlAttribute* attribute = find("fontsize"))
        font = font.withHeight(static_cast<float>(evaluate(attribute)));
    // A false value leaves the weight of the font alone, whereas italic and underline are set
    // either way. The style name is compared without regard to case, and a font lacking a bold
    // style throws.
    if (const XmlAttribute* attribute = find("bold"); attribute != nullptr && boolean(attribute))
    {
        const juce::StringArray styles = font.getAvailableStyles();
        if (!styles.contains("bold", true))
            NRV_THROW("Component: " + d.mName + ", bold type not available for the following font : " +
                      font.getTypefaceName().toStdString() + juce::Font::getDefaultStyle().toStdString() +
                      " Available: [" + styles.joinIntoString(", ").toStdString() + "]");
        font.setBold(true);
    }
    if (const XmlAttribute* attribute = find("italic"))
        font.setItalic(boolean(attribute));
    if (const XmlAttribute* attribute = find("underline"))
        font.setUnderline(boolean(attribute));
    if (const XmlAttribute* attribute = find("resize-font"))
        d.mResizeFont = boolean(attribute);
    d.SetFont(font);

    if (const XmlAttribute* attribute = find("text-color"))
        d.SetTextColour(colour(attribute));
    // Read after the plain text colour, so a non-empty style wins when both are given. Its skin
    // has to be loaded into AColour by then.
    if (const XmlAttribute* attribute = find("text-color-style"))
        d.SetTextColourStyle(Text(attribute), context.mSkinName);
    if (const XmlAttribute* attribute = find("text-display"))
        d.mTextDisplayed = boolean(attribute);
    // Degrees to radians, the last factor being 1 / 180: "90" becomes about 1.5708, a quarter turn
    // clockwise.
    if (const XmlAttribute* attribute = find("text-rotate"))
        d.mTextRotation = static_cast<float>(Numbers::Atof(Text(attribute).c_str())) * 3.1415927f * 0.0055555557f;

    const XmlAttribute* multiline = find("text-multiline");
    const XmlAttribute* fitted = find("text-fitted");
    // Only the literal "1" on both is refused. Otherwise text-multiline goes first, and
    // text-fitted is read only when it is absent.
    if (multiline != nullptr && fitted != nullptr && Text(multiline) == "1" && Text(fitted) == "1")
        NRV_THROW("Component: " + d.mName + ", " + "text-multiline" + " and " + "text-fitted" + " are exclusive.");
    if (multiline != nullptr)
        d.SetMultiline(boolean(multiline));
    else if (fitted != nullptr)
    {
        const bool value = boolean(fitted);
        if (const XmlAttribute* lines = find("fitted-max-lines"))
            d.SetFitted(value, DrawableDetail::TruncateToInt(evaluate(lines)));
        else
        {
            // Without a line count the earlier maximum stays.
            d.mFitted = value;
            if (value)
                d.mMultiline = false;
        }
    }

    if (const XmlAttribute* attribute = find("border"))
        d.mBorderOn = boolean(attribute);
    // A colour or a thickness switches the border on by itself, even where the border attribute
    // says false.
    if (const XmlAttribute* attribute = find("border-color"))
    {
        d.mBorderColour = colour(attribute);
        d.mBorderOn = true;
    }
    if (const XmlAttribute* attribute = find("border-thickness"))
    {
        d.mBorderOn = true;
        // The ratio is taken from the drawable's width, already set above: 2 pixels at width 100
        // give 0.02. A border that is on without a thickness gets one pixel instead.
        d.mBorderRatio = d.PerDrawableWidth(static_cast<float>(evaluate(attribute)), d.mBorderRatio);
    }
    else if (d.mBorderOn)
        d.mBorderRatio = d.PerDrawableWidth(1.0f, d.mBorderRatio);

    const XmlAttribute* corners = find("rounded-corners");
    if (corners != nullptr)
        d.mCornerFlags = GetCornerFromAttribute(Text(corners), elementName);
    if (const XmlAttribute* attribute = find("rounded-corners-size"))
    {
        // A size on its own rounds all four corners. If the corners attribute is present it
        // decides, so "0" keeps them square whatever the size.
        if (corners == nullptr)
            d.mCornerFlags = 15;
        // The bounds are known here, so 8 pixels on a drawable 200 wide are stored as 0.04.
        d.SetCornerSize(static_cast<float>(evaluate(attribute)));
    }
}
} // namespace Velmora::JuceVelmoraLib
