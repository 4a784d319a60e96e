#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// The "ABOUT" card: a 300 x 400 box in the middle of the main component, over every other panel,
// with the logo, the credits and the version. The panel itself covers the whole main component,
// so a press anywhere (or any key while it has the focus) hides it.
class AboutPanel : public juce::GroupComponent
{
public:
    static constexpr int kCardWidth = 300;
    static constexpr int kCardHeight = 400;

    AboutPanel();

    // Top-left corner of the card for a panel of the given size; negative when the panel is
    // smaller than the card, which is then cut, never scaled.
    static juce::Point<int> CardOrigin(int width, int height);

    static juce::String GetCreditsText();
    // "Norvane <version>[ BETA <n>]\n[Build <n> ]Revision: <r>\nBuild date: <date> <time>\n"
    static juce::String GetVersionText();
    // The same text from explicit parts, so that the optional pieces can be checked.
    static juce::String MakeVersionText(const juce::String& version, const juce::String& beta,
                                        const juce::String& build, const juce::String& revision,
                                        const juce::String& date, const juce::String& time);

    void mouseDown(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;

private:
    juce::Image mLogo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutPanel)
};
} // namespace nrv
