#include "uilibrary/declarative/Layout.h"

#include "tests/uilibrary/support/TestViewBuilder.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using namespace Velmora::JuceVelmoraLib::DeclarativeUI;
using nrv::test::Box;
using nrv::test::CapturedLogLines;
using nrv::test::SteppedClock;
using nrv::test::TestEmitter;

namespace
{
// An action that emits what tab groups emit when a tab has finished changing.
struct FakeTabGroup : ISmartComponentListener, Signals
{
    explicit FakeTabGroup(const std::string& title)
        : ISmartComponentListener(title)
    {
        RegisterSignal("ChangeFinishedForComponent", 1, &changeFinished);
    }
    void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override {}
    Signal<int> changeFinished;
};

// An action with that signal under another call signature: not a tab group.
struct WrongTabGroup : ISmartComponentListener, Signals
{
    explicit WrongTabGroup(const std::string& title)
        : ISmartComponentListener(title)
    {
        RegisterSignal("ChangeFinishedForComponent", 0, &changeFinished);
    }
    void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override {}
    Signal<> changeFinished;
};

class LayoutTest : public nrv::test::ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        RegisterActionElement("faketabs", [](XmlNode*, const std::string& title, SmartComponentAttributes&,
                                             IPresetManager*) { return new FakeTabGroup(title); });
        RegisterActionElement("wrongtabs", [](XmlNode*, const std::string& title, SmartComponentAttributes&,
                                              IPresetManager*) { return new WrongTabGroup(title); });
    }

    // A row "Row" of the given item widths (all 50 high) inside the root, laid out by "L".
    bool BuildRow(const std::vector<int>& widths, const std::string& itemAttributes,
                  const std::string& layoutAttributes = "", const std::string& element = "layout")
    {
        std::string items;
        std::string children;
        int x = 0;
        for (std::size_t i = 0; i < widths.size(); ++i)
        {
            const std::string name(1, static_cast<char>('A' + i));
            items += Box(name, x, 0, widths[i], 50);
            x += widths[i];
            children += "<smartcomponent title=\"" + name + "\" " + (i == 0 ? itemAttributes : "") + "/>";
        }
        return Build(Box("Row", 0, 0, x, 50, items), "<" + element +
                                                         " title=\"L\" component=\"Row\" horizontal=\"1\" " +
                                                         layoutAttributes + ">" + children + "</" + element + ">");
    }

    std::vector<std::pair<int, int>> Placement(const std::vector<std::string>& names)
    {
        std::vector<std::pair<int, int>> placed;
        for (const std::string& name : names)
            placed.emplace_back(Find(name)->getX(), Find(name)->getWidth());
        return placed;
    }
};

struct FlexCase
{
    const char* name;
    std::vector<int> widths;
    // Attributes of the first item, then of the second.
    std::string first;
    std::string second;
    int containerWidth;
    std::vector<std::pair<int, int>> expected; // x, width of each item
};

TEST_F(LayoutTest, ContainerResizeSharesTheMainAxis)
{
    const std::vector<FlexCase> cases = {
        {"fixed item keeps its width", {50, 100, 100}, "fixed-length=\"1\"", "", 200, {{0, 50}, {50, 75}, {125, 75}}},
        {"carried rounding keeps the sum", {334, 333, 333}, "", "", 100, {{0, 33}, {33, 34}, {67, 33}}},
        {"min-length above the share", {100, 100, 100}, "min-length=\"40\"", "", 90, {{0, 40}, {40, 20}, {60, 30}}},
        {"min-width in a row", {100, 100, 100}, "min-width=\"40\"", "", 90, {{0, 40}, {40, 20}, {60, 30}}},
        {"fixed-width in a row", {50, 100, 100}, "fixed-width=\"1\"", "", 200, {{0, 50}, {50, 75}, {125, 75}}},
    };
    for (const FlexCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        root->setSize(1100, 200);
        ASSERT_TRUE(BuildRow(c.widths, c.first));
        SmartComponent* row = Find("Row");
        int sum = 0;
        for (const int width : c.widths)
            sum += width;
        EXPECT_EQ(row->getWidth(), sum) << "the view's arrangement starts at the items' own lengths";
        row->setSize(c.containerWidth, 50);
        EXPECT_EQ(Placement({"A", "B", "C"}), c.expected);
        EXPECT_EQ(row->getWidth(), c.containerWidth);
        for (const char* name : {"A", "B", "C"})
            EXPECT_EQ(Find(name)->getHeight(), 50);
    }
}

