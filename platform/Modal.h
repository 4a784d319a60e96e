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

// A message box of the program's own: its title, message and icon, and its buttons left to right
// with the value each answers.
struct MessageBoxRequest
{
    juce::String title;
    juce::String message;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
    juce::StringArray buttons;
    juce::Array<int> results;
};

// A dialog of the program's own that can be run modally: it tells what it shows and takes the
// user's actions through its own handling, so a scripted seam can drive it without a window.
class IModalForm
{
public:
    virtual ~IModalForm() = default;

    virtual juce::String GetFormTitle() const = 0;
    // The buttons in their order (the index is the form's result when that button closes it).
    virtual juce::StringArray GetFormButtons() const = 0;
    virtual bool IsFormButtonEnabled(int index) const = 0;
    // Gives the field the text, with the change notification a user's typing would send; false
    // when there is no such field.
    virtual bool SetFormFieldText(const juce::String& field, const juce::String& text) = 0;
    // Sets the toggle as a click on it would; false when there is no such toggle.
    virtual bool SetFormToggle(const juce::String& name, bool on) = 0;
    // False when the button cannot be pressed (missing, hidden or disabled).
    virtual bool PressFormButton(int index) = 0;
    // False when the key does nothing in the form.
    virtual bool PressFormKey(const juce::KeyPress& key) = 0;
    // What the window's close button does.
    virtual void CloseForm() = 0;
    // Delivers now what the form has posted to itself (clicks posted by its key handling).
    virtual void DeliverPostedEvents() = 0;
    // True once the form has been closed, with its result.
    virtual bool IsFormClosed(int& result) const = 0;
    // Shows the form in its window and runs the real modal loop; the form's result.
    virtual int RunFormLoop() = 0;
};

// Every alert, dialog, popup menu and file chooser of the program goes through this interface, so
// that another answerer can take them all, without a window and a running event loop.
class IModal
{
public:
    virtual ~IModal() = default;

    // Runs the window modally; the value of the button that closed it, or the value the window
    // ended itself with. 0 when it was closed otherwise (Escape, its close button, a quit that
    // ends the loop): a question's refusing answer is 0.
    virtual int RunAlert(juce::AlertWindow& window) = 0;
    // Shows the described box modally; the value of the button that closed it (0 when it was
    // closed otherwise, as above). The box's window is made only where one is shown.
    virtual int RunMessageBox(const MessageBoxRequest& request) = 0;
    // Shows the window without waiting; takes it over and calls `done` with the result once it
    // has been closed.
    virtual void ShowAlertAsync(std::unique_ptr<juce::AlertWindow> window, std::function<void(int)> done) = 0;

    // Runs a dialog of the program's own modally; its result.
    virtual int RunForm(IModalForm& form) = 0;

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
    int RunMessageBox(const MessageBoxRequest& request) override;
    void ShowAlertAsync(std::unique_ptr<juce::AlertWindow> window, std::function<void(int)> done) override;
    int RunForm(IModalForm& form) override;
    int ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override;
    void ShowMenuAsync(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                       std::function<void(int)> done) override;
    juce::Array<juce::File> ChooseFiles(const FileRequest& request) override;
    void ChooseFilesAsync(const FileRequest& request,
                          std::function<void(const juce::Array<juce::File>&)> done) override;
};

// The seam in use: the JUCE one unless another was put in place.
IModal& GetModal();
// Puts `modal` in place (nullptr goes back to the JUCE one); returns the previous one.
IModal* SetModal(IModal* modal);

// True while one of the JUCE seam's modal loops runs (an alert, a form, a menu or a chooser it
// waits for), also for a moment after its box was answered and before it leaves the screen.
// Message thread.
bool IsModalLoopRunning();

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
