/*
 * A list entry button whose label can be edited in place, dragged, and given side buttons that
 * appear on hover. Mouse events from the button and its children pass through a helper listener,
 * which settles them asynchronously into a single enter or exit that shows or hides the side
 * buttons. An edit shows the embedded text box over the whole button; each editor notice goes to
 * the text box first, and Return, Escape or focus loss then hides and empties it. Layout runs
 * through resized(), which skips the text box while it is hidden, so BeginEdit() has to place it.
 */
#include "uilibrary/presetbrowser/EditableButton.h"

#include "platform/Utf8.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
const juce::Colour kUnset = juce::Colours::transparentWhite;

STextBoxAttributes EditorAttributes()
{
    STextBoxAttributes attributes;
    attributes.mDataType = STextBoxAttributes::kString;
    attributes.mEditable = false;
    attributes.mMultiLine = false;
    attributes.mReturnStartsNewLine = false;
    attributes.mImmediateTextUpdate = true;
    attributes.mPasswordChar = 0;
    attributes.mMaxLength = 0;
    attributes.mHighlightColour = kUnset;
    attributes.mHighlightedTextColour = kUnset;
    attributes.mFocusedBorderColour = kUnset;
    return attributes;
}
} // namespace

// ---- MouseEnterGroup

MouseEnterGroup::MouseEnterGroup(juce::Component* component)
    : mComponent(component)
    , mHelper(*this)
{
    // The true also delivers the events of nested children, so moving onto a side button is seen
    // as well. The Button base is constructed before this one, so the component already exists
    // here.
    mComponent->addMouseListener(&mHelper, true);
}

MouseEnterGroup::~MouseEnterGroup()
{
    // A pending update would call back into a group that is going away. The listener can still be
    // removed because the Button base is destroyed after this one.
    mHelper.cancelPendingUpdate();
    mComponent->removeMouseListener(&mHelper);
}

void MouseEnterGroup::Seen(const juce::MouseEvent& event, bool inside)
{
    mPointerInside = inside;
    // The event is made relative to the group's component, since it may come from a child.
    // juce::MouseEvent cannot be assigned to, so each event replaces the stored object.
    mLastEvent = std::make_unique<juce::MouseEvent>(event.getEventRelativeTo(mComponent));
    mHelper.triggerAsyncUpdate();
}

void MouseEnterGroup::Helper::mouseEnter(const juce::MouseEvent& event)
{
    mGroup.Seen(event, true);
}

void MouseEnterGroup::Helper::mouseExit(const juce::MouseEvent& event)
{
    mGroup.Seen(event, false);
}

void MouseEnterGroup::Helper::handleAsyncUpdate()
{
    // A move between two components of the group has brought an exit and an enter by now.
    if (mGroup.mPointerInside == mGroup.mReportedInside || mGroup.mLastEvent == nullptr)
        return;
    // The new state is recorded before the notice goes out, so IsReportedInside() already agrees
    // with it inside the handlers. The event is copied because Seen() may replace the stored one.
    mGroup.mReportedInside = mGroup.mPointerInside;
    const juce::MouseEvent event = *mGroup.mLastEvent;
    if (mGroup.mReportedInside)
        mGroup.OnMouseEnterGroup(event);
    else
        mGroup.OnMouseExitGroup(event);
}

// ---- EditableButton

EditableButton::EditableButton(const std::string& name, bool editOnClick)
    : Button(name, true)
    , MouseEnterGroup(this)
    , mEditor(std::make_unique<TextBox>(name + "_textEditor", EditorAttributes()))
    , mEditOnClick(editOnClick)
{
    mEditor->setEnabled(false);
    mEditor->setVisible(false);
    // The button runs the text box's own handling of each notice before its own, so it is the
    // editor's only listener.
    mEditor->RemoveEditorListener(mEditor.get());
    mEditor->AddEditorListener(this);
    addChildComponent(*mEditor, -1);
}

EditableButton::~EditableButton()
{
    mDeleteButton.reset();
    mEditButton.reset();
    mEditor->RemoveEditorListener(this);
    mEditor.reset();
}

void EditableButton::SetEditOnClick(bool editOnClick)
{
    // Switching the mode off also ends a running edit, and the text in the box is dropped.
    if (!editOnClick && mEditor->isVisible())
        EndEdit();
    mEditOnClick = editOnClick;
}

