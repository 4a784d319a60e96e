/*
 * Draws the look's parts into off-screen images and reads single pixels back, so colours and
 * geometry are checked without showing a window. Flat areas are compared exactly through Argb,
 * edges with a tolerance through Near, and shaded areas by which of two colours they lie closer
 * to. Tests that need JUCE components use a DefaultLook helper, while the rest build a Look
 * directly. The caption test works differently, drawing each text once by JUCE and once by the
 * look and comparing whole pictures.
 */
#include "app/shell/FieldSliderLabel.h"
#include "app/shell/Look.h"
#include "app/shell/Panel.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using nrv::Look;
using nrv::test::Draw;

namespace
{
juce::uint32 Argb(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB();
}

// How far apart two colours are, channel by channel.
int Distance(juce::Colour a, juce::Colour b)
{
    // The sum runs from 0 for equal colours to 765 for black against white. Alpha is left out, so
    // a caller that cares about it must compare it separately, as Near does.
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen()) +
           std::abs(a.getBlue() - b.getBlue());
}

// Edges drawn with anti-aliasing may lose a few levels of coverage.
bool Near(const juce::Image& image, int x, int y, juce::uint32 argb)
{
    const juce::Colour pixel = image.getPixelAt(x, y);
    // The 12 levels are shared by the three colour channels: a pixel off by 4 in each still
    // passes, one off by 5 in each gives 15 and fails.
    return Distance(pixel, juce::Colour(argb)) <= 12 && std::abs(pixel.getAlpha() - juce::Colour(argb).getAlpha()) <= 8;
}
} // namespace

TEST(Look, PaletteHoldsTheGivenAndDerivedValues)
{
    Look look;
    // Values are exact, so the rounding of derived colours counts too. A quarter of alpha 255 is
    // 63.75 and must come out as 0x40 (64), while 0.3 of 255 is 76.5 and must come out as 0x4C
    // (76).
    const std::pair<int, juce::uint32> expected[] = {
        {juce::TextButton::buttonColourId, 0xFF323438},
        {juce::ScrollBar::trackColourId, 0x40D0D0D0},       // alpha multiplied by 0.25
        {juce::ComboBox::outlineColourId, 0xFF56585E},      // brightness multiplied by 1.5
        {juce::Slider::textBoxOutlineColourId, 0xFF56585E},
        {juce::ListBox::outlineColourId, 0xFF56585E},
        {juce::ComboBox::buttonColourId, 0x00000000},
        {juce::AlertWindow::backgroundColourId, 0xFF393B3F},
        {juce::ResizableWindow::backgroundColourId, 0xFF2D2F33},
        {juce::TabbedButtonBar::frontTextColourId, 0xFFD0D0D0},
        {Look::highlightTopColourId, 0xFF1C99F1},
        {Look::notSynchronisedColourId, 0xFF28DCB4},
        {Look::statusBarBackgroundColourId, 0xFF25262A},
        {Look::controlButtonOnFillColourId, 0x66EC1E1E},
        {Look::controlButtonHoverFillColourId, 0x4CEC1E1E}, // alpha set to 0.3 truncates to 76
        {Look::controlButtonOffFillColourId, 0x00FFFFFF},
        {Look::consoleCaretFrameColourId, 0x66EC1E1E},
        {Look::consoleMmcColourId, 0xFFFFA500},
        {Look::tabBackgroundColourId, 0xFF393B3F},
    };
    for (const auto& [id, argb] : expected)
    {
        // findColour also returns a colour for an id nobody set, so this check tells a missing
        // entry from a wrong value.
        EXPECT_TRUE(look.isColourSpecified(id)) << std::hex << id;
        EXPECT_EQ(look.findColour(id).getARGB(), argb) << std::hex << id;
    }
    // Only ids of the palette are set: the console's unused neighbour stays unset.
    EXPECT_FALSE(look.isColourSpecified(0x2001512));
}

