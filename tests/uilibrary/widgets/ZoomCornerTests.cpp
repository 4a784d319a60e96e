/*
 * Drives a zoomable viewport and a resize grip with hand-made mouse events and checks the bounds
 * that come out, then checks the size-limiting arithmetic directly. The zoom and grip tests build
 * a small component tree from XML, keep a raw pointer to the component that changes size, press
 * and drag, and read the result back through that pointer. A rebuild replaces both the root and
 * the builder, so pointers taken from an earlier build must not be used after it. Timer ticks are
 * called by hand, so auto-scrolling is checked step by step.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/widgets/ResizableCornerComponent.h"
#include "uilibrary/widgets/ZoomableComponent.h"

#include <gtest/gtest.h>

#include <string>

using namespace Velmora::JuceVelmoraLib;
using DeclarativeUI::SmartComponent;
using nrv::test::MouseAt;

namespace
{
// The flags accumulate: both Control variants still contain the left button, so they describe a
// drag with the button held.
const juce::ModifierKeys kPlain = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys kControl = kPlain.withFlags(juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys kControlShift = kControl.withFlags(juce::ModifierKeys::shiftModifier);

// A drag event at `position`, pressed at `down`, both in the component's coordinates.
juce::MouseEvent DragAt(juce::Component& component, juce::Point<float> position, juce::Point<float> down,
                        juce::ModifierKeys modifiers)
{
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    // The press position travels inside the drag event, so a handler can work out the distance
    // dragged from this one event. The zero floats are pressure, orientation, rotation and tilt.
    return juce::MouseEvent(source, position, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                            down, now, 1, false);
}

class ZoomTest : public nrv::test::WidgetTest
{
protected:
    void Fresh()
    {
        // The new builder takes a raw pointer to the new root, so the two are replaced together
        // and the root has to exist first.
        root.reset();
        builder.reset();
        root = std::make_unique<SmartComponent>("Root");
        root->setSize(400, 300);
        builder = std::make_unique<BasicUIBuilder>(root.get());
    }

    // A 200 x 100 zoomable component "Z" showing the 400 x 100 child "Content".
    ZoomableComponent* BuildZoom(const std::string& attributes, const std::string& extra = "")
    {
        Fresh();
        // `attributes` lands inside the opening tag and `extra` after the content child, so each
        // must be well-formed XML for its place.
        EXPECT_TRUE(Build(R"(<zoomablecomponent title="Z" x="0" y="0" w="200" h="100" attached_comp="Content" )" +
                          attributes + R"(><smartcomponent title="Content" x="0" y="0" w="200" h="100"/>)" + extra +
                          "</zoomablecomponent>"));
        ZoomableComponent* zoom = Find<ZoomableComponent>("Z");
        // EXPECT is used because gtest's ASSERT macros need a function returning void, and this
        // one returns the component.
        EXPECT_NE(zoom, nullptr);
        content = zoom->GetZoomedComponent();
        EXPECT_NE(content, nullptr);
        // The XML lays the child out at 200 x 100. Widening it afterwards leaves 200 px outside
        // the view, which the panning and zooming-out tests need as room to move.
        content->setBounds(0, 0, 400, 100);
        return zoom;
    }

    // Presses at `from` and drags to `to`, in the zoomable component's coordinates.
    static void Drag(ZoomableComponent& zoom, juce::Point<float> from, juce::Point<float> to,
                     juce::ModifierKeys modifiers)
    {
        // There is no release here, so the drag is still in progress when this returns and the
        // caller can check IsZoomDragActive before sending mouseUp itself.
        zoom.mouseDown(DragAt(zoom, from, from, modifiers));
        zoom.mouseDrag(DragAt(zoom, to, from, modifiers));
    }

    // Set again by each BuildZoom and valid only until the next Fresh.
    SmartComponent* content = nullptr;
};
} // namespace

TEST_F(ZoomTest, TheAttachedComponentMovesIntoTheViewport)
{
    ZoomableComponent* zoom = BuildZoom("");
    EXPECT_EQ(zoom->GetViewport().getViewedComponent(), content);
    EXPECT_EQ(zoom->GetViewport().getParentComponent(), zoom);
    EXPECT_EQ(zoom->GetViewport().getBounds(), juce::Rectangle<int>(0, 0, 200, 100));
    EXPECT_EQ(zoom->GetZoomedComponentName(), "Content");

    // A name that matches no child leaves the viewport out.
    Fresh();
    ASSERT_TRUE(Build(R"(<zoomablecomponent title="Z" x="0" y="0" w="200" h="100" attached_comp="None"/>)"));
    auto* empty = Find<ZoomableComponent>("Z");
    EXPECT_EQ(empty->GetViewport().getParentComponent(), nullptr);
    // With nothing attached, these two calls have no result to check; the test only requires that
    // they return.
    empty->Zoom(1, 2.0f, {0, 0});
    empty->mouseDrag(DragAt(*empty, {1, 1}, {0, 0}, kControl));
}

TEST_F(ZoomTest, AttributesComeFromThePredefinedStyleToo)
{
    Fresh();
    ASSERT_TRUE(BuildWithStyles(R"(<predefined-style title="Zoom" attached_comp="Content" show-scrollbar="0"/>)",
                                R"(<zoomablecomponent title="Z" x="0" y="0" w="200" h="100" predefined-style="Zoom">
            <smartcomponent title="Content" x="0" y="0" w="200" h="100"/></zoomablecomponent>)"));
    auto* zoom = Find<ZoomableComponent>("Z");
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->GetZoomedComponentName(), "Content");
    EXPECT_EQ(zoom->GetViewport().getViewedComponent(), builder->FindComponent("Content"));
    EXPECT_FALSE(zoom->GetViewport().isVerticalScrollBarShown());
    EXPECT_FALSE(zoom->GetViewport().isHorizontalScrollBarShown());
}

TEST_F(ZoomTest, WithCombosAPlainDragPansOnly)
{
    ZoomableComponent* zoom = BuildZoom("");
    // The pointer moves 30 px left, so the content follows it and the view position grows from 100
    // to 130. The 10 px of downward movement has nothing to scroll, as the content is exactly as
    // high as the view.
    zoom->GetViewport().setViewPosition(100, 0);
    Drag(*zoom, {100, 50}, {70, 60}, kPlain);
    EXPECT_FALSE(zoom->IsZoomDragActive());
    EXPECT_EQ(content->getWidth(), 400);
    EXPECT_EQ(zoom->GetViewport().getViewPositionX(), 130);
}

TEST_F(ZoomTest, ControlDragZoomsAroundThePressPoint)
{
    // Row by row: 400 x 1.2 = 480, and the content point at 50 moves to 60, so x becomes 50 - 60 =
    // -10. Dragging up 90 gives 0.1, or 40 px, which is raised to 200. Down 50 gives a height of
    // 150 and y = -(150 - 100) / 2 = -25, where anchoring at the press height of 40 would give
    // -20. Up 50 gives 50, raised to 100.
    struct Case
    {
        juce::ModifierKeys modifiers;
        float dy;
        juce::Rectangle<int> expected;
    };
    // The component is 100 high: 20 px down is a factor 1.2.
    const Case cases[] = {
        {kControl, 20, {-10, 0, 480, 100}},      // horizontal, anchored at x 50
        {kControl, -90, {0, 0, 200, 100}},       // never narrower than the component
        {kControlShift, 50, {0, -25, 400, 150}}, // vertical, centred
        {kControlShift, -50, {0, 0, 400, 100}},  // never lower than the component
    };
    for (const Case& c : cases)
    {
        // Each case needs a fresh build, because a zoom starts from the size the content already
        // has.
        ZoomableComponent* zoom = BuildZoom("");
        Drag(*zoom, {50, 40}, {50, 40 + c.dy}, c.modifiers);
        EXPECT_TRUE(zoom->IsZoomDragActive());
        EXPECT_EQ(content->getBounds(), c.expected) << c.dy;
        zoom->mouseUp(DragAt(*zoom, {50, 40 + c.dy}, {50, 40}, c.modifiers));
        EXPECT_FALSE(zoom->IsZoomDragActive());
    }
}

TEST_F(ZoomTest, WithoutCombosADragZoomsAndPans)
{
    // With the combos off, one unmodified drag does both jobs: its 20 px down set the factor 1.2
    // and its 10 px left pan the view.
    ZoomableComponent* zoom = BuildZoom(R"(button-combos="0")");
    zoom->GetViewport().setViewPosition(50, 0);
    Drag(*zoom, {100, 40}, {90, 60}, kPlain);
    // Zoomed around x 100 from x -50 (to -80), then panned by 10.
    EXPECT_EQ(content->getWidth(), 480);
    EXPECT_EQ(zoom->GetViewport().getViewPositionX(), 90);

    // "zooming" 0 never starts a zoom drag.
    ZoomableComponent* fixed = BuildZoom(R"(zooming="0")");
    Drag(*fixed, {100, 40}, {100, 60}, kControl);
    EXPECT_FALSE(fixed->IsZoomDragActive());
    EXPECT_EQ(content->getWidth(), 400);
}

// The positions set on the mouse source are screen coordinates and unrelated to those in the
// events. The press must come after the first one, since that is the position the release has to
// restore.
TEST_F(ZoomTest, ThePointerComesBackToThePressPoint)
{
    ZoomableComponent* zoom = BuildZoom("");
    juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();
    mouse.setScreenPosition({300.0f, 200.0f});
    zoom->mouseDown(DragAt(*zoom, {50, 40}, {50, 40}, kControl));
    mouse.setScreenPosition({320.0f, 260.0f});
    zoom->mouseUp(DragAt(*zoom, {50, 60}, {50, 40}, kControl));
    EXPECT_EQ(mouse.getScreenPosition(), juce::Point<float>(300.0f, 200.0f));
}

TEST_F(ZoomTest, ButtonsAndControlDoubleClick)
{
    Picture("z.png", 10, 10);
    ZoomableComponent* zoom =
        BuildZoom("", R"(<button title="h_zoom_in" x="0" y="0" w="10" h="10" img-on="z.png" img-off="z.png"/>
        <button title="h_zoom_out" x="10" y="0" w="10" h="10" img-on="z.png" img-off="z.png"/>)");
    SmartComponent* in = zoom->GetChildComponent("h_zoom_in", false);
    SmartComponent* out = zoom->GetChildComponent("h_zoom_out", false);
    // A press and a release together make one click. The first takes the width from 400 to 440, a
    // factor of 1.1, and the second multiplies that result by 0.9.
    in->mouseDown(MouseAt(*in, 0, 0));
    in->mouseUp(MouseAt(*in, 0, 0));
    EXPECT_EQ(content->getWidth(), 440);
    out->mouseDown(MouseAt(*out, 0, 0));
    out->mouseUp(MouseAt(*out, 0, 0));
    // The expected value uses a float product cut to int, about 396, instead of a literal, so that
    // rounding close to the whole number cannot upset the comparison.
    const int zoomedOut = static_cast<int>(440 * 0.9f);
    EXPECT_EQ(content->getWidth(), zoomedOut);
    // The buttons stay above the viewport.
    EXPECT_GT(zoom->getIndexOfChildComponent(in), zoom->getIndexOfChildComponent(&zoom->GetViewport()));

    // The unmodified double click must leave the zoom alone; with Control held it brings the
    // content back to exactly the view's bounds.
    zoom->mouseDoubleClick(MouseAt(*zoom, 5, 5, kPlain));
    EXPECT_EQ(content->getWidth(), zoomedOut);
    zoom->mouseDoubleClick(MouseAt(*zoom, 5, 5, kControl));
    EXPECT_EQ(content->getBounds(), juce::Rectangle<int>(0, 0, 200, 100));
}

TEST_F(ZoomTest, StretchWidthKeepsTheProportions)
{
    ZoomableComponent* zoom = BuildZoom(R"(stretch-width="1" show-scrollbar="0")");
    // Kept out of the proportional layout so the stretching alone sizes it.
    content->SetResizing(false);
    // The odd height of 201 makes the stretched height fractional, so the expected 150 shows that
    // the fraction is dropped and not rounded up to 151.
    content->setSize(400, 201);
    zoom->setSize(300, 100);
    // 300 / (400 / 201) = 150.75
    EXPECT_EQ(content->getWidth(), 300);
    EXPECT_EQ(content->getHeight(), 150);
    // 198 / 1.99 is within 2 px of 100 and snaps to it.
    zoom->setSize(199, 100);
    EXPECT_EQ(content->getWidth(), 199);
    EXPECT_EQ(content->getHeight(), 100);
}

TEST_F(ZoomTest, ScrollBarChoices)
{
    // The last row leaves show-scrollbar out, which shows that both bars are the default. It must
    // stay last, because the thickness check after the loop reads the view that row built.
    struct Case
    {
        std::string attributes;
        bool vertical;
        bool horizontal;
        bool wheelScrolls;
    };
    const Case cases[] = {
        {R"(show-scrollbar="vertical")", true, false, true},
        {R"(show-scrollbar="horizontal")", false, true, true},
        {R"(show-scrollbar="0" scroll-without-bar="1")", false, false, true},
        {R"(show-scrollbar="0" scroll-without-bar="0")", false, false, false},
        {R"(scrollbar-width="7+5")", true, true, true},
    };
    for (const Case& c : cases)
    {
        ZoomableComponent* zoom = BuildZoom(c.attributes);
        juce::Viewport& viewport = zoom->GetViewport();
        EXPECT_EQ(viewport.isVerticalScrollBarShown(), c.vertical) << c.attributes;
        EXPECT_EQ(viewport.isHorizontalScrollBarShown(), c.horizontal) << c.attributes;
        // Content 400 high in a view 100 high leaves 300 px to scroll, so a wheel step that moves
        // nothing can only mean that wheel scrolling is off.
        content->setBounds(0, 0, 200, 400);
        juce::MouseWheelDetails wheel{0.0f, -1.0f, false, false, false};
        viewport.mouseWheelMove(MouseAt(viewport, 10, 10, juce::ModifierKeys()), wheel);
        EXPECT_EQ(viewport.getViewPositionY() > 0, c.wheelScrolls) << c.attributes;
    }
    // The width attribute is evaluated as an expression: 7 + 5 gives 12.
    EXPECT_EQ(Find<ZoomableComponent>("Z")->GetViewport().getScrollBarThickness(), 12);
    Fresh();
    // A "zooming" value of 2 is rejected, and that makes the whole build fail.
    EXPECT_FALSE(Build(R"(<zoomablecomponent title="Z" x="0" y="0" w="10" h="10" zooming="2"/>)"));
}

TEST_F(ZoomTest, ChildDraggedNearTheEdgeScrollsUntilStill)
{
    // The first step is the distance past the start of the border: 95 - 90 = 5, while 300 - 90 =
    // 210 is cut to the limit of 100.
    struct Case
    {
        int y;
        int firstStep;
    };
    // The view is 100 high: the bottom border starts at 90, and a step is at most 100.
    for (const Case& c : {Case{95, 5}, Case{300, 100}})
    {
        ZoomableComponent* zoom = BuildZoom(R"(show-scrollbar="0")");
        content->setBounds(0, 0, 200, 1000);
        DeclarativeUI::SignalSlotEntry slot;
        ASSERT_TRUE(zoom->GetSlot("ChildDraggedY", slot));
        // The slot is stored in a boost::any, so the cast must name the exact function type; any
        // other type throws.
        boost::any_cast<DeclarativeUI::SlotFunction<int>>(slot.value)(c.y);
        EXPECT_TRUE(zoom->IsAutoScrolling());
        zoom->timerCallback();
        int last = zoom->GetViewport().getViewPositionY();
        // The tick limit only guards against an endless loop. The way to the end is 1000 - 100 =
        // 900 px, which even one pixel per tick would cover.
        EXPECT_EQ(last, c.firstStep);
        // The point moves with the content, so it stays in the border until the end.
        for (int ticks = 0; zoom->IsAutoScrolling() && ticks < 1000; ++ticks)
        {
            zoom->timerCallback();
            const int now = zoom->GetViewport().getViewPositionY();
            EXPECT_LE(now - last, 100);
            last = now;
        }
        EXPECT_FALSE(zoom->IsAutoScrolling());
        EXPECT_EQ(last, 900) << c.y;

        // Away from the borders nothing moves.
        zoom->GetViewport().setViewPosition(0, 400);
        // The argument is a position in the content: 450 with the view at 400 is 50 px below the
        // view's top, its middle. The single tick then stops the scrolling.
        zoom->OnChildDraggedY(450);
        zoom->timerCallback();
        EXPECT_EQ(zoom->GetViewport().getViewPositionY(), 400);
        EXPECT_FALSE(zoom->IsAutoScrolling());
    }
}

TEST_F(ZoomTest, OperationsForOtherWidgets)
{
    // Moves with a first argument of 1 are relative and horizontal. Content 400 wide in a view of
    // 200 may lie between x = -200 and 0, so -500 stops at -200, adding 50 gives -150, and adding
    // 500 stops at 0. An argument of 2 leaves x alone.
    ZoomableComponent* zoom = BuildZoom("");
    zoom->MoveZoomedComponent(1, -500);
    EXPECT_EQ(content->getX(), -200);
    zoom->MoveZoomedComponent(1, 50);
    EXPECT_EQ(content->getX(), -150);
    zoom->MoveZoomedComponent(1, 500);
    EXPECT_EQ(content->getX(), 0);
    zoom->MoveZoomedComponent(2, 10);
    EXPECT_EQ(content->getX(), 0);
    zoom->ResetZoom();
    EXPECT_EQ(content->getBounds(), juce::Rectangle<int>(0, 0, 200, 100));
    EXPECT_EQ(zoom->GetViewArea(), juce::Rectangle<int>(0, 0, 200, 100));
}

namespace
{
// Derives from the zoom fixture only to reuse Fresh and the build helpers; the inherited content
// pointer stays null in these tests.
class CornerTest : public ZoomTest
{
protected:
    // The grip "G" (10 x 10) in a 200 x 100 panel at (0, 50).
    ResizableCornerComponent* BuildCorner(const std::string& attributes)
    {
        Fresh();
        EXPECT_TRUE(Build(R"(<smartcomponent title="P" x="0" y="50" w="200" h="100">
            <resizablecornercomponent title="G" x="190" y="90" w="10" h="10" )" +
                          attributes + "/></smartcomponent>"));
        panel = builder->FindComponent("P");
        auto* grip = Find<ResizableCornerComponent>("G");
        EXPECT_NE(grip, nullptr);
        return grip;
    }

    void DragGrip(ResizableCornerComponent& grip, float dx, float dy)
    {
        // The grip is pressed at its centre, so dx and dy are the whole distance dragged. No
        // release is sent, so the sizes checked afterwards are those reached during the drag.
        grip.mouseDown(DragAt(grip, {5, 5}, {5, 5}, kPlain));
        grip.mouseDrag(DragAt(grip, {5 + dx, 5 + dy}, {5, 5}, kPlain));
    }

    // The grip's parent, which is what a drag resizes. BuildCorner looks it up again on each call.
    SmartComponent* panel = nullptr;
};
} // namespace

TEST_F(CornerTest, ModesKeepTheRatioOrTheWidth)
{
    // The free result would be 300 x 110. Keeping the 2:1 ratio with the width leading gives 300 x
    // 150.
    ResizableCornerComponent* uniform = BuildCorner(R"(mode="uniform")");
    DragGrip(*uniform, 100, 10);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 50, 300, 150));

    // The 50 px sideways are ignored in this mode, and only the height grows, from 100 to 130.
    ResizableCornerComponent* vertical = BuildCorner(R"(mode="vertical")");
    DragGrip(*vertical, 50, 30);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 50, 200, 130));

    // An unrecognised mode is accepted and lets both sides change freely.
    ResizableCornerComponent* free = BuildCorner(R"(mode="other")");
    DragGrip(*free, 50, 30);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 50, 250, 130));
    // The grip follows the corner.
    EXPECT_EQ(free->getBounds().getBottomRight(), juce::Point<int>(250, 130));
}

TEST_F(CornerTest, AttributesComeFromThePredefinedStyleToo)
{
    Fresh();
    ASSERT_TRUE(BuildWithStyles(R"(<predefined-style title="Grip" mode="vertical"/>)",
                                R"(<smartcomponent title="P" x="0" y="50" w="200" h="100">
            <resizablecornercomponent title="G" x="190" y="90" w="10" h="10" predefined-style="Grip"/>
            </smartcomponent>)"));
    panel = builder->FindComponent("P");
    auto* grip = Find<ResizableCornerComponent>("G");
    ASSERT_NE(grip, nullptr);
    DragGrip(*grip, 50, 30);
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 50, 200, 130));
}

TEST_F(CornerTest, LimitsScaleWithTheParentAndStopAtTheUserArea)
{
    ResizableCornerComponent* grip = BuildCorner(R"(min-height="50*2" min-width="150")");
    // Doubling the parent's width doubles the limits for both sides, although its height is still
    // 100: 50*2 becomes 200 and 150 becomes 300.
    panel->setSize(400, 100);
    DragGrip(*grip, -1000, -1000);
    EXPECT_EQ(panel->getHeight(), 200);
    EXPECT_EQ(panel->getWidth(), 300);

    // The user area leaves out task bars and the like, so `available` is the space from the
    // panel's top to the lowest usable row. It is used again for the second build, whose panel has
    // the same position.
    const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getTotalBounds(true);
    const int available = area.getBottom() - panel->getScreenY();
    DragGrip(*grip, 0, 5000);
    EXPECT_EQ(panel->getHeight(), available);

    ResizableCornerComponent* capped = BuildCorner(R"(max-height="150")");
    panel->setSize(400, 100);
    DragGrip(*capped, 0, 5000);
    // The limit of 150 scales to 300, but on a short screen the user area can end sooner, hence
    // the minimum of the two.
    EXPECT_EQ(panel->getHeight(), std::min(300, available));

    // The capture has to exist before the release, which writes the expected line exactly once.
    nrv::test::CapturedLogLines log("timing info\n");
    capped->mouseUp(DragAt(*capped, {5, 5}, {5, 5}, kPlain));
    EXPECT_EQ(log.Count("Reload Cache after ResizableCornerComponent change"), 1);
}

TEST(ResizeConstraints, CheckBounds)
{
    struct Case
    {
        // The braces give minimum width, maximum width, minimum height, maximum height and aspect
        // ratio, where a ratio of 0 leaves the two sides independent.
        ResizeConstraints limits;
        juce::Rectangle<int> bounds;
        juce::Rectangle<int> old;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        {{10, 1000, 20, 500, 0.0}, {5, 6, 5, 5}, {0, 0, 1, 1}, {5, 6, 10, 20}},
        {{0, 1000, 300, 200, 0.0}, {0, 0, 50, 50}, {0, 0, 1, 1}, {0, 0, 50, 300}}, // the minimum wins
        {{0, 1000, 0, 1000, 2.0}, {0, 0, 300, 110}, {0, 0, 200, 100}, {0, 0, 300, 150}},
        {{0, 1000, 0, 1000, 2.0}, {0, 0, 210, 150}, {0, 0, 300, 100}, {0, 0, 300, 150}},
        {{0, 250, 0, 1000, 2.0}, {0, 0, 210, 150}, {0, 0, 300, 100}, {0, 0, 250, 125}},
        {{0, 1000, 0, 100, 2.0}, {0, 0, 300, 110}, {0, 0, 200, 100}, {0, 0, 200, 100}},
        {{0, 1000, 0, 1000, 2.0}, {0, 0, 300, 110}, {0, 0, 200, 0}, {0, 0, 300, 150}},
    };
    // With a ratio of 2, the change of shape decides which side follows. Going from 200 x 100 to
    // 300 x 110 gets relatively wider, so the height follows: 150. Going from 300 x 100 to 210 x
    // 150 gets narrower, so the width follows: 300, or 250 x 125 under a maximum width of 250. The
    // last row starts from a height of 0, which has no ratio to compare, and the height follows
    // there too.
    for (const Case& c : cases)
    {
        juce::Rectangle<int> bounds = c.bounds;
        c.limits.CheckBounds(bounds, c.old);
        EXPECT_EQ(bounds, c.expected) << c.bounds.toString() << " from " << c.old.toString();
    }
    ResizeConstraints limits;
    // A negative ratio is stored as 0, the value that means no fixed ratio.
    limits.SetFixedAspectRatio(-3.0);
    EXPECT_EQ(limits.mAspectRatio, 0.0);
}
