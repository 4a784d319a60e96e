/*
 * Builds a two-button dialog on VelmoraDialog and puts a check between the press of Ok and the
 * closing of the dialog. A press of Ok collects the values, runs the name rule over the text
 * fields and reaches the base class only when they pass. A failure disables Ok through ShowError,
 * and the text editor callbacks enable it again. Return and Escape in a field become posted clicks
 * on Ok and Cancel.
 */
#include "uilibrary/dialogs/OkCancelDialog.h"

#include "basictools/XmlTools.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr const char* kAllowedCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";
} // namespace

OkCancelDialog::OkCancelDialog(const std::string& name, const std::string& message, DialogCallback okCallback,
                               const std::string& okText, const std::string& cancelText)
    : VelmoraDialog(name, 400, 200, nullptr)
{
    // With -1 the message takes 200 - 32 - 5 = 163 pixels, the height less the button row and the
    // spacing.
    SetMessage(message, -1);
    // Cancel has to be added first, because a button's position is both its index for GetButton
    // and the result of the dialog.
    AddButton(cancelText.empty() ? "Cancel" : cancelText, [](VelmoraDialog*) { return true; });
    AddButton(okText.empty() ? "Ok" : okText, std::move(okCallback));
}

OkCancelDialog* OkCancelDialog::Create(const DeclarativeUI::XmlNode* element, const std::string& name,
                                       DeclarativeUI::SmartComponentAttributes&)
{
    const DeclarativeUI::XmlAttribute* title = element->first_attribute("window-title");
    xml_tools::CheckAttribute(title, "dialogs/OkCancelDialog", __LINE__, "window-title");
    const DeclarativeUI::XmlAttribute* label = element->first_attribute("label");
    auto* dialog = new OkCancelDialog(name, label != nullptr ? xml_tools::Text(label) : std::string(),
                                      [](VelmoraDialog*) { return true; }, {}, {});
    dialog->SetTitle(xml_tools::Text(title));
    return dialog;
}

bool OkCancelDialog::ValidateName(const std::string& name, int maximumLength, std::string& message)
{
    // The size is cast to a signed type so that a negative maximum rejects the name instead of
    // turning into a huge unsigned limit.
    if (static_cast<long long>(name.size()) > maximumLength)
    {
        message = "The name's length cannot exceed " + std::to_string(maximumLength) + " characters";
        return false;
    }
    if (name.empty())
    {
        message = "Please enter a name for this config";
        return false;
    }
    if (name.find_first_not_of(kAllowedCharacters) != std::string::npos)
    {
        message = "Please use alphanumeric characters or any of ' _-.&(){}[]'";
        return false;
    }
    return true;
}

bool OkCancelDialog::CheckField(const std::string& text)
{
    std::string message;
    const bool valid = ValidateName(text, GetEditLength(), message);
    if (!valid)
        ShowError(message, false);
    return valid;
}

void OkCancelDialog::ShowError(const std::string& text, bool enableOk)
{
    if (GetButtonCount() >= 2)
        SetOkButtonEnabled(enableOk);
    VelmoraDialog::ShowError(text);
}

void OkCancelDialog::SetOkButtonEnabled(bool enabled)
{
    if (juce::TextButton* ok = GetButton(kOk))
        ok->setEnabled(enabled);
}

void OkCancelDialog::SetCancelButtonVisible(bool visible)
{
    if (juce::TextButton* cancel = GetButton(kCancel))
        cancel->setVisible(visible);
}

void OkCancelDialog::buttonClicked(juce::Button* button)
{
    if (button == nullptr || button != GetButton(kOk))
    {
        // Cancel and the toggles go straight to the base class, so a bad name does not block them.
        VelmoraDialog::buttonClicked(button);
        return;
    }
    CollectValues();
    bool valid = true;
    // Stops at the first failing field, so its message is the one that stays shown.
    for (std::size_t i = 0; i < GetTextFieldCount() && valid; ++i)
        if (!IsSkipCheck(i))
            valid = CheckField(GetTextFieldAt(i)->getText().toStdString());
    if (valid)
        VelmoraDialog::buttonClicked(button);
    // Whatever the outcome, so the custom component can react to every press of Ok.
    if (GetCustomComponent() != nullptr && GetCustomCallback())
        GetCustomCallback()();
}

void OkCancelDialog::textEditorTextChanged(juce::TextEditor& editor)
{
    if (editor.getText().isNotEmpty())
        SetOkButtonEnabled(true);
}

void OkCancelDialog::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    if (editor.getText().isEmpty())
        return;
    // A click on a disabled button is dropped on delivery, so Ok is enabled before the post; the
    // press then repeats the name check.
    SetOkButtonEnabled(true);
    PostClick(GetButton(kOk));
}

void OkCancelDialog::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    PostClick(GetButton(kCancel));
}
} // namespace Velmora::JuceVelmoraLib
