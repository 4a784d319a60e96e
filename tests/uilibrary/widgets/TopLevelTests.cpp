/*
 * Builds top-level panels and windows from XML and checks how they open, close, lay out and draw
 * themselves. Opening centres a panel in its parent and puts an overlay that covers the parent
 * just below it, and the overlay takes the presses beside the panel. Flags decide whether such a
 * press or Escape closes the panel. A window adds a title bar, whose height follows the window's
 * height, and a close button. Most checks go through Open and Close or through mouse and key
 * handlers called directly.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/AFont.h"
#include "uilibrary/widgets/ATopLevelComponent.h"
#include "uilibrary/widgets/AWindow.h"
#include "uilibrary/widgets/Button.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::MouseAt;
using testing::HasSubstr;

namespace
{
class TopLevelTest : public nrv::test::WidgetTest
{
protected:
    // Looks at direct children only, which is where a second overlay would turn up.
    int CountChildrenNamed(const std::string& name) const
    {
        int count = 0;
        for (juce::Component* child : root->getChildren())
            count += child->getName().toStdString() == name ? 1 : 0;
        return count;
    }
};

const juce::KeyPress kEscape(juce::KeyPress::escapeKey);
const juce::KeyPress kLetter('a');
} // namespace

TEST_F(TopLevelTest, OpensCentredAboveAnOverlayOverTheParent)
{
    nrv::test::CapturedLogLines log("gui info\n");
    ASSERT_TRUE(Build(R"(<toplevel title="T" x="0" y="0" w="100" h="80"/>)"));
    auto* panel = Find<ATopLevelComponent>("T");
    ASSERT_NE(panel, nullptr);
    DeclarativeUI::SmartComponent& overlay = panel->GetTransparentPanel();
    EXPECT_EQ(overlay.getName(), "T_TransparentPanel");
    EXPECT_FALSE(overlay.isVisible());

    panel->Open("");
    // Centred in the 400 x 300 root: (400 - 100) / 2 = 150 and (300 - 80) / 2 = 110.
    EXPECT_EQ(panel->getPosition(), juce::Point<int>(150, 110));
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.getBounds(), root->getLocalBounds());
    // JUCE paints children with a higher index in front, so the panel has to come after its
    // overlay.
    EXPECT_GT(root->getIndexOfChildComponent(panel), root->getIndexOfChildComponent(&overlay));
    EXPECT_EQ(overlay.GetBackgroundColour(), juce::Colours::transparentWhite);

    // Without flags: Escape travels on, a press beside the panel is only logged.
    EXPECT_FALSE(panel->keyPressed(kEscape));
    overlay.mouseDown(MouseAt(overlay, 5, 5));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(log.Count("Click on transparent panel T_TransparentPanel"), 1);

    // A second open re-centres and keeps one overlay.
    root->setSize(500, 400);
    panel->Open("");
    // Half the new root size less half the panel: 250 - 50 = 200 and 200 - 40 = 160.
    EXPECT_EQ(panel->getPosition(), juce::Point<int>(250 - panel->getWidth() / 2, 200 - panel->getHeight() / 2));
    EXPECT_EQ(overlay.getBounds(), root->getLocalBounds());
    EXPECT_EQ(CountChildrenNamed("T_TransparentPanel"), 1);

    panel->Close("");
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(overlay.isVisible());
}

TEST_F(TopLevelTest, FlagsCloseOnEscapeAndOnAPressBeside)
{
    nrv::test::CapturedLogLines log("gui info\n");
    ASSERT_TRUE(Build(R"(<toplevel title="Esc" x="0" y="0" w="100" h="80" close-on-escape="1"/>
        <toplevel title="Click" x="0" y="0" w="100" h="80" close-on-click="1" darkening-parent="1"/>)"));
    auto* escape = Find<ATopLevelComponent>("Esc");
    escape->Open("");
    // The return value tells JUCE whether the key was used. A key that does not close the panel
    // has to return false so that others can still receive it.
    EXPECT_FALSE(escape->keyPressed(kLetter));
    EXPECT_TRUE(escape->isVisible());
    EXPECT_TRUE(escape->keyPressed(kEscape));
    EXPECT_FALSE(escape->isVisible());
    EXPECT_FALSE(escape->GetTransparentPanel().isVisible());

    auto* click = Find<ATopLevelComponent>("Click");
    // The dimming colour is set by the build already, before the panel is first opened.
    EXPECT_EQ(click->GetTransparentPanel().GetBackgroundColour(), juce::Colours::black.withAlpha(0.5f));
    click->Open("");
    // This panel has only close-on-click, so Escape is neither used nor closes it.
    EXPECT_FALSE(click->keyPressed(kEscape));
    // Closed on the press, before any release.
    click->GetTransparentPanel().mouseDown(MouseAt(click->GetTransparentPanel(), 350, 250));
    EXPECT_FALSE(click->isVisible());
    EXPECT_EQ(log.Count("Click on transparent panel Click_TransparentPanel"), 1);
    // A press on the panel itself is no overlay click.
    click->Open("");
    click->mouseDown(MouseAt(*click, 5, 5));
    EXPECT_TRUE(click->isVisible());
    // The count still stands at the one earlier press, so the press on the panel never reached the
    // overlay.
    EXPECT_EQ(log.Count("Click on transparent panel"), 1);
}

TEST_F(TopLevelTest, BadFlagsAndANonSmartParentFail)
{
    nrv::test::CapturedLogLines log("gui debug\n");
    EXPECT_FALSE(Build(R"(<toplevel title="T" x="0" y="0" w="10" h="10" close-on-click="yes"/>)"));
    EXPECT_EQ(log.Count("Invalid argument for attribute close-on-click in node toplevel: required 0 or 1"), 1);

    // Declared before the panel, so the panel is destroyed first, while its parent still exists.
    juce::Component plain;
    ATopLevelComponent panel("Orphan", false, false);
    plain.addAndMakeVisible(panel);
    try
    {
        // The parent is checked here and not when the panel is added, so adding it to a plain
        // component goes through without an error.
        panel.UpdateAfterChildrenLoading();
        ADD_FAILURE() << "no failure";
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(), HasSubstr("The parent component of toplevel Orphan should be a smartcomponent"));
    }
}

TEST_F(TopLevelTest, WindowPlacesItsCloseButtonAndKeepsTheTitleShare)
{
    // The colours are looked up by name in a shared table, so they are set before the window is
    // built.
    AColour::GetInstance()->SetColour("window-title-bg", juce::Colours::red);
    AColour::GetInstance()->SetColour("window-bg", juce::Colours::blue);
    ASSERT_TRUE(Build(R"(<window title="W" x="0" y="0" w="200" h="150" window-title="Settings"
        close-on-click="1" close-on-escape="1"/>
        <window title="Tall" x="0" y="0" w="100" h="100" window-title="T" title-height="20+20"/>)"));
    auto* window = Find<AWindow>("W");
    ASSERT_NE(window, nullptr);
    // Both attributes are "1" in the XML, yet a window reports them as off: it is closed through
    // its button.
    EXPECT_FALSE(window->IsCloseOnClick());
    EXPECT_FALSE(window->IsCloseOnEscape());
    Button* close = window->GetCloseButton();
    EXPECT_EQ(close->getName(), "W_Close");
    // The button starts at x = 167 and is 40 wide, so it reaches 7 pixels past the right edge,
    // just as it stands 7 above the top.
    EXPECT_EQ(close->getBounds(), juce::Rectangle<int>(200 - 33, -7, 40, 40));
    EXPECT_EQ(close->GetText(), juce::String::charToString(static_cast<juce::juce_wchar>(0xE905)).toStdString());
    EXPECT_EQ(window->GetChildComponent("W_Close", false), close);
    // Size attributes may be sums: "20+20" gives 40.
    EXPECT_EQ(Find<AWindow>("Tall")->GetTitleHeight(), 40);

    // Takes a new snapshot on every call, so it also shows the bar after a resize.
    const auto barAt = [&](int y)
    { return window->createComponentSnapshot(window->getLocalBounds()).getPixelAt(100, y); };
    EXPECT_EQ(window->GetTitleBarHeight(), 26);
    EXPECT_EQ(barAt(20), juce::Colours::red);
    EXPECT_EQ(barAt(40), juce::Colours::blue);
    window->setSize(200, 300);
    // The bar keeps its share of the height: 26 of 150 becomes 52 of 300. That is why y = 45 is
    // now inside the bar, while y = 40 was below it before.
    EXPECT_EQ(window->GetTitleBarHeight(), 52);
    EXPECT_EQ(barAt(45), juce::Colours::red);
    EXPECT_EQ(barAt(60), juce::Colours::blue);

    window->Open("");
    EXPECT_TRUE(window->isVisible());
    close->mouseDown(MouseAt(*close, 20, 20));
    // The button acts on release, so the press alone leaves the window open.
    EXPECT_TRUE(window->isVisible());
    close->mouseUp(MouseAt(*close, 20, 20));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(TopLevelTest, WindowTitleComesFromThePredefinedStyleToo)
{
    ASSERT_TRUE(BuildWithStyles(R"(<predefined-style title="Dialog" window-title="Settings" title-height="30"/>)",
                                R"(<window title="W" x="0" y="0" w="200" h="150" predefined-style="Dialog"/>)"));
    auto* window = Find<AWindow>("W");
    ASSERT_NE(window, nullptr);
    // The window element gives neither attribute itself, so both values can only come from the
    // style.
    EXPECT_EQ(window->GetTitle(), "Settings");
    EXPECT_EQ(window->GetTitleHeight(), 30);
}

TEST_F(TopLevelTest, WindowNeedsItsTitleAndKeepsABarWithoutHeight)
{
    nrv::test::CapturedLogLines log("gui debug\n");
    EXPECT_FALSE(Build(R"(<window title="W" x="0" y="0" w="200" h="150"/>)"));
    EXPECT_EQ(log.Count("Attribute (window-title) required not defined"), 1);

    // The builder refuses a height of 0; a window laid out that small keeps a bar of the title height.
    AWindow window("Flat", "F", 26);
    root->addAndMakeVisible(window);
    window.setSize(200, 0);
    window.UpdateAfterChildrenLoading();
    // With a height of 0 there is no share to work out, so the ratio stays 0 instead of coming
    // from a division by zero.
    EXPECT_FLOAT_EQ(window.GetTitleRatio(), 0.0f);
    window.setSize(200, 100);
    // A ratio of 0 would leave no bar at all, so the title height of 26 is used as it is.
    EXPECT_EQ(window.GetTitleBarHeight(), 26);
    // The window is a local of this test, so the root must not keep it as a child.
    root->removeChildComponent(&window);

    // The close glyph is in the one icon font.
    const juce::Typeface::Ptr icons = AFont::GetInstance()->GetFont("Velmora.ttf").getTypefacePtr();
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    icons->getGlyphPositions(juce::String::charToString(static_cast<juce::juce_wchar>(0xE905)), glyphs, offsets);
    // An assertion, because glyphs[0] is read below.
    ASSERT_EQ(glyphs.size(), 1);
    juce::Path outline;
    EXPECT_TRUE(icons->getOutlineForGlyph(glyphs[0], outline));
    // A glyph with an empty outline would leave the button blank.
    EXPECT_FALSE(outline.isEmpty());
}
