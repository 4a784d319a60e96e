/*
 * Runs a form whose widgets live in vectors of pairs, each a widget with its callback, and lays
 * them out again after every addition. ShowModal resets the closing state, hands the dialog to the
 * modal seam and afterwards copies the widget states into mValues, where GetAttribute reads them.
 * The form can be driven by RunFormLoop's window loop or by scripted calls such as
 * PressFormButton, and a button press goes through buttonClicked and Finish in both cases. A
 * button's position in mButtons doubles as the dialog's result, so the order of the AddButton
 * calls matters.
 */
#include "uilibrary/dialogs/VelmoraDialog.h"

#include "app/core/Log.h"
#include "app/core/ShownText.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/OwnedWindow.h"
#include "platform/Utf8.h"
#include "uilibrary/dialogs/TempDialog.h"
#include "uilibrary/look/AColour.h"

namespace Velmora::JuceVelmoraLib
{
VelmoraDialog::VelmoraDialog(const std::string& name, int width, int height, juce::Component* owner)
    : DeclarativeUI::SmartComponent(name)
    , mTitle(name)
    , mBaseWidth(width)
    , mBaseHeight(height)
    , mMessageLabel("DialogDescription", "")
    , mOwner(owner)
{
    setSize(width, height);
    addAndMakeVisible(mMessageLabel);
}

VelmoraDialog::~VelmoraDialog()
{
    for (auto& button : mButtons)
        button.first->removeListener(this);
    for (auto& toggle : mToggles)
        toggle.first->removeListener(this);
    for (auto& field : mTextFields)
        field.first->removeListener(this);
    // The custom component is not owned and may outlive the dialog, so the dialog must stop
    // listening to it; if it was deleted first, the SafePointer gives null.
    if (juce::Component* custom = mCustomComponent.getComponent())
        custom->removeComponentListener(this);
}

VelmoraDialog* VelmoraDialog::Create(const DeclarativeUI::XmlNode* element, const std::string& name,
                                     DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlAttribute* title = element->first_attribute("window-title");
    xml_tools::CheckAttribute(title, "dialogs/VelmoraDialog", __LINE__, "window-title");
    auto* dialog = new VelmoraDialog(name, 0, 0, context.mRootComponent);
    dialog->SetTitle(xml_tools::Text(title));
    if (const auto* padding = element->first_attribute("padding-w"))
        dialog->SetPaddingW(Numbers::Atoi(xml_tools::Text(padding).c_str()));
    if (const auto* height = element->first_attribute("comp-h"))
        dialog->SetCompHeight(Numbers::Atoi(xml_tools::Text(height).c_str()));
    if (const auto* length = element->first_attribute("edit-length"))
        dialog->SetEditLength(Numbers::Atoi(xml_tools::Text(length).c_str()));
    return dialog;
}

void VelmoraDialog::AddButton(const std::string& text, DialogCallback callback)
{
    auto button = std::make_unique<juce::TextButton>(nrv::text::TextFromBytes(text));
    button->addListener(this);
    addAndMakeVisible(*button);
    mButtons.emplace_back(std::move(button), std::move(callback));
    LayOut();
}

void VelmoraDialog::AddTextField(const std::string& name, const std::string& labelText, const std::string& initialText,
                                 int height, int maximumLength, DialogCallback callback, bool skipCheck)
{
    auto editor = std::make_unique<juce::TextEditor>(nrv::text::TextFromBytes(name));
    addAndMakeVisible(*editor);
    // One limit is kept for the whole dialog, so the last field added decides what GetEditLength
    // returns, unless SetEditLength is called later.
    mEditLength = maximumLength;
    editor->setInputRestrictions(maximumLength);
    editor->addListener(this);
    editor->setText(nrv::text::TextFromBytes(initialText), true);
    editor->setSize(getWidth() - 2 * mPadding, height);
    auto label = std::make_unique<juce::Label>(juce::String(), nrv::text::TextFromBytes(labelText));
    // Attached on the left, the label follows the editor whenever LayOut moves it and sits in the
    // space that mPadding leaves.
    label->attachToComponent(editor.get(), true);
    addAndMakeVisible(*label);

    // The column holds plain pointers, which stay valid when the unique_ptr moves into the vector.
    // The entries of mTextFields and mSkipCheck share one index, so both must grow together.
    mColumn.push_back(editor.get());
    mTextFields.emplace_back(std::move(editor), std::move(callback));
    mSkipCheck.push_back(skipCheck);
    mFieldLabels.push_back(std::move(label));
    LayOut();
}

void VelmoraDialog::AddToggle(const std::string& name, const std::string& text, bool initialState, int height,
                              DialogCallback callback)
{
    auto toggle = std::make_unique<juce::ToggleButton>();
    toggle->setName(nrv::text::TextFromBytes(name));
    toggle->setButtonText(nrv::text::TextFromBytes(text));
    // Set silently and before the listener is added, so the initial state does not run the
    // callback.
    toggle->setToggleState(initialState, juce::dontSendNotification);
    addAndMakeVisible(*toggle);
    toggle->addListener(this);
    toggle->setSize(getWidth() - 2 * mPadding, height);
    mColumn.push_back(toggle.get());
    mToggles.emplace_back(std::move(toggle), std::move(callback));
    LayOut();
}

void VelmoraDialog::SetCustomComponent(juce::Component* component, std::function<void()> callback)
{
    // The base size is taken only when no custom component is set, since LayOut adds the
    // component's height to it. With a base height of 200, a component of 100 gives 300, and
    // replacing it by one of 50 gives 250 rather than 350.
    if (mCustomComponent == nullptr && component != nullptr)
    {
        mBaseWidth = getWidth();
        mBaseHeight = getHeight();
    }
    if (juce::Component* previous = mCustomComponent.getComponent())
        previous->removeComponentListener(this);
    mCustomComponent = component;
    mCustomCallback = std::move(callback);
    if (component == nullptr)
        return;
    const int widest = getWidth() - 2 * mMessageMargin;
    if (component->getWidth() <= 0 || component->getWidth() > widest)
        component->setSize(widest, component->getHeight());
    addAndMakeVisible(component);
    component->addComponentListener(this);
    LayOut();
}

void VelmoraDialog::SetMessage(const std::string& text, int height)
{
    mMessageLabel.setText(nrv::text::Shown(nrv::text::TextFromBytes(text), nrv::text::kShownBoxCharacters),
                          juce::dontSendNotification);
    if (height == -1)
        height = getHeight() - mButtonRowHeight - mSpacing;
    mMessageLabel.setBounds(mMessageMargin, mSpacing, getWidth() - 2 * mMessageMargin, height);
    // A zero size keeps the label's top at 5, so the column starts at 5 + 5 = 10; with an error
    // line of 30 pixels it starts at 5 + 30 + 5 = 40.
    if (text.empty())
        mMessageLabel.setSize(0, 0);
    LayOut();
}

void VelmoraDialog::ShowError(const std::string& text)
{
    SetMessage(text, 30);
    mMessageLabel.setFont(mMessageLabel.getFont().boldened());
    mMessageLabel.setColour(juce::Label::textColourId, juce::Colour(0xffff0000));
}

int VelmoraDialog::ShowModal()
{
    // Cleared for each run, so a dialog shown a second time does not start out closed or with an
    // old result.
    mClosed = false;
    mResult = 0;
    mKeyTarget = nullptr;
    const int result = nrv::platform::GetModal().RunForm(*this);
    // Done whatever the result, so the values can be read after a cancelled run too.
    CollectValues();
    return result;
}

std::string VelmoraDialog::GetAttribute(const std::string& name)
{
    const auto found = mValues.find(name);
    if (found != mValues.end())
        return found->second;
    // An empty return alone does not tell a missing name from an empty field; the log line marks
    // the missing one.
    CSingleton<CLog>::GetInstance()->Log("gui", CLog::kError, "Attribute ", name, " not found for dialog ",
                                         getName().toStdString());
    return {};
}

juce::TextButton* VelmoraDialog::GetButton(int index) const
{
    return index >= 0 && index < GetButtonCount() ? mButtons[static_cast<std::size_t>(index)].first.get() : nullptr;
}

juce::TextEditor* VelmoraDialog::GetTextField(const std::string& name) const
{
    for (const auto& field : mTextFields)
        if (field.first->getName().toStdString() == name)
            return field.first.get();
    return nullptr;
}

juce::ToggleButton* VelmoraDialog::GetToggle(const std::string& name) const
{
    for (const auto& toggle : mToggles)
        if (toggle.first->getName().toStdString() == name)
            return toggle.first.get();
    return nullptr;
}

void VelmoraDialog::Open(const std::string&)
{
    ShowModal();
}

void VelmoraDialog::resized()
{
    DeclarativeUI::SmartComponent::resized();
    LayOut();
}

void VelmoraDialog::visibilityChanged()
{
    DeclarativeUI::SmartComponent::visibilityChanged();
    if (juce::Component* custom = mCustomComponent.getComponent())
        custom->setVisible(isVisible());
}

void VelmoraDialog::LayOut()
{
    // Sizing the dialog here calls resized(), which would lay it out again.
    if (mLayingOut)
        return;
    const juce::ScopedValueSetter<bool> layingOut(mLayingOut, true);
    juce::Component* custom = mCustomComponent.getComponent();
    if (custom != nullptr)
        setSize(mBaseWidth, custom->getHeight() + mBaseHeight);

    const int width = getWidth();
    const int height = getHeight();
    const int count = static_cast<int>(mButtons.size());
    if (count > 0)
    {
        int buttonWidth = 80;
        // Four buttons in a width of 400 need 4 * 100 = 400 and keep 80 pixels; five would need
        // 500, so each shrinks to 400 / 5 - 20 = 60.
        if (count * (buttonWidth + mButtonGap) > width)
            buttonWidth = width / count - mButtonGap;
        // Counted back from the right edge: two buttons in a width of 400 start at 200 and 300,
        // which leaves a gap of 20 after the last.
        for (int i = 0; i < count; ++i)
            mButtons[static_cast<std::size_t>(i)].first->setBounds(width - (count - i) * (mButtonGap + buttonWidth),
                                                                   height - mButtonRowHeight + mSpacing, buttonWidth,
                                                                   mButtonRowHeight - 2 * mSpacing);
    }

    int y = mMessageLabel.getBottom() + mSpacing;
    for (juce::Component* entry : mColumn)
    {
        entry->setBounds(mPadding, y, width - 2 * mPadding, entry->getHeight());
        y += entry->getHeight() + mSpacing;
    }
    if (custom != nullptr)
        custom->setTopLeftPosition(mMessageMargin, y);
    setCentreRelative(0.5f, 0.5f);
}

void VelmoraDialog::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    // LayOut moves the custom component, so plain moves are ignored here and only a change of its
    // size goes on.
    if (!wasResized || &component != mCustomComponent.getComponent())
        return;
    setSize(component.getWidth(), component.getHeight() + (mButtons.empty() ? 0 : 30));
}

