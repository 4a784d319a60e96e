/*
 * Builds small views from XML text and checks how tabbed groups show, hide, slide and resize their
 * pages. A test joins the text of buttons, pages and one group, passes it to Build, finds the
 * resulting objects by title, then drives them with button presses, slot calls or parameter
 * changes and compares visibility, toggles, signals, log lines or parameter writes. The fixture's
 * root, builder and store are shared by its helpers; a test that builds again calls Rebuild first,
 * which replaces root and builder but leaves the store as it was. The last test needs no builder
 * and creates group and pages directly, because the order of destruction is what it checks.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/widgets/InputWidgetTestSupport.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/TabbedGroup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <typeinfo>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::CallSlot;
using nrv::test::Click;
using nrv::test::Record;
using testing::ElementsAre;

namespace
{
// Buttons B0.. and pages P0.. (page i is 100 - 10 i wide and 50 - 5 i high).
std::string Pages(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        const std::string n = std::to_string(i);
        // Buttons sit side by side, 30 apart, so B2 starts at x = 60 and none overlaps another.
        text += R"(<button title="B)" + n + R"(" x=")" + std::to_string(i * 30) + R"(" y="0" w="30" h="20"/>)";
        // Every page has its own size, which lets the resizing test tell from the base's bounds
        // which page was fitted: P0 is 100 by 50, P1 is 90 by 45. Sizes stay positive up to ten
        // pages; P10 would be 0 by 0.
        text += R"(<smartcomponent title="P)" + n + R"(" x="0" y="30" w=")" + std::to_string(100 - 10 * i) +
                R"(" h=")" + std::to_string(50 - 5 * i) + R"("/>)";
    }
    return text;
}

// Pairs page i with button i. Without controls the pages have no button of their own, a form these
// tests use just for groups bound to a parameter.
std::string Controllers(int count, bool withControl = true)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string("<controller ") + (withControl ? "control=\"B" + std::to_string(i) + "\" " : "") +
                "component=\"P" + std::to_string(i) + "\"/>";
    return text;
}

// The title is fixed to G, the name under which the tests look the group up. Inside the fixture
// the member Group() hides this function, so tests have to write ::Group to reach it.
std::string Group(const std::string& kind, const std::string& attributes, const std::string& children)
{
    return "<" + kind + " title=\"G\" " + attributes + ">" + children + "</" + kind + ">";
}

class TabbedGroupTest : public nrv::test::InputWidgetTest
{
protected:
    // The root has to exist before the builder, which is given a raw pointer to it. Pointers found
    // through the previous builder must not be used after this call. Parameter items, values and
    // recorded writes stay in the store, so a test resets those it depends on.
    void Rebuild()
    {
        root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
        root->setSize(400, 300);
        builder = std::make_unique<nrv::test::WidgetTestBuilder>(root.get(), store);
    }
    // Visibility of P0 up to P(count - 1), in page order. The lookup result is dereferenced at
    // once, so count must not exceed the number of pages built.
    std::vector<bool> Shown(int count)
    {
        std::vector<bool> shown;
        for (int i = 0; i < count; ++i)
            shown.push_back(builder->FindComponent("P" + std::to_string(i))->isVisible());
        return shown;
    }
    std::vector<bool> Toggles(int count)
    {
        std::vector<bool> on;
        for (int i = 0; i < count; ++i)
            on.push_back(Find<Button>("B" + std::to_string(i))->GetToggleState());
        return on;
    }
    // Calls the mouse handlers directly, down before up, so a full click happens without a window
    // or real input.
    void Press(const std::string& name)
    {
        auto* button = Find<Button>(name);
        button->mouseDown(Click(*button));
        button->mouseUp(Click(*button));
    }
    TabbedGroup* Group() { return FindAction<TabbedGroup>("G"); }
};

TEST_F(TabbedGroupTest, ClickSelectsItsPage)
{
    ASSERT_TRUE(Build(Pages(3), ::Group("tabbed_group", "", Controllers(3))));
    TabbedGroup* group = Group();
    ASSERT_NE(group, nullptr);
    // With no default element the group starts on page 0, and the button's toggle agrees with the
    // page.
    EXPECT_THAT(Shown(3), ElementsAre(true, false, false));
    EXPECT_THAT(Toggles(3), ElementsAre(true, false, false));
    std::vector<std::string> signals;
    // Recording starts after Build, so the signals of the initial selection are not in the list.
    Record<int>(*group, "SwitchVisible", signals);
    Record<int>(*group, "ChangeFinishedForComponent", signals);

    Press("B1");
    EXPECT_THAT(Shown(3), ElementsAre(false, true, false));
    EXPECT_THAT(Toggles(3), ElementsAre(false, true, false));
    EXPECT_THAT(signals, ElementsAre("SwitchVisible 1", "ChangeFinishedForComponent 1"));

    CallSlot(*group, "SetActivePage_2");
    EXPECT_THAT(Shown(3), ElementsAre(false, false, true));
    // Hiding the active page selects no replacement: all three pages end up hidden.
    CallSlot(*group, "HidePage_2");
    EXPECT_THAT(Shown(3), ElementsAre(false, false, false));
    CallSlot(*group, "AllVisible");
    EXPECT_THAT(Shown(3), ElementsAre(true, true, true));
}

TEST_F(TabbedGroupTest, SinglePageWithItsOffPage)
{
    const std::string view = Pages(1) + R"(<smartcomponent title="Off" x="0" y="0" w="10" h="10"/>)";
    const std::string single = R"(<controller control="B0" component="P0" component_off="Off"/>)";
    ASSERT_TRUE(Build(view, ::Group("tabbed_group", "", single)));
    TabbedGroup* group = Group();
    std::vector<std::string> signals;
    nrv::test::RecordVoid(*group, "ChangeFinished", signals);
    DeclarativeUI::SmartComponent* off = builder->FindComponent("Off");

    // With one controller that has an off page, the slot's number is a state and not a page index:
    // 0 shows Off and releases the button, 1 shows P0. Both changes emit ChangeFinished.
    CallSlot(*group, "SetActivePage_0");
    EXPECT_TRUE(off->isVisible());
    EXPECT_FALSE(builder->FindComponent("P0")->isVisible());
    EXPECT_FALSE(Find<Button>("B0")->GetToggleState());
    CallSlot(*group, "SetActivePage_1");
    EXPECT_FALSE(off->isVisible());
    EXPECT_TRUE(builder->FindComponent("P0")->isVisible());
    EXPECT_THAT(signals, ElementsAre("ChangeFinished", "ChangeFinished"));

    // Page 1 is outside its one page: only logged.
    {
        nrv::test::CapturedLogLines log("gui warning\n");
        CallSlot(*group, "HidePage_1");
        // The count depends on the exact text, so the spelling here has to match the logged
        // message letter by letter.
        EXPECT_EQ(log.Count("Inavlid index for TabbedGroup::HidePage "), 1);
        EXPECT_TRUE(builder->FindComponent("P0")->isVisible());
    }

    Rebuild();
    nrv::test::CapturedLogLines log("gui warning\n");
    // Pages(2) begins with the same text as Pages(1), so cutting off that length leaves just B1
    // and P1. They are added to the view without defining B0 and P0 twice.
    EXPECT_FALSE(Build(view + Pages(2).substr(Pages(1).size()),
                       ::Group("tabbed_group", "", single + R"(<controller control="B1" component="P1"/>)")));
    EXPECT_EQ(log.Count("Cannot add another connection when using a tabbed group controlled by one toggle for "
                        "component G"),
              1);
}

TEST_F(TabbedGroupTest, BuildChoosesTheClassAndTheStartPage)
{
    // Three items match the three controllers used in every row below.
    store[1].items = {"a", "b", "c"};
    const std::string bound = R"(<default param="1"/>)";
    const struct
    {
        const char* kind;
        std::string children;
        // A reference, since type_info objects cannot be copied; those named by typeid live until
        // the program ends.
        const std::type_info& type;
    } classes[] = {
        {"tabbed_group", Controllers(3), typeid(TabbedGroup)},
        {"tabbed_group", bound + Controllers(3), typeid(TabbedGroupControlled)},
        {"resizable_tabbed_group", Controllers(3), typeid(ResizableTabbedGroup)},
        {"resizable_tabbed_group", bound + Controllers(3), typeid(ResizableTabbedGroupControlled)},
        {"sliding_tabbed_group", R"(<default idx="0"/>)" + Controllers(3), typeid(TabbedGroup)},
        {"sliding_tabbed_group", bound + Controllers(3, false), typeid(SlidingTabbedGroupControlled)},
        {"tabbed_group", bound + Controllers(3, false), typeid(TabbedGroupControlled)},
    };
    for (const auto& c : classes)
    {
        Rebuild();
        ASSERT_TRUE(Build(Pages(3), ::Group(c.kind, "", c.children))) << c.kind << " " << c.children;
        // Has to stop the test on null, because the next line dereferences the result.
        ASSERT_NE(builder->FindListener("G"), nullptr);
        // typeid compares the exact dynamic type, so a class derived from the expected one fails
        // here, where a cast would accept it.
        EXPECT_EQ(typeid(*builder->FindListener("G")), c.type) << c.kind << " " << c.children;
    }

    Rebuild();
    ASSERT_TRUE(Build(Pages(3), ::Group("tabbed_group", "", R"(<default component="P2"/>)" + Controllers(3))));
    EXPECT_THAT(Shown(3), ElementsAre(false, false, true));
    Rebuild();
    // Differs from the build below in one attribute: with set-active-on-show at 0 the default
    // index 2 is not applied and page 0 shows.
    ASSERT_TRUE(Build(Pages(3),
                      ::Group("tabbed_group", R"(set-active-on-show="0")", R"(<default idx="2"/>)" + Controllers(3))));
    EXPECT_THAT(Shown(3), ElementsAre(true, false, false));
    Rebuild();
    ASSERT_TRUE(Build(Pages(3), ::Group("tabbed_group", "", R"(<default idx="2"/>)" + Controllers(3))));
    EXPECT_THAT(Shown(3), ElementsAre(false, false, true));
}

TEST_F(TabbedGroupTest, BuildErrors)
{
    // Four items fit neither the three pages nor the single page of the last two cases, which is
    // what makes those builds fail.
    store[1].items = {"a", "b", "c", "d"};
    const std::string textbox = R"(<textbox title="T" x="0" y="0" w="40" h="20"/>)";
    const struct
    {
        std::string view;
        std::string group;
        const char* message;
        bool checkParameters;
    } cases[] = {
        {Pages(2) + textbox, ::Group("tabbed_group", "", R"(<controller control="T" component="P0"/>)"),
         "Controller (T) on group G should be a toggle button", false},
        {Pages(2), ::Group("tabbed_group", "", R"(<controller control="Nope" component="P0"/>)"),
         "Widget (Nope) not found on node G", false},
        {Pages(2), ::Group("tabbed_group", "", R"(<controller component="P0"/>)"),
         "Attribute (control) required not defined", false},
        {Pages(2), ::Group("tabbed_group", "", "<default/>" + Controllers(2)),
         "Idx -1 not valid for tabbed button group G", false},
        {Pages(3), ::Group("tabbed_group", "", R"(<default param="1"/>)" + Controllers(3)),
         "There is no as many parameter id as buttons in the radio button comp: 3 param: 4", true},
        {Pages(1), ::Group("tabbed_group", "", R"(<default param="1"/>)" + Controllers(1)),
         "Parameter used for tabbed group with 2 elements should have 2 items instead of 4", true},
    };
    for (const auto& c : cases)
    {
        Rebuild();
        // Has to come between Rebuild, which makes a new builder, and Build, which uses the
        // option.
        builder->SetCheckParameters(c.checkParameters);
        // Created anew for each case, so the count of 1 belongs to this build alone.
        nrv::test::CapturedLogLines log("gui warning\n");
        EXPECT_FALSE(Build(c.view, c.group)) << c.message;
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
    }
    // The parameter is checked only with the builder's option.
    Rebuild();
    // The same three pages against four items as in the failing case, now accepted.
    EXPECT_TRUE(Build(Pages(3), ::Group("tabbed_group", "", R"(<default param="1"/>)" + Controllers(3))));
}

TEST_F(TabbedGroupTest, BoundGroupFollowsItsParameter)
{
    store[1].items = {"a", "b", "c", "d"};
    ASSERT_TRUE(Build(Pages(4), ::Group("tabbed_group", "", R"(<default param="1"/>)" + Controllers(4, false))));
    // Four items spread over 0 to 1 give steps of 1/3. A value of 0.99 becomes 0.99 * 3 = 2.97 and
    // must land on page 3, which cutting off the fraction would miss.
    for (const float value : {0.99f, 1.0f})
    {
        // Moves away from page 3 first; otherwise the second pass would start with the expected
        // page already showing and prove nothing.
        store.Set(1, 0.0f);
        store.Set(1, value);
        EXPECT_THAT(Shown(4), ElementsAre(false, false, false, true)) << value;
    }

    Rebuild();
    store[1].items = {"a", "b", "c", "d", "e"};
    // The loop above left the value at 1, and Rebuild does not reset it.
    store[1].value = 0.0f;
    ASSERT_TRUE(Build(Pages(5), ::Group("tabbed_group", "", R"(<default param="1"/>)" + Controllers(5))));
    // Drops whatever was written earlier, so the list holds just the slot's write. Item 2 of 5 is
    // written as 2 / (5 - 1) = 0.5.
    store.writes.clear();
    CallSlot(*Group(), "ActivateParameter", 2);
    EXPECT_THAT(store.writes, ElementsAre("1=0.5"));
    EXPECT_THAT(Shown(5), ElementsAre(false, false, true, false, false));

    // A page button writes its page.
    store.writes.clear();
    Press("B4");
    EXPECT_THAT(store.writes, ElementsAre("1=1"));
    EXPECT_THAT(Shown(5), ElementsAre(false, false, false, false, true));
}

// A bound single page is on for the parameter's item 1 and off for item 0, as its slots are.
TEST_F(TabbedGroupTest, BoundSinglePageFollowsItsTwoItems)
{
    store[1].items = {"off", "on"};
    const std::string view = Pages(1) + R"(<smartcomponent title="Off" x="0" y="0" w="10" h="10"/>)";
    for (const char* kind : {"tabbed_group", "resizable_tabbed_group"})
    {
        Rebuild();
        // Each pass ends with item 1 active, so the second kind needs the value put back for the
        // next Set to be a change.
        store[1].value = 0.0f;
        ASSERT_TRUE(
            Build(view, ::Group(kind, "", R"(<default param="1"/><controller component="P0" component_off="Off"/>)")))
            << kind;
        DeclarativeUI::SmartComponent* off = builder->FindComponent("Off");
        DeclarativeUI::SmartComponent* page = builder->FindComponent("P0");
        store.Set(1, 1.0f);
        EXPECT_TRUE(page->isVisible()) << kind;
        EXPECT_FALSE(off->isVisible()) << kind;
        store.Set(1, 0.0f);
        EXPECT_FALSE(page->isVisible()) << kind;
        EXPECT_TRUE(off->isVisible()) << kind;
        CallSlot(*Group(), "ActivateParameter", 1);
        EXPECT_TRUE(page->isVisible()) << kind;
    }
}

TEST_F(TabbedGroupTest, SlidingTakesTheShorterWay)
{
    const struct
    {
        int pages;
        int target;
        // True when stepping down past page 0 is shorter. From page 0 of 5, page 4 is one step
        // back against four forward, so true; page 2 is two forward against three back, so false.
        // With 4 pages, page 2 is two steps either way, and the tie goes to false.
        bool fromLeft;
    } cases[] = {{5, 4, true}, {5, 2, false}, {4, 2, false}};
    for (const auto& c : cases)
    {
        Rebuild();
        store[1].items.assign(static_cast<std::size_t>(c.pages), "x");
        store[1].value = 0.0f;
        ASSERT_TRUE(Build(Pages(c.pages), ::Group("sliding_tabbed_group", "",
                                                  R"(<default param="1"/>)" + Controllers(c.pages, false))));
        auto* group = FindAction<SlidingTabbedGroupControlled>("G");
        ASSERT_NE(group, nullptr);
        std::vector<std::string> signals;
        Record<int>(*group, "SwitchVisible", signals);
        // Turns the page into the parameter's 0 to 1 range: page 2 of 4 is 2 / 3.
        store.Set(1, static_cast<float>(c.target) / static_cast<float>(c.pages - 1));
        EXPECT_TRUE(group->isTimerRunning());
        EXPECT_EQ(group->GetDirection(), c.fromLeft) << c.pages << " " << c.target;
        // Ticks are delivered by hand, so the test does not wait for a real timer. A slide takes
        // twelve: after eleven it still runs and has signalled nothing, and the twelfth stops the
        // timer, sets the current page and emits SwitchVisible.
        for (int tick = 0; tick < 11; ++tick)
            group->timerCallback();
        EXPECT_TRUE(group->isTimerRunning());
        EXPECT_TRUE(signals.empty());
        group->timerCallback();
        EXPECT_FALSE(group->isTimerRunning());
        EXPECT_EQ(group->GetCurrentPage(), c.target);
        EXPECT_THAT(signals, ElementsAre("SwitchVisible " + std::to_string(c.target)));
        EXPECT_TRUE(builder->FindComponent("P" + std::to_string(c.target))->isVisible());
        EXPECT_FALSE(builder->FindComponent("P0")->isVisible());
    }
}

TEST_F(TabbedGroupTest, SlideRetargetsWithoutRestartingTheTimer)
{
    store[1].items.assign(5, "x");
    ASSERT_TRUE(
        Build(Pages(5), ::Group("sliding_tabbed_group", "", R"(<default param="1"/>)" + Controllers(5, false))));
    auto* group = FindAction<SlidingTabbedGroupControlled>("G");
    // The first selection after building never animates.
    EXPECT_FALSE(group->isTimerRunning());
    store.Set(1, 0.5f);
    ASSERT_TRUE(group->isTimerRunning());
    for (int tick = 0; tick < 3; ++tick)
        group->timerCallback();
    // Arrives three ticks into the slide to page 2. The interrupted target then counts as the
    // current page, so the direction is measured from 2: two steps forward to 4 against three back
    // gives false, whereas from page 0 it would be true.
    store.Set(1, 1.0f);
    EXPECT_TRUE(group->isTimerRunning());
    EXPECT_EQ(group->GetCurrentPage(), 2);
    EXPECT_EQ(group->GetTargetPage(), 4);
    EXPECT_FALSE(group->GetDirection());
    for (int tick = 0; tick < 12; ++tick)
        group->timerCallback();
    EXPECT_EQ(group->GetCurrentPage(), 4);
    // The page was declared at y = 30, but a finished slide leaves it at the origin.
    EXPECT_EQ(builder->FindComponent("P4")->getPosition(), juce::Point<int>(0, 0));
}

TEST_F(TabbedGroupTest, ResizableGroupFitsItsBase)
{
    const std::string base = R"(<smartcomponent title="Base" x="0" y="100" w="30" h="30"/>)";
    const struct
    {
        int flags;
        juce::Rectangle<int> first;
        juce::Rectangle<int> second;
    } cases[] = {{3, {0, 100, 110, 70}, {0, 100, 100, 65}}, {2, {0, 100, 30, 70}, {0, 100, 30, 65}}};
    // Flags 3 fit both sides and flags 2 just the height, while the position stays. For P0 the
    // width is 100 + 10 = 110 and the height 50 + 20 = 70; for P1 they are 90 + 10 = 100 and 45 +
    // 20 = 65. With flags 2 the width keeps its original 30.
    for (const auto& c : cases)
    {
        Rebuild();
        ASSERT_TRUE(Build(Pages(2) + base, ::Group("resizable_tabbed_group",
                                                   R"(base-component="Base" base-w="10" base-h="20" resize-flags=")" +
                                                       std::to_string(c.flags) + "\"",
                                                   Controllers(2))));
        DeclarativeUI::SmartComponent* baseComponent = builder->FindComponent("Base");
        CallSlot(*Group(), "SetActivePage_0");
        EXPECT_EQ(baseComponent->getBounds(), c.first) << c.flags;
        // Page buttons switch pages without fitting the base.
        Press("B1");
        EXPECT_EQ(baseComponent->getBounds(), c.first) << c.flags;
        EXPECT_THAT(Shown(2), ElementsAre(false, true));
        // P1 is already showing after the button press, yet the slot still fits the base to it.
        CallSlot(*Group(), "SetActivePage_1");
        EXPECT_EQ(baseComponent->getBounds(), c.second) << c.flags;
    }
}
} // namespace

namespace
{
// A page that goes makes the group forget its pages; the pages still there must no longer call
// it, since it may go before them.
TEST(TabbedGroupLifetime, ForgottenPagesNoLongerCallTheGroup)
{
    auto first = std::make_unique<DeclarativeUI::SmartComponent>("P0");
    auto second = std::make_unique<DeclarativeUI::SmartComponent>("P1");
    auto group = std::make_unique<TabbedGroup>("G", false);
    group->AddPage(nullptr, first.get(), nullptr);
    group->AddPage(nullptr, second.get(), nullptr);
    first.reset();
    // Zero and not one: losing the first page drops the second as well, although it still exists.
    EXPECT_EQ(group->GetPageCount(), 0);
    // The group goes before the remaining page on purpose. If that page still held a link to the
    // group, destroying it on the next line would call into freed memory; nothing is asserted
    // afterwards, so getting through is the check.
    group.reset();
    second.reset();
}
} // namespace
