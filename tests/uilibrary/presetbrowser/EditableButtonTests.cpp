/*
 * Drives EditableButton with simulated pointer moves, clicks, drags and key presses and checks
 * what it then shows and holds. Where the pointer is needed, a DragWindow hosts the components,
 * Pointer feeds it the mouse position and button state, and DeliverMessages runs the queued
 * messages before results are read. The checks follow typed text from the editor into the button,
 * the toggle state that goes with an edit, and the side buttons that appear on hover.
 * CountingButton takes the button's place where enter and exit reports are counted.
 */
#include "tests/uilibrary/presetbrowser/BrowserTestSupport.h"
#include "uilibrary/presetbrowser/EditableButton.h"

#include <gtest/gtest.h>

namespace
{
using nrv::test::DeliverMessages;
using nrv::test::DragWindow;
using Velmora::JuceVelmoraLib::Button;
using Velmora::JuceVelmoraLib::EditableButton;

// Counts what the group reports, then lets the button react as usual.
class CountingButton : public EditableButton
{
public:
    using EditableButton::EditableButton;
    void OnMouseEnterGroup(const juce::MouseEvent& event) override
    {
        // The count comes on top of the base call, which must stay: the hover test also checks the
        // side button and the background colour that the base class changes.
        ++enters;
        EditableButton::OnMouseEnterGroup(event);
    }
    void OnMouseExitGroup(const juce::MouseEvent& event) override
    {
        ++exits;
        EditableButton::OnMouseExitGroup(event);
    }
    int enters = 0;
    int exits = 0;
};

// Looks at direct children and counts those that are a Button by dynamic_cast, so children of
// other types do not disturb the number.
int SideButtonCount(EditableButton& button)
{
    int count = 0;
    for (juce::Component* child : button.getChildren())
        if (dynamic_cast<Button*>(child) != nullptr)
            ++count;
    return count;
}

class EditableButtonTest : public testing::Test
{
protected:
    // Runs before each test body, so the fonts are installed before the first button is built and
    // font heights are measured.
    void SetUp() override { nrv::test::InstallFonts(nrv::test::MakeResourceFolder()); }
};

TEST_F(EditableButtonTest, SideButtonsAreSquaresOfThreeQuartersOfTheHeightAtTheRightEnd)
{
    struct Case
    {
        int height;
        juce::Rectangle<int> deleteBounds;
        juce::Rectangle<int> editBounds;
    };
    const int w = 120;
    // Height 20 gives a side of 15 and a gap of (20 - 15) / 2 = 2, so delete starts at 120 - 2 -
    // 15 = 103 and edit at 103 - 2 - 15 = 86. Height 21 gives 15.75, cut to 15, and a gap of 3.
    // The same gap is used above, at the right edge and between the two.
    const Case cases[] = {
        {20, {w - 17, 2, 15, 15}, {w - 34, 2, 15, 15}},
        {21, {w - 18, 3, 15, 15}, {w - 36, 3, 15, 15}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.height);
        EditableButton button("Entry", false);
        button.setSize(w, c.height);
        button.AddDeleteButton();
        button.AddEditButton();
        EXPECT_EQ(button.GetDeleteButton()->getBounds(), c.deleteBounds);
        EXPECT_EQ(button.GetEditButton()->getBounds(), c.editBounds);
        EXPECT_EQ(button.GetDeleteButton()->getName(), "Entry delete");
        EXPECT_EQ(button.GetEditButton()->getName(), "Entry edit");
        EXPECT_EQ(button.GetDeleteButton()->GetIconAttributes().mIconText, "\xEE\xA4\x85");
        EXPECT_EQ(button.GetEditButton()->GetIconAttributes().mIconText, "\xEE\xA4\x87");
        // Adding a side button does not show it; it appears when the pointer enters the group.
        EXPECT_FALSE(button.GetDeleteButton()->isVisible());

        // The playlists list asks for both at every set-up: the buttons it has are kept.
        Button* first = button.GetDeleteButton();
        button.AddDeleteButton();
        button.AddEditButton();
        EXPECT_EQ(button.GetDeleteButton(), first);
        EXPECT_EQ(SideButtonCount(button), 2);
    }
}

// The side buttons' glyphs keep their share of the side button's width when the list zooms.
TEST_F(EditableButtonTest, SideButtonGlyphsScaleWithTheButton)
{
    // The glyph size must come out the same whether the button gets its size before or after the
    // side buttons exist, so both orders run the same checks.
    for (const bool sizedFirst : {true, false})
    {
        SCOPED_TRACE(sizedFirst ? "sized before the side buttons" : "sized after them");
        EditableButton button("Entry", false);
        if (sizedFirst)
            button.setSize(120, 20);
        button.AddDeleteButton();
        button.AddEditButton();
        if (!sizedFirst)
            button.setSize(120, 20);
        // Taken at height 20 as the reference: the glyphs start at the button's own font height
        // and are compared with twice this value after the zoom.
        const float font = button.GetFont().getHeight();
        for (Button* side : {button.GetDeleteButton(), button.GetEditButton()})
            EXPECT_FLOAT_EQ(side->GetIconAttributes().mIconFont.getHeight(), font);
        // Doubling the height takes the side buttons from 15 to 40 * 3 / 4 = 30, so the glyph font
        // has to double as well.
        button.setSize(240, 40);
        ASSERT_EQ(button.GetDeleteButton()->getWidth(), 30);
        for (Button* side : {button.GetDeleteButton(), button.GetEditButton()})
            EXPECT_FLOAT_EQ(side->GetIconAttributes().mIconFont.getHeight(), font * 2.0f);
    }
}

TEST_F(EditableButtonTest, ReturnCopiesTheTextFocusLossDoesNot)
{
    // Gives the keyboard focus somewhere to go when the second edit is to be ended by focus loss.
    juce::TextEditor elsewhere;
    elsewhere.setBounds(0, 100, 100, 20);
    EditableButton button("Entry", true);
    button.setBounds(0, 0, 150, 20);
    button.SetBackgroundColours(juce::Colours::black, juce::Colours::blue);
    button.SetText("Old");
    juce::Component content;
    content.setSize(200, 200);
    content.addAndMakeVisible(button);
    content.addAndMakeVisible(elsewhere);
    DragWindow window(content);

    std::vector<std::string> announced;
    // Each entry is the signal name, a space and the text, so an emptied editor is recorded as
    // "TextChanged " with nothing after the space.
    nrv::test::Record<const std::string&>(button.GetEditor(), "TextChanged", announced);

    // A click toggles the button and opens the editor over it with the focus.
    window.Pointer(button, 10, 10, false);
    // The last argument tells whether the mouse button is down: this call is the press, and the
    // next one, at the same spot, is the release that completes the click.
    window.Pointer(button, 10, 10, true);
    window.Pointer(button, 10, 10, false);
    EXPECT_TRUE(button.GetToggleState());
    ASSERT_TRUE(button.IsEditing());
    EXPECT_TRUE(button.GetEditor().isEnabled());
    EXPECT_EQ(button.GetEditor().getBounds(), button.getLocalBounds());
    EXPECT_TRUE(button.GetEditor().GetEditor().hasKeyboardFocus(false));

    button.GetEditor().GetEditor().insertTextAtCaret("Fresh");
    button.GetEditor().GetEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // Runs what the key press left in the message queue, so the checks below see the finished
    // edit.
    DeliverMessages();
    EXPECT_EQ(button.GetText(), "Fresh");
    EXPECT_FALSE(button.IsEditing());
    EXPECT_FALSE(button.GetEditor().isEnabled());
    EXPECT_EQ(button.GetEditor().GetText(), "");
    EXPECT_FALSE(button.GetToggleState());
    // The editor announced the typed text and then that it became empty.
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back(), "TextChanged ");