void VelmoraDialog::CollectValues()
{
    // Toggles go first, so a text field of the same name overwrites the toggle's value.
    for (const auto& toggle : mToggles)
        mValues[toggle.first->getName().toStdString()] = toggle.first->getToggleState() ? "1" : "0";
    for (const auto& field : mTextFields)
        mValues[field.first->getName().toStdString()] = field.first->getText().toStdString();
}

void VelmoraDialog::buttonClicked(juce::Button* button)
{
    // A toggle's callback result is ignored, so returning true there does not close the dialog.
    for (auto& toggle : mToggles)
        if (toggle.first.get() == button && toggle.second)
            toggle.second(this);
    for (std::size_t i = 0; i < mButtons.size(); ++i)
        if (mButtons[i].first.get() == button)
        {
            // Without a callback the button does nothing; with one, a true result closes the
            // dialog with the button's index, so the second button added gives 1.
            if (mButtons[i].second && mButtons[i].second(this))
                Finish(static_cast<int>(i));
            return;
        }
}

int VelmoraDialog::IndexOfTextField(const juce::TextEditor& editor) const
{
    for (std::size_t i = 0; i < mTextFields.size(); ++i)
        if (mTextFields[i].first.get() == &editor)
            return static_cast<int>(i);
    return -1;
}

