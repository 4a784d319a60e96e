/*
 * Draws a cable as a stack of ever thinner strokes along one path, shaded from dark at the rim to
 * light in the middle. It keeps its own whole-pixel copy of the particle positions, in the
 * parent's coordinates. NeedsRefresh compares that copy with the particles, and UpdateShape
 * replaces it, fits the component around it and rebuilds the path. Painting uses the path, while
 * bounds and intersection tests use the copied points. BuildShadeTable must have run for the
 * strokes to take the cable's colour.
 */
#include "uilibrary/widgets/additive/CableStyle.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Points are pinned inside ±2^28 pixels and boxes inside ±2^29, so every sum and difference of the
// integer geometry below stays inside 32 bits whatever a position holds.
constexpr double kPixelLimit = 268435456.0;
constexpr std::int64_t kBoxLimit = 536870912;

// trunc(v + 0.5) toward zero; a NaN counts as 0.
int ToPixel(double v)
{
    // Positive halves round up, 2.5 giving 3, while negative values lean towards zero: -1.7
    // becomes -1.2 and then -1.
    const double shifted = v + 0.5;
    if (std::isnan(shifted))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(shifted, -kPixelLimit, kPixelLimit)));
}

// Takes 64 bits so that the caller's sum is complete before it is limited.
int ClampBox(std::int64_t v)
{
    return static_cast<int>(std::clamp(v, -kBoxLimit, kBoxLimit));
}
} // namespace

// The number of points is fixed here, a negative count giving none. All of them lie at (0, 0)
// until the first UpdateShape.
CableStyle::CableStyle(const std::string& name, int lineWidth, int pointCount)
    : SmartComponent(name)
    , mLineWidth(lineWidth)
    , mPointCount(pointCount)
    , mPoints(static_cast<std::size_t>(std::max(0, pointCount)))
{
    // Neither the cable nor any child takes the mouse, so clicks reach whatever lies behind the
    // component.
    setInterceptsMouseClicks(false, false);
}

CableStyle::~CableStyle() = default;

void CableStyle::SetWidth(int width)
{
    mLineWidth = width;
}

// An amount of 0 gives b and 255 gives a; the alpha is b's throughout. Going from 0 to 200 with
// amount 128, the difference of 200 is scaled to 100.39 and cut to 100, leaving 100.
juce::Colour CableStyle::BlendColour(juce::Colour a, juce::Colour b, std::uint8_t amount)
{
    const float f = static_cast<float>(amount) * 0.003921569f;
    const auto blend = [f](std::uint8_t from, std::uint8_t to)
    {
        const int difference = static_cast<int>(to) - static_cast<int>(from);
        return static_cast<std::uint8_t>(to - static_cast<int>(std::trunc(static_cast<float>(difference) * f)));
    };
    return juce::Colour(blend(a.getRed(), b.getRed()), blend(a.getGreen(), b.getGreen()),
                        blend(a.getBlue(), b.getBlue()), b.getAlpha());
}

// The amount runs backwards, so entry 0 is the dark colour and entry 255 the light one, the order
// paint expects.
void CableStyle::BuildShadeTable(juce::Colour colour)
{
    const juce::Colour light = colour.withMultipliedBrightness(2.0f).withMultipliedSaturation(0.5f);
    const juce::Colour dark = colour.withMultipliedBrightness(0.5f);
    for (int i = 0; i < 256; ++i)
        mShades[static_cast<std::size_t>(i)] = BlendColour(dark, light, static_cast<std::uint8_t>(255 - i));
}

void CableStyle::paint(juce::Graphics& g)
{
    // The whole drawing: the base's background and drawables do not belong to a cable.
    const float width = static_cast<float>(mLineWidth);
    // Width 5 gives three strokes, i = 0, 1 and 2, about 3.33, 2.33 and 1.33 thick. Their
    // quotients 0, 170 and 341 select entries 0, 170 and 255.
    for (int i = 0; 0.5f * width > static_cast<float>(i); ++i)
    {
        // Width 2 divides 0 by 0: the NaN, like anything at or below 0, takes the darkest entry.
        const float quotient = std::trunc((static_cast<float>(i) * 512.0f) / (width - 2.0f));
        int index = 0;
        if (quotient >= 255.0f)
            index = 255;
        else if (quotient > 0.0f)
            index = static_cast<int>(quotient);
        juce::Colour colour = mShades[static_cast<std::size_t>(index)];
        // The widest stroke is half transparent, which softens the cable's edge.
        if (i == 0)
            colour = colour.withAlpha(0.5f);
        g.setColour(colour);
        g.strokePath(mPath,
                     juce::PathStrokeType(width * 0.6666667f - static_cast<float>(i), juce::PathStrokeType::beveled,
                                          juce::PathStrokeType::rounded),
                     juce::AffineTransform());
    }
}