    // Focus loss ends the edit without copying.
    window.Pointer(button, 10, 10, true);
    window.Pointer(button, 10, 10, false);
    ASSERT_TRUE(button.IsEditing());
    EXPECT_TRUE(button.GetToggleState());
    // The editor was emptied by the first edit, so "Lost" is its whole content and would show up
    // in GetText if focus loss copied it.
    button.GetEditor().GetEditor().insertTextAtCaret("Lost");
    elsewhere.grabKeyboardFocus();
    // The focus moves through the display server: on a busy machine that takes a while.
    EXPECT_TRUE(nrv::test::PumpUntil([&] { return !button.IsEditing(); }));
    // Still the text of the first edit; the editor is nevertheless emptied and the toggle state
    // taken back, just as after Return.
    EXPECT_EQ(button.GetText(), "Fresh");
    EXPECT_FALSE(button.IsEditing());
    EXPECT_EQ(button.GetEditor().GetText(), "");
    EXPECT_FALSE(button.GetToggleState());

    // Taking edit on click away ends an edit in progress.
    button.BeginEdit();
    button.SetEditOnClick(false);
    EXPECT_FALSE(button.IsEditing());
    content.removeAllChildren();
}

TEST_F(EditableButtonTest, TheReleaseEndingADragNeitherTogglesNorEdits)
{
    EditableButton button("Entry", true);
    button.setBounds(0, 0, 150, 20);
    button.SetBackgroundColours(juce::Colours::black, juce::Colours::blue);
    // The string travels as the drag description, which the window hands back while the drag is
    // active.
    button.SetDraggable(true, "playlist 3");
    DragWindow window(button);

    // The drag ends at y = 80, well below the 20 high button, and the release that follows happens
    // at that same point.
    window.StartDrag(button, {10, 10}, {60, 80});
    EXPECT_TRUE(button.IsDragging());
    EXPECT_TRUE(window.isDragAndDropActive());
    EXPECT_EQ(window.getCurrentDragDescription().toString(), "playlist 3");
    window.Pointer(button, 60, 80, false);
    EXPECT_FALSE(button.IsDragging());
    EXPECT_FALSE(button.GetToggleState());
    EXPECT_FALSE(button.IsEditing());
    // The drag has to be over in the window before the next press, otherwise that click could
    // still meet the old drag.
    window.WaitForDragEnd();

    // The next plain click toggles as usual.
    window.Pointer(button, 10, 10, true);
    window.Pointer(button, 10, 10, false);
    EXPECT_TRUE(button.GetToggleState());
    EXPECT_TRUE(button.IsEditing());
}

