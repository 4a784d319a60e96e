/*
 * Pins down how AColour turns text into colours and keeps named colours and skins. A colour text
 * is put into a small XML element, parsed, and the result or the failure is brought back as one
 * string to compare with a table. The second test works on the process-wide AColour instance,
 * changes it step by step, and relies on that order. It ends by releasing the instance so that its
 * changes do not leak into other tests.
 */
#include "uilibrary/look/AColour.h"

#include "app/core/Exception.h"
#include "tests/support/CapturedLogLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace Velmora::JuceVelmoraLib;
using Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponentAttributes;
using testing::StartsWith;

namespace
{
// rapidxml parses in place and its nodes point into `text`, so both live in one object, with
// `text` declared first so that it outlives the document.
struct Xml
{
    explicit Xml(std::string source)
        : text(std::move(source))
    {
        document.parse<0>(text.data());
    }
    DeclarativeUI::XmlNode* Root() { return document.first_node(); }
    std::string text;
    rapidxml::xml_document<> document;
};

// The ARGB value of a colour text, or the failure's type and text.
std::string Read(const std::string& value, const SmartComponentAttributes& context)
{
    // The value is pasted in unescaped, so a case text must not hold a quote, an ampersand or an
    // angle bracket.
    Xml xml("<c value=\"" + value + "\"/>");
    try
    {
        // Hex conversion drops leading zeros, so the padding restores eight digits: 0x002a2f39
        // would otherwise read "2a2f39".
        return juce::String::toHexString(static_cast<juce::int64>(
                                             AColour::ParseColourValue(xml.Root()->first_attribute("value"), context).getARGB()))
            .paddedLeft('0', 8)
            .toStdString();
    }
    catch (const std::invalid_argument& error)
    {
        return std::string("invalid_argument ") + error.what();
    }
    catch (const std::out_of_range& error)
    {
        return std::string("out_of_range ") + error.what();
    }
}
} // namespace

TEST(Colours, ColourTexts)
{
    SmartComponentAttributes context;
    // The constant "red" clashes with the built-in name on purpose: the table expects ffff0000 and
    // not ff000001, so built-in names win over constants.
    context.mConstants = {{"MAIN", "ff112233"}, {"red", "ff000001"}};
    // Hex reading stops at the first character that is no digit, so "ff00ff00zz" still gives
    // ff00ff00. Six digits get no alpha added and come out as 002a2f39. "100000000" has nine
    // digits and needs 33 bits, hence out of range.
    const struct
    {
        const char* text;
        const char* result;
    } cases[] = {
        {"ff2a2f39", "ff2a2f39"},
        {"0xff2a2f39", "ff2a2f39"},
        {"ff00ff00zz", "ff00ff00"},
        {"2a2f39", "002a2f39"},
        {"red", "ffff0000"},
        {"Red", "ffff0000"},
        {"white", "ffffffff"},
        {"ffffffff", "ffffffff"},
        {"White", "invalid_argument invalid stoul argument"},
        {" white", "invalid_argument invalid stoul argument"},
        {"MAIN", "ff112233"},
        {"", "invalid_argument invalid stoul argument"},
        {"100000000", "out_of_range stoul argument out of range"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.text, context), c.result) << c.text;

    try
    {
        AColour::ParseColourValue(nullptr, context);
        ADD_FAILURE();
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(), StartsWith("Attribute color empty - should be tested before calling function("));
    }
    // Here bad text gives transparent white instead of an exception, for text without digits and
    // for a value above 32 bits alike.
    EXPECT_EQ(AColour::ParseColourOrDefault(" ff102030x").getARGB(), 0xff102030u);
    EXPECT_EQ(AColour::ParseColourOrDefault("zz"), juce::Colours::transparentWhite);
    EXPECT_EQ(AColour::ParseColourOrDefault("1ffffffff"), juce::Colours::transparentWhite);
}

TEST(Colours, NamedColoursAndSkins)
{
    // Set up before the first lookup, so that the message about the unknown colour is captured.
    nrv::test::CapturedLogLines log("gui error\n");
    AColour* colours = AColour::GetInstance();
    EXPECT_EQ(colours->GetColour("window-bg").getARGB(), 0xff2b2b2bu);
    EXPECT_EQ(colours->GetColour("sc-hover").getARGB(), 0x00ffffffu);
    EXPECT_EQ(colours->GetColour("no-such-colour").getARGB(), 0xffff0000u);
    EXPECT_EQ(log.Count("Colour no-such-colour not found."), 1);

    colours->SetColour("window-bg", juce::Colours::blue);
    EXPECT_EQ(colours->GetColour("window-bg"), juce::Colours::blue);
    try
    {
        colours->SetColour("my-colour", juce::Colours::red);
        ADD_FAILURE();
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(), StartsWith("Colour my-colour not defined.(Velmora::JuceVelmoraLib::AColour::SetColour"));
    }
    EXPECT_EQ(colours->GetColour("my-colour").getARGB(), 0xffff0000u);

    const SmartComponentAttributes context;
    // The `comment` child has no name and must be passed over, while a `style` without a name
    // throws, as the end of the test shows.
    Xml first(R"(<skin name="dark"><comment/><style name="title" color="ff000001"/><other name="body" color="ff000002"/></skin>)");
    Xml second(R"(<skin name="dark"><style name="body" color="ff000003"/><style name="new" color="ff000004"/></skin>)");
    colours->ReadSkin(first.Root(), context);
    colours->ReadSkin(second.Root(), context);
    EXPECT_EQ(colours->GetSkinStyleColour("dark", "title").getARGB(), 0xff000001u);
    // Reading a second skin of the same name merges into the first: "body" is replaced, "new" is
    // added and "title" stays.
    EXPECT_EQ(colours->GetSkinStyleColour("dark", "body").getARGB(), 0xff000003u);
    EXPECT_EQ(colours->GetSkinStyleColour("dark", "new").getARGB(), 0xff000004u);
    EXPECT_THROW(colours->GetSkinStyleColour("comment", "title"), std::out_of_range);
    // An unknown skin throws std::out_of_range, but an unknown style in a known skin throws
    // CException, so callers have two types to handle.
    EXPECT_THROW(colours->GetSkinStyleColour("light", "title"), std::out_of_range);
    try
    {
        colours->GetSkinStyleColour("dark", "missing");
        ADD_FAILURE();
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(), StartsWith("This font style doesn't exist("));
    }
    Xml unnamed(R"(<skin name="x"><style color="ff000001"/></skin>)");
    EXPECT_THROW(colours->ReadSkin(unnamed.Root(), context), Velmora::CException);

    // A released service starts again from the defaults.
    AColour::ReleaseInstance();
    // The instance is fetched again instead of going through `colours`, which was obtained before
    // the release. The blue set earlier must be gone.
    EXPECT_EQ(AColour::GetInstance()->GetColour("window-bg").getARGB(), 0xff2b2b2bu);
}
