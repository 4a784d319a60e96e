/*
 * Draws an equaliser's response curve with draggable band handles and turns mouse positions back
 * into parameter values. Create reads and checks the attributes, then builds the component. From
 * there data runs one way: ReadBand pulls normalised values from the parameter controllers,
 * ComputeCoefficients turns them into filters, and BuildCurve samples those into the paths that
 * PaintComponent strokes and fills. Mouse edits go out through the controllers and return by the
 * same route in OnParameterChanged. The stored filters are the inverse of the response shown, so
 * BuildCurve negates their dB values.
 */
#include "uilibrary/widgets/extended/ParamEQ.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/CLocale.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// ComputeCoefficients and GetMagnitude must share this rate, because coefficients designed at one
// rate give the wrong response when evaluated at another.
constexpr double kSampleRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// Points at equal steps of the normalised frequency, in Hz. NormToFrequency and XToBandNorm both
// search it, so it must stay in ascending order.
constexpr std::array<float, 11> kFrequencyTable{20.0f,      130.105f,  319.81f,    661.677f,   1204.197f, 2018.0f,
                                                3242.0581f, 5129.896f, 8095.8008f, 12761.026f, 20000.0f};
// Linear gain factors from 0.1 (-20 dB) to 10 (+20 dB). The middle entry, index 9 of 0 to 18, is
// 1.0, so a normalised 0.5 means 0 dB; BuildCurve's flat test relies on that.
constexpr std::array<float, 19> kGainTable{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f,
                                           2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f};
constexpr std::array<float, 6> kQTable{1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 20.0f};

// Where each band's values sit in the parameter list (-1: the shelves have no Q).
constexpr std::array<int, 4> kFrequencyIndex{0, 3, 7, 11};
constexpr std::array<int, 4> kGainIndex{1, 4, 8, 12};
constexpr std::array<int, 4> kQIndex{-1, 5, 9, -1};
constexpr std::array<int, 4> kEnabledIndex{2, 6, 10, 13};

// Interpolates linearly between equally spaced entries and holds the end entries outside 0 to 1.
// In the gain table 0.75 gives s = 13.5, halfway between entries 13 and 14, so the result is 5.5.
template <std::size_t N> float Lookup(const std::array<float, N>& table, float value)
{
    // Taking 1 and above here keeps i at N - 2 or less below, so table[i + 1] stays inside the
    // array.
    if (value >= 1.0f)
        return table[N - 1];
    if (value < 0.0f)
        return table[0];
    const float s = value * static_cast<float>(N - 1);
    const auto i = static_cast<std::size_t>(s);
    const float f = s - static_cast<float>(i);
    return (1.0f - f) * table[i] + f * table[i + 1];
}

// The largest table index whose frequency is at most `limit`; -1 when there is none.
int LastTableIndexAtMost(float limit)
{
    for (int i = static_cast<int>(kFrequencyTable.size()) - 1; i >= 0; --i)
        if (kFrequencyTable[static_cast<std::size_t>(i)] <= limit)
            return i;
    return -1;
}

// The index is clamped because callers compute it from the display range: lo + 1 and lo + 2 + k
// can pass the last entry when that range covers little of the table.
float Table(int index)
{
    return kFrequencyTable[static_cast<std::size_t>(
        std::clamp(index, 0, static_cast<int>(kFrequencyTable.size()) - 1))];
}

// A pixel coordinate from a computed value that may be out of range or not a number.
int ToPixel(double value)
{
    // A NaN passes through std::clamp unchanged, and converting it to int is undefined, so it has
    // to be caught first.
    if (std::isnan(value))
        return 0;
    // Rounds down rather than towards zero, so -0.5 becomes -1 and pixels left of the origin keep
    // the same spacing. The clamp comes before the cast to keep the value within int.
    return static_cast<int>(std::floor(std::clamp(value, -1.0e6, 1.0e6)));
}

int ReadInt(const DeclarativeUI::XmlAttribute* attribute, int fallback)
{
    return attribute == nullptr ? fallback : Numbers::Atoi(xml_tools::Text(attribute).c_str());
}
} // namespace

// The margins leave room for the grid's labels and shrink to nothing or one pixel without a grid.
// With the default point size of 10 the insets are 35 left, 14 bottom, 10 right and 5 top. Throws
// when a pin image is named but cannot be set.
ParamEQ::ParamEQ(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                 const std::vector<int>& parameterIds, const ParamEQAttributes& attributes)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mParameterIds(parameterIds)
    , mColour(attributes.colour)
    , mGridColour(attributes.colour.withAlpha(0.5f))
    , mPointSize(attributes.pointSize)
    , mDbLines(attributes.dbLines)
    , mFreqLines(attributes.freqLines)
    , mLeftMargin(attributes.drawGrid ? 35 : 0)
    , mBottomMargin(attributes.drawGrid ? 14 : 0)
    , mRightInset(attributes.drawGrid ? attributes.pointSize : 1)
    , mTopInset(attributes.drawGrid ? attributes.pointSize / 2 : 1)
    , mMaxFreq(attributes.maxFreq)
    , mMinFreq(attributes.minFreq)
    , mDrawGrid(attributes.drawGrid)
    , mDrawGlow(attributes.drawGlow)
    , mBandMin(attributes.bandMin)
    , mBandMax(attributes.bandMax)
{
    SetClickOnMouseDown(true);
    if (!attributes.pinImage.empty())
    {
        if (!SetImage("pin-image", attributes.pinImage, true))
            NRV_THROW(ExtendedFactory::MissingImageText(attributes.pinImage, "param-eq", name));
        mHasPin = true;
    }
    // The values must be read before BuildCurve, which evaluates the coefficients that ReadBand
    // leaves behind. Without a positive plot width the curve gets no samples; UpdateChildrenBounds
    // rebuilds it once there is a size.
    for (int band = 1; band <= 4; ++band)
        ReadBand(band);
    BuildCurve();
    repaint();
}

