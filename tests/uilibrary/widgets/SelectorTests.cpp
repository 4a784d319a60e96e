/*
 * Checks gestures that start on one control and act on others: a click-and-drag selector spreading
 * a press over several buttons or faders, and a slider that hides behind a toggle button. The
 * selector tests write a small XML view to disk, build it, and send the mouse events to the
 * pressed child, with coordinates relative to that child even when the pointer is over a
 * neighbour. Results are read from toggle states, from the shared parameter descriptors and from
 * log lines. The togglable slider is made directly over a test store of its own.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/support/TestParameterControllers.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/ClickAndDragSelector.h"
#include "uilibrary/widgets/Slider.h"
#include "uilibrary/widgets/SliderTogglable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::DragEvent;
using nrv::test::MouseAt;

namespace
{
class SelectorTest : public nrv::test::WidgetTest
{
protected:
    // A view of `components` inside the container "P" and one selector over `children`.
    bool BuildGroup(const std::string& components, const std::vector<std::string>& children)
    {
        std::string selector = R"(<click_and_drag_selector title="Sel" parent-name="P">)";
        for (const std::string& child : children)
            selector += "<children component=\"" + child + "\"/>";
        selector += "</click_and_drag_selector>";
        const juce::File file = nrv::test::DataRoot().getChildFile("group.xml");
        // The children sit inside container "P", which the selector names as its parent, and the
        // selector itself goes into the separate actions section. The fragments are pasted in
        // unescaped, so they must already be valid XML.
        nrv::test::WriteFile(file, R"(<rootnode><components x="0" y="0" w="400" h="300">)"
                                   R"(<toplevel title="P" x="0" y="0" w="400" h="300">)" +
                                       components + "</toplevel></components><actions>" + selector +
                                       "</actions></rootnode>");
        return builder->BuildUI(file.getFullPathName().toStdString(), "");
    }
    // Reads the shared descriptor singleton, since these widgets are built from XML and not over a
    // test store.
    static float Value(int id) { return BasicParametersDescriptors::GetInstance()->GetDescriptor(id).mValue; }
};
} // namespace

TEST_F(SelectorTest, ButtonsTakeTheStateOfTheFirstOnePassedOver)
{
    std::string buttons;
    // Buttons are 20 pixels wide and touch each other, so b0 to b3 begin at x 0, 20, 40 and 60.
    for (int i = 0; i < 4; ++i)
        buttons += "<button title=\"b" + std::to_string(i) + "\" x=\"" + std::to_string(20 * i) +
                   "\" y=\"0\" w=\"20\" h=\"20\" bg-color=\"ff202020\" istrigonmousedown=\"1\"/>";
    ASSERT_TRUE(BuildGroup(buttons, {"b0", "b1", "b2", "b3"}));
    std::vector<Button*> b;
    for (int i = 0; i < 4; ++i)
        b.push_back(Find<Button>("b" + std::to_string(i)));
    const auto states = [&]
    {
        std::string text;
        for (Button* button : b)
            text += button->GetToggleState() ? "1" : "0";
        return text;
    };

    nrv::test::CapturedLogLines log("gui debug\n");
    b[0]->mouseDown(MouseAt(*b[0], 10, 10));
    EXPECT_EQ(log.Count("Click on button b0 on the ClickAndDragSelector : 1"), 1);
    // In b0's coordinates 30, 50 and 70 are the middles of b1, b2 and b3. Each takes the state b0
    // got from the press.
    for (const float x : {30.0f, 50.0f, 70.0f})
        b[0]->mouseDrag(DragEvent(*b[0], 10, 10, x, 10));
    EXPECT_EQ(states(), "1111");
    EXPECT_EQ(log.Count("Drag on button b0->b3 on the ClickAndDragSelector : 1"), 1);
    // Going back over b1 must not toggle it a second time within the same gesture.
    b[0]->mouseDrag(DragEvent(*b[0], 10, 10, 30, 10));
    EXPECT_EQ(states(), "1111");
    b[0]->mouseUp(MouseAt(*b[0], 30, 10));

    b[3]->mouseDown(MouseAt(*b[3], 10, 10));
    // b3 starts at x 60, so -10 and -30 are 50 and 30 in the container: b2 and b1. The press
    // turned b3 off, they follow, and b0 is never reached, which leaves "1000".
    for (const float x : {-10.0f, -30.0f})
        b[3]->mouseDrag(DragEvent(*b[3], 10, 10, x, 10));
    EXPECT_EQ(states(), "1000");
    b[3]->mouseUp(MouseAt(*b[3], -30, 10));
}

TEST_F(SelectorTest, TheSliderUnderThePointerFollowsItAndTheFirstKeepsItsValue)
{
    Parameters(R"(<param name="F0" paramid="0" defaultvalnorm="0.5"/><param name="F1" paramid="1" defaultvalnorm="0.5"/>
        <param name="F2" paramid="2" defaultvalnorm="0.5"/><param name="F3" paramid="3" defaultvalnorm="0.5"/>)");
    std::string faders;
    for (int i = 0; i < 4; ++i)
        faders += "<fader title=\"f" + std::to_string(i) + "\" x=\"" + std::to_string(20 * i) +
                  "\" y=\"0\" w=\"20\" h=\"100\" param=\"" + std::to_string(i) + "\" style=\"kVerticalBar\"/>";
    ASSERT_TRUE(BuildGroup(faders, {"f0", "f1", "f2", "f3"}));
    Slider& first = *Find<Slider>("f0");
    first.mouseDown(MouseAt(first, 10, 50));
    // The pressed fader moves relatively: 20 pixels up at 250 pixels for the full range adds 0.08
    // to 0.5.
    first.mouseDrag(DragEvent(first, 10, 50, 10, 30));
    EXPECT_NEAR(Value(0), 0.58f, 1e-5);
    // x 50 is over f2 (40 to 60). That fader takes the pointer's height, 1 - 10/100 = 0.9 at the
    // end, while f1, jumped over between two events, is not filled in.
    first.mouseDrag(DragEvent(first, 10, 50, 50, 30));
    first.mouseDrag(DragEvent(first, 10, 50, 50, 10));
    first.mouseUp(MouseAt(first, 50, 10));
    EXPECT_NEAR(Value(0), 0.58f, 1e-5);
    EXPECT_FLOAT_EQ(Value(1), 0.5f);
    EXPECT_NEAR(Value(2), 0.9f, 1e-5);
    EXPECT_FLOAT_EQ(Value(3), 0.5f);
    EXPECT_TRUE(first.IsView());
}

TEST_F(SelectorTest, AChildThatDoesNotTriggerOnPressFailsTheBuild)
{
    nrv::test::CapturedLogLines log("gui debug\n");
    EXPECT_FALSE(BuildGroup(R"(<button title="b9" x="0" y="0" w="20" h="20"/>)", {"b9"}));
    EXPECT_GE(log.Count("Button b9 should be trigonmousedown to be used on ClickAndDragSelector"), 1);
    // The failed build is cleared away so that the second one starts from a fresh fixture.
    TearDown();
    SetUp();
    EXPECT_FALSE(BuildGroup(R"(<button title="b8" x="0" y="0" w="20" h="20" istrigonmousedown="1"/>)", {"zz"}));
    EXPECT_GE(log.Count("Child component zz not found for ClickAndDragSelector Sel"), 1);
}

TEST_F(SelectorTest, TogglableSliderShowsItsButtonUntilSwitchedOn)
{
    nrv::test::TestParameterStore store;
    nrv::test::TestControllerGenerator generator(store);
    struct Case
    {
        int width;
        int height;
        bool trigger;
        std::string failure;
    };
    // Each case breaks one condition against a 40 by 200 slider: press trigger, width, then
    // height. The constructor has to throw, so reaching the next statement counts as a failure.
    for (const Case& c :
         std::vector<Case>{{40, 200, false, "Button should be triggered on mouse down for the slidertogglable"},
                           {30, 200, true, "Slider and Button should have the same width"},
                           {40, 100, true, "Slider and Button should have the same height"}})
    {
        auto* button = new Button("B", true);
        button->SetClickOnMouseDown(c.trigger);
        button->setSize(c.width, c.height);
        try
        {
            SliderTogglable slider("T", SSliderAttributes(), &generator, 1, button, 40, 200);
            ADD_FAILURE() << "no failure";
        }
        catch (const std::exception& error)
        {
            EXPECT_THAT(error.what(), testing::HasSubstr(c.failure));
        }
    }
    try
    {
        SliderTogglable slider("T", SSliderAttributes(), &generator, 1, nullptr, 40, 200);
        ADD_FAILURE() << "no failure";
    }
    catch (const std::exception& error)
    {
        EXPECT_THAT(error.what(), testing::HasSubstr("Button cannot be null"));
    }

    store[1].value = 0.2f;
    auto* button = new Button("B", true);
    button->SetClickOnMouseDown(true);
    button->setSize(40, 200);
    SliderTogglable slider("T", SSliderAttributes(), &generator, 1, button, 40, 200);
    // While the button is off, a drag on the slider itself changes neither the value nor the
    // button.
    slider.mouseDown(MouseAt(slider, 20, 150));
    slider.mouseDrag(DragEvent(slider, 20, 150, 20, 25));
    slider.mouseUp(MouseAt(slider, 20, 25));
    EXPECT_FLOAT_EQ(store[1].value, 0.2f);
    EXPECT_FALSE(button->GetToggleState());

    // The same drag on the button switches it on and moves the slider too: 125 of 250 pixels up
    // adds 0.5 to 0.2.
    button->mouseDown(MouseAt(*button, 20, 150));
    button->mouseDrag(DragEvent(*button, 20, 150, 20, 25));
    button->mouseUp(MouseAt(*button, 20, 25));
    EXPECT_TRUE(button->GetToggleState());
    EXPECT_NEAR(store[1].value, 0.7f, 1e-5);
    juce::Image image(juce::Image::ARGB, 40, 200, true);
    juce::Graphics g(image);
    // Painting is what updates the button's visibility here, so the check needs this call first.
    slider.PaintComponent(g);
    EXPECT_FALSE(button->isVisible());

    // A click without movement switches the button off and shows it again, and the value set
    // before must survive.
    slider.mouseDown(MouseAt(slider, 20, 100));
    slider.mouseUp(MouseAt(slider, 20, 100));
    EXPECT_FALSE(button->GetToggleState());
    EXPECT_TRUE(button->isVisible());
    EXPECT_NEAR(store[1].value, 0.7f, 1e-5);
}
