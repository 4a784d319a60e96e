#include "app/synth/ModalWindowHandler.h"

#include "platform/Modal.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace Velmora::TorvikRodaru
{
namespace
{
std::atomic<bool> gStopRequested{false};
std::mutex gWaitMutex;
std::condition_variable gWaitChanged;

int RunAlertHere(const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                 juce::MessageBoxIconType icon)
{
    juce::AlertWindow window(title, message, icon);
    for (int i = 0; i < buttons.size(); ++i)
    {
        // The first button answers 1, the last one (Cancel when there are several) 0.
        const int value = (buttons.size() > 1 && i == buttons.size() - 1) ? 0 : i + 1;
        window.addButton(buttons[i], value);
    }
    return nrv::platform::GetModal().RunAlert(window);
}

// What a posted box and its waiting caller share; the caller may leave before the box ran.
struct PostedBox
{
    std::mutex mutex;
    bool done = false;
    bool abandoned = false; // the caller stopped waiting: the box is not shown any more
    int result = 0;
};
} // namespace

void ModalWindowHandler::RequestStop()
{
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

int ModalWindowHandler::RunOnMessageThread(juce::String title, juce::String message, juce::StringArray buttons,
                                           juce::MessageBoxIconType icon)
{
    juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || manager->isThisTheMessageThread())
        return RunAlertHere(title, message, buttons, icon);
    if (gStopRequested.load())
        return 0;

    auto box = std::make_shared<PostedBox>();
    const bool posted = juce::MessageManager::callAsync(
        [box, title, message, buttons, icon]
        {
            {
                std::lock_guard<std::mutex> lock(box->mutex);
                if (box->abandoned)
                    return;
            }
            const int result = gStopRequested.load() ? 0 : RunAlertHere(title, message, buttons, icon);
            {
                std::lock_guard<std::mutex> lock(box->mutex);
                box->done = true;
                box->result = result;
            }
            std::lock_guard<std::mutex> lock(gWaitMutex);
            gWaitChanged.notify_all();
        });
    if (!posted)
        return 0;
    std::unique_lock<std::mutex> lock(gWaitMutex);
    for (;;)
    {
        {
            std::lock_guard<std::mutex> boxLock(box->mutex);
            if (box->done)
                return box->result;
        }
        if (gStopRequested.load())
        {
            std::lock_guard<std::mutex> boxLock(box->mutex);
            box->abandoned = true;
            return 0;
        }
        gWaitChanged.wait_for(lock, std::chrono::milliseconds(50));
    }
}

bool ModalWindowHandler::ShowInformation(const juce::String& title, const juce::String& message)
{
    RunOnMessageThread(title, message, juce::StringArray{"OK"}, juce::MessageBoxIconType::InfoIcon);
    return !gStopRequested.load();
}

void ModalWindowHandler::ShowWarning(const juce::String& title, const juce::String& message)
{
    RunOnMessageThread(title, message, juce::StringArray{"OK"});
}
} // namespace Velmora::TorvikRodaru
