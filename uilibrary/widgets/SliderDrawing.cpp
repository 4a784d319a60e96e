/*
 * Paints a slider in each of its styles and keeps the images this needs in a small cache.
 * PaintComponent reads the GUI position once and hands it to the method for the style, so bar and
 * cursor agree within one paint. Images come through FindCached, which looks up the key's current
 * path and fetches again when that has changed. Over the basic shape the methods may lay a MIDI
 * assignment overlay, a half-transparent ghost of a second value and colour tints. The colour set
 * on the graphics context carries over from step to step, so the order of calls matters.
 */
#include "uilibrary/widgets/Slider.h"

#include "platform/Utf8.h"
#include "uilibrary/interfaces/IParameterController.h"

#include <algorithm>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Marks a colour as not set. The comparison is exact, so another fully transparent colour, such as
// transparent black, does not count as unset.
const juce::Colour kSliderDrawingUnset = juce::Colours::transparentWhite;

// The final true turns the image into a mask: its alpha channel is filled with the context's
// current colour, which must be set beforehand.
void FillImage(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    g.drawImage(image, area, juce::RectanglePlacement::stretchToFit, true);
}

// Keeps the image's own colours, but JUCE still applies the opacity of the current colour. That is
// why callers set opaque black before a full-strength draw and a half-alpha colour before a ghost.
void DrawImage(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    g.drawImage(image, area, juce::RectanglePlacement::stretchToFit, false);
}
} // namespace

// Returns the entry for key and frame, or null if no image entry has that key. A frame above 0
// fills `image`; frame 0 fills `single` instead. The result points into mFrameCache, so use it
// before the next lookup, which may erase or move entries.
Slider::CachedFrame* Slider::FindCached(const std::string& key, int frame)
{
    const std::string* path = nullptr;
    // The loop runs to the end, so with duplicate keys the last entry wins.
    for (const DeclarativeUI::ImageEntry& entry : GetImageEntries())
        if (entry.key == key)
            path = &entry.path;
    if (path == nullptr)
        return nullptr;
    for (CachedFrame& cached : mFrameCache)
        if (cached.frame == frame && cached.key == key)
        {
            if (cached.path == *path)
                return &cached;
            // The key now names another file: refill this slot instead of adding a second one for
            // the same key and frame.
            cached.path = *path;
            cached.image = frame > 0 ? GetImage(key, frame) : juce::Image();
            cached.single = frame > 0 ? nullptr : FindImage(key);
            return &cached;
        }
    // A knob shows a current and a ghost frame; older frames are dropped.
    if (mFrameCache.size() >= 4)
        mFrameCache.erase(mFrameCache.begin());
    // With four entries present, the one inserted first has just been dropped, even if it was used
    // last; a hit does not move an entry.
    mFrameCache.push_back(
        {key, *path, frame, frame > 0 ? GetImage(key, frame) : juce::Image(), frame > 0 ? nullptr : FindImage(key)});
    return &mFrameCache.back();
}

// Returns by value because juce::Image shares its pixels by reference count: the result outlives
// its cache entry, which a later lookup may drop. An unknown key or frame 0 gives an invalid
// image.
juce::Image Slider::FrameImage(const std::string& key, int frame)
{
    const CachedFrame* cached = FindCached(key, frame);
    return cached != nullptr ? cached->image : juce::Image();
}

const juce::Image* Slider::SingleImage(const std::string& key)
{
    const CachedFrame* cached = FindCached(key, 0);
    return cached != nullptr ? cached->single : nullptr;
}

void Slider::ApplySkin()
{
    // FindCached fetches again only when a path differs, so a changed image under the same path
    // needs the cache emptied.
    mFrameCache.clear();
    SmartComponent::ApplySkin();
}

void Slider::SetSkinSize(const std::string& resolution, const std::string& sizePath)
{
    mFrameCache.clear();
    SmartComponent::SetSkinSize(resolution, sizePath);
}

// Looks only at the first parameter. On true, callers fill their shape once more without setting a
// colour, so that fill uses whatever DrawAssignment left on the context.
bool Slider::DrawOverlay(juce::Graphics& g)
{
    if (GetParameterControllerList().empty())
        return false;
    MidiAssignable* assignable = GetMidiAssignable(GetParamIdFromIndex(0));
    return assignable != nullptr && assignable->DrawAssignment(g);
}

