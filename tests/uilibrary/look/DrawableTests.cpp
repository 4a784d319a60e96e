/*
 * Checks how ADrawable and DrawableLine read their attributes from XML, rescale with their parent
 * and paint. A typical case sets the parent size, reads one element with a context of the same
 * size, then looks at getters or at pixels painted into a transparent image. The reading helpers
 * turn exceptions into text, so that success is an empty string and failures can be compared from
 * a table. Pixel checks use margins where fonts or anti-aliasing decide the exact value. Skins and
 * fonts are registered in process-wide services, so they outlast the test that adds them.
 */
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/ADrawable.h"
#include "uilibrary/look/DrawableLine.h"

#include "app/core/Exception.h"
#include "tests/uilibrary/look/LookTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace Velmora::JuceVelmoraLib;
using testing::HasSubstr;
using testing::StartsWith;
using Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponentAttributes;

namespace
{
// One parsed element; the text lives as long as the element.
class ParsedXml
{
public:
    explicit ParsedXml(const std::string& xml)
        : mText(xml)
    {
        // Parsing with flags 0 writes terminators into the buffer and leaves the nodes pointing at
        // it, which is why the caller's string is copied first.
        mDocument.parse<0>(mText.data());
    }
    DeclarativeUI::XmlNode* Node() { return mDocument.first_node(); }

private:
    // Declared before the document so that it is built first and destroyed last.
    std::string mText;
    rapidxml::xml_document<> mDocument;
};

// Coordinates may be expressions over PW and PH, so "PW/4" with a width of 400 gives 100. The
// sizes passed here should match those given to SetParentSize, or positions and the parent they
// are scaled against disagree.
SmartComponentAttributes Context(int width, int height)
{
    SmartComponentAttributes context;
    context.mVariables = {{"PW", static_cast<double>(width)}, {"PH", static_cast<double>(height)}};
    context.mConstants = {{"__GREETING__", "hello"}};
    return context;
}

// Reads `xml` into `drawable`; the whole exception text when it fails, else "".
std::string Read(ADrawable& drawable, const std::string& xml, const SmartComponentAttributes& context,
                 bool boundsFixed = false)
{
    // The parsed element dies when this returns, yet callers go on to paint and query the
    // drawable, so a drawable must not keep pointers into the XML.
    ParsedXml element(xml);
    try
    {
        ADrawable::GetDrawableAttribute(element.Node(), &drawable, context, boundsFixed);
        return "";
    }
    catch (const std::exception& error)
    {
        // The exception type is lost here; a test that cares about the type has to call
        // GetDrawableAttribute itself.
        return error.what();
    }
}

std::string ReadLine(DrawableLine& line, const std::string& xml, const SmartComponentAttributes& context)
{
    ParsedXml element(xml);
    try
    {
        DrawableLine::GetDrawableLineAttribute(element.Node(), &line, context);
        return "";
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
}

// The message of a located exception without its location.
std::string Message(const std::string& what)
{
    // The last parenthesis is searched because a message can hold its own: "Attribute (y2)
    // required not defined(Velmora::..." keeps its "(y2)". Text without a parenthesis, the empty
    // string included, comes back whole because substr accepts npos as a length.
    return what.substr(0, what.rfind('('));
}

juce::Image Paint(IDrawable& drawable, int width, int height)
{
    // The last argument clears the image to transparent; Ink and Blank depend on untouched pixels
    // having alpha 0.
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    drawable.Draw(g);
    return image;
}

// The smallest rectangle holding every pixel with some alpha.
juce::Rectangle<int> Ink(const juce::Image& image)
{
    juce::Rectangle<int> ink;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
            {
                // Right and bottom edges are exclusive: ink in columns 200 to 349 gives x 200,
                // width 150 and a right edge of 350.
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                ink = any ? ink.getUnion(pixel) : pixel;
                any = true;
            }
    return ink;
}

bool Blank(const juce::Image& image)
{
    // Even one faint anti-aliased pixel makes an image count as not blank.
    return Ink(image).isEmpty();
}

// Opaque pixels of the area within a small distance of `colour`.
int Count(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Colour pixel = image.getPixelAt(x, y);
            // Each channel may differ by at most 23, so for white a grey of 232 still counts and
            // 231 does not. This takes in the solid parts of glyphs and leaves out their soft
            // edges.
            const bool close = pixel.getAlpha() > 200 && std::abs(pixel.getRed() - colour.getRed()) < 24 &&
                               std::abs(pixel.getGreen() - colour.getGreen()) < 24 &&
                               std::abs(pixel.getBlue() - colour.getBlue()) < 24;
            count += close ? 1 : 0;
        }
    return count;
}
} // namespace

