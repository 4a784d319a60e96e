/*
 * Turns a shape description into a drawable outline in two stages. Construction fixes the kind
 * and, for a path read from JSON, checks the points and stores the closed outline in its own
 * coordinates. Drawing then builds a new path for the asked size, computed for built-in kinds,
 * copied and stretched for a stored outline.
 */
#include "app/model/Shape.h"

#include "app/core/Exception.h"
#include "app/model/JsonReading.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nrv
{
namespace
{
// Converting a double beyond float's range is undefined, so this runs before each cast.
bool FitsInFloat(double value)
{
    return std::isfinite(value) && std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}
} // namespace

Shape::Shape(std::int32_t kind)
    : mKind(kind)
{
    switch (kind)
    {
    case ELLIPSE:
        mName = "ELLIPSE";
        break;
    case RECTANGLE:
        mName = "RECTANGLE";
        break;
    case ROUNDED_RECTANGLE:
        mName = "ROUNDED_RECTANGLE";
        break;
    // Other numbers are kept as the kind but leave the name empty, and CreatePath returns an empty
    // path.
    default:
        break;
    }
}

Shape::Shape(const juce::var& element)
    : mKind(PATH)
{
    using namespace json;

    mName = ReadText(Get(element, "id"));
    const juce::var& points = Get(element, "path");
    if (ArraySize(points) == 0)
        NRV_THROW("[Shape] Shape \"" + mName.toStdString() + "\" has no path");

    for (int i = 0; i < ArraySize(points); ++i)
    {
        const juce::var point = ElementAt(points, i);
        if (ArraySize(point) < 2)
            NRV_THROW("[Shape] Point " + std::to_string(i) + " of shape \"" + mName.toStdString() + "\" needs x and y");
        const double x = ReadNumber(ElementAt(point, 0));
        const double y = ReadNumber(ElementAt(point, 1));
        if (!FitsInFloat(x) || !FitsInFloat(y))
            NRV_THROW("[Shape] Point " + std::to_string(i) + " of shape \"" + mName.toStdString() +
                      "\" is out of range");
        if (i == 0)
            mOutline.startNewSubPath(static_cast<float>(x), static_cast<float>(y));
        else
            mOutline.lineTo(static_cast<float>(x), static_cast<float>(y));
    }
    mOutline.closeSubPath();

    const juce::var& corner = Get(element, "corner");
    if (!IsAbsent(corner))
    {
        const double radius = ReadNumber(corner);
        if (!FitsInFloat(radius))
            NRV_THROW("[Shape] Corner of shape \"" + mName.toStdString() + "\" is out of range");
        // The radius is in outline units and is stretched later with the rest: 2 on a 20 by 10
        // rectangle drawn at 100 by 100 becomes 10 wide and 20 high.
        mOutline = mOutline.createPathWithRoundedCorners(static_cast<float>(radius));
    }
}

juce::Path Shape::CreatePath(std::int32_t width, std::int32_t height) const
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    juce::Path path;
    switch (mKind)
    {
    case ELLIPSE:
        path.addEllipse(0.0f, 0.0f, w, h);
        break;
    case RECTANGLE:
        path.addRectangle(0.0f, 0.0f, w, h);
        break;
    case ROUNDED_RECTANGLE:
    {
        // Integer division: a 95 by 24 box gets 24 / 10 + 1 = 3, and a side under 10 still gets 1.
        const std::int32_t radius = std::min(width, height) / 10 + 1;
        path.addRoundedRectangle(0.0f, 0.0f, w, h, static_cast<float>(radius));
        break;
    }
    case PATH:
    {
        path = mOutline;
        const auto bounds = path.getBounds();
        // Coordinates far apart enough to overflow the bounds cannot be placed in a box.
        if (!std::isfinite(bounds.getWidth()) || !std::isfinite(bounds.getHeight()))
            return {};
        // A flat outline keeps its size along the flat axis rather than dividing by zero.
        const float scaleX = bounds.getWidth() > 0.0f ? w / bounds.getWidth() : 1.0f;
        const float scaleY = bounds.getHeight() > 0.0f ? h / bounds.getHeight() : 1.0f;
        // Moving to the origin comes first, or the offset would be scaled too: x from 10 to 30 at
        // width 100 becomes 0 to 20, then 0 to 100. A tiny extent can overflow the division; that
        // axis then keeps its size.
        path.applyTransform(juce::AffineTransform::translation(-bounds.getX(), -bounds.getY())
                                .scaled(std::isfinite(scaleX) ? scaleX : 1.0f, std::isfinite(scaleY) ? scaleY : 1.0f));
        break;
    }
    default:
        break;
    }
    return path;
}
} // namespace nrv
