// Arbitrary text parsed as one XML element whose attributes are read as a drawable (and, for a
// "line" element, as a line) on a 200 x 100 parent, then drawn: every malformed attribute ends in
// an exception, and whatever was read draws without fault.
#include "uilibrary/look/ADrawable.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/DrawableLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <exception>
#include <string>

namespace
{
using namespace Velmora::JuceVelmoraLib;

const DeclarativeUI::SmartComponentAttributes& Context()
{
    static const DeclarativeUI::SmartComponentAttributes context = [] {
        DeclarativeUI::SmartComponentAttributes attributes;
        attributes.mVariables = {{"PW", 200.0}, {"PH", 100.0}};
        attributes.mConstants = {{"__MAIN__", "ff112233"}, {"__TITLE__", "Title"}};
        attributes.mSkinName = "dark";
        std::string skin = R"(<skin name="dark"><style name="title" color="ffabcdef"/></skin>)";
        rapidxml::xml_document<> document;
        document.parse<0>(skin.data());
        AColour::GetInstance()->ReadSkin(document.first_node(), attributes);
        return attributes;
    }();
    return context;
}

template <typename Read>
void ReadAndDraw(IDrawable& drawable, Read read)
{
    drawable.SetParentSize(200, 100);
    try
    {
        read();
    }
    catch (const std::exception&)
    {
    }
    juce::Image image(juce::Image::ARGB, 200, 100, true);
    juce::Graphics g(image);
    drawable.Draw(g);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const DeclarativeUI::SmartComponentAttributes& context = Context();
    std::string text(reinterpret_cast<const char*>(data), size);
    rapidxml::xml_document<> document;
    try
    {
        document.parse<0>(text.data());
    }
    catch (const std::exception&)
    {
        return 0;
    }
    const DeclarativeUI::XmlNode* element = document.first_node();
    if (element == nullptr)
        return 0;

    ADrawable drawable("fuzz");
    ReadAndDraw(drawable, [&] { ADrawable::GetDrawableAttribute(element, &drawable, context, false); });
    if (std::string(element->name(), element->name_size()) == "line")
    {
        DrawableLine line("fuzz-line");
        ReadAndDraw(line, [&] { DrawableLine::GetDrawableLineAttribute(element, &line, context); });
    }
    return 0;
}