TEST(Drawable, CornerTextsRoundTheNamedCorners)
{
    // Corners as top-left, top-right, bottom-left, bottom-right: rounded or square.
    const struct
    {
        const char* attributes;
        // The letters are bits: t is 1, b is 2, l is 4 and r is 8. A corner is rounded when either
        // of its two sides is set, so "tl" gives 5 and leaves just the bottom-right corner square,
        // while "tb" and "lr" each round all four.
        int flags;
        const char* failure;
        bool rounded[4];
    } cases[] = {
        {R"(rounded-corners="1")", 15, "", {true, true, true, true}},
        {R"(rounded-corners="0x1")", 15, "", {true, true, true, true}},
        {R"(rounded-corners="2")", 0, "", {false, false, false, false}},
        {R"(rounded-corners="tb")", 3, "", {true, true, true, true}},
        {R"(rounded-corners="lr")", 12, "", {true, true, true, true}},
        {R"(rounded-corners="t")", 1, "", {true, true, false, false}},
        {R"(rounded-corners="tl")", 5, "", {true, true, true, false}},
        {R"(rounded-corners="B")", 2, "", {false, false, true, true}},
        {"", 15, "", {true, true, true, true}},
        {R"(rounded-corners="x")", 0, R"(Unknown Corner flag 'x' for drawable drawable: "x".)", {}},
        {R"(rounded-corners="tlr")", 0, R"(Bad corner flag for drawable drawable: "tlr".)", {}},
        {R"(rounded-corners="")", 0, R"(Bad corner flag for drawable drawable: "".)", {}},
    };
    for (const auto& c : cases)
    {
        ADrawable drawable("box");
        // The parent size has to come before reading, since a parent without width or height makes
        // the read fail.
        drawable.SetParentSize(100, 100);
        const std::string what = Read(
            drawable, std::string(R"(<drawable bg-color="ffff0000" rounded-corners-size="30" )") + c.attributes + "/>",
            Context(100, 100));
        EXPECT_EQ(Message(what), c.failure) << c.attributes;
        if (*c.failure != '\0')
        {
            EXPECT_THAT(what, HasSubstr("(Velmora::JuceVelmoraLib::ADrawable::GetCornerFromAttribute::Line "));
            // A failed read has no flags or painting to compare, which is why those rows leave
            // `rounded` empty.
            continue;
        }
        EXPECT_EQ(drawable.GetCornerFlags(), c.flags) << c.attributes;
        const juce::Image image = Paint(drawable, 100, 100);
        // One pixel in from each corner. With a radius of 30 the arc's centre is at (30, 30),
        // about 40 pixels from (1, 1), so a rounded corner leaves that pixel fully transparent and
        // a square one fills it.
        const juce::Point<int> corners[] = {{1, 1}, {98, 1}, {1, 98}, {98, 98}};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(image.getPixelAt(corners[i].x, corners[i].y).getAlpha() == 0, c.rounded[i])
                << c.attributes << " corner " << i;
        // Shows that the background was painted at all; otherwise a blank image would pass as four
        // rounded corners.
        EXPECT_EQ(image.getPixelAt(50, 50).getARGB(), 0xffff0000u);
    }
}

TEST(Drawable, JustificationTexts)
{
    const struct
    {
        const char* text;
        // These are JUCE justification flags: left 1, right 2, horizontally centred 4, top 8,
        // bottom 16, vertically centred 32, justified 64. A direction not named is centred, so "l"
        // is 1 + 32 = 33, "c" is 4 + 32 = 36 and "jc" is 64 + 32 = 96. Numbers, decimal or hex,
        // are taken as the flags themselves.
        int flags;
        const char* failure;
    } cases[] = {
        {"lt", 9, ""},
        {"l", 33, ""},
        {"36", 36, ""},
        {" 0x11", 17, ""},
        {"c", 36, ""},
        {"cc", 36, ""},
        {"RB", 18, ""},
        {"jc", 96, ""},
        {"lr", 0, R"(2 horizontal flags in justification type for drawable label: "lr".)"},
        {"tb", 0, R"(2 vertical flags in justification type for drawable label: "tb".)"},
        {"q", 0, R"(Unknown justification flag 'q' for drawable label: "q".)"},
        {"ltr", 0, R"(Bad justification type for drawable label: "ltr".)"},
    };
    for (const auto& c : cases)
    {
        std::string failure;
        // Stays 0 when the call throws, which is what the failing rows list as their flags.
        int flags = 0;
        try
        {
            flags = ADrawable::GetJustificationFromAttribute(c.text, "label");
        }
        catch (const Velmora::CException& error)
        {
            failure = error.what();
            EXPECT_THAT(failure,
                        HasSubstr("(Velmora::JuceVelmoraLib::ADrawable::GetJustificationFromAttribute::Line "));
        }
        EXPECT_EQ(Message(failure), c.failure) << c.text;
        EXPECT_EQ(flags, c.flags) << c.text;
    }
}

