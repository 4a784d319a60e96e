/*
 * Implements an editable text field made of a JUCE text editor on top of a drawable, and a variant
 * bound to a parameter. Two texts exist side by side: the one the editor shows and the last
 * accepted one, held by ADrawable. Typing, slots and focus loss meet in SetTextValue, which
 * formats the text for the data type, stores it in both places and, when it changed, calls
 * OnTextChanged and then the TextChanged signal. The bound variant overrides OnTextChanged to
 * write the text to its parameter as bytes; OnParameterChanged brings parameter data back the
 * other way.
 */
#include "uilibrary/widgets/TextBox.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Utf8.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SlotFunction;
using DeclarativeUI::SmartComponent;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

namespace
{
// Shared by the typing filter and by FormatText, so typed text and text set from code lose the
// same characters.
const char* const kFilenameRefused = "\\/:*?\"<>|";
const char* const kLimitedCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";

// The position of a name is its DataType value: GetTextBoxAttribute stores the index it finds
// here, so the order must follow the enum.
const std::array<const char*, 5> kDataTypeNames = {"string", "filename", "limited-string", "dec", "hex"};

using xml_tools::Text;

CLog& TextBoxLogger()
{
    return *CSingleton<CLog>::GetInstance();
}

const char* AllowedCharacters(int dataType)
{
    switch (dataType)
    {
    case STextBoxAttributes::kLimitedString:
        return kLimitedCharacters;
    case STextBoxAttributes::kDec:
        return "0123456789";
    // The x lets a user type the 0x prefix that NumberText writes as well.
    case STextBoxAttributes::kHex:
        return "0123456789ABCDEFabcdefx";
    default:
        return "";
    }
}

bool IsNumber(int dataType)
{
    return dataType == STextBoxAttributes::kLimitedString || dataType == STextBoxAttributes::kDec ||
           dataType == STextBoxAttributes::kHex;
}

// The text as an unsigned 32-bit number; false (logged) when it is no number. Too large a number
// gives the largest one (logged as a warning).
bool ReadNumber(const std::string& text, bool hex, std::uint32_t& value)
{
    try
    {
        value = static_cast<std::uint32_t>(Numbers::ToULong(text, nullptr, hex ? 16 : 10));
        return true;
    }
    catch (const std::out_of_range&)
    {
        TextBoxLogger().Log("gui", CLog::kWarning, "the integer entered in textbox is too big : ", text, ".");
        // The limit counts as a success, so an oversized entry turns into 4294967295 (0xffffffff
        // in a hex box) instead of being cleared.
        value = 0xFFFFFFFFu;
        return true;
    }
    catch (const std::invalid_argument&)
    {
        TextBoxLogger().Log("gui", CLog::kError, "the text entered in textbox is non ", hex ? "hexa" : "",
                            "decimal : ", text);
        // FormatText turns this false into an empty text, ConvertTextToData into empty data.
        return false;
    }
}

std::string NumberText(std::uint32_t value, bool hex)
{
    if (!hex)
        return std::to_string(value);
    // The longest result, 0xffffffff, takes ten characters and a terminator, so it fits.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", value);
    return buffer;
}
} // namespace

// ---- RemoveCharactersFilter

RemoveCharactersFilter::RemoveCharactersFilter(juce::String charactersToRemove, int maxLength)
    : mCharactersToRemove(std::move(charactersToRemove))
    , mMaxLength(maxLength)
{
}

juce::String RemoveCharactersFilter::filterNewText(juce::TextEditor& editor, const juce::String& newInput)
{
    juce::String text = newInput.removeCharacters(mCharactersToRemove);
    // The selected characters are about to be replaced, so they do not use up room. With a maximum
    // of 8, 6 characters in the editor and 2 of them selected, 8 - (6 - 2) = 4 new characters fit.
    // A maximum of 0 or less means no limit.
    if (mMaxLength > 0)
        text = text.substring(0, mMaxLength - (editor.getTotalNumChars() - editor.getHighlightedRegion().getLength()));
    return text;
}

// ---- TextBox

