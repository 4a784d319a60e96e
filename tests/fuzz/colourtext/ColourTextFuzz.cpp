// Arbitrary colour texts through the colour reader with two string constants: a colour, or the
// number reader's own exception.
#include "uilibrary/look/AColour.h"

#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Velmora::JuceVelmoraLib;
    static const DeclarativeUI::SmartComponentAttributes context = [] {
        DeclarativeUI::SmartComponentAttributes attributes;
        attributes.mConstants = {{"MAIN", "ff112233"}, {"M", "MAINMAIN"}};
        return attributes;
    }();
    std::string value(reinterpret_cast<const char*>(data), size);
    rapidxml::xml_document<> document;
    DeclarativeUI::XmlAttribute* attribute = document.allocate_attribute("value", value.c_str(), 5, value.size());
    try
    {
        AColour::ParseColourValue(attribute, context);
    }
    catch (const std::logic_error&)
    {
    }
    AColour::ParseColourOrDefault(value);
    return 0;
}
