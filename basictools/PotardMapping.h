#pragma once

#include <string>

namespace Velmora::MappingTools
{
// A value curve: maps a control position on [0, 1] to a curve output and back. Curves are made
// and owned by the factory's cache and live as long as the process; nothing deletes one through
// this interface.
class IPotardMapping
{
public:
    explicit IPotardMapping(std::string text)
        : mText(std::move(text))
    {
    }

    virtual float Map(float position) const = 0;
    virtual float Inverse(float output) const = 0;
    // True when the output is already in the parameter's own units (the range is not applied).
    virtual bool OwnsRange() const { return false; }

    const std::string& GetText() const { return mText; }

protected:
    ~IPotardMapping() = default;
    IPotardMapping(const IPotardMapping&) = default;
    IPotardMapping& operator=(const IPotardMapping&) = default;

private:
    std::string mText;
};

// x^k ("X"; "linear" is order 1).
class PolynomialPotardMapping : public IPotardMapping
{
public:
    PolynomialPotardMapping(std::string text, float order);
    float Map(float x) const override;
    float Inverse(float y) const override;

private:
    float mOrder;
};

// 1 - (1 - x)^k ("InvX").
class InvPolynomialPotardMapping : public IPotardMapping
{
public:
    InvPolynomialPotardMapping(std::string text, float order);
    float Map(float x) const override;
    float Inverse(float y) const override;

private:
    float mOrder;
};

// 1 - (1 - x)^k with its inverse through the logarithm; no keyword of its own.
class InvPowPotardMapping : public IPotardMapping
{
public:
    InvPowPotardMapping(std::string text, float order);
    float Map(float x) const override;
    float Inverse(float y) const override;

protected:
    float mOrder;
};

// A power law on each side of a centre ("BipolarVariableRodaruInvPow").
class BipolarVariableRodaruInvPowPotardMapping : public InvPowPotardMapping
{
public:
    BipolarVariableRodaruInvPowPotardMapping(std::string text, float order, float centre);
    float Map(float x) const override;
    float Inverse(float y) const override;

private:
    float mCentre;
};

// (e^(kx) - 1) / (e^k - 1) ("Exp").
class ExponentialPotardMapping : public IPotardMapping
{
public:
    ExponentialPotardMapping(std::string text, float order);
    float Map(float x) const override;
    float Inverse(float y) const override;

protected:
    float mOrder;
    float mCoefficient;
};

// The exponential mirrored around the centre ("BipolarExp").
class BipolarExpPotardMapping : public ExponentialPotardMapping
{
public:
    BipolarExpPotardMapping(std::string text, float order);
    float Map(float x) const override;
    float Inverse(float y) const override;
};

// A power law mirrored around the centre ("BipolarX").
class BipolarPolynomialPotardMapping : public IPotardMapping
{
public:
    BipolarPolynomialPotardMapping(std::string text, float order);
    float Map(float x) const override;
    float Inverse(float y) const override;

private:
    float mOrder;
};

// An audio-taper polynomial ("PotA").
class PotAMapping : public IPotardMapping
{
public:
    explicit PotAMapping(std::string text);
    float Map(float x) const override;
    float Inverse(float y) const override;
};

// Envelope times in milliseconds from a fixed 21-point table ("EnveloppeTime").
class EnveloppeTimeMapping : public IPotardMapping
{
public:
    explicit EnveloppeTimeMapping(std::string text);
    float Map(float x) const override;
    float Inverse(float y) const override;
};

// Mixer times from a fixed 10-point table ("MixerTime").
class MixerTimeMapping : public IPotardMapping
{
public:
    explicit MixerTimeMapping(std::string text);
    float Map(float x) const override;
    float Inverse(float y) const override;
};

// The normalised table value at a position (linear between points), and the position of a
// normalised table value by a halving search; T holds N + 1 increasing points.
inline float TableLookup(float x, const float* table, float intervals)
{
    // Written without branches (clamps and a final select) so a loop of conversions vectorises;
    // a NaN position reads as 0.
    const int n = static_cast<int>(intervals);
    const float clamped = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    const float d = clamped * intervals;
    const int truncated = static_cast<int>(d);
    const int i = truncated < n ? truncated : n - 1;
    const float v = table[i] + (table[i + 1] - table[i]) * (d - static_cast<float>(i));
    const float result = (v - table[0]) / (table[n] - table[0]);
    return clamped >= 1.0f ? 1.0f : result;
}
float TableInverseLookup(float value, const float* table, float intervals);

// (v - lo) / (hi - lo), 0 when hi = lo; and lo + (hi - lo) x.
float Normalize(float value, float low, float high);
float Denormalize(float position, float low, float high);

namespace PotardMappingUtils
{
// The shared curve of a curve text, made on first request. Throws Velmora::CException when the
// text names no curve or is not well formed; nothing is cached then.
IPotardMapping* GetPotardMapping(const std::string& text);
// The text before its last "(" (all of it when there is none).
std::string GetMappingType(const std::string& text);
// Order and centre of "Type(order)" or "Type(order,centre)"; 1 and 0.5 without parentheses.
void ParseOrderAndRodaru(const std::string& text, float& order, float& centre);
// The index of the table named in "PlethonTable(name)"; -1 for an unknown name.
int ParsePlethonTable(const std::string& text);
} // namespace PotardMappingUtils
} // namespace Velmora::MappingTools

namespace Velmora::Plethon
{
// One of the instrument's parameter tables ("PlethonTable(name)"); its output is in the
// parameter's own units.
class PlethonPotardMapping : public MappingTools::IPotardMapping
{
public:
    // The table names in index order, and each table's point count less one and range.
    static constexpr int kTableCount = 7;
    static const char* TableName(int index);
    static float Intervals(int index);
    static float Low(int index);
    static float High(int index);
    static const float* Points(int index);

    PlethonPotardMapping(std::string text, int index);
    float Map(float x) const override { return mLow + (mHigh - mLow) * MappingTools::TableLookup(x, mTable, mIntervals); }
    float Inverse(float y) const override;
    bool OwnsRange() const override { return true; }

private:
    const float* mTable;
    float mIntervals;
    float mLow;
    float mHigh;
};
} // namespace Velmora::Plethon
