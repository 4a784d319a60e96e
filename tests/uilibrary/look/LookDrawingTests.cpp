/*
 * Paints widgets and window parts through the shared look into in-memory images, then checks
 * single pixels, pixel counts, sizes and log lines. A test gets the look from LookFrom, attaches
 * it to a component, renders with Snapshot or calls a draw method directly, and reads the result
 * with getPixelAt, Count or FirstColumn. The look, the colour table and the resource search paths
 * are process-wide singletons, so a setting made through them reaches every later drawing that
 * uses the same instance. Components are detached from the look before they are destroyed or the
 * look is released.
 */
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/look/VelmoraImageManager.h"

#include "app/core/Resources.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/Wait.h"
#include "tests/uilibrary/look/LookTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Velmora::JuceVelmoraLib;
using Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponentAttributes;

namespace
{
// The library look with our fonts installed, after reading `xml` as its node.
ALookAndFeel& LookFrom(const std::string& xml = "<lookandfeel/>")
{
    // The fonts are copied and their folder is made a search folder before the look is asked for,
    // so they are in place whenever it goes to load them.
    nrv::test::InstallFonts(nrv::test::MakeResourceFolder());
    // rapidxml parses in place: it writes into the buffer, and its nodes point into it. Hence the
    // mutable copy, declared before the document so that it outlives it. The node passed to
    // InitFromXML is valid only until this function returns.
    std::string text = xml;
    rapidxml::xml_document<> document;
    document.parse<0>(text.data());
    ALookAndFeel* look = ALookAndFeel::GetInstance();
    look->InitFromXML(document.first_node(), SmartComponentAttributes());
    return *look;
}

// The component painted as it would be on screen, with its children.
juce::Image Snapshot(juce::Component& component)
{
    // The last argument clears the image to transparent, so an alpha of 0 in a test means that
    // nothing was painted at that spot.
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
    return image;
}

// Pixels of the area whose colour is close to `colour`.
int Count(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // A pixel counts when each colour channel is less than 24 away and alpha is above 200, which
    // lets slightly blended edges through. For white, channels of 232 still match and 231 do not.
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Colour pixel = image.getPixelAt(x, y);
            count += std::abs(pixel.getRed() - colour.getRed()) < 24 &&
                             std::abs(pixel.getGreen() - colour.getGreen()) < 24 &&
                             std::abs(pixel.getBlue() - colour.getBlue()) < 24 && pixel.getAlpha() > 200
                         ? 1
                         : 0;
        }
    return count;
}

// The leftmost column holding a pixel close to `colour`, or -1.
int FirstColumn(const juce::Image& image, juce::Colour colour)
{
    // Each step tests a strip one pixel wide over the full height, so the first hit is the left
    // edge of whatever is drawn in that colour, at any height.
    for (int x = 0; x < image.getWidth(); ++x)
        if (Count(image, {x, 0, 1, image.getHeight()}, colour) > 0)
            return x;
    return -1;
}
} // namespace

TEST(LookDrawing, ScrollBarSizes)
{
    ALookAndFeel& look = LookFrom();
    juce::ScrollBar vertical(true);
    vertical.setLookAndFeel(&look);
    vertical.setBounds(0, 0, 12, 300);
    juce::ScrollBar horizontal(false);
    horizontal.setLookAndFeel(&look);
    horizontal.setBounds(0, 0, 300, 12);
    // Both bars are 12 pixels thick, yet the minimum thumb differs by direction: 24 for the
    // vertical one, 12 for the horizontal one.
    EXPECT_EQ(vertical.getLookAndFeel().getMinimumScrollbarThumbSize(vertical), 24);
    EXPECT_EQ(horizontal.getLookAndFeel().getMinimumScrollbarThumbSize(horizontal), 12);
    EXPECT_EQ(look.getDefaultScrollbarWidth(), 12);
    EXPECT_EQ(look.getScrollbarButtonSize(vertical), 14);
    EXPECT_EQ(look.getScrollbarButtonSize(horizontal), 14);

    // Only the thumb is painted, inset by the thumb indent.
    vertical.setRangeLimits(0.0, 100.0);
    // Showing 0 to 50 of 0 to 100 puts the thumb on roughly the upper half of the 300 pixel track.
    // So y 20 is on it and y 250 below it, while x 0 falls in the indent and x 6 is the middle of
    // the bar.
    vertical.setCurrentRange(0.0, 50.0);
    const juce::Image image = Snapshot(vertical);
    EXPECT_EQ(image.getPixelAt(6, 20).getARGB(), 0xff5a5a5au);
    EXPECT_EQ(image.getPixelAt(0, 20).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(6, 250).getAlpha(), 0);
    vertical.setLookAndFeel(nullptr);
    horizontal.setLookAndFeel(nullptr);
}

