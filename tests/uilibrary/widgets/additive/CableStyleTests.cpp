/*
 * Checks how a JUCE component turns simulated particle positions into a drawn cable, by comparing
 * its stored points, bounds, painted pixels and repaint requests with values worked out by hand.
 * The usual path runs from plain points through Particles into UpdateShape, which rounds and
 * stores them, places the component and rebuilds its path. Painting also draws on the shade table,
 * so the colour tests call BuildShadeTable before paint. NeedsRefresh, GetCableBounds and
 * CableIntersects answer from the points the last UpdateShape stored, so the order of calls
 * matters within a test. No state passes between tests: those that need a cable build their own.
 */
#include "uilibrary/widgets/additive/CableStyle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Keeps the order of the points, so particle i corresponds to GetPoints()[i] after an UpdateShape.
// The last two constructor arguments are the same for every particle; the tests vary position
// alone.
std::vector<CableParticle> Particles(const std::vector<juce::Point<double>>& points)
{
    std::vector<CableParticle> particles;
    for (const juce::Point<double>& point : points)
        particles.emplace_back(point.x, point.y, 0.0, 0.01);
    return particles;
}

// A chain of `count` particles at (10 i, 20).
std::vector<CableParticle> Row(int count)
{
    std::vector<juce::Point<double>> points;
    for (int i = 0; i < count; ++i)
        points.push_back({10.0 * i, 20.0});
    return Particles(points);
}

// Records the areas a child asks its parent to repaint, in the parent's coordinates.
struct RepaintRecorder : juce::CachedComponentImage
{
    // One entry per request, in order of arrival. Tests clear it just before the call they
    // measure, so that its size counts the requests of that call.
    std::vector<juce::Rectangle<int>> areas;
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // A full repaint carries no area, so it is logged as a rectangle of -1s, which cannot be
        // mistaken for one of the partial areas the tests expect.
        areas.push_back({-1, -1, -1, -1});
        // Returning true lets JUCE carry on with its normal repaint handling; the recorder listens
        // without replacing it.
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return true;
    }
    void releaseResources() override {}
};

// Compares channel by channel, alpha included. The channels are 8-bit values promoted to int
// before the subtraction, so a negative difference does not wrap. The tolerance absorbs the
// rounding of blending and of reading back half-transparent pixels, which an ARGB image stores
// premultiplied.
bool Close(juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs(actual.getRed() - expected.getRed()) <= tolerance &&
           std::abs(actual.getGreen() - expected.getGreen()) <= tolerance &&
           std::abs(actual.getBlue() - expected.getBlue()) <= tolerance &&
           std::abs(actual.getAlpha() - expected.getAlpha()) <= tolerance;
}

std::string Describe(juce::Colour colour)
{
    return colour.toDisplayString(true).toStdString();
}
} // namespace

TEST(CableStyle, ConstructionTakesNoClicksAndShowsNothing)
{
    CableStyle style("Cable", 5, 40);
    EXPECT_EQ(style.getName(), "Cable");
    // Both flags start as true, so a false afterwards must have been written by the call.
    bool clicks = true;
    bool childClicks = true;
    style.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);
    EXPECT_FALSE(childClicks);
    EXPECT_EQ(style.getBounds(), juce::Rectangle<int>());
    ASSERT_EQ(style.GetPoints().size(), 40u);
    EXPECT_EQ(style.GetPoints()[39], juce::Point<int>());
    EXPECT_TRUE(style.GetPath().isEmpty());
    // Until BuildShadeTable runs, all 256 entries are transparent black, not opaque black; the
    // test of painting without a table relies on this.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(style.GetShade(i).getARGB(), 0u) << i;
}

