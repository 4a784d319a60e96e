/*
 * Draws a time scale and zooms by resizing the component itself inside its parent. A press in the
 * strip stores an anchor, both as a parent x and as a fraction of the ruler's width; each drag
 * step pans, moves the anchor along and calls SetZoom, which places the new width so that the two
 * meet again. Loading must run first, as it sets the unzoomed base width and the strip's share of
 * the height. Painting picks tick and label steps from the current width and visits only ticks
 * near the clip area.
 */
#include "uilibrary/widgets/extended/TimeRuler.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/CLocale.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/declarative/Layout.h"
#include "uilibrary/look/IDrawable.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Each entry is a multiple of the one before, so labels placed at the next entry's step always
// fall on a tick.
constexpr float kStepTable[] = {0.125f, 0.25f, 0.5f, 1.0f, 5.0f, 10.0f, 20.0f, 100.0f};
constexpr int kDefaultMaxZoom = 256;
// Far more ticks than a painted area has pixels: a huge "max_time" must not keep the paint going.
constexpr long kMaxTicks = 1L << 16;

// The longest finite float printed with six decimals takes 46 characters, so 64 are enough for the
// formats used here.
std::string Formatted(const char* format, double value)
{
    char text[64];
    nrv::platform::CSnprintf(text, sizeof(text), format, value);
    return text;
}
} // namespace

// The comparison also turns a NaN default zoom into 1.
TimeRuler::TimeRuler(const std::string& name, float maxTime, int rulerHeight, float defaultZoom, bool zoomReset,
                     int maxZoom)
    : SmartComponent(name)
    , mMaxTime(maxTime)
    , mRulerHeight(rulerHeight)
    , mDefaultZoom(defaultZoom > 1.0f ? defaultZoom : 1.0f)
    , mMaxZoom(maxZoom)
    , mZoomReset(zoomReset)
{
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

TimeRuler::~TimeRuler() = default;

TimeRuler* TimeRuler::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                             DeclarativeUI::SmartComponentAttributes& context)
{
    const auto find = [&](const char* attribute) { return ExtendedFactory::ElementAttribute(element, attribute); };
    // Aliases are replaced before evaluation. The height and both zoom attributes go through here,
    // whereas "max_time" must be a plain number.
    const auto expression = [&](const DeclarativeUI::XmlAttribute* attribute)
    {
        return ArithmeticExpression::Evaluate(
            DeclarativeUI::ReplaceAliases(xml_tools::Text(attribute), context.mConstants), context.mVariables);
    };

    const DeclarativeUI::XmlAttribute* maxTime = find("max_time");
    if (maxTime == nullptr)
        NRV_THROW("Time Ruler - undefined max time value");
    const float time = Numbers::ToFloat(xml_tools::Text(maxTime));
    const DeclarativeUI::XmlAttribute* rulerHeight = find("ruler_height");
    if (rulerHeight == nullptr)
        NRV_THROW("Time Ruler - undefined ruler height");
    const int height = LayoutTruncate(expression(rulerHeight));
    float defaultZoom = 1.0f;
    if (const DeclarativeUI::XmlAttribute* a = find("default_zoom"))
        defaultZoom = static_cast<float>(expression(a));
    bool zoomReset = false;
    if (const DeclarativeUI::XmlAttribute* a = find("zoom_reset"))
        zoomReset = xml_tools::GetBoolAttribute(a, ExtendedFactory::ElementName(element));
    int maxZoom = kDefaultMaxZoom;
    if (const DeclarativeUI::XmlAttribute* a = find("max-zoom-factor"))
        maxZoom = LayoutTruncate(expression(a));
    return std::make_unique<TimeRuler>(name, time, height, defaultZoom, zoomReset, maxZoom).release();
}

// The strip scales with the component: a ruler height of 25 in a height of 200 gives the fraction
// 0.125, so at height 400 the strip is 50 pixels.
int TimeRuler::StripHeight() const
{
    return LayoutTruncate(static_cast<double>(getHeight()) * mRulerFraction);
}

void TimeRuler::Align(int x)
{
    setTopLeftPosition(x, getY());
}

