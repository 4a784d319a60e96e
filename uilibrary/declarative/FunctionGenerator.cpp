/*
 * Moves a parameter through a waveform in timer steps, as set by the attributes of an XML element.
 * Create reads the bindings and attributes, and the constructor then works out the ticks in a
 * period and starts the timer. On each tick timerCallback refreshes the period from the second
 * parameter, lets Restart or ComputeValue set mValue, and writes it to the first parameter. Both
 * share mCounter, the position in the period, and mValue, which the square wave also reads to pick
 * its next level.
 */
#include "uilibrary/declarative/FunctionGenerator.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/IParameterController.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
namespace
{
using xml_tools::Text;

// The position of a name is its FunctionType value, so the order must match the enum: "sine" is at
// index 3, which is kFunctionSine.
const char* const kFunctionNames[] = {"square", "linear",    "exponential", "sine",
                                      "cosine", "pure-sine", "pure-cosine", "random"};

constexpr float kTwoPi = 6.28318530717958647692f;
} // namespace

// The bound parameters of an action element: the main one first.
std::vector<int> GetBoundParameterIds(XmlNode* element, const std::string& title, SmartComponentAttributes& context)
{
    const ParametersAttributes parameters = GetParametersAttributes(element, title, context);
    std::vector<int> ids = parameters.mParameterIds;
    const int main = parameters.mMainParameter.mParameterId;
    // The main id is added just when the list lacks it, so it isn't bound twice.
    if (std::find(ids.begin(), ids.end(), main) == ids.end())
        ids.insert(ids.begin(), main);
    return ids;
}

int FunctionGenerator::GetFunctionType(const std::string& text)
{
    for (int code = 0; code < static_cast<int>(std::size(kFunctionNames)); ++code)
        if (text == kFunctionNames[code])
            return code;
    NRV_THROW("Invalid function type : " + text);
}

FunctionGeneratorAttributes FunctionGenerator::GetAttributes(XmlNode* element)
{
    FunctionGeneratorAttributes attributes;
    attributes.incrementTime = Numbers::ToInt(Text(xml_tools::RequiredAttribute(element, "increment-time")));
    // Halving this time in the check below leaves at least two ticks in a period: with 100, an
    // increment of 49 passes and gives 2 ticks, while 50 is refused.
    attributes.functionTime = Numbers::ToInt(Text(xml_tools::RequiredAttribute(element, "function-time")));
    // A step of no time would divide by zero.
    if (attributes.incrementTime >= attributes.functionTime / 2 || attributes.incrementTime <= 0)
        NRV_THROW("Invalid increment time for this action");
    attributes.functionType = GetFunctionType(Text(xml_tools::RequiredAttribute(element, "function-type")));
    if (const XmlAttribute* reverse = element->first_attribute("reverse"))
        attributes.reverse = xml_tools::GetBoolAttribute(reverse, "function-generator");
    if (const XmlAttribute* maxTime = element->first_attribute("max-time"))
        attributes.maxTime = Numbers::ToInt(Text(maxTime));
    // max-val is required once min-val is present; without min-val it isn't read and the range
    // stays 0 to 1.
    if (const XmlAttribute* minimum = element->first_attribute("min-val"))
    {
        const float low = Numbers::ToFiniteFloat(Text(minimum));
        const float high = Numbers::ToFiniteFloat(Text(xml_tools::RequiredAttribute(element, "max-val")));
        if (high < low)
            NRV_THROW("Invalid range : min is higher than max");
        attributes.minValue = std::max(low, 0.0f);
        attributes.maxValue = std::min(high, 1.0f);
    }
    return attributes;
}

FunctionGenerator* FunctionGenerator::Create(XmlNode* element, const std::string& title,
                                             SmartComponentAttributes& context)
{
    const std::vector<int> ids = GetBoundParameterIds(element, title, context);
    const FunctionGeneratorAttributes attributes = GetAttributes(element);
    return new FunctionGenerator(title, context.mBuilder, ids, attributes);
}

// The base gets no component, so no signals or slots are registered for this object. The increment
// is kept at 1 or more because it divides the period. The timer starts last, once the tick count
// is set.
FunctionGenerator::FunctionGenerator(const std::string& title, IParameterControllerGenerator* generator,
                                     const std::vector<int>& parameterIds,
                                     const FunctionGeneratorAttributes& attributes)
    : IViewControlled(generator, parameterIds, nullptr)
    , ISmartComponentListener(title)
    , mValue(attributes.reverse ? attributes.maxValue : attributes.minValue)
    , mIncrementTime(std::max(1, attributes.incrementTime))
    , mPeriod(attributes.functionTime)
    , mMaxTime(attributes.maxTime)
    , mReverse(attributes.reverse)
    , mMinValue(attributes.minValue)
    , mMaxValue(attributes.maxValue)
    , mActiveType(attributes.functionType)
    , mFunctionType(attributes.functionType)
    , mRandom(std::random_device{}())
{
    if (parameterIds.size() > 2)
        NRV_THROW("Too many parameters attached to this function, only 2 parameters can be used");
    mTicksPerPeriod = mPeriod / mIncrementTime;
    UpdatePeriod();
    startTimer(mIncrementTime);
}

