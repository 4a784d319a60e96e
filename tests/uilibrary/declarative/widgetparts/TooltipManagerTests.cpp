/*
 * Checks how the parameter and text tooltip managers react to mouse events on their registered
 * components, and what reaches their display, which is either a shared message line or a separate
 * bubble. The fixtures declare parameters, build a view from markup and keep plain pointers into
 * what the builder made. Tests then send events through a component's own mouse methods, which
 * also exercises its registration, or call a manager directly to isolate one reaction. Refresh
 * ticks are made by calling timerCallback by hand, so no test has to wait for a timer.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/declarative/widgetparts/WidgetPartsTestSupport.h"
#include "tests/uilibrary/support/TestParameterControllers.h"
#include "uilibrary/declarative/widgetparts/TooltipManager.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/ButtonControlled.h"
#include "uilibrary/widgets/Combobox.h"
#include "uilibrary/widgets/MessageManager.h"
#include "uilibrary/widgets/Tooltip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Velmora::JuceVelmoraLib;
using DeclarativeUI::SmartComponent;
using nrv::test::MouseAt;

namespace
{
// A knob-like control on a continuous parameter, a switch on a three-item parameter, a combo box
// on the same items, and a plain label with a tooltip text.
const char* const kParameters = R"(<param name="Cutoff" paramid="0" defaultvalnorm="0.25"/>
    <param name="Wave" paramid="1" defaultvalnorm="0.5"><item text="Saw"/><item text="Square"/><item text="Sine"/></param>)";
// Wave has three items and a default of 0.5, which selects the middle one, so Switch and Named
// expect Square without a value being set. Switch, Named, Quiet and Box share that parameter, so
// their different results come from the control type and its attributes alone.
const char* const kControls = R"(
    <buttoncontrolled title="Knob" x="0" y="40" w="20" h="20" param="Cutoff"/>
    <buttoncontrolled title="Switch" x="30" y="40" w="20" h="20" param="Wave"/>
    <buttoncontrolled title="Named" x="60" y="40" w="20" h="20" param="Wave" param-tooltip-name="Shape"/>
    <buttoncontrolled title="Quiet" x="90" y="40" w="20" h="20" param="Wave" param-tooltip="0"/>
    <combobox title="Box" x="120" y="40" w="80" h="20" param="Wave"/>
    <label title="Hint" x="0" y="80" w="60" h="20" tooltip="Cutoff of the filter"/>)";

// std::to_string prints six decimals, so 0.25f becomes "0.250000 ms". The values used here (0.25,
// 0.5 and 0.75) are exact in a float, so rounding cannot upset the string comparison.
std::string ValueText(float value)
{
    return std::to_string(value) + " ms";
}

class ParamTooltipTest : public nrv::test::WidgetPartsTest
{
protected:
    // A failed ASSERT ends SetUp and makes GoogleTest skip the test body, which is why the tests
    // use line and tips without a null check. The parameters come before the view because the
    // controls refer to them by name.
    void SetUp() override
    {
        WidgetPartsTest::SetUp();
        Parameters(kParameters);
        ASSERT_TRUE(BuildView(nrv::test::kMessageLine, kControls));
        line = dynamic_cast<MessageManager*>(builder->FindComponent("Message Manager"));
        ASSERT_NE(line, nullptr);
        tips = ParamTips();
        ASSERT_NE(tips, nullptr);
    }

    // The name must exist in the built view, because the lookup result is dereferenced unchecked.
    // The event goes in through the component, so a manager sees it only if it is listening there.
    void Enter(const std::string& name)
    {
        SmartComponent* component = builder->FindComponent(name);
        component->mouseEnter(MouseAt(*component, 2, 2));
    }
    // Folds visibility and text into one string: "-" means the notification is hidden, whatever
    // text it may still hold.
    std::string Shown() { return line->GetNotification().isVisible() ? line->GetNotification().GetText() : "-"; }

    // Neither pointer owns its object. The builder owns the managers, so tips dangles as soon as a
    // new shared section is built.
    MessageManager* line = nullptr;
    ParamTooltipManager* tips = nullptr;
};
} // namespace

TEST_F(ParamTooltipTest, EnteringAViewShowsItsNameAndValueTextAndTheFlagDecides)
{
    struct Case
    {
        const char* component;
        // Held by value because ValueText rows are built from temporaries, which a const char*
        // would outlive.
        std::string shown;
    };
    const Case cases[] = {
        {"Knob", "Cutoff: " + ValueText(0.25f)},
        // A switch shows its current item; the tooltip name replaces the parameter's name.
        {"Switch", "Wave: Square"},
        {"Named", "Shape: Square"},
        // Not registered at all ("param-tooltip" 0), or registered with the flag off (a combo box).
        {"Quiet", "-"},
        {"Box", "-"},
    };
    for (const Case& c : cases)
    {
        // Clears the previous row's text. Without this, Quiet would still read "Shape: Square"
        // left over from Named instead of "-".
        tips->Hide(0);
        Enter(c.component);
        EXPECT_EQ(Shown(), c.shown) << c.component;
    }
    // Quiet and Box both read "-", so only the map can tell an unregistered component from a
    // registered one with its flag off.
    EXPECT_EQ(tips->GetRegisteredComponents().count(builder->FindComponent("Quiet")), 0u);
    EXPECT_EQ(tips->GetRegisteredComponents().count(builder->FindComponent("Box")), 1u);
    // The text manager of the same line shows "tooltip" texts.
    Enter("Hint");
    EXPECT_EQ(Shown(), "Cutoff of the filter");
}

TEST_F(ParamTooltipTest, ShownTextFollowsTheValueEvery50MsWhileTheMouseStays)
{
    Enter("Knob");
    EXPECT_TRUE(tips->isTimerRunning());
    EXPECT_EQ(tips->getTimerInterval(), 50);
    // The value changes while the mouse stays put, so the new text can only come from the tick
    // reading the parameter again, not from another enter event.
    BasicParametersDescriptors::GetInstance()->SetValue(0, 0.75f, true);
    tips->timerCallback();
    EXPECT_EQ(Shown(), "Cutoff: " + ValueText(0.75f));

    // Leaving hides the line at once and stops the refresh.
    SmartComponent* knob = builder->FindComponent("Knob");
    knob->mouseExit(MouseAt(*knob, 2, 2));
    EXPECT_EQ(Shown(), "-");
    EXPECT_FALSE(tips->isTimerRunning());
    EXPECT_EQ(tips->GetCurrentComponent(), nullptr);
}

TEST_F(ParamTooltipTest, DragStartsTheRefreshOnceAndTheTextManagerIgnoresIt)
{
    SmartComponent* knob = builder->FindComponent("Knob");
    SmartComponent* hint = builder->FindComponent("Hint");
    auto* text = TextTips();
    ASSERT_NE(text, nullptr);

    // Called on the manager without a preceding enter, so the drag alone must set the current
    // component and start the timer.
    tips->OnComponentDragged(knob, MouseAt(*knob, 2, 2));
    EXPECT_TRUE(tips->isTimerRunning());
    EXPECT_EQ(tips->GetCurrentComponent(), knob);
    // Nothing is shown before the first tick; a second drag while the timer runs changes nothing.
    EXPECT_EQ(Shown(), "-");
    // The running timer is what blocks this call: Knob stays current, so the tick below shows
    // Cutoff at 0.5 rather than Wave.
    tips->OnComponentDragged(builder->FindComponent("Switch"), MouseAt(*knob, 2, 2));
    EXPECT_EQ(tips->GetCurrentComponent(), knob);
    BasicParametersDescriptors::GetInstance()->SetValue(0, 0.5f, true);
    tips->timerCallback();
    EXPECT_EQ(Shown(), "Cutoff: " + ValueText(0.5f));

    text->OnComponentDragged(hint, MouseAt(*hint, 2, 2));
    EXPECT_FALSE(text->isTimerRunning());
    EXPECT_EQ(text->GetCurrentComponent(), nullptr);
}

TEST_F(ParamTooltipTest, ComboboxClickHidesAtOnceAndOtherClicksRefresh)
{
    SmartComponent* box = builder->FindComponent("Box");
    SmartComponent* knob = builder->FindComponent("Knob");
    Enter("Switch");
    ASSERT_EQ(Shown(), "Wave: Square");

    // The click lands on Box while Switch is the current component, so a combo box click hides the
    // display even when the tooltip belongs to another view.
    tips->onSmartComponentClicked(box, MouseAt(*box, 2, 2));
    EXPECT_FALSE(line->GetNotification().isVisible());
    // The whole line is hidden here, not just the notification inside it that Shown() looks at.
    EXPECT_FALSE(line->isVisible());
    EXPECT_FALSE(tips->isTimerRunning());
    EXPECT_EQ(tips->GetCurrentComponent(), nullptr);

    // Another bound view's click shows its text at once and keeps it refreshed.
    tips->onSmartComponentClicked(knob, MouseAt(*knob, 2, 2));
    EXPECT_EQ(Shown(), "Cutoff: " + ValueText(0.25f));
    EXPECT_EQ(tips->GetCurrentComponent(), knob);
    EXPECT_TRUE(tips->isTimerRunning());

    // A text tooltip goes on any click.
    SmartComponent* hint = builder->FindComponent("Hint");
    TextTips()->OnComponentMouseEnter(hint, MouseAt(*hint, 2, 2));
    ASSERT_EQ(Shown(), "Cutoff of the filter");
    TextTips()->onSmartComponentClicked(hint, MouseAt(*hint, 2, 2));
    EXPECT_EQ(Shown(), "-");
    EXPECT_EQ(TextTips()->GetCurrentComponent(), nullptr);
}

TEST_F(ParamTooltipTest, SecondRegistrationLogsOnceAndKeepsOneEntry)
{
    nrv::test::CapturedLogLines log("gui error\n");
    SmartComponent* knob = builder->FindComponent("Knob");
    const std::size_t before = tips->GetRegisteredComponents().size();
    // Knob was already registered when the view was built, so this is the duplicate call. It must
    // leave the existing entry working, which the enter below confirms.
    tips->AddComponent(knob);
    EXPECT_EQ(log.Count("Component already recorded in tooltip manager Knob"), 1);
    EXPECT_EQ(tips->GetRegisteredComponents().size(), before);
    Enter("Knob");
    EXPECT_EQ(Shown(), "Cutoff: " + ValueText(0.25f));
}

TEST_F(ParamTooltipTest, DeletedComponentIsForgottenAndTheDisplayHidden)
{
    Enter("Knob");
    ASSERT_NE(Shown(), "-");
    std::unique_ptr<SmartComponent> knob(root->RemoveChildComponent("Knob"));
    ASSERT_NE(knob, nullptr);
    // Kept only as a key for the map lookup; it must not be dereferenced once the component is
    // destroyed.
    SmartComponent* gone = knob.get();
    knob.reset();
    EXPECT_EQ(tips->GetRegisteredComponents().count(gone), 0u);
    EXPECT_EQ(Shown(), "-");
    EXPECT_FALSE(tips->isTimerRunning());
    EXPECT_EQ(tips->GetCurrentComponent(), nullptr);
}

TEST_F(ParamTooltipTest, DisabledManagerShowsNothingUntilEnabledAgain)
{
    tips->SetEnabled(false);
    Enter("Knob");
    EXPECT_EQ(Shown(), "-");
    // No second enter is sent. One tick after enabling is enough to show the text, so the manager
    // keeps track of the hovered component even while disabled.
    tips->SetEnabled(true);
    tips->timerCallback();
    EXPECT_EQ(Shown(), "Cutoff: " + ValueText(0.25f));
}

TEST_F(ParamTooltipTest, CurrentComponentMissingFromTheMapOnlyLogs)
{
    nrv::test::CapturedLogLines log("gui error\n");
    SmartComponent stranger("Stranger");
    // The stranger was never passed to AddComponent, so the lookup fails and is logged, yet the
    // refresh timer still starts.
    tips->OnComponentDoubleClicked(&stranger, MouseAt(stranger, 1, 1));
    EXPECT_EQ(log.Count("Component Stranger not found in map, should never happened"), 1);
    EXPECT_TRUE(tips->isTimerRunning());
    // Hides while stranger is still alive: the timer has just been seen running, and this local
    // component dies when the test ends.
    tips->Hide(0);
}

TEST_F(ParamTooltipTest, ManagerDeletedBeforeItsComponentsLeavesThemUntouched)
{
    // The builder owns the managers; a new shared section replaces them while the components stay.
    SmartComponent* knob = builder->FindComponent("Knob");
    builder->BuildSharedComponentsNode(nullptr);
    EXPECT_EQ(builder->GetParamTooltipManager(), nullptr);
    // The components no longer reach the deleted managers (ASan would report it).
    knob->mouseEnter(MouseAt(*knob, 2, 2));
    knob->mouseExit(MouseAt(*knob, 2, 2));
    // Destroys the components after their managers, the reverse of the deletion order tested with
    // a single component above.
    root.reset();
}

namespace
{
// Runs the same controls against a message line that is itself bound to parameters, reusing the
// base fixture's helpers.
class BoundLineTest : public ParamTooltipTest
{
protected:
    void SetUp() override
    {
        // Skips ParamTooltipTest::SetUp on purpose, since that would build the view with the plain
        // message line.
        WidgetPartsTest::SetUp();
        Parameters(std::string(kParameters) + R"(<param name="Shown" paramid="2"/><param name="Held" paramid="3"/>)");
        ASSERT_TRUE(BuildView(R"(<messagemanager x="0" y="0" w="400" h="20">
            <multiple_params param="Shown"/><multiple_params param="Held"/></messagemanager>)",
                              kControls));
        bound = dynamic_cast<MessageManagerControlled*>(builder->FindComponent("Message Manager"));
        ASSERT_NE(bound, nullptr);
        // The inherited Shown() reads through line, so it has to point at the bound line as well.
        line = bound;
        tips = ParamTips();
        ASSERT_NE(tips, nullptr);
    }
    MessageManagerControlled* bound = nullptr;
};
} // namespace

TEST_F(BoundLineTest, EnterBindsTheLineToAViewWithItsFlagOnAndExitUnbindsIt)
{
    Enter("Switch");
    EXPECT_EQ(tips->GetCurrentComponent(), builder->FindComponent("Switch"));
    // The bound line follows the held parameter on its own timer; the manager runs none.
    EXPECT_EQ(bound->GetHeldName(), "Wave");
    EXPECT_TRUE(bound->isTimerRunning());
    EXPECT_FALSE(tips->isTimerRunning());

    // Leaving another component than the current one changes nothing.
    SmartComponent* knob = builder->FindComponent("Knob");
    // Switch is current, so an exit reported for Knob must not unbind the line.
    tips->OnComponentMouseExit(knob, MouseAt(*knob, 2, 2));
    EXPECT_TRUE(bound->isTimerRunning());

    SmartComponent* sw = builder->FindComponent("Switch");
    sw->mouseExit(MouseAt(*sw, 2, 2));
    EXPECT_FALSE(bound->isTimerRunning());
    EXPECT_EQ(tips->GetCurrentComponent(), nullptr);

    // A combo box (its flag off) does not bind the line.
    Enter("Box");
    // Switch was left first, so a running timer here could only have been started by Box.
    EXPECT_FALSE(bound->isTimerRunning());
    EXPECT_EQ(tips->GetCurrentComponent(), nullptr);
}

namespace
{
// Here the text manager's display is a Tooltip bubble of its own instead of the message line.
class TextTooltipTest : public nrv::test::WidgetPartsTest
{
protected:
    void SetUp() override
    {
        WidgetPartsTest::SetUp();
        ASSERT_TRUE(BuildView("<text_tooltip/>", R"(
            <label title="Hint" x="0" y="80" w="60" h="20" tooltip="Cutoff"/>
            <label title="Silent" x="100" y="80" w="60" h="20"/>)"));
        tips = TextTips();
        ASSERT_NE(tips, nullptr);
        bubble = dynamic_cast<Tooltip*>(tips->GetDisplay());
        ASSERT_NE(bubble, nullptr);
        hint = builder->FindComponent("Hint");
    }
    TextTooltipManager* tips = nullptr;
    Tooltip* bubble = nullptr;
    SmartComponent* hint = nullptr;
};
} // namespace

TEST_F(TextTooltipTest, OnlyComponentsWithATextAreRegisteredAndEnteringShowsTheBubble)
{
    // Two labels are built, but Silent has no tooltip attribute, so only Hint is counted.
    EXPECT_EQ(tips->GetRegisteredComponents().size(), 1u);
    EXPECT_EQ(tips->GetRegisteredComponents().count(hint), 1u);
    EXPECT_EQ(tips->GetListenerName(), "Tooltip_Listener");
    EXPECT_FALSE(bubble->isVisible());

    hint->mouseEnter(MouseAt(*hint, 2, 2));
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_TRUE(bubble->isOnDesktop());
    EXPECT_GT(bubble->GetLayout().getWidth(), 0.0f);
    EXPECT_TRUE(tips->isTimerRunning());
}

TEST_F(TextTooltipTest, LeavingSetsTheBubblesDeadline50MsAheadOnItsOwn77MsTimer)
{
    hint->mouseEnter(MouseAt(*hint, 2, 2));
    // The clock is read on both sides of the exit because the exact moment inside is unknown. With
    // readings of 1000 and 1003, the deadline must lie between 1050 and 1053.
    const juce::uint32 before = juce::Time::getMillisecondCounter();
    hint->mouseExit(MouseAt(*hint, 2, 2));
    const juce::uint32 after = juce::Time::getMillisecondCounter();
    EXPECT_GE(bubble->GetHideDeadline(), before + 50);
    EXPECT_LE(bubble->GetHideDeadline(), after + 50);
    EXPECT_TRUE(bubble->isTimerRunning());
    EXPECT_EQ(bubble->getTimerInterval(), Tooltip::kTimerInterval);
    // The manager lets go at once and stops its own timer, leaving the delayed hide to the bubble.
    EXPECT_FALSE(tips->isTimerRunning());
    EXPECT_EQ(tips->GetCurrentComponent(), nullptr);

    // A click hides too; a hide with no delay leaves no deadline.
    hint->mouseEnter(MouseAt(*hint, 2, 2));
    tips->onSmartComponentClicked(hint, MouseAt(*hint, 2, 2));
    EXPECT_NE(bubble->GetHideDeadline(), 0u);
    tips->Hide(0);
    // Zero is the value that means no hide is pending.
    EXPECT_EQ(bubble->GetHideDeadline(), 0u);
}

TEST_F(TextTooltipTest, ComponentOutlivingItsManagerIsLeftAlone)
{
    // The manager (and its bubble) go first; the component then reaches no freed listener.
    builder->BuildSharedComponentsNode(nullptr);
    EXPECT_EQ(builder->GetTextTooltipManager(), nullptr);
    hint->mouseEnter(MouseAt(*hint, 2, 2));
    hint->mouseExit(MouseAt(*hint, 2, 2));
    // The component is detached and destroyed last, so its destructor also runs with the manager
    // already gone.
    std::unique_ptr<SmartComponent> owned(root->RemoveChildComponent("Hint"));
    owned.reset();
}

TEST_F(TextTooltipTest, ABubbleShowsNoParameterTooltips)
{
    // Locals are destroyed in reverse order, so the view goes before the generator and store it
    // was built on.
    nrv::test::TestParameterStore store;
    nrv::test::TestControllerGenerator generator(store);
    nrv::test::TestBoundView knob("Knob", &generator, {3});
    root->addAndMakeVisible(knob);
    {
        // The inner scope ends this manager while knob still exists. It borrows the bubble that
        // the text manager already uses as its display.
        ParamTooltipManager parameters(bubble);
        parameters.AddComponent(&knob);
        knob.mouseEnter(MouseAt(knob, 2, 2));
        // Proves that the enter event arrived, so the hidden bubble below is a choice of the
        // display and not a missed event.
        EXPECT_EQ(parameters.GetCurrentComponent(), &knob);
        EXPECT_FALSE(bubble->isVisible());
    }
    // The manager went first: the view reaches nothing when it goes.
    root->removeChildComponent(&knob);
}
