/*
 * Builds small XML views through the builder and checks what the CPU meter, the about panel and
 * the base widgets make of them. The meter is judged by the pixels of a snapshot, the panel and
 * widgets by their state after a direct call or mouse event. A declared parameter has to exist
 * before the view that names it, and a log capture has to start before the step whose messages it
 * counts. Tests that build more than one view tear the fixture down and set it up again in
 * between, so that each build starts afresh.
 */
#include "app/core/Utilities.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/declarative/widgetparts/WidgetPartsTestSupport.h"
#include "uilibrary/declarative/Animation.h"
#include "uilibrary/declarative/Layout.h"
#include "uilibrary/declarative/widgetparts/AboutPanel.h"
#include "uilibrary/declarative/widgetparts/CpuMeter.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/MessageManager.h"
#include "uilibrary/widgets/TabbedGroup.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using DeclarativeUI::Animation;
using DeclarativeUI::SmartComponent;
using nrv::test::MouseAt;

namespace
{
// These two must equal the bg-color and fg-color that BuildMeter writes into its XML. Both are
// fully opaque, so a drawn pixel can be compared for exact equality.
const juce::Colour kBackground(0xff102030);
const juce::Colour kBars(0xffe0c040);

// The x of every run of bar-coloured pixels along the meter's middle row.
std::vector<int> BarStarts(CpuMeter& meter)
{
    // The snapshot draws the component into an image, so the meter needs no window on screen.
    const juce::Image picture = meter.createComponentSnapshot(meter.getLocalBounds());
    std::vector<int> starts;
    bool inside = false;
    for (int x = 0; x < picture.getWidth(); ++x)
    {
        // Only an exact match counts as bar: a pixel blended at a blurred edge would count as
        // background and shift the start that is found.
        const bool bar = picture.getPixelAt(x, picture.getHeight() / 2).getARGB() == kBars.getARGB();
        if (bar && !inside)
            starts.push_back(x);
        // Remembering the previous pixel makes a bar of several pixels count once: bars at 3-4 and
        // 7-8 give {3, 7}. A bar touching the left edge is found too, because the scan starts
        // outside.
        inside = bar;
    }
    return starts;
}

// Fixture for a 20 pixel high meter bound to parameter 0. The tests move that parameter and look
// at the meter's level and picture.
class CpuMeterTest : public nrv::test::WidgetPartsTest
{
protected:
    // Returns null if the build fails or the component is of another type, so callers assert on
    // the pointer first. The check on the build is an EXPECT because googletest's ASSERT macros
    // only work in functions returning void.
    CpuMeter* BuildMeter(int width)
    {
        // Declared before the view, whose param attribute refers to it by name; the tests then set
        // it by its id, 0.
        Parameters(R"(<param name="Load" paramid="0"/>)");
        EXPECT_TRUE(BuildView("", R"(<cpumeter title="Cpu" x="0" y="0" w=")" + std::to_string(width) +
                                      R"(" h="20" param="Load" bg-color="ff102030" fg-color="ffe0c040">
                                      <label title="NotBuilt" x="0" y="0" w="5" h="5"/></cpumeter>)"));
        return dynamic_cast<CpuMeter*>(builder->FindComponent("Cpu"));
    }
};
} // namespace

// Sets the parameter to several values and compares both the level and the drawn bars. A level of
// n shows n + 1 bars, so one bar stays lit at zero; at level 10 the eleventh starts at 3 + 4 * 10
// = 43.
TEST_F(CpuMeterTest, BarsFollowTheLoadToTheNearestTenth)
{
    CpuMeter* meter = BuildMeter(63);
    ASSERT_NE(meter, nullptr);
    // The element's children are not built.
    EXPECT_EQ(builder->FindComponent("NotBuilt"), nullptr);
    // u = (63 - 3) / 30 = 2: bars of 2 pixels every 4, from x = 3.
    struct Case
    {
        float value;
        int level;
    };
    // The values around a half step pin the rounding: 0.34 goes down to 3, 0.35 goes up to 4, and
    // 0.04 is not enough for the first step.
    const Case cases[] = {{0.0f, 0}, {1.0f, 10}, {0.34f, 3}, {0.35f, 4}, {0.04f, 0}, {0.5f, 5}};
    for (const Case& c : cases)
    {
        BasicParametersDescriptors::GetInstance()->SetValue(0, c.value, true);
        EXPECT_EQ(meter->GetLevel(), c.level) << c.value;
        const std::vector<int> starts = BarStarts(*meter);
        // The count is asserted first, since the loop below runs over the bars found and would
        // pass without checking anything if there were none.
        ASSERT_EQ(starts.size(), static_cast<std::size_t>(c.level + 1)) << c.value;
        for (std::size_t i = 0; i < starts.size(); ++i)
            EXPECT_EQ(starts[i], 3 + 4 * static_cast<int>(i));
    }
    // The bars stop u + 1 pixels from the top and the bottom.
    const juce::Image picture = meter->createComponentSnapshot(meter->getLocalBounds());
    // With u = 2 and a height of 20 the bars fill rows 3 to 16. Column 3 belongs to the first bar,
    // which is lit at each level, so these checks do not depend on the last case of the loop.
    EXPECT_EQ(picture.getPixelAt(3, 2).getARGB(), kBackground.getARGB());
    EXPECT_EQ(picture.getPixelAt(3, 3).getARGB(), kBars.getARGB());
    EXPECT_EQ(picture.getPixelAt(3, 16).getARGB(), kBars.getARGB());
    EXPECT_EQ(picture.getPixelAt(3, 17).getARGB(), kBackground.getARGB());
}

