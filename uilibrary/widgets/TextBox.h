#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>

namespace Velmora::JuceVelmoraLib
{
// The attribute record of a text box. Transparent white stands for a colour that is not set.
struct STextBoxAttributes
{
    enum DataType
    {
        kString = 0,
        kFilename = 1,
        kLimitedString = 2,
        kDec = 3,
        kHex = 4
    };

    int mDataType = kString;
    bool mEditable = false;
    bool mMultiLine = false;
    bool mReturnStartsNewLine = false;
    bool mImmediateTextUpdate = true;
    char mPasswordChar = 0;
    int mMaxLength = 0;
    juce::Colour mHighlightColour = juce::Colours::transparentWhite;
    juce::Colour mHighlightedTextColour = juce::Colours::transparentWhite;
    juce::Colour mFocusedBorderColour = juce::Colours::transparentWhite;
    std::string mEmptyText;
};

// The input filter of file-name boxes: removes the refused characters instead of refusing the
// input, and keeps the text within the maximum length.
class RemoveCharactersFilter : public juce::TextEditor::InputFilter
{
public:
    RemoveCharactersFilter(juce::String charactersToRemove, int maxLength);
    juce::String filterNewText(juce::TextEditor& editor, const juce::String& newInput) override;

private:
    juce::String mCharactersToRemove;
    int mMaxLength;
};

// A text field on a JUCE editor, restricted by a data type; it keeps the last accepted text and
// tells edits through named signals.
class TextBox : public DeclarativeUI::SmartComponent, public juce::TextEditor::Listener
{
public:
    TextBox(const std::string& name, const STextBoxAttributes& attributes);
    ~TextBox() override;

    // "textbox" and "data_message_textbox": a TextBoxControlled when the element or its style has
    // "param". Throws Velmora::CException.
    static TextBox* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                           DeclarativeUI::IParameterControllerGenerator* generator,
                           DeclarativeUI::SmartComponentAttributes& context);
    // Reads the record in the attributes' order; the first error throws Velmora::CException.
    static STextBoxAttributes GetTextBoxAttribute(DeclarativeUI::XmlNode* element,
                                                  DeclarativeUI::SmartComponentAttributes& context);

    // Accepts a text (formatted for the data type); tells when it changed.
    void SetTextValue(const std::string& text);
    // The editor's current text.
    std::string GetText() const;
    std::string FormatText(const std::string& text) const;
    static std::string ConvertTextToData(const std::string& text, int dataType);
    static std::string ConvertDataToText(const std::string& data, int dataType);

    void SetEditable(bool editable);
    // Off: the typed text is taken on Return and on focus loss only, not at every key.
    void SetImmediateTextUpdate(bool immediate) { mImmediateTextUpdate = immediate; }
    bool IsEditable() const { return mEditable && isEnabled(); }
    void ShowEditor(bool show);
    void SetMultiLine(bool multiLine, bool returnStartsNewLine);
    void SetInputRestrictions(int maxLength, const std::string& allowedCharacters);
    void SetFocusedBorderColour(juce::Colour colour);
    void SetHighlightColour(juce::Colour colour);
    void SetHighlightedTextColour(juce::Colour colour);
    void AddEditorListener(juce::TextEditor::Listener* listener) { mEditor.addListener(listener); }
    void RemoveEditorListener(juce::TextEditor::Listener* listener) { mEditor.removeListener(listener); }
    juce::Colour GetDrawableColour() const { return GetBorderColour(); }
    juce::TextEditor& GetEditor() { return mEditor; }
    int GetDataType() const { return mDataType; }

    virtual void OnTextChanged();

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void enablementChanged() override;
    void focusOfChildComponentChanged(juce::Component::FocusChangeType cause) override;
    void resized() override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    void UpdateAfterChildrenLoading() override;
    void SetFont(const juce::Font& font) override;
    void SetTextColour(juce::Colour colour) override;

protected:
    void UpdateFromEditor();
    // Border back to normal, selection cleared, the box focused, repainted.
    void EndEditing();
    // Shows a text in the editor without a change message.
    void ShowInEditor(const std::string& text);

    DeclarativeUI::Signal<const std::string&> mTextChanged;

private:
    void PlaceEditor();

    int mDataType;
    int mMaxLength;
    juce::TextEditor mEditor;
    bool mEditable;
    std::string mEmptyText;
    bool mFocusedBorderSwap = false;
    bool mImmediateTextUpdate;
    juce::Colour mFocusedBorderColour = juce::Colours::transparentWhite;
    juce::Colour mNormalBorderColour = juce::Colours::transparentWhite;
    juce::Colour mNormalBackgroundColour = juce::Colours::transparentWhite;

    DeclarativeUI::Signal<> mReturnKeyPressed;
    DeclarativeUI::Signal<> mEscapeKeyPressed;
};

// A text box bound to one parameter's data: the data shown as text, each accepted text written
// back as data.
class TextBoxControlled : public TextBox, public DeclarativeUI::IViewControlled
{
public:
    TextBoxControlled(const std::string& name, const STextBoxAttributes& attributes,
                      DeclarativeUI::IParameterControllerGenerator* generator, const std::vector<int>& parameterIds);

    void OnTextChanged() override;
    void OnParameterChanged(int parameterId) override;

private:
    int BoundParameterId() const;
};
} // namespace Velmora::JuceVelmoraLib