// Adds up the whole part of the square root of each point's move, dx + dy, and reports true above
// 10. Eleven points that each moved by 1 pixel are enough, as is a single one that moved by 121;
// ten points by 1 pixel are not.
bool CableStyle::NeedsRefresh(const std::vector<CableParticle>& particles) const
{
    // With too few particles the loop would read past their end; UpdateShape turns such a list
    // away as well.
    if (particles.size() < mPoints.size())
        return false;
    int sum = 0;
    for (std::size_t j = 0; j < mPoints.size(); ++j)
    {
        const int dy = std::abs(ToPixel(particles[j].GetY()) - mPoints[j].y);
        const int dx = std::abs(ToPixel(particles[j].GetX()) - mPoints[j].x);
        sum += static_cast<int>(std::sqrt(static_cast<double>(dx + dy)));
        // Leaving at once also keeps the sum small, so it cannot overflow however many points
        // there are.
        if (sum > 10)
            return true;
    }
    return false;
}

// The box around points index and index + 1, widened by the line width on every side, so index
// must not be the last point. With width 5 and origin 0, (10, 10) and (14, 13) give x 5, y 5,
// width 14, height 13.
juce::Rectangle<int> CableStyle::SegmentBox(int index, int originX, int originY) const
{
    const juce::Point<int> a = mPoints[static_cast<std::size_t>(index)];
    const juce::Point<int> b = mPoints[static_cast<std::size_t>(index) + 1];
    const std::int64_t w = mLineWidth;
    return {ClampBox(std::int64_t{std::min(a.x, b.x)} - w - originX),
            ClampBox(std::int64_t{std::min(a.y, b.y)} - w - originY),
            ClampBox(std::int64_t{std::abs(a.x - b.x)} + 2 * w), ClampBox(std::int64_t{std::abs(a.y - b.y)} + 2 * w)};
}

void CableStyle::UpdateShape(const std::vector<CableParticle>& particles)
{
    const std::size_t count = mPoints.size();
    if (count == 0 || particles.size() < count)
        return;

    // Where the cable was, in this component's coordinates.
    juce::Rectangle<int> region;
    // This has to run before the points are overwritten and the component moves, as it needs both
    // old values. An empty rectangle drops out of a union, so the initial region adds nothing.
    for (std::size_t k = 0; k + 1 < count; ++k)
        region = region.getUnion(SegmentBox(static_cast<int>(k), getX(), getY()));

    int leastX = INT_MAX;
    int leastY = INT_MAX;
    int greatestX = 0;
    int greatestY = 0;
    for (std::size_t j = 0; j < count; ++j)
    {
        mPoints[j] = {ToPixel(particles[j].GetX()), ToPixel(particles[j].GetY())};
        leastX = std::min(leastX, mPoints[j].x);
        leastY = std::min(leastY, mPoints[j].y);
        greatestX = std::max(greatestX, mPoints[j].x);
        greatestY = std::max(greatestY, mPoints[j].y);
    }
    const auto farFrom = [](std::int64_t edge, std::int64_t bound) { return std::llabs(edge - bound) > 5; };
    // The new box leaves 10 pixels around the points as room for the stroke: x from 30 to 70 gives
    // a left edge of 20 and a width of 60.
    if (farFrom(leastX, getX()) || farFrom(leastY, getY()) || farFrom(greatestX, std::int64_t{getWidth()} + getX()) ||
        farFrom(greatestY, std::int64_t{getHeight()} + getY()))
        setBounds(leastX - 10, leastY - 10, greatestX - leastX + 20, greatestY - leastY + 20);

    // The path is rebuilt in place: clearing keeps its storage.
    const int originX = getX();
    // The origin is read after setBounds, because the path is relative to where the component now
    // sits.
    const int originY = getY();
    mPath.clear();
    mPath.startNewSubPath(static_cast<float>(mPoints[0].x - originX), static_cast<float>(mPoints[0].y - originY));
    for (std::size_t k = 0; k + 1 < count; ++k)
    {
        mPath.lineTo(static_cast<float>(mPoints[k + 1].x - originX), static_cast<float>(mPoints[k + 1].y - originY));
        region = region.getUnion(SegmentBox(static_cast<int>(k), originX, originY));
    }
    // A hidden cable still gets its new points and path; just the repaint request is skipped.
    if (isVisible())
        repaint(region);
}

