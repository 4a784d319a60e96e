/*
 * Tests a draggable handle widget by calling its mouse handlers directly with made-up JUCE events,
 * without a real mouse. An owner component turns each callback into a short text line, so a test
 * can compare a whole gesture, including its order, with a list of strings. The handle takes its
 * limits and its fractional position from the owner's size, which the fixture sets before the test
 * body runs. Appearance is tested by painting the handle into an image and reading the alpha of
 * its pixels.
 */
#include "app/core/Exception.h"
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/widgets/extended/DraggablePoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// A component owning points that writes down every callback, in order.
struct RecordingOwner : DeclarativeUI::SmartComponent, DraggablePoint::Owner
{
    RecordingOwner()
        : SmartComponent("Owner")
    {
    }
    void OnPointDragged(DraggablePoint*, int index, int x, int y) override
    {
        calls.push_back("drag " + Where(index, x, y));
    }
    void OnPointReleased(DraggablePoint*, int index, int x, int y) override
    {
        calls.push_back("release " + Where(index, x, y));
    }
    void OnPointPressed(DraggablePoint*, int index, int x, int y, const juce::MouseEvent& event) override
    {
        // The right button is marked here because the event's modifiers are what tells a right
        // press from a left one; the release callback gets no event and so can't carry the mark.
        calls.push_back(std::string(event.mods.isRightButtonDown() ? "right " : "") + "press " + Where(index, x, y));
    }
    void OnPointDoubleClicked(DraggablePoint*, int index, const juce::MouseEvent&) override
    {
        calls.push_back("double " + std::to_string(index));
    }
    void OnPointEntered(DraggablePoint*, int index, const juce::MouseEvent&) override
    {
        calls.push_back("enter " + std::to_string(index));
    }
    void OnPointExited(DraggablePoint*, int index, const juce::MouseEvent&) override
    {
        calls.push_back("exit " + std::to_string(index));
    }
    static std::string Where(int index, int x, int y)
    {
        return std::to_string(index) + " " + std::to_string(x) + "," + std::to_string(y);
    }
    std::vector<std::string> calls;
};

// An owner that is no component.
struct BareOwner : DraggablePoint::Owner
{
    // Overriding the drag callback is enough to create an instance, so the interface's other
    // callbacks have default bodies.
    void OnPointDragged(DraggablePoint*, int, int, int) override {}
};

// Records what the base component tells its listeners.
struct BaseListener : DeclarativeUI::ISmartComponentListener
{
    BaseListener()
        : ISmartComponentListener("Probe")
    {
    }
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void OnComponentDoubleClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override
    {
        seen.push_back("double");
    }
    void OnComponentMouseEnter(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override
    {
        seen.push_back("enter");
    }
    void OnComponentMouseExit(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override
    {
        seen.push_back("exit");
    }
    void OnComponentMouseDown(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override
    {
        seen.push_back("down");
    }
    std::vector<std::string> seen;
};

// An event at `at` of a gesture that began at `from`, both in the component's pixels.
juce::MouseEvent Event(juce::Component& component, juce::Point<float> at, juce::Point<float> from,
                       juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    // JUCE's event needs an input source, so the desktop's main mouse is passed; the five zeros
    // are pressure, orientation, rotation and the two tilts. The click count comes from the
    // caller, so a double click doesn't depend on timing.
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, at, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, from, now,
                            clicks, false);
}

juce::Image Paint(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), false, 1.0f);
}

int CountDrawn(const juce::Image& image)
{
    int drawn = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            drawn += image.getPixelAt(x, y).getAlpha() != 0 ? 1 : 0;
    return drawn;
}

class PointTest : public testing::Test
{
protected:
    void SetUp() override { owner.setSize(200, 100); }
    RecordingOwner owner;
};
} // namespace

TEST_F(PointTest, AnOwnerThatIsNoComponentIsRefused)
{
    BareOwner bare;
    EXPECT_THROW(DraggablePoint("P", &bare, 0, 10, 10, 20), Velmora::CException);
    EXPECT_THROW(DraggablePoint("P", nullptr, 0, 10, 10, 20), Velmora::CException);
}

