/*
 * Checks a tooltip bubble's placement and size beside a target on a real desktop window, and the
 * way it goes away. Hide sets a deadline, a timer tick past that deadline stops the timer and
 * starts a fade, and a press on the bubble clears the deadline. The tests call the mouse and timer
 * handlers directly, so they do not depend on a running message loop.
 */
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/widgets/Tooltip.h"

#include <gtest/gtest.h>

#include <string>

using namespace Velmora::JuceVelmoraLib;

namespace
{
class TooltipTest : public nrv::test::WidgetTest
{
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        window.setBounds(100, 100, 400, 300);
        // On the desktop, so that the target has real screen bounds to compare the bubble with.
        window.addToDesktop(0);
        window.setVisible(true);
        target.setBounds(150, 120, 60, 30);
        window.addAndMakeVisible(target);
    }

    juce::Component window;
    juce::Component target;
};
} // namespace

TEST_F(TooltipTest, ShowsBesideTheTargetInAFourteenPixelLayoutWithinTwoHundredFiftySixPixels)
{
    Tooltip bubble;
    EXPECT_TRUE(bubble.isAlwaysOnTop());
    EXPECT_EQ(bubble.getComponentEffect(), nullptr);
    EXPECT_FALSE(bubble.isVisible());

    bubble.Show(&target, "Cutoff");
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_TRUE(bubble.isOnDesktop());
    EXPECT_FLOAT_EQ(bubble.getAlpha(), 1.0f);
    // An assertion, because the next line reads the first line of the layout.
    ASSERT_EQ(bubble.GetLayout().getNumLines(), 1);
    EXPECT_FLOAT_EQ(bubble.GetLayout().getLine(0).runs[0]->font.getHeight(), 14.0f);
    int width = 0, height = 0;
    bubble.getContentSize(width, height);
    EXPECT_EQ(width, static_cast<int>(bubble.GetLayout().getWidth()) + 16);
    EXPECT_EQ(height, static_cast<int>(bubble.GetLayout().getHeight()) + 16);
    // Next to the target: touching or overlapping its screen area grown by the arrow's room.
    EXPECT_TRUE(bubble.getScreenBounds().intersects(target.getScreenBounds().expanded(30)));

    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "word ";
    bubble.Show(&target, longText);
    EXPECT_GT(bubble.GetLayout().getNumLines(), 1);
    EXPECT_LE(bubble.GetLayout().getWidth(), 256.0f);
}

TEST_F(TooltipTest, HideSetsADeadlineThatAClickOnTheBubbleCancels)
{
    Tooltip bubble;
    bubble.Show(&target, "Cutoff");

    const juce::uint32 before = juce::Time::getMillisecondCounter();
    bubble.Hide(50);
    const juce::uint32 after = juce::Time::getMillisecondCounter();
    // The clock may advance during Hide, so the deadline is checked against readings taken before
    // and after the call.
    EXPECT_GE(bubble.GetHideDeadline(), before + 50);
    EXPECT_LE(bubble.GetHideDeadline(), after + 50);
    EXPECT_TRUE(bubble.isTimerRunning());
    EXPECT_EQ(bubble.getTimerInterval(), 77);

    bubble.mouseDown(nrv::test::MouseAt(bubble, 2, 2));
    EXPECT_EQ(bubble.GetHideDeadline(), 0u);
    // A tick without a deadline keeps the bubble.
    bubble.timerCallback();
    EXPECT_TRUE(bubble.isTimerRunning());
    EXPECT_TRUE(bubble.isVisible());

    // A delay of 0 sets no deadline.
    bubble.Hide(0);
    EXPECT_EQ(bubble.GetHideDeadline(), 0u);

    // A tick past the deadline stops the timer and starts the fade.
    bubble.Hide(1);
    // Waits until the clock is strictly past the deadline, so the tick below cannot come too
    // early.
    while (juce::Time::getMillisecondCounter() <= bubble.GetHideDeadline())
        juce::Thread::sleep(1);
    bubble.timerCallback();
    EXPECT_FALSE(bubble.isTimerRunning());
    EXPECT_TRUE(juce::Desktop::getInstance().getAnimator().isAnimating(&bubble));
    // The animator is shared by the whole process, so the fade is cancelled before the bubble goes
    // out of scope.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
}