void EditableButton::SetDraggable(bool draggable, const std::string& description)
{
    mDraggable = draggable;
    mDragDescription = description;
}

void EditableButton::SetInputRestrictions(int maxLength, const std::string& allowedCharacters)
{
    mEditor->SetInputRestrictions(maxLength, allowedCharacters);
}

void EditableButton::SetBackgroundColours(juce::Colour off, juce::Colour on)
{
    mTextColoursEnabled = true;
    mBackgroundColoursEnabled = true;
    SetBackgroundColour(off);
    SetBackgroundColourInactive(off);
    SetBackgroundColourActive(on);
}

void EditableButton::AddDeleteButton()
{
    if (mDeleteButton != nullptr)
        return;
    // The member is set before SetUpSideButton() runs, because the resized() call in there finds
    // the side buttons through the members.
    mDeleteButton = std::make_unique<Button>(getName().toStdString() + " delete", false);
    SetUpSideButton(*mDeleteButton, kDeleteGlyph);
}

void EditableButton::AddEditButton()
{
    if (mEditButton != nullptr)
        return;
    mEditButton = std::make_unique<Button>(getName().toStdString() + " edit", false);
    SetUpSideButton(*mEditButton, kEditGlyph);
}

void EditableButton::SetUpSideButton(Button& side, juce::juce_wchar glyph)
{
    // The side button takes its square size from the layout.
    resized();
    side.SetIgnoreAlpha(true);
    SIconAttributes icon = mIconAttributes;
    icon.mHasIcon = true;
    icon.mIconText = juce::String::charToString(glyph).toStdString();
    icon.mFontSize = GetFont().getHeight();
    side.SetIconAttributes(icon);
    ScaleSideGlyphs();
    side.SetHoverColour(kUnset);
    side.SetBackgroundColour(kUnset);
    side.setOpaque(false);
    const juce::Colour text = GetTextColourHover();
    side.SetTextColourInactive(text);
    side.SetTextColourActive(text);
    side.SetTextColourHover(text);
    side.SetTextColour(text);
    addChildComponent(side, -1);
    side.repaint();
}

void EditableButton::ScaleSideGlyphs()
{
    // With a font height of 15 and a side button 30 wide the ratio is 0.5. Buttons that already
    // use a fraction keep it, and a width of 0 is skipped to avoid dividing by it.
    for (Button* side : {mDeleteButton.get(), mEditButton.get()})
        if (side != nullptr && !side->IsIconSizeFraction() && side->getWidth() > 0)
            side->SetIconFontRatio(GetFont().getHeight() / static_cast<float>(side->getWidth()));
}

void EditableButton::ShowSideButtons(bool show)
{
    for (Button* side : {mDeleteButton.get(), mEditButton.get()})
        if (side != nullptr)
            side->setVisible(show);
}

void EditableButton::SetIconAttributes(const SIconAttributes& icon)
{
    mIconAttributes = icon;
    // Without a size no ratio can be formed, and resized() leaves the icon font alone while the
    // ratio is 0. A 20 high font in a 40 high button gives 0.5, so at height 60 the font becomes
    // 30.
    if (getWidth() != 0 && getHeight() != 0)
        mIconFontRatio = icon.mIconFont.getHeight() / static_cast<float>(getHeight());
}

void EditableButton::UpdateEditorLook()
{
    const juce::Colour on = GetBackgroundColourActive();
    const juce::Colour off = GetBackgroundColourInactive();
    mEditor->SetHighlightColour(on);
    mEditor->SetFocusedBorderColour(on);
    mEditor->SetHighlightedTextColour(off);
    mEditor->SetBackgroundColour(off);
    // The text box is never editable on its own, so it shows its disabled background.
    mEditor->SetDisableColour(off);
    mEditor->SetFont(GetFont());
    resized();
}

void EditableButton::SetFont(const juce::Font& font)
{
    Button::SetFont(font);
    if (mEditor != nullptr)
        mEditor->SetFont(font);
}

