#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <string>

namespace Velmora::TorvikRodaru
{
// The link's boxes. Each runs through the modal seam on the message thread; asked from another
// thread it is posted there and the caller waits for the answer or for the stop request.
class ModalWindowHandler
{
public:
    // A warning box with one OK button.
    static void ShowWarning(const juce::String& title, const juce::String& message);
    // An information box with one OK button; false when it was stopped instead of answered.
    static bool ShowInformation(const juce::String& title, const juce::String& message);

    // Ends every wait for a posted box (its answer counts as Cancel) until ClearStopRequest.
    static void RequestStop();
    static void ClearStopRequest();
    static bool IsStopRequested();

    // Runs the alert on the message thread; 0 (Cancel) when stopped before it was answered.
    static int RunOnMessageThread(juce::String title, juce::String message, juce::StringArray buttons,
                                  juce::MessageBoxIconType icon = juce::MessageBoxIconType::WarningIcon);
};
} // namespace Velmora::TorvikRodaru