// Reading does not roll back: in the first three cases the background colour has already been
// stored when a later attribute fails, and it stays on the drawable.
TEST(Drawable, ReadingFailuresNameTheDrawableAndKeepWhatWasRead)
{
    const struct
    {
        const char* xml;
        const char* failure;
    } cases[] = {
        {R"(<drawable bg-color="ff00ff00" text-multiline="1" text-fitted="1"/>)",
         "Component: panel, text-multiline and text-fitted are exclusive."},
        {R"(<drawable bg-color="ff00ff00" border="yes"/>)",
         "Invalid argument for attribute border in node drawable: required 0 or 1"},
        {R"(<drawable bg-color="ff00ff00" text-justify="lr"/>)",
         R"(2 horizontal flags in justification type for drawable panel: "lr".)"},
        {R"(<drawable bg-color="ff00ff00" predefined-style="nothing"/>)", "Style nothing not existing"},
    };
    for (const auto& c : cases)
    {
        ADrawable drawable("panel");
        drawable.SetParentSize(100, 50);
        EXPECT_EQ(Message(Read(drawable, c.xml, Context(100, 50))), c.failure) << c.xml;
        // The case with an unknown style is left out of the colour check, so nothing is promised
        // about the background there.
        if (std::string(c.xml).find("predefined-style") == std::string::npos)
        {
            EXPECT_EQ(drawable.GetBackgroundColour().getARGB(), 0xff00ff00u) << c.xml;
        }
    }

    // A parent without width fails before anything is read.
    ADrawable unsized("panel");
    unsized.SetParentSize(0, 50);
    // Both values would be errors in their own right, so getting the width message shows that the
    // parent check runs ahead of them.
    const std::string what = Read(unsized, R"(<drawable bg-color="nonsense" x="(("/>)", Context(0, 50));
    EXPECT_EQ(Message(what), "Parent Component WIDTH of drawable panel is null");
    EXPECT_THAT(what, HasSubstr("(Velmora::JuceVelmoraLib::IDrawable::CheckParentBounds::Line "));
    unsized.SetParentSize(10, 0);
    EXPECT_EQ(Message(Read(unsized, "<drawable/>", Context(10, 0))),
              "Parent Component HEIGHT of drawable panel is null");
    // Fixed bounds do not lift the need for a parent with a size.
    EXPECT_THAT(Read(unsized, "<drawable/>", Context(10, 0), true), HasSubstr("HEIGHT"));
    EXPECT_THROW(unsized.SetRelBounds(0, 0, 1, 1), Velmora::CException);
}

TEST(Drawable, WithoutAttributesDrawsNothing)
{
    ADrawable drawable("empty");
    drawable.SetParentSize(80, 40);
    ASSERT_EQ(Read(drawable, "<drawable/>", Context(80, 40)), "");
    EXPECT_TRUE(Blank(Paint(drawable, 80, 40)));
    // 36 is 4 + 32, centred both ways, the same value that the text "c" gives.
    EXPECT_EQ(drawable.GetJustification(), 36);
    EXPECT_EQ(drawable.GetTextColour(), AColour::GetInstance()->GetColour("sc-default-text"));
    EXPECT_FLOAT_EQ(drawable.GetFont().getHeight(), 15.0f);
}

TEST(Drawable, BoundsTextAndFlagsAsRead)
{
    ADrawable drawable("label");
    drawable.SetParentSize(400, 100);
    // Positions and sizes are cut to whole pixels, not rounded: 250.9 becomes 250 and PH-20.5 =
    // 79.5 becomes 79.
    ASSERT_EQ(Read(drawable,
                   R"(<drawable x="PW/4" y="10" w="250.9" h="PH-20.5" text="say __GREETING__" uppercase="0"
                      text-multiline="0" text-fitted="1" border-color="ff0000ff" text-rotate="90"/>)",
                   Context(400, 100)),
              "");
    // Bounds are stored as fractions of the parent, so they are multiplied back by 400 and 100
    // before comparing. A width of 250 is held as 0.625, and the rounding hides float error.
    const juce::Rectangle<float> bounds = drawable.GetRelBounds();
    EXPECT_EQ(juce::roundToInt(bounds.getX() * 400), 100);
    EXPECT_EQ(juce::roundToInt(bounds.getWidth() * 400), 250);
    EXPECT_EQ(juce::roundToInt(bounds.getHeight() * 100), 79);
    EXPECT_EQ(drawable.GetText(), "say hello");
    // The presence of the attribute switches this on, whatever its value: the XML says "0".
    EXPECT_EQ(drawable.GetUppercase(), 1);
    // A present "text-multiline" means "text-fitted" is not read at all.
    EXPECT_FALSE(drawable.IsMultiline());
    EXPECT_FALSE(drawable.IsFitted());
    // No `border` attribute was given; a border colour alone turns the border on, with a thickness
    // of 1.
    EXPECT_TRUE(drawable.IsBorderOn());
    EXPECT_FLOAT_EQ(drawable.GetBorderThickness(), 1.0f);
    // Degrees are turned into radians, so 90 becomes about 1.5708. The constants are written in
    // single precision to match the float result.
    EXPECT_FLOAT_EQ(drawable.GetTextRotation(), 90.0f * 3.1415927f * 0.0055555557f);

    ADrawable fitted("label");
    fitted.SetParentSize(400, 100);
    ASSERT_EQ(Read(fitted, R"(<drawable text-multiline="1"/>)", Context(400, 100)), "");
    // A second read builds on the first instead of resetting the drawable. The two text modes
    // exclude each other, so turning fitting on must turn multiline off. The line limit 2.7 is cut
    // to 2.
    ASSERT_EQ(Read(fitted, R"(<drawable text-fitted="1" fitted-max-lines="2.7" bold="0"/>)", Context(400, 100)), "");
    EXPECT_TRUE(fitted.IsFitted());
    EXPECT_FALSE(fitted.IsMultiline());
    EXPECT_EQ(fitted.GetMaximumLines(), 2);
}

TEST(Drawable, TextColourStyleTakesTheDescriptionsSkin)
{
    AColour* colours = AColour::GetInstance();
    ParsedXml dark(R"(<skin name="dark"><style name="title" color="ff123456"/></skin>)");
    // The skin goes into the shared AColour instance and must be there before a drawable refers to
    // it, because the style is looked up during reading.
    colours->ReadSkin(dark.Node(), SmartComponentAttributes());

    SmartComponentAttributes withSkin = Context(100, 40);
    withSkin.mSkinName = "dark";
    ADrawable styled("title");
    styled.SetParentSize(100, 40);
    // Given both a plain text colour and a style, the style wins: the result is ff123456, not
    // ff000001.
    ASSERT_EQ(Read(styled, R"(<drawable text-color="ff000001" text-color-style="title"/>)", withSkin), "");
    EXPECT_EQ(styled.GetTextColour().getARGB(), 0xff123456u);

    // Without the skin macro the skin name is empty: no such skin.
    ADrawable unskinned("title");
    unskinned.SetParentSize(100, 40);
    ParsedXml element(R"(<drawable text-color-style="title"/>)");
    // Called directly because Read would reduce the exception to its text, and the type is what
    // matters here.
    EXPECT_THROW(ADrawable::GetDrawableAttribute(element.Node(), &unskinned, Context(100, 40), false),
                 std::out_of_range);
    ParsedXml unnamed(R"(<skin name=""><style name="title" color="ff654321"/></skin>)");
    colours->ReadSkin(unnamed.Node(), SmartComponentAttributes());
    // The same element and the same drawable are used again after the failure, so a failed lookup
    // must leave both fit for another read.
    ADrawable::GetDrawableAttribute(element.Node(), &unskinned, Context(100, 40), false);
    EXPECT_EQ(unskinned.GetTextColour().getARGB(), 0xff654321u);
}

TEST(Drawable, BoldNeedsABoldStyle)
{
    // Has to come before the reads below, which name their fonts by file.
    nrv::test::InstallFonts(nrv::test::MakeResourceFolder());
    ADrawable icons("icons");
    icons.SetParentSize(100, 40);
    const std::string what =
        Read(icons, R"(<drawable font="NorvaneIcons.ttf" fontsize="20" bold="1"/>)", Context(100, 40));
    // The font is already set when the bold check fails, so the expected message can be built from
    // the drawable's own typeface name and styles instead of fixed text.
    const juce::Font iconFont = icons.GetFont();
    EXPECT_EQ(Message(what), "Component: icons, bold type not available for the following font : " +
                                 iconFont.getTypefaceName().toStdString() + "<Regular> Available: [" +
                                 iconFont.getAvailableStyles().joinIntoString(", ").toStdString() + "]");
    EXPECT_THAT(what, HasSubstr("(Velmora::JuceVelmoraLib::ADrawable::GetDrawableAttribute::Line "));
    EXPECT_FALSE(iconFont.getAvailableStyles().contains("bold", true));
    // For bold the value counts, not the mere presence of the attribute: "0" asks for nothing and
    // passes with the same font.
    EXPECT_EQ(Read(icons, R"(<drawable font="NorvaneIcons.ttf" bold="0"/>)", Context(100, 40)), "");

    ADrawable text("text");
    text.SetParentSize(100, 40);
    ASSERT_EQ(Read(text, R"(<drawable font="DejaVuSans.ttf" fontsize="20" bold="1" italic="0" underline="1"/>)",
                   Context(100, 40)),
              "");
    EXPECT_TRUE(text.GetFont().isBold());
    EXPECT_TRUE(text.GetFont().isUnderlined());
    EXPECT_FLOAT_EQ(text.GetFont().getHeight(), 20.0f);
}

TEST(Drawable, FollowsTheParentsSize)
{
    ADrawable drawable("panel");
    drawable.SetParentSize(200, 100);
    ASSERT_EQ(Read(drawable,
                   R"(<drawable w="100" bg-color="ff00ff00" rounded-corners-size="10" text="x" text-x="10" text-w="50"
                      fontsize="20"/>)",
                   Context(200, 100)),
              "");
    EXPECT_FLOAT_EQ(drawable.GetCornerSize(), 10.0f);
    // The text width is a fraction of the parent taken again over the drawable's width.
    EXPECT_EQ(drawable.GetTextAreaX(), 10);
    // 50 of the parent's 200 is 0.25, and 0.25 of the drawable's own width of 100 is 25, so the
    // text area is narrower than the 50 written in the XML.
    EXPECT_EQ(drawable.GetTextAreaWidth(), 25);

    // Doubling the parent doubles what was read in pixels, without reading the XML again: corner
    // 10 to 20, text offset 10 to 20, font 20 to 40.
    drawable.SetParentSize(400, 200);
    EXPECT_FLOAT_EQ(drawable.GetCornerSize(), 20.0f);
    EXPECT_EQ(drawable.GetTextAreaX(), 20);
    EXPECT_EQ(drawable.GetTextAreaWidth(), 50);
    EXPECT_FLOAT_EQ(drawable.GetFont().getHeight(), 40.0f);
    const juce::Image image = Paint(drawable, 400, 200);
    // The drawable keeps half the parent's width, so its right edge is now at 200: x 198 is inside
    // and x 201 outside.
    EXPECT_EQ(image.getPixelAt(198, 100).getARGB(), 0xff00ff00u);
    EXPECT_EQ(image.getPixelAt(201, 100).getAlpha(), 0);
    // Twice the corner: 20 pixels of radius leave the corner's diagonal empty further in.
    EXPECT_EQ(image.getPixelAt(4, 4).getAlpha(), 0);

    ADrawable fixedFont("fixed");
    fixedFont.SetParentSize(200, 100);
    ASSERT_EQ(Read(fixedFont, R"(<drawable fontsize="20" resize-font="0"/>)", Context(200, 100)), "");
    // With resize-font set to "0" the height stays at 20 although the parent has doubled.
    fixedFont.SetParentSize(400, 200);
    EXPECT_FLOAT_EQ(fixedFont.GetFont().getHeight(), 20.0f);

    // A corner size given before the parent is known becomes a ratio of the first width.
    ADrawable early("early");
    early.SetCornerSize(8.0f);
    early.SetParentSize(80, 40);
    // 8 pixels over the first width of 80 make a ratio of 0.1, so a width of 160 gives 16. The
    // height stays at 40 meanwhile, so the corner follows the width.
    EXPECT_FLOAT_EQ(early.GetCornerSize(), 8.0f);
    early.SetParentSize(160, 40);
    EXPECT_FLOAT_EQ(early.GetCornerSize(), 16.0f);
}