// The amount is the weight of the first colour: 255 gives its red, green and blue, 0 gives those
// of the second. Alpha is not blended but taken from the second colour. In the last row 85 is a
// third of 255, so red goes from 3 towards 0 by one third and ends at 2.
TEST(CableStyle, BlendColourCutsTowardZero)
{
    struct Case
    {
        juce::Colour a;
        juce::Colour b;
        // Held as an int so that a failure message prints a number; a std::uint8_t would be
        // streamed as a character.
        int amount;
        juce::Colour expected;
    };
    const Case cases[] = {
        {juce::Colour::fromRGBA(10, 20, 30, 40), juce::Colour::fromRGBA(200, 150, 100, 250), 255,
         juce::Colour::fromRGBA(10, 20, 30, 250)},
        {juce::Colour::fromRGBA(10, 20, 30, 40), juce::Colour::fromRGBA(200, 150, 100, 250), 0,
         juce::Colour::fromRGBA(200, 150, 100, 250)},
        // 255 × 128/255 is just above 128 in single precision: cut to 128 either way.
        {juce::Colour::fromRGBA(0, 0, 0, 255), juce::Colour::fromRGBA(255, 255, 255, 64), 128,
         juce::Colour::fromRGBA(127, 127, 127, 64)},
        {juce::Colour::fromRGBA(255, 255, 255, 255), juce::Colour::fromRGBA(0, 0, 0, 64), 128,
         juce::Colour::fromRGBA(128, 128, 128, 64)},
        {juce::Colour::fromRGBA(0, 100, 200, 255), juce::Colour::fromRGBA(3, 100, 197, 255), 85,
         juce::Colour::fromRGBA(2, 100, 198, 255)},
    };
    for (const Case& c : cases)
    {
        const juce::Colour blended = CableStyle::BlendColour(c.a, c.b, static_cast<std::uint8_t>(c.amount));
        EXPECT_EQ(blended, c.expected) << c.amount << " gave " << Describe(blended);
    }
}

TEST(CableStyle, ShadeTableRunsFromDarkToLight)
{
    CableStyle style("Cable", 5, 40);
    style.BuildShadeTable(juce::Colours::white);
    EXPECT_EQ(style.GetShade(255), juce::Colour(255, 255, 255));
    const juce::Colour dark = style.GetShade(0);
    EXPECT_EQ(dark.getRed(), dark.getGreen());
    EXPECT_EQ(dark.getRed(), dark.getBlue());
    // Half of 255 is 127.5, so either neighbouring whole value is accepted.
    EXPECT_NEAR(dark.getRed(), 128, 1);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ(style.GetShade(i).getAlpha(), 255) << i;
        if (i > 0)
        {
            // Neighbouring entries may be equal: 256 entries share about 128 levels of red here,
            // so the table can only be required not to fall.
            ASSERT_GE(style.GetShade(i).getRed(), style.GetShade(i - 1).getRed()) << i;
        }
    }

    // A coloured cable: the light end is brighter and paler, the dark end half as bright, and
    // every entry keeps the colour's alpha.
    const juce::Colour red = juce::Colour::fromRGBA(200, 40, 40, 100);
    // The second call replaces the white table completely. For (200, 40, 40) the dark end is (100,
    // 20, 20).
    style.BuildShadeTable(red);
    // Alpha is forced to 255 on both sides so that this line judges the colour alone; the loop
    // below checks the alpha of 100.
    EXPECT_EQ(style.GetShade(0).withAlpha(std::uint8_t{255}),
              red.withMultipliedBrightness(0.5f).withAlpha(std::uint8_t{255}));
    const juce::Colour light = style.GetShade(255);
    EXPECT_EQ(light.getRed(), 255);
    // The saturation of (200, 40, 40) is 160 / 200 = 0.8, so the light end should have about 0.4,
    // which at full brightness is close to (255, 153, 153).
    EXPECT_NEAR(light.getSaturation(), red.getSaturation() * 0.5f, 0.01f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(style.GetShade(i).getAlpha(), 100) << i;
}

