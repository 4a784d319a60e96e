/*
 * Checks how button attributes are read from XML into plain records, without building a widget. An
 * element, and a style where needed, is parsed by a small helper and handed with its context to
 * the static readers of Button. The tests then compare the returned record field by field, or
 * catch the exception and compare its message. Tables of cases show which attribute wins when
 * several speak about the same thing.
 */
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/widgets/Button.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <rapidxml/rapidxml.hpp>

#include <functional>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using DeclarativeUI::SmartComponentAttributes;
using DeclarativeUI::XmlNode;
using testing::HasSubstr;

namespace
{
// One parsed element, with a style named "s" when given.
class Parsed
{
public:
    // Both texts are taken by value and moved into members, because the parsed nodes go on
    // pointing into them.
    explicit Parsed(std::string element, std::string style = "")
        : mText(std::move(element))
        , mStyleText(std::move(style))
    {
        // rapidxml parses in place: it writes terminators into the buffer and keeps pointers to
        // it. The string must therefore be writable, must not change afterwards and must live as
        // long as the document.
        mDocument.parse<0>(mText.data());
        if (!mStyleText.empty())
        {
            mStyleDocument.parse<0>(mStyleText.data());
            // The node belongs to mStyleDocument, so the style entry can be used while this object
            // lives.
            context.mPredefinedStyles["s"] = mStyleDocument.first_node();
        }
    }
    XmlNode* Element() { return mDocument.first_node(); }