TEST(Look, FixedAnswersOfTheOverrides)
{
    Look look;
    EXPECT_EQ(look.getAlertBoxWindowFlags(), 0x189);
    EXPECT_FALSE(look.areScrollbarButtonsVisible());
    EXPECT_EQ(look.getDefaultScrollbarWidth(), 10);
    EXPECT_EQ(look.getTabButtonOverlap(30), 1);
    EXPECT_EQ(look.getTabButtonSpaceAroundImage(), 0);
    EXPECT_FLOAT_EQ(look.getPopupMenuFont().getHeight(), 16.0f);

    // The font follows the box height up to a limit: 12 * 0.85 gives 10.2, but 28 * 0.85 would
    // give 23.8 and is held at 15.
    juce::ComboBox box;
    box.setSize(100, 12);
    EXPECT_FLOAT_EQ(look.getComboBoxFont(box).getHeight(), 12.0f * 0.85f);
    box.setSize(100, 28);
    EXPECT_FLOAT_EQ(look.getComboBoxFont(box).getHeight(), 15.0f);
}

TEST(Look, SliderTextBoxIsAFieldSliderLabelColouredByStyle)
{
    nrv::test::DefaultLook look;
    for (const auto style : {juce::Slider::RotaryVerticalDrag, juce::Slider::LinearBar})
    {
        juce::Slider slider(style, juce::Slider::TextBoxBelow);
        // createSliderTextBox hands over a bare pointer that the caller owns, so the label is put
        // into a unique_ptr at once.
        std::unique_ptr<juce::Label> label(look.Get().createSliderTextBox(slider));
        ASSERT_NE(dynamic_cast<nrv::FieldSliderLabel*>(label.get()), nullptr);
        EXPECT_EQ(label->getName(), "Field Slider Label");
        EXPECT_EQ(label->getJustificationType(), juce::Justification::centred);
        // In a bar the label lies over the slider's own fill. Its background must therefore be
        // fully transparent, and the editor that opens on it partly so (178 of 255, about 0.7),
        // while the rotary style gets opaque ones.
        const bool bar = style == juce::Slider::LinearBar;
        EXPECT_EQ(label->findColour(juce::Label::backgroundColourId).getARGB(), bar ? 0x00000000u : 0xFF23292Eu);
        EXPECT_EQ(label->findColour(juce::TextEditor::backgroundColourId).getAlpha(), bar ? 178 : 255);
        EXPECT_EQ(label->findColour(juce::Label::textColourId).getARGB(), 0xFF1887EFu);
        // The highlight colour must not be pinned on the label itself, so a lookup still falls
        // through to the look.
        EXPECT_FALSE(label->isColourSpecified(juce::TextEditor::highlightColourId));
    }
}

TEST(Look, ResizerBarGripMarks)
{
    Look look;
    const juce::Colour dark(0xFF25262A);
    const juce::Colour light = dark.withMultipliedBrightness(2.0f);
    // Draws a horizontal bar of the given width and returns the x of each pixel along row 5 that
    // has exactly the dark colour. The light colour is checked along the way, one pixel left of
    // the first mark.
    const auto darkColumns = [&](int width) {
        const auto image = Draw(width, 10, [&](juce::Graphics& g) {
            look.drawStretchableLayoutResizerBar(g, width, 10, false, false, false);
        });
        std::vector<int> columns;
        for (int x = 0; x < width; ++x)
            if (Argb(image, x, 5) == dark.getARGB())
                columns.push_back(x);
        // A bar without marks gives an empty list, on which front() must not be called.
        if (!columns.empty())
        {
            EXPECT_EQ(Argb(image, columns.front() - 1, 5), light.getARGB());
        }
        return columns;
    };
    // Six marks 5 pixels apart, centred in the bar: 97 and 122 average 109.5, which is also the
    // middle of pixels 0 to 219.
    EXPECT_EQ(darkColumns(220), (std::vector<int>{97, 102, 107, 112, 117, 122}));
    EXPECT_EQ(darkColumns(60).size(), 6u);
    // The six marks span 26 pixels (97 to 122), which a width of 9 can't hold. The bar then shows
    // none at all instead of a few.
    EXPECT_TRUE(darkColumns(9).empty());

    // A vertical bar carries its marks as rows.
    const auto image = Draw(10, 220, [&](juce::Graphics& g) {
        look.drawStretchableLayoutResizerBar(g, 10, 220, true, false, false);
    });
    // The same offsets as on the horizontal bar of 220, with x and y exchanged: the dark mark at
    // 97 and its light neighbour just before it at 96.
    EXPECT_EQ(Argb(image, 5, 97), dark.getARGB());
    EXPECT_EQ(Argb(image, 5, 96), light.getARGB());
}