TextBox::TextBox(const std::string& name, const STextBoxAttributes& attributes)
    : SmartComponent(name)
    , mDataType(attributes.mDataType)
    , mMaxLength(attributes.mMaxLength)
    , mEditor(nrv::text::TextFromBytes(name + " TextEditor"), 0)
    , mEditable(attributes.mEditable)
    , mEmptyText(attributes.mEmptyText)
    , mImmediateTextUpdate(attributes.mImmediateTextUpdate)
{
    addAndMakeVisible(mEditor);
    mEditor.addListener(this);
    // Clicks pass through the editor to the box, which decides in its own mouse handlers whether
    // the editor may have them.
    mEditor.setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(true);
    // The editor shows the accepted text; the drawable does not draw it a second time.
    SetTextDisplayed(false);

    RegisterSignal("ReturnKeyPressed", 0, &mReturnKeyPressed);
    RegisterSignal("EscapeKeyPressed", 0, &mEscapeKeyPressed);
    RegisterSignal("TextChanged", 4, &mTextChanged);
    // The slots use the public setters, so a text arriving from a connected signal is formatted
    // and announced just like a typed one.
    RegisterSlot<const std::string&>(
        "SetTextBoxText", 4, SlotFunction<const std::string&>([this](const std::string& text) { SetTextValue(text); }));
    RegisterSlot<int>("SetEditable", 1, SlotFunction<int>([this](int editable) { SetEditable(editable != 0); }));

    // The editor takes ownership of the filter (second argument), so it is not deleted here. The
    // filter also enforces the maximum length, which the other data types leave to the editor's
    // own restrictions.
    if (mDataType == STextBoxAttributes::kFilename)
        mEditor.setInputFilter(new RemoveCharactersFilter(kFilenameRefused, mMaxLength), true);
    else
        SetInputRestrictions(mMaxLength, AllowedCharacters(mDataType));
    // The step through unsigned char keeps a character above 127 from being sign-extended into a
    // huge code point.
    if (attributes.mPasswordChar != 0)
        mEditor.setPasswordCharacter(
            static_cast<juce::juce_wchar>(static_cast<unsigned char>(attributes.mPasswordChar)));

    // The editor's own background and frame are made invisible, so that those of the drawable
    // behind it show through.
    for (const int id : {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                         juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId})
        mEditor.setColour(id, juce::Colours::transparentBlack);
    mEditor.setScrollbarsShown(false);
    SetBackgroundColour(juce::Colours::black);
    SetTextColour(juce::Colours::white);
    SetBorderColour(juce::Colours::white);

    if (attributes.mHighlightColour != juce::Colours::transparentWhite)
        SetHighlightColour(attributes.mHighlightColour);
    if (attributes.mHighlightedTextColour != juce::Colours::transparentWhite)
        SetHighlightedTextColour(attributes.mHighlightedTextColour);
    // The setter also switches on the border change in focusOfChildComponentChanged, so it must
    // not be called for a colour that was not set.
    if (attributes.mFocusedBorderColour != juce::Colours::transparentWhite)
        SetFocusedBorderColour(attributes.mFocusedBorderColour);
    SetMultiLine(attributes.mMultiLine, attributes.mReturnStartsNewLine);

    // mNormalBorderColour still has its transparent default here and replaces the white set above.
    // UpdateAfterChildrenLoading later takes whatever border colour is then in force as the normal
    // one.
    SetBorderColour(mNormalBorderColour);
    mEditor.setHighlightedRegion({});
    grabKeyboardFocus();
    repaint();
}

TextBox::~TextBox()
{
    // The editor is a member and outlives this body, so the box detaches itself before its own
    // parts are destroyed.
    mEditor.removeListener(this);
}

