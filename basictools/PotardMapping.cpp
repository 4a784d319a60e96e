/*
 * Turns curve texts such as "X(2)" into shared curve objects that convert a control position to an
 * output and back. GetPotardMapping looks the whole text up in a cache; on a miss it splits off
 * the type, parses the arguments, builds the matching class and, for curves with a formula type,
 * probes it over [0, 1] before storing it. Callers hold plain pointers, which rely on the cache
 * keeping its entries. The Plethon curves read points computed once on first use and return values
 * in the parameter's own units.
 */
#include "basictools/PotardMapping.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace Velmora::MappingTools
{
namespace
{
constexpr float kE = 2.718281828459045f;

// Envelope times (ms) at positions i/20, and mixer times at positions i/9.
constexpr std::array<float, 21> kEnveloppeTime{11,   22,   53,   98,   153,  231,   334,   488,   713,   1038, 1524,
                                               1992, 3129, 3700, 6017, 7900, 11931, 15200, 21340, 27435, 40000};
constexpr std::array<float, 10> kMixerTime{0, 57, 170, 348, 779, 1557, 3720, 11584, 22395, 40525};

// Linear interpolation between evenly spaced points. In kMixerTime, x = 0.5 scales to 4.5, so i =
// 4 and f = 0.5, giving 0.5 * 779 + 0.5 * 1557 = 1168.
template <std::size_t Size>
float FixedTableMap(const std::array<float, Size>& points, float x)
{
    constexpr float intervals = static_cast<float>(Size - 1);
    if (x >= 1.0f)
        return points[Size - 1];
    // NaN included: it would pass both checks and become an index.
    if (!(x >= 0.0f))
        return points[0];
    const float scaled = intervals * x;
    // x is below 1 here, so i is at most Size - 2 and points[i + 1] stays inside the table.
    const int i = static_cast<int>(scaled);
    const float f = scaled - static_cast<float>(i);
    return (1.0f - f) * points[i] + f * points[i + 1];
}

// The same interpolation read backwards: the segment holding y, then the fraction inside it.
template <std::size_t Size>
float FixedTableInverse(const std::array<float, Size>& points, float y)
{
    // Written as a negation so that NaN also gives 0.
    if (!(y > points[0]))
        return 0.0f;
    if (y >= points[Size - 1])
        return 1.0f;
    // y is below the last point, so the loop stops at the last segment at the latest. In
    // kMixerTime, 1168 lies between 779 and 1557: i = 4, f = 389 / 778 = 0.5, and the position is
    // 4.5 / 9 = 0.5.
    std::size_t i = 0;
    while (points[i + 1] < y)
        ++i;
    const float f = (y - points[i]) / (points[i + 1] - points[i]);
    return (static_cast<float>(i) + f) / static_cast<float>(Size - 1);
}

const std::string kOrderKeywords = "X,InvX,Exp,BipolarExp,BipolarX";

[[noreturn]] void ThrowNotWellFormed(const std::string& text)
{
    NRV_THROW("Not well formed mapping tag " + text + " - Expected: Type(Order,Rizazi), where order is a float and "
              "type can be " + kOrderKeywords);
}

[[noreturn]] void ThrowNotWellFormedTable(const std::string& text)
{
    std::string names;
    constexpr int listed = 6;
    for (int i = 0; i < listed; ++i)
    {
        if (i > 0)
            names += i == listed - 1 ? " or " : ", ";
        names += Plethon::PlethonPotardMapping::TableName(i);
    }
    NRV_THROW("Not well formed mapping tag " + text + " - Expected: PlethonTable(table), where table can be " + names);
}

// Both exceptions of ToFloat derive from std::logic_error, so an unreadable and an out-of-range
// number end in the same message, which quotes the whole tag. The consumed length is not asked
// for: characters after the number are ignored.
float ReadCurveNumber(const std::string& part, const std::string& text)
{
    try
    {
        return Numbers::ToFloat(part);
    }
    catch (const std::logic_error&)
    {
        ThrowNotWellFormed(text);
    }
}

// An order that leaves the curve undefined somewhere on [0, 1] is refused when the curve is made.
bool IsDefinedEverywhere(const IPotardMapping& curve)
{
    // Probes 1025 positions, both ends included. X(-1) fails at 0, where the power is infinite;
    // Exp(100) fails because e^100 overflows a float and the coefficient becomes 0. An infinite
    // inverse is let through, since Mapping clamps it to [0, 1], but NaN is not.
    for (int i = 0; i <= 1024; ++i)
    {
        const float position = static_cast<float>(i) / 1024.0f;
        if (!std::isfinite(curve.Map(position)) || std::isnan(curve.Inverse(position)))
            return false;
    }
    return true;
}

using Cache = std::map<std::string, std::shared_ptr<IPotardMapping>>;
// Keyed by the text as written, so "X(2)" and "X(2.0)" are two entries. The function-local static
// is made on first call, which lets other static initialisers ask for curves.
Cache& TheCache()
{
    static Cache cache;
    return cache;
}
} // namespace

PolynomialPotardMapping::PolynomialPotardMapping(std::string text, float order)
    : IPotardMapping(std::move(text))
    , mOrder(order)
{
}
// Order 2 takes 0.5 to 0.25, and the inverse takes the square root back to 0.5.
float PolynomialPotardMapping::Map(float x) const { return std::pow(x, mOrder); }
float PolynomialPotardMapping::Inverse(float y) const { return std::pow(y, 1.0f / mOrder); }

InvPolynomialPotardMapping::InvPolynomialPotardMapping(std::string text, float order)
    : IPotardMapping(std::move(text))
    , mOrder(order)
{
}
// The power curve turned around both ends: order 2 takes 0.5 to 1 - 0.25 = 0.75.
float InvPolynomialPotardMapping::Map(float x) const { return 1.0f - std::pow(1.0f - x, mOrder); }
float InvPolynomialPotardMapping::Inverse(float y) const { return 1.0f - std::pow(1.0f - y, 1.0f / mOrder); }

InvPowPotardMapping::InvPowPotardMapping(std::string text, float order)
    : IPotardMapping(std::move(text))
    , mOrder(order)
{
}
float InvPowPotardMapping::Map(float x) const { return 1.0f - std::pow(1.0f - x, mOrder); }
// With a positive order, y = 1 gives log(0), minus infinity, whose exponential is 0, so the result
// is 1 as expected.
float InvPowPotardMapping::Inverse(float y) const { return 1.0f - std::exp(std::log(1.0f - y) / mOrder); }

// The centre must lie strictly between 0 and 1, because Map and Inverse divide by it and by 1 -
// centre. The factory checks this before construction.
BipolarVariableRodaruInvPowPotardMapping::BipolarVariableRodaruInvPowPotardMapping(std::string text, float order,
                                                                                   float centre)
    : InvPowPotardMapping(std::move(text), order)
    , mCentre(centre)
{
}
// Each side is scaled to its own 0 to 1 run, and the two meet at the centre, which maps to itself.
// With centre 0.5 and order 2, 0.25 gives 0.5 * 0.25 = 0.125 and 0.75 gives 0.5 + 0.5 * 0.75 =
// 0.875.
float BipolarVariableRodaruInvPowPotardMapping::Map(float x) const
{
    const float c = mCentre;
    if (x <= c)
        return c * std::pow(x / c, mOrder);
    return c + (1.0f - c) * (1.0f - std::pow(1.0f - (x - c) / (1.0f - c), mOrder));
}
// The centre maps to itself, so comparing the output with it picks the same side as Map did.
float BipolarVariableRodaruInvPowPotardMapping::Inverse(float y) const
{
    const float c = mCentre;
    if (y <= c)
        return c * std::pow(y / c, 1.0f / mOrder);
    return c + (1.0f - c) * (1.0f - std::pow(1.0f - (y - c) / (1.0f - c), 1.0f / mOrder));
}

// The coefficient scales the curve to end at 1. Order 0 would divide by zero here, so the factory
// refuses it first.
ExponentialPotardMapping::ExponentialPotardMapping(std::string text, float order)
    : IPotardMapping(std::move(text))
    , mOrder(order)
    , mCoefficient(1.0f / (std::pow(kE, order) - 1.0f))
{
}
float ExponentialPotardMapping::Map(float x) const { return (std::pow(kE, mOrder * x) - 1.0f) * mCoefficient; }
float ExponentialPotardMapping::Inverse(float y) const { return std::log(y / mCoefficient + 1.0f) / mOrder; }

BipolarExpPotardMapping::BipolarExpPotardMapping(std::string text, float order)
    : ExponentialPotardMapping(std::move(text), order)
{
}
// Runs the exponential on the distance from the centre, 2x - 1 or its opposite. The ends give 0
// and 1, and both branches give 0.5 at the centre, so the curve has no jump.
float BipolarExpPotardMapping::Map(float x) const
{
    if (x <= 0.5f)
        return 0.5f * (1.0f - (std::pow(kE, mOrder * (1.0f - 2.0f * x)) - 1.0f) * mCoefficient);
    return 0.5f + 0.5f * (std::pow(kE, mOrder * (2.0f * x - 1.0f)) - 1.0f) * mCoefficient;
}
// Map keeps the lower half at or below 0.5, so the output alone tells which branch to undo.
float BipolarExpPotardMapping::Inverse(float y) const
{
    if (y <= 0.5f)
        return 0.5f * (1.0f - std::log((1.0f - 2.0f * y) / mCoefficient + 1.0f) / mOrder);
    return 0.5f + 0.5f * std::log((2.0f * y - 1.0f) / mCoefficient + 1.0f) / mOrder;
}

BipolarPolynomialPotardMapping::BipolarPolynomialPotardMapping(std::string text, float order)
    : IPotardMapping(std::move(text))
    , mOrder(order)
{
}
// t runs from -1 to 1, so the order must be whole: a negative base with a fractional exponent
// gives NaN. At x = 0.25, t = -0.5; order 2 gives 0.5 - 0.5 * 0.25 = 0.375, and order 3 keeps the
// sign by itself and gives 0.4375.
float BipolarPolynomialPotardMapping::Map(float x) const
{
    const float t = 2.0f * x - 1.0f;
    // An even whole order would fold the lower half up: the sign puts it back.
    // Read on the float itself: any order converts, however large.
    const bool even = std::fmod(std::trunc(mOrder), 2.0f) == 0.0f;
    const float sign = even ? (t < 0.0f ? -1.0f : 1.0f) : 1.0f;
    return 0.5f + 0.5f * sign * std::pow(t, mOrder);
}
// Takes the root of |t| and restores the sign after, as a fractional power of a negative number is
// NaN. For order 2, 0.375 gives t = -0.25, root 0.5, and 0.5 - 0.25 = 0.25.
float BipolarPolynomialPotardMapping::Inverse(float y) const
{
    const float t = 2.0f * y - 1.0f;
    const float sign = t < 0.0f ? -1.0f : (t > 0.0f ? 1.0f : 0.0f);
    return 0.5f + 0.5f * sign * std::pow(std::fabs(t), 1.0f / mOrder);
}

PotAMapping::PotAMapping(std::string text)
    : IPotardMapping(std::move(text))
{
}
float PotAMapping::Map(float x) const
{
    // Nested multiplication with no constant term, so position 0 gives exactly 0. The coefficients
    // add up to 1 within rounding, which is why Inverse compares with Map(1.0f) and not with 1.
    return ((((1.92725f * x - 2.4292266f) * x + 1.5810138f) * x - 0.1339677f) * x + 0.054930616f) * x;
}
float PotAMapping::Inverse(float y) const
{
    // The curve rises over [0, 1]: halve the interval down to single precision.
    if (!(y > Map(0.0f)))
        return 0.0f;
    if (y >= Map(1.0f))
        return 1.0f;
    // Through the loop Map(low) stays below y and Map(high) at or above it.
    float low = 0.0f;
    float high = 1.0f;
    for (int step = 0; step < 32; ++step)
    {
        // When low and high are neighbouring floats the midpoint rounds onto one of them, and
        // further steps would change nothing.
        const float middle = 0.5f * (low + high);
        if (middle <= low || middle >= high)
            break;
        (Map(middle) < y ? low : high) = middle;
    }
    // The answer lies between two close floats; the one whose output is nearer wins, low on a tie.
    return std::fabs(Map(low) - y) <= std::fabs(Map(high) - y) ? low : high;
}

EnveloppeTimeMapping::EnveloppeTimeMapping(std::string text)
    : IPotardMapping(std::move(text))
{
}
float EnveloppeTimeMapping::Map(float x) const { return FixedTableMap(kEnveloppeTime, x); }
float EnveloppeTimeMapping::Inverse(float y) const { return FixedTableInverse(kEnveloppeTime, y); }

MixerTimeMapping::MixerTimeMapping(std::string text)
    : IPotardMapping(std::move(text))
{
}
float MixerTimeMapping::Map(float x) const { return FixedTableMap(kMixerTime, x); }
float MixerTimeMapping::Inverse(float y) const { return FixedTableInverse(kMixerTime, y); }

// Finds the position of a normalised value. With points 0, 1, 4, 9, 16 and u = 0.5, v is 8; the
// search goes from point 4 to 2 to 3, steps back to 2 as 9 is above 8, and interpolates to (2 + 4
// / 5) / 4 = 0.7.
float TableInverseLookup(float u, const float* table, float intervals)
{
    if (u >= 1.0f)
        return 1.0f;
    if (u <= 0.0f)
        return 0.0f;
    const int n = static_cast<int>(intervals);
    // Back from the normalised value to the table's own units, so the search compares with raw
    // points.
    const float v = table[0] + (table[n] - table[0]) * u;

    // The largest power of two not above n: 1024 for 1250 intervals, 512 for 1000. Starting there,
    // both ends are within reach of the halving steps.
    int step = 1;
    while (2 * step < n + 1)
        step *= 2;
    int pos = step;
    float best = std::fabs(table[pos] - v);
    if (best == 0.0f)
        return static_cast<float>(pos) / intervals;
    // Moves by step when that brings the point nearer to v. As the points increase, v then lies no
    // more than step points away, so after the last step of 1 it is beside pos. This fails on a
    // table that is not increasing.
    for (; step > 0; step /= 2)
    {
        if (pos - step >= 0 && std::fabs(table[pos - step] - v) < best)
        {
            pos -= step;
            best = std::fabs(table[pos] - v);
            if (best == 0.0f)
                return static_cast<float>(pos) / intervals;
        }
        else if (pos + step <= n && std::fabs(table[pos + step] - v) < best)
        {
            pos += step;
            best = std::fabs(table[pos] - v);
            if (best == 0.0f)
                return static_cast<float>(pos) / intervals;
        }
    }
    // The interpolation needs the point at or below v; the search may have ended on the one above.
    if (table[pos] > v)
    {
        if (pos == 0)
            return 0.0f;
        --pos;
    }
    return (static_cast<float>(pos) + (v - table[pos]) / (table[pos + 1] - table[pos])) / intervals;
}

float Normalize(float value, float low, float high) { return high == low ? 0.0f : (value - low) / (high - low); }
float Denormalize(float position, float low, float high) { return low + (high - low) * position; }

namespace PotardMappingUtils
{
std::string GetMappingType(const std::string& text)
{
    const std::size_t open = text.rfind('(');
    return open == std::string::npos ? text : text.substr(0, open);
}

void ParseOrderAndRodaru(const std::string& text, float& order, float& centre)
{
    // Set before parsing, so a text without parentheses keeps these defaults: "X" is order 1.
    order = 1.0f;
    centre = 0.5f;
    const std::size_t open = text.rfind('(');
    if (open == std::string::npos)
        return;
    // Up to, not including, the text's last character (its closing parenthesis).
    const std::size_t begin = open + 1;
    const std::size_t end = text.size() - 1;
    // Empty for "X(" and "X()", which ReadCurveNumber then refuses as not well formed.
    const std::string inside = end > begin ? text.substr(begin, end - begin) : std::string();
    const std::size_t comma = inside.rfind(',');
    if (comma == std::string::npos)
    {
        order = ReadCurveNumber(inside, text);
        return;
    }
    order = ReadCurveNumber(inside.substr(0, comma), text);
    centre = ReadCurveNumber(inside.substr(comma + 1), text);
}

// Missing parentheses throw here, while an unknown name returns -1, which the factory turns into
// the same error.
int ParsePlethonTable(const std::string& text)
{
    const std::size_t open = text.rfind('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        ThrowNotWellFormedTable(text);
    const std::string name = close > open ? text.substr(open + 1, close - open - 1) : std::string();
    for (int i = 0; i < Plethon::PlethonPotardMapping::kTableCount; ++i)
        if (name == Plethon::PlethonPotardMapping::TableName(i))
            return i;
    return -1;
}

IPotardMapping* GetPotardMapping(const std::string& text)
{
    Cache& cache = TheCache();
    if (const auto found = cache.find(text); found != cache.end())
        return found->second.get();

    const std::string type = GetMappingType(text);
    std::shared_ptr<IPotardMapping> curve;
    if (type == "PlethonTable")
    {
        const int index = ParsePlethonTable(text);
        if (index < 0)
            ThrowNotWellFormedTable(text);
        curve = std::make_shared<Plethon::PlethonPotardMapping>(text, index);
    }
    else if (type == "PotA")
        curve = std::make_shared<PotAMapping>(text);
    else if (type == "EnveloppeTime")
        curve = std::make_shared<EnveloppeTimeMapping>(text);
    else if (type == "MixerTime")
        curve = std::make_shared<MixerTimeMapping>(text);
    else
    {
        // Parsed before the type is compared, so a bad number is reported as not well formed even
        // for an unknown type or "linear", which does not use the order.
        float order = 1.0f;
        float centre = 0.5f;
        ParseOrderAndRodaru(text, order, centre);
        if (type == "linear")
            curve = std::make_shared<PolynomialPotardMapping>(text, 1.0f);
        else if (type == "X")
            curve = std::make_shared<PolynomialPotardMapping>(text, order);
        else if (type == "InvX")
            curve = std::make_shared<InvPolynomialPotardMapping>(text, order);
        else if (type == "Exp" || type == "BipolarExp")
        {
            if (order == 0.0f)
                ThrowNotWellFormed(text);
            if (type == "Exp")
                curve = std::make_shared<ExponentialPotardMapping>(text, order);
            else
                curve = std::make_shared<BipolarExpPotardMapping>(text, order);
        }
        else if (type == "BipolarX")
        {
            // A fractional order would raise negative numbers to a fractional power in the lower
            // half.
            if (std::trunc(order) != order)
                ThrowNotWellFormed(text);
            curve = std::make_shared<BipolarPolynomialPotardMapping>(text, order);
        }
        else if (type == "BipolarVariableRodaruInvPow")
        {
            // Written as a negation so that a NaN centre is refused too.
            if (!(centre > 0.0f && centre < 1.0f))
                ThrowNotWellFormed(text);
            curve = std::make_shared<BipolarVariableRodaruInvPowPotardMapping>(text, order, centre);
        }
        else
            NRV_THROW("Potard Mapping not found " + text);
        // The types handled above take no number and skip this probe. It must come before the
        // insertion, so that a refused curve is not cached.
        if (!IsDefinedEverywhere(*curve))
            ThrowNotWellFormed(text);
    }
    // The map's shared pointer keeps the curve alive after this function returns, which the plain
    // pointer handed out depends on.
    cache.emplace(text, curve);
    return curve.get();
}
} // namespace PotardMappingUtils
} // namespace Velmora::MappingTools

namespace Velmora::Plethon
{
namespace
{
// The range is separate from the points because TableLookup normalises them first. Time can so use
// points from 0 to 1 with a range of 0 to 1000: position 0.25 reads 0.25^1.5 = 0.125 and gives
// 125.
struct TableShape
{
    const char* name;
    int intervals;
    float low;
    float high;
};

// Index order is fixed: descriptions name tables, presets keep the values they give.
constexpr std::array<TableShape, PlethonPotardMapping::kTableCount> kShapes{{
    {"Cutoff", 1250, 0.0f, 50.0f},
    {"Ratio", 1250, 1.0f, 2.25f},
    {"Stretch", 1250, 0.375f, 2.25f},
    {"Amount", 1000, 0.0f, 100.0f},
    {"Glide", 1250, 0.0f, 25.0f},
    {"Drive", 1250, 0.0f, 30.0f},
    {"Time", 1000, 0.0f, 1000.0f},
}};

using Points = std::array<float, 1251>;

// Each table's points, strictly increasing over its run, from a law of its own with t = i / N:
//   Cutoff  0 .. 50      50 t^2                     (fine at the bottom)
//   Ratio   1 .. 2.25    2.25^t                     (equal ratios)
//   Stretch 0.375 .. 2.25 0.375 * 6^t               (equal ratios)
//   Amount  0 .. 1       t^1.5                      (shared by Time)
//   Glide   0 .. 25      25 t^3
//   Drive   0 .. 30      30 log10(1 + 9 t)          (fine at the top)
const std::array<Points, 6>& AllPoints()
{
    // Filled once, on first use, and kept in static storage, so the point addresses held by the
    // curves stay valid.
    static const std::array<Points, 6> points = [] {
        std::array<Points, 6> tables{};
        for (int index = 0; index < 6; ++index)
        {
            // A run of 1000 intervals leaves the slots after index 1000 at zero. Lookups must stay
            // within the table's own interval count, as those slots break the increasing order.
            const int n = kShapes[index].intervals;
            for (int i = 0; i <= n; ++i)
            {
                const double t = static_cast<double>(i) / n;
                double value = 0.0;
                // The cases follow the index order of kShapes; moving an entry there without its
                // law here would pair a name with the wrong points.
                switch (index)
                {
                case 0: value = 50.0 * t * t; break;
                case 1: value = std::pow(2.25, t); break;
                case 2: value = 0.375 * std::pow(6.0, t); break;
                case 3: value = std::pow(t, 1.5); break;
                case 4: value = 25.0 * t * t * t; break;
                default: value = 30.0 * std::log10(1.0 + 9.0 * t); break;
                }
                tables[index][i] = static_cast<float>(value);
            }
        }
        return tables;
    }();
    return points;
}
} // namespace

const char* PlethonPotardMapping::TableName(int index) { return kShapes.at(index).name; }
float PlethonPotardMapping::Intervals(int index) { return static_cast<float>(kShapes.at(index).intervals); }
float PlethonPotardMapping::Low(int index) { return kShapes.at(index).low; }
float PlethonPotardMapping::High(int index) { return kShapes.at(index).high; }
// Sharing works because both tables have 1000 intervals; a different count for one would need
// points of its own.
const float* PlethonPotardMapping::Points(int index)
{
    // The last table reads the points of table 3.
    return AllPoints().at(index == 6 ? 3 : static_cast<std::size_t>(index)).data();
}

PlethonPotardMapping::PlethonPotardMapping(std::string text, int index)
    : IPotardMapping(std::move(text))
    , mTable(Points(index))
    , mIntervals(Intervals(index))
    , mLow(Low(index))
    , mHigh(High(index))
{
}

// Takes y in the parameter's units; values outside the range end at position 0 or 1. For Cutoff,
// 12.5 gives u = 0.25, which matches point 625 of 1250, hence position 0.5.
float PlethonPotardMapping::Inverse(float y) const
{
    const float u = mHigh == mLow ? 0.0f : (y - mLow) / (mHigh - mLow);
    return MappingTools::TableInverseLookup(u, mTable, mIntervals);
}
} // namespace Velmora::Plethon