void TimeRuler::SetZoom(float factor)
{
    const float zoom = factor * mZoom;
    // Not "zoom > max": a NaN request is refused too.
    if (!(zoom <= static_cast<float>(mMaxZoom)))
        return;
    mZoom = std::max(zoom, 1.0f);
    const int width = LayoutTruncate(static_cast<double>(mBaseWidth) * mZoom);
    // Solves for the position that keeps the anchor in place. With base width 400, a press at 100
    // (fraction 0.25) and zoom 2, the width is 800, the shift 100 and x -100, so the pressed
    // point, now at 200 in the ruler, is still at 100 in the parent. The limits on x keep both
    // edges of the base width covered.
    const int shift = LayoutTruncate(static_cast<double>(width) * mAnchorFraction - mAnchorX);
    const int x = std::max(mBaseWidth - width, std::min(-shift, 0));
    setBounds(x, getY(), width, getHeight());
}

void TimeRuler::ResetZoom()
{
    // SetZoom multiplies, so starting from 1 makes its factor the absolute zoom.
    mZoom = 1.0f;
    SetZoom(mDefaultZoom);
    Align(0);
    mAnchorX = 0;
    mAnchorFraction = 0.0f;
}

void TimeRuler::UpdateAfterChildrenLoading()
{
    mBaseWidth = getWidth();
    mLastHeight = getHeight();
    mZoom = 1.0f;
    // A ruler without height keeps the whole height as its strip.
    if (getHeight() > 0)
        mRulerFraction = static_cast<float>(mRulerHeight) / static_cast<float>(getHeight());
    SetZoom(mDefaultZoom);
    // SetZoom positions by the anchor, so the left edge is set afterwards. Clearing the anchor
    // makes a later SetZoom without a press grow from the left edge.
    Align(0);
    mAnchorX = 0;
    mAnchorFraction = 0.0f;
}

void TimeRuler::UpdateChildrenBounds()
{
    SmartComponent::UpdateChildrenBounds();
    // SetZoom changes only x and width, so an unchanged height leaves the base width alone; taking
    // the zoomed width as the new base would compound the zoom.
    if (getHeight() == mLastHeight)
        return;
    const float zoom = mZoom;
    // Stored before SetZoom, so that a nested layout pass from its setBounds stops at the check
    // above.
    mLastHeight = getHeight();
    mBaseWidth = getWidth();
    mZoom = 1.0f;
    SetZoom(zoom);
}

void TimeRuler::mouseDown(const juce::MouseEvent& event)
{
    // The position is converted to this component's coordinates because the event may stem from
    // another one.
    const juce::Point<int> at = event.getEventRelativeTo(this).getPosition();
    if (at.y >= StripHeight())
        return;
    mDragging = true;
    mAnchorX = at.x + getX();
    mAnchorFraction = getWidth() > 0 ? static_cast<float>(at.x) / static_cast<float>(getWidth()) : 0.0f;
    // Screen coordinates are used for panning because the ruler moves under the pointer, which
    // would distort a local x.
    mLastScreenX = event.getScreenX();
    mLastY = at.y;
}

void TimeRuler::mouseDrag(const juce::MouseEvent& event)
{
    if (!mDragging)
        return;
    const int screenX = event.getScreenX();
    const int dx = screenX - mLastScreenX;
    mLastScreenX = screenX;
    Align(std::max(mBaseWidth - getWidth(), std::min(getX() + dx, 0)));
    // The anchor follows the pointer; otherwise the SetZoom below would undo the pan, since it
    // recomputes x even for a factor of 1.
    mAnchorX += dx;
    const int y = event.getEventRelativeTo(this).getPosition().y;
    // Ten pixels down multiply the zoom by 1.1, ten up by 0.9. Only the movement since the last
    // event counts, as mLastY advances each time.
    SetZoom(static_cast<float>(y - mLastY) * 0.01f + 1.0f);
    mLastY = y;
}

void TimeRuler::mouseUp(const juce::MouseEvent&)
{
    mDragging = false;
}

void TimeRuler::mouseDoubleClick(const juce::MouseEvent&)
{
    if (mZoomReset)
        ResetZoom();
}