void Slider::PaintComponent(juce::Graphics& g)
{
    const float v = GetGuiPosition();
    switch (mStyle)
    {
    case kVerticalFader:
    case kHorizontalFader:
        DrawFaderCursorAt(g, "image", v);
        break;
    case kVerticalBar:
    case kVerticalFaderAndBar:
        DrawVerticalBar(g, v);
        // The cursor is painted after the bar so that it stays on top.
        if (mStyle == kVerticalFaderAndBar)
            DrawFaderCursorAt(g, "image", v);
        break;
    case kHorizontalBar:
    case kHorizontalFaderAndBar:
        DrawHorizontalBar(g, v);
        if (mStyle == kHorizontalFaderAndBar)
            DrawFaderCursorAt(g, "image", v);
        break;
    case kDraggableText:
        DrawDraggableText(g);
        break;
    case kDraggableIcon:
        DrawDraggableIcon(g, v);
        break;
    default:
        DrawImageFrameAt(g, "image", v);
        break;
    }
}

void Slider::DrawVerticalBar(juce::Graphics& g, float v)
{
    const int width = getWidth();
    const int height = getHeight();
    int w = width;
    int x0 = 0;
    if (mInnerWidth < 1.0f)
    {
        // Width 41 with mInnerWidth 0.5 gives ceil(20.5) = 21, and x0 = (41 - 21) / 2 = 10 centres
        // the bar.
        w = static_cast<int>(std::ceil(static_cast<float>(width) * mInnerWidth));
        x0 = (width - w) / 2;
    }
    juce::Graphics::ScopedSaveState state(g);
    g.setColour(GetBackgroundColour());
    g.fillRect(x0, 0, w, height);
    const float h = static_cast<float>(height) * v;
    // The bar grows from the bottom: height 200 and v 0.25 give h = 50 and top = 150.
    const float top = static_cast<float>(height) - h;
    const juce::Image* image = mStyle == kVerticalBar ? SingleImage("image") : nullptr;
    if (mStyle == kVerticalBar && image != nullptr && image->isValid())
    {
        // Black matters only for its full opacity; a translucent background colour would otherwise
        // fade the image.
        g.setColour(juce::Colours::black);
        DrawImage(g, *image, {static_cast<float>(x0), top, static_cast<float>(w), h});
        if (DrawOverlay(g))
            FillImage(g, *image, {static_cast<float>(x0), top, static_cast<float>(width), static_cast<float>(height)});
        return;
    }
    const juce::Rectangle<float> bar(static_cast<float>(x0), top, static_cast<float>(w), h);
    g.setColour(GetForegroundColour());
    g.fillRect(bar);
    if (DrawOverlay(g))
        g.fillRect(bar);
    const float ghost = mGhostValue;
    // A negative ghost value means there is no ghost, and one equal to v would add nothing to see.
    if (mStyle == kVerticalBar && mShowGhost && ghost >= 0.0f && ghost != v)
    {
        g.setColour(GetForegroundColour().withAlpha(0.5f).contrasting(0.1f));
        const float gt = static_cast<float>(height) - static_cast<float>(height) * ghost;
        // With height 200, v 0.25 and ghost 0.75, gt is 50 and the strip from 50 to 150 above the
        // bar is filled. With v 0.75 and ghost 0.25, gt is 150 and the tint covers the bar's own
        // lower part, 150 to 200.
        if (gt <= top)
            g.fillRect(static_cast<float>(x0), gt, static_cast<float>(w), top - gt);
        else
            g.fillRect(static_cast<float>(x0), gt, static_cast<float>(w), static_cast<float>(height) * ghost);
    }
}

void Slider::DrawHorizontalBar(juce::Graphics& g, float v)
{
    const int width = getWidth();
    const int height = getHeight();
    int hh = height;
    int y0 = 0;
    if (mInnerWidth < 1.0f)
    {
        hh = static_cast<int>(std::ceil(static_cast<float>(height) * mInnerWidth));
        y0 = (height - hh) / 2;
    }
    juce::Graphics::ScopedSaveState state(g);
    g.setColour(GetBackgroundColour());
    g.fillRect(0, y0, width, hh);
    const float c = static_cast<float>(width) * v;
    const float o = static_cast<float>(width) * mOrigin;
    const juce::Image* image = mStyle == kHorizontalBar ? SingleImage("image") : nullptr;
    if (mStyle == kHorizontalBar && image != nullptr && image->isValid())
    {
        g.setColour(juce::Colours::black);
        DrawImage(g, *image, {0.0f, static_cast<float>(y0), c, static_cast<float>(hh)});
        if (DrawOverlay(g))
            FillImage(g, *image, {0.0f, static_cast<float>(y0), static_cast<float>(width), static_cast<float>(height)});
        return;
    }
    // The bar spans from origin to value in either direction: width 200, v 0.25 and mOrigin 0.5
    // give c = 50 and o = 100, so it starts at 50 and is 50 wide. At the origin itself it has no
    // width.
    const juce::Rectangle<float> bar(std::min(c, o), static_cast<float>(y0), std::fabs(c - o), static_cast<float>(hh));
    g.setColour(GetForegroundColour());
    g.fillRect(bar);
    if (DrawOverlay(g))
        g.fillRect(bar);
    const float ghost = mGhostValue;
    if (mStyle == kHorizontalBar && mShowGhost && ghost >= 0.0f && ghost != v)
    {
        g.setColour(GetForegroundColour().withAlpha(0.5f).contrasting(0.1f));
        const float gx = static_cast<float>(width) * ghost;
        if (gx >= c)
            g.fillRect(c, static_cast<float>(y0), gx - c, static_cast<float>(hh));
        else
            g.fillRect(0.0f, static_cast<float>(y0), gx, static_cast<float>(hh));
    }
}

