#pragma once

#include <juce_events/juce_events.h>

namespace Velmora::JuceVelmoraLib
{
class Button;

// Switches a button off after its reset time: it fades from full opacity to half over about half
// that time, then switches off at full opacity. A reset time of 0 switches off at once.
class ButtonTimerReset : public juce::Timer
{
public:
    explicit ButtonTimerReset(Button& button);
    ~ButtonTimerReset() override;

    void SetResetTime(int milliseconds) { mResetTime = milliseconds; }
    int GetResetTime() const { return mResetTime; }

    void Start();
    void timerCallback() override;

private:
    int Steps() const;

    Button& mButton;
    int mResetTime = 0;
    int mSteps = 0;
    float mStartValue = 0.0f;
};
} // namespace Velmora::JuceVelmoraLib
