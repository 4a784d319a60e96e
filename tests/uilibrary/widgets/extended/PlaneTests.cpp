/*
 * Tests two widgets that edit values on a plane: a joystick for one X and Y pair, and an envelope
 * mixer with five points and optional weights. Most joystick tests build the widget directly over
 * a test store that records each write, so they can check order and quietness as well as values.
 * The mixer tests build from markup and read the shared parameters back. Both widgets load their
 * values when built, so a test sets the parameters first and makes the widget afterwards. In the
 * mixer and the rotated joystick the square is turned into a diamond, with (0, 0) at the left and
 * (1, 0) at the top.
 */
#include "tests/uilibrary/support/TestParameterControllers.h"
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/widgets/extended/EnvelopeMixer.h"
#include "uilibrary/widgets/extended/Joystick.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::DragEvent;
using nrv::test::MouseAt;

namespace
{
const juce::ModifierKeys kLeft = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys kCtrl = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier;
const juce::ModifierKeys kRight = juce::ModifierKeys::rightButtonModifier;

class JoystickTest : public nrv::test::ExtendedWidgetTest
{
protected:
    // A joystick over the test store's parameters 0 (X) and 1 (Y), 200 pixels square.
    Joystick& Make(int frames, bool rotate = false)
    {
        JoystickAttributes attributes;
        attributes.mFrameCount = frames;
        attributes.mRotate = rotate;
        // Assigning the new joystick destroys the one before it, so a reference from an earlier
        // Make must not be used after this call.
        joystick = std::make_unique<Joystick>("J", attributes, &generator, std::vector<int>{0, 1});
        joystick->setSize(200, 200);
        return *joystick;
    }

    // A press at the centre moved by (dx, dy), then released.
    void DragBy(float dx, float dy, juce::ModifierKeys modifiers = kLeft)
    {
        // All three events carry the same modifiers, since these choose between coarse and fine
        // movement.
        joystick->mouseDown(MouseAt(*joystick, 100, 100, modifiers));
        joystick->mouseDrag(DragEvent(*joystick, 100, 100, 100 + dx, 100 + dy, modifiers));
        joystick->mouseUp(MouseAt(*joystick, 100 + dx, 100 + dy, modifiers));
    }

    // Writes straight to the store and does not tell the joystick. A joystick that already exists
    // sees the values at its next press, while its frame waits for a change notice.
    void Values(float x, float y)
    {
        store[0].value = x;
        store[1].value = y;
    }

