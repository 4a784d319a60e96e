// Arbitrary bytes as a component element, read into a child of a 400 x 300 parent that already
// holds a sibling, with a few constants: the element's own exception or a component, never a
// crash.
#include "app/core/Exception.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <stdexcept>
#include <string>

using namespace Velmora::JuceVelmoraLib::DeclarativeUI;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    rapidxml::xml_document<> document;
    try
    {
        document.parse<0>(text.data());
    }
    catch (const rapidxml::parse_error&)
    {
        return 0;
    }
    const XmlNode* element = document.first_node();
    if (element == nullptr)
        return 0;

    SmartComponentAttributes context;
    context.ResetGeometryVariables();
    context.mVariables["N"] = 4;
    context.mConstants["NAME"] = "knob";
    SmartComponent parent("Parent");
    parent.setSize(400, 300);
    auto* sibling = new SmartComponent("Sibling");
    parent.addAndMakeVisible(sibling);
    sibling->setBounds(10, 20, 30, 40);
    parent.AddChildComponent(sibling);
    auto* child = new SmartComponent("Child");
    parent.addAndMakeVisible(child);
    parent.AddChildComponent(child);
    try
    {
        SmartComponent::GetSmartComponentAttribute(element, child, context);
        parent.setSize(200, 150);
    }
    catch (const Velmora::CException&)
    {
    }
    catch (const std::logic_error&)
    {
    }
    return 0;
}