// The tube painted ten times larger, read back across the cable: (40, 0) to (240, 0) in the
// component, so its middle line is row 100 of the image at x = 1400.
TEST(CableStyle, PaintsConcentricStrokes)
{
    // Names the stroke that is topmost at a row. Inner strokes are painted over wider ones, so
    // Core hides Middle and Rim beneath it.
    enum Shade
    {
        None,
        Rim,
        Middle,
        Core
    };
    struct Case
    {
        int width;
        std::vector<std::pair<int, Shade>> rows; // image row, shade seen there
    };
    // Radii are in image rows, ten to a component pixel. The rim's radius is the width times 10/3
    // and each stroke inside it is 5 rows smaller: width 5 gives 16.7, 11.7 and 6.7. Sample rows
    // stay clear of these edges, where antialiasing mixes shades: row 109 is about 9 rows from the
    // middle, between 6.7 and 11.7. A width of zero or less paints nothing.
    const Case cases[] = {
        // Radii 16.7 (rim, entry 0 at half alpha), 11.7 (entry 170) and 6.7 (entry 255).
        {5, {{100, Core}, {96, Core}, {109, Middle}, {91, Middle}, {114, Rim}, {85, Rim}, {118, None}, {81, None}}},
        // One stroke of radius 6.7.
        {2, {{100, Rim}, {104, Rim}, {108, None}}},
        // Radii 10 (rim) and 5 (entry 255).
        {3, {{100, Core}, {103, Core}, {107, Rim}, {111, None}}},
        // Radii 13.3 (rim) and 8.3 (entry 255).
        {4, {{100, Core}, {106, Core}, {111, Rim}, {115, None}}},
        {0, {{100, None}}},
        {-4, {{100, None}}},
    };
    const juce::Colour colour(220, 30, 30);
    for (const Case& c : cases)
    {
        CableStyle style("Cable", 5, 2);
        style.BuildShadeTable(colour);
        style.UpdateShape(Particles({{50, 20}, {250, 20}}));
        // Set after UpdateShape, so the new width has to reach the painting without another shape
        // update.
        style.SetWidth(c.width);
        EXPECT_EQ(style.getBounds(), juce::Rectangle<int>(40, 10, 220, 20));
        // The bounds of 220 × 20 become 2200 × 200 when scaled, which fits. The image starts out
        // cleared, and the software type keeps the pixels independent of the platform's own
        // renderer.
        juce::Image image(juce::Image::ARGB, 2600, 300, true, juce::SoftwareImageType());
        {
            // The inner scope destroys the graphics context before any pixel is read.
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::scale(10.0f));
            style.paint(g);
        }
        for (const auto& [row, shade] : c.rows)
        {
            const juce::Colour pixel = image.getPixelAt(1400, row);
            // A default juce::Colour is transparent black, which is what the cleared image holds,
            // so None needs no branch of its own.
            juce::Colour expected;
            if (shade == Rim)
                expected = style.GetShade(0).withAlpha(0.5f);
            else if (shade == Middle)
                expected = style.GetShade(170);
            else if (shade == Core)
                expected = style.GetShade(255);
            EXPECT_TRUE(Close(pixel, expected, 3)) << "width " << c.width << " row " << row << ": " << Describe(pixel)
                                                   << " instead of " << Describe(expected);
        }
    }
}

TEST(CableStyle, WithoutAShadeTableOnlyTheBlackRimShows)
{
    CableStyle style("Cable", 5, 2);
    style.UpdateShape(Particles({{50, 20}, {250, 20}}));
    juce::Image image(juce::Image::ARGB, 2600, 300, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(10.0f));
        style.paint(g);
    }
    // Row 100 would be core and row 114 rim in a shaded cable of width 5. With an empty table the
    // inner strokes are fully transparent, so the half-transparent rim shows through at both.
    for (const int row : {100, 114})
    {
        const juce::Colour pixel = image.getPixelAt(1400, row);
        EXPECT_TRUE(Close(pixel, juce::Colours::black.withAlpha(0.5f), 2)) << row << ": " << Describe(pixel);
    }
}

// The bounds come from the points plus a fixed margin, so even a wider line leaves them alone.
TEST(CableStyle, SetWidthKeepsTheSize)
{
    CableStyle style("Cable", 5, 2);
    style.UpdateShape(Particles({{50, 20}, {250, 20}}));
    const juce::Rectangle<int> bounds = style.getBounds();
    style.SetWidth(9);
    EXPECT_EQ(style.GetLineWidth(), 9);
    EXPECT_EQ(style.getBounds(), bounds);
}