// The point reports where the mouse wants it, limited to the owner, and never moves itself.
TEST_F(PointTest, GesturesReachTheOwnerClampedToItsArea)
{
    DraggablePoint point("P", &owner, 7, 100, 50, 20);
    EXPECT_EQ(point.getBounds(), juce::Rectangle<int>(90, 40, 20, 20));
    struct Case
    {
        juce::Point<float> offset;
        const char* reported;
    };
    // Each offset is added to the centre 100,50 and the sum limited to 0..200 by 0..100: 100 - 500
    // becomes 0, while 13.4,-7.6 gives 113.4,42.4, reported as 113,42.
    const Case cases[] = {
        {{-500.0f, 0.0f}, "drag 7 0,50"},   {{500.0f, 0.0f}, "drag 7 200,50"}, {{0.0f, -500.0f}, "drag 7 100,0"},
        {{0.0f, 500.0f}, "drag 7 100,100"}, {{13.4f, -7.6f}, "drag 7 113,42"}, {{-1000.0f, 1000.0f}, "drag 7 0,100"},
    };
    const juce::Point<float> from(10.0f, 10.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reported);
        owner.calls.clear();
        point.mouseDown(Event(point, from, from));
        point.mouseDrag(Event(point, from + c.offset, from));
        point.mouseUp(Event(point, from + c.offset, from));
        // The release reports 100,50 again and not the dragged position, because this owner
        // ignores the drag and the point stays where it was. An owner that wants the point to
        // follow has to place it itself.
        EXPECT_EQ(owner.calls, (std::vector<std::string>{"press 7 100,50", c.reported, "release 7 100,50"}));
        EXPECT_EQ(point.GetCentre(), juce::Point<int>(100, 50));
    }

    // A point placed outside the owner is reported at the nearest edge.
    owner.calls.clear();
    point.SetCentrePosition(250, -10);
    point.mouseDown(Event(point, from, from));
    point.mouseUp(Event(point, from, from));
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"press 7 200,0", "release 7 200,0"}));
}

// Right presses reach the owner like left ones; a double click only as a double click; entering
// and leaving skip the base component's handling.
TEST_F(PointTest, EveryButtonAndDoubleClickReachTheOwner)
{
    DraggablePoint point("P", &owner, 3, 20, 30, 10);
    BaseListener probe;
    point.AddListener(&probe);
    const juce::Point<float> at(5.0f, 5.0f);
    point.mouseEnter(Event(point, at, at, {}));
    point.mouseDown(Event(point, at, at, juce::ModifierKeys::rightButtonModifier));
    point.mouseUp(Event(point, at, at, juce::ModifierKeys::rightButtonModifier));
    point.mouseDoubleClick(Event(point, at, at, juce::ModifierKeys::leftButtonModifier, 2));
    point.mouseExit(Event(point, at, at, {}));
    EXPECT_EQ(owner.calls,
              (std::vector<std::string>{"enter 3", "right press 3 20,30", "release 3 20,30", "double 3", "exit 3"}));
    // Of the five handlers called, the press is the one recorded here; enter, exit and double
    // click go to the owner and not to the base listeners. The listener has no callback for the
    // release, so this list says nothing about it.
    EXPECT_EQ(probe.seen, (std::vector<std::string>{"down"}));
    // The probe is declared after the point and so is destroyed first; it must be removed before
    // that, or the point could be left with a pointer to a dead listener.
    point.RemoveListener(&probe);
}

// The centre is kept as a fraction of the owner's size, but only while the owner has a size.
TEST_F(PointTest, NormalisedPositionFollowsOnlyAnOwnerWithASize)
{
    owner.setSize(0, 0);
    DraggablePoint point("P", &owner, 0, 30, 40, 21);
    EXPECT_EQ(point.getBounds(), juce::Rectangle<int>(20, 30, 21, 21));
    point.SetCentrePosition(5, 5);
    point.SetCentreX(8);
    EXPECT_EQ(point.GetNormalisedX(), 1.0f);
    EXPECT_EQ(point.GetNormalisedY(), 1.0f);

    // Each axis is handled on its own: 50 / 200 = 0.25 is stored for x, while y has no height to
    // divide by and keeps 1. The centre itself still moves to 50,60.
    owner.setSize(200, 0);
    point.SetCentreX(50);
    point.SetCentreY(60);
    EXPECT_FLOAT_EQ(point.GetNormalisedX(), 0.25f);
    EXPECT_EQ(point.GetNormalisedY(), 1.0f);
    EXPECT_EQ(point.GetCentre(), juce::Point<int>(50, 60));

    owner.setSize(200, 100);
    point.SetCentreY(25);
    EXPECT_FLOAT_EQ(point.GetNormalisedY(), 0.25f);
    // Both fractions are 0.25 by now, so restoring at the doubled size gives 400 × 0.25 = 100 and
    // 200 × 0.25 = 50. The x fraction was stored earlier, while the owner had a width but no
    // height.
    owner.setSize(400, 200);
    point.RestorePosition();
    EXPECT_EQ(point.GetCentre(), juce::Point<int>(100, 50));
    EXPECT_EQ(point.GetCentreX(), 100);
}

