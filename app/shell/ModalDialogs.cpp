#include "app/shell/ModalDialogs.h"

#include "app/core/Log.h"
#include "app/core/ShownText.h"
#include "platform/Modal.h"
#include "platform/Shell.h"

#include <cmath>

namespace nrv
{
namespace
{
const juce::KeyPress kReturn(juce::KeyPress::returnKey);
const juce::KeyPress kEscape(juce::KeyPress::escapeKey);

// An alert window lays its message out in lines of whole words, at most as wide as a width it
// takes from the length of the whole text (and at most seven tenths of the screen), and shows a
// word wider than that cut off at both sides: a long file name shows neither its start nor its
// end. Such a word is broken into lines that fit that width, so that the whole text shows. A
// message longer than a box holds is cut first (the layout's cost grows with its length), and the
// text is built in one pass, each character measured once.
juce::String WithLongWordsBroken(const juce::String& title, const juce::String& message)
{
    const juce::String shown = nrv::text::Shown(message, nrv::text::kShownBoxCharacters);
    const juce::Font font = juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont();
    const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return shown;
    const int textWidth = juce::jmax(font.getStringWidth(shown), font.getStringWidth(title));
    // The alert window's own rule for the width of its text, less a margin for rounding.
    const int fromLength = 300 + 2 * static_cast<int>(std::sqrt(font.getHeight() * static_cast<float>(textWidth)));
    const int fromScreen = static_cast<int>(static_cast<float>(display->userArea.getWidth()) * 0.7f);
    const float lineWidth = static_cast<float>(juce::jmin(fromLength, fromScreen) - 8);

    juce::MemoryOutputStream result(shown.getNumBytesAsUTF8() + 64);
    // The width of the word so far, as the sum of its characters' widths.
    float wordWidth = 0.0f;
    bool inWord = false;
    for (const juce::juce_wchar c : shown)
    {
        if (juce::CharacterFunctions::isWhitespace(c))
            inWord = false;
        else
        {
            const float width = font.getStringWidthFloat(juce::String::charToString(c));
            if (!inWord || wordWidth + width > lineWidth)
            {
                if (inWord)
                    result << "\n";
                wordWidth = 0.0f;
                inWord = true;
            }
            wordWidth += width;
        }
        result.appendUTF8Char(c);
    }
    return result.toUTF8();
}

juce::String BoxTitle(const juce::String& title)
{
    return nrv::text::Shown(title);
}
} // namespace

ErrorWindow::ErrorWindow(const juce::String& title, const juce::String& message, const juce::String& webAddress)
    : juce::AlertWindow(BoxTitle(title), WithLongWordsBroken(BoxTitle(title), message),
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
    if (platform::GetModal().RunAlert(*this) == 1 && mWebAddress.isNotEmpty())
        platform::GetShell().OpenUrl(mWebAddress);
}

void ErrorWindow::Show(const juce::String& title, const juce::String& message)
{
    ErrorWindow(title, message).Run();
}

void ErrorWindow::ShowWithHelp(const juce::String& title, const juce::String& message,
                               const juce::String& webAddress)
{
    ErrorWindow(title, message, webAddress).Run();
}

OkCancelWindow::OkCancelWindow(const juce::String& title, const juce::String& message)
    : juce::AlertWindow(BoxTitle(title), WithLongWordsBroken(BoxTitle(title), message),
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
    addButton(closing ? "Close without saving" : "Continue without saving", discard);
    addButton("Cancel", cancel, kEscape);
}

ModificationAlertWindow::~ModificationAlertWindow() = default;

int ModificationAlertWindow::Ask(bool maySave, bool closing, bool synchronising, bool synchronised)
{
    ModificationAlertWindow window(maySave, closing, synchronising, synchronised);
    return platform::GetModal().RunAlert(window);
}

OverwriteWindow::OverwriteWindow(const juce::String& name)
    : juce::AlertWindow(
          "Confirm Overwrite",
          WithLongWordsBroken("Confirm Overwrite", name + " already exists.\nDo you want to replace it ?"),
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
