/*
 * Builds an output connector of a patch panel from its XML element. The target is mandatory and
 * read from the element itself, while the cable colour is optional and looked up with the
 * element's style as well.
 */
#include "uilibrary/widgets/extended/cables/CableOutput.h"

#include "basictools/XmlTools.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <memory>

namespace Velmora::JuceVelmoraLib
{
CableOutput::CableOutput(const std::string& name)
    : SmartComponent(name)
{
}

CableOutput::~CableOutput() = default;

CableOutput* CableOutput::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                 DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    // Without a target the output could never be found by the manager: refused like any other
    // required attribute.
    const DeclarativeUI::XmlAttribute* target = ExtendedFactory::ElementAttribute(element, "out-target");
    xml_tools::CheckAttribute(target, __FILE__, __LINE__, "out-target");
    // Held by a unique_ptr until the end, so an exception from the alias or colour reading below
    // frees the half-built output.
    auto output = std::make_unique<CableOutput>(name);
    // GetTarget thus returns the text after alias replacement, not as written in the XML.
    output->SetTarget(DeclarativeUI::ReplaceAliases(xml_tools::Text(target), context.mConstants));
    if (const DeclarativeUI::XmlAttribute* colour = ExtendedFactory::StyledAttribute(element, style, "cable-color"))
        output->SetCableColour(AColour::ParseColourValue(colour, context));
    // Ownership passes to the caller here.
    return output.release();
}
} // namespace Velmora::JuceVelmoraLib