// In whole numbers (32 - 3) / 30 is 0, which leaves the bars no width; 33 is the first width that
// gives u = 1. The level still follows the parameter, only the drawing is empty.
TEST_F(CpuMeterTest, NarrowerThan33PixelsShowsOnlyTheBackground)
{
    CpuMeter* meter = BuildMeter(32);
    ASSERT_NE(meter, nullptr);
    BasicParametersDescriptors::GetInstance()->SetValue(0, 1.0f, true);
    EXPECT_EQ(meter->GetLevel(), 10);
    const juce::Image picture = meter->createComponentSnapshot(meter->getLocalBounds());
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            ASSERT_EQ(picture.getPixelAt(x, y).getARGB(), kBackground.getARGB()) << x << "," << y;
}

// Calls the conversion directly, without a view. Values below 0 give level 0 and values above 1
// give level 10; a NaN, for which each ordered comparison is false, has to end at 0 as well.
TEST(CpuMeterLevel, ValuesOutsideTheRangeLightTheEnds)
{
    EXPECT_EQ(CpuMeter::LevelOf(-0.5f), 0);
    EXPECT_EQ(CpuMeter::LevelOf(7.0f), 10);
    EXPECT_EQ(CpuMeter::LevelOf(std::numeric_limits<float>::quiet_NaN()), 0);
}

namespace
{
// Fixture for about panels of 200 x 120 in the 400 x 300 root, with the labels given by each test
// as the panel's children.
class AboutPanelTest : public nrv::test::WidgetPartsTest
{
protected:
    bool BuildPanel(const std::string& name, const std::string& labels)
    {
        return BuildView("", R"(<aboutpanel title=")" + name + R"(" x="0" y="0" w="200" h="120">)" + labels +
                                 "</aboutpanel>");
    }
    // The text attribute is left out when no text is given, which makes the label one that the
    // panel may fill in.
    static std::string Label(const std::string& name, const std::string& text = "")
    {
        return R"(<label title=")" + name + R"(" x="0" y="0" w="100" h="20")" +
               (text.empty() ? std::string() : " text=\"" + text + "\"") + "/>";
    }
    // The name must be that of a component in the built view, because the result of the lookup is
    // used directly.
    std::string TextOf(const std::string& name) { return builder->FindComponent(name)->GetText(); }
};
} // namespace

// A label belongs to the panel when its title is the panel's title plus a suffix such as _Version.
// The panel fills it with the value for that suffix unless the XML already gave it a text.
TEST_F(AboutPanelTest, EmptyVersionLabelsGetTheBuildsValuesAndAFilledOneIsKept)
{
    ASSERT_TRUE(BuildPanel("AboutPanel", Label("AboutPanel_Version", "Special 9") +
                                             R"(<smartcomponent title="Box" x="0" y="20" w="200" h="80">)" +
                                             Label("AboutPanel_Name") + Label("AboutPanel_BuildArch") +
                                             Label("AboutPanel_BuildTime") + "</smartcomponent>"));
    EXPECT_EQ(TextOf("AboutPanel_Version"), "Special 9");
    // Found in nested children too.
    EXPECT_EQ(TextOf("AboutPanel_Name"), "Norvane");
    EXPECT_EQ(TextOf("AboutPanel_BuildArch"), "64");
    // The build time differs from build to build, so the label is compared with the panel's own
    // value and then only checked for not being empty.
    EXPECT_EQ(TextOf("AboutPanel_BuildTime"), AboutPanel::GetBuildValue("_BuildTime"));
    EXPECT_FALSE(TextOf("AboutPanel_BuildTime").empty());
    // The version label kept its own text above, so the version value is checked here without a
    // label.
    EXPECT_EQ(AboutPanel::GetBuildValue("_Version"), GetApplicationVersionText());
}