FunctionGenerator::~FunctionGenerator()
{
    stopTimer();
}

void FunctionGenerator::UpdatePeriod()
{
    const auto& entries = GetParameterControllerList();
    if (entries.size() != 2 || entries[1].mController == nullptr)
        return;
    float speed = entries[1].mController->GetValue();
    speed = std::isnan(speed) ? 0.0f : std::clamp(speed, 0.0f, 1.0f);
    // Speed 1 gives a period of one increment, speed 0 gives mMaxTime. With an increment of 20, a
    // maximum of 10000 and speed 0.5 it is 20 + 0.5 * 9980 = 5010, or 250 ticks.
    const double period = mIncrementTime + (1.0 - speed) * (static_cast<double>(mMaxTime) - mIncrementTime);
    // Converting a double outside the int range is undefined, hence the clamp before the cast.
    mPeriod = static_cast<int>(std::clamp(period, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
    mTicksPerPeriod = mPeriod / mIncrementTime;
    // A single tick has no room for a curve, so the square wave stands in; mFunctionType keeps the
    // requested type for when the period grows again.
    mActiveType = mTicksPerPeriod > 1 ? mFunctionType : kFunctionSquare;
}

// Puts the wave at the start of a period. The square wave flips here just as in ComputeValue, so
// its alternation carries on across a restart.
void FunctionGenerator::Restart()
{
    mCounter = 0;
    switch (mActiveType)
    {
    case kFunctionSquare:
        mValue = mValue == mMinValue ? mMaxValue : mMinValue;
        break;
    case kFunctionSine:
        mValue = mMinValue + (mMaxValue - mMinValue) / 2.0f;
        break;
    case kFunctionCosine:
        mValue = mMaxValue;
        break;
    default:
        mValue = mReverse ? mMaxValue : mMinValue;
        break;
    }
}

void FunctionGenerator::ComputeValue()
{
    const float d = mMaxValue - mMinValue;
    if (mActiveType == kFunctionSquare)
    {
        mValue = mValue != mMinValue ? mMinValue : mMaxValue;
        return;
    }
    if (mActiveType == kFunctionRandom)
    {
        // 24 random bits: uniform in [0, 1) and never 1 after the conversion.
        const float r = static_cast<float>(mRandom() >> 8) / 16777216.0f;
        mValue = mMinValue + r * d;
        return;
    }
    // Only the types that follow the period divide by it; ticks per period is at least 2 here.
    const float t = mTicksPerPeriod > 0 ? static_cast<float>(mCounter) / static_cast<float>(mTicksPerPeriod) : 0.0f;
    switch (mActiveType)
    {
    case kFunctionLinear:
        // With 4 ticks and a range of 0 to 1 this gives 0, 0.25, 0.5, 0.75 and 1; the next tick
        // restarts at 0.
        mValue = mReverse ? mMaxValue - t * d : mMinValue + t * d;
        break;
    case kFunctionExponential:
    {
        // e falls from 1 to about 0.0067 over the period, so a rise from 0 to 1 ends near 0.993
        // before the restart.
        const float e = std::exp(-5.0f * t);
        mValue = std::clamp(mReverse ? mMinValue + e * d : mMinValue + (1.0f - e) * d, mMinValue, mMaxValue);
        break;
    }
    case kFunctionSine:
        // The middle of the range plus a swing of half its width: for 0.2 to 0.8 at t = 0.25, (0.6
        // + 0.8 + 0.2) / 2 = 0.8.
        mValue = (std::sin(kTwoPi * t) * d + mMaxValue + mMinValue) / 2.0f;
        break;
    case kFunctionCosine:
        mValue = (std::cos(kTwoPi * t) * d + mMaxValue + mMinValue) / 2.0f;
        break;
    case kFunctionPureSine:
        // No middle is added here, so the result swings around 0, from -d to d.
        mValue = std::sin(kTwoPi * t) * d;
        break;
    case kFunctionPureCosine:
        mValue = std::cos(kTwoPi * t) * d;
        break;
    default:
        break;
    }
}

void FunctionGenerator::timerCallback()
{
    // Comes first because a shorter period can leave mCounter past its end; the test below then
    // restarts before t can exceed 1.
    UpdatePeriod();
    if (mTicksPerPeriod < mCounter)
        Restart();
    else
        ComputeValue();
    ++mCounter;
    const auto& entries = GetParameterControllerList();
    if (!entries.empty() && entries.front().mController != nullptr)
        entries.front().mController->SetValue(mValue, true);
}
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
