/*
 * Holds the parent size that derived drawables scale their fractions by, along with the numeric
 * guards that keep computed geometry within range for ints and for the renderer.
 */
#include "uilibrary/look/IDrawable.h"

#include "app/core/Exception.h"
#include "basictools/IntConversion.h"

#include <climits>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
IDrawable::IDrawable(std::string name)
    : mName(std::move(name))
{
}

IDrawable::~IDrawable() = default;

void IDrawable::SetParentSize(int width, int height)
{
    mParentX = 0;
    mParentY = 0;
    mParentWidth = width;
    mParentHeight = height;
}

void IDrawable::UpdateSkin(const std::string&) {}

void IDrawable::CheckParentBounds() const
{
    if (mParentWidth == 0)
        NRV_THROW("Parent Component WIDTH of drawable " + mName + " is null");
    if (mParentHeight == 0)
        NRV_THROW("Parent Component HEIGHT of drawable " + mName + " is null");
}

namespace DrawableDetail
{
int TruncateToInt(double value)
{
    return Numbers::TruncateToInt(value);
}

int WholePixel(double value)
{
    constexpr double kLimit = 1 << 20;
    // The limit is 1048576, so 3e9 becomes 1048576, while -7.9 becomes -7.
    return TruncateToInt(std::clamp(value, -kLimit, kLimit));
}

bool Drawable(std::initializer_list<float> values)
{
    constexpr float kLimit = 1 << 20;
    // NaN compares false with the limit, so without the isfinite test it would pass as drawable.
    for (const float value : values)
        if (!std::isfinite(value) || std::abs(value) > kLimit)
            return false;
    return true;
}
} // namespace DrawableDetail
} // namespace Velmora::JuceVelmoraLib
