/*
 * Exercises the time-slice line and its slice selector by writing normalised parameters and
 * reading back handle positions, slice timings and data blocks. A typical case fills the slice
 * parameters through the fixture, builds the widget from an XML description, then acts on it
 * through mouse callbacks, direct calls or named slots. The parameter store is the state shared by
 * test and widget: an edit made on the widget is checked there, and a parameter written by the
 * test must show up in the widget. Slices are therefore set before the line is built, and later
 * parameter writes act on the live widget.
 */
#include "tests/uilibrary/widgets/additive/SliceTestSupport.h"
#include "uilibrary/widgets/additive/TimeSliceLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::BlockId;
using nrv::test::GetBlock;
using nrv::test::SetBlock;
using nrv::test::SliceBlock;

namespace
{
// Delay and transition of a slice, in the line's time unit.
using Timing = std::pair<float, float>;

// 400 × 100 pixels over 4000 time units: one pixel is 10 units, the maximum step (1000) 100 pixels.
class TimeSliceTest : public nrv::test::SliceWidgetTest
{
protected:
    // Normalises a choice out of `count` values by dividing by count - 1, so the last choice is
    // 1.0 and `count` must be at least 2. Partial 2 of 13 becomes 2 / 12.
    static void SetIndex(int id, int index, int count)
    {
        SetParameter(id, static_cast<float>(index) / static_cast<float>(count - 1));
    }

    // Slices 0 to timings.size() - 1 in use with those timings, block tags 100 + slice.
    static void Slices(const std::vector<Timing>& timings, int partial = 1)
    {
        // Partial 0 means that no partial is chosen; the 12 real ones count from 1. Their blocks
        // count from 0, hence the `partial - 1` below and no block writes at all for partial 0.
        SetIndex(1000, partial, 13);
        for (std::size_t s = 0; s < timings.size(); ++s)
        {
            const int slice = static_cast<int>(s);
            SetIndex(1100 + slice, 1, 2);
            // Timings are stored as a share of the maximum step of 1000, so a delay of 200 is
            // written as 0.2.
            SetParameter(1200 + slice, timings[s].first / 1000.0f);
            SetParameter(1300 + slice, timings[s].second / 1000.0f);
            if (partial >= 1)
                SetBlock(BlockId(partial - 1, slice), SliceBlock(true, 0.0f, 100.0f + static_cast<float>(slice)));
        }
    }

    TimeSliceLine& Line()
    {
        // With 400 pixels for a max_time of 4000, the pixel positions expected by the tests are
        // times divided by 10.
        EXPECT_TRUE(BuildAdditive(R"(<timesliceline title="L" x="0" y="0" w="400" h="100" max_time="4000">)" +
                                  nrv::test::ParamList(nrv::test::kLineIds) + "</timesliceline>"));
        auto* line = Find<TimeSliceLine>("L");
        // gtest's ASSERT macros return void, so they would not compile in a function that returns
        // a reference.
        EXPECT_NE(line, nullptr);
        return *line;
    }

    // Takes centres, not left edges: a handle is 60 pixels wide and grows around its centre on
    // hover, so only the centre maps directly to a time.
    static std::vector<int> Xs(const TimeSliceLine& line)
    {
        std::vector<int> xs;
        for (int i = 0; i < line.GetPointCount(); ++i)
            xs.push_back(line.GetPoint(i)->GetCentreX());
        return xs;
    }

