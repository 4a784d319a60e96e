/*
 * Drives an XY pad, an XY pin and a dot container and compares the results with worked numbers.
 * The two fixtures build a widget from markup that binds it to two parameters. A test then either
 * sets the parameters and reads the widget's position back, or simulates a mouse drag and reads
 * the parameters. On screen Y grows downwards while the second parameter grows upwards, so its
 * expected value is written as one minus the screen fraction. The controller test at the end uses
 * neither markup nor parameters.
 */
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/widgets/extended/VelmoraDot.h"
#include "uilibrary/widgets/extended/VelmoraXYController.h"
#include "uilibrary/widgets/extended/VocalFilterComponentXY.h"
#include "uilibrary/widgets/extended/XYParameterPin.h"

#include <gtest/gtest.h>

using namespace Velmora::JuceVelmoraLib;

namespace
{
class XYPad : public nrv::test::ExtendedWidgetTest
{
protected:
    // Parameter 0 drives X and parameter 1 drives Y. EXPECT is used because gtest's fatal ASSERT
    // macros need a function that returns void, and this one returns the pad.
    VocalFilterComponentXY& Pad(int width, int height)
    {
        EXPECT_TRUE(Build(R"(<vocalfilter title="Pad" x="0" y="0" w=")" + std::to_string(width) + R"(" h=")" +
                          std::to_string(height) + R"("><multiple_params param="0"/><multiple_params param="1"/>
            </vocalfilter>)"));
        auto* pad = Find<VocalFilterComponentXY>("Pad");
        EXPECT_NE(pad, nullptr);
        return *pad;
    }
};

class XYPin : public nrv::test::ExtendedWidgetTest
{
protected:
    // A 10 × 10 pin in a 200 × 100 area.
    XYParameterPin& Pin()
    {
        EXPECT_TRUE(Build(R"(<smartcomponent title="Area" x="0" y="0" w="200" h="100">
            <xyparameterpin title="Pin" x="0" y="0" w="10" h="10">
              <multiple_params param="2"/><multiple_params param="3"/></xyparameterpin></smartcomponent>)"));
        auto* pin = Find<XYParameterPin>("Pin");
        EXPECT_NE(pin, nullptr);
        return *pin;
    }
};
} // namespace

// The dot sits on the centre, so the disc has no radius and only the dot is drawn.
TEST_F(XYPad, CentredSquarePadDrawsOnlyTheDot)
{
    // The values are set before the pad is built, so it has to take its first position from
    // parameters that already hold a value.
    SetParameter(0, 0.5f);
    SetParameter(1, 0.5f);
    VocalFilterComponentXY& pad = Pad(120, 120);
    EXPECT_EQ(pad.GetReferenceHeight(), 120);
    const juce::Image image = Paint(pad);
    EXPECT_FLOAT_EQ(VocalFilterComponentXY::GetDotDiameter(), 24.0f);

    // The dot away from its middle, where the rim of the zero-radius disc adds nothing.
    const juce::Colour dot = image.getPixelAt(60, 67);
    EXPECT_GE(dot.getRed(), 250);
    EXPECT_NEAR(dot.getFloatAlpha(), 0.8f, 0.01f);
    // Inside the dot's rim all round, nothing beyond it.
    for (const auto& [x, y] : {std::pair{50, 60}, {70, 60}, {60, 50}, {60, 70}})
        EXPECT_GT(image.getPixelAt(x, y).getAlpha(), 150) << x << "," << y;
    // The limit of 13.5 is the dot's radius of 12 plus 1.5 pixels of slack for the soft rim.
    // Adding 0.5 measures from the middle of each pixel, not from its corner.
    int drawnOutside = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            if (std::hypot(x + 0.5 - 60, y + 0.5 - 60) > 13.5 && image.getPixelAt(x, y).getAlpha() != 0)
                ++drawnOutside;
    EXPECT_EQ(drawnOutside, 0);
}

// On a wide pad the vertical travel is the middle half of the square of travel.
TEST_F(XYPad, DragsAreClampedToTheTravel)
{
    VocalFilterComponentXY& pad = Pad(220, 120);
    struct Case
    {
        juce::Point<float> to;
        float x, y;
    };
    // The expected values fit a square of travel 200 pixels wide: X runs from 10 to 210, Y from
    // -40 to 160. The point (60, 80) gives (60 - 10) / 200 = 0.25 and (80 + 40) / 200 = 0.6. Y is
    // also held between pixels 10 and 110, so 0 becomes 10 and yields 50 / 200 = 0.25, and 200
    // becomes 110 and yields 0.75.
    const Case cases[] = {
        {{110.0f, 0.0f}, 0.5f, 0.25f},
        {{300.0f, 60.0f}, 1.0f, 0.5f},
        {{-40.0f, 200.0f}, 0.0f, 0.75f},
        {{60.0f, 80.0f}, 0.25f, 0.6f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.to.toString());
        Drag(pad, {110.0f, 60.0f}, c.to);
        EXPECT_NEAR(Parameter(0), c.x, 1e-5);
        EXPECT_NEAR(Parameter(1), 1.0f - c.y, 1e-5);
        EXPECT_NEAR(pad.GetX(), c.x, 1e-5);
        EXPECT_NEAR(pad.GetY(), c.y, 1e-5);
    }
}

TEST_F(XYPad, MovesWithItsParametersAndHiddenCatchesUpWhenShown)
{
    VocalFilterComponentXY& pad = Pad(120, 120);
    SetParameter(0, 0.2f);
    SetParameter(1, 0.9f);
    EXPECT_NEAR(pad.GetX(), 0.2f, 1e-5);
    EXPECT_NEAR(pad.GetY(), 0.1f, 1e-5);

    // While hidden the pad keeps the position it last showed; showing it again must fetch the
    // current values without a further parameter change.
    pad.setVisible(false);
    SetParameter(0, 0.7f);
    SetParameter(1, 0.4f);
    EXPECT_NEAR(pad.GetX(), 0.2f, 1e-5);
    pad.setVisible(true);
    EXPECT_NEAR(pad.GetX(), 0.7f, 1e-5);
    EXPECT_NEAR(pad.GetY(), 0.6f, 1e-5);
}

// A mouse press alone (no drag) leaves the values where they are.
TEST_F(XYPad, OnlyADragBetweenPressAndReleaseWrites)
{
    VocalFilterComponentXY& pad = Pad(120, 120);
    SetParameter(0, 0.3f);
    // This drag event arrives with no press before it, so the pad must not write: X stays at 0.3
    // although the pointer is far to the right.
    pad.mouseDrag(nrv::test::MouseAt(pad, 100.0f, 100.0f));
    EXPECT_NEAR(Parameter(0), 0.3f, 1e-5);
}

// The pin's top-left corner stands for the point, Y upwards.
TEST_F(XYPin, PlacesItselfFromItsValues)
{
    XYParameterPin& pin = Pin();
    struct Case
    {
        float x, y;
        int left, top;
    };
    // A pin of 10 pixels in an area of 200 by 100 can travel 190 by 90. For (0.25, 0.1) the left
    // edge is 0.25 * 190 = 47.5, cut to 47, and the top is (1 - 0.1) * 90 = 81.
    const Case cases[] = {
        {1.0f, 1.0f, 190, 0},
        {0.0f, 0.0f, 0, 90},
        {0.5f, 0.5f, 95, 45},
        {0.25f, 0.1f, 47, 81},
    };
    for (const Case& c : cases)
    {
        SetParameter(2, c.x);
        SetParameter(3, c.y);
        EXPECT_EQ(pin.getPosition(), juce::Point<int>(c.left, c.top)) << c.x << "," << c.y;
    }
    EXPECT_FALSE(pin.GetShouldSaveBounds());
}

TEST_F(XYPin, DragsWriteTheValuesWithinTheLimits)
{
    XYParameterPin& pin = Pin();
    SetParameter(2, 0.0f);
    SetParameter(3, 0.0f);
    // The pin starts at (0, 90) and is held at its own point (5, 5). The pointer moves by (95,
    // -45), which puts the corner at (95, 45), half of the travel on both axes.
    Drag(pin, {5.0f, 5.0f}, {100.0f, -40.0f});
    EXPECT_NEAR(Parameter(2), 95.0f / 190.0f, 1e-5);
    EXPECT_NEAR(Parameter(3), 1.0f - 45.0f / 90.0f, 1e-5);

    // 500 lies beyond the 200-pixel area and -3 is negative. Both limits read back as -1
    // afterwards.
    pin.SetMinX(500);
    pin.SetMaxY(-3);
    EXPECT_EQ(pin.GetMinX(), -1);
    EXPECT_EQ(pin.GetMaxY(), -1);
    pin.SetMaxX(38);
    pin.SetMinY(80);
    EXPECT_EQ(pin.GetMaxX(), 38);
    EXPECT_EQ(pin.GetMinY(), 80);
    // Without limits this drag would run past the right and top edges. The limits stop the corner
    // at (38, 80), and the values follow the limited corner, not the pointer.
    Drag(pin, {5.0f, 5.0f}, {300.0f, -300.0f});
    EXPECT_NEAR(Parameter(2), 38.0f / 190.0f, 1e-5);
    EXPECT_NEAR(Parameter(3), 1.0f - 80.0f / 90.0f, 1e-5);
    EXPECT_EQ(pin.getX(), 38);
}

// Without a parent the pin sits at the origin and a drag leaves its values alone.
TEST_F(XYPin, WithoutAParentStaysAtTheOrigin)
{
    SetParameter(2, 0.4f);
    SetParameter(3, 0.6f);
    // Built directly instead of from markup, so it has no parent to measure its travel against.
    // The notification is sent by hand below to make it place itself.
    XYParameterPin pin("Loose", builder.get(), {2, 3});
    pin.setBounds(30, 30, 10, 10);
    pin.OnParameterChanged(2);
    EXPECT_EQ(pin.getPosition(), juce::Point<int>(0, 0));
    Drag(pin, {5.0f, 5.0f}, {50.0f, 50.0f});
    EXPECT_NEAR(Parameter(2), 0.4f, 1e-5);
    EXPECT_NEAR(Parameter(3), 0.6f, 1e-5);
    EXPECT_EQ(pin.getPosition(), juce::Point<int>(0, 0));
}

// A parent no wider than the pin keeps X on a drag instead of dividing by zero.
TEST_F(XYPin, ParentWithoutRoomKeepsThatAxis)
{
    ASSERT_TRUE(Build(R"(<smartcomponent title="Area" x="0" y="0" w="10" h="100">
        <xyparameterpin title="Pin" x="0" y="0" w="10" h="10">
          <multiple_params param="2"/><multiple_params param="3"/></xyparameterpin></smartcomponent>)"));
    auto* pin = Find<XYParameterPin>("Pin");
    ASSERT_NE(pin, nullptr);
    SetParameter(2, 0.3f);
    SetParameter(3, 0.0f);
    // The X travel is 10 - 10 = 0, so no fraction exists and 0.3 must survive. Y still has 90
    // pixels of travel and moves from 90 to 45.
    Drag(*pin, {5.0f, 5.0f}, {50.0f, -40.0f});
    EXPECT_NEAR(Parameter(2), 0.3f, 1e-5);
    EXPECT_NEAR(Parameter(3), 1.0f - 45.0f / 90.0f, 1e-5);
}

TEST(VelmoraXYControllerTest, AddDotCentresTheDotAndGivesItTheConstrainer)
{
    VelmoraXYController controller;
    controller.setSize(200, 100);
    VelmoraDot dot;
    EXPECT_EQ(dot.getBounds(), juce::Rectangle<int>(10, 10, 10, 10));
    // The coordinates name the dot's centre: 50 - 10 / 2 = 45 and 40 - 10 / 2 = 35.
    controller.AddDot(&dot, 50, 40);
    EXPECT_EQ(dot.getBounds(), juce::Rectangle<int>(45, 35, 10, 10));
    EXPECT_EQ(dot.GetConstrainer(), &controller.GetConstrainer());
    EXPECT_EQ(dot.getParentComponent(), &controller);
    EXPECT_TRUE(dot.isVisible());
    EXPECT_EQ(controller.GetDots(), std::vector<VelmoraDot*>{&dot});
    // Five pixels is half the dot, so at least that much stays inside and the centre can reach the
    // edge but not cross it.
    EXPECT_EQ(controller.GetConstrainer().getMinimumWhenOffTheTop(), 5);
    EXPECT_EQ(controller.GetConstrainer().getMinimumWhenOffTheRight(), 5);
    // The dot is a local of this test and the controller lists it by plain pointer, so it is
    // detached before both go out of scope.
    controller.removeChildComponent(&dot);
}

// A data block reaches only the bound parameters that carry data.
TEST_F(XYPin, ParameterDataGoesToTheDataParametersOnly)
{
    XYParameterPin& pin = Pin();
    auto* registry = BasicParametersDescriptors::GetInstance();
    // Giving parameter 2 a block first makes it a data parameter; parameter 3 stays an ordinary
    // value.
    registry->SetData(2, std::string("ab"), false);
    pin.SetParameterData("xyz", 3, false);
    const ParameterDescriptor* data = registry->FindDescriptor(2);
    ASSERT_NE(data, nullptr);
    // Pointer and size are both used, so a length left over from "ab" would fail as well as wrong
    // bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->GetData()), data->GetDataSize()), "xyz");
    EXPECT_FALSE(registry->FindDescriptor(3)->mIsData);
}