void VelmoraDialog::textEditorTextChanged(juce::TextEditor& editor)
{
    const int index = IndexOfTextField(editor);
    if (index >= 0 && mTextFields[static_cast<std::size_t>(index)].second)
        mTextFields[static_cast<std::size_t>(index)].second(this);
}

void VelmoraDialog::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    // Return and Escape in a field run the same callback as a text change; a derived class has to
    // override them to make them press buttons.
    textEditorTextChanged(editor);
}

void VelmoraDialog::textEditorEscapeKeyPressed(juce::TextEditor& editor)
{
    textEditorTextChanged(editor);
}

void VelmoraDialog::PostClick(juce::Button* button)
{
    mPostedClicks.emplace_back(button);
    // The dialog can be gone before the message arrives, so the lambda holds a SafePointer rather
    // than this.
    juce::Component::SafePointer<VelmoraDialog> self(this);
    juce::MessageManager::callAsync(
        [self]
        {
            if (self != nullptr)
                self->DeliverPostedEvents();
        });
}

void VelmoraDialog::DeliverPostedEvents()
{
    while (!mPostedClicks.empty())
    {
        juce::Button* button = mPostedClicks.front().getComponent();
        // Removed before the click is handled, so a handler that delivers events again does not
        // see it twice.
        mPostedClicks.pop_front();
        // Enabled is tested now, not when posting: after two posted presses of Ok with a bad name,
        // the first disables the button and the second is dropped.
        if (button != nullptr && button->isEnabled())
            buttonClicked(button);
    }
}

