// JUCE as the build compiles it (cmake/juce-patches): a shape moved far from the image, as a glyph
// far along a long line of text is, draws nothing there. JUCE kept an edge table's edges as x * 256
// in an int, and its conversion of a move past 8,388,607 pixels overflowed (a megabyte of text in a
// text box stopped the program as it drew it).
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
bool Drawn(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return true;
    return false;
}
} // namespace

TEST(JuceDrawing, AnEdgeTableMovedPastWhatItsEdgesHoldIsLeftEmpty)
{
    const struct
    {
        const char* name;
        float dx;
        int dy;
        bool kept;
    } cases[] = {
        {"near", 1000.5f, 20, true},
        {"far, still held", 8.0e6f, 0, true},
        {"far to the left, still held", -8.0e6f, 0, true},
        {"past the right", 9.0e6f, 0, false},
        {"past the left", -9.0e6f, 0, false},
        {"beyond an int", 3.0e9f, 0, false},
        {"infinite", std::numeric_limits<float>::infinity(), 0, false},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0, false},
        {"down past an int", 0.0f, std::numeric_limits<int>::max() - 4, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::EdgeTable table(juce::Rectangle<int>(0, 0, 8, 8));
        table.translate(c.dx, c.dy);
        EXPECT_EQ(!table.isEmpty(), c.kept);
        if (c.kept)
        {
            EXPECT_EQ(table.getMaximumBounds(), juce::Rectangle<int>(static_cast<int>(std::floor(c.dx)), c.dy, 8, 8));
        }
    }
}

// A glyph at x, drawn with the origin moved by `origin`: where it lands in the image it shows,
// elsewhere nothing is drawn.
TEST(JuceDrawing, TextFarAlongALineDrawsWhereItLandsAndNothingElsewhere)
{
    const struct
    {
        int x;
        int origin;
        bool drawn;
    } cases[] = {
        {10, 0, true}, {9000000, 0, false}, {-9000000, 0, false}, {9000000, -8999990, true}, {2000000000, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        juce::Image image(juce::Image::ARGB, 64, 32, true, juce::SoftwareImageType());
        {
            juce::Graphics g(image);
            g.setOrigin(c.origin, 0);
            g.setColour(juce::Colours::black);
            g.setFont(20.0f);
            g.drawSingleLineText("PPP", c.x, 24);
        }
        EXPECT_EQ(Drawn(image), c.drawn);
    }
}