ParamEQ::~ParamEQ() = default;

ParamEQAttributes ParamEQ::GetParamEQAttribute(const DeclarativeUI::XmlNode* element,
                                               DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const std::string node = ExtendedFactory::ElementName(element);
    const auto attribute = [&](const std::string& name)
    { return ExtendedFactory::StyledAttribute(element, style, name); };
    const auto refuse = [&](const DeclarativeUI::XmlAttribute* given, const std::string& name)
    { NRV_THROW(ExtendedFactory::InvalidValueText(xml_tools::Text(given), name, node)); };

    ParamEQAttributes result;
    if (const DeclarativeUI::XmlAttribute* colour = attribute("color"))
        result.colour = AColour::ParseColourValue(colour, context);
    // Beyond these bounds the margins overflow or the grid takes the paint forever.
    constexpr int kLargest = 10000;
    // Zero is accepted as a point size; only negative and oversized values are refused.
    if (const DeclarativeUI::XmlAttribute* size = attribute("point-size"))
        if ((result.pointSize = ReadInt(size, 0)) < 0 || result.pointSize > kLargest)
            refuse(size, "point-size");

    const DeclarativeUI::XmlAttribute* minFreq = attribute("min-freq");
    const DeclarativeUI::XmlAttribute* maxFreq = attribute("max-freq");
    // The limits are taken as a pair, since one given limit combined with the other's default
    // could form a range nobody asked for.
    if ((minFreq == nullptr) != (maxFreq == nullptr))
        NRV_THROW("One of the attributes (freq-min or freq-max) is not defined");
    if (minFreq != nullptr)
    {
        result.minFreq = ReadInt(minFreq, 0);
        result.maxFreq = ReadInt(maxFreq, 0);
        // The minimum is a divisor and sits inside a logarithm in the axis formulas, so it has to
        // be positive.
        if (result.minFreq <= 0)
            refuse(minFreq, "min-freq");
        // The axis spans the whole number of times the maximum holds the minimum: below two it
        // would be empty.
        if (result.maxFreq <= result.minFreq || result.maxFreq / result.minFreq < 2)
            refuse(maxFreq, "max-freq");
    }

    // At least one line is needed because DrawDbGrid divides by this count; DrawFrequencyGrid does
    // the same with freq-lines.
    if (const DeclarativeUI::XmlAttribute* lines = attribute("dB-lines"))
        if ((result.dbLines = ReadInt(lines, 0)) < 1 || result.dbLines > kLargest)
            refuse(lines, "dB-lines");
    if (const DeclarativeUI::XmlAttribute* lines = attribute("freq-lines"))
        if ((result.freqLines = ReadInt(lines, 0)) < 1 || result.freqLines > kLargest)
            refuse(lines, "freq-lines");

    // The attributes are numbered from 1 while the arrays start at 0. A missing one stays -1,
    // which BandFrequency and XToBandNorm take as no range of the band's own.
    for (std::size_t band = 0; band < 4; ++band)
    {
        const std::string number = std::to_string(band + 1);
        result.bandMin[band] = ReadInt(attribute("min" + number), -1);
        result.bandMax[band] = ReadInt(attribute("max" + number), -1);
    }
    // Only the value 1 switches the grid on; other numbers switch it off, and an absent attribute
    // keeps the default of on. The glow reads the same way but defaults to off.
    if (const DeclarativeUI::XmlAttribute* grid = attribute("draw-grid"))
        result.drawGrid = ReadInt(grid, 0) == 1;
    if (const DeclarativeUI::XmlAttribute* glow = attribute("draw-glow"))
        result.drawGlow = ReadInt(glow, 0) == 1;
    if (const DeclarativeUI::XmlAttribute* pin = attribute("pin-image"))
        result.pinImage = DeclarativeUI::ReplaceAliases(xml_tools::Text(pin), context.mConstants);
    return result;
}