TEST(CableStyle, PointsRoundHalfUpCutTowardZero)
{
    // Adding 0.5 and then cutting towards zero is not symmetric: 2.5 becomes 3, but -2.5 becomes
    // -2, and -3.6 becomes -3.1 and then -3. Replacing it with an ordinary rounding call would
    // shift negative positions.
    const std::vector<std::pair<double, int>> cases{{-2.7, -2}, {-2.5, -2}, {-3.6, -3}, {-0.4, 0},
                                                    {2.49, 2},  {2.5, 3},   {7.0, 7}};
    // The point count must match the list, because an update with fewer particles than points is
    // ignored.
    CableStyle style("Cable", 5, static_cast<int>(cases.size()));
    std::vector<juce::Point<double>> points;
    // The y values mirror the x values, so both axes see each case with both signs.
    for (const auto& [x, pixel] : cases)
        points.push_back({x, -x});
    style.UpdateShape(Particles(points));
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ(style.GetPoints()[i].x, cases[i].second) << cases[i].first;
        EXPECT_EQ(style.GetPoints()[i].y, static_cast<int>(-cases[i].first + 0.5)) << cases[i].first;
    }
}

TEST(CableStyle, NeedsRefreshOnlyForVisibleMoves)
{
    struct Case
    {
        const char* what;
        int moved; // particles moved in x, from the first
        double by; // pixels each
        bool refresh;
    };
    // The cases fit a sum of the square roots of the distances moved in whole pixels, with a
    // refresh from 11 upwards. One point by 121 gives 11 and one by 120 falls short; eleven points
    // by 1 give 11 and ten give 10. A move of -121 from x = 0 rounds to -120, hence the extra
    // pixel needed on that side.
    const Case cases[] = {
        {"unchanged", 0, 0, false},
        {"all within rounding", 40, 0.4, false},
        {"one by 121", 1, 121, true},
        {"one by 120", 1, 120, false},
        {"eleven by 1", 11, 1, true},
        {"ten by 1", 10, 1, false},
        {"one by -121, cut to 120", 1, -121, false},
        {"one by -122", 1, -122, true},
        {"two by 4 (2 + 2)", 2, 4, false},
    };
    for (const Case& c : cases)
    {
        CableStyle style("Cable", 5, 40);
        std::vector<CableParticle> particles = Row(40);
        EXPECT_TRUE(style.NeedsRefresh(particles)) << "all points start at (0, 0)";
        style.UpdateShape(particles);
        // The particles move after UpdateShape, so the comparison is with the stored pixel
        // positions, not with the particles' own earlier ones.
        for (int i = 0; i < c.moved; ++i)
            particles[static_cast<std::size_t>(i)].Translate(c.by, 0);
        EXPECT_EQ(style.NeedsRefresh(particles), c.refresh) << c.what;
    }
}

TEST(CableStyle, UpdateShapeKeepsBoundsWithinFivePixels)
{
    // The points' box is (100, 100) to (200, 150); bounds set by UpdateShape lie 10 pixels outside.
    struct Case
    {
        juce::Rectangle<int> placed;
        bool kept;
    };
    // Each edge may lie up to 5 pixels from the points' box, inside or outside, before the
    // component is placed again. The margin of 10 exceeds that, so bounds set by UpdateShape are
    // recomputed at its next call. In the margin row both outcomes give the same rectangle; the
    // later move at the end of the test shows the recomputing.
    const Case cases[] = {
        {{95, 95, 110, 60}, true},  // every edge 5 outside
        {{105, 105, 90, 40}, true}, // every edge 5 inside
        {{94, 95, 111, 60}, false}, // left 6 outside
        {{95, 94, 110, 61}, false}, // top 6 outside
        {{95, 95, 111, 60}, false}, // right 6 outside
        {{95, 95, 110, 61}, false}, // bottom 6 outside
        {{90, 90, 120, 70}, false}, // the margin UpdateShape itself leaves
        {{0, 0, 0, 0}, false},
    };
    const juce::Rectangle<int> margin(90, 90, 120, 70);
    for (const Case& c : cases)
    {
        CableStyle style("Cable", 5, 2);
        style.setBounds(c.placed);
        // The line rises to the right, so neither point is a corner of the box at its top left;
        // the box must come from the minimum and maximum of each axis.
        style.UpdateShape(Particles({{100, 150}, {200, 100}}));
        EXPECT_EQ(style.getBounds(), c.kept ? c.placed : margin) << c.placed.toString();
        // The path is drawn relative to the bounds the call leaves.
        const juce::Rectangle<int> bounds = style.getBounds();
        // Bounds kept at (95, 95) put the path at (5, 5), while the margin puts it at (10, 10).
        EXPECT_EQ(style.GetPath().getBounds(),
                  juce::Rectangle<float>(100.0f - bounds.getX(), 100.0f - bounds.getY(), 100, 50));
    }

    // A later move of a few pixels places the margin again.
    CableStyle style("Cable", 5, 2);
    style.UpdateShape(Particles({{100, 150}, {200, 100}}));
    style.UpdateShape(Particles({{103, 152}, {203, 102}}));
    EXPECT_EQ(style.getBounds(), juce::Rectangle<int>(93, 92, 120, 70));
}