void EditableButton::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The mask keeps the horizontal flags, so left combined with a vertical flag still counts as
    // left. The text offset is a fraction of the width, which keeps it at 10 pixels whatever the
    // width.
    if ((GetJustification() & 0x47) == juce::Justification::left && w != 0)
        mTextX = 10.0f / static_cast<float>(w);
    Button::resized();
    // A hidden editor is placed when an edit begins: laying out its text at every resize of an
    // idle entry would cost the lists' refills most of their time.
    if (mEditor->isVisible())
        mEditor->setBounds(0, 0, w, h);
    // Squares of three quarters of the height, with equal margins: at 200 by 40, s is 30 and m is
    // 5, so delete starts at x 165 and edit at x 130.
    const int s = (h * 3) / 4;
    const int m = (h - s) / 2;
    if (mDeleteButton != nullptr)
        mDeleteButton->setBounds(w - m - s, m, s, s);
    if (mEditButton != nullptr)
        mEditButton->setBounds(w - 2 * m - 2 * s, m, s, s);
    ScaleSideGlyphs();
    if (mIconFontRatio > 0.0f)
        mIconAttributes.mIconFont.setHeight(static_cast<float>(h) * mIconFontRatio);
    repaint();
}

void EditableButton::BeginEdit()
{
    mEditor->setEnabled(true);
    mEditor->setVisible(true);
    // resized() passes over a hidden editor, so its bounds may be out of date by now.
    mEditor->setBounds(0, 0, getWidth(), getHeight());
    mEditor->ShowEditor(true);
}

void EditableButton::EndEdit()
{
    // Idle with an empty editor: nothing would change.
    TextBox& editor = *mEditor;
    if (!editor.isVisible() && !editor.isEnabled() && editor.GetEditor().isEmpty() &&
        static_cast<const ADrawable&>(editor).GetText().empty())
        return;
    mEditor->setEnabled(false);
    mEditor->setVisible(false);
    mEditor->SetTextValue("");
    mEditor->ShowEditor(false);
    resized();
}

void EditableButton::mouseUp(const juce::MouseEvent& event)
{
    // The release that ends a drag is no click: it must neither reach the base button nor open the
    // editor.
    if (mDraggable && mDragging)
    {
        mDragging = false;
        return;
    }
    Button::mouseUp(event);
    if (mEditOnClick)
        BeginEdit();
}

void EditableButton::mouseDrag(const juce::MouseEvent& event)
{
    // Leaving before mDragging is set, here or for want of a container, lets the following mouse
    // up count as a normal click.
    if (!event.mouseWasDraggedSinceMouseDown() || !mDraggable)
        return;
    juce::DragAndDropContainer* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr)
        return;
    mDragging = true;
    // A container already dragging ignores the repeated requests of the same gesture.
    container->startDragging(nrv::text::TextFromBytes(mDragDescription), this, juce::ScaledImage(), false, nullptr);
}

void EditableButton::OnMouseEnterGroup(const juce::MouseEvent&)
{
    if (mDeleteButton == nullptr && mEditButton == nullptr)
        return;
    SetBackgroundColour(GetToggleState() ? GetBackgroundColourActive() : GetSavedHoverColour());
    ShowSideButtons(true);
    repaint();
}

void EditableButton::OnMouseExitGroup(const juce::MouseEvent&)
{
    if (mDeleteButton == nullptr && mEditButton == nullptr)
        return;
    SetBackgroundColour(GetToggleState() ? GetBackgroundColourActive() : GetBackgroundColourInactive());
    ShowSideButtons(false);
    repaint();
}

void EditableButton::textEditorTextChanged(juce::TextEditor& editor)
{
    mEditor->textEditorTextChanged(editor);
}

void EditableButton::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    mEditor->textEditorReturnKeyPressed(editor);
    // The text has to be taken over before EndEdit(), which empties the box.
    SetText(mEditor->GetText());
    EndEdit();
    SetToggleState(false);
}

void EditableButton::textEditorEscapeKeyPressed(juce::TextEditor& editor)
{
    if (!mEditor->isVisible())
        return;
    mEditor->textEditorEscapeKeyPressed(editor);
    SetText(mEditor->GetText());
    EndEdit();
    SetToggleState(false);
}

void EditableButton::textEditorFocusLost(juce::TextEditor& editor)
{
    // Hiding the box can itself cost it the focus; a notice arriving then is ignored, so EndEdit()
    // is not entered again. Unlike Return and Escape, this path does not copy the text into the
    // label.
    if (!mEditor->isVisible())
        return;
    mEditor->textEditorFocusLost(editor);
    EndEdit();
    SetToggleState(false);
}
} // namespace Velmora::JuceVelmoraLib