// The panel is titled Credits, so AboutPanel_Name does not start with its title and stays empty.
// The build still succeeds: version labels are optional.
TEST_F(AboutPanelTest, APanelWithoutVersionLabelsIsUnchanged)
{
    // Labels named after another panel are not this panel's.
    ASSERT_TRUE(BuildPanel("Credits", Label("Other") + Label("AboutPanel_Name")));
    EXPECT_EQ(TextOf("Other"), "");
    EXPECT_EQ(TextOf("AboutPanel_Name"), "");
}

TEST_F(AboutPanelTest, ShowOpensItOverTheDarkenedViewAndAClickBesideItClosesIt)
{
    ASSERT_TRUE(BuildPanel("AboutPanel", ""));
    auto* panel = dynamic_cast<AboutPanel*>(builder->FindComponent("AboutPanel"));
    ASSERT_NE(panel, nullptr);
    // Hidden first, so that the visibility checked below can only come from ShowAboutPanel.
    panel->setVisible(false);
    builder->ShowAboutPanel();
    EXPECT_TRUE(panel->isVisible());
    SmartComponent& overlay = panel->GetTransparentPanel();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.GetBackgroundColour(), juce::Colours::black.withAlpha(0.5f));
    // The XML puts the panel at 0, 0; showing it centres it in the root: (400 - 200) / 2 = 100 and
    // (300 - 120) / 2 = 90.
    EXPECT_EQ(panel->getPosition(), juce::Point<int>(100, 90));

    // The overlay gets the press directly. Closing has to hide both components, or the darkened
    // layer would stay over the view.
    overlay.mouseDown(MouseAt(overlay, 5, 5));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(overlay.isVisible());
}

TEST_F(AboutPanelTest, ShowWithoutAnAboutPanelOnlyLogs)
{
    const std::vector<std::string> views = {
        "",
        // A component of that name that is no about panel.
        R"(<label title="AboutPanel" x="0" y="0" w="10" h="10"/>)",
    };
    for (const std::string& view : views)
    {
        // googletest has already called SetUp once, so each pass tears down before it sets up
        // again, and the last SetUp is matched by googletest's own TearDown.
        TearDown();
        SetUp();
        ASSERT_TRUE(BuildView("", view));
        // Created after the build, so the count covers only what ShowAboutPanel logs.
        nrv::test::CapturedLogLines log("gui error\n");
        builder->ShowAboutPanel();
        EXPECT_EQ(log.Count("No component called AboutPanel"), 1) << view;
    }
}

// With the real base widgets.

namespace
{
class RealWidgetsTest : public nrv::test::WidgetPartsTest
{
};
} // namespace

