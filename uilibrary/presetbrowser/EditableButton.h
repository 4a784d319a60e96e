#pragma once

#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/TextBox.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

namespace Velmora::JuceVelmoraLib
{
// Reports one enter and one exit for a component together with all its descendants, however the
// pointer moves between them: JUCE tells an exit and an enter for every move onto a child, so the
// state is settled asynchronously, after both have arrived.
class MouseEnterGroup
{
public:
    class Helper : public juce::MouseListener, public juce::AsyncUpdater
    {
    public:
        explicit Helper(MouseEnterGroup& group)
            : mGroup(group)
        {
        }
        void mouseEnter(const juce::MouseEvent& event) override;
        void mouseExit(const juce::MouseEvent& event) override;
        void handleAsyncUpdate() override;

    private:
        MouseEnterGroup& mGroup;
    };

    explicit MouseEnterGroup(juce::Component* component);

    virtual void OnMouseEnterGroup(const juce::MouseEvent& event) { (void)event; }
    virtual void OnMouseExitGroup(const juce::MouseEvent& event) { (void)event; }

    // The state last reported through the two operations above.
    bool IsReportedInside() const { return mReportedInside; }

protected:
    // Never deleted through this base.
    ~MouseEnterGroup();

private:
    void Seen(const juce::MouseEvent& event, bool inside);

    juce::Component* mComponent;
    Helper mHelper;
    bool mReportedInside = false;
    bool mPointerInside = false;
    std::unique_ptr<juce::MouseEvent> mLastEvent;
};

// The entry button of the filter and playlist lists: a toggle button whose label can be edited in
// place in an embedded text box, which can be dragged with a description of its own, and which can
// carry a delete and an edit side button shown while the pointer is over the button.
class EditableButton : public Button, public MouseEnterGroup, public juce::TextEditor::Listener
{
public:
    // The side buttons' glyphs in the icon font.
    static constexpr juce::juce_wchar kDeleteGlyph = 0xE905;
    static constexpr juce::juce_wchar kEditGlyph = 0xE907;

    EditableButton(const std::string& name, bool editOnClick);
    ~EditableButton() override;

    void SetEditOnClick(bool editOnClick);
    bool IsEditOnClick() const { return mEditOnClick; }
    void SetDraggable(bool draggable, const std::string& description);
    bool IsDragging() const { return mDragging; }
    void SetInputRestrictions(int maxLength, const std::string& allowedCharacters);

    // A second call reuses the side button already there.
    void AddDeleteButton();
    void AddEditButton();
    Button* GetDeleteButton() const { return mDeleteButton.get(); }
    Button* GetEditButton() const { return mEditButton.get(); }

    // Stored only (the label keeps the button's look); their font serves the side buttons and
    // follows the button's height.
    virtual void SetIconAttributes(const SIconAttributes& icon);
    const SIconAttributes& GetIconAttributes() const { return mIconAttributes; }

    // The editor takes the button's colours and font.
    void UpdateEditorLook();
    void SetFont(const juce::Font& font) override;

    void BeginEdit();
    void EndEdit();
    bool IsEditing() const { return mEditor->isVisible(); }
    TextBox& GetEditor() { return *mEditor; }

    // The colour roles the lists give their entries.
    void SetBackgroundColours(juce::Colour off, juce::Colour on);

    void resized() override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;

    void OnMouseEnterGroup(const juce::MouseEvent& event) override;
    void OnMouseExitGroup(const juce::MouseEvent& event) override;

    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

private:
    void SetUpSideButton(Button& side, juce::juce_wchar glyph);
    // A side button's glyph keeps the ratio of the button's font height to the side button's
    // first width, so it scales with the list.
    void ScaleSideGlyphs();
    void ShowSideButtons(bool show);

    std::unique_ptr<TextBox> mEditor;
    std::unique_ptr<Button> mDeleteButton;
    std::unique_ptr<Button> mEditButton;
    SIconAttributes mIconAttributes;
    float mIconFontRatio = 0.0f;
    bool mEditOnClick;
    bool mDragging = false;
    bool mDraggable = false;
    std::string mDragDescription;
};
} // namespace Velmora::JuceVelmoraLib
