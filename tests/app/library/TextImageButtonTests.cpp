/*
 * Checks how a button with a picture and a caption lays itself out, colours itself and takes
 * clicks. Each test gives the button a size and mostly a plain picture, then paints it into an
 * image. The layout is read back through GetImageBounds and GetCaptionBounds after painting, and
 * the colours are looked for in the painted pixels.
 */
#include "app/editor/TextImageButton.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

using nrv::TextImageButton;

namespace
{
// The image starts out transparent and is then filled, so every pixel has the given colour.
juce::Image Solid(int width, int height, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), colour);
    return image;
}

// The first false keeps the button at the size the test gave it. Proportions are preserved, and
// the over and down pictures are left empty so that the normal one serves every state and just the
// overlay colour differs.
void SetPicture(TextImageButton& button, const juce::Image& image, bool rescale, juce::Colour normal = {},
                juce::Colour over = {}, juce::Colour down = {})
{
    button.setImages(false, rescale, true, image, 1.0f, normal, {}, 1.0f, over, {}, 1.0f, down);
}

// Painting happens before this returns, so the bounds read afterwards belong to the size and
// picture just set.
juce::Image Paint(TextImageButton& button)
{
    return button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
}

// Any pixel inside the area close to the colour.
bool HasColour(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // Clipping keeps the search inside the image. An empty area finds nothing and gives false.
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Colour p = image.getPixelAt(x, y);
            // The tolerance of 40 per channel allows for smoothed edges, and the alpha limit keeps
            // transparent pixels from matching whatever colour they hold.
            if (std::abs(p.getRed() - colour.getRed()) < 40 && std::abs(p.getGreen() - colour.getGreen()) < 40 &&
                std::abs(p.getBlue() - colour.getBlue()) < 40 && p.getAlpha() > 200)
                return true;
        }
    return false;
}
} // namespace

TEST(TextImageButton, CaptionIsTheNameAndTheWholeButtonIsClickable)
{
    nrv::test::DefaultLook look;
    TextImageButton button("Store To", "Stores.");
    EXPECT_EQ(button.getName(), "Store To");
    EXPECT_EQ(button.getButtonText(), "Store To");
    EXPECT_EQ(button.getTooltip(), "Stores.");
    EXPECT_EQ(button.GetOutlineColour().getARGB(), 0x00FFFFFFu);

    // A picture that is transparent everywhere still takes clicks.
    button.setSize(98, 26);
    // ImageButton can let clicks through where its picture is transparent; here the point inside
    // and the corner must both still hit.
    SetPicture(button, juce::Image(juce::Image::ARGB, 20, 20, true), true);
    EXPECT_TRUE(button.hitTest(10, 13));
    EXPECT_TRUE(button.hitTest(0, 0));
}

TEST(TextImageButton, PictureIsScaledIntoTheRoomTheCaptionLeaves)
{
    nrv::test::DefaultLook look;
    struct Case
    {
        int imageWidth, imageHeight;
        bool rescale;
        juce::Rectangle<int> expected;
    };
    // 100 x 40 without caption: room 91 x 32 (edge 4, 9 pixels beside the caption).
    const Case cases[] = {
        {50, 25, true, {18, 4, 64, 32}},  // taller than the room's proportions: fits the height
        {100, 10, true, {4, 15, 91, 9}},  // flat: fits the width
        {50, 25, false, {25, 7, 50, 25}}, // unscaled
    };
    for (const Case& c : cases)
    {
        TextImageButton button("", "");
        button.setSize(100, 40);
        SetPicture(button, Solid(c.imageWidth, c.imageHeight, juce::Colours::white), c.rescale);
        Paint(button);
        EXPECT_EQ(button.GetImageBounds(), c.expected) << c.imageWidth << "x" << c.imageHeight;
        // The caption starts 3 pixels to the right of the picture even when its text is empty.
        EXPECT_EQ(button.GetCaptionBounds().getX(), c.expected.getRight() + 3);
    }

    // With a caption the picture moves left by half the caption's width.
    TextImageButton button("Recall From", "");
    button.setSize(160, 26);
    SetPicture(button, Solid(32, 32, juce::Colours::white), true);
    Paint(button);
    const int textWidth = button.GetCaptionFont().getStringWidth("Recall From");
    const int edge = 4;
    const int size = 26 - 2 * edge;
    // The expected bounds below hold just while the height is the tighter limit. A wider font
    // would shrink the picture by width, and this stops the test with that reason.
    ASSERT_GT(160 - textWidth - 9, size) << "the height limits the square picture";
    // Picture and caption are centred together: a text 80 pixels wide would put the 18 pixel
    // picture at (160 - 18 - 80) / 2 = 31 instead of 71.
    EXPECT_EQ(button.GetImageBounds(), juce::Rectangle<int>((160 - size - textWidth) / 2, edge, size, size));
    EXPECT_EQ(button.GetCaptionBounds(), juce::Rectangle<int>(button.GetImageBounds().getRight() + 3, edge,
                                                              160 - button.GetImageBounds().getRight() - 3, size));
    EXPECT_EQ(button.GetCaptionFont().getHeight(), 15.0f);
}

