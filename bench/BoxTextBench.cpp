// A box built on a message of ten megabytes beside one built on a message of one megabyte (a line
// of a file, as a box that names the lines a template could not read shows it). The box cuts what
// it shows and builds its text in one pass, so ten times the text costs at most ten times the time
// (the text once built a character at a time, the copies growing with the square of its length).
// Prints the ratio; the goal is at most 15. Needs a display.
#include "app/shell/ModalDialogs.h"
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
// The width of a box built on `message`, the text it shows checked: cut, with the length named.
int BuildBox(const juce::String& message, bool& cut)
{
    nrv::ErrorWindow window("Error", message);
    cut = cut && window.getDescription().endsWith(" (" + juce::String(message.length()) + " characters)");
    return window.getWidth();
}
} // namespace

int main()
{
    // A box is a window, which asks the display for its WM_STATE as it is made: without a window
    // manager that atom is not there and the request fails. Made here, it stays for the display.
    if (Display* display = XOpenDisplay(nullptr))
    {
        for (const char* name : {"WM_STATE", "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS"})
            XInternAtom(display, name, False);
        XCloseDisplay(display);
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const int length = nrv::bench::Scaled(1000000, 100000);
    const int rounds = nrv::bench::Scaled(9);
    const juce::String small = juce::String::repeatedString("Q", length);
    const juce::String large = juce::String::repeatedString("Q", 10 * length);
    bool cut = true;
    int width = 0;
    const double smallTime = nrv::bench::MedianTime<std::milli>(rounds, [&] { width += BuildBox(small, cut); });
    const double largeTime = nrv::bench::MedianTime<std::milli>(rounds, [&] { width += BuildBox(large, cut); });
    const double ratio = largeTime / smallTime;
    std::printf("box on %d characters: %.2f ms; on %d: %.2f ms; ratio %.2f (goal <= 15); widths %d\n", length,
                smallTime, 10 * length, largeTime, ratio, width);
    if (!cut)
    {
        std::printf("box_text_bench: a box showed its message uncut\n");
        return 1;
    }
    return nrv::bench::GoalMet(ratio <= 15.0) ? 0 : 1;
}