TEST_F(LayoutTest, FixedItemKeepsItsWidthAfterTheFlexibleOnesThatShareTheRest)
{
    ASSERT_TRUE(
        Build(Box("Row", 0, 0, 250, 50, Box("A", 0, 0, 100, 50) + Box("B", 100, 0, 100, 50) + Box("C", 200, 0, 50, 50)),
              R"(<layout title="L" component="Row" horizontal="1"><smartcomponent title="A"/>
                         <smartcomponent title="B"/><smartcomponent title="C" fixed-length="1"/></layout>)"));
    Find("Row")->setSize(200, 50);
    EXPECT_EQ(Placement({"A", "B", "C"}), (std::vector<std::pair<int, int>>{{0, 75}, {75, 75}, {150, 50}}));
}

TEST_F(LayoutTest, KeepRatioItemFollowsTheContainersCrossSize)
{
    ASSERT_TRUE(Build(Box("Row", 0, 0, 200, 100, Box("F", 0, 0, 100, 100) + Box("K", 100, 0, 100, 100)),
                      R"(<layout title="L" component="Row" horizontal="1"><smartcomponent title="F"/>
                         <smartcomponent title="K" keep-ratio="1"/></layout>)"));
    Find("Row")->setSize(200, 50);
    // K keeps its square in a row 50 high; F takes the rest.
    EXPECT_EQ(Find("K")->getBounds(), juce::Rectangle<int>(150, 0, 50, 50));
    EXPECT_EQ(Find("F")->getBounds(), juce::Rectangle<int>(0, 0, 150, 50));
    EXPECT_EQ(Find("Row")->getWidth(), 200);
}

TEST_F(LayoutTest, HiddenItemTakesNoRoomAndItsReturnReLays)
{
    ASSERT_TRUE(BuildRow({50, 60, 70}, ""));
    EXPECT_EQ(Placement({"A", "B", "C"}), (std::vector<std::pair<int, int>>{{0, 50}, {50, 60}, {110, 70}}));
    Find("B")->setVisible(false);
    EXPECT_EQ(Find("C")->getX(), 50);
    EXPECT_EQ(Find("Row")->getWidth(), 120);
    EXPECT_FLOAT_EQ(FindAction<Layout>("L")->GetItems()[1].length, 60.0f) << "the hidden item keeps its length";
    Find("B")->setVisible(true);
    EXPECT_EQ(Placement({"A", "B", "C"}), (std::vector<std::pair<int, int>>{{0, 50}, {50, 60}, {110, 70}}));
    EXPECT_EQ(Find("Row")->getWidth(), 180);
}

TEST_F(LayoutTest, ColumnWithoutComponentArrangesTheRootsDescendants)
{
    ASSERT_TRUE(Build(Box("Panel", 0, 0, 300, 200, Box("A", 5, 5, 120, 30) + Box("B", 5, 50, 80, 40)),
                      R"(<layout title="L"><smartcomponent title="A"/><smartcomponent title="B"/></layout>)"));
    Layout* layout = FindAction<Layout>("L");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->GetContainer(), root.get());
    EXPECT_EQ(root->getHeight(), 70);
    EXPECT_EQ(Find("A")->getBounds(), juce::Rectangle<int>(0, 0, 300, 30));
    EXPECT_EQ(Find("B")->getBounds(), juce::Rectangle<int>(0, 30, 300, 40));
}

TEST_F(LayoutTest, RefusedElementsEndTheBuildWithTheirText)
{
    const std::string items = Box("Row", 0, 0, 200, 50, Box("A", 0, 0, 100, 50) + Box("B", 100, 0, 100, 50));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(<layout title="L" component="Nope"/>)", "The layout component Nope has not been found."},
        {R"(<layout title="L" tabbed-group="Nope"/>)", "The layout component Nope has not been found."},
        {R"(<wrongtabs title="T"/><layout title="L" tabbed-group="T"/>)", "The layout component T has not been found."},
        {R"(<layout title="L" component="Row"><label title="A"/></layout>)", "[LAYOUT] Unknown node label"},
        {R"(<animated-layout title="L" component="Row"><label title="A"/></animated-layout>)",
         "[LAYOUT] Unknown node label"},
        {R"(<layout title="L" component="Row"><smartcomponent title="Nope"/></layout>)",
         "The layout child component Nope has not been found."},
        {R"(<layout title="L" component="Row"><smartcomponent title="A" fixed-width="1"/></layout>)",
         "Can't have items with fixed-width in a vertical layout. Prefer to use fixed-length instead of fixed-width "
         "or fixed-height."},
        {R"(<layout title="L" component="Row" horizontal="1"><smartcomponent title="A" fixed-height="1"/></layout>)",
         "Can't have items with fixed-height in an horizontal layout. Prefer to use fixed-length instead of "
         "fixed-width or fixed-height."},
        {R"(<layout title="L" component="Row"><smartcomponent title="A" min-width="3"/></layout>)",
         "Can't have items with min-width in a vertical layout. Prefer to use min-length instead of min-width or "
         "min-height."},
        {R"(<layout title="L" component="Row" horizontal="1"><smartcomponent title="A" min-height="3"/></layout>)",
         "Can't have items with min-height in an horizontal layout. Prefer to use min-length instead of min-width or "
         "min-height."},
        {R"(<layout title="L" component="Row"><smartcomponent title="A" keep-ratio="1" min-length="1"/></layout>)",
         "Layout item  A: can't have both \"keep-ratio\" and (\"fixed-length\" or \"min-length\")"},
        {R"(<layout title="L" component="Row"><smartcomponent title="B" keep-ratio="1" fixed-length="1"/></layout>)",
         "Layout item  B: can't have both \"keep-ratio\" and (\"fixed-length\" or \"min-length\")"},
        {R"(<layout title="L" component="Row"><smartcomponent title="A" min-length="wide"/></layout>)",
         "invalid stoi argument"},
        {R"(<layout title="L" component="Row" listen-comps="yes"/>)", "listen-comps"},
    };
    for (const auto& [actions, message] : cases)
    {
        SCOPED_TRACE(actions);
        TearDown();
        SetUp();
        CapturedLogLines log("gui error\n");
        EXPECT_FALSE(Build(items, actions));
        EXPECT_EQ(log.Count(message), 1);
    }
}

