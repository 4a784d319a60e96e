#pragma once

#include "basictools/PotardMapping.h"

#include <string>

namespace Velmora::MappingTools
{
// A parameter's value range with its curve: converts between a control position and a value.
// Copied by value; the curve is shared and never owned.
class Mapping
{
public:
    // 0 to 1, automatic precisions, linear.
    Mapping();
    // Both precisions take `precision`; the curve comes from the factory (which may throw).
    Mapping(float min, float max, const std::string& curveText, int precision);
    Mapping(const Mapping&) = default;
    Mapping& operator=(const Mapping&) = default;
    virtual ~Mapping() = default;

    // Defined here so that a conversion on a known mapping costs one curve call.
    virtual float ToNormalized(float value) const
    {
        float u = value;
        if (!mOwnsRange)
        {
            const float v = value < mMin ? mMin : (value > mMax ? mMax : value);
            u = mMax == mMin ? 0.0f : (v - mMin) / (mMax - mMin);
        }
        const float r = mCurve->Inverse(u);
        return r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
    }
    virtual float FromNormalized(float position) const
    {
        const float x = position < 0.0f ? 0.0f : (position > 1.0f ? 1.0f : position);
        const float output = mCurve->Map(x);
        return mOwnsRange ? output : mMin + (mMax - mMin) * output;
    }

    // A value as text with the precision (the fine one when `fine`); -1 picks by magnitude.
    std::string GetValueText(float value, bool fine = false) const;
    std::string GetTextFromValue(float value, bool fine = false) const { return GetValueText(value, fine); }

    // What the fine text of a value adds to its coarse text (37.25 coarse 0, fine 2: 0.25).
    float GetFineRemainder(float value) const;

    // Sets both precisions; a fine precision of -1 takes the precision.
    void SetPrecision(int precision, int finePrecision);

    float GetMin() const { return mMin; }
    float GetMax() const { return mMax; }
    int GetPrecision() const { return mPrecision; }
    int GetFinePrecision() const { return mFinePrecision; }
    const IPotardMapping* GetCurve() const { return mCurve; }

private:
    float mMin = 0.0f;
    float mMax = 1.0f;
    int mPrecision = -1;
    int mFinePrecision = -1;
    IPotardMapping* mCurve = nullptr;
    // The curve never changes, so whether it owns the range is read once.
    bool mOwnsRange = false;
};
} // namespace Velmora::MappingTools