void VelmoraDialog::Finish(int result)
{
    // The fields answer IsFormClosed, while exitModalState ends the window's loop; without a
    // window around the dialog the fields alone carry the result.
    mClosed = true;
    mResult = result;
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(result);
}

juce::String VelmoraDialog::GetFormTitle() const
{
    return nrv::text::TextFromBytes(mTitle);
}

juce::StringArray VelmoraDialog::GetFormButtons() const
{
    juce::StringArray texts;
    for (const auto& button : mButtons)
        texts.add(button.first->getButtonText());
    return texts;
}

bool VelmoraDialog::IsFormButtonEnabled(int index) const
{
    const juce::TextButton* button = GetButton(index);
    return button != nullptr && button->isEnabled();
}

bool VelmoraDialog::SetFormFieldText(const juce::String& field, const juce::String& text)
{
    juce::TextEditor* editor = GetTextField(field.toStdString());
    if (editor == nullptr)
        return false;
    // The editor would post its notice to the message loop; the scripted run delivers it now.
    editor->setText(text, false);
    mKeyTarget = editor;
    textEditorTextChanged(*editor);
    return true;
}

bool VelmoraDialog::SetFormToggle(const juce::String& name, bool on)
{
    juce::ToggleButton* toggle = GetToggle(name.toStdString());
    if (toggle == nullptr)
        return false;
    // Notifies at once, so the toggle's callback has run by the time this returns; setting the
    // state it already has notifies nobody.
    toggle->setToggleState(on, juce::sendNotificationSync);
    return true;
}

bool VelmoraDialog::PressFormButton(int index)
{
    juce::TextButton* button = GetButton(index);
    // A button the user could not press is refused here as well. The click then goes through the
    // virtual buttonClicked, so the checks of a derived class run too.
    if (button == nullptr || !button->isEnabled() || !button->isVisible())
        return false;
    buttonClicked(button);
    return true;
}

bool VelmoraDialog::PressFormKey(const juce::KeyPress& key)
{
    const bool isReturn = key.isKeyCode(juce::KeyPress::returnKey);
    const bool isEscape = key.isKeyCode(juce::KeyPress::escapeKey);
    if (!mTextFields.empty())
    {
        // The focus is in a text field, which keeps Return and Escape for itself.
        juce::TextEditor& target = mKeyTarget != nullptr ? *mKeyTarget : *mTextFields.front().first;
        if (isReturn)
            textEditorReturnKeyPressed(target);
        else if (isEscape)
            textEditorEscapeKeyPressed(target);
        return isReturn || isEscape;
    }
    if (!isEscape)
        return false;
    // The window's Escape hides the window (not the dialog), which ends the run with 0.
    mClosed = true;
    mResult = 0;
    return true;
}

void VelmoraDialog::CloseForm()
{
    setVisible(false);
    mClosed = true;
    mResult = 0;
}

bool VelmoraDialog::IsFormClosed(int& result) const
{
    result = mResult;
    return mClosed;
}

int VelmoraDialog::RunFormLoop()
{
    auto window = std::make_unique<TempDialog>(juce::String(), AColour::GetInstance()->GetColour("window-bg"));
    // Not owned, because the window is destroyed at the end of this method while the dialog lives
    // on for CollectValues.
    window->setContentNonOwned(this, true);
    window->setName(nrv::text::Shown(nrv::text::TextFromBytes(mTitle)));
    if (mOwner != nullptr)
        window->centreAroundComponent(mOwner, window->getWidth(), window->getHeight());
    else
        nrv::platform::CentreOverOwner(*window, window->getWidth(), window->getHeight());
    window->RecreateDesktopWindow();
    window->enterModalState(true);
    if (!mTextFields.empty())
        grabKeyboardFocus();
    // Gives what Finish passed to exitModalState, or 0 when the window was hidden instead.
    const int result = window->runModalLoop();
    window->exitModalState(result);
    window->removeFromDesktop();
    return result;
}
} // namespace Velmora::JuceVelmoraLib
