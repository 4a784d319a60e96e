#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace Velmora::JuceVelmoraLib::RotatedPlane
{
// The unit square of two values shown turned by 45 degrees about its centre, so that it reads as a
// diamond. The angle is the designed one, a little short of a quarter of pi, and stays so: frames
// and pictures were drawn for it.
constexpr double kAngle = 0.785379;

// Values to the screen's unit square: turned back and shrunk by 1/sqrt(2) to fit.
inline juce::Point<float> ToScreen(float x, float y)
{
    const double c = std::cos(kAngle);
    const double s = std::sin(kAngle);
    const double k = 1.0 / std::sqrt(2.0);
    const double dx = x - 0.5;
    const double dy = y - 0.5;
    return {static_cast<float>(0.5 + k * (c * dx + s * dy)), static_cast<float>(0.5 + k * (-s * dx + c * dy))};
}

// An offset of the screen's unit square into value space: turned and grown by sqrt(2).
inline juce::Point<float> OffsetToPlane(float dx, float dy)
{
    const double c = std::cos(kAngle);
    const double s = std::sin(kAngle);
    const double h = std::sqrt(2.0);
    return {static_cast<float>(h * (c * dx - s * dy)), static_cast<float>(h * (s * dx + c * dy))};
}

// A point of the screen's unit square into value space.
inline juce::Point<float> ToPlane(float x, float y)
{
    const juce::Point<float> offset = OffsetToPlane(x - 0.5f, y - 0.5f);
    return {0.5f + offset.x, 0.5f + offset.y};
}
} // namespace Velmora::JuceVelmoraLib::RotatedPlane
