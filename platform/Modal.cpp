#include "platform/Modal.h"

namespace nrv::platform
{
namespace
{
IModal* gModal = nullptr;

JuceModal& DefaultModal()
{
    static JuceModal modal;
    return modal;
}
} // namespace

IModal& GetModal()
{
    return gModal != nullptr ? *gModal : DefaultModal();
}

IModal* SetModal(IModal* modal)
{
    IModal* previous = gModal;
    gModal = modal;
    return previous;
}

int JuceModal::RunAlert(juce::AlertWindow& window)
{
    return window.runModalLoop();
}

int JuceModal::RunMessageBox(const MessageBoxRequest& request)
{
    juce::AlertWindow window(request.title, request.message, request.icon);
    for (int i = 0; i < request.buttons.size(); ++i)
        window.addButton(request.buttons[i], request.results[i]);
    return RunAlert(window);
}

void JuceModal::ShowAlertAsync(std::unique_ptr<juce::AlertWindow> window, std::function<void(int)> done)
{
    window.release()->enterModalState(true, juce::ModalCallbackFunction::create([done](int result) {
                                          if (done)
                                              done(result);
                                      }),
                                      true);
}

int JuceModal::RunForm(IModalForm& form)
{
    return form.RunFormLoop();
}

int JuceModal::ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    juce::PopupMenu copy(menu);
    return copy.showMenu(options);
}

void JuceModal::ShowMenuAsync(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                              std::function<void(int)> done)
{
    juce::PopupMenu copy(menu);
    copy.showMenuAsync(options, [done](int result) {
        if (done)
            done(result);
    });
}

juce::Array<juce::File> JuceModal::ChooseFiles(const FileRequest& request)
{
    juce::FileChooser chooser(request.title, request.initial, request.patterns, true);
    if (chooser.showDialog(request.flags, nullptr))
        return chooser.getResults();
    return {};
}

void JuceModal::ChooseFilesAsync(const FileRequest& request, std::function<void(const juce::Array<juce::File>&)> done)
{
    // The chooser must outlive its own callback, so it is deleted afterwards from the message loop.
    auto* chooser = new juce::FileChooser(request.title, request.initial, request.patterns, true);
    chooser->launchAsync(request.flags, [done](const juce::FileChooser& finished) {
        const juce::Array<juce::File> results = finished.getResults();
        auto* owned = &finished;
        juce::MessageManager::callAsync([owned] { delete owned; });
        if (done)
            done(results);
    });
}
} // namespace nrv::platform