STextBoxAttributes TextBox::GetTextBoxAttribute(XmlNode* element, DeclarativeUI::SmartComponentAttributes& context)
{
    STextBoxAttributes record;
    const std::string elementName(element->name(), element->name_size());
    const XmlNode* style =
        DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    // Lookups go through the predefined style too, so an attribute may stand on the element or in
    // its style.
    const auto attribute = [&](const char* key) { return DeclarativeUI::GetStyledAttribute(key, element, style); };
    const auto flag = [&](const XmlAttribute* value) { return xml_tools::GetBoolAttribute(value, elementName); };

    if (const XmlAttribute* type = attribute("data-type"))
    {
        const std::string value = Text(type);
        int found = -1;
        for (std::size_t i = 0; i < kDataTypeNames.size(); ++i)
            if (value == kDataTypeNames[i])
                found = static_cast<int>(i);
        // Only a name that is present but unknown is an error; without the attribute the type
        // stays kString.
        if (found < 0)
            NRV_THROW(elementName + ": unknown data type '" + value + "'");
        record.mDataType = found;
    }
    if (const XmlAttribute* password = attribute("password-char"))
    {
        // The size is counted in bytes, so a character that UTF-8 encodes in several bytes, such
        // as an accented letter, is refused as well.
        if (password->value_size() != 1)
            NRV_THROW(elementName + ": password-char: must be only one character.");
        record.mPasswordChar = password->value()[0];
    }
    if (const XmlAttribute* editable = attribute("editable"))
        record.mEditable = flag(editable);
    // Aliases are replaced before the evaluation, so the length may be an expression built from
    // constants and variables.
    if (const XmlAttribute* length = attribute("max-length"))
        record.mMaxLength = static_cast<int>(ArithmeticExpression::Evaluate(
            DeclarativeUI::ReplaceAliases(Text(length), context.mConstants), context.mVariables));
    if (const XmlAttribute* multiLine = attribute("multiline"))
    {
        record.mMultiLine = flag(multiLine);
        // This attribute is read only when "multiline" is present, and then defaults to true.
        // Without "multiline" it stays false and Return ends the editing.
        const XmlAttribute* newLine = attribute("return-starts-new-line");
        record.mReturnStartsNewLine = newLine == nullptr || flag(newLine);
    }
    if (const XmlAttribute* immediate = attribute("immediate-text-update"))
        record.mImmediateTextUpdate = flag(immediate);
    const auto colour = [&](const char* key, juce::Colour& target)
    {
        if (const XmlAttribute* value = attribute(key))
        {
            target = AColour::ParseColourValue(value, context);
            // Transparent white marks an unset colour in the record, so an explicit one would be
            // silently ignored by the constructor; it is refused instead.
            if (target == juce::Colours::transparentWhite)
                NRV_THROW(std::string("Cannot use transparentwhite colour for attribute ") + key + " on component " +
                          elementName + " as it is the default value");
        }
    };
    colour("highlight-color", record.mHighlightColour);
    colour("highlighted-text-color", record.mHighlightedTextColour);
    colour("focused-border-color", record.mFocusedBorderColour);
    if (const XmlAttribute* empty = attribute("empty-text"))
        record.mEmptyText = DeclarativeUI::ReplaceAliases(Text(empty), context.mConstants);
    return record;
}

TextBox* TextBox::Create(XmlNode* element, const std::string& name,
                         DeclarativeUI::IParameterControllerGenerator* generator,
                         DeclarativeUI::SmartComponentAttributes& context)
{
    // Attribute errors throw here, before a box has been allocated.
    const STextBoxAttributes record = GetTextBoxAttribute(element, context);
    const XmlNode* style =
        DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    if (DeclarativeUI::GetStyledAttribute("param", element, style) == nullptr)
        return new TextBox(name, record);
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    // The bound box needs at least one id, because BoundParameterId falls back to index 0. Without
    // a list, the main parameter is the only entry.
    std::vector<int> ids = parameters.mParameterIds;
    if (ids.empty())
        ids.push_back(parameters.mMainParameter.mParameterId);
    return new TextBoxControlled(name, record, generator, ids);
}

