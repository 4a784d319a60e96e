/*
 * Checks the helpers that resolve an element's attributes and texts while a description is built:
 * finding a predefined style, reading an attribute from the element or that style, replacing
 * aliases and resetting the geometry variables. Description parses a text and indexes its styles
 * by title, which gives the style lookup the map it needs. The alias tests pin down the order of
 * replacement, since chained aliases give other results in another order.
 */
#include "uilibrary/base/SmartComponentAttributes.h"

#include "app/core/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Velmora::JuceVelmoraLib::DeclarativeUI;
using testing::StartsWith;

namespace
{
// A missing attribute becomes a visible text, so a comparison fails readably instead of
// dereferencing null.
std::string Value(const XmlAttribute* attribute) { return attribute != nullptr ? attribute->value() : "<none>"; }

// The parsed nodes live in `document` and point into `text`, so one object holds both together
// with the index. It has to outlive each node taken from it.
struct Description
{
    explicit Description(std::string xml)
        : text(std::move(xml))
    {
        document.parse<0>(text.data());
        // The text must have a root with a styles child, and each style needs a title, because
        // these lookups are used untested. If a title is repeated, the last style replaces the
        // earlier ones.
        for (XmlNode* style = document.first_node()->first_node("styles")->first_node(); style;
             style = style->next_sibling())
            styles[style->first_attribute("title")->value()] = style;
    }
    std::string text;
    rapidxml::xml_document<> document;
    std::map<std::string, XmlNode*> styles;
};
} // namespace

TEST(BuildContext, AttributesComeFromTheElementThenItsStyle)
{
    Description d(R"(<root><styles>
        <style title="Knob" w="40" colour="red" predefined-style="Base"/>
        <style title="Base" font="Sans"/>
      </styles><knob predefined-style="Knob" w="60"/></root>)");
    XmlNode* knob = d.document.first_node("root")->first_node("knob");
    XmlNode* style = ApplyPredefinedStyle(knob->first_attribute("predefined-style"), d.styles);
    ASSERT_NE(style, nullptr);

    // The width stands in both places, 60 on the knob and 40 in its style, and the element wins.
    // The colour stands only in the style and is taken from there.
    EXPECT_EQ(Value(GetStyledAttribute("w", knob, style)), "60");
    EXPECT_EQ(Value(GetStyledAttribute("colour", knob, style)), "red");
    // A style's own style is not followed.
    EXPECT_EQ(GetStyledAttribute("font", knob, style), nullptr);
    EXPECT_EQ(Value(GetStyledAttribute("w", knob, nullptr)), "60");
    // An element that names no style yields a null attribute, which means "no style" and is not an
    // error.
    EXPECT_EQ(ApplyPredefinedStyle(nullptr, d.styles), nullptr);
}

TEST(BuildContext, UnknownStyleAndNullElementThrow)
{
    Description d(R"(<root><styles><style title="Knob"/></styles><knob predefined-style="Fader"/></root>)");
    XmlNode* knob = d.document.first_node("root")->first_node("knob");
    try
    {
        // Naming a style that is not in the map is an error, unlike naming none, and the message
        // carries the missing title.
        ApplyPredefinedStyle(knob->first_attribute("predefined-style"), d.styles);
        ADD_FAILURE();
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(), StartsWith("Style Fader not existing("));
    }
    try
    {
        GetStyledAttribute("w", nullptr, nullptr);
        ADD_FAILURE();
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(), StartsWith("Node null when accessing to attribute w("));
    }
}

TEST(BuildContext, AliasesReplaceInKeyOrder)
{
    // A's value is seen by the later key B, but not again by A.
    EXPECT_EQ(ReplaceAliases("A", {{"A", "B"}, {"B", "C"}}), "C");
    // A has its turn first and finds nothing in "B". B then brings in an A that is not looked at
    // again, so the result is A and not xA.
    EXPECT_EQ(ReplaceAliases("B", {{"A", "xA"}, {"B", "A"}}), "A");
    EXPECT_EQ(ReplaceAliases("KNOB_IDX of IDX", {{"IDX", "3"}}), "KNOB_3 of 3");
    const std::map<std::string, double> numbers{{"W", 2.5}};
    // The function turns each value into the text to insert: 2.5 doubled is 5, and the rest of the
    // expression stays as it was.
    EXPECT_EQ(ReplaceAliases("W*2", numbers, [](double v) { return std::to_string(static_cast<int>(v * 2)); }), "5*2");

    // Keys whose first character the text lacks are passed over, also when a value brings that
    // character in for a later key, and in byte order past the ASCII range.
    const std::map<std::string, std::string> many{{"Ab", "zC"},   {"Ca", "q"},     {"Cz", "Zz"},   {"K1", "\xc3\xa9"},
                                                  {"Zz", "end"},  {"\xc3\xa9", "E"}, {"ba", "Ab"},   {"c", "Ca"}};
    // CzAb runs through a chain: key Ab makes it CzzC, Cz makes it ZzzC, and Zz makes it endzC. K1
    // turns into a character whose bytes sort after the ASCII keys, so that key's turn is still to
    // come and gives E. The values brought in by "ba" and "c" stay, because the keys Ab and Ca
    // have already passed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},           {"none here", "none here"}, {"Ab", "zC"},       {"ba", "Ab"}, {"c", "Ca"},
        {"K1", "E"},        {"CzAb", "endzC"},          {"K1 Zz", "E end"}, {"\xc3\xa9!", "E!"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReplaceAliases(text, many), expected) << text;
}

TEST(BuildContext, GeometryVariablesResetToMinusOne)
{
    SmartComponentAttributes context;
    context.mVariables["PW"] = 400;
    // Not one of the geometry names, so it has to keep its value through the reset.
    context.mVariables["MARGIN"] = 4;
    context.ResetGeometryVariables();
    // Only PW was set before. The reset has to write the other names too, because indexing a
    // missing one would insert 0 and not -1.
    for (const char* name : {"PW", "PH", "PXB", "PXE", "PYB", "PYE", "FILL"})
        EXPECT_EQ(context.mVariables[name], -1) << name;
    EXPECT_EQ(context.mVariables["MARGIN"], 4);
    EXPECT_EQ(context.mSizeParameterId, -1);
    EXPECT_FALSE(context.mDebugToolbar);
    EXPECT_FALSE(context.mHosted);
}
