#pragma once

#include "platform/Modal.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class VelmoraDialog;

// Decides, for a button, whether the dialog closes.
using DialogCallback = std::function<bool(VelmoraDialog*)>;

// A small modal form: a message line, a column of labelled text fields and toggles, an optional
// custom component and a row of buttons. Shown through the modal seam; afterwards the entered
// values are read by component name.
class VelmoraDialog : public DeclarativeUI::SmartComponent,
                      public juce::ComboBox::Listener,
                      public juce::TextEditor::Listener,
                      public juce::Button::Listener,
                      public juce::ComponentListener,
                      public nrv::platform::IModalForm
{
public:
    VelmoraDialog(const std::string& name, int width, int height, juce::Component* owner);
    ~VelmoraDialog() override;

    // The factory of the element "dialog"; "window-title" is required.
    static VelmoraDialog* Create(const DeclarativeUI::XmlNode* element, const std::string& name,
                                 DeclarativeUI::SmartComponentAttributes& context);

    void AddButton(const std::string& text, DialogCallback callback);
    void AddTextField(const std::string& name, const std::string& labelText, const std::string& initialText, int height,
                      int maximumLength, DialogCallback callback, bool skipCheck);
    void AddToggle(const std::string& name, const std::string& text, bool initialState, int height,
                   DialogCallback callback);
    // Not owned; the callback is kept with it.
    void SetCustomComponent(juce::Component* component, std::function<void()> callback);
    // A height of -1 takes what the buttons leave; an empty text hides the line.
    virtual void SetMessage(const std::string& text, int height);
    // The message in bold red, 30 pixels high.
    virtual void ShowError(const std::string& text);
    // The index of the button that closed the dialog, 0 when it was closed otherwise.
    int ShowModal();
    // The value collected for the component of that name; empty (and a log line) when none.
    std::string GetAttribute(const std::string& name);

    void SetTitle(const std::string& title) { mTitle = title; }
    void SetPaddingW(int pixels) { mPadding = pixels; }
    void SetEditLength(int characters) { mEditLength = characters; }
    void SetCompHeight(int pixels) { mComponentHeight = static_cast<float>(pixels); }

    const std::string& GetTitle() const { return mTitle; }
    int GetEditLength() const { return mEditLength; }
    float GetCompHeight() const { return mComponentHeight; }
    int GetPaddingW() const { return mPadding; }
    juce::Label& GetMessageLabel() { return mMessageLabel; }
    int GetButtonCount() const { return static_cast<int>(mButtons.size()); }
    juce::TextButton* GetButton(int index) const;
    juce::TextEditor* GetTextField(const std::string& name) const;
    juce::ToggleButton* GetToggle(const std::string& name) const;
    juce::Component* GetCustomComponent() const { return mCustomComponent.getComponent(); }
    juce::Component* GetOwner() const { return mOwner; }

    void Open(const std::string& text) override;
    void resized() override;
    void visibilityChanged() override;

    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox*) override {}
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;

    juce::String GetFormTitle() const override;
    juce::StringArray GetFormButtons() const override;
    bool IsFormButtonEnabled(int index) const override;
    bool SetFormFieldText(const juce::String& field, const juce::String& text) override;
    bool SetFormToggle(const juce::String& name, bool on) override;
    bool PressFormButton(int index) override;
    bool PressFormKey(const juce::KeyPress& key) override;
    void CloseForm() override;
    void DeliverPostedEvents() override;
    bool IsFormClosed(int& result) const override;
    int RunFormLoop() override;

protected:
    // Fills the values from the toggles and text fields.
    void CollectValues();
    // Posts a click on the button, delivered later from the message loop (or by the modal seam)
    // when the button is still enabled then.
    void PostClick(juce::Button* button);
    // Ends the modal run with the result.
    void Finish(int result);
    bool IsSkipCheck(std::size_t fieldIndex) const { return mSkipCheck[fieldIndex]; }
    std::size_t GetTextFieldCount() const { return mTextFields.size(); }
    juce::TextEditor* GetTextFieldAt(std::size_t index) const { return mTextFields[index].first.get(); }
    const std::function<void()>& GetCustomCallback() const { return mCustomCallback; }

private:
    void LayOut();
    int IndexOfTextField(const juce::TextEditor& editor) const;

    int mMessageMargin = 10;
    int mButtonGap = 20;
    int mPadding = 100;
    int mSpacing = 5;
    int mButtonRowHeight = 32;
    std::string mTitle;
    int mBaseWidth;
    int mBaseHeight;
    std::vector<std::pair<std::unique_ptr<juce::TextButton>, DialogCallback>> mButtons;
    juce::Label mMessageLabel;
    int mEditLength = 128;
    std::vector<std::pair<std::unique_ptr<juce::ToggleButton>, DialogCallback>> mToggles;
    std::vector<std::pair<std::unique_ptr<juce::TextEditor>, DialogCallback>> mTextFields;
    std::vector<bool> mSkipCheck;
    std::vector<std::unique_ptr<juce::Label>> mFieldLabels;
    juce::Component::SafePointer<juce::Component> mCustomComponent;
    std::function<void()> mCustomCallback;
    juce::Component* mOwner;
    float mComponentHeight = -1.0f;
    std::vector<juce::Component*> mColumn;
    std::map<std::string, std::string> mValues;

    bool mLayingOut = false;
    bool mClosed = false;
    int mResult = 0;
    // The text field the scripted keys go to: the last one given a text, else the first.
    juce::TextEditor* mKeyTarget = nullptr;
    std::deque<juce::Component::SafePointer<juce::Button>> mPostedClicks;
};
} // namespace Velmora::JuceVelmoraLib