    // The order of these members matters: the joystick holds a pointer to the generator, which
    // refers to the store. Members are destroyed in reverse, so the joystick goes first.
    nrv::test::TestParameterStore store;
    nrv::test::TestControllerGenerator generator{store};
    std::unique_ptr<Joystick> joystick;
};

TEST_F(JoystickTest, FrameIndexInNormalAndRotatedMode)
{
    struct Case
    {
        int frames;
        bool rotate;
        float x, y;
        int frame;
    };
    // The frame is row × columns + column + 1. With 25 frames the grid is 5 by 5, so (0.3, 0.9)
    // gives column 1 and row 0, frame 2. In the rotated case (1, 0) is the middle of the top row,
    // frame 3. No frames at all still gives 1.
    const Case cases[] = {
        // Rows run top to bottom: Y 1 is the top row.
        {25, false, 0.0f, 1.0f, 1},
        {25, false, 1.0f, 0.0f, 25},
        {25, false, 0.5f, 0.5f, 13},
        {25, false, 0.3f, 0.9f, 2},
        // 10 frames make a 3 x 3 grid: the tenth never shows.
        {10, false, 1.0f, 0.0f, 9},
        {10, false, 0.0f, 1.0f, 1},
        // The diamond: (0, 0) at the left corner, (1, 0) at the top, (1, 1) at the right, (0, 1) at the bottom.
        {25, true, 0.0f, 0.0f, 11},
        {25, true, 1.0f, 0.0f, 3},
        {25, true, 1.0f, 1.0f, 15},
        {25, true, 0.0f, 1.0f, 23},
        {25, true, 0.5f, 0.5f, 13},
        {0, false, 1.0f, 0.0f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.frames) + (c.rotate ? " rotated " : " ") + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        Values(c.x, c.y);
        Joystick& pad = Make(c.frames, c.rotate);
        // The first check passes the values in; the second relies on what the joystick read from
        // the store when it was made.
        EXPECT_EQ(pad.GetFrameIndex(c.x, c.y), c.frame);
        EXPECT_EQ(pad.GetCurrentFrame(), c.frame);
    }
}

TEST_F(JoystickTest, DragsMoveFromThePressWithCoarseAndFineSensitivity)
{
    struct Case
    {
        float dx, dy;
        juce::ModifierKeys modifiers;
        float x, y;
    };
    // A coarse pixel is worth 0.004, so 25 pixels move a value by 0.1. At a sixteenth of that, 160
    // pixels give 0.04 instead of 0.64. The 1000-pixel drags ask for a change of 4 and stop at 0
    // or 1.
    const Case cases[] = {
        // No vertical movement leaves Y; upwards raises it.
        {25.0f, 0.0f, kLeft, 0.6f, 0.5f},
        {0.0f, -25.0f, kLeft, 0.5f, 0.6f},
        // Ctrl or the right button move 16 times less.
        {160.0f, 0.0f, kCtrl, 0.54f, 0.5f},
        {0.0f, 160.0f, kRight, 0.5f, 0.46f},
        // Far past the edges.
        {1000.0f, 1000.0f, kLeft, 1.0f, 0.0f},
        {-1000.0f, -1000.0f, kLeft, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        Values(0.5f, 0.5f);
        Make(25);
        // Cleared after Make so that only the writes of the drag itself are counted.
        store.writes.clear();
        DragBy(c.dx, c.dy, c.modifiers);
        EXPECT_NEAR(store[0].value, c.x, 1e-5);
        EXPECT_NEAR(store[1].value, c.y, 1e-5);
        // X then Y, the listeners told.
        ASSERT_EQ(store.writes.size(), 2u);
        EXPECT_EQ(store.writes[0].rfind("0=", 0), 0u);
        EXPECT_EQ(store.writes[1].find("quiet"), std::string::npos);
    }
    // The frame follows the values the listeners are told of.
    Values(0.5f, 0.5f);
    Make(25);
    DragBy(1000.0f, 1000.0f);
    joystick->OnParameterChanged(0);
    EXPECT_EQ(joystick->GetCurrentFrame(), 25);
}

TEST_F(JoystickTest, RotatedDragsTurnTheOffsetOnly)
{
    Values(0.5f, 0.5f);
    Make(25, true);
    // Rightwards on the screen runs towards the right corner, (1, 1): both values grow alike.
    DragBy(25.0f, 0.0f);
    // The turned offset is right plus up for X and right minus up for Y. Moving 25 pixels right
    // therefore adds 0.1 to both, and 25 pixels up gives +0.1 and -0.1.
    EXPECT_NEAR(store[0].value, 0.6f, 1e-3);
    EXPECT_NEAR(store[1].value, 0.6f, 1e-3);
    // Upwards runs towards the top corner, (1, 0).
    Values(0.5f, 0.5f);
    // No new joystick is made here, although the last drag left 0.6 in both values. Starting from
    // 0.5 again shows that each press reads the store afresh.
    DragBy(0.0f, -25.0f);
    EXPECT_NEAR(store[0].value, 0.6f, 1e-3);
    EXPECT_NEAR(store[1].value, 0.4f, 1e-3);
    // A press without movement changes nothing.
    Values(0.3f, 0.7f);
    DragBy(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(store[0].value, 0.3f);
    EXPECT_FLOAT_EQ(store[1].value, 0.7f);
}

TEST_F(JoystickTest, DoubleClickWritesHalfTheResetValues)
{
    Values(0.2f, 0.9f);
    store[0].resetValue = 1.0f;
    store[1].resetValue = 1.0f;
    Make(25);
    // The press is far from the centre, yet both values become 0.5, half of the reset value 1, so
    // the position plays no part.
    joystick->mouseDoubleClick(MouseAt(*joystick, 10, 10));
    EXPECT_FLOAT_EQ(store[0].value, 0.5f);
    EXPECT_FLOAT_EQ(store[1].value, 0.5f);
    EXPECT_EQ(store.writes, (std::vector<std::string>{"0=0.500000", "1=0.500000"}));

    // Ctrl writes the values as they are, quietly.
    store.writes.clear();
    joystick->mouseDoubleClick(MouseAt(*joystick, 10, 10, kCtrl));
    EXPECT_EQ(store.writes, (std::vector<std::string>{"0=0.500000 quiet", "1=0.500000 quiet"}));

    // A parameter that cannot be reset: nothing.
    store.writes.clear();
    // Only Y is made impossible to reset, and X must stay unwritten too: the pair is reset
    // together or not at all.
    store[1].resetable = false;
    joystick->mouseDoubleClick(MouseAt(*joystick, 10, 10));
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(JoystickTest, ElementReadsItsStripMappingAndFailures)
{
    nrv::test::WriteStrip(resources.getChildFile("joy_25.png"), 25, 20, 20);
    SetParameter(2, 0.25f);
    SetParameter(3, 0.75f);
    // Unsized, it takes one frame's size; the second text is the second bound parameter's.
    ASSERT_TRUE(Build(R"(<joystick title="J" x="0" y="0" image="joy_25.png" mapping-min="0" mapping-max="100"
        mapping-precision="2"><multiple_params param="2"/><multiple_params param="3"/></joystick>)"));
    auto* pad = Find<Joystick>("J");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->getWidth(), 20);
    EXPECT_EQ(pad->getHeight(), 20);
    // The mapping stretches 0 to 1 over 0 to 100 with two decimals, so 0.25 reads "25.00". An
    // index with no parameter behind it, such as 7, reads as zero rather than failing.
    EXPECT_EQ(pad->GetValueText(0), "25.00");
    EXPECT_EQ(pad->GetValueText(1), "75.00");
    EXPECT_EQ(pad->GetValueText(7), "0.00");
    // X 0.25, Y 0.75: column 1, row 1 of 5.
    EXPECT_EQ(pad->GetCurrentFrame(), 7);
    // Compares with the seventh colour of the strip, which ties the frame number to the part of
    // the image that is really drawn.
    EXPECT_EQ(Paint(*pad).getPixelAt(10, 10), nrv::test::FrameColour(7));

    struct Case
    {
        std::string element;
        std::string failure;
    };
    const std::string params = R"(<multiple_params param="0"/><multiple_params param="1"/>)";
    // Each row breaks one rule. A lower mapping bound needs an upper one, and an image name must
    // end in its frame count unless image-nb gives it, which is why joy_x.png fails on that
    // attribute. The last row binds one parameter where two are needed. The closing tag is added
    // when the row is built.
    const Case cases[] = {
        {R"(<joystick title="X" x="0" y="0" w="20" h="20" image="joy_25.png" mapping-min="0">)" + params,
         "Attribute (mapping-max) required not defined"},
        {R"(<joystick title="X" x="0" y="0" w="20" h="20" image="joy_x.png">)" + params,
         "Attribute (image-nb) required not defined"},
        {R"(<joystick title="X" x="0" y="0" w="20" h="20" image="none_25.png">)" + params,
         "Can't find image none_25.png for joystick X"},
        {R"(<joystick title="X" x="0" y="0" w="20" h="20" rotate="yes">)" + params,
         "Invalid argument for attribute rotate in node joystick: required 0 or 1"},
        {R"(<joystick title="X" x="0" y="0" w="20" h="20" mapping="bent" mapping-min="0" mapping-max="1">)" + params,
         "Potard Mapping not found bent"},
        {R"(<joystick title="X" x="0" y="0" w="20" h="20"><multiple_params param="0"/>)",
         "joystick - Wrong number of parameters: X"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        NewView();
        nrv::test::CapturedLogLines log("gui debug\ndescription debug\n");
        EXPECT_FALSE(Build(c.element + "</joystick>"));
        EXPECT_GE(log.Count(c.failure), 1);
    }
}

TEST_F(JoystickTest, NoImageDrawsNothing)
{
    Values(1.0f, 0.0f);
    Joystick& pad = Make(0);
    EXPECT_EQ(pad.GetCurrentFrame(), 1);
    const juce::Image shot = Paint(pad);
    for (int y = 0; y < shot.getHeight(); y += 20)
        for (int x = 0; x < shot.getWidth(); x += 20)
            ASSERT_EQ(shot.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
}

class MixerTest : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        std::string file;
        for (int id = 0; id < 14; ++id)
            file += "<param name=\"P" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
        Parameters(file);
    }

    static std::string ParamList(int count)
    {
        std::string list;
        for (int id = 0; id < count; ++id)
            list += "<multiple_params param=\"" + std::to_string(id) + "\"/>";
        return list;
    }

    // A 200-pixel mixer with the attributes given and the ten point parameters (and the weights).
    EnvelopeMixer& Make(const std::string& attributes, int parameters = 10)
    {
        // A new view per mixer keeps the title "M" unique for Find. Treat references to the mixer
        // before it as gone.
        NewView();
        EXPECT_TRUE(Build(R"(<envelopemixer title="M" x="0" y="0" w="200" h="200" line-color="ffff0000"
            hl-line-color="ff00ff00" )" + attributes + ">" + ParamList(parameters) + "</envelopemixer>"));
        auto* mixer = Find<EnvelopeMixer>("M");
        EXPECT_NE(mixer, nullptr);
        return *mixer;
    }

    // Points count from 1 and take two ids each, X then Y: point 1 has ids 0 and 1, point 5 has 8
    // and 9. Ids 10 to 13 are left for the weights.
    static void Point(int k, float x, float y)
    {
        SetParameter(2 * (k - 1), x);
        SetParameter(2 * (k - 1) + 1, y);
    }

    // Points on the corners and the centre of the plane.
    static void Diamond()
    {
        Point(1, 0.0f, 0.0f);
        Point(2, 1.0f, 0.0f);
        Point(3, 1.0f, 1.0f);
        Point(4, 0.0f, 1.0f);
        Point(5, 0.5f, 0.5f);
    }

    // Presses on the pixel of plane value (x, y) and drags to pixel (toX, toY).
    static void Drag(EnvelopeMixer& mixer, float x, float y, float toX, float toY, juce::ModifierKeys modifiers = kLeft)
    {
        // Starting from the point's own pixel makes the press select it. There is no release, so
        // the caller can still check the selection or send mouseUp itself.
        const juce::Point<float> from = mixer.ValueToPixel(x, y).toFloat();
        mixer.mouseDown(MouseAt(mixer, from.x, from.y, modifiers));
        mixer.mouseDrag(DragEvent(mixer, from.x, from.y, toX, toY, modifiers));
    }
};

TEST_F(MixerTest, PlaneGeometryRoundTripsAndTurnsTheSquare)
{
    EnvelopeMixer& mixer = Make("");
    // Back to the values and to the screen again: the same pixel, give or take one.
    for (float x = 0.0f; x <= 1.0f; x += 0.125f)
        for (float y = 0.0f; y <= 1.0f; y += 0.125f)
        {
            const juce::Point<int> at = mixer.ValueToPixel(x, y);
            const juce::Point<float> back = mixer.PixelToValue(static_cast<float>(at.x), static_cast<float>(at.y));
            const juce::Point<int> again = mixer.ValueToPixel(back.x, back.y);
            // ValueToPixel returns whole pixels, so a round trip can lose a fraction and land one
            // pixel away.
            EXPECT_LE(std::abs(again.x - at.x), 1) << x << "," << y;
            EXPECT_LE(std::abs(again.y - at.y), 1) << x << "," << y;
        }
    // (0, 0) left, (1, 0) top, (1, 1) right, (0, 1) bottom, inside the 0.08 margin.
    struct Corner
    {
        float x, y;
        int px, py;
    };
    for (const Corner& c : {Corner{0.0f, 0.0f, 14, 100}, Corner{1.0f, 0.0f, 100, 14}, Corner{1.0f, 1.0f, 185, 100},
                            Corner{0.0f, 1.0f, 100, 185}})
    {
        const juce::Point<int> at = mixer.ValueToPixel(c.x, c.y);
        EXPECT_NEAR(at.x, c.px, 1) << c.x << "," << c.y;
        EXPECT_NEAR(at.y, c.py, 1) << c.x << "," << c.y;
    }
}

TEST_F(MixerTest, HitTestTakesTheNearestPointWithinTheLimit)
{
    Diamond();
    // Moves point 2 onto point 1, which makes a tie that the nearest distance alone cannot settle.
    Point(2, 0.0f, 0.0f);
    EnvelopeMixer& mixer = Make("");
    // Points 1 and 2 at the same place: the lower number wins.
    EXPECT_TRUE(mixer.HitTestPoint(0.1f, 0.0f));
    EXPECT_EQ(mixer.GetSelectedPoint(), 1);
    EXPECT_TRUE(mixer.HitTestPoint(0.5f, 0.6f));
    EXPECT_EQ(mixer.GetSelectedPoint(), 5);
    // Squared distance 0.013225 is beyond 0.013.
    EXPECT_FALSE(mixer.HitTestPoint(0.5f, 0.615f));
    EXPECT_EQ(mixer.GetSelectedPoint(), -1);
}

TEST_F(MixerTest, DragsFollowThePrecisionAndStayOnThePlane)
{
    struct Case
    {
        float toX, toY;
        float x, y;
    };
    // From the centre point, far past each corner of the diamond.
    const Case cases[] = {
        {-1000.0f, 100.0f, 0.0f, 0.0f},
        {100.0f, -1000.0f, 1.0f, 0.0f},
        {1000.0f, 100.0f, 1.0f, 1.0f},
        {100.0f, 1000.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.toX) + "," + std::to_string(c.toY));
        Diamond();
        EnvelopeMixer& mixer = Make("");
        Drag(mixer, 0.5f, 0.5f, c.toX, c.toY);
        EXPECT_EQ(mixer.GetSelectedPoint(), 5);
        EXPECT_FLOAT_EQ(Parameter(8), c.x);
        EXPECT_FLOAT_EQ(Parameter(9), c.y);
        // The mixer's own copy of the point has to agree with the parameters it has just written.
        EXPECT_EQ(mixer.GetPoint(5), juce::Point<float>(c.x, c.y));
        mixer.mouseUp(MouseAt(mixer, c.toX, c.toY));
        EXPECT_EQ(mixer.GetSelectedPoint(), -1);
    }

    // With the fine precision (-5 by default) the point moves a fifth as far as the mouse.
    Diamond();
    EnvelopeMixer& mixer = Make("");
    // This pixel is 0.5 away from the centre point in X alone. A fifth of that is 0.1, so X should
    // reach 0.6 and Y should stay; the tolerance of 0.01 covers rounding to whole pixels.
    const juce::Point<int> right = mixer.ValueToPixel(1.0f, 0.5f);
    Drag(mixer, 0.5f, 0.5f, static_cast<float>(right.x), static_cast<float>(right.y), kCtrl);
    EXPECT_NEAR(Parameter(8), 0.6f, 0.01f);
    EXPECT_NEAR(Parameter(9), 0.5f, 0.01f);
}

TEST_F(MixerTest, WeightsBelongToWhereThePointWent)
{
    Diamond();
    // Weights need four more parameters, 14 in all. The drag takes point 5 to the top corner,
    // where point 2 lies, so id 11 gets the full weight. Weights taken from the old place at the
    // centre would not single out one corner.
    EnvelopeMixer& mixer = Make(R"(compute-coeff="1")", 14);
    Drag(mixer, 0.5f, 0.5f, 100.0f, -1000.0f);
    EXPECT_FLOAT_EQ(Parameter(10), 0.0f);
    EXPECT_FLOAT_EQ(Parameter(11), 1.0f);
    EXPECT_FLOAT_EQ(Parameter(12), 0.0f);
    EXPECT_FLOAT_EQ(Parameter(13), 0.0f);
    // Writing for 0 takes id 11 down to 0 first, so the 1 found after the next call must come from
    // that call and not from the drag.
    mixer.WriteWeights(0);
    EXPECT_FLOAT_EQ(Parameter(11), 0.0f);
    mixer.WriteWeights(2);
    EXPECT_FLOAT_EQ(Parameter(11), 1.0f);
}

TEST_F(MixerTest, OnlyTheFirstHighlightedSegmentTakesTheHighlightColour)
{
    Diamond();
    EnvelopeMixer& mixer = Make("");
    nrv::test::CallSlot(mixer, "segment-2-hl");
    nrv::test::CallSlot(mixer, "segment-3-hl");
    const juce::Image shot = Paint(mixer);
    const juce::Point<float> corners[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}, {0.5f, 0.5f}};
    for (int segment = 1; segment <= 4; ++segment)
    {
        const juce::Point<float> a = mixer.ValueToPixel(corners[segment - 1].x, corners[segment - 1].y).toFloat();
        const juce::Point<float> b = mixer.ValueToPixel(corners[segment].x, corners[segment].y).toFloat();
        // Segment n joins points n and n + 1, and its middle is clear of the other lines.
        // Comparing red with green, not exact colours, allows for blending at the edges of a thin
        // line.
        const juce::Point<int> middle = ((a + b) / 2.0f).roundToInt();
        const juce::Colour colour = shot.getPixelAt(middle.x, middle.y);
        SCOPED_TRACE(segment);
        if (segment == 2)
            EXPECT_GT(colour.getGreen(), colour.getRed());
        else
            EXPECT_GT(colour.getRed(), colour.getGreen());
    }
    nrv::test::CallSlot(mixer, "segment-2-no-hl");
    EXPECT_FALSE(mixer.IsSegmentHighlighted(2));
    // Segment 3 was painted in the plain colour, yet its flag was set all along, and clearing
    // segment 2 leaves it alone.
    EXPECT_TRUE(mixer.IsSegmentHighlighted(3));
}

TEST_F(MixerTest, TheDraggedPointShowsItsOnPicture)
{
    const juce::Colour off = juce::Colours::blue;
    const juce::Colour on = juce::Colours::yellow;
    for (int i = 0; i < 5; ++i)
    {
        // Picture names count from 0 while points count from 1, so point 1 uses pt0Off.png and
        // pt0On.png.
        Picture("pt" + std::to_string(i) + "Off.png", 10, 10, off);
        Picture("pt" + std::to_string(i) + "On.png", 10, 10, on);
    }
    Diamond();
    EnvelopeMixer& mixer = Make(R"(img-path="pt")");
    const juce::Point<int> first = mixer.ValueToPixel(0.0f, 0.0f);
    const juce::Point<int> last = mixer.ValueToPixel(0.5f, 0.5f);
    // Three pixels below the point is still inside a 10-pixel picture but off the line, which
    // climbs from here to the top corner.
    EXPECT_EQ(Paint(mixer).getPixelAt(first.x, first.y + 3), off);
    // A press alone is enough to select the point and switch its picture; no drag is needed. Point
    // 5 must keep its off picture.
    mixer.mouseDown(MouseAt(mixer, static_cast<float>(first.x), static_cast<float>(first.y)));
    ASSERT_EQ(mixer.GetSelectedPoint(), 1);
    const juce::Image shot = Paint(mixer);
    EXPECT_EQ(shot.getPixelAt(first.x, first.y + 3), on);
    EXPECT_EQ(shot.getPixelAt(last.x + 3, last.y + 3), off);

    // Without pictures only the lines are drawn.
    EnvelopeMixer& bare = Make("");
    const juce::Image lines = Paint(bare);
    EXPECT_EQ(lines.getPixelAt(first.x, first.y + 3).getAlpha(), 0);
    // Pixel (57, 57) is the middle of segment 1, which runs from about (14, 100) to (100, 14).
    EXPECT_GT(lines.getPixelAt(57, 57).getRed(), 0);
}

TEST_F(MixerTest, ElementFailures)
{
    struct Case
    {
        std::string attributes;
        int parameters;
        std::string failure;
    };
    // With 9 parameters the last one is missing, the Y of point 5, which the message calls Y4
    // because it counts from 0. Asking for weights with 10 parameters fails too, since that takes
    // 14. Neither precision may be 0, and compute-coeff takes 0 or 1. A missing picture set is
    // reported by its first file.
    const Case cases[] = {
        {"", 9, "EnvelopeMixer::Create : unable to find parameter attached to Y4"},
        {R"(compute-coeff="1")", 10, "envelopemixer - Wrong number of parameters: M"},
        {R"(mouse-precision="0")", 10, "Invalid value 0 for attribute mouse-precision in node envelopemixer"},
        {R"(mouse-precision-finetune="0")", 10,
         "Invalid value 0 for attribute mouse-precision-finetune in node envelopemixer"},
        {R"(img-path="nothere")", 10, "Can't find image nothere0Off.png for envelopemixer M"},
        {R"(compute-coeff="2")", 10, "Invalid argument for attribute compute-coeff in node envelopemixer"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        NewView();
        nrv::test::CapturedLogLines log("gui debug\ndescription debug\n");
        EXPECT_FALSE(Build(R"(<envelopemixer title="M" x="0" y="0" w="200" h="200" )" + c.attributes + ">" +
                           ParamList(c.parameters) + "</envelopemixer>"));
        EXPECT_GE(log.Count(c.failure), 1);
    }
}
} // namespace