    SmartComponentAttributes context;

private:
    // The strings are declared before the documents, so they are destroyed after the documents
    // that point into them.
    std::string mText;
    std::string mStyleText;
    rapidxml::xml_document<char> mDocument;
    rapidxml::xml_document<char> mStyleDocument;
};

// Turns an exception into its message, so that one matcher can check both that a read failed and
// why. If nothing is thrown, the text "no failure" makes the comparison fail with a readable
// result.
std::string Failure(const std::function<void()>& read)
{
    try
    {
        read();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "no failure";
}
} // namespace

TEST(ToggleAttributes, ImageNamesFollowTheOverrideOrder)
{
    struct Case
    {
        std::string attributes;
        std::vector<std::string> images; // on, hover on, off, hover off
    };
    // A name given outright beats one derived from img-path, whatever the attribute order. A hover
    // image without its own name follows an explicit normal one: img-on="a.png" gives a.png for
    // both on states, while the off states keep b/xOff.png and b/xHoverOff.png. In the last case
    // the element's own.png beats styled.png from the style, and the off names come from the
    // style's path "s".
    const std::vector<Case> cases = {
        {R"(img-path="b/x")", {"b/xOn.png", "b/xHoverOn.png", "b/xOff.png", "b/xHoverOff.png"}},
        {R"(img-path="b/x" img-on="a.png")", {"a.png", "a.png", "b/xOff.png", "b/xHoverOff.png"}},
        {R"(img-hover-on="h.png" img-path="b/x" img-on="a.png")", {"a.png", "h.png", "b/xOff.png", "b/xHoverOff.png"}},
        {R"(img-path="b/x" no-hover-img="1")", {"b/xOn.png", "b/xOn.png", "b/xOff.png", "b/xOff.png"}},
        {R"(img-path="b/x" no-hover-img="0" img-off="o.png" img-hover-off="ho.png")",
         {"b/xOn.png", "b/xHoverOn.png", "o.png", "ho.png"}},
        {R"(predefined-style="s" img-on="own.png")", {"own.png", "own.png", "sOff.png", "sHoverOff.png"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // The style is supplied in each case, but takes effect just where predefined-style="s"
        // names it.
        Parsed parsed("<button " + c.attributes + "/>", R"(<style img-path="s" img-on="styled.png"/>)");
        const SToggleAttributes toggle = Button::GetToggleAttribute(parsed.Element(), parsed.context);
        EXPECT_EQ(
            (std::vector<std::string>{toggle.mImageOn, toggle.mImageHoverOn, toggle.mImageOff, toggle.mImageHoverOff}),
            c.images);
    }
}

TEST(ToggleAttributes, MonostableAndTrigger)
{
    struct Case
    {
        std::string attributes;
        bool toggleMode;
        bool trigger;
    };
    // Toggle mode is the opposite of monostable. Triggering on the press follows monostable unless
    // istrigonmousedown is given: monostable="1" alone gives true, and adding
    // istrigonmousedown="0" gives false.
    const std::vector<Case> cases = {
        {"", true, false},
        {R"(monostable="1")", false, true},
        {R"(monostable="1" istrigonmousedown="0")", false, false},
        {R"(monostable="0" istrigonmousedown="1")", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        Parsed parsed("<button " + c.attributes + "/>");
        const SToggleAttributes toggle = Button::GetToggleAttribute(parsed.Element(), parsed.context);
        EXPECT_EQ(toggle.mToggleMode, c.toggleMode);
        EXPECT_EQ(toggle.mTriggerOnMouseDown, c.trigger);
    }
}

TEST(ToggleAttributes, ColoursRefuseTransparentWhiteAndFlagsTakeZeroOrOne)
{
    // Both spellings mean the same colour, so neither the prefix nor the letter case gets round
    // the check. The value is refused because it already marks a colour as unset.
    for (const char* name : {"text-color-active", "text-color-hover", "bg-active-color"})
        for (const char* value : {"00ffffff", "0x00FFFFFF"})
        {
            SCOPED_TRACE(std::string(name) + "=" + value);
            Parsed parsed(std::string("<button ") + name + "=\"" + value + "\"/>");
            EXPECT_THAT(Failure([&] { Button::GetToggleAttribute(parsed.Element(), parsed.context); }),
                        HasSubstr(std::string("Cannot use transparentwhite colour for attribute ") + name +
                                  " on component button as it is the default value"));
        }

    // Colours may be eight hex digits with alpha first, or a name such as red. 80000000 is
    // accepted although it is half transparent; just transparent white is reserved.
    Parsed colours(
        R"(<button text-color-active="ff102030" text-color-hover="red" bg-active-color="80000000" text-active="On"/>)");
    const SToggleAttributes toggle = Button::GetToggleAttribute(colours.Element(), colours.context);
    EXPECT_EQ(toggle.mTextColourActive, juce::Colour(0xff102030));
    EXPECT_EQ(toggle.mTextColourHover, juce::Colours::red);
    EXPECT_EQ(toggle.mBackgroundColourActive, juce::Colour(0x80000000));
    EXPECT_EQ(toggle.mActiveText, "On");

    // Flags are read strictly: 2 is an error and does not count as true.
    Parsed flag(R"(<button monostable="2"/>)");
    EXPECT_THAT(Failure([&] { Button::GetToggleAttribute(flag.Element(), flag.context); }),
                HasSubstr("Invalid argument for attribute monostable in node button: required 0 or 1"));
    Parsed style(R"(<button predefined-style="missing"/>)");
    EXPECT_THAT(Failure([&] { Button::GetToggleAttribute(style.Element(), style.context); }),
                HasSubstr("Style missing not existing"));
}

TEST(IconAttributes, MarginsFontSizeAndFlags)
{
    // One of the two side margins is enough to conflict with icon-margin; here it is
    // icon-margin-after.
    Parsed both(R"(<icon-button icon-margin="4" icon-margin-after="2"/>)");
    EXPECT_THAT(Failure([&] { Button::GetIconAttribute(both.Element(), both.context); }),
                HasSubstr("icon-button: Can't set icon-margin if icon-margin-before or icon-margin-after is set."));
    // The whole message is compared, so the number conversion's error must arrive with nothing
    // added.
    Parsed size(R"(<icon-button icon-fontsize="big"/>)");
    EXPECT_EQ(Failure([&] { Button::GetIconAttribute(size.Element(), size.context); }), "invalid stof argument");

    // Margins may be arithmetic expressions: "2*3" is worked out to 6.
    Parsed before(R"(<icon-button icon-margin-before="2*3" icon-text="x" icon-fontsize="12.5" vertical-icon="1"/>)");
    const SIconAttributes icon = Button::GetIconAttribute(before.Element(), before.context);
    EXPECT_TRUE(icon.mHasIcon);
    EXPECT_EQ(icon.mIconText, "x");
    EXPECT_FLOAT_EQ(icon.mFontSize, 12.5f);
    EXPECT_FLOAT_EQ(icon.mMarginBefore, 6.0f);
    // A margin left out stays at -1. Setting the other one is enough to make the margins count as
    // absolute and not as fractions.
    EXPECT_FLOAT_EQ(icon.mMarginAfter, -1.0f);
    EXPECT_FALSE(icon.mMarginsAreFractions);
    EXPECT_TRUE(icon.mVerticalIcon);
    EXPECT_FALSE(icon.mTextBeforeIcon);
    EXPECT_EQ(icon.mIconFontName, "fontawesome-webfont.ttf");

    Parsed plain("<icon-button/>");
    // Reading an element without attributes still reports an icon; with no margin given, the
    // margins stay fractions.
    const SIconAttributes empty = Button::GetIconAttribute(plain.Element(), plain.context);
    EXPECT_TRUE(empty.mHasIcon);
    EXPECT_TRUE(empty.mIconText.empty());
    EXPECT_TRUE(empty.mMarginsAreFractions);
}
