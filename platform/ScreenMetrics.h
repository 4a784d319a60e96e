#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv::platform
{
// The display a point lies on: its scale and the area windows may use.
struct DisplayMetrics
{
    double scale = 1.0;
    juce::Rectangle<int> userArea;
};

// The display and the window frame sizes the view is laid out against; replaceable, so a layout
// can be made for any screen.
class ScreenMetrics
{
public:
    virtual ~ScreenMetrics() = default;

    virtual DisplayMetrics GetDisplay(juce::Point<int> position) const
    {
        DisplayMetrics metrics;
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const juce::Displays::Display* display = displays.getDisplayForPoint(position);
        if (display == nullptr)
            display = displays.getPrimaryDisplay();
        if (display != nullptr)
        {
            metrics.scale = display->scale;
            metrics.userArea = display->userArea;
        }
        return metrics;
    }
    // The window frame's padded border and its caption height.
    virtual int GetPaddedBorderWidth() const { return 4; }
    virtual int GetCaptionHeight() const { return 28; }

    // The metrics in use; `replacement` (not owned, none for the desktop's) replaces them.
    static ScreenMetrics& Get() { return *Slot(); }
    static void SetForTesting(ScreenMetrics* replacement)
    {
        Slot() = replacement != nullptr ? replacement : &Desktop();
    }

private:
    static ScreenMetrics& Desktop()
    {
        static ScreenMetrics desktop;
        return desktop;
    }
    static ScreenMetrics*& Slot()
    {
        static ScreenMetrics* current = &Desktop();
        return current;
    }
};
} // namespace nrv::platform
