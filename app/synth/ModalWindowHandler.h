#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <string>

namespace Velmora::TorvikRodaru
{
// The link's prompts about the synthesizer. Every box runs through the modal seam on the message
// thread; asked from another thread it is posted there and the caller waits for the answer or for
// the stop request (which answers Cancel).
class ModalWindowHandler
{
public:
    virtual ~ModalWindowHandler() = default;

    // The chooser starts in the program's folder with the model's firmware pattern; a cancel leaves
    // `file` as it was.
    virtual bool ChooseFirmwareFile(juce::File& file);
    virtual bool AskUpdateOutdatedFirmware();
    virtual bool AskForceUpdate();
    virtual bool AskRetryConnection(const std::string& model);
    virtual void ShowEditingDisabled();

    // A warning box with one OK button.
    static void ShowWarning(const juce::String& title, const juce::String& message);
    // An information box with one OK button; false when it was stopped instead of answered.
    static bool ShowInformation(const juce::String& title, const juce::String& message);
    // A warning box with OK and Cancel; true for OK.
    static bool AskOkCancel(const juce::String& title, const juce::String& message);

    static void RequestStop();
    static void ClearStopRequest();
    static bool IsStopRequested();

    // Runs `body` on the message thread and returns its result; 0 when stopped before it ran or
    // while waiting for it.
    static int RunOnMessageThread(std::function<int()> body);
};
} // namespace Velmora::TorvikRodaru