TEST(Look, ProgressBarFillIsLimitedToTheInside)
{
    nrv::test::DefaultLook look;
    // The progress bar keeps a reference to this variable, so it is declared first and outlives
    // the bar. The value drawn is the one passed to drawProgressBar, so this one can stay 0.
    double progress = 0.0;
    juce::ProgressBar bar(progress);
    const auto render = [&](double value) {
        return Draw(200, 40, [&](juce::Graphics& g) { look.Get().drawProgressBar(g, bar, 200, 40, value, {}); });
    };
    const juce::uint32 background = 0xFF25262A;
    const juce::uint32 foreground = 0xFF1887EF;

    // JUCE uses a value outside 0 to 1 for progress of unknown length. Here nothing is filled
    // then, neither near the left edge nor in the middle.
    const auto indeterminate = render(-1.0);
    EXPECT_EQ(Argb(indeterminate, 5, 20), background);
    EXPECT_EQ(Argb(indeterminate, 100, 20), background);

    // A value of 2 would reach x 400 if taken as it is. The fill has to stop at 198 and leave the
    // last column, 199, to the frame.
    const auto over = render(2.0);
    EXPECT_EQ(Argb(over, 100, 20), foreground);
    EXPECT_EQ(Argb(over, 198, 20), foreground);
    EXPECT_TRUE(Near(over, 199, 20, background));

    // Half of 200 puts the end of the fill near x 100. The samples lie 10 pixels to either side,
    // so the exact edge, which depends on the inset, is not tied down.
    const auto half = render(0.5);
    EXPECT_EQ(Argb(half, 90, 20), foreground);
    EXPECT_EQ(Argb(half, 110, 20), background);
}

// A box's icon lies whole inside the box, left of its text: drawn over the box's corner, as JUCE
// draws it, the window manager's frame would cut it.
TEST(Look, AlertIconsLieWholeInsideTheBox)
{
    nrv::test::DefaultLook look;
    for (const auto type : {juce::MessageBoxIconType::InfoIcon, juce::MessageBoxIconType::WarningIcon,
                            juce::MessageBoxIconType::QuestionIcon})
    {
        SCOPED_TRACE(static_cast<int>(type));
        juce::AlertWindow box("Reboot Required", "Switch it off and on again, then press OK.", type);
        box.addButton("OK", 1);
        // The snapshot paints the box into an image without opening it on the desktop, so only
        // what falls inside its own bounds can show up.
        const juce::Image shot = box.createComponentSnapshot(box.getLocalBounds());
        // The icon's pixels are the coloured ones: the box, its text and its button are grey.
        juce::Rectangle<int> icon;
        // Collects the bounding rectangle of the coloured pixels: the first one found starts it
        // and each later one widens it. A single coloured pixel elsewhere in the box would stretch
        // it too, and so fail the checks below.
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const juce::Colour pixel = shot.getPixelAt(x, y);
                // The spread between the strongest and the weakest channel is 0 for pure grey and
                // small for the bluish greys: 0xFF393B3F gives 63 - 57 = 6, well under the limit
                // of 20.
                const int chroma = juce::jmax(pixel.getRed(), pixel.getGreen(), pixel.getBlue()) -
                                   juce::jmin(pixel.getRed(), pixel.getGreen(), pixel.getBlue());
                if (chroma > 20)
                    icon = icon.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                          : icon.getUnion(juce::Rectangle<int>(x, y, 1, 1));
            }
        // A box that drew no icon would leave an empty rectangle, about which the position checks
        // could say nothing useful.
        ASSERT_FALSE(icon.isEmpty());
        EXPECT_TRUE(shot.getBounds().reduced(4).contains(icon))
            << icon.toString() << " in " << shot.getBounds().toString();
        // The text starts 80 pixels into the box's text area, 10 pixels in.
        EXPECT_LT(icon.getRight(), 90) << icon.toString();
    }
}

