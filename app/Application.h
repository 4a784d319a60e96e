#pragma once

#include "app/shell/main/MainController.h"
#include "platform/DesktopWindowRequests.h"
#include "platform/DisplayEventPump.h"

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
} // namespace nrv
