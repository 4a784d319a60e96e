#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// The program's small modal alerts. Each can be built on the stack and run with runModalLoop;
// the program itself runs them through the modal seam (platform/Modal.h) with the static
// operations (or ErrorWindow::Run), so that whatever answers the program's modal requests
// answers these too.
//
// A box shows at most nrv::text::kShownBoxCharacters of its message and kShownCharacters of its
// title; what is longer is cut, and what is shown says how long the whole was (nrv::text::Shown).

// A message with one "Ok" button (0) that Return and Escape press; with a web address, also a
// "Help" button (1) that opens it in the browser.
class ErrorWindow : public juce::AlertWindow
{
public:
    ErrorWindow(const juce::String& title, const juce::String& message, const juce::String& webAddress = {});
    ~ErrorWindow() override;

    // Runs it through the modal seam; answered with "Help", opens the web address.
    void Run();

    static void Show(const juce::String& title, const juce::String& message);
    static void ShowWithHelp(const juce::String& title, const juce::String& message, const juce::String& webAddress);

private:
    const juce::String mWebAddress;
};

// A yes-or-no question: "Ok" (1, Return) or "Cancel" (0, Escape). Cancel is 0, what every other
// ending gives (the close button, a quit that ends the loop), so only "Ok" reads as yes.
class OkCancelWindow : public juce::AlertWindow
{
public:
    enum Result
    {
        cancel = 0,
        ok = 1
    };

    OkCancelWindow(const juce::String& title, const juce::String& message);
    ~OkCancelWindow() override;

    static int Ask(const juce::String& title, const juce::String& message);
};

// Save, discard or keep unsaved template changes.
class ModificationAlertWindow : public juce::AlertWindow
{
public:
    enum Result
    {
        cancel = 0,
        save = 1,
        discard = 3
    };

    // maySave false disables "Save" (a factory template); closing names the discard button for
    // quitting; synchronising and synchronised choose the note added to the message.
    ModificationAlertWindow(bool maySave, bool closing, bool synchronising, bool synchronised);
    ~ModificationAlertWindow() override;

    static juce::String MessageFor(bool synchronising, bool synchronised);
    static int Ask(bool maySave, bool closing, bool synchronising, bool synchronised);
};

// Replace an existing file or not: "Overwrite" (4) or "Cancel" (0, Escape).
class OverwriteWindow : public juce::AlertWindow
{
public:
    enum Result
    {
        cancel = 0,
        overwrite = 4
    };

    explicit OverwriteWindow(const juce::String& name);
    ~OverwriteWindow() override;

    static int Ask(const juce::String& name);
};
} // namespace nrv
