#pragma once

#include <juce_events/juce_events.h>

namespace nrv::testsupport
{
// An application object that does nothing. Tests and benchmarks that open windows install it
// before JUCE starts, because JUCE sets up its X error handlers only for a standalone application.
class HeadlessApplication : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "NorvaneHeadless"; }
    const juce::String getApplicationVersion() override { return "0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String&) override {}
    void shutdown() override {}
    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override {}
    void suspended() override {}
    void resumed() override {}
    void unhandledException(const std::exception*, const juce::String&, int) override {}

    static juce::JUCEApplicationBase* Create() { return new HeadlessApplication(); }
};
} // namespace nrv::testsupport
