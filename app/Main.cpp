#include "app/Application.h"
#include "app/core/JuceLogLines.h"
#include "platform/HeapPages.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Before the program's parts are made: some write into the data folder as they are.
static juce::JUCEApplicationBase* createApplication()
{
    const juce::String refusal =
        nrv::StartRefusal::MessageFor(nrv::platform::LookUpKnownFolder(nrv::platform::KnownFolder::ProgramData));
    if (refusal.isNotEmpty())
        return new nrv::StartRefusal(refusal);
    return new nrv::UnifiedNorvaneApplication();
}

// Without a display the windows would go nowhere and the program would run unseen until killed.
static bool CanOpenDisplay()
{
    Display* display = ::XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    ::XCloseDisplay(display);
    return true;
}

int main(int argc, char* argv[])
{
    if (!CanOpenDisplay())
    {
        const char* name = std::getenv("DISPLAY");
        const std::string why = name == nullptr || *name == '\0'
                                    ? std::string("DISPLAY is not set")
                                    : "the display \"" + std::string(name) + "\" cannot be opened";
        std::fprintf(stderr,
                     "Norvane needs an X display to show its window, but %s.\n"
                     "Start it from a desktop session, or under a virtual display: xvfb-run -a %s\n",
                     why.c_str(), argc > 0 ? argv[0] : "Norvane");
        return 1;
    }
    nrv::platform::KeepHeapThresholds();
    nrv::HoldJuceLogLines();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
