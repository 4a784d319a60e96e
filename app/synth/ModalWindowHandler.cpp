/*
 * Shows message boxes and a file chooser for callers on whichever thread, and gives their answer
 * back as a number. Each request is wrapped in a body that goes through RunOnMessageThread: run at
 * once on the message thread, otherwise posted there while the caller blocks. One process-wide
 * stop flag ends such waits, and a stopped request answers 0, the same as Cancel. The flag stays
 * set until ClearStopRequest, so requests from other threads go unanswered by the user until then.
 */
#include "app/synth/ModalWindowHandler.h"

#include "app/core/Log.h"
#include "app/core/ShownText.h"
#include "app/synth/TorvikModelSettings.h"
#include "platform/Modal.h"
#include "platform/Process.h"
#include "platform/Utf8.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace Velmora::TorvikRodaru
{
namespace
{
std::atomic<bool> gStopRequested{false};
std::mutex gWaitMutex;
// Shared by all waiting callers, so wakes use notify_all and each caller rechecks its own Posted.
std::condition_variable gWaitChanged;

int RunAlert(const juce::String& wholeTitle, const juce::String& wholeMessage, const juce::StringArray& buttons,
             juce::MessageBoxIconType icon)
{
    // Cut to what a box holds: a box's layout costs time with the length of its text. A word too
    // wide for the box is broken, or the box would show neither its ends nor what follows it.
    const juce::String title = nrv::text::Shown(wholeTitle);
    const juce::String message = nrv::text::Shown(wholeMessage, nrv::text::kShownBoxCharacters);
    nrv::platform::MessageBoxRequest request{
        title, nrv::text::ShownInBox(title, wholeMessage, icon != juce::MessageBoxIconType::NoIcon), icon, buttons, {}};
    // With OK and Cancel the answers are 1 and 0, with three buttons 1, 2 and 0, and a lone OK
    // answers 1.
    for (int i = 0; i < buttons.size(); ++i)
    {
        // The first button answers 1, the last one (Cancel when there are several) 0.
        request.results.add((buttons.size() > 1 && i == buttons.size() - 1) ? 0 : i + 1);
    }
    // What the user is told is in the log too, one line for each box.
    CSingleton<CLog>::GetInstance()->LogNotice("gui", "Box \"", title.toStdString(),
                                               "\": ", message.replace("\n", " | ").toStdString());
    // Described, not built: only a seam that shows it makes its window.
    return nrv::platform::GetModal().RunMessageBox(request);
}

// What a posted body and its waiting caller share; the caller may leave before the body ran.
struct Posted
{
    std::mutex mutex;
    bool done = false;
    bool abandoned = false; // the caller stopped waiting: the body is not run any more
    int result = 0;
};
} // namespace

void ModalWindowHandler::RequestStop()
{
    // Set before the notify. Taking gWaitMutex then ensures that a caller which has just read the
    // old flag is already in its wait, so the wake is not lost.
    gStopRequested.store(true);
    std::lock_guard<std::mutex> lock(gWaitMutex);
    gWaitChanged.notify_all();
}

void ModalWindowHandler::ClearStopRequest()
{
    gStopRequested.store(false);
}

bool ModalWindowHandler::IsStopRequested()
{
    return gStopRequested.load();
}

int ModalWindowHandler::RunOnMessageThread(std::function<int()> body)
{
    juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    // Waiting here on the message thread would block the very thread that has to run the body.
    // Without a message manager there is nowhere to post, so the body runs on the caller's thread.
    if (manager == nullptr || manager->isThisTheMessageThread())
        return body();
    if (gStopRequested.load())
        return 0;

    // Shared ownership, because a stopped caller can return while the posted function is still
    // queued or running.
    auto posted = std::make_shared<Posted>();
    const bool sent = juce::MessageManager::callAsync(
        [posted, body]
        {
            {
                std::lock_guard<std::mutex> lock(posted->mutex);
                if (posted->abandoned)
                    return;
            }
            // The stop may have come after the post but before the caller woke to set `abandoned`,
            // so the flag is checked again. No lock is held while the body runs, as a box can stay
            // open for long.
            const int result = gStopRequested.load() ? 0 : body();
            {
                std::lock_guard<std::mutex> lock(posted->mutex);
                posted->done = true;
                posted->result = result;
            }
            // posted->mutex is released before this lock. The waiting caller takes the two in the
            // order gWaitMutex, posted->mutex, so nesting them the other way round here could
            // deadlock.
            std::lock_guard<std::mutex> lock(gWaitMutex);
            gWaitChanged.notify_all();
        });
    if (!sent)
        return 0;
    std::unique_lock<std::mutex> lock(gWaitMutex);
    for (;;)
    {
        {
            std::lock_guard<std::mutex> postedLock(posted->mutex);
            // Checked before the stop flag, so an answer that has already arrived is still
            // returned after a stop.
            if (posted->done)
                return posted->result;
            if (gStopRequested.load())
            {
                // Keeps a queued body from running later. A body that has already started goes on,
                // and its result is dropped.
                posted->abandoned = true;
                return 0;
            }
        }
        // Releases gWaitMutex while asleep. The loop covers spurious wakes and those meant for
        // another caller.
        gWaitChanged.wait(lock);
    }
}

void ModalWindowHandler::ShowWarning(const juce::String& title, const juce::String& message)
{
    RunOnMessageThread([title, message]
                       { return RunAlert(title, message, {"OK"}, juce::MessageBoxIconType::WarningIcon); });
}

bool ModalWindowHandler::ShowInformation(const juce::String& title, const juce::String& message)
{
    RunOnMessageThread([title, message]
                       { return RunAlert(title, message, {"OK"}, juce::MessageBoxIconType::InfoIcon); });
    // The box's answer is ignored; false means that a stop is in force by now.
    return !gStopRequested.load();
}

bool ModalWindowHandler::AskOkCancel(const juce::String& title, const juce::String& message)
{
    return RunOnMessageThread(
               [title, message] {
                   return RunAlert(title, message, {"OK", "Cancel"}, juce::MessageBoxIconType::WarningIcon);
               }) == 1;
}

bool ModalWindowHandler::ChooseFirmwareFile(juce::File& file)
{
    // On the heap rather than the caller's `file`, since a chooser still open when a stop ends the
    // wait writes its choice after this method has returned.
    auto chosen = std::make_shared<juce::File>();
    const juce::String pattern = nrv::text::TextFromBytes(TorvikModelSettings::GetInstance()->GetFirmwareFilePattern());
    const int picked = RunOnMessageThread(
        [chosen, pattern]
        {
            nrv::platform::FileRequest request;
            request.title = "Select Firmware binary file";
            request.initial =
                juce::File(nrv::text::TextFromBytes(nrv::platform::GetModuleFilePath())).getParentDirectory();
            request.patterns = pattern;
            const juce::Array<juce::File> files = nrv::platform::GetModal().ChooseFiles(request);
            if (files.isEmpty())
                return 0;
            *chosen = files.getFirst();
            return 1;
        });
    // On a cancelled or stopped choice `file` keeps its old value.
    if (picked != 1)
        return false;
    file = *chosen;
    return true;
}

bool ModalWindowHandler::AskUpdateOutdatedFirmware()
{
    return AskOkCancel(
        "Firmware version",
        "The firmware version is outdated. Would you like to update the firmware to the latest version?");
}

bool ModalWindowHandler::AskForceUpdate()
{
    return AskOkCancel("BootLoader detected", "Do you want to force update?");
}

bool ModalWindowHandler::AskRetryConnection(const std::string& model)
{
    const juce::String n = nrv::text::TextFromBytes(model);
    return AskOkCancel("No instrument found",
                       "The software was not able to find a " + n +
                           " connected to the computer.\nPlease make sure:\n1. The USB connection is correctly set "
                           "between " +
                           n + " and your computer.\n2. " + n + " is switched on.\n3. " + n +
                           " has been correctly rebooted after a firmware update.\n\nDo you want to retry ?");
}

void ModalWindowHandler::ShowEditingDisabled()
{
    ShowWarning("No instrument found", "Editing is disabled until a valid connection is made.");
}
} // namespace Velmora::TorvikRodaru
