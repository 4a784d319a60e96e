#pragma once

#include "app/shell/main/MainController.h"
#include "platform/DesktopWindowRequests.h"
#include "platform/DisplayEventPump.h"
#include "platform/KnownFolders.h"
#include "platform/QuitSignal.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nrv
{
class MainWindow;

// Says in the log, flushed, what the quit watch does about a quit signal the message thread did
// not take, and what unsaved changes are lost with it. The watch's thread.
void ReportUnansweredQuit(platform::QuitWatchNote note, const platform::UnansweredQuit& quit);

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
    // A quit asked while the message thread writes waits for the write's end.
    bool mQuitAfterWrites = false;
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