void Slider::DrawDraggableText(juce::Graphics& g)
{
    DrawBackground(g, false, GetBackgroundColour());
    g.setColour(GetSecondaryColour());
    ApplyFontTo(g);
    const bool discrete = mStepCount > 0.0f;
    if (!discrete)
    {
        const int parameter = ActiveParameterId();
        const float value = ActiveController()->GetValue();
        // Formatting the text is skipped while value and parameter are unchanged. The parameter
        // belongs to the test because two parameters can hold the same value yet show different
        // text. The valid flag forces the first formatting.
        if (!mDrawnTextValid || value != mDrawnTextValue || parameter != mDrawnTextParameter)
        {
            mDrawnText = GetValueText(0);
            mDrawnTextValue = value;
            mDrawnTextParameter = parameter;
            mDrawnTextValid = true;
        }
    }
    const std::string& text = discrete ? GetText() : mDrawnText;
    g.drawFittedText(nrv::text::TextFromBytes(text), 0, 0, getWidth(), getHeight(),
                     juce::Justification(GetJustification()), 1, 0.0f);
    if (DrawOverlay(g))
        g.fillRect(getLocalBounds());
}

void Slider::DrawDraggableIcon(juce::Graphics& g, float v)
{
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    const float fontHeight = GetFont().getHeight();
    const float yv = height * (1.0f - v);
    const float yo = height * mOrigin;
    float left = 0.0f;
    float w = width;
    if (mInnerWidth < 1.0f)
    {
        const int inner = static_cast<int>(std::ceil(width * mInnerWidth));
        w = static_cast<float>(inner);
        left = static_cast<float>((getWidth() - inner) / 2);
    }
    g.setColour(GetBackgroundColour());
    g.fillRect(0.0f, 0.0f, width, height);
    if (GetForegroundColour() != kSliderDrawingUnset)
    {
        g.setColour(GetForegroundColour());
        // At least one pixel high, so a line remains visible when the value sits on the origin.
        g.fillRect(left, std::min(yv, yo), w, std::max(std::fabs(yv - yo), 1.0f));
    }
    g.setColour(GetSecondaryColour());
    ApplyFontTo(g);
    const float m = std::min(width, height);
    // The text box is centred on the value's height: height 100, v 0.25 and a font height of 12
    // give yv = 75 and a box from 69 to 81.
    g.drawText(nrv::text::TextFromBytes(GetText()), juce::Rectangle<float>(0.0f, yv - fontHeight * 0.5f, m, fontHeight),
               juce::Justification(GetJustification()), false);
}

// Scales the image to fill the slider across its travel and keeps the aspect ratio. The travel is
// shortened by the cursor's length, so positions 0 to 1 keep it inside. An image of 20 by 40 in a
// horizontal slider of 200 by 80 becomes 40 wide, and position 0.5 puts it at x = 80.
juce::Rectangle<float> Slider::CursorBounds(const juce::Image& image, float position) const
{
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    const float iw = static_cast<float>(image.getWidth());
    const float ih = static_cast<float>(image.getHeight());
    if (IsHorizontal())
    {
        const float cw = ih > 0.0f ? iw * height / ih : 0.0f;
        return {(width - cw) * position, 0.0f, cw, height};
    }
    const float ch = iw > 0.0f ? ih * width / iw : 0.0f;
    // Position 1 is the top, hence the inverted factor.
    juce::Rectangle<float> area(0.0f, (height - ch) * (1.0f - position), width, ch);
    if (mShiftPx != 0)
    {
        const float reference = static_cast<float>(mReferenceHeight > 0 ? mReferenceHeight : getHeight());
        // The shift is given for mReferenceHeight and scales with the real height: mShiftPx 6,
        // reference 100 and height 200 give s = 12. The cursor becomes 12 narrower and slides
        // sideways as it moves, to x = 6 at position 0.5. A negative shift slides the other way.
        // Without a reference height, s is just the size of mShiftPx.
        const float s = std::fabs(static_cast<float>(mShiftPx) * height / reference);
        area.setWidth(width - s);
        area.setX(mShiftPx > 0 ? s * position : s * (1.0f - position));
    }
    return area;
}