    // Reads back the tag that Slices() gave a block, which tells where a slice's data went after
    // an insert, delete or paste. `partial` counts from 1 here.
    static float Tag(int partial, int slice) { return GetBlock(BlockId(partial - 1, slice))[40]; }
    // Converts back to time units and rounds, so that float error in a value such as 0.7 does not
    // break the exact comparisons.
    static float Time(int id) { return std::round(Parameter(id) * 1000.0f); }
};

// A rebuild that keeps the slices reuses the idle points: they come back as made, whatever
// hovering, leaving, restyling or restacking did to them.
TEST_F(TimeSliceTest, ARebuildRestoresThePointsAsMade)
{
    Slices({{0, 0}, {200, 300}, {0, 500}});
    TimeSliceLine& line = Line();
    // Describes each handle in one string, points first and then anchors, including its z-order.
    // It reads the live widget on every call, so two results can be compared as before and after.
    const auto state = [&line]
    {
        std::vector<std::string> rows;
        const auto row = [&line](DraggablePoint& p)
        {
            return p.getName().toStdString() + " " + std::to_string(p.GetIndex()) + " " +
                   p.getBounds().toString().toStdString() + " " + p.GetColour().toString().toStdString() + " " +
                   std::to_string(p.GetShape()) + std::to_string(p.IsFullFill()) + std::to_string(p.HasRing()) +
                   std::to_string(p.IsHoverOnly()) + std::to_string(p.isVisible()) +
                   std::to_string(p.getMouseCursor() == juce::MouseCursor::DraggingHandCursor) + " z" +
                   std::to_string(line.getIndexOfChildComponent(&p));
        };
        for (int i = 0; i < line.GetPointCount(); ++i)
            rows.push_back(row(*line.GetPoint(i)));
        // There is no anchor count to loop over; GetAnchor() returns null past the last one.
        for (int i = 0; line.GetAnchor(i) != nullptr; ++i)
            rows.push_back(row(*line.GetAnchor(i)));
        return rows;
    };
    const std::vector<std::string> made = state();
    // Kept as a raw pointer so that the rebuild can be shown to reuse this very object and not an
    // equal new one.
    DraggablePoint* grown = line.GetPoint(2);
    line.OnPointEntered(grown, 2, nrv::test::MouseAt(*grown, 1.0f, 1.0f));
    line.GetPoint(1)->mouseExit(nrv::test::MouseAt(*line.GetPoint(1), 1.0f, 1.0f));
    line.GetPoint(1)->SetHoverOnly(true);
    line.GetAnchor(0)->SetColour(juce::Colours::red);
    line.GetAnchor(1)->setVisible(true);
    line.GetPoint(0)->toFront(false);
    // Proves that the changes above are visible in the description; without this the final
    // comparison could pass with nothing to restore.
    ASSERT_NE(state(), made);

    // Slice 5 comes into use after the unused 3: the same points, rebuilt.
    SetIndex(1105, 1, 2);
    // Slices 3 and 4 are unused, so slice 5 gets no point of its own and the line still has three.
    EXPECT_EQ(line.GetPoint(2), grown);
    EXPECT_EQ(state(), made);
}

TEST_F(TimeSliceTest, BindsTheRolesAndBuildsPointsAndAnchors)
{
    Slices({{0, 0}, {200, 300}, {0, 500}});
    TimeSliceLine& line = Line();

    const std::vector<int>& ids = line.GetBindingIds();
    // Fatal on a mismatch, because the checks below index up to entry 803.
    ASSERT_EQ(ids.size(), 804u);
    EXPECT_EQ(ids[52], 1150);
    EXPECT_EQ(ids[53], 1200);
    EXPECT_EQ(ids[155], 2000);
    // Entries 155 to 766 are 612 ids, one block for each of 12 partials times 51 slices.
    EXPECT_EQ(ids[766], 2611);
    EXPECT_EQ(ids[767], 1400);
    EXPECT_EQ(ids[790], 1431);
    EXPECT_EQ(ids[802], 1451);
    EXPECT_EQ(ids[803], 0);

    // Each point stands at the running sum of delay and transition: 200 + 300 gives 500 units or
    // pixel 50, and another 500 gives pixel 100.
    EXPECT_EQ(Xs(line), (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(line.GetPoint(1)->getName(), "TimeSliceDragPoint1");
    EXPECT_EQ(line.GetPoint(1)->GetColour(), TimeSliceLine::kPointColour);
    EXPECT_EQ(line.GetPoint(1)->getWidth(), 60);

    // Anchor 0 stands a delay after point 0; anchor 1 hides, its slice has no delay.
    DraggablePoint* anchor = line.GetAnchor(0);
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->getName(), "TimeSliceDragDelayAnchor0");
    // Anchor n shows the delay of slice n + 1, measured from point n: 0 + 200 / 10 = 20.
    EXPECT_EQ(anchor->GetCentreX(), 20);
    EXPECT_EQ(anchor->GetShape(), 1);
    EXPECT_TRUE(anchor->IsFullFill());
    EXPECT_EQ(anchor->GetColour(), TimeSliceLine::kAnchorColour);
    EXPECT_TRUE(anchor->isVisible());
    EXPECT_FALSE(line.GetAnchor(1)->isVisible());

    // The selected point wears the ring; the one left behind loses it.
    SetIndex(1001, 2, 51);
    EXPECT_TRUE(line.GetPoint(2)->HasRing());
    EXPECT_TRUE(line.GetPoint(2)->IsFullFill());
    SetIndex(1001, 1, 51);
    EXPECT_FALSE(line.GetPoint(2)->HasRing());
    EXPECT_FALSE(line.GetPoint(2)->IsFullFill());
    EXPECT_TRUE(line.GetPoint(1)->HasRing());
    // The partial remembers it as slice × 0.02.
    EXPECT_FLOAT_EQ(Parameter(1440), 0.02f);

    // A hovered handle other than the selected one grows to 1.4 times around its centre.
    DraggablePoint& hovered = *line.GetPoint(2);
    // Slice 1 is selected at this moment, so point 2 is free to grow, from 60 to 84 pixels. Point
    // 1 keeps its 60 when it is entered further down.
    line.OnPointEntered(&hovered, 2, nrv::test::MouseAt(hovered, 1.0f, 1.0f));
    EXPECT_EQ(hovered.getWidth(), 84);
    EXPECT_EQ(hovered.GetCentreX(), 100);
    line.OnPointExited(&hovered, 2, nrv::test::MouseAt(hovered, 1.0f, 1.0f));
    EXPECT_EQ(hovered.getWidth(), 60);
    line.OnPointEntered(line.GetPoint(1), 1, nrv::test::MouseAt(hovered, 1.0f, 1.0f));
    EXPECT_EQ(line.GetPoint(1)->getWidth(), 60);

    // A slice past the points has no place: logged, x 0.
    nrv::test::CapturedLogLines log("gui error\n");
    EXPECT_EQ(line.GetPointX(10), 0);
    EXPECT_EQ(log.Count("TimeSliceLine : Non zero point has no predecessor, unable to find x position, index : 10"), 1);
}

TEST_F(TimeSliceTest, AppendBeyondTheMaximumStepLandsLeftOfTheClick)
{
    Slices({{0, 0}, {0, 500}});
    TimeSliceLine& line = Line();
    // The last point is at 50, so the click asks for a step of 250 pixels or 2500 units. The step
    // is cut to 1000, which puts the new point at 50 + 100 = 150.
    line.AddSliceAt(300);

    EXPECT_TRUE(line.IsInUse(2));
    EXPECT_EQ(Time(1202), 0.0f);
    EXPECT_EQ(Time(1302), 1000.0f);
    EXPECT_EQ(Xs(line), (std::vector<int>{0, 50, 150}));
    EXPECT_EQ(line.GetSelectedSlice(), 2);
    EXPECT_NEAR(Parameter(1001), 2.0f / 50.0f, 1e-6f);
}

TEST_F(TimeSliceTest, InsertBelowTheNextTransitionHasNoDelayAndKeepsTheNextPoint)
{
    Slices({{0, 0}, {0, 1000}});
    TimeSliceLine& line = Line();
    // The click at 30 falls inside the 1000-unit transition from point 0 to the point at 100. The
    // transition is split into 300 for the new slice and 700 for the next, and since the sum is
    // unchanged the old point stays at 100.
    line.AddSliceAt(30);

    EXPECT_EQ(Time(1201), 0.0f);
    EXPECT_EQ(Time(1301), 300.0f);
    EXPECT_EQ(Time(1202), 0.0f);
    EXPECT_EQ(Time(1302), 700.0f);
    EXPECT_EQ(Xs(line), (std::vector<int>{0, 30, 100}));
    // The slice that was at 1 moved up with its block.
    EXPECT_EQ(Tag(1, 2), 101.0f);
    EXPECT_EQ(line.GetSelectedSlice(), 1);

    // A click left of the first point, or with all 51 slices used, adds nothing.
    line.AddSliceAt(-5);
    EXPECT_EQ(line.GetPointCount(), 3);
}

TEST_F(TimeSliceTest, DraggingStopsAtTheNeighbourAndLeftPastTheDelayReducesIt)
{
    // `target` and `x` are pixels, `delay` and `transition` are time units.
    struct Case
    {
        std::vector<Timing> slices;
        int target;
        float delay;
        float transition;
        int x;
    };
    const Case cases[] = {
        // Onto the next point (at 100): stops at its centre, which is also the longest step.
        {{{0, 0}, {0, 500}, {0, 500}}, 150, 0.0f, 1000.0f, 100},
        // Left of its own anchor (delay 200 after point 0): the delay shrinks, no transition left.
        {{{0, 0}, {200, 300}, {0, 500}}, 10, 100.0f, 0.0f, 10},
        // Within the step: the delay stays.
        {{{0, 0}, {200, 300}, {0, 900}}, 70, 200.0f, 500.0f, 70},
    };
    for (const Case& c : cases)
    {
        // Written afresh for each case, since the drag of the previous one changed the timing of
        // slice 1.
        Slices(c.slices);
        TimeSliceLine& line = Line();
        // In the last case pixel 70 is 700 units after point 0; the delay keeps its 200 and the
        // transition takes the other 500. In the second, 100 units are less than the delay, so the
        // delay takes them all.
        line.OnPointDragged(line.GetPoint(1), 1, c.target, 50);
        EXPECT_EQ(Time(1201), c.delay) << c.target;
        EXPECT_EQ(Time(1301), c.transition) << c.target;
        EXPECT_EQ(line.GetPoint(1)->GetCentreX(), c.x) << c.target;
    }
}

TEST_F(TimeSliceTest, AnchorDragWritesTheDelayWithinOneStep)
{
    Slices({{0, 0}, {200, 300}});
    TimeSliceLine& line = Line();
    // The index counts within the handle's own kind: anchor 0 edits the delay of slice 1,
    // parameter 1201. Pixel 350 would be 3500 units and is limited to 1000.
    line.OnPointDragged(line.GetAnchor(0), 0, 350, 50);
    EXPECT_EQ(Time(1201), 1000.0f);
    EXPECT_EQ(line.GetAnchor(0)->GetCentreX(), 100);
    // The point follows when the parameter reports back.
    EXPECT_EQ(line.GetPoint(1)->GetCentreX(), 130);
}

TEST_F(TimeSliceTest, DeletingTheMiddleOfThreeKeepsTheThirdPointsPlace)
{
    Slices({{0, 0}, {100, 300}, {0, 400}});
    TimeSliceLine& line = Line();
    ASSERT_EQ(Xs(line), (std::vector<int>{0, 40, 80}));
    SetIndex(1001, 1, 51);
    nrv::test::CallSlot(line, "DeleteSlice");

    EXPECT_EQ(Xs(line), (std::vector<int>{0, 80}));
    EXPECT_EQ(Time(1201), 100.0f);
    // The third slice takes over the removed transition, 300 + 400 = 700. With the delay of 100 it
    // ends at 800 units, still pixel 80.
    EXPECT_EQ(Time(1301), 700.0f);
    EXPECT_FALSE(line.IsInUse(2));
    // The third slice's block moved down into place 1 along with its timing.
    EXPECT_EQ(Tag(1, 1), 102.0f);
    EXPECT_EQ(line.GetSelectedSlice(), 0);

    // Slice 0 is never deleted.
    nrv::test::CallSlot(line, "DeleteSlice");
    EXPECT_EQ(line.GetPointCount(), 2);
}

TEST_F(TimeSliceTest, PasteNeedsAStoredSlice)
{
    Slices({{0, 0}, {0, 500}});
    TimeSliceLine& line = Line();
    SetIndex(1001, 1, 51);
    const std::vector<float> before = GetBlock(BlockId(0, 1));
    // Nothing has been stored yet, so copying from -1 reports failure, and the paste slot must
    // leave the target block as it was.
    EXPECT_FALSE(line.CopySlice(-1, 1));
    nrv::test::CallSlot(line, "PasteSlice");
    EXPECT_EQ(GetBlock(BlockId(0, 1)), before);

    SetIndex(1001, 0, 51);
    nrv::test::CallSlot(line, "StoreSlice");
    EXPECT_EQ(line.GetClipboardSize(), 448u);
    SetIndex(1001, 1, 51);
    nrv::test::CallSlot(line, "PasteSlice");
    // Tag 100 belongs to slice 0, the one stored, and replaces the 101 that slice 1 started with.
    EXPECT_EQ(Tag(1, 1), 100.0f);
    // The pasted slice keeps its own timing.
    EXPECT_EQ(Time(1301), 500.0f);

    // A block of another size is neither stored nor copied.
    SetBlock(BlockId(0, 0), std::vector<float>(10, 1.0f));
    // The block has just been cut to 10 values, while a stored slice holds 448.
    EXPECT_FALSE(line.CopySlice(0, 1));
    SetIndex(1001, 0, 51);
    EXPECT_FALSE(line.StoreSelectedSlice());
}

TEST_F(TimeSliceTest, ChangingThePartialSelectsItsRememberedSlice)
{
    Slices({{0, 0}, {0, 100}, {0, 100}, {0, 100}});
    TimeSliceLine& line = Line();
    const auto frames = nrv::test::RecordSignal<>(line, "FramChanged");
    // Partial p keeps its slice in parameter 1439 + p, so 1441 belongs to partial 2. It has to be
    // set before the switch, which reads it: 0.06 / 0.02 gives slice 3.
    SetParameter(1441, 3 * 0.02f);
    SetIndex(1000, 2, 13);

    EXPECT_EQ(line.GetCurrentPartial(), 2);
    EXPECT_EQ(line.GetSelectedSlice(), 3);
    EXPECT_NEAR(Parameter(1001), 3.0f / 50.0f, 1e-6f);
    // The switch also moves the selected slice, yet the signal goes out just once.
    EXPECT_EQ(frames->size(), 1u);

    // The reset clears every partial's remembered slice and selects slice 0.
    nrv::test::CallSlot(line, "ResetSelectedSlice");
    EXPECT_EQ(Parameter(1441), 0.0f);
    EXPECT_EQ(Parameter(1001), 0.0f);
    EXPECT_TRUE(line.GetPoint(0)->HasRing());
}

TEST_F(TimeSliceTest, WithoutAPartialNoPartialParameterIsTouched)
{
    Slices({{0, 0}, {0, 300}, {0, 300}}, 0);
    // This id sits at entry 790 of the binding list, right before the twelve remembered-slice ids.
    // A write for partial 0 computed as partial - 1 would land here, so the odd value serves as a
    // marker.
    SetParameter(1431, 0.25f);
    for (int s = 0; s < 3; ++s)
        SetBlock(BlockId(0, s), SliceBlock(true, 0.0f, 7.0f));
    TimeSliceLine& line = Line();
    ASSERT_EQ(line.GetCurrentPartial(), 0);

    SetIndex(1001, 2, 51);
    line.StoreSelectedSlice();
    line.CopySlice(-1, 1);
    line.AddSliceAt(10);
    SetIndex(1001, 1, 51);
    nrv::test::CallSlot(line, "DeleteSlice");

    EXPECT_EQ(Parameter(1431), 0.25f);
    for (int s = 0; s < 3; ++s)
    {
        // Timings are shared by the partials, but they too must stay as they were when no partial
        // is chosen.
        EXPECT_EQ(Time(1300 + s), s == 0 ? 0.0f : 300.0f) << s;
        EXPECT_EQ(GetBlock(BlockId(0, s))[40], 7.0f) << s;
    }
    EXPECT_EQ(line.GetPointCount(), 3);
}

TEST_F(TimeSliceTest, PlayDotBetweenThePlayedSlices)
{
    Slices({{0, 0}, {0, 1000}, {0, 1000}});
    TimeSliceLine& line = Line();
    // Nothing before the play parameters report.
    EXPECT_EQ(line.GetPlaySlice(), -1);
    // The anchors share the dot's colour, but every delay in this test is 0 and keeps them hidden,
    // so a match can only come from the dot.
    const auto dotAt = [&](int x)
    // Above the line itself, inside the dot's radius of 12.
    { return Paint(line).getPixelAt(x, 42) == TimeSliceLine::kAnchorColour; };
    EXPECT_FALSE(dotAt(150));

    // The play position is divided by 51, unlike the selected slice with its 50. The extra 0.001
    // keeps the value clear of the boundary: times 51 it is about 1.05, which gives slice 1.
    SetParameter(1400, 1.0f / 51.0f + 0.001f);
    SetParameter(1420, 0.5f);
    EXPECT_EQ(line.GetPlaySlice(), 1);
    // Points 1 and 2 stand at 100 and 200, so half way between them is 150.
    EXPECT_TRUE(dotAt(150));
    // Another partial's play state is not ours.
    SetParameter(1401, 0.0f);
    EXPECT_EQ(line.GetPlaySlice(), 1);
    // The last slice has no next one to move towards.
    SetParameter(1400, 2.0f / 51.0f + 0.001f);
    EXPECT_EQ(line.GetPlaySlice(), 2);
    EXPECT_FALSE(dotAt(150));
    // Pixel 250 is where the dot would be if the last slice were followed by another step of 1000.
    EXPECT_FALSE(dotAt(250));
}

TEST_F(TimeSliceTest, FactoryRefusals)
{
    struct Case
    {
        std::string element;
        std::string text;
    };
    const Case cases[] = {
        {R"(<timesliceline title="L" x="0" y="0" w="400" h="100">)" + nrv::test::ParamList(nrv::test::kLineIds) +
             "</timesliceline>",
         "[TimeSliceLine] missing mandatory max_time attribute"},
        {R"(<timesliceline title="L" x="0" y="0" w="400" h="100" max_time="10">)" +
             nrv::test::ParamList({1000, 1001, 1100}) + "</timesliceline>",
         "[TimeSliceLine] 9 parameters are needed"},
        {R"(<timesliceselector title="S" x="0" y="0" w="40" h="20">)" + nrv::test::ParamList({1001}) +
             "</timesliceselector>",
         "[TimeSliceSelector] 2 parameters are needed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        // A new capture for each case, so the count of 1 covers that case's message alone.
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(BuildAdditive(c.element));
        EXPECT_EQ(log.Count(c.text), 1);
    }
}

TEST_F(TimeSliceTest, SelectorLandsOnTheHighestUsedSliceBelow)
{
    Slices({{0, 0}});
    for (int s = 0; s <= 12; ++s)
        SetIndex(1100 + s, 1, 2);
    ASSERT_TRUE(BuildAdditive(R"(<timesliceselector title="S" x="0" y="0" w="40" h="20" image-nb="1">)" +
                              nrv::test::ParamList({1001, 1100}) + "</timesliceselector>"));
    auto* selector = Find<TimeSliceSelector>("S");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->GetStyle(), kDraggableText);
    // Two ids in the description expand to one for the selection and 51 for the in-use flags.
    EXPECT_EQ(selector->GetBindingIds().size(), 52u);

    const std::pair<int, int> asked[] = {{30, 12}, {5, 5}, {12, 12}, {50, 12}};
    for (const auto& [slice, landed] : asked)
    {
        // Aims at the middle of the slice's 1 / 51 share of the range, away from rounding at its
        // edges. Slices 0 to 12 are in use, so 30 and 50 fall back to 12 while 5 stays; the result
        // is written over 50, 12 becoming 0.24.
        selector->SetValueFromGui((static_cast<float>(slice) + 0.5f) / 51.0f);
        EXPECT_NEAR(Parameter(1001), static_cast<float>(landed) / 50.0f, 1e-6f) << slice;
    }
}
} // namespace
