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
    // JUCE's start has just set its own SIGINT handler.
    nrv::platform::InstallQuitOnSignal();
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
    // From the first moment: a quit signal the program cannot take in time still ends it, and the
    // log says so.
    nrv::platform::StartQuitWatch(&nrv::ReportUnansweredQuit);
    if (!CanOpenDisplay())
    {
        nrv::platform::StopQuitWatch();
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
    const int status = juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
    // Ended already by the shut-down, unless the program ended before it.
    nrv::platform::StopQuitWatch();
    return status;
}
