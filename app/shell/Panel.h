#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// The rounded background of the main window's panels. Style 0 has a plain outline; styles 1 and 2
// a two-tone outline, raised and sunk the opposite ways.
class Panel : public juce::Component
{
public:
    Panel(int style, const juce::String& name);

    int GetStyle() const { return mStyle; }

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

private:
    int mStyle;
};

// A pair of thin lines, dark then light, across the middle of the component.
class SeparatorBar : public juce::Component
{
public:
    explicit SeparatorBar(bool vertical);

    bool IsVertical() const { return mVertical; }

    void paint(juce::Graphics& g) override;

private:
    bool mVertical;
};
} // namespace nrv
