#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace nrv::platform
{
// What a file chooser asks for. The flags are juce::FileBrowserComponent's (open or save mode,
// files or folders, several files, warn before overwriting).
struct FileRequest
{
    juce::String title;
    juce::File initial;
    juce::String patterns;
    int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
};

// Every alert, dialog, popup menu and file chooser of the program goes through this interface, so
// that tests can answer them without a window and a running event loop.
class IModal
{
public:
    virtual ~IModal() = default;

    // Runs the window modally; the value of the button that closed it (0 when it was closed
    // otherwise, unless the window says differently).
    virtual int RunAlert(juce::AlertWindow& window) = 0;
    // Shows the window without waiting; takes it over and calls `done` with the result once it
    // has been closed.
    virtual void ShowAlertAsync(std::unique_ptr<juce::AlertWindow> window, std::function<void(int)> done) = 0;

    // The chosen item id, 0 when the menu was dismissed.
    virtual int ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) = 0;
    virtual void ShowMenuAsync(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                               std::function<void(int)> done) = 0;

    // The chosen files, empty when the chooser was cancelled.
    virtual juce::Array<juce::File> ChooseFiles(const FileRequest& request) = 0;
    virtual void ChooseFilesAsync(const FileRequest& request,
                                  std::function<void(const juce::Array<juce::File>&)> done) = 0;
};

// The real windows, menus and choosers of JUCE.
class JuceModal : public IModal
{
public:
    int RunAlert(juce::AlertWindow& window) override;
    void ShowAlertAsync(std::unique_ptr<juce::AlertWindow> window, std::function<void(int)> done) override;
    int ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override;
    void ShowMenuAsync(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                       std::function<void(int)> done) override;
    juce::Array<juce::File> ChooseFiles(const FileRequest& request) override;
    void ChooseFilesAsync(const FileRequest& request,
                          std::function<void(const juce::Array<juce::File>&)> done) override;
};

// The seam in use: the JUCE one unless a test has put another in place.
IModal& GetModal();
// Puts `modal` in place (nullptr goes back to the JUCE one); returns the previous one.
IModal* SetModal(IModal* modal);

// Puts a modal seam in place for as long as it lives.
class ScopedModal
{
public:
    explicit ScopedModal(IModal& modal) : mPrevious(SetModal(&modal)) {}
    ~ScopedModal() { SetModal(mPrevious); }
    ScopedModal(const ScopedModal&) = delete;
    ScopedModal& operator=(const ScopedModal&) = delete;

private:
    IModal* mPrevious;
};
} // namespace nrv::platform