void Slider::DrawFaderCursor(juce::Graphics& g, const std::string& key)
{
    DrawFaderCursorAt(g, key, GetGuiPosition());
}

void Slider::DrawFaderCursorAt(juce::Graphics& g, const std::string& key, float v)
{
    // With numbered frames the whole control is one picture per position, so no separate cursor is
    // placed.
    if (mImageNb > 0)
    {
        DrawImageFrameAt(g, key, v);
        return;
    }
    const juce::Image* image = SingleImage(key);
    if (image == nullptr || !image->isValid())
        return;
    // On whole pixels: a cursor between two rows would be resampled on every paint.
    juce::Rectangle<float> area = CursorBounds(*image, v);
    area.setPosition(std::round(area.getX()), std::round(area.getY()));
    g.setColour(juce::Colours::black);
    DrawImage(g, *image, area);
    if (DrawOverlay(g))
        FillImage(g, *image, area);
    if (mShowGhost && mGhostValue >= 0.0f && mGhostValue != v)
    {
        // DrawImage takes only the alpha from this colour; the hue of the background has no effect
        // on the ghost.
        g.setColour(GetBackgroundColour().withAlpha(0.5f));
        DrawImage(g, *image, CursorBounds(*image, mGhostValue));
    }
    // The false argument leaves child components out, so the tint shows only while the mouse is
    // directly over the slider.
    if (GetHoverColour().getAlpha() != 0 && isEnabled() && isMouseOver(false))
    {
        g.setColour(GetHoverColour());
        FillImage(g, *image, area);
    }
}

void Slider::DrawImageFrame(juce::Graphics& g, const std::string& key)
{
    DrawImageFrameAt(g, key, GetGuiPosition());
}

void Slider::DrawImageFrameAt(juce::Graphics& g, const std::string& key, float v)
{
    const juce::Rectangle<float> all = getLocalBounds().toFloat();
    // The frame comes from mCurrentFrame; v is used only by the plain bar below, which is drawn
    // when there are no frames or the frame cannot be loaded.
    const juce::Image frame = mImageNb > 0 ? FrameImage(key, mCurrentFrame) : juce::Image();
    if (frame.isValid())
    {
        g.setColour(juce::Colours::black);
        DrawImage(g, frame, all);
        if (DrawOverlay(g))
            FillImage(g, frame, all);
        if (mShowGhost && mGhostValue >= 0.0f)
        {
            const juce::Image ghost = FrameImage(key, mGhostFrame);
            if (ghost.isValid())
            {
                g.setColour(GetBackgroundColour().withAlpha(0.5f));
                DrawImage(g, ghost, all);
            }
        }
        if (GetHoverColour().getAlpha() != 0 && isEnabled() && isMouseOver(false))
        {
            g.setColour(GetHoverColour());
            FillImage(g, frame, all);
        }
        // A transparent fg colour would leave no trace.
        if (GetForegroundColour().getAlpha() != 0)
        {
            g.setColour(GetForegroundColour());
            FillImage(g, frame, all);
        }
        // Last of the tints, so the disabled look covers the foreground colour as well.
        if (!isEnabled() && GetDisableColour().getAlpha() != 0)
        {
            g.setColour(GetDisableColour());
            FillImage(g, frame, all);
        }
        return;
    }
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    const float yv = height * (1.0f - v);
    const float yo = height * mOrigin;
    const juce::Rectangle<float> bar(0.0f, std::min(yv, yo), width, std::max(std::fabs(yv - yo), 1.0f));
    g.setColour(GetBackgroundColour());
    g.fillRect(bar);
    if (GetForegroundColour() != kSliderDrawingUnset)
    {
        // The gradient is strongest at the value and fades out towards the origin.
        if (IsGradientOn())
            g.setGradientFill(juce::ColourGradient(GetForegroundColour(), 0.0f, yv, juce::Colours::transparentWhite,
                                                   0.0f, yo, false));
        else
            g.setColour(GetForegroundColour());
        g.fillRect(bar);
    }
    // Reached only without a valid frame, since the frame branch returns earlier.
    Draw(g);
}
} // namespace Velmora::JuceVelmoraLib
