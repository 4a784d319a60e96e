/*
 * Covers the message line with its banner and message window, the variant bound to parameters, and
 * the status bar with its progress bar. A MessageManager is placed in a SmartComponent, and
 * loading then attaches its banner and window to that parent, so the order of placing and loading
 * matters. The bound widgets read and write a shared parameter store: tests change a value there
 * and then call OnParameterChanged. Timer callbacks are called directly, so no test waits for real
 * time to pass.
 */
#include "app/core/Exception.h"
#include "tests/uilibrary/support/TestParameterControllers.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/widgets/MessageManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Velmora::JuceVelmoraLib;
using DeclarativeUI::SmartComponent;

namespace
{
class MessageManagerTest : public nrv::test::WidgetTest
{
protected:
    // A manager with a 16-pixel font at (10, 20, 100, 30), placed in `parent` and loaded.
    void Place(MessageManager& manager, SmartComponent& parent)
    {
        // Font and bounds are set before loading, as the line is sized relative to its parent from
        // these values. The parent must already have its size.
        manager.SetFont(juce::Font(16.0f));
        manager.setBounds(10, 20, 100, 30);
        parent.addAndMakeVisible(manager);
        manager.UpdateAfterChildrenLoading();
    }

    SmartComponent wide{"Wide"};
    SmartComponent narrow{"Narrow"};
    nrv::test::TestParameterStore store;
    // Built on the store, so the store has to be declared first.
    nrv::test::TestControllerGenerator generator{store};

    void SetUp() override
    {
        WidgetTest::SetUp();
        wide.setSize(800, 600);
        narrow.setSize(400, 300);
    }
};
} // namespace

// The font is kept as a share of the parent's width: 16 / 800 = 0.02. At a width of 1600 that
// gives 32 px, and the banner's bounds double on both axes although the height of the parent did
// not change.
TEST_F(MessageManagerTest, BannerTextFollowsTheParentsWidthAndKeepsItsPixelsWhenMoved)
{
    MessageManager manager("Msg");
    Place(manager, wide);
    EXPECT_FLOAT_EQ(manager.GetFontRatio(), 0.02f);
    EXPECT_EQ(manager.GetNotification().getName(), "Msg_Notif");
    EXPECT_EQ(manager.GetMessageWindow().getName(), "Msg_TopLevel");
    // The banner is a child of the parent rather than of the manager, so it has to be moved along
    // whenever the manager changes parents.
    EXPECT_EQ(manager.GetNotification().getParentComponent(), &wide);
    EXPECT_FALSE(manager.GetNotification().isVisible());

    manager.ShowNotification("Saved");
    EXPECT_TRUE(manager.GetNotification().isVisible());
    EXPECT_EQ(manager.GetNotification().GetText(), "Saved");
    EXPECT_EQ(manager.GetMessageWindow().GetText(), "Saved");
    EXPECT_FLOAT_EQ(manager.GetNotification().GetFont().getHeight(), 16.0f);
    EXPECT_EQ(manager.GetNotification().getBounds(), juce::Rectangle<int>(10, 20, 100, 30));

    // The parent grows: the banner and its text scale with it.
    wide.setSize(1600, 600);
    manager.ShowNotification("Saved");
    EXPECT_FLOAT_EQ(manager.GetNotification().GetFont().getHeight(), 32.0f);
    EXPECT_EQ(manager.GetNotification().getBounds(), juce::Rectangle<int>(20, 40, 200, 60));
    // Back to the original width, so the move below starts from 16 px text again.
    wide.setSize(800, 600);

    // Adding the manager to another parent recomputes the ratio, 16 / 400 = 0.04, so the text
    // stays 16 px high in the narrower parent.
    narrow.addAndMakeVisible(manager);
    EXPECT_FLOAT_EQ(manager.GetFontRatio(), 0.04f);
    EXPECT_EQ(manager.GetParentSmartComponent(), &narrow);
    EXPECT_EQ(manager.GetNotification().getParentComponent(), &narrow);
    manager.ShowNotification("Moved");
    EXPECT_FLOAT_EQ(manager.GetNotification().GetFont().getHeight(), 16.0f);

    // The timer is what hides the banner.
    manager.timerCallback();
    EXPECT_FALSE(manager.GetNotification().isVisible());
}

