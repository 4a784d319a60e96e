#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace Velmora::JuceVelmoraLib
{
// A small always-on-top bubble beside a component that fades out once its hide deadline passed.
class Tooltip : public juce::BubbleComponent, public juce::Timer
{
public:
    static constexpr int kTimerInterval = 77;
    static constexpr int kFadeMilliseconds = 150;

    Tooltip();
    ~Tooltip() override;

    void Show(juce::Component* target, const std::string& text);
    // Hides once `milliseconds` have passed (none pending for 0 or less).
    void Hide(int milliseconds);

    void getContentSize(int& width, int& height) override;
    void paintContent(juce::Graphics& g, int width, int height) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void timerCallback() override;

    juce::uint32 GetHideDeadline() const { return mHideDeadline; }
    const juce::TextLayout& GetLayout() const { return mLayout; }

private:
    juce::TextLayout mLayout;
    juce::uint32 mHideDeadline = 0;
};
} // namespace Velmora::JuceVelmoraLib