// Gives the form in which a text is accepted. It changes nothing in the box, so SetTextValue can
// compare the result with the old text before telling anyone.
std::string TextBox::FormatText(const std::string& text) const
{
    // Numbers are read and written again, which gives equal values one spelling: "007" becomes "7"
    // in a decimal box, and 31 is shown as "0x1f" in a hex box.
    if (IsNumber(mDataType) && mDataType != STextBoxAttributes::kLimitedString)
    {
        std::uint32_t value = 0;
        const bool hex = mDataType == STextBoxAttributes::kHex;
        return ReadNumber(text, hex, value) ? NumberText(value, hex) : std::string();
    }
    // As if typed into an empty editor.
    juce::String filtered = nrv::text::TextFromBytes(text);
    // The editor's filters act on typing, so text from code gets the same treatment here: "a:b?"
    // becomes "ab" in a file-name box.
    if (mDataType == STextBoxAttributes::kFilename)
        filtered = filtered.removeCharacters(kFilenameRefused);
    else if (*AllowedCharacters(mDataType) != 0)
        filtered = filtered.retainCharacters(AllowedCharacters(mDataType));
    // The length is cut after the filtering, so removed characters do not count towards it.
    if (mMaxLength > 0)
        filtered = filtered.substring(0, mMaxLength);
    return filtered.toStdString();
}