TEST(Drawable, ZeroSizedDrawablesKeepFiniteRatiosAndDrawNothing)
{
    ADrawable drawable("graphic");
    drawable.SetParentSize(100, 50);
    ASSERT_EQ(Read(drawable, R"(<drawable w="0" h="0" bg-color="ffff0000" border-thickness="3" rounded-corners-size="5"
                      text="abc" fontsize="12"/>)",
                   Context(100, 50)),
              "");
    // A ratio taken over a width or height of 0 would be infinite or not a number, and would carry
    // into each size computed from it on a later resize.
    EXPECT_TRUE(std::isfinite(drawable.GetBorderRatio()));
    EXPECT_TRUE(std::isfinite(drawable.GetCornerRatio()));
    EXPECT_TRUE(std::isfinite(drawable.GetCornerSize()));
    EXPECT_TRUE(std::isfinite(drawable.GetFontRatio()));
    EXPECT_FLOAT_EQ(drawable.GetFont().getHeight(), 12.0f);
    EXPECT_TRUE(Blank(Paint(drawable, 100, 50)));
    // Growing the parent must not bring a zero-sized drawable to life, since its fractions of the
    // parent are 0 as well.
    drawable.SetParentSize(200, 100);
    EXPECT_TRUE(Blank(Paint(drawable, 200, 100)));

    // Sizes far beyond any screen are not handed to the renderer either.
    ADrawable huge("huge");
    huge.SetParentSize(100, 50);
    ASSERT_EQ(
        Read(huge,
             R"(<drawable w="9000000000000000" bg-color="ffff0000" border="1" text="far" text-color="ffffffff"/>)",
             Context(100, 50)),
        "");
    EXPECT_TRUE(Blank(Paint(huge, 100, 50)));
    DrawableLine far("far");
    far.SetParentSize(100, 50);
    far.SetRelPoints(0, 2000000000, 0, 25);
    // The default line colour is transparent, so a visible one is set to make sure that the blank
    // image comes from the extreme size.
    far.SetLineColour(juce::Colours::red);
    EXPECT_TRUE(Blank(Paint(far, 100, 50)));
}

