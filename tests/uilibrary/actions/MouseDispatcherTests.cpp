/*
 * Checks that mouse events landing on one mask component are passed on to the targets that asked
 * for the button in use. Probe components note what they receive in one shared call list, and the
 * tests call the mask's mouse handlers directly, then compare the list without the mask's own
 * entries. The list is cleared right before the events under test, so it holds nothing from the
 * build or an earlier case.
 */
#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "uilibrary/actions/MouseDispatcher.h"

namespace nrv::test
{
namespace
{
using Velmora::JuceVelmoraLib::MouseDispatcher;

const juce::ModifierKeys kLeft = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys kRight = juce::ModifierKeys::rightButtonModifier;
const juce::ModifierKeys kBoth(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier);

std::string Target(const std::string& title, const std::string& eventType)
{
    return "<smartcomponent title=\"" + title + "\" event_type=\"" + eventType + "\"/>";
}

std::string Dispatcher(const std::string& targets, const std::string& mask = "Mask")
{
    return "<mouse_dispatcher title=\"MD\" mask-name=\"" + mask + "\">" + targets + "</mouse_dispatcher>";
}

class MouseDispatcherTest : public ActionTest
{
protected:
    // Targets R (right button), L1 and L2 (left button), and the mask over them, declared last.
    bool BuildDispatcher(const std::string& targets = Target("L1", "left") + Target("R", "right_click") +
                                                      Target("L2", "Right_click"))
    {
        // L2 asks for "Right_click" and is still served by the left button, as the match with
        // "right_click" is case-sensitive. The targets are listed in another order than the
        // probes.
        return Build(Probe("R") + Probe("L1") + Probe("L2") + Probe("Mask"), Dispatcher(targets));
    }
    SlotProbe& Mask() { return *FindProbe("Mask"); }
    void Click(juce::ModifierKeys buttons)
    {
        Mask().mouseDown(MouseOn(Mask(), buttons));
        Mask().mouseUp(MouseOn(Mask(), buttons));
    }
    // The targets' calls, without the mask's own.
    std::vector<std::string> TargetCalls()
    {
        std::vector<std::string> calls;
        for (const std::string& call : Calls())
            if (call.rfind("Mask.", 0) != 0)
                calls.push_back(call);
        return calls;
    }
};

TEST_F(MouseDispatcherTest, EachButtonReachesItsOwnTargets)
{
    ASSERT_TRUE(BuildDispatcher());
    struct Case
    {
        const char* what;
        juce::ModifierKeys buttons;
        std::vector<std::string> calls;
    };
    // With both buttons down the right target comes before the left ones, though L1 is declared
    // before R; within one button the declared order holds.
    const std::vector<Case> cases = {
        {"right", kRight, {"R.down", "R.up"}},
        {"left", kLeft, {"L1.down", "L2.down", "L1.up", "L2.up"}},
        {"both", kBoth, {"R.down", "L1.down", "L2.down", "R.up", "L1.up", "L2.up"}},
    };
    for (const Case& c : cases)
    {
        Calls().clear();
        Click(c.buttons);
        EXPECT_EQ(TargetCalls(), c.calls) << c.what;
    }
}

TEST_F(MouseDispatcherTest, EachDragFrontsTheTargetThenTheMask)
{
    ASSERT_TRUE(BuildDispatcher());
    Calls().clear();
    for (int i = 0; i < 2; ++i)
    {
        Mask().mouseDrag(MouseOn(Mask(), kLeft));
        // In JUCE the last child is the topmost one. The mask must return there after each drag to
        // stay above the targets, and the second round shows that the targets are fronted anew.
        EXPECT_EQ(Mask().getParentComponent()->getChildren().getLast(), &Mask());
    }
    EXPECT_EQ(TargetCalls(), (std::vector<std::string>{"L1.drag in front", "L2.drag in front", "L1.drag in front",
                                                       "L2.drag in front"}));
}

TEST_F(MouseDispatcherTest, ADisabledMaskForwardsNothing)
{
    ASSERT_TRUE(BuildDispatcher());
    Mask().setEnabled(false);
    Calls().clear();
    Click(kBoth);
    Mask().mouseDrag(MouseOn(Mask(), kBoth));
    EXPECT_TRUE(TargetCalls().empty());
}

TEST_F(MouseDispatcherTest, CreationErrorsEndTheBuildAndLeaveTheMaskUnwatched)
{
    struct Case
    {
        std::string dispatcher;
        std::string message;
    };
    // In the first and last case a valid L1 target comes before the bad one, so the failure
    // follows a good target. MASK_NAME is a constant for "Mask" in the view, yet the attribute is
    // taken literally and the name is not resolved.
    const std::vector<Case> cases = {
        {Dispatcher(Target("L1", "left") + "<target title=\"L2\" event_type=\"left\"/>"),
         "[MOUSE DISPATCHER] Unknown node target"},
        {Dispatcher(Target("L1", "left"), "MASK_NAME"), "Maskcomponent MASK_NAME not found for MouseDispatcher MD"},
        {"<mouse_dispatcher title=\"MD\"/>", "Attribute (mask-name) required not defined"},
        {Dispatcher("<smartcomponent title=\"L1\"/>"), "Attribute (event_type) required not defined"},
        {Dispatcher("<smartcomponent event_type=\"left\"/>"), "Attribute (title) required not defined"},
        {Dispatcher(Target("L1", "left") + Target("Gone", "left")),
         "The MouseDispatcher target component Gone has not been found."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        SetUp();
        ExpectBuildError(BuildView("<rootnode><constants><string name=\"MASK_NAME\" value=\"Mask\"/></constants>"
                                   "<components x=\"0\" y=\"0\">" +
                                   Probe("L1") + Probe("L2") + Probe("Mask") + "</components><actions>" + c.dispatcher +
                                   "</actions></rootnode>"),
                         c.message);
        // A listener left behind by the failed action would be called here after its deletion.
        Calls().clear();
        Click(kLeft);
        EXPECT_TRUE(TargetCalls().empty());
        TearDown();
    }
}

TEST_F(MouseDispatcherTest, DestroyedTargetsAreSkippedAndADestroyedMaskLeavesItInert)
{
    ASSERT_TRUE(BuildDispatcher());
    // RemoveChildComponent returns the component and leaves its deletion to the test. Nothing else
    // here tells the dispatcher that L1 is gone.
    delete root->RemoveChildComponent("L1");
    Calls().clear();
    Click(kLeft);
    EXPECT_EQ(TargetCalls(), (std::vector<std::string>{"L2.down", "L2.up"}));

    delete root->RemoveChildComponent("Mask");
    auto* dispatcher = FindAction<MouseDispatcher>("MD");
    ASSERT_NE(dispatcher, nullptr);
    // The list is empty although R and L2 still exist: without the mask the dispatcher lets go of
    // them too.
    EXPECT_TRUE(dispatcher->GetTargets().empty());
    // The builder deletes the action at the end of the test without reaching the mask.
}
} // namespace
} // namespace nrv::test