// Reads the table as percentages of the width and takes the first one wider than a label. A label
// of 60 on a width of 1000 has a share of 0.06: 5 is too small, so ticks are 10 apart and labels
// 20. If no entry fits, both steps stay 1.
TimeRuler::Steps TimeRuler::ChooseSteps(int labelWidth, int width)
{
    Steps steps;
    if (width <= 0)
        return steps;
    const float share = static_cast<float>(labelWidth) / static_cast<float>(width);
    constexpr std::size_t count = std::size(kStepTable);
    for (std::size_t i = 0; i < count; ++i)
        if (kStepTable[i] * 0.01f > share)
        {
            steps.tick = kStepTable[i];
            steps.label = i + 1 < count ? kStepTable[i + 1] : 100.0f;
            break;
        }
    return steps;
}

// Gives "2", "0.50", "1.25" and "0.125" for 2, 0.5, 1.25 and 0.125.
std::string TimeRuler::TickLabel(float t)
{
    if (std::fmod(t, 1.0f) == 0.0f)
        return Formatted("%.f", t);
    if (std::fmod(t, 0.25f) == 0.0f)
        return Formatted("%.2f", t);
    return Formatted("%.3f", t);
}

void TimeRuler::PaintComponent(juce::Graphics& g)
{
    const int width = getWidth();
    const int strip = StripHeight();
    const int quarter = strip / 4;
    // A strip or a font the description makes far larger than any screen is not drawn: JUCE's
    // renderer overflows on such sizes.
    const juce::Font font = GetFont();
    if (!DrawableDetail::Drawable({static_cast<float>(width), static_cast<float>(strip), font.getHeight()}))
        return;
    g.setColour(GetBackgroundColour());
    g.fillRect(0, 0, width, strip);
    g.setColour(GetForegroundColour());
    g.setFont(font);

    // No time span, no scale.
    if (!(mMaxTime > 0.0f) || !std::isfinite(mMaxTime) || width <= 0)
        return;
    const int textHeight = LayoutTruncate(font.getHeight() * 1.5);
    // Measured with six decimals, more than TickLabel prints, which leaves room around the labels.
    const int labelWidth = font.getStringWidth(Formatted("%.6f", static_cast<double>(mMaxTime) + 0.5));
    const Steps steps = ChooseSteps(labelWidth, width);
    const float perUnit = static_cast<float>(width) / mMaxTime;
    // With the steps 10 and 20, a label of 60 and 5 pixels per unit, ticks are 50 pixels apart:
    // too close, so only multiples of 20 get a label.
    const bool sparse = static_cast<float>(labelWidth) > steps.tick * perUnit;
    const int shortTick = LayoutTruncate(quarter * 0.6);

    // Only the ticks whose line or label can reach the area being painted: a zoomed ruler is
    // mostly outside its parent.
    const juce::Rectangle<int> clip = g.getClipBounds();
    const double spacing = static_cast<double>(steps.tick) * perUnit;
    const double margin = labelWidth / 2 + 1;
    // For a spacing of 100, a margin of 31 and a clip from 400 to 800 this gives ticks 3 to 9.
    // Clamping comes before the cast because a double outside long's range must not be converted.
    const long first =
        spacing > 0.0
            ? static_cast<long>(std::clamp(std::floor((clip.getX() - margin) / spacing), 0.0, double(kMaxTicks)))
            : 0;
    const double last = spacing > 0.0 ? std::ceil((clip.getRight() + margin) / spacing) : 0.0;
    for (long i = first; i < first + kMaxTicks && static_cast<double>(i) <= last; ++i)
    {
        // Multiplying the index avoids the rounding drift of a running sum, which the exact fmod
        // tests could not tolerate.
        const float t = static_cast<float>(i) * steps.tick;
        if (!(t <= mMaxTime))
            break;
        const int x = LayoutTruncate(t * perUnit);
        const bool labelled = !sparse || std::fmod(t, steps.label) == 0.0f;
        if (labelled)
            g.drawFittedText(juce::String(TickLabel(t)), x - labelWidth / 2, quarter, labelWidth, textHeight,
                             juce::Justification::centred, 1);
        g.drawVerticalLine(x, 0.0f, static_cast<float>(labelled ? quarter : shortTick));
    }
}
} // namespace Velmora::JuceVelmoraLib
