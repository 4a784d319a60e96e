#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nrv
{
// The one-line strip at the bottom of the main window: a coloured message on the left, a fixed
// notice on the right and, during a device transfer, a progress bar between them.
class StatusBar : public juce::Component, public juce::Timer
{
public:
    StatusBar();
    ~StatusBar() override;

    // Callers pass transparent white when they have no colour of their own to give; the message
    // then takes the look's label text colour.
    static juce::Colour DefaultColour() { return juce::Colour(0x00FFFFFF); }

    void SetMessage(const juce::String& text, juce::Colour colour = DefaultColour());

    // Replaces any bar shown by one that follows `progress`, which must live until the bar goes
    // or StartTimer is called. The text is shown in the bar instead of a percentage (an empty
    // text shows nothing).
    void ShowProgress(double& progress, const juce::String& text);
    void ShowProgress(double& progress, const char* text) { ShowProgress(progress, juce::String(text)); }
    void ShowProgress(double& progress, bool showPercentage);

    // Ends the transfer's part: the bar keeps the value it has reached, no longer reads the one
    // it followed, and goes once the interval has passed.
    void StartTimer(int intervalMs);
    void RemoveProgressBar();
    bool HasProgressBar() const { return mProgressBar != nullptr; }

    juce::Label& GetMessageLabel() { return mMessageLabel; }
    juce::Label& GetNoticeLabel() { return mNoticeLabel; }
    juce::ProgressBar* GetProgressBar() { return mProgressBar.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    void ReplaceProgressBar(double& progress, bool showPercentage, const juce::String& text);

    std::unique_ptr<juce::ProgressBar> mProgressBar;
    double* mFollowed = nullptr;
    bool mShowsPercentage = false;
    juce::String mBarText;
    // What a bar left after its transfer shows.
    double mLastProgress = 0.0;
    juce::Label mMessageLabel{"Status Bar Label", {}};
    juce::Label mNoticeLabel{"Status Bar Notice", {}};
};
} // namespace nrv