TEST_F(MessageManagerTest, MessageWindowIsAsWideAsTheTextButNeverWiderThanTheParent)
{
    MessageManager manager("Msg");
    Place(manager, narrow);
    manager.ShowMessageWindow("Hi");
    const int shortWidth = manager.GetMessageWindow().getWidth();
    EXPECT_GT(shortWidth, 40);
    EXPECT_LT(shortWidth, 400);
    // Font height plus a fixed 46 px.
    EXPECT_EQ(manager.GetMessageWindow().getHeight(), 16 + 46);
    EXPECT_TRUE(manager.GetMessageWindow().GetTransparentPanel().isVisible());

    // 200 wide letters at 16 px need more than the parent's 400, so the width is capped there and
    // the window starts at x = 0.
    manager.ShowMessageWindow(std::string(200, 'W'));
    EXPECT_EQ(manager.GetMessageWindow().getWidth(), 400);
    EXPECT_EQ(manager.GetMessageWindow().getX(), 0);
    EXPECT_FALSE(manager.GetNotification().isVisible());
}

TEST_F(MessageManagerTest, ABannerCancelsAPendingHideAndNothingShowsBeforePlacement)
{
    // Not placed in a parent yet, so both calls are dropped entirely: not even the text is stored
    // for later.
    MessageManager loose("Loose");
    loose.ShowNotification("early");
    loose.ShowMessageWindow("early");
    EXPECT_FALSE(loose.GetNotification().isVisible());
    EXPECT_EQ(loose.GetNotification().GetText(), "");
    EXPECT_EQ(loose.GetMessageWindow().getWidth(), 0);

    MessageManager manager("Msg");
    Place(manager, wide);
    // Stands for a hide that is still pending; ten seconds is long enough not to fire during the
    // test. Showing a banner must stop it, or the new text would vanish early.
    manager.startTimer(10000);
    manager.ShowNotification("again");
    EXPECT_FALSE(manager.isTimerRunning());
    EXPECT_TRUE(manager.GetNotification().isVisible());

    // The slots reach the same operations.
    DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(manager.GetSlot("show-msg-notif", entry));
    ASSERT_TRUE(manager.GetSlot("show-msg-window", entry));
}