TEST(LookDrawing, ComboBoxArrows)
{
    for (const int triangles : {0, 1})
    {
        ALookAndFeel& look = LookFrom(R"(<lookandfeel><constants name="combo-two-triangles" value=")" +
                                  std::to_string(triangles) + R"("/></lookandfeel>)");
        juce::ComboBox box;
        box.setLookAndFeel(&look);
        box.setBounds(0, 0, 120, 24);
        // With a height of 24 the arrows span y 6 to 10.8 and 13.2 to 18, both at x 7.2 to 16.8.
        // So (12, 9) probes the up arrow and (12, 15) the down arrow; with the constant at 0 the
        // first shows only the background.
        const juce::Image image = Snapshot(box);
        // Up arrow between 0.25 and 0.45 of the height, down arrow between 0.55 and 0.75, at x 0.3 to 0.7 of it.
        EXPECT_EQ(image.getPixelAt(12, 9).getARGB(), triangles == 1 ? 0xffffffffu : 0xff050505u) << triangles;
        EXPECT_EQ(image.getPixelAt(12, 15).getARGB(), 0xffffffffu) << triangles;
        EXPECT_EQ(image.getPixelAt(60, 12).getARGB(), 0xff050505u);
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
        EXPECT_FLOAT_EQ(look.getComboBoxFont(box).getHeight(), 17.0f);
        // The box must let go of the look before the instance is released. The next pass then
        // starts from a new look, so the constant read in this one cannot linger.
        box.setLookAndFeel(nullptr);
        ALookAndFeel::ReleaseInstance();
    }
}

TEST(LookDrawing, OwnToggleButtonsAndTickBoxes)
{
    ALookAndFeel& look = LookFrom("<lookandfeel><user_togglebutton/></lookandfeel>");
    for (const int height : {30, 14})
    {
        // The tick box is a square as high as the button but at most 20: a height of 30 gives 20,
        // a height of 14 gives 14. The probes sit 3 pixels inside its right edge and 2 pixels
        // beyond it.
        const int box = std::min(height, 20);
        juce::ToggleButton button("Hello");
        button.setLookAndFeel(&look);
        button.setBounds(0, 0, 200, height);
        const juce::Image image = Snapshot(button);
        EXPECT_EQ(image.getPixelAt(box - 3, box / 2).getARGB(), 0xff2a2a2au) << height;
        EXPECT_EQ(image.getPixelAt(box + 2, box / 2).getAlpha(), 0) << height;
        // The text begins 8 to 10 pixels right of the box, so at 28 to 30 for the tall button and
        // 22 to 24 for the low one. No text at all gives -1 and fails the lower bound.
        const int textStart = FirstColumn(image, juce::Colours::white);
        EXPECT_GE(textStart, box + 8) << height;
        EXPECT_LE(textStart, box + 10) << height;

        button.setToggleState(true, juce::dontSendNotification);
        const juce::Colour blue = AColour::GetInstance()->GetColour("ferrin-blue");
        EXPECT_GT(Count(Snapshot(button), {0, 0, box, box}, blue), 3) << height;
        // `image` was taken before the toggle, so it serves as the unticked reference: the blue
        // found above comes from the tick and not from the box itself.
        EXPECT_EQ(Count(image, {0, 0, box, box}, blue), 0) << height;
        button.setLookAndFeel(nullptr);
    }
}

TEST(LookDrawing, PopupSeparatorAndTooltip)
{
    ALookAndFeel& look = LookFrom();
    juce::Image image(juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g(image);
        // The first flag makes this a separator, which needs no text, icon or colour. In the area
        // from y 20 to 30 it is a single row at y 24, and it starts further right than x 3.
        look.drawPopupMenuItem(g, {0, 20, 100, 10}, true, true, false, false, false, "", "", nullptr, nullptr);
    }
    EXPECT_EQ(image.getPixelAt(50, 24).getARGB(), 0xffd3d3d3u);
    EXPECT_EQ(image.getPixelAt(50, 23).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(50, 25).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(3, 24).getAlpha(), 0);

    nrv::test::CapturedLogLines log("gui error\n");
    juce::TooltipWindow tooltip(nullptr, 0);
    tooltip.setLookAndFeel(&look);
    tooltip.setSize(120, 24);
    const juce::Image blank = Snapshot(tooltip);
    EXPECT_EQ(Count(blank, blank.getBounds(), juce::Colour(0xff103d6a)), 0);
    EXPECT_EQ(log.Count("A reactiver si c'est necessaire"), 1);
    // The second painting exists for its log line: the count rises from 1 to 2, so the message
    // comes with each painting and not just the first.
    Snapshot(tooltip);
    EXPECT_EQ(log.Count("A reactiver si c'est necessaire"), 2);
    tooltip.setLookAndFeel(nullptr);
}