TEST(Drawable, OffsetDrawablesPaintWithinTheirOwnArea)
{
    // The drawable sits away from the parent's origin, so any painting step that mixes up parent
    // and drawable coordinates shows up as ink in the wrong place.
    const auto paint = [](const std::string& attributes)
    {
        ADrawable drawable("offset");
        drawable.SetParentSize(400, 300);
        EXPECT_EQ(Read(drawable, R"(<drawable x="200" y="100" w="150" h="80" bg-color="ff808080" )" + attributes + "/>",
                       Context(400, 300)),
                  "");
        // Packs width and height into one number, 150 by 80 becoming 150080; this stays
        // unambiguous while heights are below 1000.
        return std::make_pair(Paint(drawable, 400, 300),
                              drawable.GetTextAreaWidth() * 1000 + drawable.GetTextAreaHeight());
    };
    // Without a text size the text area reaches the drawable's right and bottom edges.
    const auto [text, textArea] = paint(R"(text="offset" fontsize="20" text-color="ffffffff" text-justify="lt")");
    EXPECT_EQ(textArea, 150 * 1000 + 80);
    // The area is the top-left part of the drawable in parent coordinates. The low threshold asks
    // for some solid glyph pixels without depending on the exact font rendering.
    EXPECT_GT(Count(text, {200, 100, 80, 30}, juce::Colours::white), 5);

    const auto [given, unusedGiven] = paint(R"(bg-gradient="1" gradient-color="ff0000ff" gradient-size="0.5")");
    // Half of the height of 80 is 40, so the gradient covers y 140 to 180. Row 179 is almost pure
    // blue, while row 110 lies above the gradient and keeps the plain colour.
    EXPECT_GT(given.getPixelAt(275, 179).getBlue(), 0xf0);
    EXPECT_EQ(given.getPixelAt(275, 110).getARGB(), 0xff808080u);

    const auto [bevel, unusedBevel] = paint(R"(bg-gradient="1" rounded-corners-size="20" border-thickness="4")");
    EXPECT_GT(bevel.getPixelAt(275, 102).getBrightness(), bevel.getPixelAt(275, 140).getBrightness() + 0.2f);
    // The ink matches the drawable's rectangle exactly, so the bevel reaches all four edges and
    // does not spill into the parent.
    EXPECT_EQ(Ink(bevel), juce::Rectangle<int>(200, 100, 150, 80));
}