// An idle animation has the counter -1 and one that has just started has 1. Switching the button
// on must start only the "on" animation; switching it off starts the other.
TEST_F(RealWidgetsTest, OnAndOffAnimationsRunOnTheirButtonsToggle)
{
    ASSERT_TRUE(BuildView("",
                          R"(<button title="P" x="0" y="0" w="20" h="20"/>)"
                          R"(<label title="L" x="0" y="30" w="20" h="20"/>)",
                          R"(<animation title="On" component="P" time-ms="100" nb-step="3" type="on" alpha-fading="1"/>
                             <animation title="Off" component="P" time-ms="100" nb-step="3" type="off"/>)"));
    auto* button = dynamic_cast<Button*>(builder->FindComponent("P"));
    ASSERT_NE(button, nullptr);
    Animation* on = FindAction<Animation>("On");
    Animation* off = FindAction<Animation>("Off");
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    button->SetToggleState(true);
    EXPECT_EQ(on->GetCounter(), 1);
    EXPECT_EQ(off->GetCounter(), -1);
    button->SetToggleState(false);
    EXPECT_EQ(off->GetCounter(), 1);

    // Not a button: the build ends with its message.
    TearDown();
    // The failing build needs a fresh fixture, and the log capture has to exist before BuildView,
    // because the message is written during the build.
    SetUp();
    nrv::test::CapturedLogLines log("gui error\n");
    EXPECT_FALSE(BuildView("", R"(<label title="L" x="0" y="30" w="20" h="20"/>)",
                           R"(<animation title="On" component="L" time-ms="100" nb-step="3" type="on"/>)"));
    EXPECT_EQ(log.Count("L should be a button to have access to type on or off"), 1);
}

// Tab buttons B0 and B1 show the pages P0 and P1, and the layout places the visible items in a
// row. Clicking B1 swaps a page of 50 pixels for one of 60, so C behind it has to move.
TEST_F(RealWidgetsTest, LayoutFollowingATabGroupReLaysWhenThePageChanges)
{
    ASSERT_TRUE(
        BuildView("",
                  R"(<button title="B0" x="0" y="0" w="30" h="20"/><button title="B1" x="30" y="0" w="30" h="20"/>
                             <smartcomponent title="Row" x="0" y="40" w="200" h="50">
                               <smartcomponent title="P0" x="0" y="0" w="50" h="50"/>
                               <smartcomponent title="P1" x="50" y="0" w="60" h="50"/>
                               <smartcomponent title="C" x="110" y="0" w="70" h="50"/>
                             </smartcomponent>)",
                  R"(<tabbed_group title="G"><controller control="B0" component="P0"/>
                               <controller control="B1" component="P1"/></tabbed_group>
                             <layout title="L" component="Row" horizontal="1" tabbed-group="G">
                               <smartcomponent title="P0"/><smartcomponent title="P1"/><smartcomponent title="C"/>
                             </layout>)"));
    SmartComponent* c = builder->FindComponent("C");
    auto* b1 = dynamic_cast<Button*>(builder->FindComponent("B1"));
    ASSERT_NE(b1, nullptr);
    // The position is read after the first layout, so the check depends only on the shift and not
    // on where the layout starts its row.
    const int before = c->getX();
    // A click takes both the press and the release.
    b1->mouseDown(MouseAt(*b1, 5, 5));
    b1->mouseUp(MouseAt(*b1, 5, 5));
    EXPECT_TRUE(builder->FindComponent("P1")->isVisible());
    EXPECT_FALSE(builder->FindComponent("P0")->isVisible());
    // The shown page is 60 wide instead of 50: the item after it moves along.
    EXPECT_EQ(c->getX(), before + 10);
}

// The message line is declared among the shared elements, yet its parent is a component of the
// view. Both the line and its notification must end up inside that parent.
TEST_F(RealWidgetsTest, MessageManagerWithAParentShowsItsTextsThere)
{
    Parameters(R"(<param name="Cutoff" paramid="0" defaultvalnorm="0"/>)");
    ASSERT_TRUE(BuildView(R"(<messagemanager parent="Panel" x="0" y="0" w="200" h="20"/>)",
                          R"(<smartcomponent title="Panel" x="0" y="100" w="200" h="100">
                               <buttoncontrolled title="Knob" x="0" y="40" w="20" h="20" param="Cutoff"/>
                             </smartcomponent>)"));
    // The element has no title of its own; the line is looked up under this fixed name.
    auto* line = dynamic_cast<MessageManager*>(builder->FindComponent("Message Manager"));
    ASSERT_NE(line, nullptr);
    SmartComponent* panel = builder->FindComponent("Panel");
    EXPECT_EQ(line->getParentComponent(), panel);
    EXPECT_EQ(line->GetNotification().getParentComponent(), panel);

    SmartComponent* knob = builder->FindComponent("Knob");
    knob->mouseEnter(MouseAt(*knob, 2, 2));
    EXPECT_TRUE(line->GetNotification().isVisible());
    // The default of 0 is shown with the six decimals of std::to_string, giving "Cutoff: 0.000000
    // ms".
    EXPECT_EQ(line->GetNotification().GetText(), "Cutoff: " + std::to_string(0.0f) + " ms");
}

TEST_F(RealWidgetsTest, BadElementsEndTheBuildWithTheirMessage)
{
    // One row holds the three arguments of BuildView and the message its build must end with.
    struct Case
    {
        std::string shared;
        std::string components;
        std::string actions;
        std::string message;
    };
    // Used by the first case only: B0 and P0 are valid, so the label used as a tab control is the
    // one thing wrong there.
    const std::string pages = R"(<button title="B0" x="0" y="0" w="30" h="20"/>)"
                              R"(<label title="NotAButton" x="30" y="0" w="30" h="20"/>)"
                              R"(<smartcomponent title="P0" x="0" y="40" w="50" h="50"/>)";
    const std::vector<Case> cases = {
        {"", pages, R"(<tabbed_group title="G"><controller control="NotAButton" component="P0"/></tabbed_group>)",
         "Controller (NotAButton) on group G should be a toggle button"},
        {"", R"(<nosuchwidget title="X" x="0" y="0" w="10" h="10"/>)", "", "Node not existing nosuchwidget title = X"},
        {"", R"(<cpumeter title="Cpu" x="0" y="0" w="10" h="10"/>)", "", "No parameter passed to component: Cpu"},
        {std::string("<text_tooltip/>") + nrv::test::kMessageLine, "", "",
         "Can't have both \"text_tooltip\" and \"messagemanager\"."},
        {R"(<messagemanager parent="Nope" x="0" y="0" w="10" h="10"/>)", "", "",
         "Couldn't find component Nope (parent of messagemanager)"},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        // The capture belongs to one pass, so a message of an earlier case cannot be counted for
        // this one. Expecting exactly one also catches a message logged twice.
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(BuildView(c.shared, c.components, c.actions)) << c.message;
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
    }
}
