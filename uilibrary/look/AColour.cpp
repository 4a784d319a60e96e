/*
 * Holds the UI library's named colours and per-skin style colours, and turns colour texts from XML
 * into JUCE colours. The constructor fills a fixed name table, which SetColour can overwrite but
 * not extend. ReadSkin passes the colour of a style through ParseColourValue and files it under
 * skin and style name, so it has to run before GetSkinStyleColour is asked for that skin. The two
 * tables are separate: reading a skin leaves the named colours alone.
 */
#include "uilibrary/look/AColour.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Utf8.h"

#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
AColour::AColour()
{
    const std::pair<const char*, juce::uint32> defaults[] = {
        {"combobox-text", 0xffffffff},
        {"combobox-bg", 0xff050505},
        {"popupmenu-bg", 0xff2a2f39},
        {"popupmenu-active-bg", 0xffd3d3d3},
        {"popupmenu-text", 0xffd3d3d3},
        {"popupmenu-active-text", 0xff2a2f39},
        {"label-passive", 0xff7aacde},
        {"label-active-blue", 0xffbfdfff},
        {"label-active-orange", 0xffff9900},
        {"bg-darkblue", 0xff0f1d2a},
        {"ferrin-darkgrey", 0xff1a1a1a},
        {"ferrin-grey", 0xffd1d1d1},
        {"ferrin-blue", 0xff008ff7},
        {"sc-default-text", 0xff000000},
        {"sc-hover", 0x00ffffff},
        {"window-bg", 0xff2b2b2b},
        {"window-title-text", 0xffb3b3b3},
        {"window-title-text-inactive", 0xffb3b3b3},
        {"window-title-bg", 0xff2b2b2b},
    };
    for (const auto& [name, argb] : defaults)
        mColours.emplace(name, juce::Colour(argb));
}

juce::Colour AColour::GetColour(const std::string& name) const
{
    const auto found = mColours.find(name);
    if (found != mColours.end())
        return found->second;
    // An unknown name is not fatal here: the caller still gets a colour to paint with, whereas
    // SetColour throws for the same name.
    CSingleton<CLog>::GetInstance()->Log("gui", CLog::kError, "Colour ", name, " not found.");
    return juce::Colour(0xffff0000);
}

void AColour::SetColour(const std::string& name, juce::Colour colour)
{
    const auto found = mColours.find(name);
    if (found == mColours.end())
        throw CException("Colour " + name + " not defined.", "Velmora::JuceVelmoraLib::AColour::SetColour", __LINE__);
    found->second = colour;
}

void AColour::ReadSkin(const DeclarativeUI::XmlNode* skin, const DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlAttribute* nameAttribute = skin->first_attribute("name");
    xml_tools::CheckAttribute(nameAttribute, __FILE__, __LINE__, "name");
    const std::string skinName = xml_tools::Text(nameAttribute);
    for (const DeclarativeUI::XmlNode* style = skin->first_node("style"); style != nullptr;
         style = style->next_sibling())
    {
        // Comments and text between elements are siblings too and are skipped. An element with
        // another tag name is still read as a style.
        if (style->type() != rapidxml::node_element)
            continue;
        // A style without a name is refused like any missing required attribute.
        const DeclarativeUI::XmlAttribute* styleName = style->first_attribute("name");
        xml_tools::CheckAttribute(styleName, __FILE__, __LINE__, "name");
        // Parsed before the map is touched, so a bad colour adds no entry, while styles read
        // earlier stay. A repeated style name overwrites the earlier colour.
        const juce::Colour colour = ParseColourValue(style->first_attribute("color"), context);
        mSkins[skinName][xml_tools::Text(styleName)] = colour;
    }
}

juce::Colour AColour::GetSkinStyleColour(const std::string& skin, const std::string& style) const
{
    // at() throws std::out_of_range for a skin under which no style was stored.
    const auto& styles = mSkins.at(skin);
    if (styles.empty())
        NRV_THROW("This skin doesn't exist");
    const auto found = styles.find(style);
    if (found == styles.end())
        NRV_THROW("This font style doesn't exist");
    return found->second;
}

juce::Colour AColour::ParseColourValue(const DeclarativeUI::XmlAttribute* attribute,
                                       const DeclarativeUI::SmartComponentAttributes& context)
{
    if (attribute == nullptr)
        NRV_THROW("Attribute color empty - should be tested before calling function");
    const std::string text = xml_tools::Text(attribute);
    // White doubles as the "not found" answer, so a white result needs the second test on the text
    // itself.
    const juce::Colour named = juce::Colours::findColourForName(nrv::text::TextFromBytes(text), juce::Colours::white);
    if (named != juce::Colours::white || text == "white")
        return named;
    const std::string number = DeclarativeUI::ReplaceAliases(text, context.mConstants);
    // Alpha is the top byte: "ff0000" reads as 0x00ff0000, a red with alpha 0, so opaque red has
    // to be written "ffff0000".
    return juce::Colour(static_cast<juce::uint32>(Numbers::ToULong(number, nullptr, 16)));
}

juce::Colour AColour::ParseColourOrDefault(const std::string& text)
{
    try
    {
        // std::invalid_argument and std::out_of_range both derive from std::logic_error, so one
        // handler covers both.
        return juce::Colour(static_cast<juce::uint32>(Numbers::ToULong(text, nullptr, 16)));
    }
    catch (const std::logic_error&)
    {
        return juce::Colours::transparentWhite;
    }
}
} // namespace Velmora::JuceVelmoraLib