TEST(Look, TreePlusMinusBox)
{
    nrv::test::DefaultLook look;
    const auto render = [&](bool open) {
        return Draw(20, 20, [&](juce::Graphics& g) {
            look.Get().drawTreeviewPlusMinusBox(g, {0.0f, 0.0f, 20.0f, 20.0f}, {}, open, false);
        });
    };
    const juce::uint32 fill = 0xFF1887EF;
    // An 11-pixel box at (4, 4) with 6-pixel bars through its centre (9, 9).
    for (const bool open : {false, true})
    {
        const auto image = render(open);
        // The box covers pixels 4 to 14, so column 3 must still hold the transparent black the
        // image started with.
        EXPECT_EQ(Argb(image, 3, 9), 0u);
        EXPECT_NE(Argb(image, 4, 9), fill); // the box's outline
        EXPECT_EQ(Argb(image, 5, 5), fill);
        EXPECT_NE(Argb(image, 6, 9), fill); // the horizontal bar from x 6 to 11
        EXPECT_NE(Argb(image, 11, 9), fill);
        EXPECT_EQ(Argb(image, 12, 9), fill);
        // (9, 7) is in the centre column but two rows above the horizontal bar, so only the
        // vertical bar can cover it. It shows the fill when the item is open and the bar when it
        // is closed.
        EXPECT_EQ(Argb(image, 9, 7) == fill, open) << "the vertical bar only on a closed box";
    }
}

TEST(Look, TwoToneBoxSwapsItsColoursWhenSunken)
{
    const juce::Colour first(0xFFFF0000);
    const juce::Colour second(0xFF0000FF);
    for (const bool sunken : {false, true})
    {
        const auto image = Draw(40, 20, [&](juce::Graphics& g) {
            Look::DrawTwoToneBox(g, 0.0f, 0.0f, 40.0f, 20.0f, 6.0f, first, second, sunken);
        });
        // The lit colour belongs to the top and right edges, the shaded one to the bottom and
        // left. A raised box lights with `first`, a sunken one with `second`. The samples are
        // taken at the middle of each edge, away from the corners where the two colours meet.
        const juce::uint32 lit = (sunken ? second : first).getARGB();
        const juce::uint32 shaded = (sunken ? first : second).getARGB();
        EXPECT_TRUE(Near(image, 20, 0, lit)) << "top edge";
        EXPECT_TRUE(Near(image, 39, 10, lit)) << "right edge";
        EXPECT_TRUE(Near(image, 20, 19, shaded)) << "bottom edge";
        EXPECT_TRUE(Near(image, 0, 10, shaded)) << "left edge";
    }
}

TEST(Look, ButtonLooksOnOnlyWhileToggleAndPressDiffer)
{
    nrv::test::DefaultLook look;
    juce::TextButton button("b");
    button.setSize(100, 30);
    const juce::Colour off(0xFF323438);
    const juce::Colour on(0xFF263F5E);
    // One button serves all the calls, but its toggle state is set afresh on each, so their order
    // doesn't matter. The pressed state is only an argument of the drawing call and leaves the
    // button itself unchanged.
    const auto centre = [&](bool toggled, bool pressed) {
        button.setToggleState(toggled, juce::dontSendNotification);
        const auto image = Draw(100, 30, [&](juce::Graphics& g) {
            look.Get().drawButtonBackground(g, button, {}, false, pressed);
        });
        return image.getPixelAt(50, 15);
    };
    // Asking only which colour is nearer leaves room for shading on the button's face, which an
    // exact comparison would not.
    const auto closerTo = [](juce::Colour pixel, juce::Colour a, juce::Colour b) {
        return Distance(pixel, a) < Distance(pixel, b);
    };
    // Exclusive or of toggle and press: up and untoggled looks off, as does toggled and held down.
    // With just one of the two set, the button looks on.
    EXPECT_TRUE(closerTo(centre(false, false), off, on));
    EXPECT_TRUE(closerTo(centre(true, false), on, off));
    EXPECT_TRUE(closerTo(centre(true, true), off, on));
    EXPECT_TRUE(closerTo(centre(false, true), on, off));
}

