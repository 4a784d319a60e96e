/*
 * Checks the look-and-feel built from XML nodes, together with the colour and font stores it
 * relies on, and the glow it draws. The look is a single shared object whose construction reads
 * the default font, so fonts must be installed in the resource folder before it is first
 * requested. XML nodes change that object child by child, and changes made before a failure stay.
 * Releasing the look also resets the colours.
 */
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/AFont.h"
#include "uilibrary/look/ALookAndFeel.h"

#include "app/core/Exception.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/look/LookTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Velmora::JuceVelmoraLib;
using Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponentAttributes;
using testing::HasSubstr;
using testing::StartsWith;

namespace
{
ALookAndFeel& Look() { return *ALookAndFeel::GetInstance(); }

// Reads a look-and-feel node; the exception text when it fails.
std::string Init(const std::string& xml)
{
    // The parser works in place: it writes into this buffer and its nodes point into it. The copy
    // is therefore writable and declared before the document, so that it outlives it.
    std::string text = xml;
    rapidxml::xml_document<> document;
    document.parse<0>(text.data());
    try
    {
        Look().InitFromXML(document.first_node(), SmartComponentAttributes());
        return "";
    }
    catch (const Velmora::CException& error)
    {
        const std::string what = error.what();
        // Cuts the variable tail that starts at the last bracket. Searching from the end matters,
        // because "Attribute (value) required not defined" has a bracket of its own that must
        // survive.
        return what.substr(0, what.rfind('('));
    }
}
} // namespace

TEST(LookAndFeel, ReadsItsNodeInOrder)
{
    nrv::test::InstallFonts(nrv::test::MakeResourceFolder());
    EXPECT_EQ(Look().GetAttribute("combo-roundedcorner"), 5.0f);
    EXPECT_EQ(Look().findColour(juce::PopupMenu::backgroundColourId).getARGB(), 0xff2a2f39u);
    EXPECT_EQ(Look().findColour(juce::TextButton::textColourOnId).getARGB(), 0xff99b9e7u);
    EXPECT_FLOAT_EQ(Look().GetStoredDefaultFont().getHeight(), 22.0f);

    // The cases run in order on the same look, so their effects add up and the checks after the
    // loop read the combined result.
    const struct
    {
        const char* xml;
        const char* failure;
    } cases[] = {
        {R"(<lookandfeel><constants name="combo-roundedcorner" value="8"/></lookandfeel>)", ""},
        {R"(<lookandfeel><constants name="combo-radius" value="8"/></lookandfeel>)",
         "Attribute combo-radius not initialized on lookandfeel CTOR"},
        {R"(<lookandfeel><constants name="combo-txt-padding"/></lookandfeel>)", "Attribute (value) required not defined"},
        {R"(<lookandfeel><colour value="ff000000"/></lookandfeel>)", "Attribute (name) required not defined"},
        {R"(<lookandfeel><constants name="combo-two-triangles" value="abc"/></lookandfeel>)", ""},
        {R"(<lookandfeel><user_togglebutton/></lookandfeel>)", ""},
        {R"(<lookandfeel><colour name="popupmenu-bg" value="ff010203"/><colours/><colour name="combobox-bg" value="ff040506"/></lookandfeel>)",
         "[XML] Invalid Node in LookAndFeel: colours"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Init(c.xml), c.failure) << c.xml;

    EXPECT_EQ(Look().GetAttribute("combo-roundedcorner"), 8.0f);
    // The text "abc" is not a number, but it is read as 0 without an exception.
    EXPECT_EQ(Look().GetAttribute("combo-two-triangles"), 0.0f);
    EXPECT_FALSE(Look().IsJuceToggleDrawing());
    // The colour before the bad child was set; the colours were not applied again after it.
    EXPECT_EQ(AColour::GetInstance()->GetColour("popupmenu-bg").getARGB(), 0xff010203u);
    EXPECT_EQ(AColour::GetInstance()->GetColour("combobox-bg").getARGB(), 0xff050505u);
    // Colours are held twice: by name in the colour store, and by id in the look. The ids are
    // refreshed only once a node has been read to its end, so after the failure the two differ.
    EXPECT_EQ(Look().findColour(juce::PopupMenu::backgroundColourId).getARGB(), 0xff2a2f39u);
    // An absent node applies the colours as they are.
    Look().InitFromXML(nullptr, SmartComponentAttributes());
    EXPECT_EQ(Look().findColour(juce::PopupMenu::backgroundColourId).getARGB(), 0xff010203u);

    // Releasing the look releases the colours: later ones are the defaults again.
    ALookAndFeel::ReleaseInstance();
    EXPECT_EQ(AColour::GetInstance()->GetColour("popupmenu-bg").getARGB(), 0xff2a2f39u);
}

TEST(LookAndFeel, ConstructionNeedsTheDefaultFont)
{
    nrv::test::MakeResourceFolder();
    try
    {
        // No fonts were installed in this folder, so construction must throw; reaching the next
        // statement is the failure.
        ALookAndFeel::GetInstance();
        ADD_FAILURE();
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(), StartsWith("Font DejaVuSans.ttf not existing on folder fonts/("));
    }
}