// Returns a raw pointer that the caller owns. The unique_ptr holds the component until the tooltip
// is registered, so an exception there does not leak it.
ParamEQ* ParamEQ::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                         DeclarativeUI::IParameterControllerGenerator* generator,
                         DeclarativeUI::SmartComponentAttributes& context)
{
    const ParamEQAttributes attributes = GetParamEQAttribute(element, context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    const std::vector<int>& ids = ExtendedFactory::ParameterIds(parameters, kParameterCount, element, name);
    auto equaliser = std::make_unique<ParamEQ>(name, generator, ids, attributes);
    ExtendedFactory::RegisterParamTooltip(context, parameters, *equaliser);
    return equaliser.release();
}

float ParamEQ::GainFromTable(float value)
{
    return Lookup(kGainTable, value);
}

float ParamEQ::QFromTable(float value)
{
    return Lookup(kQTable, value);
}

// Bands count from 1 here and in the other band methods, while the arrays start at 0. Band 2 reads
// kFrequencyIndex[1], which is 3, so its frequency is the fourth parameter id.
int ParamEQ::FrequencyId(int band) const
{
    return mParameterIds[static_cast<std::size_t>(kFrequencyIndex[static_cast<std::size_t>(band - 1)])];
}

int ParamEQ::GainId(int band) const
{
    return mParameterIds[static_cast<std::size_t>(kGainIndex[static_cast<std::size_t>(band - 1)])];
}

int ParamEQ::QId(int band) const
{
    const int index = kQIndex[static_cast<std::size_t>(band - 1)];
    return index < 0 ? -1 : mParameterIds[static_cast<std::size_t>(index)];
}

float ParamEQ::ReadValue(std::size_t index)
{
    return GetParameterController(mParameterIds[index])->GetValue();
}

// Coefficients are recomputed for all bands after one band is read, so in a loop over the bands
// they are consistent only after the last call.
void ParamEQ::ReadBand(int band)
{
    const auto b = static_cast<std::size_t>(band - 1);
    mBandFrequency[b] = ReadValue(static_cast<std::size_t>(kFrequencyIndex[b]));
    mBandGain[b] = ReadValue(static_cast<std::size_t>(kGainIndex[b]));
    // Only bands 2 and 3 have a Q, so mBandQ holds two values and band 2 lands in slot 0.
    if (kQIndex[b] >= 0)
        mBandQ[b - 1] = ReadValue(static_cast<std::size_t>(kQIndex[b]));
    // Rounding up makes a value above zero count as enabled: 0.01 becomes 1, while 0 and -0.5 stay
    // off.
    for (std::size_t i = 0; i < 4; ++i)
        mBandEnabled[i] = std::ceil(ReadValue(static_cast<std::size_t>(kEnabledIndex[i]))) > 0.0f ? 1 : 0;
    ComputeCoefficients();
}

// Zero or negative when the component is lower than its margins, so callers that divide by it
// check first.
float ParamEQ::PlotHeight() const
{
    return static_cast<float>(getHeight() - mBottomMargin - mTopInset);
}

// The division is between integers: 20000 over 12 gives 1666. FrequencyToX uses the same quotient,
// which keeps it and XToFrequency inverse to each other apart from pixel rounding.
double ParamEQ::Decades() const
{
    return std::log10(static_cast<double>(mMaxFreq / mMinFreq));
}

// The half pixel makes BuildCurve's loop stop one pixel short of the maximum frequency: if that
// falls on x = 535 with a left margin of 35, the width is 499.5 and the last sample is at 534.
float ParamEQ::PlotWidth() const
{
    return static_cast<float>(FrequencyToX(mMaxFreq) - mLeftMargin) - 0.5f;
}

// Uses only the table points above lo, the last point at or below the display minimum, up to hi.
// With the defaults lo is -1 and hi is 10, giving ten segments, so 0.5 falls on entry 5, 2018 Hz.
// XToBandNorm must pick its points the same way.
float ParamEQ::NormToFrequency(float value) const
{
    const int lo = LastTableIndexAtMost(static_cast<float>(mMinFreq));
    const int hi = LastTableIndexAtMost(static_cast<float>(mMaxFreq));
    if (value >= 1.0f)
        return static_cast<float>(mMaxFreq);
    // With fewer than two usable points there is no segment to interpolate in, so the first point
    // stands for every value below 1.
    if (value < 0.0f || hi - lo - 1 < 1)
        return Table(lo + 1);
    const float s = static_cast<float>(hi - lo - 1) * value;
    const int k = static_cast<int>(s);
    const float f = s - static_cast<float>(k);
    return (1.0f - f) * Table(lo + 1 + k) + f * Table(lo + 2 + k);
}

// A band's own range applies only when its minimum is not negative and its maximum is larger. The
// table frequency is then mapped linearly from 20 to 20000 Hz onto it: 2018 Hz gives t = 0.1,
// which in a band from 100 to 1100 is 200 Hz.
float ParamEQ::BandFrequency(int band, float value) const
{
    const auto b = static_cast<std::size_t>(band - 1);
    const float frequency = NormToFrequency(value);
    if (mBandMin[b] >= 0 && mBandMax[b] > mBandMin[b])
    {
        const float t = std::clamp((frequency - 20.0f) / (20000.0f - 20.0f), 0.0f, 1.0f);
        return (1.0f - t) * static_cast<float>(mBandMin[b]) + t * static_cast<float>(mBandMax[b]);
    }
    return frequency;
}

// Places frequencies logarithmically. With a left margin of 35, a span of 500 and the default
// range, 1200 Hz is ln 100 / ln 1666 = 0.621 of the way, so x is 345. A frequency below the
// minimum falls left of the margin.
int ParamEQ::FrequencyToX(double frequency) const
{
    if (frequency <= 0.0)
        return mLeftMargin;
    const double span = getWidth() - mRightInset - mLeftMargin;
    return ToPixel(mLeftMargin +
                   span * std::log(frequency / mMinFreq) / std::log(static_cast<double>(mMaxFreq / mMinFreq)));
}

int ParamEQ::BandToX(int band) const
{
    return FrequencyToX(BandFrequency(band, mBandFrequency[static_cast<std::size_t>(band - 1)]));
}

double ParamEQ::XToFrequency(double x) const
{
    const double span = getWidth() - mRightInset - mLeftMargin;
    // A component narrower than its margins has no axis to divide by, so each x reads as the
    // minimum.
    if (span <= 0.0)
        return mMinFreq;
    return mMinFreq * std::pow(10.0, (x - mLeftMargin) * Decades() / span);
}

// Reverses BandFrequency: the x becomes Hz, a band range is unmapped to 20 to 20000 Hz, and the
// table segment holding the result gives the value. In a band from 100 to 1100, 200 Hz gives t =
// 0.1 and 2018 Hz, entry 5, so with the default display the result is 5 / 10 = 0.5.
float ParamEQ::XToBandNorm(float x, int band) const
{
    const auto b = static_cast<std::size_t>(band - 1);
    auto fx = static_cast<float>(XToFrequency(x));
    if (mBandMin[b] >= 0 && mBandMax[b] > mBandMin[b])
    {
        const float t = std::clamp(
            (fx - static_cast<float>(mBandMin[b])) / static_cast<float>(mBandMax[b] - mBandMin[b]), 0.0f, 1.0f);
        fx = 20000.0f * t + 20.0f * (1.0f - t);
    }
    const int lo = LastTableIndexAtMost(static_cast<float>(mMinFreq));
    const int hi = LastTableIndexAtMost(static_cast<float>(mMaxFreq));
    if (hi - lo - 1 < 1)
        return 0.0f;
    int k = -1;
    for (int i = hi; i >= lo + 1; --i)
        if (Table(i) <= fx)
        {
            k = i;
            break;
        }
    // Below the first usable point the value is held at 0, and from the last one upwards at 1,
    // which also keeps Table(k + 1) a different point from Table(k) in the division.
    if (k < 0)
        return 0.0f;
    if (k == hi)
        return 1.0f;
    return ((fx - Table(k)) / (Table(k + 1) - Table(k)) + static_cast<float>(k - lo - 1)) /
           static_cast<float>(hi - lo - 1);
}

// Turns the normalised values into second-order sections by the bilinear transform, with a0 scaled
// to 1. Disabled bands are computed too; GetMagnitude leaves them out.
void ParamEQ::ComputeCoefficients()
{
    // Compares the displayed decades with the three from 20 to 20000 Hz and scales Q to suit. A
    // display from 200 to 20000 Hz has ratio 2/3 and multiplies Q by 2^(1/3), about 1.26; a full
    // three decades leave it unchanged.
    const double ratio = std::log10(static_cast<double>(mMaxFreq / mMinFreq)) / std::log10(20000.0 / 20.0);
    const double qScale = std::pow(2.0, 1.0 - ratio);
    const double root2 = std::sqrt(2.0);
    for (std::size_t b = 0; b < 4; ++b)
    {
        const double gain = 20.0 * std::log10(GainFromTable(mBandGain[b]));
        const double frequency = BandFrequency(static_cast<int>(b) + 1, mBandFrequency[b]);
        const double K = std::tan(kPi * frequency / kSampleRate);
        const double K2 = K * K;
        // V comes from the absolute gain and is at least 1; the sign only picks the branch. At 0
        // dB V is 1, numerator and denominator match, and both branches of a band give a magnitude
        // of 1.
        const double V = std::pow(10.0, std::fabs(gain) / 20.0);
        const double root2V = std::sqrt(2.0 * V);
        double b0 = 1.0;
        double b1 = 0.0;
        double b2 = 0.0;
        double a1 = 0.0;
        double a2 = 0.0;
        // Each band keeps the filter that undoes its gain: a boost is drawn through the cut.
        if (b == 0)
        {
            // V sits in the denominator for a boost, so at 0 Hz the magnitude is 1 / V. A gain of
            // +20 dB has V = 10 and magnitude 0.1, which BuildCurve's negation draws as +20 dB.
            if (gain > 0.0)
            {
                const double D = 1.0 + root2V * K + V * K2;
                b0 = (1.0 + root2 * K + K2) / D;
                b1 = 2.0 * (K2 - 1.0) / D;
                b2 = (1.0 - root2 * K + K2) / D;
                a1 = 2.0 * (V * K2 - 1.0) / D;
                a2 = (1.0 - root2V * K + V * K2) / D;
            }
            else
            {
                const double D = 1.0 + root2 * K + K2;
                b0 = (1.0 + root2V * K + V * K2) / D;
                b1 = 2.0 * (V * K2 - 1.0) / D;
                b2 = (1.0 - root2V * K + V * K2) / D;
                a1 = 2.0 * (K2 - 1.0) / D;
                a2 = (1.0 - root2 * K + K2) / D;
            }
        }
        else if (b == 3)
        {
            if (gain >= 0.0)
            {
                const double D = V + root2V * K + K2;
                const double root2OverV = std::sqrt(2.0 / V);
                // D2 is D divided by V. The denominator polynomial starts with V here, so its
                // other terms need this second divisor to bring the leading coefficient to 1.
                const double D2 = 1.0 + root2OverV * K + K2 / V;
                b0 = (1.0 + root2 * K + K2) / D;
                b1 = 2.0 * (K2 - 1.0) / D;
                b2 = (1.0 - root2 * K + K2) / D;
                a1 = 2.0 * (K2 / V - 1.0) / D2;
                a2 = (1.0 - root2OverV * K + K2 / V) / D2;
            }
            else
            {
                const double D = 1.0 + root2 * K + K2;
                b0 = (V + root2V * K + K2) / D;
                b1 = 2.0 * (K2 - V) / D;
                b2 = (V - root2V * K + K2) / D;
                a1 = 2.0 * (K2 - 1.0) / D;
                a2 = (1.0 - root2 * K + K2) / D;
            }
        }
        else
        {
            const double Q = QFromTable(mBandQ[b - 1]) * qScale;
            if (gain > 0.0)
            {
                const double D = 1.0 + V * K / Q + K2;
                b0 = (1.0 + K / Q + K2) / D;
                b1 = 2.0 * (K2 - 1.0) / D;
                b2 = (1.0 - K / Q + K2) / D;
                a2 = (1.0 - V * K / Q + K2) / D;
            }
            else
            {
                const double D = 1.0 + K / Q + K2;
                b0 = (1.0 + V * K / Q + K2) / D;
                b1 = 2.0 * (K2 - 1.0) / D;
                b2 = (1.0 - V * K / Q + K2) / D;
                a2 = (1.0 - K / Q + K2) / D;
            }
            // The middle terms of a peak's numerator and denominator are equal for boost and cut
            // alike, so they cancel no gain and are computed once.
            a1 = b1;
        }
        mB0[b] = b0;
        mB1[b] = b1;
        mB2[b] = b2;
        mA1[b] = a1;
        mA2[b] = a2;
    }
}

std::array<double, 5> ParamEQ::GetCoefficients(int band) const
{
    const auto b = static_cast<std::size_t>(band - 1);
    return {mB0[b], mB1[b], mB2[b], mA1[b], mA2[b]};
}

// Evaluates each section as (b0 z² + b1 z + b2) / (z² + a1 z + a2) at the frequency's angle. This
// is the magnitude of the stored inverse filters, not of the curve on screen.
double ParamEQ::GetMagnitude(double frequency) const
{
    const double omega = 2.0 * kPi * frequency / kSampleRate;
    const double c = std::cos(omega);
    const double s = std::sin(omega);
    // z and z² on the unit circle; the squared magnitudes are multiplied and rooted once.
    const double c2 = c * c - s * s;
    const double s2 = 2.0 * c * s;
    double product = 1.0;
    for (std::size_t b = 0; b < 4; ++b)
    {
        if (mBandEnabled[b] == 0)
            continue;
        const double numRe = mB0[b] * c2 + mB1[b] * c + mB2[b];
        const double numIm = mB0[b] * s2 + mB1[b] * s;
        const double denRe = c2 + mA1[b] * c + mA2[b];
        const double denIm = s2 + mA1[b] * s;
        product *= (numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm);
    }
    return std::sqrt(product);
}

// Spreads 80 dB over the plot height. At a height of 179 with insets 5 and 14 the plot is 160
// pixels, 2 per dB, so 0 dB is at y = 85 and +20 dB at 45. Values beyond the range stop at the
// plot's edges, and NaN is drawn as 0 dB.
float ParamEQ::DbToY(double dB) const
{
    if (std::isnan(dB))
        dB = 0.0;
    const double bottom = getHeight() - mBottomMargin;
    const double y = bottom - (dB + mDbRange) * ((getHeight() - mBottomMargin - mTopInset) / (2.0 * mDbRange));
    return static_cast<float>(std::max(static_cast<double>(mTopInset), std::min(y, bottom)));
}

// Samples the response once per pixel column, so both paths depend on the size as well as the
// parameters. It must run after ComputeCoefficients and before the next paint.
void ParamEQ::BuildCurve()
{
    mCurvePath.clear();
    mFillPath.clear();
    const float plotHeight = PlotHeight();
    const float plotWidth = PlotWidth();
    const float start = DbToY(-20.0 * std::log10(GetMagnitude(mMinFreq)));
    mCurvePath.startNewSubPath(static_cast<float>(mLeftMargin), start);
    mFillPath.startNewSubPath(0.0f, plotHeight / 2.0f);

    // With each contributing gain at 0 dB one value serves all columns, which skips the per-pixel
    // evaluation and the smoothing. A disabled first band with another gain only loses this
    // shortcut; GetMagnitude still ignores it.
    bool flat = mBandGain[0] == 0.5f;
    for (std::size_t b = 1; b < 4; ++b)
        flat = flat && (mBandEnabled[b] == 0 || mBandGain[b] == 0.5f);

    mCurveY.clear();
    for (int x = mLeftMargin + 1; static_cast<float>(x) < static_cast<float>(mLeftMargin) + plotWidth; ++x)
        mCurveY.push_back(flat ? start : DbToY(-20.0 * std::log10(GetMagnitude(XToFrequency(x)))));
    if (!flat)
        SmoothCurve();

    // The fill runs from x = 0 to the full width, past the ends of the curve, so its first and
    // last heights are extended sideways to the edges.
    if (!mCurveY.empty())
        mFillPath.lineTo(0.0f, mCurveY.front());
    for (std::size_t i = 0; i < mCurveY.size(); ++i)
    {
        const auto x = static_cast<float>(mLeftMargin + 1 + static_cast<int>(i));
        mCurvePath.lineTo(x, mCurveY[i]);
        mFillPath.lineTo(x, mCurveY[i]);
    }
    if (!mCurveY.empty())
        mFillPath.lineTo(static_cast<float>(getWidth()), mCurveY.back());
    mFillPath.lineTo(static_cast<float>(getWidth()), plotHeight / 2.0f);
    mFillPath.closeSubPath();
}

// Replaces each inner sample by a centred average of up to five. The second sample averages three
// values and the third five; with two samples or fewer nothing changes.
void ParamEQ::SmoothCurve()
{
    const std::size_t n = mCurveY.size();
    // Averages are taken from this copy, because values already smoothed in mCurveY would
    // otherwise feed into their neighbours.
    mRawY.assign(mCurveY.begin(), mCurveY.end());
    // The window narrows towards the ends, so the first and last values stay.
    for (std::size_t i = 1; i + 1 < n; ++i)
    {
        const std::size_t r = std::min<std::size_t>({2, i, n - 1 - i});
        float sum = 0.0f;
        for (std::size_t j = i - r; j <= i + r; ++j)
            sum += mRawY[j];
        mCurveY[i] = sum / static_cast<float>(2 * r + 1);
    }
}

// The height follows the normalised gain, not dB, so a handle need not lie on the curve. With 160
// pixels of plot and a top inset of 5, a gain of 0.75 puts it at y = 45, while 0.5 is the middle.
// GainAt is the inverse.
juce::Point<float> ParamEQ::HandleCentre(int band) const
{
    return {static_cast<float>(BandToX(band)),
            (1.0f - mBandGain[static_cast<std::size_t>(band - 1)]) * PlotHeight() + static_cast<float>(mTopInset)};
}

// Compares squared distances, which avoids a root. Disabled bands cannot be hit, and on a tie the
// lower band wins because the comparison is strict.
int ParamEQ::HitTestHandles(float x, float y) const
{
    int nearest = -1;
    float nearestDistance = 100000.0f;
    for (int band = 1; band <= 4; ++band)
    {
        if (!IsBandEnabled(band))
            continue;
        const juce::Point<float> centre = HandleCentre(band);
        const float distance = (centre.x - x) * (centre.x - x) + (centre.y - y) * (centre.y - y);
        if (distance < nearestDistance)
        {
            nearest = band;
            nearestDistance = distance;
        }
    }
    // The limit is itself compared with a squared distance: a point size of 10 gives 30, a reach
    // of about 5.5 pixels. With a pin the reach is half its scaled height, squared to match.
    float limit = static_cast<float>(3 * mPointSize);
    if (mPinHeight > 0)
    {
        const float radius =
            static_cast<float>(mPinHeight) * 0.5f * ExtendedFactory::DrawingRatio(getHeight(), mReferenceHeight);
        // The cap keeps a very large radius within int before the fraction is dropped.
        limit = static_cast<float>(static_cast<int>(std::min(radius * radius, 1.0e9f)));
    }
    return nearest != -1 && nearestDistance <= limit ? nearest : -1;
}

// The top of the plot gives 1 and the bottom 0, and positions outside are held at those ends.
// Without a plot height the result is 0 rather than a division by zero.
float ParamEQ::GainAt(float y) const
{
    const float plotHeight = PlotHeight();
    if (plotHeight <= 0.0f)
        return 0.0f;
    return std::clamp(1.0f - (y - static_cast<float>(mTopInset)) / plotHeight, 0.0f, 1.0f);
}

void ParamEQ::ApplyBandValues(int band, float frequency, float value, bool rightButton)
{
    if (rightButton)
    {
        if (band == 2 || band == 3)
            SetValue(QId(band), std::clamp(mQAtPress - value, 0.0f, 1.0f), true);
        return;
    }
    SetValue(FrequencyId(band), frequency, true);
    SetValue(GainId(band), value, true);
}

// Press and release both take their ids from here, so each BeginChange has an EndChange for the
// same parameter even when the drag altered only some of them.
std::vector<int> ParamEQ::EditedIds(int band) const
{
    std::vector<int> ids{FrequencyId(band), GainId(band)};
    if (QId(band) >= 0)
        ids.push_back(QId(band));
    return ids;
}

// The press already moves the handle to the pointer. BeginChange must come before the first
// SetValue so that this jump belongs to the same edit as the drag that follows.
void ParamEQ::mouseDown(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    const juce::Point<float> at = event.position;
    mSelectedBand = HitTestHandles(at.x, at.y);
    if (mSelectedBand != -1)
    {
        for (const int id : EditedIds(mSelectedBand))
            GetParameterController(id)->BeginChange();
        // Right drags measure their travel from the press, so the starting Q is kept and not added
        // up from event to event.
        if (mSelectedBand == 2 || mSelectedBand == 3)
            mQAtPress = mBandQ[static_cast<std::size_t>(mSelectedBand - 2)];
        const bool right = event.mods.isRightButtonDown();
        const float frequency = std::clamp(XToBandNorm(at.x, mSelectedBand), 0.0f, 1.0f);
        // A right press passes zero travel, which leaves the Q as it was.
        ApplyBandValues(mSelectedBand, frequency, right ? 0.0f : GainAt(at.y), right);
        OnParameterChanged(0);
    }
    SmartComponent::mouseDown(event);
}

void ParamEQ::mouseDrag(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    if (mSelectedBand != -1)
    {
        const juce::Point<float> at = event.position;
        const bool right = event.mods.isRightButtonDown();
        const float frequency = std::clamp(XToBandNorm(at.x, mSelectedBand), 0.0f, 1.0f);
        float value = 0.0f;
        if (right)
        {
            const float plotHeight = PlotHeight();
            // Dividing by the plot height lets a drag over the whole plot cover the full Q range,
            // whatever the component's size.
            value = plotHeight > 0.0f
                        ? std::clamp(static_cast<float>(event.getDistanceFromDragStartY()) / plotHeight, -1.0f, 1.0f)
                        : 0.0f;
        }
        else
            value = GainAt(at.y);
        ApplyBandValues(mSelectedBand, frequency, value, right);
        OnParameterChanged(0);
    }
    SmartComponent::mouseDrag(event);
}

void ParamEQ::mouseUp(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    if (mSelectedBand != -1)
    {
        for (const int id : EditedIds(mSelectedBand))
            GetParameterController(id)->EndChange();
        // Clearing the band ends the drag; mouseDrag does nothing until a press hits a handle
        // again.
        mSelectedBand = -1;
    }
    SmartComponent::mouseUp(event);
}

// Records the height that later sizes are compared with when the pin, the curve's stroke and the
// reach of a handle are scaled.
void ParamEQ::UpdateAfterChildrenLoading()
{
    mReferenceHeight = getHeight();
    const juce::Image* pin = mHasPin ? FindImage("pin-image") : nullptr;
    // A height of 0 also stands for no usable pin: HitTestHandles and DrawHandles then fall back
    // to the point size.
    mPinHeight = pin != nullptr && pin->isValid() ? pin->getHeight() : 0;
}

// The id is ignored and everything is read again, so callers within the class can pass 0. New
// coefficients must be ready before BuildCurve samples them.
void ParamEQ::OnParameterChanged(int)
{
    for (int band = 1; band <= 4; ++band)
        ReadBand(band);
    BuildCurve();
    repaint();
}

// The curve has one sample per pixel column and its heights depend on the plot, so a resize needs
// a full rebuild even with unchanged parameters.
void ParamEQ::UpdateChildrenBounds()
{
    OnParameterChanged(0);
}

// Cuts to one decimal by rounding down, so 999.97 becomes "999.9" and never reads as 1000. The K
// form applies to positive values only; DrawDbGrid also uses this for its negative labels.
std::string ParamEQ::FormatFrequency(float value)
{
    const bool thousands = value >= 1000.0f;
    float u = thousands ? value / 1000.0f : value;
    u = std::floor(10.0f * u) / 10.0f;
    char text[48];
    // Fixed notation is kept to values below 1e9, which fit the buffer easily; larger or
    // non-finite ones go to %g, whose text stays short.
    if (std::isfinite(u) && std::fabs(u) < 1.0e9f)
        nrv::platform::CSnprintf(text, sizeof text, u == std::floor(u) ? "%.0f" : "%.1f", static_cast<double>(u));
    else
        nrv::platform::CSnprintf(text, sizeof text, "%g", static_cast<double>(u));
    return std::string(text) + (thousands ? "K" : "");
}

void ParamEQ::DrawFrequencyGrid(juce::Graphics& g)
{
    g.setFont(GetFont().withHeight(8.0f));
    const int height = getHeight();
    const int labelWidth = mLeftMargin - 2;
    const double range = mMaxFreq / mMinFreq;
    for (int i = 0; i <= mFreqLines; ++i)
    {
        // Lines are spaced by equal frequency ratios, which makes them evenly spaced on the
        // logarithmic axis.
        const double frequency = mMinFreq * std::pow(range, static_cast<double>(i) / mFreqLines);
        const int x = FrequencyToX(frequency);
        const std::string label = FormatFrequency(static_cast<float>(frequency));
        if (i > 0 && i < mFreqLines)
        {
            g.setColour(mGridColour);
            g.drawLine(static_cast<float>(x), static_cast<float>(mTopInset), static_cast<float>(x),
                       static_cast<float>(height - mBottomMargin));
            g.setColour(mColour);
            g.drawText(label, x - 3 - labelWidth / 2, height - 8, labelWidth, 8, juce::Justification::centred, false);
        }
        else if (i == 0)
        {
            g.setColour(mColour);
            g.drawText(label + "Hz", x - labelWidth / 2, height - 8, labelWidth, 8, juce::Justification::centred,
                       false);
        }
        else
        {
            g.setColour(mColour);
            // The last label is written from the maximum itself, because the whole quotient falls
            // short of it: 12 times 1666 is 19992, which would read "19.9K" instead of "20K".
            g.drawText(FormatFrequency(static_cast<float>(mMaxFreq)), x - labelWidth / 2 - 12, height - 8,
                       mRightInset + labelWidth, 8, juce::Justification::centred, false);
        }
    }
}

// Labels run from -40 to +40 dB. With three lines, step 1 is labelled 13.3 but drawn at 13 dB,
// since 40 / 3 is cut to 13.
void ParamEQ::DrawDbGrid(juce::Graphics& g)
{
    g.setFont(GetFont().withHeight(8.0f));
    const int height = getHeight();
    const int xEnd = FrequencyToX(mMaxFreq);
    const double scale = (height - mTopInset - mBottomMargin) / 80.0;
    for (int i = -mDbLines; i <= mDbLines; ++i)
    {
        const float value = 40.0f * static_cast<float>(i) / static_cast<float>(mDbLines);
        // The label says 40·i / lines while the line lies on the whole-dB step.
        const int y = ToPixel((height - mBottomMargin) - (i * (40 / mDbLines) + 40) * scale);
        // The outermost steps get a label but no line, and the 0 dB line has the full colour to
        // stand out from the others.
        if (i > -mDbLines && i < mDbLines)
        {
            g.setColour(i == 0 ? mColour : mGridColour);
            g.drawLine(static_cast<float>(mLeftMargin), static_cast<float>(y), static_cast<float>(xEnd - 1),
                       static_cast<float>(y));
        }
        g.setColour(mColour);
        g.drawText(FormatFrequency(value) + " db", 0, y - 4, mLeftMargin - 4, 8, juce::Justification::centred, false);
    }
}

// Positions match HandleCentre apart from rounding down to whole pixels, so a handle is drawn
// where HitTestHandles looks for it. Higher bands cover lower ones where they overlap.
void ParamEQ::DrawHandles(juce::Graphics& g)
{
    const int height = getHeight();
    const float plotHeight = PlotHeight();
    const juce::Image* pin = mPinHeight > 0 ? FindImage("pin-image") : nullptr;
    g.setColour(mColour);
    for (int band = 1; band <= 4; ++band)
    {
        if (!IsBandEnabled(band))
            continue;
        const int x = BandToX(band);
        const int y = ToPixel((1.0f - mBandGain[static_cast<std::size_t>(band - 1)]) * plotHeight) + mTopInset;
        if (pin != nullptr && pin->isValid())
        {
            // Multiplying first keeps the fraction that integer division would lose: a 20 pixel
            // pin at height 300 with reference 200 becomes 30. The one size serves as width and
            // height, so the pin is drawn square.
            const int size = mReferenceHeight > 0 ? mPinHeight * height / mReferenceHeight : mPinHeight;
            g.drawImage(*pin, x - size / 2, y - size / 2, size, size, 0, 0, pin->getWidth(), pin->getHeight());
        }
        else
        {
            const auto diameter = static_cast<float>(mPointSize);
            g.fillEllipse(static_cast<float>(x) - diameter / 2.0f, static_cast<float>(y) - diameter / 2.0f, diameter,
                          diameter);
            g.drawText(std::to_string(band), x - mPointSize / 2, y + mPointSize / 2 + 2, mPointSize, 10,
                       juce::Justification::centred, true);
        }
    }
}

// The order sets the layers: grid, curve, fill, then handles on top. Only stored paths are used,
// so a changed value shows up once OnParameterChanged has rebuilt them.
void ParamEQ::PaintComponent(juce::Graphics& g)
{
    const int height = getHeight();
    const float ratio = ExtendedFactory::DrawingRatio(height, mReferenceHeight);
    if (mDrawGrid)
    {
        DrawFrequencyGrid(g);
        DrawDbGrid(g);
        g.setColour(mColour);
        g.drawRoundedRectangle(static_cast<float>(mLeftMargin), static_cast<float>(mTopInset), PlotWidth() - 1.0f,
                               PlotHeight() - 1.0f, 4.0f, 2.0f);
    }

    if (mDrawGlow)
        ALookAndFeel::GetInstance()->DrawGlowPath(g, mCurvePath, 3.0f * ratio, 30.0f * ratio, mColour);
    else
    {
        g.setColour(mColour);
        g.strokePath(mCurvePath, juce::PathStrokeType(3.0f * ratio));
    }

    const juce::Colour fill = GetForegroundColour();
    // The fill is strongest towards the top and bottom and fades out in the middle. At a height of
    // 200 the half-alpha ends lie at y = 150 and 50, and the added stop makes it fully transparent
    // at 100.
    juce::ColourGradient gradient(fill.withMultipliedAlpha(0.5f), 0.0f, 0.75f * static_cast<float>(height),
                                  fill.withMultipliedAlpha(0.5f), 0.0f, 0.25f * static_cast<float>(height), false);
    gradient.addColour(0.5, fill.withMultipliedAlpha(0.0f));
    g.setGradientFill(gradient);
    g.fillPath(mFillPath);

    DrawHandles(g);
}
} // namespace Velmora::JuceVelmoraLib