TEST(Drawable, TextRotatesAboutTheMiddleOfItsArea)
{
    for (const bool rotated : {false, true})
    {
        ADrawable drawable("rotated");
        drawable.SetParentSize(200, 200);
        ASSERT_EQ(Read(drawable,
                       std::string(R"(<drawable text="MMMMMMMM" fontsize="20" text-color="ffffffff" )") +
                           (rotated ? R"(text-rotate="90")" : "") + "/>",
                       Context(200, 200)),
                  "");
        // The row of capital letters is wider than tall, so a quarter turn must make its ink
        // taller than wide while the middle stays at (100, 100). Three pixels of slack allow for
        // glyphs that are not centred exactly in their line box.
        const juce::Rectangle<int> ink = Ink(Paint(drawable, 200, 200));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.getCentreX(), 100, 3) << rotated;
        EXPECT_NEAR(ink.getCentreY(), 100, 3) << rotated;
        EXPECT_EQ(ink.getHeight() > ink.getWidth(), rotated) << ink.toString();
    }
}

TEST(Drawable, GradientsAndTheBevel)
{
    const auto paint = [](const std::string& attributes, bool swapped = false)
    {
        ADrawable drawable("button");
        drawable.SetParentSize(100, 100);
        EXPECT_EQ(
            Read(drawable, R"(<drawable bg-color="ff808080" bg-gradient="1" )" + attributes + "/>", Context(100, 100)),
            "");
        juce::Image image(juce::Image::ARGB, 100, 100, true);
        juce::Graphics g(image);
        // DrawBackground is called directly because its `swapped` argument stands for a caller's
        // state, which Paint gives no way to pass.
        drawable.DrawBackground(g, swapped, juce::Colours::transparentWhite);
        return image;
    };
    const auto brightness = [](const juce::Image& image, int x, int y)
    { return image.getPixelAt(x, y).getBrightness(); };

    // Own colour: darker at the top, lighter at the bottom.
    const juce::Image own = paint("");
    EXPECT_LT(brightness(own, 50, 2), brightness(own, 50, 97));
    // A gradient colour runs from the bottom edge up over the given fraction, then the plain colour.
    const juce::Image given = paint(R"(gradient-color="ff0000ff" gradient-size="0.5")");
    // A size of 0.5 over 100 rows colours the lower 50, so row 20 is still the plain grey and row
    // 99 is nearly the full gradient colour.
    EXPECT_EQ(given.getPixelAt(50, 20).getARGB(), 0xff808080u);
    EXPECT_GT(given.getPixelAt(50, 99).getBlue(), 0xf0);
    EXPECT_LT(given.getPixelAt(50, 99).getRed(), 0x10);

    // The bevel's top edge is light, unless swapped by "grad-down" or by the caller.
    const std::string bevel = R"(rounded-corners-size="20" border-thickness="4" )";
    const juce::Image plain = paint(bevel);
    const juce::Image down = paint(bevel + R"(grad-down="1")");
    const juce::Image callerSwapped = paint(bevel, true);
    // The margin of 0.2 makes sure that the light edge is clearly lighter, not just different by
    // rounding.
    EXPECT_GT(brightness(plain, 50, 2), brightness(down, 50, 2) + 0.2f);
    // The attribute and the caller's flag must give the same result when used one at a time.
    EXPECT_EQ(down.getPixelAt(50, 2), callerSwapped.getPixelAt(50, 2));
    EXPECT_LT(brightness(plain, 2, 90) + 0.2f, brightness(plain, 50, 2));
    // The swapped bevel's shadow band darkens inside the top edge.
    EXPECT_LT(brightness(down, 50, 6), brightness(plain, 50, 6));
}

