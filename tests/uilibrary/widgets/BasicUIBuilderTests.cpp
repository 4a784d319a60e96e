/*
 * Checks how the UI builder connects parameter descriptions with widgets. The tests load
 * descriptions with Parameters, then either question the builder directly or build an XML view and
 * fetch widgets by title. Descriptions come first because the elements refer to them by name or id
 * and take their starting state from the default values. The last test closes the circle: a mouse
 * click on a built button ends as a new value in the shared registry.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/widgets/ATopLevelComponent.h"
#include "uilibrary/widgets/AWindow.h"
#include "uilibrary/widgets/ButtonControlled.h"
#include "uilibrary/widgets/CircularButton.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

using namespace Velmora::JuceVelmoraLib;

namespace
{
class BasicBuilderTest : public nrv::test::WidgetTest
{
};

// Sends a press and a release, since a button without istrigonmousedown acts on the release. The
// point (5, 5) lies inside the button clicked here, which is 24 pixels wide.
void Click(Button& button)
{
    button.mouseDown(nrv::test::MouseAt(button, 5, 5));
    button.mouseUp(nrv::test::MouseAt(button, 5, 5));
}
} // namespace

TEST_F(BasicBuilderTest, NamesResolveToTheSmallestIdAndControllersReadTheRegistry)
{
    // Twin is declared twice with the larger id first, so getting 3 proves that the smallest id
    // wins and not the first declaration.
    Parameters(R"(<param name="Twin" paramid="7" defaultvalnorm="1"/><param name="Solo" paramid="5"/>
        <param name="Twin" paramid="3" defaultvalnorm="1"/>)");
    EXPECT_EQ(builder->GetParameterIdFromName("", "Twin", false), 3u);
    EXPECT_EQ(builder->GetParameterIdFromName("", "Solo", false), 5u);
    // Names match by case. A name that is not found and an empty name both give -1 cast to
    // unsigned, so callers must compare with that value and not test for zero.
    EXPECT_EQ(builder->GetParameterIdFromName("", "twin", false), static_cast<std::uint32_t>(-1));
    EXPECT_EQ(builder->GetParameterIdFromName("", "", false), static_cast<std::uint32_t>(-1));

    // The raw pointer that comes back is owned here. Asking for id 7 reaches the other Twin, which
    // a lookup by name does not return.
    std::unique_ptr<IParameterController> controller(builder->CreateParameterController(7, nullptr, nullptr));
    ASSERT_NE(dynamic_cast<BasicParameterController*>(controller.get()), nullptr);
    EXPECT_EQ(controller->GetName(), "Twin");

    // A description names its parameter; a number still reads as an id.
    ASSERT_TRUE(Build(R"(<buttoncontrolled title="ByName" x="0" y="0" w="20" h="20" param="Twin"/>
        <buttoncontrolled title="ById" x="0" y="30" w="20" h="20" param="5"/>)"));
    // The name resolves to id 3, whose default of 1 makes the button start on.
    EXPECT_EQ(Find<ButtonControlled>("ByName")->GetParamIdFromIndex(0), 3);
    EXPECT_TRUE(Find<ButtonControlled>("ByName")->GetToggleState());
    EXPECT_EQ(Find<ButtonControlled>("ById")->GetParamIdFromIndex(0), 5);
}

TEST_F(BasicBuilderTest, TheParameterListWalksIdsFromZero)
{
    Parameters(R"(<param name="Level" paramid="0" defaultvalnorm="0.3"/>
        <param name="A rather long parameter" paramid="1" defaultvalnorm="1"/>
        <param name="Far" paramid="40"/>)");
    // The capture has to exist before LogParameters runs, or the lines would be missed.
    nrv::test::CapturedLogLines log("gui notice\n");
    builder->LogParameters();
    // Three descriptions give three lines, for ids 0, 1 and 2, and not for the declared ids 0, 1
    // and 40.
    EXPECT_EQ(log.Count("Param: "), 3);
    // Short names are padded on the left to line up; a longer one is written in full and not cut.
    EXPECT_EQ(log.Count("Param:                Level - Id:     0 - Val:    0.3"), 1);
    EXPECT_EQ(log.Count("Param: A rather long parameter - Id:     1 - Val:      1"), 1);
    // Id 2 has no description: the defaults; id 40 is never listed.
    EXPECT_EQ(log.Count("Param:                      - Id:     2 - Val:    0.5"), 1);
    EXPECT_EQ(log.Count("Far"), 0);
}

TEST_F(BasicBuilderTest, AViewWithEveryButtonAPanelAndAWindowBuilds)
{
    Parameters(R"(<param name="Power" paramid="0" defaultvalnorm="1"/>
        <param name="Mode" paramid="1"><item from="1" to="3" text="Mode"/></param>)");
    // Two pictures are enough for the path pics/k, because no-hover-img="1" makes the hover states
    // reuse the on and off images.
    Picture("pics/kOn.png", 24, 24, juce::Colours::orange);
    Picture("pics/kOff.png", 24, 24, juce::Colours::grey);
    ASSERT_TRUE(Build(R"(
        <button title="Plain" x="0" y="0" w="60" h="20" text="Plain"/>
        <icon-button title="Icon" x="0" y="30" w="100" h="30" icon-font="Velmora.ttf" icon-text="&#xE913;" text="Star"/>
        <buttoncontrolled title="Power" x="0" y="70" img-path="pics/k" no-hover-img="1" param="Power"/>
        <icon-buttoncontrolled title="PowerIcon" x="30" y="70" w="40" h="24" icon-text="&#xE905;" param="0"
            icon-font="Velmora.ttf"/>
        <circularbutton title="Mode" x="0" y="100" w="20" h="20" param="Mode"/>
        <toplevel title="Popup" x="0" y="0" w="120" h="80" close-on-escape="1">
            <button title="Inside" x="10" y="10" w="40" h="20"/>
        </toplevel>
        <window title="Win" x="0" y="0" w="200" h="150" window-title="Settings">
            <label title="Caption" x="10" y="40" w="100" h="20" text="Hello"/>
        </window>)"));
    EXPECT_NE(Find<Button>("Plain"), nullptr);
    EXPECT_TRUE(Find<Button>("Icon")->GetIconAttributes().mHasIcon);
    auto* power = Find<ButtonControlled>("Power");
    EXPECT_TRUE(power->GetToggleState());
    // The element gives no width, so 24 comes from the picture.
    EXPECT_EQ(power->getWidth(), 24);
    EXPECT_TRUE(Find<ButtonControlled>("PowerIcon")->GetToggleState());
    EXPECT_NE(Find<CircularButton>("Mode"), nullptr);
    // The popup's panel hangs directly under the root and not inside the popup component itself.
    EXPECT_EQ(Find<ATopLevelComponent>("Popup")->GetTransparentPanel().getParentComponent(), root.get());
    auto* window = Find<AWindow>("Win");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetCloseButton()->getParentComponent(), window);
    // The label sits inside the window element, so finding it shows that nested children were
    // built too.
    EXPECT_NE(Find<DeclarativeUI::SmartComponent>("Caption"), nullptr);

    // Everything paints.
    const juce::Image picture = root->createComponentSnapshot(root->getLocalBounds());
    EXPECT_EQ(picture.getWidth(), 400);
    // Power starts on from its default of 1; the click turns it off and stores 0 under id 0.
    Click(*power);
    EXPECT_FALSE(power->GetToggleState());
    EXPECT_FLOAT_EQ(BasicParametersDescriptors::GetInstance()->GetDescriptor(0).mValue, 0.0f);
}