// Number types become four bytes with the lowest first, whatever the byte order of the machine;
// other texts pass through unchanged. An unreadable number gives empty data, not four zero bytes.
std::string TextBox::ConvertTextToData(const std::string& text, int dataType)
{
    if (!IsNumber(dataType))
        return text;
    std::uint32_t value = 0;
    if (!ReadNumber(text, dataType == STextBoxAttributes::kHex, value))
        return {};
    // For 258, which is 0x102, the bytes are 02 01 00 00.
    std::string data(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        data[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    return data;
}

// The reverse of ConvertTextToData. Number data may be shorter than four bytes, the missing high
// bytes counting as zero, so 02 01 gives 258 and empty data gives zero; bytes after the fourth are
// ignored.
std::string TextBox::ConvertDataToText(const std::string& data, int dataType)
{
    if (!IsNumber(dataType))
        return data;
    std::uint32_t value = 0;
    // Without the step through unsigned char, a byte of 0x80 or more would be sign-extended and
    // set all the higher bits.
    for (std::size_t i = 0; i < data.size() && i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    return NumberText(value, dataType == STextBoxAttributes::kHex);
}

// The single way in for new text, whether typed or set from code. A text that formats to the one
// already accepted is put back in the editor but not announced.
void TextBox::SetTextValue(const std::string& text)
{
    // The qualified call matters: TextBox::GetText returns the editor's text, which may hold
    // typing not yet accepted.
    const std::string old = ADrawable::GetText();
    const std::string accepted = FormatText(text);
    // Both copies are updated before anyone is told, because the OnTextChanged override reads the
    // accepted text back from ADrawable.
    SetText(accepted);
    ShowInEditor(accepted);
    if (accepted != old)
    {
        // A bound box writes its parameter in this call, so receivers of the signal below find the
        // parameter already written.
        OnTextChanged();
        mTextChanged(accepted);
    }
}

std::string TextBox::GetText() const
{
    return mEditor.getText().toStdString();
}

void TextBox::ShowInEditor(const std::string& text)
{
    mEditor.setText(nrv::text::TextFromBytes(text), false);
}

void TextBox::UpdateFromEditor()
{
    SetTextValue(GetText());
}

void TextBox::OnTextChanged()
{
    NotifyTextChanged();
}

void TextBox::EndEditing()
{
    SetBorderColour(mNormalBorderColour);
    mEditor.setHighlightedRegion({});
    grabKeyboardFocus();
    repaint();
}

void TextBox::SetEditable(bool editable)
{
    // Pending typing is accepted before the box is locked, so it is not lost.
    if (!editable)
    {
        UpdateFromEditor();
        EndEditing();
    }
    mEditable = editable;
    // JUCE calls this only when the enabled state changes, and mEditable is not part of that, so
    // the background is refreshed by hand.
    enablementChanged();
}

void TextBox::ShowEditor(bool show)
{
    if (!show)
    {
        EndEditing();
        return;
    }
    mEditor.grabKeyboardFocus();
    SetBorderColour(mFocusedBorderColour);
    // Without a focused border colour the caret takes the text colour, since transparent white
    // would make it invisible.
    const bool focusedSet = mFocusedBorderColour != juce::Colours::transparentWhite;
    mEditor.setColour(juce::CaretComponent::caretColourId, focusedSet ? mFocusedBorderColour : GetTextColour());
    // A box described without a border still shows one while it is edited.
    SetBorderShown(true);
    repaint();
}

void TextBox::SetMultiLine(bool multiLine, bool returnStartsNewLine)
{
    mEditor.setMultiLine(multiLine, true);
    mEditor.setReturnKeyStartsNewLine(returnStartsNewLine);
}

void TextBox::SetInputRestrictions(int maxLength, const std::string& allowedCharacters)
{
    mEditor.setInputRestrictions(maxLength, nrv::text::TextFromBytes(allowedCharacters));
}

void TextBox::SetFocusedBorderColour(juce::Colour colour)
{
    // The flag records that a colour was given; without it, focus changes leave the border alone.
    mFocusedBorderColour = colour;
    mFocusedBorderSwap = true;
}

void TextBox::SetHighlightColour(juce::Colour colour)
{
    mEditor.setColour(juce::TextEditor::highlightColourId, colour);
}

void TextBox::SetHighlightedTextColour(juce::Colour colour)
{
    mEditor.setColour(juce::TextEditor::highlightedTextColourId, colour);
}

void TextBox::PlaceEditor()
{
    mEditor.setBounds(GetTextAreaX(), GetTextAreaY(), GetTextAreaWidth(), GetTextAreaHeight());
}

void TextBox::UpdateAfterChildrenLoading()
{
    SmartComponent::UpdateAfterChildrenLoading();
    PlaceEditor();
    mEditor.setColour(juce::TextEditor::textColourId, GetTextColour());
    if (!mEmptyText.empty())
        mEditor.setTextToShowWhenEmpty(nrv::text::TextFromBytes(mEmptyText), GetTextColour().withAlpha(0.7f));
    // By now the description has been applied, so these are the colours to return to after editing
    // or disabling. They must be stored before enablementChanged, which paints the background with
    // the stored colour.
    mNormalBorderColour = GetBorderColour();
    mNormalBackgroundColour = GetBackgroundColour();
    enablementChanged();
}

void TextBox::SetFont(const juce::Font& font)
{
    SmartComponent::SetFont(font);
    mEditor.setFont(GetFont());
}

void TextBox::SetTextColour(juce::Colour colour)
{
    SmartComponent::SetTextColour(colour);
    mEditor.setColour(juce::TextEditor::textColourId, colour);
    if (!mEmptyText.empty())
        mEditor.setTextToShowWhenEmpty(nrv::text::TextFromBytes(mEmptyText), colour.withAlpha(0.7f));
    // Text already in the editor keeps the colour it was typed in unless it is set again.
    mEditor.setText(mEditor.getText(), false);
    repaint();
}

void TextBox::resized()
{
    // The base class goes first, so the text area and font read afterwards belong to the new size.
    SmartComponent::resized();
    PlaceEditor();
    mEditor.setFont(GetFont());
}

void TextBox::mouseDown(const juce::MouseEvent& event)
{
    if (!IsEditable())
        return;
    // Only the click that starts the editing changes the focus and border; further clicks just
    // move the caret.
    if (!mEditor.hasKeyboardFocus(false))
        ShowEditor(true);
    // The position is converted to the editor's coordinates, otherwise the caret would land off by
    // the editor's offset in the box.
    mEditor.mouseDown(event.getEventRelativeTo(&mEditor));
    repaint();
}

void TextBox::mouseDrag(const juce::MouseEvent& event)
{
    if (IsEditable() && mEditor.isCaretVisible() && !mEditor.isReadOnly())
        mEditor.mouseDrag(event.getEventRelativeTo(&mEditor));
}

void TextBox::mouseDoubleClick(const juce::MouseEvent& event)
{
    SmartComponent::mouseDoubleClick(event);
    if (!IsEditable())
        return;
    // Selects the whole text: the caret goes to the start without selecting, then to the end while
    // extending the selection.
    mEditor.moveCaretToTop(false);
    mEditor.moveCaretToEnd(true);
    repaint();
}

void TextBox::enablementChanged()
{
    SetBackgroundColour(IsEditable() ? mNormalBackgroundColour : GetDisableColour());
    SmartComponent::enablementChanged();
}

void TextBox::focusOfChildComponentChanged(juce::Component::FocusChangeType cause)
{
    // Runs when the editor gains or loses the focus, so the border follows the focus even when it
    // moves by keyboard.
    if (mFocusedBorderSwap)
    {
        if (mEditor.hasKeyboardFocus(false) && IsEditable())
        {
            SetBorderColour(mFocusedBorderColour);
        }
        else
        {
            SetBorderColour(mNormalBorderColour);
            mEditor.setHighlightedRegion({});
        }
        repaint();
    }
    SmartComponent::focusOfChildComponentChanged(cause);
}

void TextBox::textEditorTextChanged(juce::TextEditor&)
{
    // This does not call itself again, because ShowInEditor sets the text without a change
    // message.
    if (mImmediateTextUpdate)
        UpdateFromEditor();
}

void TextBox::textEditorReturnKeyPressed(juce::TextEditor&)
{
    if (mEditor.getReturnKeyStartsNewLine())
        return;
    // The text is accepted before the signal, so receivers of ReturnKeyPressed already see the
    // final value.
    UpdateFromEditor();
    EndEditing();
    mReturnKeyPressed();
    NotifyEditEnded();
}

void TextBox::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    // Typing not yet accepted is dropped. It must leave the editor, because EndEditing takes the
    // focus away and textEditorFocusLost then accepts whatever the editor shows.
    ShowInEditor(ADrawable::GetText());
    EndEditing();
    // Called although the accepted text is the same, so a bound box writes its old value to the
    // parameter once more.
    OnTextChanged();
    mEscapeKeyPressed();
    NotifyEditEnded();
}

void TextBox::textEditorFocusLost(juce::TextEditor&)
{
    // After Return or Escape the text has already been accepted or restored, so there is nothing
    // new to tell. After ShowEditor(false) this is the call that accepts the typing.
    UpdateFromEditor();
}

// ---- TextBoxControlled

TextBoxControlled::TextBoxControlled(const std::string& name, const STextBoxAttributes& attributes,
                                     DeclarativeUI::IParameterControllerGenerator* generator,
                                     const std::vector<int>& parameterIds)
    : TextBox(name, attributes)
    , IViewControlled(generator, parameterIds, this)
{
}

// A negative current index means that none is selected; the first parameter is used then.
int TextBoxControlled::BoundParameterId() const
{
    return GetParamIdFromIndex(GetCurrentIndex() >= 0 ? GetCurrentIndex() : 0);
}

void TextBoxControlled::OnTextChanged()
{
    // Listeners of the box are told before the parameter is written.
    TextBox::OnTextChanged();
    const std::string data = ConvertTextToData(ADrawable::GetText(), GetDataType());
    GetParameterController(BoundParameterId())->SetData(data.data(), data.size(), true);
}

// Shows new parameter data without going through SetTextValue, whose OnTextChanged would write the
// same data back to the parameter.
void TextBoxControlled::OnParameterChanged(int parameterId)
{
    const void* data = nullptr;
    std::size_t size = 0;
    GetParameterController(parameterId)->GetData(data, size);
    // A std::string must not be built from a null pointer, so missing data becomes an empty
    // string.
    const std::string bytes = data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string();
    const std::string text = ConvertDataToText(bytes, GetDataType());
    // Also stops the echo of the box's own write, which comes back as the text already accepted.
    if (text == ADrawable::GetText())
        return;
    SetText(text);
    ShowInEditor(text);
    mTextChanged(text);
    repaint();
}
} // namespace Velmora::JuceVelmoraLib