TEST(LookAndFeel, FontsLoadOnceAndTheIconFontFallsBack)
{
    nrv::test::CapturedLogLines log("gui info\ndescription error\n");
    const juce::File folder = nrv::test::MakeResourceFolder();
    nrv::test::InstallFonts(folder);
    folder.getChildFile("fonts/NorvaneIcons.ttf").deleteFile();
    AFont* fonts = AFont::GetInstance();
    // A missing icon font does not stop construction: a substitute of height 15 is used and one
    // line is logged.
    EXPECT_FLOAT_EQ(ALookAndFeel::GetInstance()->GetIconFont().getHeight(), 15.0f);
    EXPECT_EQ(log.Count("Font NorvaneIcons.ttf not existing on folder fonts/"), 1);

    nrv::test::InstallFonts(folder);
    const juce::Font first = fonts->GetFont("Velmora.ttf");
    // Read once: gone from disk, still served.
    folder.getChildFile("fonts/NorvaneIcons.ttf").deleteFile();
    const juce::Font second = fonts->GetFont("Velmora.ttf");
    // Equal typeface pointers prove the second font shares the first one's loaded data, as the
    // file had been deleted in between.
    EXPECT_EQ(first.getTypefacePtr(), second.getTypefacePtr());
    EXPECT_EQ(log.Count("Font NorvaneIcons.ttf not available on the system"), 3);

    // Every code point the views draw has an outline.
    const juce::Typeface::Ptr icons = first.getTypefacePtr();
    // These codes lie in Unicode's private use area, where an ordinary text font cannot be
    // expected to have matching shapes.
    for (const juce::juce_wchar code : {0xE905, 0xE906, 0xE907, 0xE913, 0xE961, 0xE96F, 0xE970})
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        icons->getGlyphPositions(juce::String::charToString(code), glyphs, offsets);
        ASSERT_EQ(glyphs.size(), 1);
        juce::Path outline;
        EXPECT_TRUE(icons->getOutlineForGlyph(glyphs[0], outline)) << std::hex << code;
        // A glyph can exist and still have an empty outline, which would draw nothing, so success
        // alone is not enough.
        EXPECT_FALSE(outline.isEmpty()) << std::hex << code;
    }

    folder.getChildFile("fonts/broken.ttf").replaceWithText("");
    try
    {
        // Unlike the icon font, a font missing under this name has no substitute and throws.
        fonts->GetFont("missing.ttf");
        ADD_FAILURE();
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(), StartsWith("Font missing.ttf not existing on folder fonts/("));
    }
}

TEST(LookAndFeel, GlowPathHalos)
{
    nrv::test::InstallFonts(nrv::test::MakeResourceFolder());
    juce::Image image(juce::Image::ARGB, 100, 100, true);
    {
        // The drawing context ends with this block, before any pixel is read.
        juce::Graphics g(image);
        juce::Path line;
        line.startNewSubPath(10.0f, 50.0f);
        line.lineTo(90.0f, 50.0f);
        Look().DrawGlowPath(g, line, 1.0f, 10.0f, juce::Colours::white);
    }
    // Rows by distance from the path: only the widest halo, then three, then four, then the path.
    const auto alpha = [&image](int row) { return image.getPixelAt(50, row).getFloatAlpha(); };
    // Rows 54 and 45 both lie 4 to 5 pixels from the path at y = 50, one below and one above, so
    // equal values show the glow is symmetrical.
    EXPECT_NEAR(alpha(54), 0.02f, 0.01f);
    EXPECT_NEAR(alpha(45), 0.02f, 0.01f);
    // Stacked layers multiply what they let through: 0.98 x 0.96 x 0.94 is about 0.884, leaving an
    // alpha near 0.116. One more layer at 0.9 raises it to about 0.204 in the next row.
    EXPECT_NEAR(alpha(52), 1.0f - 0.98f * 0.96f * 0.94f, 0.01f);
    EXPECT_NEAR(alpha(51), 1.0f - 0.98f * 0.96f * 0.94f * 0.9f, 0.01f);
    // A glow width of 10 reaches 5 pixels to each side, so row 56 stays untouched.
    EXPECT_EQ(alpha(56), 0.0f);
    // The line spans 49.5 to 50.5 and covers only half of this row; the halos beneath lift the
    // alpha above one half.
    EXPECT_GT(alpha(50), 0.5f);
}
