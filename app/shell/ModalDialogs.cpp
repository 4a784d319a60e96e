/*
 * Builds the program's modal alerts as AlertWindow subclasses that differ in their text, their
 * buttons and the number each button returns. A constructor shortens text from the caller through
 * nrv::text, hands it to AlertWindow and then adds the buttons. A static Ask, or Run for the error
 * box, passes the window to platform::GetModal().RunAlert and works from the number that comes
 * back. Those numbers are the ones given to addButton, so a button's number and the callers' tests
 * on it must change together.
 */
#include "app/shell/ModalDialogs.h"

#include "app/core/Log.h"
#include "app/core/ShownText.h"
#include "platform/Modal.h"
#include "platform/Shell.h"

namespace nrv
{
namespace
{
const juce::KeyPress kReturn(juce::KeyPress::returnKey);
const juce::KeyPress kEscape(juce::KeyPress::escapeKey);

// The constructors use this for the window's title and again as the title given to ShownInBox, so
// both work from the same shortened text.
juce::String BoxTitle(const juce::String& title)
{
    return nrv::text::Shown(title);
}
} // namespace

// The log line is written on construction, not in Run, so a box that is built but never run is
// logged as well. Line breaks in the message become " | ", which keeps a message of several lines
// on one log line.
ErrorWindow::ErrorWindow(const juce::String& title, const juce::String& message, const juce::String& webAddress)
    : juce::AlertWindow(BoxTitle(title), nrv::text::ShownInBox(BoxTitle(title), message),
                        juce::MessageBoxIconType::NoIcon)
    , mWebAddress(webAddress)
{
    addButton("Ok", 0, kReturn, kEscape);
    if (webAddress.isNotEmpty())
        addButton("Help", 1);
    // What the user is told is in the log too, one line for each box.
    CSingleton<CLog>::GetInstance()->LogNotice(
        "gui", "Box \"", getName().toStdString(),
        "\": ", nrv::text::Shown(message, nrv::text::kShownBoxCharacters).replace("\n", " | ").toStdString());
}

ErrorWindow::~ErrorWindow() = default;

void ErrorWindow::Run()
{
    // 1 is the number of the "Help" button. The address is tested as well because the answer comes
    // from outside this class, while the button exists only when there is an address.
    if (platform::GetModal().RunAlert(*this) == 1 && mWebAddress.isNotEmpty())
        platform::GetShell().OpenUrl(mWebAddress);
}

void ErrorWindow::Show(const juce::String& title, const juce::String& message)
{
    // The temporary lives to the end of the full expression, so the window exists for the whole of
    // Run.
    ErrorWindow(title, message).Run();
}

void ErrorWindow::ShowWithHelp(const juce::String& title, const juce::String& message,
                               const juce::String& webAddress)
{
    ErrorWindow(title, message, webAddress).Run();
}

OkCancelWindow::OkCancelWindow(const juce::String& title, const juce::String& message)
    : juce::AlertWindow(BoxTitle(title), nrv::text::ShownInBox(BoxTitle(title), message),
                        juce::MessageBoxIconType::NoIcon)
{
    addButton("Ok", ok, kReturn);
    addButton("Cancel", cancel, kEscape);
}

OkCancelWindow::~OkCancelWindow() = default;

int OkCancelWindow::Ask(const juce::String& title, const juce::String& message)
{
    OkCancelWindow window(title, message);
    return platform::GetModal().RunAlert(window);
}

// Synchronising is tested first, so its warning wins whatever synchronised says; with
// synchronising false and synchronised true the question stands alone. It is static, so the
// constructor can call it before the AlertWindow base exists.
juce::String ModificationAlertWindow::MessageFor(bool synchronising, bool synchronised)
{
    juce::String message = "The current template has been modified. Do you want to save it ?";
    if (synchronising)
        message << "\n"
                << "Please note you are currently synchronizing the device.\nThis will overwrite your current memory.";
    else if (!synchronised)
        message << "\n"
                << "Please note the device is connected but not synchronized.\n Press \"Store\" to send your edits "
                   "to the device.";
    return message;
}

ModificationAlertWindow::ModificationAlertWindow(bool maySave, bool closing, bool synchronising, bool synchronised)
    : juce::AlertWindow("Unsaved Modifications", MessageFor(synchronising, synchronised),
                        juce::MessageBoxIconType::NoIcon)
{
    addButton("Save", save);
    if (!maySave)
    {
        // The button carries its text as its name.
        for (auto* child : getChildren())
            if (child->getName() == "Save")
            {
                child->setEnabled(false);
                break;
            }
    }
    // Only the caption depends on closing; both captions return discard, so callers handle one
    // result.
    addButton(closing ? "Close without saving" : "Continue without saving", discard);
    addButton("Cancel", cancel, kEscape);
}

ModificationAlertWindow::~ModificationAlertWindow() = default;

int ModificationAlertWindow::Ask(bool maySave, bool closing, bool synchronising, bool synchronised)
{
    ModificationAlertWindow window(maySave, closing, synchronising, synchronised);
    return platform::GetModal().RunAlert(window);
}

// The name is shortened by itself before the question is appended, so a very long name is cut
// within the name and not only at the end of the whole message.
OverwriteWindow::OverwriteWindow(const juce::String& name)
    : juce::AlertWindow(
          "Confirm Overwrite",
          nrv::text::ShownInBox("Confirm Overwrite",
                                nrv::text::Shown(name) + " already exists.\nDo you want to replace it ?"),
          juce::MessageBoxIconType::NoIcon)
{
    addButton("Overwrite", overwrite);
    addButton("Cancel", cancel, kEscape);
}

OverwriteWindow::~OverwriteWindow() = default;

int OverwriteWindow::Ask(const juce::String& name)
{
    OverwriteWindow window(name);
    return platform::GetModal().RunAlert(window);
}
} // namespace nrv