TEST(Drawable, TextArrangements)
{
    // At 16 pixels the six words are much wider than the 100-pixel area the cases use, so each
    // arrangement has to clip, wrap or squeeze them.
    const auto ink = [](const std::string& attributes)
    {
        ADrawable drawable("text");
        drawable.SetParentSize(200, 100);
        EXPECT_EQ(Read(drawable,
                       R"(<drawable text="one two three four five six" fontsize="16" text-color="ffffffff" )" +
                           attributes + "/>",
                       Context(200, 100)),
                  "");
        return Ink(Paint(drawable, 200, 100));
    };
    // Single line, no ellipsis: clipped at the area's edges, on one line.
    const juce::Rectangle<int> single = ink(R"(w="100" text-justify="l")");
    // Text that does not fit is cut at x 100, and a height below 20 means that it did not wrap
    // onto a second line.
    EXPECT_LE(single.getRight(), 100);
    EXPECT_LT(single.getHeight(), 20);
    // Justified lines from the top, the first baseline one font height down.
    const juce::Rectangle<int> lines = ink(R"(w="100" text-multiline="1" text-justify="lt")");
    // More than 20 pixels of ink needs at least two lines of a 16-pixel font, and ink starting
    // above row 8 shows that the block is set from the top.
    EXPECT_GT(lines.getHeight(), 20);
    EXPECT_LT(lines.getY(), 8);
    // Fitted into the area within its line limit.
    const juce::Rectangle<int> fitted = ink(R"(w="100" text-fitted="1" fitted-max-lines="2")");
    EXPECT_LE(fitted.getRight(), 100);
    EXPECT_GT(fitted.getHeight(), 16);
    // Upper case only touches ASCII letters.
    ADrawable upper("upper");
    upper.SetParentSize(100, 20);
    // The bytes c3 a9 are one accented letter in UTF-8. Changing case byte by byte beyond ASCII
    // could break such a pair. The empty attribute value again counts as switched on.
    ASSERT_EQ(Read(upper, "<drawable text=\"\xc3\xa9t\xc3\xa9 ok\" uppercase=\"\"/>", Context(100, 20)), "");
    EXPECT_EQ(upper.GetUppercase(), 1);
    EXPECT_FALSE(Blank(Paint(upper, 100, 20)));
    // Bytes that are no UTF-8 still draw, each as one character.
    ADrawable broken("broken");
    broken.SetParentSize(100, 20);
    // The byte c0 cannot occur in valid UTF-8, so a strict decoder would reject this text.
    ASSERT_EQ(Read(broken, "<drawable text=\"ab\xc0\" text-color=\"ffffffff\"/>", Context(100, 20)), "");
    EXPECT_FALSE(Blank(Paint(broken, 100, 20)));
}