TEST_F(EditableButtonTest, TheGroupReportsOneEnterAndOneExitPerVisit)
{
    juce::Component content;
    content.setSize(200, 200);
    CountingButton button("Entry", false);
    button.setBounds(0, 0, 120, 20);
    // Three distinct colours let the later checks tell the normal background from the hover one:
    // black at rest, grey while the pointer is in the group.
    button.SetBackgroundColours(juce::Colours::black, juce::Colours::blue);
    button.SetHoverColour(juce::Colours::grey);
    button.AddDeleteButton();
    CountingButton plain("Plain", false);
    plain.setBounds(0, 50, 120, 20);
    plain.SetBackgroundColours(juce::Colours::black, juce::Colours::blue);
    content.addAndMakeVisible(button);
    content.addAndMakeVisible(plain);
    DragWindow window(content);

    // Starts outside both buttons, so the next move is a real entry and the counts begin from a
    // known position.
    window.Pointer(content, 150, 150, false);
    DeliverMessages();
    window.Pointer(button, 10, 10, false);
    DeliverMessages();
    EXPECT_EQ(button.enters, 1);
    EXPECT_TRUE(button.GetDeleteButton()->isVisible());
    EXPECT_EQ(button.GetBackgroundColour(), juce::Colours::grey);

    // Onto the side button and back: an exit and an enter each time, settled into nothing.
    Button& side = *button.GetDeleteButton();
    window.Pointer(side, 5, 5, false);
    DeliverMessages();
    window.Pointer(button, 10, 10, false);
    DeliverMessages();
    window.Pointer(side, 5, 5, false);
    DeliverMessages();
    // Three crossings between the button and its child leave the count at one entry and no exit,
    // although messages were delivered after each move. The group is the button together with its
    // side buttons.
    EXPECT_EQ(button.enters, 1);
    EXPECT_EQ(button.exits, 0);

    // Leaving from the side button.
    window.Pointer(content, 150, 150, false);
    DeliverMessages();
    EXPECT_EQ(button.exits, 1);
    EXPECT_FALSE(side.isVisible());
    EXPECT_EQ(button.GetBackgroundColour(), juce::Colours::black);

    // A button without side buttons keeps its look.
    window.Pointer(plain, 10, 10, false);
    DeliverMessages();
    window.Pointer(content, 150, 150, false);
    DeliverMessages();
    // Enter and exit are reported here too; what is missing is a change of look, as this button
    // got neither a side button nor a hover colour.
    EXPECT_EQ(plain.enters, 1);
    EXPECT_EQ(plain.exits, 1);
    EXPECT_EQ(plain.GetBackgroundColour(), juce::Colours::black);
    content.removeAllChildren();
}
} // namespace