// The margin is a fixed 5 pixels, independent of the line width. Before the first UpdateShape the
// points are all zero, which gives (-5, -5) with size 10 by 10.
juce::Rectangle<int> CableStyle::GetCableBounds() const
{
    if (mPoints.empty())
        return {};
    int leastX = mPoints[0].x;
    int leastY = mPoints[0].y;
    int greatestX = mPoints[0].x;
    int greatestY = mPoints[0].y;
    for (const juce::Point<int>& point : mPoints)
    {
        leastX = std::min(leastX, point.x);
        leastY = std::min(leastY, point.y);
        greatestX = std::max(greatestX, point.x);
        greatestY = std::max(greatestY, point.y);
    }
    const int x = leastX - 5;
    const int y = leastY - 5;
    return {x, y, (greatestX + 5) - x, (greatestY + 5) - y};
}

// Tests the box around each segment, not the line itself, so an area beside a long diagonal
// segment can count as hit. The sums use 64 bits because the caller's rectangle is not limited as
// the points are.
bool CableStyle::CableIntersects(juce::Rectangle<int> area) const
{
    const std::int64_t areaLeft = area.getX();
    const std::int64_t areaTop = area.getY();
    const std::int64_t areaRight = areaLeft + area.getWidth();
    const std::int64_t areaBottom = areaTop + area.getHeight();
    // Adding 1 to k, rather than subtracting from the size, keeps an empty list from wrapping
    // round; with fewer than two points the answer is false.
    for (std::size_t k = 0; k + 1 < mPoints.size(); ++k)
    {
        const juce::Point<int> a = mPoints[k];
        const juce::Point<int> b = mPoints[k + 1];
        const std::int64_t left = std::int64_t{std::min(a.x, b.x)} - 5;
        const std::int64_t top = std::int64_t{std::min(a.y, b.y)} - 5;
        const std::int64_t right = std::int64_t{std::max(a.x, b.x)} + 5;
        const std::int64_t bottom = std::int64_t{std::max(a.y, b.y)} + 5;
        // Touching edges count as overlapping.
        if (!(left > areaRight || areaLeft > right || top > areaBottom || areaTop > bottom))
            return true;
    }
    return false;
}

// The distance is measured along one axis, not at right angles to the line. For (0, 0) to (10, 5)
// and the point (4, 5), the line is at y = 2, so the distance is 3 and the point is near.
bool CableStyle::IsNearSegment(double px, double py, double x1, double y1, double x2, double y2)
{
    constexpr double tolerance = 4.0;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    // Both ends coincide, so there is no slope to divide by; a square around the point is tested
    // instead.
    if (std::max(std::fabs(dx), std::fabs(dy)) <= 0.0)
        return std::fabs(px - x1) < tolerance && std::fabs(py - y1) < tolerance;
    // Dividing by the longer extent keeps the divisor away from zero and the slope at 1 or less.
    if (std::fabs(dx) > std::fabs(dy))
    {
        // The formula describes an endless line, so points more than 4 pixels past either end are
        // ruled out first.
        if (px < std::min(x1, x2) - tolerance || px > std::max(x1, x2) + tolerance)
            return false;
        return std::fabs(((px - x1) / dx) * dy + y1 - py) < tolerance;
    }
    // The same test with the axes swapped, for steep segments and for those at exactly 45 degrees.
    if (py < std::min(y1, y2) - tolerance || py > std::max(y1, y2) + tolerance)
        return false;
    return std::fabs(((py - y1) / dy) * dx + x1 - px) < tolerance;
}
} // namespace Velmora::JuceVelmoraLib
