/*
 * Checks when work handed to BusyState runs, and how long the menu made by the Commands factory
 * lives. Work runs at once while no Scope is open; otherwise it waits for the last one to close
 * and then for the message loop. The tests therefore drain the loop before they look at the
 * results.
 */
#include "app/core/Commands.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

namespace nrv
{
namespace
{
void DrainMessages()
{
    ASSERT_TRUE(nrv::test::DeliverPosted());
}

TEST(BusyState, DefersWorkUntilTheLastNestedTransferEnds)
{
    std::vector<int> ran;
    BusyState::RunWhenIdle([&] { ran.push_back(0); });
    EXPECT_EQ(ran, std::vector<int>{0});
    {
        BusyState::Scope outer;
        {
            BusyState::Scope inner;
            BusyState::RunWhenIdle([&] { ran.push_back(1); });
        }
        EXPECT_TRUE(BusyState::IsBusy());
        BusyState::RunWhenIdle([&] { ran.push_back(2); });
        // The inner scope has ended but the outer is still open, so nothing may run yet.
        DrainMessages();
        EXPECT_EQ(ran.size(), 1u);
    }
    EXPECT_FALSE(BusyState::IsBusy());
    DrainMessages();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

// Work posted as one transfer ends waits again when another has begun before it runs (as the
// question about unsaved edits, opened by work posted before it, does).
TEST(BusyState, WorkPostedAtATransfersEndWaitsForOneBegunBeforeItRuns)
{
    std::vector<int> ran;
    {
        BusyState::Scope first;
        BusyState::RunWhenIdle([&] { ran.push_back(1); });
    }
    {
        BusyState::Scope second;
        // Delivers the work posted when the first scope ended; finding the second one open, it
        // must wait again.
        DrainMessages();
        EXPECT_TRUE(ran.empty());
    }
    DrainMessages();
    EXPECT_EQ(ran, std::vector<int>{1});
}

TEST(Commands, MenuComesFromTheFactoryOnceAndIsDeletedWithTheManager)
{
    int made = 0;
    Commands::SetMenuFactory([&](Commands&) {
        ++made;
        struct EmptyMenu : juce::MenuBarModel
        {
            juce::StringArray getMenuBarNames() override { return {}; }
            juce::PopupMenu getMenuForIndex(int, const juce::String&) override { return {}; }
            void menuItemSelected(int, int) override {}
        };
        return std::unique_ptr<juce::MenuBarModel>(new EmptyMenu());
    });
    auto* menu = Commands::GetInstance()->GetMenu();
    EXPECT_NE(menu, nullptr);
    EXPECT_EQ(Commands::GetInstance()->GetMenu(), menu);
    EXPECT_EQ(made, 1);
    Commands::DeleteInstance();
    EXPECT_EQ(Commands::GetExistingInstance(), nullptr);
    // The factory refers to the local `made`, so it is removed before that goes away.
    Commands::SetMenuFactory(nullptr);
}
} // namespace
} // namespace nrv