// The look lays its captions out on every call instead of through JUCE's session-long layout cache;
// the pixels must be those JUCE's own text calls draw, for fitted and single-line text alike.
TEST(Look, CaptionsDrawTheSamePixelsAsJuceText)
{
    // One caption with the arguments of both text calls: `lines` and `minimumScale` are used for
    // fitted text only, `ellipsis` for single-line text only.
    struct Row
    {
        const char* text;
        juce::Rectangle<int> area;
        juce::Justification justification;
        int lines;
        float minimumScale;
        bool ellipsis;
    };
    // The rows cover text with room to spare, a caption squeezed into 40 pixels, wrapping over two
    // and three lines, and two cases that draw nothing: an empty string and an area of zero width.
    // A minimumScale of 0 leaves the choice to JUCE's default, and 1 forbids squeezing.
    const Row rows[] = {
        {"Store To", {4, 2, 90, 20}, juce::Justification::centred, 1, 0.0f, true},
        {"Working Kit", {0, 0, 40, 18}, juce::Justification::centredLeft, 1, 0.7f, true},
        {"A caption long enough to need two lines and then some more", {2, 2, 110, 40},
         juce::Justification::topLeft, 2, 1.0f, false},
        {"CONNECT A DEVICE TO EDIT THESE SETTINGS", {0, 10, 160, 30}, juce::Justification::centredRight, 3, 0.0f,
         false},
        {"", {0, 0, 100, 20}, juce::Justification::centred, 1, 0.0f, true},
        {"Hidden", {0, 0, 0, 20}, juce::Justification::centred, 1, 0.0f, true},
    };
    const juce::Font fonts[] = {juce::Font(14.0f), juce::Font(16.0f, juce::Font::bold)};
    const auto draw = [](const std::function<void(juce::Graphics&)>& paint)
    {
        // Each picture starts from a fresh transparent canvas, so nothing drawn earlier can make
        // two pictures agree. 180 by 60 holds the areas of all the rows, the furthest reaching x
        // 160 and y 42.
        juce::Image image(juce::Image::ARGB, 180, 60, true);
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        paint(g);
        return image;
    };
    // Exact equality, with no tolerance. Only the size of `a` is looked at, which is enough
    // because both pictures come from `draw` and are equally large.
    const auto same = [](const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };
    for (const juce::Font& font : fonts)
        for (const Row& row : rows)
        {
            const juce::Image fittedByJuce = draw(
                [&](juce::Graphics& g)
                {
                    g.setFont(font);
                    g.drawFittedText(row.text, row.area, row.justification, row.lines, row.minimumScale);
                });
            const juce::Image fittedByLook = draw(
                [&](juce::Graphics& g)
                {
                    g.setFont(font);
                    Look::DrawFittedText(g, row.text, row.area, row.justification, row.lines, row.minimumScale);
                });
            EXPECT_TRUE(same(fittedByJuce, fittedByLook)) << row.text;
            // Not two blank pictures: a caption with room to show draws something.
            const bool shown = juce::String(row.text).isNotEmpty() && !row.area.isEmpty();
            // For the empty string and the zero-width area `shown` is false and the picture must
            // equal a blank one. For the other four rows it must differ from it.
            EXPECT_EQ(!same(fittedByLook, draw([](juce::Graphics&) {})), shown) << row.text;
            const juce::Image lineByJuce = draw(
                [&](juce::Graphics& g)
                {
                    g.setFont(font);
                    g.drawText(row.text, row.area, row.justification, row.ellipsis);
                });
            const juce::Image lineByLook = draw(
                [&](juce::Graphics& g)
                {
                    g.setFont(font);
                    Look::DrawText(g, row.text, row.area, row.justification, row.ellipsis);
                });
            EXPECT_TRUE(same(lineByJuce, lineByLook)) << row.text;
        }
}

TEST(Panel, OutlineAndSeparatorLines)
{
    nrv::test::DefaultLook look;
    nrv::Panel panel(0, "panel");
    panel.setSize(60, 40);
    const auto image = panel.createComponentSnapshot(panel.getLocalBounds());
    // The first sample is the panel's inside, the second its top edge, where the darker outline
    // runs.
    EXPECT_EQ(Argb(image, 30, 20), 0xFF393B3Fu);
    EXPECT_EQ(Argb(image, 30, 0), 0xFF25262Au);

    nrv::SeparatorBar bar(false);
    bar.setSize(50, 10);
    const auto lines = bar.createComponentSnapshot(bar.getLocalBounds());
    // The separator is two lines on the rows around the middle of its 10-pixel height: a black one
    // on row 4 at alpha 51 (0.2 of 255) and a white one on row 5.
    EXPECT_EQ(lines.getPixelAt(10, 4).getAlpha(), 51);
    EXPECT_EQ(lines.getPixelAt(10, 4).getRed(), 0);
    // getPixelAt gives colours with the alpha divided out again, so white reads as 255 here
    // however faint the line is.
    EXPECT_EQ(lines.getPixelAt(10, 5).getRed(), 255);
    EXPECT_EQ(lines.getPixelAt(10, 3).getAlpha(), 0);
}
