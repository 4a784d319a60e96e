/*
 * Declares the generator that turns timer ticks into values for a bound parameter, with its
 * waveform types and the settings read from XML. GetAttributes fills a
 * FunctionGeneratorAttributes, which the constructor copies into members, so the struct isn't
 * needed afterwards. From then on timerCallback drives the object, and the getters expose its
 * current state.
 */
#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/IViewControlled.h"

#include <juce_events/juce_events.h>

#include <random>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
class IParameterControllerGenerator;

// The parameters an action element binds, the main one first; throws when it names none.
std::vector<int> GetBoundParameterIds(XmlNode* element, const std::string& title, SmartComponentAttributes& context);

// The values index the name table used by GetFunctionType, so a new type needs its name at the
// same position there.
enum FunctionType
{
    kFunctionSquare = 0,
    kFunctionLinear,
    kFunctionExponential,
    kFunctionSine,
    kFunctionCosine,
    kFunctionPureSine,
    kFunctionPureCosine,
    kFunctionRandom,
};

struct FunctionGeneratorAttributes
{
    int functionTime = 0;
    int incrementTime = 0;
    // The period at speed 0; it matters only when a second parameter is bound.
    int maxTime = 10000;
    int functionType = kFunctionSquare;
    bool reverse = false;
    float minValue = 0.0f;
    float maxValue = 1.0f;
};

// Drives its first bound parameter with a periodic function on a timer; a second bound parameter
// sets the period.
class FunctionGenerator : public IViewControlled, public ISmartComponentListener, public Slots, public juce::Timer
{
public:
    // All throw Velmora::CException with the element's refusal text.
    static FunctionGenerator* Create(XmlNode* element, const std::string& title, SmartComponentAttributes& context);
    static int GetFunctionType(const std::string& text);
    static FunctionGeneratorAttributes GetAttributes(XmlNode* element);

    FunctionGenerator(const std::string& title, IParameterControllerGenerator* generator,
                      const std::vector<int>& parameterIds, const FunctionGeneratorAttributes& attributes);
    ~FunctionGenerator() override;

    void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override {}
    // Nothing to do, since the second parameter is read again on each tick.
    void OnParameterChanged(int) override {}
    void timerCallback() override;

    void UpdatePeriod();
    void Restart();
    // The constructor seeds from std::random_device; a fixed seed makes the random values
    // repeatable.
    void SetRandomSeed(unsigned seed) { mRandom.seed(seed); }

    float GetCurrentValue() const { return mValue; }
    int GetCounter() const { return mCounter; }
    int GetPeriod() const { return mPeriod; }
    int GetTicksPerPeriod() const { return mTicksPerPeriod; }
    int GetActiveType() const { return mActiveType; }
    float GetMinValue() const { return mMinValue; }
    float GetMaxValue() const { return mMaxValue; }

private:
    void ComputeValue();

    float mValue;
    int mCounter = 0;
    int mIncrementTime;
    int mPeriod;
    int mMaxTime;
    bool mReverse;
    float mMinValue;
    float mMaxValue;
    // Whole increments in a period, rounded down: 5010 / 20 gives 250.
    int mTicksPerPeriod = 0;
    // The type in use; kFunctionSquare replaces mFunctionType while the period is too short for a
    // curve.
    int mActiveType;
    int mFunctionType;
    std::mt19937 mRandom;
};
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