TEST(CableStyle, UpdateShapeRepaintsWhereTheCableWasAndIs)
{
    juce::Component parent;
    parent.setBounds(0, 0, 400, 300);
    // JUCE drops repaint requests on an invisible component, so the parent must be visible for the
    // recorder to hear anything.
    parent.setVisible(true);
    auto* recorder = new RepaintRecorder();
    // The parent takes ownership of the recorder and deletes it; the raw pointer is valid as long
    // as the parent keeps it.
    parent.setCachedComponentImage(recorder);
    CableStyle style("Cable", 5, 3);
    parent.addAndMakeVisible(style);

    // From nothing: the old boxes are those of points at (0, 0); the repaint is cut to the bounds.
    recorder->areas.clear();
    style.UpdateShape(Particles({{20, 30}, {40, 30}, {60, 50}}));
    EXPECT_EQ(style.getBounds(), juce::Rectangle<int>(10, 20, 60, 40));
    ASSERT_EQ(recorder->areas.size(), 1u);
    // The old box (-5, -5) to (5, 5) and the new ones join to (-5, -5) to (65, 55). Cut to the
    // bounds (10, 20) to (70, 60), that leaves (10, 20) to (65, 55).
    EXPECT_EQ(recorder->areas[0], juce::Rectangle<int>(10, 20, 55, 35));

    // The last point moves right: the old segment boxes and the new ones.
    recorder->areas.clear();
    style.UpdateShape(Particles({{20, 30}, {40, 30}, {70, 50}}));
    EXPECT_EQ(style.getBounds(), juce::Rectangle<int>(10, 20, 70, 40));
    ASSERT_EQ(recorder->areas.size(), 1u);
    // The area reaches x = 75, past the old right edge at 70. The new bounds therefore have to be
    // in place before the repaint is requested, or JUCE would clip it.
    EXPECT_EQ(recorder->areas[0], juce::Rectangle<int>(15, 25, 60, 30));

    // A hidden cable repaints nothing.
    style.setVisible(false);
    // Hiding a child makes its parent repaint, so the list is cleared after the cable is hidden.
    recorder->areas.clear();
    style.UpdateShape(Particles({{20, 30}, {40, 30}, {90, 50}}));
    EXPECT_EQ(style.getBounds(), juce::Rectangle<int>(10, 20, 90, 40));
    EXPECT_TRUE(recorder->areas.empty());
    // The parent holds a plain pointer to the cable on the stack, so the link is undone before
    // either is destroyed.
    parent.removeChildComponent(&style);
}

TEST(CableStyle, TooFewPointsOrParticlesChangeNothing)
{
    CableStyle empty("Empty", 5, 0);
    empty.UpdateShape(Row(3));
    EXPECT_EQ(empty.getBounds(), juce::Rectangle<int>());
    EXPECT_FALSE(empty.NeedsRefresh(Row(3)));
    EXPECT_EQ(empty.GetCableBounds(), juce::Rectangle<int>());
    EXPECT_FALSE(empty.CableIntersects({-100, -100, 1000, 1000}));

    CableStyle style("Cable", 5, 40);
    // One particle short of 40 leaves the cable wholly unchanged; there is no partial update.
    style.UpdateShape(Row(39));
    EXPECT_EQ(style.getBounds(), juce::Rectangle<int>());
    EXPECT_FALSE(style.NeedsRefresh(Row(39)));

    CableStyle single("Single", 5, 1);
    single.UpdateShape(Particles({{7, 8}}));
    EXPECT_EQ(single.GetCableBounds(), juce::Rectangle<int>(2, 3, 10, 10));
    // A single point has bounds, but the intersection test works on segments, and one point forms
    // none.
    EXPECT_FALSE(single.CableIntersects({0, 0, 20, 20}));
}

