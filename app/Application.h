#pragma once

#include "app/shell/main/MainController.h"
#include "platform/DesktopWindowRequests.h"
#include "platform/DisplayEventPump.h"
#include "platform/KnownFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nrv
{
class MainWindow;

class UnifiedNorvaneApplication : public juce::JUCEApplication
{
public:
    UnifiedNorvaneApplication();
    ~UnifiedNorvaneApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    juce::ApplicationCommandTarget* getNextCommandTarget() override;

private:
    std::unique_ptr<MainWindow> mMainWindow;
    std::unique_ptr<juce::TooltipWindow> mTooltipWindow;
    std::unique_ptr<platform::DisplayEventPump> mDisplayEventPump;
    std::unique_ptr<platform::DesktopWindowRequests> mDesktopWindowRequests;
    MainController mController;
};

// Stands in for the program when the folder for its data cannot be named: before anything is
// written there, or anywhere else, a box says why; once it is answered the program ends with 1.
class StartRefusal : public juce::JUCEApplication
{
public:
    explicit StartRefusal(juce::String message);

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override;

    static constexpr const char* kTitle = "Norvane cannot start";

    // The box's text when the data folder cannot be named; empty when it can.
    static juce::String MessageFor(const platform::FolderLookup& data);

private:
    const juce::String mMessage;
    std::unique_ptr<platform::DisplayEventPump> mDisplayEventPump;
};
} // namespace nrv
