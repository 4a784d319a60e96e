/*
 * Exercises buttons bound to parameters, in both directions: a value set in the registry changes
 * what the button shows, and a click writes a value back. The tests declare parameters, build the
 * buttons from XML, then drive them with mouse events, registry writes or direct timer calls.
 * State is checked on the widget and in the registry, which is a shared instance reached through
 * the fixture. The last test covers the binding itself, including parameter lists, macro callbacks
 * and tooltip registration.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/interfaces/ITooltipManagers.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/ButtonControlled.h"
#include "uilibrary/widgets/CircularButton.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::MouseAt;
using nrv::test::RecordSignal;
using testing::Each;
using testing::ElementsAre;
using testing::Eq;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace
{
class ControlledTest : public nrv::test::WidgetTest
{
protected:
    static BasicParametersDescriptors& Registry() { return *BasicParametersDescriptors::GetInstance(); }
    static float Value(int id) { return Registry().GetDescriptor(id).mValue; }
};

void ClickControlled(Button& button)
{
    button.mouseDown(MouseAt(button, 5, 5));
    button.mouseUp(MouseAt(button, 5, 5));
}

// Stands in as tooltip manager and notes the name of each component added, in order, so a test can
// see which buttons registered.
struct RecordingTooltips : IParamTooltipManager
{
    void AddComponent(DeclarativeUI::SmartComponent* component) override
    {
        names.push_back(component->getName().toStdString());
    }
    std::vector<std::string> names;
};
} // namespace

TEST_F(ControlledTest, InvertShowsTheOppositeAndWritesTheOffValue)
{
    Parameters(R"(<param name="Level" paramid="0" defaultvalnorm="0.3"/>)");
    ASSERT_TRUE(Build(R"(<buttoncontrolled title="Inv" x="0" y="0" w="20" h="20" param="0" invert="1"/>)"));
    auto* button = Find<ButtonControlled>("Inv");
    ASSERT_NE(button, nullptr);
    // The value 0.3 would show as on; invert turns that into off. Building the button leaves the
    // stored value alone.
    EXPECT_FALSE(button->GetToggleState());
    EXPECT_FLOAT_EQ(Value(0), 0.3f);

    const auto written = RecordSignal<int, float>(*button, "ParameterValueChangedWithParamId");
    ClickControlled(*button);
    EXPECT_TRUE(button->GetToggleState());
    // Switching an inverted button on writes the off value, 0, in place of 0.3.
    EXPECT_FLOAT_EQ(Value(0), 0.0f);
    // Each also matches an empty list, so the list must first be shown to hold something.
    EXPECT_THAT(*written, Not(IsEmpty()));
    // The signal carries id 0 and the number 1, although the registry now holds 0. A receiver must
    // not take that number for the stored value.
    EXPECT_THAT(*written, Each(Eq("0,1.000000")));
}

TEST_F(ControlledTest, DiscreteParameterIsOnAtTheIndexOfTheStateOnValue)
{
    Parameters(R"(<param name="Mode" paramid="4" defaultvalnorm="0.5"><item text="a"/><item text="b"/>
        <item text="c"/><item text="d"/></param>)");
    ASSERT_TRUE(Build(R"(<buttoncontrolled title="Mode" x="0" y="0" w="20" h="20" param="Mode"
        state-on-value="0.5" state-off-value="0.25"/>)"));
    auto* button = Find<ButtonControlled>("Mode");
    EXPECT_TRUE(button->GetToggleState());
    const auto changed = RecordSignal<double>(*button, "ParameterValueChanged");
    struct Case
    {
        float value;
        bool on;
    };
    // The comparison is by item and not by exact value. With four items, 0.5 and 0.74 fall on the
    // same one and switch the button on; 0.25 and 0.99 fall on its neighbours and switch it off.
    for (const Case& c : std::vector<Case>{{0.25f, false}, {0.74f, true}, {0.99f, false}, {0.5f, true}})
    {
        SCOPED_TRACE(c.value);
        Registry().SetValue(4, c.value, true);
        EXPECT_EQ(button->GetToggleState(), c.on);
    }
    // Recording began after the build, so the four signals belong to the four values set in the
    // loop.
    EXPECT_EQ(changed->size(), 4u);
    // A click turns it off and writes the state-off value.
    ClickControlled(*button);
    EXPECT_FALSE(button->GetToggleState());
    EXPECT_FLOAT_EQ(Value(4), 0.25f);
}

TEST_F(ControlledTest, AutomaticResetSwitchesOffAtOnceOrAfterFading)
{
    Parameters(R"(<param name="A" paramid="1" defaultvalnorm="1"/><param name="B" paramid="2" defaultvalnorm="1"/>)");
    ASSERT_TRUE(Build(R"(<buttoncontrolled title="Now" x="0" y="0" w="20" h="20" param="1" automatic-reset-ms="0"/>
        <buttoncontrolled title="Fade" x="0" y="30" w="20" h="20" param="2" automatic-reset-ms="100"/>)"));
    auto* now = Find<ButtonControlled>("Now");
    auto* fade = Find<ButtonControlled>("Fade");
    ASSERT_TRUE(now->GetToggleState());
    ASSERT_TRUE(fade->GetToggleState());

    // With a reset time of 0 the button is already off when SetValue returns, with no timer step
    // needed.
    Registry().SetValue(1, 0.0f, true);
    EXPECT_FALSE(now->GetToggleState());

    // With a reset time of 100 the value drops at once but the button stays on while its timer
    // runs.
    Registry().SetValue(2, 0.0f, true);
    ButtonTimerReset& timer = fade->GetResetTimer();
    ASSERT_TRUE(timer.isTimerRunning());
    int elapsed = 0;
    float alpha = 1.0f;
    std::vector<float> alphas;
    // The callback is called by hand and the intervals are added up, so the test does not depend
    // on real time. The limit of 1000 ends the loop if the button never goes off.
    while (fade->GetToggleState())
    {
        ASSERT_TRUE(timer.isTimerRunning());
        ASSERT_LT(elapsed, 1000);
        elapsed += timer.getTimerInterval();
        timer.timerCallback();
        if (fade->GetToggleState())
        {
            // While the button is still on, each step must make it fainter than the one before.
            EXPECT_LT(fade->getAlpha(), alpha);
            alpha = fade->getAlpha();
        }
    }
    // The button goes off about halfway through the 100 milliseconds; the margin of 5 allows for
    // the size of the timer steps. Its full opacity is back at that same moment.
    EXPECT_GE(elapsed, 45);
    EXPECT_LE(elapsed, 55);
    EXPECT_FLOAT_EQ(fade->getAlpha(), 1.0f);
    // The steps left tick on without turning it on again.
    for (int i = 0; i < 20 && timer.isTimerRunning(); ++i)
        timer.timerCallback();
    // The timer has to stop by itself, here within twenty more steps.
    EXPECT_FALSE(timer.isTimerRunning());
    EXPECT_FALSE(fade->GetToggleState());
    EXPECT_FLOAT_EQ(fade->getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(Value(2), 0.0f);
}

TEST_F(ControlledTest, CircularButtonStepsThroughTheItems)
{
    // The range from 1 to 4 expands to four items, whose values are 0, 1/3, 2/3 and 1. One has a
    // single item, and Level has none and so is continuous.
    Parameters(R"(<param name="Four" paramid="0"><item from="1" to="4" text="x"/></param>
        <param name="One" paramid="1" defaultvalnorm="0.7"><item text="only"/></param>
        <param name="Level" paramid="2" defaultvalnorm="0.4"/>)");
    // Back and Down share parameter 0, so each continues from where the other left it.
    ASSERT_TRUE(Build(R"(<circularbutton title="Back" x="0" y="0" w="20" h="20" param="0" step="-1"/>
        <circularbutton title="One" x="0" y="30" w="20" h="20" param="1"/>
        <circularbutton title="Level" x="0" y="60" w="20" h="20" param="2"/>
        <circularbutton title="Down" x="0" y="90" w="20" h="20" param="0" istrigonmousedown="1" step="2"/>)"));
    auto* back = Find<CircularButton>("Back");
    back->mouseDown(MouseAt(*back, 5, 5));
    // The press just lights the button; the value moves on the release.
    EXPECT_TRUE(back->GetToggleState());
    EXPECT_FLOAT_EQ(Value(0), 0.0f);
    back->mouseUp(MouseAt(*back, 5, 5));
    EXPECT_FALSE(back->GetToggleState());
    // One step back from index 0 wraps to index 3, which is stored as 3/3 = 1. The next click goes
    // to index 2, stored as 2/3.
    EXPECT_FLOAT_EQ(Value(0), 1.0f);
    ClickControlled(*back);
    EXPECT_FLOAT_EQ(Value(0), 2.0f / 3.0f);

    auto* down = Find<CircularButton>("Down");
    // From index 2, two on: round to the first item, on the press.
    down->mouseDown(MouseAt(*down, 5, 5));
    EXPECT_FLOAT_EQ(Value(0), 0.0f);

    ClickControlled(*Find<CircularButton>("One"));
    // With a single item the step lands on that item again, and its value 0 replaces the default
    // of 0.7.
    EXPECT_FLOAT_EQ(Value(1), 0.0f);

    nrv::test::CapturedLogLines log("param debug\n");
    ClickControlled(*Find<CircularButton>("Level"));
    EXPECT_EQ(log.Count("Parameter is not discrete for circular button"), 1);
    // A continuous parameter has no items to step through: the click logs a message and leaves 0.4
    // as it was.
    EXPECT_FLOAT_EQ(Value(2), 0.4f);
}

TEST_F(ControlledTest, BindingStepListsMacroAndTooltipName)
{
    Parameters(R"(<param name="A" paramid="5"/><param name="B" paramid="6"/><param name="C" paramid="7"/>)");
    // The builder makes its tooltip managers while it builds: an element ahead of the buttons hands
    // them this one.
    static RecordingTooltips* tooltipsForBuild = nullptr;
    RecordingTooltips tooltips;
    // The factory below captures nothing, so it reaches the local manager through this static
    // pointer.
    tooltipsForBuild = &tooltips;
    DeclarativeUI::RegisterComponentElement(
        "tooltip_probe", {DeclarativeUI::ComponentElementKind::Create,
                          [](const DeclarativeUI::ComponentFactoryArguments& a) -> DeclarativeUI::SmartComponent*
                          {
                              a.context->mParamTooltipManager = tooltipsForBuild;
                              return new DeclarativeUI::SmartComponent(a.title);
                          },
                          true, nullptr});
    std::vector<std::string> macros;
    // Has to be set before Build, which calls it while binding. It returns a callback that does
    // nothing but is not empty, so the button can later be seen to hold one.
    builder->GetAttributes().mMacroParameterCallback = [&](const std::string& title, const std::string& macro)
    {
        macros.push_back(title + ":" + macro);
        return DeclarativeUI::SmartComponentAttributes::ValueCallback([](float) {});
    };
    ASSERT_TRUE(Build(R"(<tooltip_probe title="Probe" x="0" y="0" w="1" h="1"/>
        <buttoncontrolled title="Multi" x="0" y="0" w="20" h="20" param="5"
            param-tooltip-name="Shown"><multiple_params param="6"/><multiple_params param="7"/></buttoncontrolled>
        <circularbutton title="Macro" x="0" y="30" w="20" h="20" param="6" macro-param-id="m1" param-tooltip="0"/>)"));
    auto* multi = Find<ButtonControlled>("Multi");
    // The nested multiple_params elements replace the param attribute: the list holds 6 and 7, and
    // 5 is not in it.
    ASSERT_EQ(multi->GetParameterControllerList().size(), 2u);
    EXPECT_EQ(multi->GetParamIdFromIndex(0), 6);
    EXPECT_EQ(multi->GetParamIdFromIndex(1), 7);
    EXPECT_EQ(multi->GetTooltipName(), "Shown");
    // The callback runs for the one element that has macro-param-id, and receives its title and
    // the macro id.
    EXPECT_THAT(macros, ElementsAre("Macro:m1"));
    EXPECT_TRUE(static_cast<bool>(Find<CircularButton>("Macro")->GetValueCallback()));
    // Macro is missing here because of param-tooltip="0".
    EXPECT_THAT(tooltips.names, ElementsAre("Multi"));
    // The manager is a local object, so the builder must let go of it before the object ends.
    builder->GetAttributes().mParamTooltipManager = nullptr;
    tooltipsForBuild = nullptr;

    // Without a macro-parameter callback the element cannot be bound.
    TearDown();
    // Gives a fresh builder with no macro callback set, and leaves the fixture ready for its own
    // final TearDown.
    SetUp();
    nrv::test::CapturedLogLines log("gui debug\n");
    EXPECT_FALSE(Build(R"(<buttoncontrolled title="M" x="0" y="0" w="20" h="20" param="5" macro-param-id="m"/>)"));
    // Calling the empty std::function throws; Build turns that into a false result and a log line
    // and lets nothing escape.
    EXPECT_EQ(log.Count("bad_function_call"), 1);
}