TEST_F(LayoutTest, HostedViewIgnoresTheLayoutItAsks)
{
    builder->GetAttributes().mHosted = true;
    ASSERT_TRUE(Build(Box("Row", 0, 0, 200, 50),
                      R"(<layout title="L" component="Nope" ignore-if-hosted="1"><label title="x"/></layout>)"));
    Layout* layout = FindAction<Layout>("L");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->GetContainer(), nullptr);
    EXPECT_TRUE(layout->GetItems().empty());
}

TEST_F(LayoutTest, ItemResizeInAFixedContainerWithNothingElseToTakeFromStaysFinite)
{
    ASSERT_TRUE(Build(Box("Row", 0, 0, 70, 50, Box("A", 0, 0, 50, 50) + Box("B", 50, 0, 20, 50)),
                      R"(<layout title="L" component="Row" horizontal="1" fixed-width="1">
                         <smartcomponent title="A"/><smartcomponent title="B"/></layout>)"));
    // B gives all its room to A; then A alone holds the whole length.
    Find("B")->setSize(0, 50);
    EXPECT_EQ(Find("A")->getWidth(), 70);
    Find("A")->setSize(30, 50);
    for (const LayoutItem& item : FindAction<Layout>("L")->GetItems())
        EXPECT_TRUE(std::isfinite(item.length));
    EXPECT_EQ(Find("B")->getWidth(), 0);
    EXPECT_EQ(Find("A")->getWidth(), 70) << "the fixed container keeps its width filled";
}

TEST_F(LayoutTest, ItemResizeInAFixedContainerTakesFromTheOthers)
{
    ASSERT_TRUE(BuildRow({100, 100, 100}, "", "fixed-width=\"1\""));
    EXPECT_EQ(FindAction<Layout>("L")->GetFixedWidth(), 300);
    Find("A")->setSize(200, 50);
    EXPECT_EQ(Placement({"A", "B", "C"}), (std::vector<std::pair<int, int>>{{0, 200}, {200, 50}, {250, 50}}));
    EXPECT_EQ(Find("Row")->getWidth(), 300);
}

TEST_F(LayoutTest, ResizeEndSlotFitsAtAnItemAndIgnoresAnUnknownIndex)
{
    ASSERT_TRUE(BuildRow({50, 60, 70}, "", R"(listen-comps="0")"));
    Layout* layout = FindAction<Layout>("L");
    TestEmitter emitter;
    ASSERT_TRUE(emitter.Join("int", layout, "resize-end"));
    ASSERT_TRUE(emitter.Join("void", layout, "resizelayout"));
    // Not listening: a change of the item is only seen when a slot asks.
    Find("B")->setSize(10, 50);
    EXPECT_EQ(Find("C")->getX(), 110);
    {
        CapturedLogLines log("gui error\n");
        emitter.one(7);
        EXPECT_EQ(log.Count("has no item at index 7"), 1);
        EXPECT_EQ(Find("C")->getX(), 110);
    }
    emitter.one(1);
    EXPECT_EQ(Find("C")->getX(), 60);
    EXPECT_EQ(Find("Row")->getWidth(), 130);
    Find("A")->setSize(20, 50);
    emitter.none();
    EXPECT_EQ(Placement({"A", "B", "C"}), (std::vector<std::pair<int, int>>{{0, 20}, {20, 10}, {30, 70}}));
}

TEST_F(LayoutTest, ContainerWithoutItemsDestroyedFirstIsForgotten)
{
    ASSERT_TRUE(Build(Box("Row", 0, 0, 200, 50), R"(<layout title="L" component="Row"/>)"));
    std::unique_ptr<SmartComponent> row(root->RemoveChildComponent("Row"));
    row.reset();
    EXPECT_EQ(FindAction<Layout>("L")->GetContainer(), nullptr);
    // The builder deletes the layout now: it must not touch the container.
    builder.reset();
}

TEST_F(LayoutTest, LayoutFollowingATabGroupReLaysWhenATabHasChanged)
{
    ASSERT_TRUE(
        Build(Box("Row", 0, 0, 180, 50, Box("A", 0, 0, 50, 50) + Box("B", 50, 0, 60, 50) + Box("C", 110, 0, 70, 50)),
              R"(<faketabs title="Tabs"/><layout title="L" component="Row" horizontal="1" tabbed-group="Tabs">
                         <smartcomponent title="A"/><smartcomponent title="B"/><smartcomponent title="C"/></layout>)"));
    auto* tabs = FindAction<FakeTabGroup>("Tabs");
    ASSERT_NE(tabs, nullptr);
    // The tab group decides: a visibility change alone does not re-lay.
    Find("B")->setVisible(false);
    EXPECT_EQ(Find("C")->getX(), 110);
    tabs->changeFinished(1);
    EXPECT_EQ(Find("C")->getX(), 50);
}

class AnimatedLayoutTest : public LayoutTest
{
protected:
    void Tick() { FindAction<AnimatedLayout>("L")->timerCallback(); }
    SteppedClock clock;
};

TEST_F(AnimatedLayoutTest, ItemGlidesWithTheClockAndNeverOvershoots)
{
    struct Case
    {
        const char* timing;
        std::vector<std::pair<int, int>> stepsAndX; // ms advanced before a tick, x after it
    };
    const std::vector<Case> cases = {
        {R"(time-ms="500" nb-step="10")", {{0, 0}, {250, 50}, {200, 90}, {100, 100}, {300, 100}}},
        {R"(time-ms="500" nb-step="1")", {{0, 0}, {250, 50}, {300, 100}}},
        {R"(time-ms="0" nb-step="10")", {{0, 100}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.timing);
        TearDown();
        SetUp();
        ASSERT_TRUE(Build(Box("Row", 0, 0, 150, 50, Box("A", 0, 0, 100, 50) + Box("B", 100, 0, 50, 50)),
                          std::string(R"(<animated-layout title="L" component="Row" horizontal="1">
                             <smartcomponent title="A"/><smartcomponent title="B" )") +
                              c.timing + "/></animated-layout>"));
        AnimatedLayout* layout = FindAction<AnimatedLayout>("L");
        // Hiding A sends B to 0; let it get there.
        Find("A")->setVisible(false);
        clock.AdvanceMs(1);
        Tick();
        clock.AdvanceMs(1000);
        Tick();
        ASSERT_EQ(Find("B")->getX(), 0);
        ASSERT_TRUE(layout->GetMoves().empty());

        Find("A")->setVisible(true);
        ASSERT_EQ(layout->GetMoves().size(), 1u);
        for (const auto& [ms, x] : c.stepsAndX)
        {
            clock.AdvanceMs(ms);
            Tick();
            EXPECT_EQ(Find("B")->getX(), x) << "after " << ms << " ms";
        }
        EXPECT_TRUE(layout->GetMoves().empty());
        EXPECT_FALSE(layout->isTimerRunning());
    }
}

TEST_F(AnimatedLayoutTest, ContainerShrinkWaitsForTheMoveToEnd)
{
    ASSERT_TRUE(Build(Box("Row", 0, 0, 150, 50, Box("A", 0, 0, 100, 50) + Box("B", 100, 0, 50, 50)),
                      R"(<animated-layout title="L" component="Row" horizontal="1">
                         <smartcomponent title="A"/><smartcomponent title="B"/></animated-layout>)"));
    AnimatedLayout* layout = FindAction<AnimatedLayout>("L");
    EXPECT_EQ(layout->GetAnimationTime(), 500);
    Find("A")->setVisible(false);
    EXPECT_EQ(Find("Row")->getWidth(), 150);
    EXPECT_TRUE(layout->HasPendingContainerSize());
    Tick();
    clock.AdvanceMs(250);
    Tick();
    EXPECT_EQ(Find("B")->getX(), 50);
    EXPECT_EQ(Find("Row")->getWidth(), 150);
    clock.AdvanceMs(251);
    Tick();
    EXPECT_EQ(Find("B")->getX(), 0);
    EXPECT_EQ(Find("Row")->getWidth(), 50);
    EXPECT_FALSE(layout->HasPendingContainerSize());
}

TEST_F(AnimatedLayoutTest, LastTimingChildThatNamesAnItemWins)
{
    ASSERT_TRUE(Build(Box("Row", 0, 0, 150, 50, Box("A", 0, 0, 100, 50) + Box("B", 100, 0, 50, 50)),
                      R"(<animated-layout title="L" component="Row" horizontal="1">
                         <smartcomponent title="A" time-ms="300" nb-step="4"/>
                         <smartcomponent title="B" time-ms="700x" nb-step="x"/></animated-layout>)"));
    EXPECT_EQ(FindAction<AnimatedLayout>("L")->GetAnimationTime(), 700);
    EXPECT_EQ(FindAction<AnimatedLayout>("L")->GetStepCount(), 0);
}
} // namespace

namespace
{
TEST_F(AnimatedLayoutTest, FollowingATabGroupRefusesToHideAVisibleItem)
{
    ASSERT_TRUE(Build(Box("Row", 0, 0, 150, 50, Box("A", 0, 0, 100, 50) + Box("B", 100, 0, 50, 50)),
                      R"(<faketabs title="Tabs"/><animated-layout title="L" component="Row" horizontal="1"
                         tabbed-group="Tabs"><smartcomponent title="A"/><smartcomponent title="B"/></animated-layout>)"));
    Find("B")->setVisible(false);
    EXPECT_TRUE(Find("B")->isVisible());
    EXPECT_TRUE(FindAction<AnimatedLayout>("L")->GetMoves().empty());
}

// A description may give items of INT_MAX pixels (outside their parent, with the bounds check
// off): the content size and the places after them saturate instead of wrapping into negative
// positions, in a row, a column and an animated row.
TEST_F(LayoutTest, ItemsOfTheLargestSizeSaturateThePlacesAfterThem)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    const struct
    {
        const char* element;
        bool horizontal;
    } cases[] = {{"layout", true}, {"layout", false}, {"animated-layout", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.element) + (c.horizontal ? " row" : " column"));
        TearDown();
        SetUp();
        const auto item = [&](const char* name, int size)
        {
            return std::string("<smartcomponent title=\"") + name + "\" x=\"0\" y=\"0\" w=\"" +
                   std::to_string(c.horizontal ? size : 50) + "\" h=\"" + std::to_string(c.horizontal ? 50 : size) +
                   "\" check-bounds=\"0\"/>";
        };
        ASSERT_TRUE(Build(Box("Box", 0, 0, 50, 50, item("toolbarfile", kMax) + item("B", kMax) + item("C", 10)),
                          "<" + std::string(c.element) + R"( title="L" component="Box" horizontal=")" +
                              (c.horizontal ? "1" : "0") +
                              R"("><smartcomponent title="toolbarfile" fixed-length="1"/><smartcomponent title="B"
                              fixed-length="1"/><smartcomponent title="C" fixed-length="1"/></)" +
                              c.element + ">"));
        const auto main = [&](const juce::Component* component)
        { return c.horizontal ? component->getWidth() : component->getHeight(); };
        const auto place = [&](const juce::Component* component)
        { return c.horizontal ? component->getX() : component->getY(); };
        auto* layout = FindAction<Layout>("L");
        ASSERT_NE(layout, nullptr);
        auto* animated = dynamic_cast<AnimatedLayout*>(layout);
        // An item of an animated row glides to its place: the target of its move while it has one.
        const auto target = [&](const char* name)
        {
            const int index = std::string(name) == "B" ? 1 : 2;
            if (animated != nullptr)
                for (const LayoutMove& move : animated->GetMoves())
                    if (move.itemIndex == index)
                        return c.horizontal ? move.targetX : move.targetY;
            return place(Find(name));
        };
        EXPECT_EQ(c.horizontal ? layout->GetContentWidth() : layout->GetContentHeight(), kMax);
        layout->FitContainer(Find("Box"));
        EXPECT_EQ(main(Find("Box")), kMax);
        // The animated row places its items as it fits its container.
        if (animated != nullptr)
        {
            EXPECT_EQ(target("B"), kMax);
            EXPECT_EQ(target("C"), kMax);
        }
        layout->UpdateLayout(true);
        EXPECT_EQ(target("B"), kMax);
        EXPECT_EQ(target("C"), kMax);
    }
}

TEST_F(AnimatedLayoutTest, RelativeBoundsCountOnlyTheToolbarFilesBefore)
{
    ASSERT_TRUE(Build(
        Box("Row", 0, 0, 150, 50, Box("toolbarfile", 0, 0, 30, 50) + Box("B", 30, 0, 50, 50) + Box("C", 80, 0, 70, 50)),
        R"(<animated-layout title="L" component="Row" horizontal="1"><smartcomponent title="toolbarfile"/>
                         <smartcomponent title="B"/><smartcomponent title="C"/></animated-layout>)"));
    TestEmitter emitter;
    ASSERT_TRUE(emitter.Join("void", FindAction<AnimatedLayout>("L"), "resizelayout"));
    emitter.none();
    EXPECT_EQ(Find("C")->getX(), 80) << "placed after every visible item";
    // Its recorded place in the row counts only the toolbar file before it.
    Find("C")->SetResizing(true);
    Find("Row")->UpdateChildrenBounds();
    EXPECT_EQ(Find("C")->getX(), 30);
}

} // namespace