TEST(CableStyle, FarAndUndefinedPositionsStayInRange)
{
    CableStyle style("Cable", 5, 3);
    // An undefined coordinate becomes 0, and far ones are limited to ±2^28. Casting 3e9 straight
    // to a 32-bit int would be undefined behaviour; the limit also leaves room to add margins or
    // subtract two extremes without overflow.
    style.UpdateShape(Particles({{std::nan(""), 1e300}, {-1e300, 5}, {3e9, -3e9}}));
    EXPECT_EQ(style.GetPoints()[0].x, 0);
    EXPECT_EQ(style.GetPoints()[0].y, 268435456);
    EXPECT_EQ(style.GetPoints()[1].x, -268435456);
    EXPECT_EQ(style.GetPoints()[2].y, -268435456);
    EXPECT_TRUE(style.NeedsRefresh(Row(3)));
    EXPECT_TRUE(style.CableIntersects({0, 0, 1, 1}));
}

TEST(CableStyle, CableBoundsAndIntersection)
{
    CableStyle style("Cable", 5, 3);
    style.UpdateShape(Particles({{0, 0}, {20, 0}, {20, 40}}));
    EXPECT_EQ(style.GetCableBounds(), juce::Rectangle<int>(-5, -5, 30, 50));

    // Segment boxes: (−5, −5) to (25, 5) and (15, −5) to (25, 45).
    struct Case
    {
        juce::Rectangle<int> area;
        bool intersects;
    };
    // Edges that merely touch count as intersecting, unlike in juce::Rectangle::intersects. The
    // area (0, 6) to (10, 16) lies within the overall cable bounds yet misses both segment boxes,
    // so testing against those bounds would not be enough.
    const Case cases[] = {
        {{25, 0, 10, 10}, true},                             // touches the right edge
        {{26, 0, 10, 10}, false},  {{-15, 0, 10, 10}, true}, // touches the left edge
        {{-16, 0, 10, 10}, false}, {{0, 5, 10, 10}, true},   // touches the bottom of the first box
        {{0, 6, 10, 10}, false},                             // below the first, left of the second
        {{5, 44, 10, 10}, true},                             // reaches into the second
        {{5, 45, 10, 10}, true},                             // touches its bottom-left corner
        {{5, 46, 10, 10}, false},  {{0, -15, 10, 10}, true}, // touches the top
        {{0, -16, 10, 10}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(style.CableIntersects(c.area), c.intersects) << c.area.toString();
}

TEST(CableStyle, IsNearSegment)
{
    struct Case
    {
        double px, py, x1, y1, x2, y2;
        bool near;
    };
    // The offset is measured along one axis, not at right angles to the line: 3 passes and 4
    // fails. Thus (10, 14) fails beside the diagonal, although its true distance is only about
    // 2.8. Past either end an overrun of 4 still passes and 4.1 fails. A segment of zero length is
    // accepted as input and behaves as a point.
    const Case cases[] = {
        {10, 3, 0, 0, 20, 0, true},    {10, 4, 0, 0, 20, 0, false},
        {25, 0, 0, 0, 20, 0, false},   {24, 0, 0, 0, 20, 0, true},
        {-4, 0, 0, 0, 20, 0, true},    {-4.1, 0, 0, 0, 20, 0, false},
        {8, 8, 5, 5, 5, 5, true},      {9, 5, 5, 5, 5, 5, false},
        {3, 10, 0, 0, 0, 20, true}, // a steep segment measures across x
        {4, 10, 0, 0, 0, 20, false},   {0, 24, 0, 0, 0, 20, true},
        {0, 25, 0, 0, 0, 20, false},   {10, 12, 0, 0, 20, 20, true}, // diagonal: 2 off the line
        {10, 14, 0, 0, 20, 20, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CableStyle::IsNearSegment(c.px, c.py, c.x1, c.y1, c.x2, c.y2), c.near)
            << c.px << "," << c.py << " to " << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
}
