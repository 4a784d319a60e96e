/*
 * Exercises the single slider, the two-parameter slider and the ribbon from attribute parsing to
 * painted pixels. Most tests fill an attribute struct, let the fixture make a slider bound to
 * parameter 1 of an in-memory store, send synthetic mouse or keyboard callbacks, and compare the
 * store, the displayed text or a snapshot with worked numbers. Others build XML elements and look
 * for failure texts in the captured log. Values written straight to the store are picked up when
 * the slider next reads it; timers are stepped by hand so that results do not depend on real time.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/support/TestParameterControllers.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/widgets/DoubleSlider.h"
#include "uilibrary/widgets/Ribbon.h"
#include "uilibrary/widgets/Slider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <rapidxml/rapidxml.hpp>

#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::DragEvent;
using nrv::test::MouseAt;
using testing::HasSubstr;

namespace
{
using nrv::test::FrameColour;
using nrv::test::WriteStrip;

class SliderTest : public nrv::test::WidgetTest
{
protected:
    // A slider over the test store, bound to parameter 1, sized and loaded.
    Slider& Make(const SSliderAttributes& attributes, int width = 40, int height = 200)
    {
        // Replaces any slider made earlier in the test, so references taken from the old one, such
        // as its text editor, must be fetched again.
        slider = std::make_unique<Slider>("S", attributes, &generator, 1);
        slider->setSize(width, height);
        // Runs after the size is set and stands in for the loading step that a built view would
        // perform.
        slider->UpdateAfterChildrenLoading();
        return *slider;
    }
    float Value() { return store[1].value; }
    // Stores the value and sends the notification as well, for checks on state that the slider
    // updates when told of a change. Tests of painting or text write the store directly.
    void SetValue(float value)
    {
        store[1].value = value;
        slider->OnParameterChanged(1);
    }
    juce::Image Snapshot() { return slider->createComponentSnapshot(slider->getLocalBounds(), true, 1.0f); }

    void TearDown() override
    {
        // The slider goes before the base fixture is torn down, and resetting an empty pointer
        // does nothing when a test made none.
        slider.reset();
        WidgetTest::TearDown();
    }

    nrv::test::TestParameterStore store;
    nrv::test::TestControllerGenerator generator{store};
    std::unique_ptr<Slider> slider;
};

SSliderAttributes Style(int style)
{
    SSliderAttributes attributes;
    attributes.mStyle = style;
    return attributes;
}
} // namespace

TEST_F(SliderTest, FactoryReadsTheFrameCountAndReportsItsFailures)
{
    WriteStrip(resources.getChildFile("knob_64.png"), 64, 10, 10);
    Picture("knob.png", 10, 10);
    Parameters(R"(<param name="Level" paramid="0" defaultvalnorm="0.5"/>
        <param name="Mode" paramid="1"><item text="a"/><item text="b"/></param>)");
    ASSERT_TRUE(Build(R"(<knob title="K" x="0" y="0" w="10" h="10" param="0" image="knob_64.png"/>
        <fader title="F" x="0" y="0" w="20" h="20" param="0" image="knob.png" style="kVerticalFader"/>)"));
    ASSERT_NE(Find<Slider>("K"), nullptr);
    // The knob has no image-nb attribute: 64 comes from the "_64" in the file name.
    EXPECT_EQ(Find<Slider>("K")->GetImageNb(), 64);
    EXPECT_EQ(Find<Slider>("K")->GetCurrentFrame(), 33);
    // A name without a number leaves the count at 0, which a fader accepts as a single cursor
    // picture. The first failing case below shows that a knob does not.
    EXPECT_EQ(Find<Slider>("F")->GetImageNb(), 0);
    EXPECT_EQ(Find<Slider>("F")->GetStyle(), kVerticalFader);

    struct Case
    {
        std::string element;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {R"(<knob title="X" x="0" y="0" param="0" image="knob.png"/>)", "Attribute (image-nb) required not defined"},
        {R"(<knob title="X" x="0" y="0" param="0" image="knob_64.png" mapping="linear" mapping-min="0"/>)",
         "Attribute (mapping-max) required not defined"},
        {R"(<knob title="X" x="0" y="0" param="0" image="knob_64.png" mapping-min="0" mapping-max="1" mapping="bent"/>)",
         "Potard Mapping not found bent"},
        {R"(<knob title="X" x="0" y="0" param="0" image="knob_64.png" discrete-value-offset="1"/>)",
         "The slider attribute discrete-value-offset can be used only for discrete parameters."},
        {R"(<knob title="X" x="0" y="0" param="0" image="none_64.png"/>)",
         "Can't find image strip none_64.png for slider X"},
        {R"(<fader title="X" x="0" y="0" param="0" image="none.png" style="kVerticalFader"/>)",
         "Can't find image none.png for slider X"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        // A new capture for each element keeps a message from an earlier case from satisfying this
        // one.
        nrv::test::CapturedLogLines log("gui debug\ndescription debug\n");
        EXPECT_FALSE(Build(c.element));
        EXPECT_GE(log.Count(c.failure), 1);
    }

    nrv::test::CapturedLogLines log("gui debug\ndescription debug\n");
    // Style names are matched with their case. A wrong one is only logged and replaced by the
    // default, so this build succeeds, unlike the cases above.
    ASSERT_TRUE(Build(R"(<knob title="U" x="0" y="0" w="10" h="10" param="1" image="knob_64.png" style="krotaryknob"
        discrete-value-offset="1"/>)"));
    EXPECT_EQ(log.Count("unknown style :krotaryknob, set it to default value kRotaryKnob"), 1);
    EXPECT_EQ(Find<Slider>("U")->GetStyle(), kRotaryKnob);
    // The first item has index 0, and the offset of 1 makes it read "1".
    EXPECT_EQ(Find<Slider>("U")->GetValueText(0), "1");
}

TEST_F(SliderTest, FrameCountFromTheNameTakesBothSeparators)
{
    struct Case
    {
        const char* image;
        int frames;
    };
    // The first name has a dot in its folder and no extension, so cutting at the last dot of the
    // whole path would lose the number. The second uses a backslash, and in the third the digits
    // after the last underscore count up to the first other character.
    for (const Case& c : std::vector<Case>{{"kit.v2/knob_64", 64}, {"kit\\knob_127.png", 127}, {"a_b_3x.png", 3}})
    {
        SCOPED_TRACE(c.image);
        // Rapidxml parses in place and its nodes point into this buffer, so the string must be
        // writable and outlive the document.
        std::string text = std::string("<knob image=\"") + c.image + "\"/>";
        rapidxml::xml_document<char> document;
        document.parse<0>(text.data());
        DeclarativeUI::SmartComponentAttributes context;
        SSliderAttributes attributes;
        Slider::GetSliderAttribute(attributes, document.first_node(), context);
        EXPECT_EQ(attributes.mImageNb, c.frames);
    }
}

// Computed attributes beyond the int range are held at its ends (NaN at 0), never converted out
// of range.
TEST_F(SliderTest, ComputedAttributesBeyondTheIntRangeAreHeldAtItsEnds)
{
    const struct
    {
        const char* value;
        int expression;
        // For "1/0" the expression is infinite and held at INT_MAX, whereas the leading number is
        // just 1. "-12.9" becomes -12 both ways, cut towards zero.
        int shift; // "shift-px" reads the leading number only.
    } cases[] = {
        {"99999999999999999999", INT_MAX, INT_MAX}, {"-99999999999999999999", INT_MIN, INT_MIN}, {"1/0", INT_MAX, 1},
        {"0/0", 0, 0}, {"-12.9", -12, -12},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        const std::string v = c.value;
        // The image-nb is given because a knob without a frame count is refused before the other
        // attributes could be compared.
        std::string text = "<knob image-nb=\"4\" automatic-reset-ms=\"" + v + "\" fader-cursor-size=\"" + v +
                           "\" discrete-value-offset=\"" + v + "\" shift-px=\"" + v + "\"/>";
        rapidxml::xml_document<char> document;
        document.parse<0>(text.data());
        DeclarativeUI::SmartComponentAttributes context;
        SSliderAttributes attributes;
        Slider::GetSliderAttribute(attributes, document.first_node(), context);
        EXPECT_EQ(attributes.mAutomaticResetMs, c.expression);
        EXPECT_EQ(attributes.mFaderCursorSize, c.expression);
        EXPECT_EQ(attributes.mDiscreteValueOffset, c.expression);
        EXPECT_EQ(attributes.mShiftPx, c.shift);
    }
}

TEST_F(SliderTest, FramesTextsAndDiscretePositions)
{
    SSliderAttributes knob;
    knob.mImageNb = 64;
    Make(knob);
    // Frames are numbered from 1, so 0 shows the first, 0.5 frame 33 and 1.0 the last, 64, not one
    // past it.
    for (const auto& [value, frame] : std::vector<std::pair<float, int>>{{0.0f, 1}, {0.5f, 33}, {1.0f, 64}})
    {
        SetValue(value);
        EXPECT_EQ(slider->GetCurrentFrame(), frame) << value;
    }
    knob.mStyleReverse = true;
    Make(knob);
    SetValue(0.0f);
    // Reversed, the lowest value shows the last frame.
    EXPECT_EQ(slider->GetCurrentFrame(), 64);

    // Five items split the travel into equal bands: 0.99 falls in band 4 and gives 4/4, 0.5 in
    // band 2 and gives 2/4, and 0.19 in band 0. Rounding to the nearest of the five values would
    // have put 0.19 at 0.25.
    store[1].items = 5;
    Make(Style(kVerticalFader));
    for (const auto& [position, value] :
         std::vector<std::pair<float, float>>{{0.99f, 1.0f}, {0.5f, 0.5f}, {0.19f, 0.0f}})
    {
        slider->SetValueFromGui(position);
        EXPECT_FLOAT_EQ(Value(), value) << position;
    }
    // With one item there is no step between values, and items - 1 would be a zero divisor, so
    // each position has to give 0.
    store[1].items = 1;
    Make(Style(kVerticalFader));
    slider->SetValueFromGui(0.8f);
    EXPECT_FLOAT_EQ(Value(), 0.0f);

    store[1].items = 0;
    Make(Style(kVerticalFader));
    // Precision -1 keeps three significant digits, so the decimals shrink as the number grows:
    // 0.0005 maps to 0.5 and reads "0.500", while 0.5 maps to 500 and reads "500".
    slider->SetMapping(Velmora::MappingTools::Mapping(0.0f, 1000.0f, "linear", -1));
    for (const auto& [value, text] : std::vector<std::pair<float, std::string>>{
             {0.0f, "0.00"}, {0.0005f, "0.500"}, {0.005f, "5.00"}, {0.05f, "50.0"}, {0.5f, "500"}})
    {
        store[1].value = value;
        EXPECT_EQ(slider->GetValueText(0), text) << value;
    }
    slider->SetMapping(Velmora::MappingTools::Mapping(-1.0f, 1.0f, "linear", 2));
    // 0.4995 maps to -0.001, which two decimals would print as "-0.00"; the sign must be dropped.
    store[1].value = 0.4995f;
    EXPECT_EQ(slider->GetValueText(0), "0.00");
}

TEST_F(SliderTest, DragSensitivityCircularAndFollowMouse)
{
    struct Case
    {
        bool circular;
        bool followMouse;
        int pixelsUp;
        juce::ModifierKeys modifiers;
        float expected;
    };
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    const juce::ModifierKeys control(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys right = juce::ModifierKeys::rightButtonModifier;
    // A full sweep is 250 pixels, so 125 up adds 0.5 to 0.2. Control or the right button is 16
    // times finer and adds 0.03125. 400 pixels give 1.8, held at 1.0 or wrapped to 0.8 when
    // circular, and -100 gives -0.2, held at 0. Following the mouse uses the height of 100
    // instead, so 40 pixels add 0.4.
    const std::vector<Case> cases = {
        {false, false, 125, left, 0.7f}, {false, false, 125, control, 0.23125f}, {false, false, 125, right, 0.23125f},
        {false, false, 400, left, 1.0f}, {true, false, 400, left, 0.8f},         {false, false, -100, left, 0.0f},
        {false, true, 40, left, 0.6f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.pixelsUp) + (c.circular ? " circular" : "") + (c.followMouse ? " follow" : ""));
        SSliderAttributes knob;
        knob.mCircular = c.circular;
        knob.mFollowMouse = c.followMouse;
        store[1].value = 0.2f;
        Make(knob, 100, 100);
        slider->mouseDown(MouseAt(*slider, 50, 500, c.modifiers));
        slider->mouseDrag(DragEvent(*slider, 50, 500, 50, static_cast<float>(500 - c.pixelsUp), c.modifiers));
        EXPECT_NEAR(Value(), c.expected, 1e-5);
    }

    // The draggable text ignores "follow-mouse".
    SSliderAttributes text = Style(kDraggableText);
    text.mFollowMouse = true;
    store[1].value = 0.2f;
    Make(text, 100, 100);
    slider->mouseDown(MouseAt(*slider, 5, 50));
    // 125 pixels up adds 0.5 at the usual sensitivity. Had the 100-pixel height been used, the
    // value would have stopped at 1.0.
    slider->mouseDrag(DragEvent(*slider, 5, 50, 5, -75));
    EXPECT_NEAR(Value(), 0.7f, 1e-5);
}

TEST_F(SliderTest, FineRemainderSurvivesCoarseDragsUntilAControlDoubleClick)
{
    SSliderAttributes knob;
    knob.mMapping = Velmora::MappingTools::Mapping(0.0f, 100.0f, "linear", -1);
    knob.mMappingGiven = true;
    // Coarse drags move in whole units while the fine precision keeps two decimals, which is what
    // leaves a remainder to preserve.
    knob.mMappingPrecision = 0;
    knob.mMappingFinePrecision = 2;
    store[1].value = 0.3725f;
    Make(knob, 50, 50);
    EXPECT_EQ(slider->GetValueText(0), "37.25");

    slider->mouseDown(MouseAt(*slider, 5, 20));
    EXPECT_NEAR(slider->GetFineRemainder(), 0.25f, 1e-4);
    // Three pixels are 3/250 of the 0 to 100 range, 1.2 units. The coarse part goes from 37 to 38
    // and the 0.25 noted at the press is added back, giving 38.25.
    slider->mouseDrag(DragEvent(*slider, 5, 20, 5, 17));
    EXPECT_NEAR(slider->GetMapping().FromNormalized(Value()), 38.25f, 1e-3);
    slider->mouseUp(MouseAt(*slider, 5, 17));

    // Puts the fraction back and presses again, so that there is a remainder for the control
    // double click to drop.
    store[1].value = 0.3725f;
    slider->mouseDown(MouseAt(*slider, 5, 20));
    slider->mouseDoubleClick(
        MouseAt(*slider, 5, 20, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_NEAR(slider->GetMapping().FromNormalized(Value()), 37.0f, 1e-3);
    EXPECT_EQ(slider->GetFineRemainder(), 0.0f);

    // A plain double click restores the reset value; a parameter that cannot be reset keeps its value.
    store[1].resetValue = 0.1f;
    slider->mouseDoubleClick(MouseAt(*slider, 5, 20));
    EXPECT_NEAR(Value(), 0.1f, 1e-5);
    store[1].resetable = false;
    store[1].value = 0.6f;
    slider->mouseDoubleClick(MouseAt(*slider, 5, 20));
    EXPECT_FLOAT_EQ(Value(), 0.6f);
}

TEST_F(SliderTest, ClicksJumpOnlyOutsideTheCursor)
{
    SSliderAttributes fader = Style(kVerticalFader);
    fader.mFaderCursorSize = 20;
    store[1].value = 0.5f;
    Make(fader, 40, 200);
    // The 20-pixel cursor travels over 180 pixels, so at 0.5 it covers y 90 to 110. A press at 92
    // grabs it and leaves the value alone.
    slider->mouseDown(MouseAt(*slider, 20, 92));
    EXPECT_FLOAT_EQ(Value(), 0.5f);
    // y 50 is outside the cursor, so the value jumps to 1 - 50/200 = 0.75.
    slider->mouseDown(MouseAt(*slider, 20, 50));
    EXPECT_FLOAT_EQ(Value(), 0.75f);

    slider->SetJumpOnlyOutsideCursor(false);
    // With the restriction lifted, a press sets the value from its height: 1 - 140/200 = 0.3.
    slider->mouseDown(MouseAt(*slider, 20, 140));
    EXPECT_FLOAT_EQ(Value(), 0.3f);

    // A new slider is back at the default restriction, and without a cursor size it does not jump
    // at all: y 0 would otherwise have set 1.0.
    fader.mFaderCursorSize = 0;
    Make(fader, 40, 200);
    slider->mouseDown(MouseAt(*slider, 20, 0));
    EXPECT_FLOAT_EQ(Value(), 0.3f);
}

TEST_F(SliderTest, ReleaseGlidesBackToTheResetValueInTenSteps)
{
    SSliderAttributes knob;
    knob.mAutomaticResetMs = 100;
    store[1].value = 1.0f;
    store[1].resetValue = 0.5f;
    Make(knob, 50, 50);
    slider->mouseDown(MouseAt(*slider, 5, 5));
    // Drops whatever the press wrote, so that the count below covers the glide alone.
    store.writes.clear();
    slider->mouseUp(MouseAt(*slider, 5, 5));
    // The ticks are called by hand. The distance from 1.0 to 0.5 in ten steps is 0.05 each, which
    // makes the first write 0.95.
    for (int tick = 0; tick < 10; ++tick)
        slider->GetResetTimer().timerCallback();
    // Stops the real timer that the release started, so it cannot add writes of its own.
    slider->GetResetTimer().stopTimer();
    ASSERT_EQ(store.writes.size(), 10u);
    EXPECT_EQ(store.writes.front(), "1=0.950000");
    // Compared exactly on purpose: the last step has to land on the reset value itself, without
    // the rounding error of ten subtractions.
    EXPECT_EQ(Value(), 0.5f);
}

TEST_F(SliderTest, PropertiesRestoreQuietlyAndADisabledSliderIgnoresTheMouse)
{
    store[1].value = 0.75f;
    Make(Style(kVerticalFader));
    EXPECT_EQ(slider->GetProperties().at("slidervalue"), "0.75");
    store.writes.clear();
    EXPECT_TRUE(slider->SetProperties({{"name", "S"}, {"slidervalue", "0.25"}}));
    // The "quiet" mark shows that restoring takes a different write path from a user's edit.
    EXPECT_EQ(store.writes, std::vector<std::string>{"1=0.250000 quiet"});
    // Without a "slidervalue" entry the call reports false, whereas text that is no number throws.
    EXPECT_FALSE(slider->SetProperties({{"name", "S"}}));
    try
    {
        slider->SetProperties({{"name", "S"}, {"slidervalue", "x"}});
        ADD_FAILURE() << "no failure";
    }
    catch (const std::invalid_argument& error)
    {
        // The message of std::stof is worded differently by the various standard libraries, so
        // this check depends on the one in use.
        EXPECT_STREQ(error.what(), "invalid stof argument");
    }

    store.writes.clear();
    // With the restriction lifted, a press at y 10 would set 0.95 on an enabled slider, so an
    // empty write list can only come from the disabled state.
    slider->SetJumpOnlyOutsideCursor(false);
    slider->setEnabled(false);
    slider->mouseDown(MouseAt(*slider, 20, 10));
    slider->mouseDrag(DragEvent(*slider, 20, 10, 20, 0));
    slider->mouseUp(MouseAt(*slider, 20, 0));
    slider->mouseDoubleClick(MouseAt(*slider, 20, 0));
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(SliderTest, BarsFillFromTheirOriginAndInnerWidth)
{
    const juce::Colour red = juce::Colours::red;
    SSliderAttributes bar = Style(kHorizontalBar);
    bar.mOrigin = 0.5f;
    Make(bar, 200, 20);
    slider->SetForegroundColour(red);
    struct Probe
    {
        float value;
        int x;
        bool filled;
    };
    // The origin of 0.5 is x 100 of 200. A value of 0.2 fills from 40 to 100 and 0.8 from 100 to
    // 160, and the probes sit one pixel either side of those edges.
    for (const Probe& p : std::vector<Probe>{{0.2f, 39, false},
                                             {0.2f, 41, true},
                                             {0.2f, 99, true},
                                             {0.2f, 101, false},
                                             {0.8f, 99, false},
                                             {0.8f, 101, true},
                                             {0.8f, 159, true},
                                             {0.8f, 161, false}})
    {
        store[1].value = p.value;
        EXPECT_EQ(Snapshot().getPixelAt(p.x, 10) == red, p.filled) << p.value << " at " << p.x;
    }

    SSliderAttributes vertical = Style(kVerticalBar);
    vertical.mInnerWidth = 0.5f;
    store[1].value = 1.0f;
    Make(vertical, 20, 100);
    slider->SetForegroundColour(red);
    const juce::Image image = Snapshot();
    // Half of the 20-pixel width, centred, is x 5 up to but not including 15.
    for (const auto& [x, filled] : std::vector<std::pair<int, bool>>{{4, false}, {5, true}, {14, true}, {15, false}})
        EXPECT_EQ(image.getPixelAt(x, 50) == red, filled) << x;

    SSliderAttributes icon = Style(kDraggableIcon);
    icon.mOrigin = 0.5f;
    store[1].value = 0.75f;
    Make(icon, 20, 100);
    slider->SetForegroundColour(red);
    const juce::Image iconImage = Snapshot();
    // At 0.75 the fill runs from y 25 down to the origin at 50. The probes near the upper edge
    // keep a little distance from it.
    for (const auto& [y, filled] : std::vector<std::pair<int, bool>>{{23, false}, {26, true}, {49, true}, {51, false}})
        EXPECT_EQ(iconImage.getPixelAt(10, y) == red, filled) << y;
}

TEST_F(SliderTest, FaderCursorSlidesAndShiftsSideways)
{
    Picture("cursor.png", 40, 20, juce::Colours::blue);
    for (const int shift : {0, 10})
    {
        SSliderAttributes fader = Style(kVerticalFader);
        fader.mShiftPx = shift;
        Make(fader, 40, 200);
        ASSERT_TRUE(slider->SetImage("image", "cursor.png", true));
        store[1].value = 1.0f;
        juce::Image top = Snapshot();
        store[1].value = 0.0f;
        juce::Image bottom = Snapshot();
        SCOPED_TRACE(shift);
        // The 20-pixel cursor covers y 0 to 20 at 1.0 and 180 to 200 at 0.0. The probes at 22 and
        // 178 lie just outside and must stay transparent.
        EXPECT_EQ(top.getPixelAt(20, 2).getARGB(), juce::Colours::blue.getARGB());
        EXPECT_EQ(top.getPixelAt(20, 22).getAlpha(), 0);
        EXPECT_EQ(bottom.getPixelAt(20, 190).getARGB(), juce::Colours::blue.getARGB());
        EXPECT_EQ(bottom.getPixelAt(20, 178).getAlpha(), 0);
        if (shift != 0)
        {
            // 30 pixels wide: 10..40 at the top, 0..30 at the bottom.
            EXPECT_EQ(top.getPixelAt(8, 190 - 180).getAlpha(), 0);
            EXPECT_EQ(top.getPixelAt(12, 10).getARGB(), juce::Colours::blue.getARGB());
            EXPECT_EQ(bottom.getPixelAt(2, 190).getARGB(), juce::Colours::blue.getARGB());
            EXPECT_EQ(bottom.getPixelAt(32, 190).getAlpha(), 0);
        }
    }
}

TEST_F(SliderTest, StripsDrawTheirFrameWithTheGhostOverIt)
{
    WriteStrip(resources.getChildFile("knob_64.png"), 64, 10, 10);
    SSliderAttributes knob;
    knob.mImageNb = 64;
    knob.mShowGhost = true;
    store[1].value = 0.5f;
    Make(knob, 10, 10);
    ASSERT_TRUE(slider->SetImageStrip("image", "knob_64.png", 64));
    EXPECT_EQ(Snapshot().getPixelAt(5, 5), FrameColour(33));
    // The ghost has a value of its own: 0.25 picks frame 17 while the parameter stays on frame 33.
    slider->OnGhostValueChanged(1, 0.25f);
    EXPECT_EQ(slider->GetGhostFrame(), 17);
    const juce::Colour blended = Snapshot().getPixelAt(5, 5);
    // Drawn at half strength over the frame, the ghost gives the average of both colours, with 2
    // levels allowed for rounding.
    EXPECT_NEAR(blended.getRed(), (FrameColour(33).getRed() + FrameColour(17).getRed()) / 2, 2);

    // A disabled knob is tinted with its disabled colour.
    slider->SetDisableColour(juce::Colours::white);
    slider->setEnabled(false);
    EXPECT_EQ(Snapshot().getPixelAt(5, 5), juce::Colours::white);
    // A fully transparent disabled colour means no tint, so the blended picture from before has to
    // return.
    slider->SetDisableColour(juce::Colours::transparentBlack);
    EXPECT_NEAR(Snapshot().getPixelAt(5, 5).getRed(), blended.getRed(), 1);

    WriteStrip(resources.getChildFile("fader_16.png"), 16, 10, 10);
    SSliderAttributes fader = Style(kVerticalFader);
    fader.mImageNb = 16;
    store[1].value = 1.0f;
    Make(fader, 10, 100);
    ASSERT_TRUE(slider->SetImageStrip("image", "fader_16.png", 16));
    const juce::Image image = Snapshot();
    // Both ends of the 100-pixel fader show the same colour although a frame is only 10 pixels
    // high: a fader strip fills the whole slider instead of sliding along it.
    EXPECT_EQ(image.getPixelAt(5, 2), FrameColour(16));
    EXPECT_EQ(image.getPixelAt(5, 97), FrameColour(16));
}

TEST_F(SliderTest, ValueEditorParsesTypedNumbers)
{
    store[1].items = 12;
    SSliderAttributes text = Style(kDraggableText);
    text.mDiscreteValueOffset = 1;
    Make(text, 60, 20);
    juce::TextEditor& editor = *slider->GetValueEditor();
    // The offset is taken off the typed number: "7" is item 6 of 0 to 11, so 6/11. "0" would be
    // item -1 and is held at 0.
    for (const auto& [typed, value] : std::vector<std::pair<std::string, float>>{{"7", 6.0f / 11.0f}, {"0", 0.0f}})
    {
        slider->ShowValueEditor(true);
        editor.setText(typed);
        slider->textEditorReturnKeyPressed(editor);
        EXPECT_FLOAT_EQ(Value(), value) << typed;
        EXPECT_FALSE(editor.isVisible());
        // Return must also end the modal state, or the editor would go on blocking input to other
        // components.
        EXPECT_FALSE(slider->isCurrentlyModal(false));
    }

    store[1].items = 0;
    text.mDiscreteValueOffset = 0;
    text.mMapping = Velmora::MappingTools::Mapping(-10.0f, 10.0f, "linear", -1);
    text.mMappingGiven = true;
    store[1].value = 0.9f;
    Make(text, 60, 20);
    // Make has replaced the slider, so the editor is fetched again from the new one.
    juce::TextEditor& continuous = *slider->GetValueEditor();
    slider->ShowValueEditor(true);
    // The editor opens with the mapped value: 0.9 of -10 to 10 is 8.
    EXPECT_EQ(continuous.getText(), "8.00");
    continuous.setText("-3.5");
    slider->textEditorReturnKeyPressed(continuous);
    EXPECT_EQ(slider->GetValueText(0), "-3.50");

    slider->ShowValueEditor(true);
    // A lone minus sign can be typed but is no number. The exception is caught and named on
    // standard output, and the old value stays.
    continuous.setText("-");
    {
        nrv::test::CaptureStdout out;
        slider->textEditorReturnKeyPressed(continuous);
        EXPECT_EQ(out.Text(), "std::invalid_argument");
    }
    EXPECT_EQ(slider->GetValueText(0), "-3.50");

    continuous.setText("");
    // Text inserted at the caret passes the input filter, which setText does not: the letters are
    // dropped and the rest is cut after "1.2345".
    continuous.insertTextAtCaret("a1b.2345678");
    EXPECT_EQ(continuous.getText(), "1.2345");
}

TEST_F(SliderTest, ValueEditorDiscardsOnEscapeOrAClickElsewhereAndShowsTheFocusedColours)
{
    SSliderAttributes text = Style(kDraggableText);
    store[1].value = 0.4f;
    Make(text, 60, 20);
    slider->SetBackgroundColour(juce::Colours::black);
    slider->SetFocusedColours(juce::Colours::green, juce::Colours::blue);
    // Make already ran this step before the colours were set, so it is repeated to hand them to
    // the editor.
    slider->UpdateAfterChildrenLoading();
    juce::TextEditor& editor = *slider->GetValueEditor();
    EXPECT_EQ(editor.findColour(juce::TextEditor::outlineColourId), juce::Colours::blue);

    slider->ShowValueEditor(true);
    EXPECT_TRUE(slider->isCurrentlyModal(false));
    EXPECT_EQ(editor.findColour(juce::TextEditor::backgroundColourId), juce::Colours::green);
    editor.setText("0.9");
    slider->textEditorEscapeKeyPressed(editor);
    EXPECT_FLOAT_EQ(Value(), 0.4f);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(editor.findColour(juce::TextEditor::backgroundColourId), juce::Colours::black);

    slider->ShowValueEditor(true);
    editor.setText("0.9");
    // JUCE calls this when the user clicks outside a modal component, so it stands for a click
    // elsewhere. Like escape, it closes the editor without storing the 0.9.
    slider->inputAttemptWhenModal();
    EXPECT_FLOAT_EQ(Value(), 0.4f);
    EXPECT_FALSE(slider->isCurrentlyModal(false));
}

TEST_F(SliderTest, DoubleSliderEditsTheSecondParameterWithTheRightButtonOrShift)
{
    const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
    const juce::ModifierKeys right = juce::ModifierKeys::rightButtonModifier;
    const juce::ModifierKeys shift(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys control(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const juce::ModifierKeys rightControl(juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier);
    struct Case
    {
        const char* name;
        juce::ModifierKeys modifiers;
        float first;
        float second;
    };
    // The left drag covers 100 of 250 pixels and gives 0.4. The others cover 250, a full sweep,
    // which control makes 16 times finer: 0.0625.
    for (const Case& c : std::vector<Case>{{"right", right, 0.0f, 1.0f},
                                           {"shift", shift, 0.0f, 1.0f},
                                           {"left", left, 0.4f, 0.0f},
                                           {"control", control, 0.0625f, 0.0f},
                                           {"right control", rightControl, 0.0f, 0.0625f}})
    {
        SCOPED_TRACE(c.name);
        store[1].value = 0.0f;
        store[2].value = 0.0f;
        DoubleSlider knob("D", SSliderAttributes(), &generator, 1);
        knob.SetParameterIds({1, 2});
        knob.setSize(50, 50);
        knob.mouseDown(MouseAt(knob, 10, 300, c.modifiers));
        knob.mouseDrag(DragEvent(knob, 10, 300, 10, c.name == std::string("left") ? 200.0f : 50.0f, c.modifiers));
        EXPECT_FLOAT_EQ(store[1].value, c.first);
        EXPECT_FLOAT_EQ(store[2].value, c.second);
        // While dragging, the knob shows the parameter being edited. One of the two is 0 in each
        // case, so their sum is that parameter's value.
        EXPECT_FLOAT_EQ(knob.GetGuiPosition(), c.first + c.second);
        knob.mouseUp(MouseAt(knob, 10, 50, c.modifiers));
        // Release returns the display to the first parameter, whichever one was edited.
        EXPECT_FLOAT_EQ(knob.GetGuiPosition(), c.first);
    }

    store[1].value = 0.3f;
    store[2].value = 0.9f;
    store[1].resetValue = 0.5f;
    store[2].resetValue = 0.25f;
    // One double click resets both parameters, and the second goes to its reset value even with
    // this flag cleared.
    store[2].resetable = false;
    DoubleSlider knob("D", SSliderAttributes(), &generator, 1);
    knob.SetParameterIds({1, 2});
    knob.mouseDoubleClick(MouseAt(knob, 5, 5));
    EXPECT_FLOAT_EQ(store[1].value, 0.5f);
    EXPECT_FLOAT_EQ(store[2].value, 0.25f);
}

TEST_F(SliderTest, RibbonSpringsBackAndShowsItsCursorForASecond)
{
    Picture("cursor20.png", 20, 10, juce::Colours::blue);
    store[1].value = 0.5f;
    Ribbon ribbon("R", &generator, 1);
    ribbon.setSize(200, 10);
    ASSERT_TRUE(ribbon.SetImage("image", "cursor20.png", true));
    ribbon.mouseDown(MouseAt(ribbon, 100, 5));
    ribbon.mouseDrag(DragEvent(ribbon, 100, 5, 145, 5));
    // 45 pixels add 0.125, a 360th each: twice the 180 pixels left when the 20-pixel cursor is
    // taken from the width of 200.
    EXPECT_FLOAT_EQ(store[1].value, 0.625f);
    ribbon.mouseDrag(DragEvent(ribbon, 100, 5, 199, 5));
    // The pointer at 199 counts as 180, the end of that travel, so the offset is 80 and the value
    // 0.5 + 80/360.
    EXPECT_NEAR(store[1].value, 260.0f / 360.0f, 1e-6);
    ribbon.mouseUp(MouseAt(ribbon, 199, 5));
    EXPECT_FLOAT_EQ(store[1].value, 0.5f);

    EXPECT_FALSE(ribbon.IsCursorShown());
    // The release alone does not show the cursor; a parameter notification does, until the timer
    // fires.
    ribbon.OnParameterChanged(1);
    EXPECT_TRUE(ribbon.IsCursorShown());
    const juce::Image shown = ribbon.createComponentSnapshot(ribbon.getLocalBounds(), true, 1.0f);
    // The cursor is still drawn from the press position, covering x 100 to 120.
    EXPECT_EQ(shown.getPixelAt(105, 5).getARGB(), juce::Colours::blue.getARGB());
    EXPECT_EQ(shown.getPixelAt(95, 5).getAlpha(), 0);
    // Stands for the end of the second: it hides the cursor and forgets the press position, so the
    // next showing is centred at x 90 to 110.
    ribbon.timerCallback();
    EXPECT_FALSE(ribbon.IsCursorShown());
    EXPECT_EQ(ribbon.GetMouseDownX(), -1);
    ribbon.OnParameterChanged(1);
    const juce::Image middle = ribbon.createComponentSnapshot(ribbon.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(middle.getPixelAt(95, 5).getARGB(), juce::Colours::blue.getARGB());
    // The last notification started the timer again, so it is stopped before the ribbon leaves
    // scope.
    ribbon.stopTimer();
}

TEST_F(SliderTest, RegisteredElementsBuildAndFailWithTheirTexts)
{
    WriteStrip(resources.getChildFile("knob_64.png"), 64, 10, 10);
    Picture("cursor20.png", 20, 10, juce::Colours::blue);
    Parameters(R"(<param name="A" paramid="0"/><param name="B" paramid="1"/>)");
    // The knob reads its frame count from the file name, the fader needs no image because it draws
    // a bar, and the ribbon cannot do without one, as the first failing case shows.
    ASSERT_TRUE(Build(R"(<double_knob title="D" x="0" y="0" w="10" h="10" param="0" image="knob_64.png"/>
        <double_fader title="DF" x="0" y="0" w="10" h="50" param="0" style="kVerticalBar"/>
        <ribbon title="R" x="0" y="0" w="200" h="10" param="1" image="cursor20.png"/>)"));
    EXPECT_NE(Find<DoubleSlider>("D"), nullptr);
    EXPECT_NE(Find<DoubleSlider>("DF"), nullptr);
    EXPECT_NE(Find<Ribbon>("R"), nullptr);
    struct Case
    {
        std::string element;
        std::string failure;
    };
    for (const Case& c :
         std::vector<Case>{{R"(<ribbon title="X" x="0" y="0" param="1"/>)", "Attribute (image) required not defined"},
                           {R"(<ribbon title="X" x="0" y="0" param="1" image="none.png"/>)",
                            "Can't find image none.png for ribbon X"},
                           {R"(<double_knob title="X" x="0" y="0" param="0" image="none_8.png"/>)",
                            "Can't find image strip none_8.png for double slider X"}})
    {
        SCOPED_TRACE(c.element);
        nrv::test::CapturedLogLines log("gui debug\ndescription debug\n");
        EXPECT_FALSE(Build(c.element));
        EXPECT_GE(log.Count(c.failure), 1);
    }
}

// A click selects the second binding inside a JUCE mouse callback, where an exception ends the
// program: a discrete value offset the second parameter cannot take refuses the build, and one a
// parameter file loaded later takes away is logged while the click goes on.
TEST_F(SliderTest, DoubleSliderOffsetIsCheckedOnBothBindingsBeforeAnyClick)
{
    WriteStrip(resources.getChildFile("knob_64.png"), 64, 10, 10);
    const std::string discrete = R"(<param name="Mode" paramid="0"><item text="a"/><item text="b"/></param>
        <param name="Level" paramid="1"/>)";
    Parameters(discrete + R"(<param name="Shape" paramid="2"><item text="a"/><item text="b"/></param>)");
    // Makes a knob whose first binding is the discrete parameter 0, so only the second one decides
    // whether the offset is allowed.
    const auto knob = [](const char* title, int second)
    {
        return std::string(R"(<double_knob title=")") + title +
               R"(" x="0" y="0" w="10" h="10" image="knob_64.png" discrete-value-offset="1">)" +
               R"(<multiple_params param="0"/><multiple_params param=")" + std::to_string(second) +
               R"("/></double_knob>)";
    };
    {
        nrv::test::CapturedLogLines log("gui debug\ndescription debug\n");
        // Parameter 1 has no items, so the offset is refused for the second binding although the
        // first would accept it.
        EXPECT_FALSE(Build(knob("X", 1)));
        EXPECT_GE(log.Count("The slider attribute discrete-value-offset can be used only for discrete parameters."), 1);
    }
    ASSERT_TRUE(Build(knob("D", 2)));
    // This local hides the fixture's own slider member, which stays empty in this test.
    auto* slider = Find<DoubleSlider>("D");
    ASSERT_NE(slider, nullptr);

    // Loads the parameters again with "Shape" now continuous, while the knob built earlier stays
    // bound to it and keeps its offset.
    Parameters(discrete + R"(<param name="Shape" paramid="2"/>)");
    nrv::test::CapturedLogLines log("gui debug\n");
    // Both ways of reaching the second binding are tried, the right button and shift with the left
    // one.
    for (const juce::ModifierKeys modifiers :
         {juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier),
          juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)})
    {
        EXPECT_NO_THROW(slider->mouseDown(MouseAt(*slider, 5, 5, modifiers)));
        EXPECT_NO_THROW(slider->mouseUp(MouseAt(*slider, 5, 5, modifiers)));
    }
    EXPECT_NO_THROW(slider->mouseDoubleClick(MouseAt(*slider, 5, 5)));
    EXPECT_GE(log.Count("Double slider D: The slider attribute discrete-value-offset can be used only for discrete "
                        "parameters."),
              1);
}

TEST_F(SliderTest, ADragTellsTheScaledValueAndLogsItsSteps)
{
    SSliderAttributes knob;
    knob.mMapping = Velmora::MappingTools::Mapping(0.0f, 100.0f, "linear", -1);
    knob.mMappingGiven = true;
    store[1].value = 0.2f;
    Make(knob, 50, 50);
    // The recorders are connected after Make, so they hold only what the gesture sends.
    const auto scaled = nrv::test::RecordSignal<double, double>(*slider, "ValueScaledChanged");
    const auto withId = nrv::test::RecordSignal<int, float>(*slider, "ParameterValueChangedWithParamId");
    nrv::test::CapturedLogLines log("gui_event debug\n");
    slider->mouseDown(MouseAt(*slider, 5, 200));
    slider->mouseDrag(DragEvent(*slider, 5, 200, 5, 75));
    // The drag adds 0.5 to 0.2, and 0.7 on the 0 to 100 scale is 70. The id comes first, printed
    // as a double because this signal carries two of them. One entry in each list shows that the
    // press sent nothing.
    EXPECT_EQ(*scaled, std::vector<std::string>{"1.000000,70.000000"});
    EXPECT_EQ(*withId, std::vector<std::string>{"1,0.700000"});
    EXPECT_EQ(log.Count("Slider::MouseDrag mGuiOldValueNormalized="), 1);
    EXPECT_EQ(log.Count("[LOG] ## sensitivity = 250"), 1);
}