// A hover-only point shows while the mouse is over it or drags it, and not after.
TEST_F(PointTest, HoverOnlyPointShowsWhileHoveredOrDragged)
{
    DraggablePoint point("P", &owner, 0, 50, 50, 26);
    point.SetHoverOnly(true);
    const juce::Point<float> at(13.0f, 13.0f);
    EXPECT_EQ(CountDrawn(Paint(point)), 0);
    point.mouseEnter(Event(point, at, at, {}));
    EXPECT_GT(CountDrawn(Paint(point)), 0);
    point.mouseDown(Event(point, at, at));
    // The mouse leaves with the button still down, 40 pixels right of the middle of a 26 pixel
    // point, so the drag alone has to keep the point drawn.
    point.mouseExit(Event(point, at + juce::Point<float>(40.0f, 0.0f), at));
    EXPECT_GT(CountDrawn(Paint(point)), 0);
    point.mouseUp(Event(point, at + juce::Point<float>(40.0f, 0.0f), at));
    EXPECT_EQ(CountDrawn(Paint(point)), 0);
}

TEST_F(PointTest, InnerShapeAlphaFollowsTheFullFillFlag)
{
    struct Case
    {
        int shape;
        juce::Colour colour;
        bool fullFill;
        int alpha;
    };
    // Without full fill the inner shape gets 0.3 of full opacity: 0.3 × 255 = 76.5, about 77. With
    // it the colour's own alpha shows, so 0.5 gives 128.
    const Case cases[] = {
        {0, juce::Colours::white, false, 77},
        {0, juce::Colours::white, true, 255},
        {0, juce::Colours::white.withAlpha(0.5f), true, 128},
        {1, juce::Colours::white, false, 77},
        {1, juce::Colours::white, true, 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.shape) + (c.fullFill ? " full" : ""));
        DraggablePoint point("P", &owner, 0, 50, 50, 26);
        point.SetShape(c.shape);
        point.SetColour(c.colour);
        point.SetFullFill(c.fullFill);
        EXPECT_NEAR(Paint(point).getPixelAt(13, 13).getAlpha(), c.alpha, 2);
    }
}

// Nothing is drawn outside the inner shape (from 0.3 w on) but a circle's ring; any other shape
// draws nothing at all.
TEST_F(PointTest, OnlyCirclesHaveARing)
{
    struct Case
    {
        int shape;
        bool ring;
        bool drawnOutside;
    };
    const Case cases[] = {{0, true, true}, {0, false, false}, {1, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.shape) + (c.ring ? " ring" : ""));
        DraggablePoint point("P", &owner, 0, 50, 50, 26);
        point.SetShape(c.shape);
        point.SetRing(c.ring);
        point.SetFullFill(true);
        const juce::Image image = Paint(point);
        int outside = 0;
        // At 26 pixels the inner shape starts at 0.3 × 26 = 7.8 and ends at 18.2, so its edge may
        // partly cover pixels 7 and 18. The counted region therefore begins beyond them, at 6 and
        // 19.
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 26; ++x)
                if ((x < 7 || y < 7 || x > 18 || y > 18) && image.getPixelAt(x, y).getAlpha() != 0)
                    ++outside;
        EXPECT_EQ(outside > 0, c.drawnOutside);
    }
    DraggablePoint point("P", &owner, 0, 50, 50, 26);
    point.SetShape(2);
    point.SetRing(true);
    EXPECT_EQ(CountDrawn(Paint(point)), 0);
}

// The outline is w / 26 thick: one pixel at the nominal size, two at twice that (counted across
// the left edge of a square, where the translucent fill stays below half opacity).
TEST_F(PointTest, OutlineIsOnePixelAtTheNominalSize)
{
    for (const auto& [size, thickness] : {std::pair{26, 1}, {52, 2}})
    {
        SCOPED_TRACE(size);
        DraggablePoint point("P", &owner, 0, 50, 50, size);
        point.SetShape(1);
        const juce::Image image = Paint(point);
        int opaque = 0;
        // Scans the middle row from the left edge to the centre. The fill has an alpha near 77,
        // below the limit of 128, so what is counted is the outline: 26 / 26 = 1 pixel or 52 / 26
        // = 2.
        for (int x = 0; x < size / 2; ++x)
            opaque += image.getPixelAt(x, size / 2).getAlpha() > 128 ? 1 : 0;
        EXPECT_EQ(opaque, thickness);
    }
}