TEST(LookDrawing, TitleBarAndCloseButton)
{
    ALookAndFeel& look = LookFrom();
    AColour* colours = AColour::GetInstance();
    // Pure red and green differ by 255 in two channels, far beyond the tolerance of Count, so the
    // two title colours cannot be mistaken for each other.
    colours->SetColour("window-title-bg", juce::Colour(0xff000080));
    colours->SetColour("window-title-text", juce::Colour(0xffff0000));
    colours->SetColour("window-title-text-inactive", juce::Colour(0xff00ff00));
    const juce::Colour red(0xffff0000);
    const juce::Colour green(0xff00ff00);

    juce::DocumentWindow window("Norvane Title", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setLookAndFeel(&look);
    window.setUsingNativeTitleBar(false);
    window.setBounds(50, 50, 300, 200);
    // The title bar is drawn by calling the look directly, which works on a window that was never
    // shown. The window's active state is looked up during the call, so the same lambda yields
    // both pictures.
    const auto titleBar = [&]
    {
        juce::Image image(juce::Image::ARGB, 300, 26, true);
        juce::Graphics g(image);
        look.drawDocumentWindowTitleBar(window, g, 300, 26, 0, 300, nullptr, false);
        return image;
    };
    const juce::Image inactive = titleBar();
    EXPECT_EQ(inactive.getPixelAt(5, 5).getARGB(), 0xff000080u);
    EXPECT_EQ(inactive.getPixelAt(5, 25).getARGB(), 0xff000000u);
    EXPECT_GT(Count(inactive, inactive.getBounds(), green), 5);
    EXPECT_EQ(Count(inactive, inactive.getBounds(), red), 0);
    // The title is centred in the title space.
    const int left = FirstColumn(inactive, green);
    EXPECT_GT(left, 60);
    EXPECT_LT(left, 150);

    window.setVisible(true);
    window.toFront(true);
    // Activation arrives through the message loop, so messages must be pumped before the state is
    // read. The assertion stops the test if the desktop never activates the window, as the colour
    // checks after it would mean nothing.
    nrv::test::PumpUntil([&] { return window.isActiveWindow(); });
    ASSERT_TRUE(window.isActiveWindow());
    const juce::Image active = titleBar();
    EXPECT_GT(Count(active, active.getBounds(), red), 5);
    EXPECT_EQ(Count(active, active.getBounds(), green), 0);
    window.setVisible(false);
    window.setLookAndFeel(nullptr);

    // The shipped resources must be on the search path before the button is created, so that its
    // pictures can be found.
    Velmora::Resources::GetInstance()->AddNewResourcesPath(
        juce::File(NRV_RESOURCES_DIR).getFullPathName().toStdString() + "/");
    const std::unique_ptr<juce::Button> close(look.createDocumentWindowButton(juce::DocumentWindow::closeButton));
    auto* pictures = dynamic_cast<juce::ImageButton*>(close.get());
    ASSERT_NE(pictures, nullptr);
    EXPECT_EQ(pictures->getName(), "Close");
    VelmoraImageManager* images = VelmoraImageManager::GetInstance();
    ASSERT_NE(images->GetImage(2), nullptr);
    // juce::Image compares by shared pixel data, not by content, so these checks prove that the
    // button uses the manager's own images. The indices run backwards: 2 is normal, 1 is hover and
    // 0 is pressed.
    EXPECT_EQ(pictures->getNormalImage(), *images->GetImage(2));
    EXPECT_EQ(pictures->getOverImage(), *images->GetImage(1));
    EXPECT_EQ(pictures->getDownImage(), *images->GetImage(0));
    EXPECT_EQ(pictures->getWidth(), images->GetImage(2)->getWidth());
    // The cast gives null for another button class and also for no button at all, so this only
    // shows that no picture button is made here.
    const std::unique_ptr<juce::Button> minimise(look.createDocumentWindowButton(juce::DocumentWindow::minimiseButton));
    EXPECT_EQ(dynamic_cast<juce::ImageButton*>(minimise.get()), nullptr);
}
