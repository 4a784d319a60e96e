/*
 * Covers the plain button from the outside: state changes through calls, slots and the mouse, and
 * what they do to text, colours, images, signals and listeners. Buttons are built from XML and
 * found by title, then driven with synthetic mouse events or slot calls while recorders collect
 * the signals. Further tests check hit testing against image transparency and the layout of an
 * icon beside its text. Several rebuild the fixture in a loop, so that each case starts from an
 * empty view.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/look/AFont.h"
#include "uilibrary/widgets/Button.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using DeclarativeUI::SignalSlotEntry;
using DeclarativeUI::SlotFunction;
using nrv::test::CallSlot;
using nrv::test::MouseAt;
using nrv::test::RecordSignal;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
class ButtonTest : public nrv::test::WidgetTest
{
};

// Counts clicks and state changes. Tests create it on the stack, while the button lives until the
// fixture is torn down, so it must be removed from the button before the test ends.
struct StateListener : DeclarativeUI::ISmartComponentListener
{
    StateListener()
        : ISmartComponentListener("state")
    {
    }
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override { ++clicks; }
    void OnComponentStateChanged(DeclarativeUI::SmartComponent*) override { ++changes; }
    int clicks = 0;
    int changes = 0;
};

// The release goes to the same point as the press, because a release outside the button does not
// count as a click.
void ClickAt(Button& button, float x = 5, float y = 5)
{
    button.mouseDown(MouseAt(button, x, y));
    button.mouseUp(MouseAt(button, x, y));
}
} // namespace

TEST_F(ButtonTest, SignalsSlotsAndTheActiveTextFollowTheState)
{
    ASSERT_TRUE(Build(R"(<button title="B" x="0" y="0" w="60" h="20" text="Off" text-active="On"
        text-color="ff00ff00" text-color-active="ff0000ff" bg-color="ff000080"/>)"));
    Button* button = Find<Button>("B");
    ASSERT_NE(button, nullptr);
    StateListener listener;
    button->AddListener(&listener);
    const auto changed = RecordSignal<int>(*button, "ToggleStateChanged");
    const auto on = RecordSignal<>(*button, "ToggleOn");
    const auto off = RecordSignal<>(*button, "ToggleOff");
    const auto status = RecordSignal<int>(*button, "ToggleStatus");

    // The button is already off: ToggleStatus reports each call, while ToggleStateChanged reports
    // real changes.
    button->SetToggleState(false);
    EXPECT_THAT(*status, ElementsAre("0"));
    EXPECT_THAT(*changed, IsEmpty());

    button->SetToggleState(true);
    // The repeated call adds a second "1" to ToggleStatus but no further change, no second
    // ToggleOn and no listener call.
    button->SetToggleState(true);
    EXPECT_THAT(*changed, ElementsAre("1"));
    EXPECT_EQ(on->size(), 1u);
    EXPECT_THAT(*status, ElementsAre("0", "1", "1"));
    EXPECT_EQ(listener.changes, 1);
    EXPECT_EQ(button->GetText(), "On");
    EXPECT_EQ(button->GetTextColour(), juce::Colour(0xff0000ff));
    // An unset active background takes the drawable's own after loading.
    EXPECT_EQ(button->GetBackgroundColour(), juce::Colour(0xff000080));

    CallSlot(*button, "InverseToggleState");
    EXPECT_FALSE(button->GetToggleState());
    EXPECT_EQ(off->size(), 1u);
    EXPECT_EQ(button->GetText(), "Off");
    EXPECT_EQ(button->GetTextColour(), juce::Colour(0xff00ff00));
    // A number other than 0 counts as on, so 5 gives the same result as 1.
    CallSlot<int>(*button, "ChangeToggleState", 5);
    EXPECT_TRUE(button->GetToggleState());
    CallSlot(*button, "SwitchOff");
    CallSlot(*button, "SwitchOn");
    // The five changes are the first switch on, the inversion, the slot call with 5, then
    // SwitchOff and SwitchOn. The listener has seen the same five.
    EXPECT_THAT(*changed, ElementsAre("1", "0", "1", "0", "1"));
    EXPECT_EQ(listener.changes, 5);

    // The button is on, so the new active colour is the current one at once.
    CallSlot<const std::string&>(*button, "SetTextColorActive", "ff112233");
    EXPECT_EQ(button->GetTextColour(), juce::Colour(0xff112233));
    // Text that is not a colour gives transparent white and raises no error. The inactive colour
    // is read through its own getter because the button is still on.
    CallSlot<const std::string&>(*button, "SetTextColorInactive", "not a colour");
    EXPECT_EQ(button->GetTextColourInactive(), juce::Colours::transparentWhite);
    CallSlot<const std::string&>(*button, "SetBackgroundColorInactive", "ff445566");
    CallSlot(*button, "SwitchOff");
    // Once the button is off, the inactive colours set while it was on come into use, including
    // the transparent white.
    EXPECT_EQ(button->GetBackgroundColour(), juce::Colour(0xff445566));
    EXPECT_EQ(button->GetTextColour(), juce::Colours::transparentWhite);
    button->RemoveListener(&listener);
}

TEST_F(ButtonTest, UnsetColoursTakeTheDrawablesAfterLoading)
{
    ASSERT_TRUE(Build(R"(<button title="B" x="0" y="0" w="60" h="20" text-color="ff00ff00" bg-color="ff000080"/>
        <button title="C" x="0" y="30" w="60" h="20" text-color="ff00ff00" text-color-active="ffff0000"/>)"));
    Button* plain = Find<Button>("B");
    // Neither active nor inactive colours are given, so both text colours come from text-color and
    // the active background from bg-color.
    EXPECT_EQ(plain->GetTextColourActive(), juce::Colour(0xff00ff00));
    EXPECT_EQ(plain->GetTextColourInactive(), juce::Colour(0xff00ff00));
    EXPECT_EQ(plain->GetBackgroundColourActive(), juce::Colour(0xff000080));
    Button* coloured = Find<Button>("C");
    // A colour that was set is kept; just the missing inactive one falls back on text-color.
    EXPECT_EQ(coloured->GetTextColourActive(), juce::Colour(0xffff0000));
    EXPECT_EQ(coloured->GetTextColourInactive(), juce::Colour(0xff00ff00));
}

TEST_F(ButtonTest, TheMouseTogglesMomentaryAndTriggeredButtons)
{
    struct Case
    {
        std::string attributes;
        bool afterDown;
        bool afterUp;
        bool afterSecondClick;
    };
    // A plain button toggles on each release. A momentary one is on while held. With
    // istrigonmousedown="1" the press toggles and the release changes nothing, so the second press
    // switches the button off again.
    const std::vector<Case> cases = {
        {"", false, true, false},
        {R"(monostable="1")", true, false, false},
        // The mouse never turns it on.
        {R"(monostable="1" istrigonmousedown="0")", false, false, false},
        {R"(istrigonmousedown="1")", true, true, false},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        const std::string title = "B" + std::to_string(index++);
        ASSERT_TRUE(Build("<button title=\"" + title + "\" x=\"0\" y=\"0\" w=\"20\" h=\"20\" " + c.attributes + "/>"));
        Button* button = Find<Button>(title);
        button->mouseDown(MouseAt(*button, 5, 5));
        EXPECT_EQ(button->GetToggleState(), c.afterDown);
        button->mouseUp(MouseAt(*button, 5, 5));
        EXPECT_EQ(button->GetToggleState(), c.afterUp);
        ClickAt(*button);
        EXPECT_EQ(button->GetToggleState(), c.afterSecondClick);
        // Drops the view and its button, so the next case is built into an empty one.
        TearDown();
        SetUp();
    }
}

TEST_F(ButtonTest, ReleasedOutsideOrDisabledItDoesNothingMore)
{
    ASSERT_TRUE(Build(R"(<button title="M" x="0" y="0" w="20" h="20" monostable="1"/>
        <button title="T" x="0" y="30" w="20" h="20"/>)"));
    Button* momentary = Find<Button>("M");
    const auto ups = RecordSignal<>(*momentary, "MouseUpVoid");
    momentary->mouseDown(MouseAt(*momentary, 5, 5));
    EXPECT_TRUE(momentary->GetToggleState());
    // The button is 20 wide, so x = 50 is outside. A momentary button must still go off, or it
    // would stay stuck on, but the release is not signalled as a click would be.
    momentary->mouseUp(MouseAt(*momentary, 50, 5));
    EXPECT_FALSE(momentary->GetToggleState());
    EXPECT_THAT(*ups, IsEmpty());

    Button* toggle = Find<Button>("T");
    StateListener listener;
    toggle->AddListener(&listener);
    toggle->mouseDown(MouseAt(*toggle, 5, 5));
    // The height is 20, so y = 25 is outside: a toggle button keeps its state and reports no
    // click.
    toggle->mouseUp(MouseAt(*toggle, 5, 25));
    EXPECT_FALSE(toggle->GetToggleState());
    EXPECT_EQ(listener.clicks, 0);
    toggle->setEnabled(false);
    ClickAt(*toggle);
    EXPECT_FALSE(toggle->GetToggleState());
    toggle->setEnabled(true);
    ClickAt(*toggle);
    EXPECT_TRUE(toggle->GetToggleState());
    // Of the three attempts, the release outside, the disabled click and the enabled one, just the
    // last is counted.
    EXPECT_EQ(listener.clicks, 1);
    toggle->RemoveListener(&listener);
}

TEST_F(ButtonTest, AlphaHitTestReadsTheOffImageAtItsThreshold)
{
    // Left half alpha 63, right half 64, scaled to a button twice the image's size.
    juce::Image image(juce::Image::ARGB, 10, 10, true);
    // The cast picks the overload that takes alpha from 0 to 255; the other one takes a fraction.
    image.clear({0, 0, 5, 10}, juce::Colours::black.withAlpha(static_cast<juce::uint8>(63)));
    image.clear({5, 0, 5, 10}, juce::Colours::black.withAlpha(static_cast<juce::uint8>(64)));
    const juce::File file = resources.getChildFile("edge.png");
    {
        // The inner scope closes the stream, so the file is completely written before Build loads
        // it.
        juce::FileOutputStream out(file);
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    ASSERT_TRUE(Build(R"(<button title="A" x="0" y="0" w="20" h="20" img-off="edge.png"/>
        <button title="Off" x="0" y="30" w="20" h="20" img-off="edge.png" alpha-hit-test="0"/>
        <button title="Clear" x="0" y="60" w="20" h="20"/>
        <button title="Filled" x="0" y="90" w="20" h="20" bg-color="ff000000"/>)"));
    Button* alpha = Find<Button>("A");
    // The button is twice as wide as the image, so x = 9 reads pixel column 4 with alpha 63 and
    // misses, while x = 10 reads column 5 with alpha 64 and hits. The threshold itself therefore
    // counts as a hit.
    EXPECT_FALSE(alpha->hitTest(9, 5));
    EXPECT_TRUE(alpha->hitTest(10, 5));
    EXPECT_TRUE(alpha->hitTest(19, 19));
    // With alpha-hit-test="0" the faint left half is accepted as well.
    EXPECT_TRUE(Find<Button>("Off")->hitTest(1, 1));
    // With neither image nor background there is nothing to hit; an opaque background makes the
    // same point count.
    EXPECT_FALSE(Find<Button>("Clear")->hitTest(1, 1));
    EXPECT_TRUE(Find<Button>("Filled")->hitTest(1, 1));
}

TEST_F(ButtonTest, ImagesLoadUnderTheirKeysAndSizeTheButton)
{
    // On and off differ in colour so that one pixel tells which image is in use.
    Picture("pics/bOn.png", 30, 12, juce::Colours::green);
    Picture("pics/bOff.png", 30, 12, juce::Colours::blue);
    Picture("pics/bHoverOn.png", 30, 12);
    Picture("pics/bHoverOff.png", 30, 12);
    ASSERT_TRUE(Build(R"(<button title="P" x="0" y="0" img-path="pics/b"/>)"));
    Button* button = Find<Button>("P");
    // The element gives no size, so width and height come from the images.
    EXPECT_EQ(button->getWidth(), 30);
    EXPECT_EQ(button->getHeight(), 12);
    ASSERT_NE(button->GetCurrentImage(), nullptr);
    EXPECT_EQ(button->GetCurrentImage()->getPixelAt(1, 1), juce::Colours::blue);
    button->SetToggleState(true);
    EXPECT_EQ(button->GetCurrentImage()->getPixelAt(1, 1), juce::Colours::green);

    for (const std::string kind : {"button", "buttoncontrolled", "circularbutton"})
    {
        SCOPED_TRACE(kind);
        TearDown();
        SetUp();
        // Gives param="0" something to refer to, so that the build fails over the missing image.
        Parameters(R"(<param name="P" paramid="0"><item text="a"/></param>)");
        nrv::test::CapturedLogLines log("gui debug\n");
        EXPECT_FALSE(Build("<" + kind + " title=\"Missing\" x=\"0\" y=\"0\" param=\"0\" img-path=\"pics/none\"/>"));
        // The message names the element kind and the title, and must appear exactly once.
        EXPECT_EQ(log.Count("Can't find image for " + kind + " Missing"), 1);
    }
}

TEST_F(ButtonTest, ActiveTextWithAnIconExchangesTheIconText)
{
    ASSERT_TRUE(Build(R"(<icon-button title="I" x="0" y="0" w="100" h="30" icon-font="Velmora.ttf"
        icon-text="A" text-active="B" text="Label"/>)"));
    Button* button = Find<Button>("I");
    button->SetToggleState(true);
    // When a button has an icon, text-active replaces the icon text and leaves the label alone;
    // switching off brings back the first icon text.
    EXPECT_EQ(button->GetIconAttributes().mIconText, "B");
    EXPECT_EQ(button->GetText(), "Label");
    button->SetToggleState(false);
    EXPECT_EQ(button->GetIconAttributes().mIconText, "A");
}

TEST_F(ButtonTest, IconLayoutMarginsAndTextArea)
{
    const juce::String glyph = juce::String::charToString(static_cast<juce::juce_wchar>(0xE905));
    // The glyph is measured with the same font and height as the button uses, so the expected
    // sizes do not rest on fixed pixel numbers.
    const int w = static_cast<int>(Velmora::JuceVelmoraLib::AFont::GetInstance()
                                       ->GetFont("Velmora.ttf")
                                       .withHeight(20.0f)
                                       .getStringWidthFloat(glyph));
    // A glyph without width would make the sums below prove nothing about the layout.
    ASSERT_GT(w, 0);
    // Narrow: less room than two margins beside the glyph.
    const int narrow = w + 6;
    // The raw string is broken off inside the w attribute to insert the computed width, then
    // continues with the closing quote.
    ASSERT_TRUE(Build(R"(<icon-button title="I" x="0" y="0" w="200" h="40" icon-font="Velmora.ttf"
        icon-text="&#xE905;" icon-fontsize="20" text="Play"/>
        <icon-button title="N" x="0" y="100" h="40" icon-font="Velmora.ttf" icon-text="&#xE905;" icon-fontsize="20"
        text="Play" w=")" +
                      std::to_string(narrow) + R"("/>
        <icon-button title="Bare" x="0" y="50" w="120" h="30" text="Only text"/>)"));
    Button* button = Find<Button>("I");
    // Held by reference, so the check after the resize sees the updated record.
    const SIconAttributes& icon = button->GetIconAttributes();
    EXPECT_FLOAT_EQ(icon.mIconFont.getHeight(), 20.0f);
    EXPECT_EQ(icon.mIconX, 0);
    // With enough room the icon area is the glyph plus 8 pixels, and the text starts another 8
    // further on, at w + 16.
    EXPECT_EQ(icon.mIconWidth, w + 8);
    EXPECT_EQ(icon.mIconHeight, 40);
    // Compared within one pixel, since w was cut to a whole number.
    EXPECT_NEAR(button->GetTextAreaX(), w + 16, 1);

    Button* small = Find<Button>("N");
    // Just 6 pixels are left beside the glyph, and the icon area takes half of them, giving w + 3.
    // The gap of 8 before the text stays the same.
    EXPECT_EQ(small->GetIconAttributes().mIconWidth, w + 3);
    EXPECT_NEAR(small->GetTextAreaX(), w + 3 + 8, 1);

    // The font follows the width.
    button->setSize(100, 40);
    // Halving the width from 200 to 100 halves the font height from 20 to 10, although the
    // button's height has not changed.
    EXPECT_FLOAT_EQ(icon.mIconFont.getHeight(), 10.0f);

    // An icon button without icon attributes keeps its record and a text area of full width.
    Button* bare = Find<Button>("Bare");
    EXPECT_TRUE(bare->GetIconAttributes().mHasIcon);
    // With no icon text there is nothing to make room for, so the text starts at 0 and gets the
    // full 120 pixels.
    EXPECT_EQ(bare->GetTextAreaX(), 0);
    EXPECT_EQ(bare->GetTextAreaWidth(), 120);
}
