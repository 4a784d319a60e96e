#include "uilibrary/widgets/ButtonTimerReset.h"

#include "uilibrary/widgets/Button.h"

#include <algorithm>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
ButtonTimerReset::ButtonTimerReset(Button& button)
    : mButton(button)
{
}

ButtonTimerReset::~ButtonTimerReset()
{
    stopTimer();
}

int ButtonTimerReset::Steps() const
{
    return static_cast<int>(std::ceil(static_cast<double>(mResetTime) * 0.1));
}

void ButtonTimerReset::Start()
{
    stopTimer();
    mSteps = Steps();
    mStartValue = mButton.GetToggleState() ? 1.0f : 0.0f;
    if (mResetTime > 0)
    {
        mButton.setAlpha(1.0f);
        startTimer(std::min(mResetTime, 10));
    }
    else
        // The plain button's state: switching off here never writes the parameter back.
        mButton.Button::SetToggleState(false);
}

void ButtonTimerReset::timerCallback()
{
    stopTimer();
    const float alpha = static_cast<float>(mSteps - 1) * mStartValue / static_cast<float>(Steps());
    mButton.setAlpha(alpha);
    if (mSteps > 1)
    {
        // JUCE fires an interval of 0 or less at its next tick.
        startTimer(std::min(10, mResetTime - 10 * mSteps));
        --mSteps;
    }
    if (alpha < 0.5f)
    {
        mButton.Button::SetToggleState(false);
        mButton.setAlpha(1.0f);
    }
}
} // namespace Velmora::JuceVelmoraLib
