/*
 * Pairs a value range with a shared curve and prints values at a coarse or a fine precision.
 * GetValueText does the formatting, and GetFineRemainder reads two of its texts back, so both
 * follow the same rounding. The curve comes from the factory at construction.
 */
#include "basictools/Mapping.h"

#include "basictools/NumberReaders.h"
#include "platform/CLocale.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace Velmora::MappingTools
{
namespace
{
// The curve of nearly every parameter, looked up once.
IPotardMapping* Linear()
{
    static IPotardMapping* const linear = PotardMappingUtils::GetPotardMapping("linear");
    return linear;
}
} // namespace

// mOwnsRange is read through mCurve, so mCurve must stay declared before it.
Mapping::Mapping()
    : mCurve(Linear())
    , mOwnsRange(mCurve->OwnsRange())
{
}

Mapping::Mapping(float min, float max, const std::string& curveText, int precision)
    : mMin(min)
    , mMax(max)
    , mPrecision(precision)
    , mFinePrecision(precision)
    , mCurve(curveText == "linear" ? Linear() : PotardMappingUtils::GetPotardMapping(curveText))
    , mOwnsRange(mCurve->OwnsRange())
{
}

void Mapping::SetPrecision(int precision, int finePrecision)
{
    mPrecision = precision;
    mFinePrecision = finePrecision == -1 ? precision : finePrecision;
}

// Works on the rounded texts, so the result can be negative: 37.75 with precisions 0 and 2 gives
// 37.75 - 38 = -0.25.
float Mapping::GetFineRemainder(float value) const
{
    const double fine = Numbers::Atof(GetValueText(value, true).c_str());
    const double coarse = Numbers::Atof(GetValueText(value, false).c_str());
    return static_cast<float>(fine - coarse);
}

std::string Mapping::GetValueText(float value, bool fine) const
{
    const double v = value;
    int precision = fine ? mFinePrecision : mPrecision;
    if (precision == -1)
    {
        // The band is chosen before rounding, so 9.999 takes two decimals and prints as 10.00.
        const double magnitude = std::fabs(v);
        precision = magnitude == 0.0 ? 2 : magnitude < 1.0 ? 3 : magnitude < 10.0 ? 2 : magnitude < 100.0 ? 1 : 0;
    }
    // Halves round away from zero here: 0.125 at two decimals gives 0.13, where printf alone may
    // give 0.12.
    const double scale = std::pow(10.0, precision);
    double rounded = std::round(v * scale) / scale;
    // Never "-0.00".
    if (std::fabs(rounded) < DBL_EPSILON)
        rounded = 0.0;
    char text[256];
    nrv::platform::CSnprintf(text, sizeof text, "%.*f", precision, rounded);
    return text;
}
} // namespace Velmora::MappingTools