TEST(DrawableLine, ReadsItsEndsAndFollowsTheParent)
{
    const struct
    {
        const char* attributes;
        const char* failure;
        // Text that is no number gives a thickness of 0 without a failure, and a missing attribute
        // gives 1.
        float thickness;
        // An arrow head needs both its width and its length; with one of them alone the line stays
        // plain.
        bool arrow;
    } cases[] = {
        {R"(x1="0" x2="PW" y1="10.9" y2="-10.9")", "", 1.0f, false},
        {R"(x1="0" x2="PW" y1="10.9" y2="-10.9" line-thickness="2.5" arrow-width="8")", "", 2.5f, false},
        {R"(x1="0" x2="PW" y1="10.9" y2="-10.9" line-thickness="abc" arrow-length="8")", "", 0.0f, false},
        {R"(x1="0" x2="PW" y1="10.9" y2="-10.9" arrow-length="12" arrow-width="8")", "", 1.0f, true},
        {R"(x1="0" x2="PW" y1="10.9")", "Attribute (y2) required not defined", 1.0f, false},
    };
    for (const auto& c : cases)
    {
        DrawableLine line("rule");
        line.SetParentSize(300, 100);
        const std::string what = ReadLine(line, std::string("<line ") + c.attributes + "/>", Context(300, 100));
        EXPECT_EQ(Message(what), c.failure) << c.attributes;
        if (*c.failure != '\0')
        {
            EXPECT_THAT(what, HasSubstr("(Velmora::JuceVelmoraLib::DrawableLine::GetDrawableLineAttribute::Line "));
            continue;
        }
        // Whole pixels, kept as single-precision fractions of the parent.
        const juce::Line<float> expected(0.0f, 10.0f, 300.0f, -10.0f);
        // Ends are cut toward zero, so 10.9 becomes 10 and -10.9 becomes -10. A small distance is
        // allowed because they pass through float fractions of the parent.
        EXPECT_LT(line.GetLine().getStart().getDistanceFrom(expected.getStart()), 1e-4f) << c.attributes;
        EXPECT_LT(line.GetLine().getEnd().getDistanceFrom(expected.getEnd()), 1e-4f) << c.attributes;
        EXPECT_FLOAT_EQ(line.GetLineThickness(), c.thickness) << c.attributes;
        EXPECT_EQ(line.HasArrow(), c.arrow) << c.attributes;
        // The default colour is transparent white: nothing visible.
        EXPECT_TRUE(Blank(Paint(line, 300, 100))) << c.attributes;
    }

    DrawableLine line("rule");
    line.SetParentSize(300, 100);
    ASSERT_EQ(ReadLine(line, R"(<line x1="0" x2="PW" y1="50" y2="50" line-color="ffff0000" line-thickness="2"/>)",
                       Context(300, 100)),
              "");
    EXPECT_EQ(Paint(line, 300, 100).getPixelAt(298, 50).getARGB(), 0xffff0000u);
    // The ends are fractions of the parent, so y 50 of 100 moves to 100 of 200 and the line still
    // spans the full width.
    line.SetParentSize(600, 200);
    const juce::Image wide = Paint(line, 600, 200);
    EXPECT_EQ(wide.getPixelAt(598, 100).getARGB(), 0xffff0000u);
    // The thickness stays in pixels.
    EXPECT_EQ(wide.getPixelAt(300, 102).getAlpha(), 0);

    DrawableLine arrow("arrow");
    arrow.SetParentSize(100, 100);
    ASSERT_EQ(
        ReadLine(arrow,
                 R"(<line x1="10" x2="90" y1="50" y2="50" line-color="ffffffff" arrow-width="20" arrow-length="20"/>)",
                 Context(100, 100)),
        "");
    const juce::Image head = Paint(arrow, 100, 100);
    // The head runs from x 70 to its tip at 90. At x 75 it is about 15 pixels wide and covers 5
    // pixels below the shaft, while at x 30 there is just the thin shaft.
    EXPECT_GT(head.getPixelAt(75, 55).getAlpha(), 0);
    EXPECT_EQ(head.getPixelAt(30, 55).getAlpha(), 0);

    DrawableLine unsized("rule");
    // No parent size was ever set on this line, and the width is the first thing reported.
    EXPECT_EQ(Message(ReadLine(unsized, R"(<line x1="0" x2="1" y1="0" y2="1"/>)", Context(0, 0))),
              "Parent Component WIDTH of drawable rule is null");
    try
    {
        // Setting points in code goes through a different check from reading XML, with its own
        // message, but it needs the parent size just the same.
        unsized.SetRelPoints(0, 1, 0, 1);
        ADD_FAILURE();
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(), StartsWith("Parent Bounds should be defined before parsing the line("
                                             "Velmora::JuceVelmoraLib::DrawableLine::SetRelPoints::Line "));
    }
}