TEST(TextImageButton, WithoutPictureOnlyTheCaptionIsDrawnFromSixPixels)
{
    nrv::test::DefaultLook look;
    TextImageButton button("Caption", "");
    button.setSize(120, 30);
    Paint(button);
    EXPECT_TRUE(button.GetImageBounds().isEmpty());
    // Without a picture the caption starts at 6 and takes the rest of the width, 120 - 6 = 114,
    // with 4 pixels kept free above and below.
    EXPECT_EQ(button.GetCaptionBounds(), juce::Rectangle<int>(6, 4, 114, 22));

    // A button too narrow for any picture keeps only its caption.
    SetPicture(button, Solid(10, 10, juce::Colours::white), true);
    // Of 20 pixels 9 go to the spacing, and the caption needs more than the 11 that remain, so the
    // picture's room is negative and its bounds must come out empty.
    button.setSize(20, 30);
    Paint(button);
    EXPECT_TRUE(button.GetImageBounds().isEmpty());
}

TEST(TextImageButton, StateChoosesOverlayAndCaptionColour)
{
    nrv::test::DefaultLook look;
    TextImageButton button("WWWW", "");
    button.setSize(160, 40);
    button.setColour(juce::TextButton::textColourOnId, juce::Colours::lime);
    button.setColour(juce::TextButton::textColourOffId, juce::Colours::blue);
    SetPicture(button, Solid(20, 20, juce::Colours::white), true, juce::Colours::red, juce::Colours::red,
               juce::Colours::yellow);

    struct Case
    {
        bool toggled;
        juce::Button::ButtonState state;
        juce::Colour overlay;
        juce::Colour caption;
    };
    // Toggled on and held down cancel each other out: either one alone gives the yellow overlay
    // and the lime caption, both or neither the red and blue ones.
    const Case cases[] = {
        {false, juce::Button::buttonNormal, juce::Colours::red, juce::Colours::blue},
        {false, juce::Button::buttonDown, juce::Colours::yellow, juce::Colours::lime},
        {true, juce::Button::buttonNormal, juce::Colours::yellow, juce::Colours::lime},
        // Toggled on and held down: the normal overlay and the off colour.
        {true, juce::Button::buttonDown, juce::Colours::red, juce::Colours::blue},
    };
    for (const Case& c : cases)
    {
        button.setToggleState(c.toggled, juce::dontSendNotification);
        button.setState(c.state);
        const juce::Image image = Paint(button);
        // The picture is white, so red or yellow found in it can come from the overlay alone. The
        // area is reduced to stay off the blended edge.
        EXPECT_TRUE(HasColour(image, button.GetImageBounds().reduced(2), c.overlay))
            << c.toggled << " " << static_cast<int>(c.state);
        EXPECT_TRUE(HasColour(image, button.GetCaptionBounds(), c.caption))
            << c.toggled << " " << static_cast<int>(c.state);
    }
}

TEST(TextImageButton, OutlineOnlyForAColourOtherThanTransparentWhite)
{
    nrv::test::DefaultLook look;
    TextImageButton button("", "");
    button.setSize(60, 30);
    // The pixel lies near the left edge at half height, where the outline passes. The picture and
    // caption are empty, so a change there comes from the outline.
    const juce::Colour before = Paint(button).getPixelAt(2, 15);
    button.SetOutlineColour(juce::Colours::transparentWhite);
    EXPECT_EQ(Paint(button).getPixelAt(2, 15), before);
    button.SetOutlineColour(juce::Colours::magenta);
    const juce::Colour after = Paint(button).getPixelAt(2, 15);
    // Magenta raises red and blue but not green. The limits are relative to the pixel before,
    // since the outline is blended with the background and need not reach the full colour.
    EXPECT_GT(after.getRed(), before.getRed() + 60);
    EXPECT_GT(after.getBlue(), before.getBlue() + 60);
    EXPECT_LT(after.getGreen(), before.getGreen() + 20);
}