TEST_F(MessageManagerTest, WithoutASmartParentLoadingFails)
{
    // A plain JUCE component is a valid parent for JUCE but not a SmartComponent, so the failure
    // comes at loading and not when the manager is added.
    juce::Component plain;
    plain.setSize(300, 300);
    MessageManager manager("Msg");
    plain.addAndMakeVisible(manager);
    try
    {
        manager.UpdateAfterChildrenLoading();
        FAIL() << "no exception";
    }
    catch (const Velmora::CException& e)
    {
        EXPECT_NE(std::string(e.what()).find("The parent component of toplevel Msg should be a smartcomponent"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(MessageManagerTest, LineForgetsAParentItLeavesOrThatIsDeletedFirst)
{
    // A view deletes its components before the builder deletes the line: the line must not reach
    // its old parent when it goes.
    MessageManager manager("Msg");
    {
        // The panel dies at the end of this block while the manager lives on, and the manager must
        // drop its pointer to it.
        SmartComponent panel("Panel");
        panel.setSize(300, 200);
        Place(manager, panel);
        ASSERT_EQ(manager.GetParentSmartComponent(), &panel);
    }
    EXPECT_EQ(manager.GetParentSmartComponent(), nullptr);
    EXPECT_EQ(manager.getParentComponent(), nullptr);

    // Taken out of a living parent, it takes its banner and window along.
    Place(manager, wide);
    wide.removeChildComponent(&manager);
    EXPECT_EQ(manager.GetParentSmartComponent(), nullptr);
    EXPECT_EQ(manager.GetNotification().getParentComponent(), nullptr);
    EXPECT_EQ(manager.GetMessageWindow().getParentComponent(), nullptr);
    EXPECT_EQ(wide.getIndexOfChildComponent(&manager.GetNotification()), -1);
}

TEST_F(MessageManagerTest, BoundVariantWritesTheHeldIdAndShowsNameAndValue)
{
    store[5].name = "Cutoff";
    store[5].displayId = 42;
    store[11].value = 0.5f;
    nrv::test::TestBoundView knob("Knob", &generator, {5});
    // Parameter 10 receives the id of the held control, and parameter 11 supplies the value shown
    // in the banner.
    MessageManagerControlled manager("Msg", &generator, {10, 11});
    Place(manager, wide);

    // Holding a source takes over its name and display id and starts a 20 ms timer, whose callback
    // writes the id, 42, to parameter 10.
    manager.SetMessageSource(&knob);
    EXPECT_EQ(manager.GetHeldName(), "Cutoff");
    EXPECT_EQ(manager.GetHeldId(), 42);
    EXPECT_TRUE(manager.isTimerRunning());
    EXPECT_EQ(manager.getTimerInterval(), 20);
    // Emptied so that the count below covers the timer callback alone.
    store.writes.clear();
    manager.timerCallback();
    EXPECT_FLOAT_EQ(store[10].value, 42.0f);
    ASSERT_EQ(store.writes.size(), 1u);
    EXPECT_NE(store.writes[0].find("quiet"), std::string::npos);

    // A change of the id parameter shows nothing. A change of 11 shows the held name with the
    // value as a percentage, 0.5 becoming 50 %. While a source is held, ordinary notifications are
    // ignored.
    manager.OnParameterChanged(10);
    EXPECT_EQ(manager.GetNotification().GetText(), "");
    manager.OnParameterChanged(11);
    EXPECT_EQ(manager.GetNotification().GetText(), "Cutoff : 50 %");
    manager.ShowNotification("ignored while held");
    EXPECT_EQ(manager.GetNotification().GetText(), "Cutoff : 50 %");

    // Releasing the source stops the timer, clears the text and lets ordinary notifications
    // through again.
    manager.SetMessageSource(nullptr);
    EXPECT_EQ(manager.GetHeldId(), -1);
    EXPECT_FALSE(manager.isTimerRunning());
    EXPECT_EQ(manager.GetNotification().GetText(), "");
    manager.ShowNotification("shown again");
    EXPECT_EQ(manager.GetNotification().GetText(), "shown again");

    // A controller that reports no id shows nothing of its parameter and writes no id.
    nrv::test::TestBoundView plain("Plain", &generator, {6});
    manager.SetMessageSource(&plain);
    EXPECT_EQ(manager.GetHeldId(), -1);
    store.writes.clear();
    manager.timerCallback();
    manager.OnParameterChanged(11);
    EXPECT_EQ(manager.GetNotification().GetText(), "shown again");
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(MessageManagerTest, StatusBarShowsRemovesAndReplacesItsProgressBar)
{
    StatusBar bar("Status", &generator, 3);
    bar.setSize(200, 20);
    auto set = [&](float value)
    {
        // The value goes into the store before the notification, because the bar takes its
        // progress from there.
        store[3].value = value;
        bar.OnParameterChanged(3);
    };
    EXPECT_EQ(bar.GetProgressBar(), nullptr);
    set(0.0f);
    juce::ProgressBar* first = bar.GetProgressBar();
    ASSERT_NE(first, nullptr);
    // One pixel is left free above, below and on the right: 200 x 20 becomes 199 x 18 at y = 1.
    EXPECT_EQ(first->getBounds(), juce::Rectangle<int>(0, 1, 199, 18));
    EXPECT_EQ(first->getParentComponent(), &bar);

    set(0.5f);
    // Intermediate values update the existing bar rather than creating another.
    EXPECT_EQ(bar.GetProgressBar(), first);
    EXPECT_DOUBLE_EQ(bar.GetProgress(), 0.5);
    EXPECT_EQ(bar.GetProgressText(), "50 %");

    set(1.0f);
    // A finished bar stays visible for one second; the timer callback removes it and stops the
    // timer.
    EXPECT_NE(bar.GetProgressBar(), nullptr);
    EXPECT_TRUE(bar.isTimerRunning());
    EXPECT_EQ(bar.getTimerInterval(), 1000);
    bar.timerCallback();
    EXPECT_EQ(bar.GetProgressBar(), nullptr);
    EXPECT_FALSE(bar.isTimerRunning());

    // A new start before the second has passed replaces the bar at once.
    set(0.0f);
    set(1.0f);
    set(0.0f);
    EXPECT_NE(bar.GetProgressBar(), nullptr);
    // The pending removal has to be cancelled, or it would take away the new bar a second later.
    // The single child shows that the old bar is gone.
    EXPECT_FALSE(bar.isTimerRunning());
    EXPECT_EQ(bar.getNumChildComponents(), 1);
}

TEST_F(MessageManagerTest, StatusBarElementBindsItsParameter)
{
    Parameters(R"(<param name="Progress" paramid="0" defaultvalnorm="0"/>)");
    std::vector<std::string> macros;
    // Set before the build, which calls it with the title of the element and its macro id and
    // gives the returned callback to the bar.
    builder->GetAttributes().mMacroParameterCallback = [&](const std::string& title, const std::string& macro)
    {
        macros.push_back(title + ":" + macro);
        return DeclarativeUI::SmartComponentAttributes::ValueCallback([](float) {});
    };
    // The tooltip name comes from the style, while the parameter and macro ids come from the
    // element.
    ASSERT_TRUE(BuildWithStyles(R"(<predefined-style title="Bar" param-tooltip-name="Loading"/>)",
                                R"(<statusbar title="Status" x="0" y="0" w="200" h="20" param="0"
        predefined-style="Bar" macro-param-id="m7"/>)"));
    auto* bar = Find<StatusBar>("Status");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetParamIdFromIndex(0), 0);
    EXPECT_EQ(bar->GetTooltipName(), "Loading");
    EXPECT_EQ(macros, std::vector<std::string>{"Status:m7"});
    EXPECT_TRUE(static_cast<bool>(bar->GetValueCallback()));
}
