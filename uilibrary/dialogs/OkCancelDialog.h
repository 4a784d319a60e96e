#pragma once

#include "uilibrary/dialogs/VelmoraDialog.h"

namespace Velmora::JuceVelmoraLib
{
// The dialog through which the user names something: a message, usually one text field, and the
// buttons Cancel (index 0, result 0) and Ok (index 1, result 1). Ok first checks the text fields
// with the name rule; a failing name shows the rule's message in red and disables Ok until the
// text changes.
class OkCancelDialog : public VelmoraDialog
{
public:
    // Empty button texts give "Ok" and "Cancel".
    OkCancelDialog(const std::string& name, const std::string& message, DialogCallback okCallback,
                   const std::string& okText, const std::string& cancelText);

    // The factory of the element "okcanceldialog"; "window-title" is required, "label" is the
    // message.
    static OkCancelDialog* Create(const DeclarativeUI::XmlNode* element, const std::string& name,
                                  DeclarativeUI::SmartComponentAttributes& context);

    // The name rule; on failure `message` tells why. The length is counted in bytes.
    static bool ValidateName(const std::string& name, int maximumLength, std::string& message);
    bool CheckField(const std::string& text);

    using VelmoraDialog::ShowError;
    virtual void ShowError(const std::string& text, bool enableOk);
    void SetOkButtonEnabled(bool enabled);
    void SetCancelButtonVisible(bool visible);

    void buttonClicked(juce::Button* button) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor&) override {}

private:
    static constexpr int kCancel = 0;
    static constexpr int kOk = 1;
};
} // namespace Velmora::JuceVelmoraLib
