/*
 * Holds the attribute lookups, parameter checks and error texts that widget factories share. A
 * factory typically fetches the style first and passes it to the styled lookups, reads its
 * parameter record, and registers the finished widget for tooltips from that same record. The
 * functions keep no state between calls; what they need comes from the element and the context.
 */
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/interfaces/ITooltipManagers.h"
#include "uilibrary/look/AColour.h"

namespace Velmora::JuceVelmoraLib::ExtendedFactory
{
// Built from pointer and length, so the name need not end in a null character.
std::string ElementName(const DeclarativeUI::XmlNode* element)
{
    return std::string(element->name(), element->name_size());
}

DeclarativeUI::XmlNode* Style(const DeclarativeUI::XmlNode* element, DeclarativeUI::SmartComponentAttributes& context)
{
    // The attribute is passed on even when the element has none, so the null case is left to
    // ApplyPredefinedStyle.
    return DeclarativeUI::ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
}

DeclarativeUI::XmlAttribute* ElementAttribute(const DeclarativeUI::XmlNode* element, const std::string& name)
{
    return element->first_attribute(name.c_str(), name.size());
}

DeclarativeUI::XmlAttribute* StyledAttribute(const DeclarativeUI::XmlNode* element, const DeclarativeUI::XmlNode* style,
                                             const std::string& name)
{
    return DeclarativeUI::GetStyledAttribute(name, element, style);
}

juce::Colour StyledColour(const DeclarativeUI::XmlNode* element, const DeclarativeUI::XmlNode* style,
                          const std::string& name, DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlAttribute* attribute = StyledAttribute(element, style, name);
    // A missing attribute gives JUCE's default colour, which is transparent black, so nothing
    // visible is drawn with it.
    return attribute != nullptr ? AColour::ParseColourValue(attribute, context) : juce::Colour();
}

DeclarativeUI::ParametersAttributes Parameters(DeclarativeUI::XmlNode* element, const std::string& name,
                                               DeclarativeUI::SmartComponentAttributes& context)
{
    DeclarativeUI::ParametersAttributes parameters = DeclarativeUI::GetParametersAttributes(element, name, context);
    // The tooltip flag belongs to the element (or its style) whatever form its parameters take; a
    // list's first child must not decide it.
    if (element->first_attribute("param") == nullptr)
        if (const DeclarativeUI::XmlAttribute* tooltip =
                DeclarativeUI::GetStyledAttribute("param-tooltip", element, Style(element, context)))
            parameters.mMainParameter.mShowTooltip =
                Numbers::ToInt(std::string(tooltip->value(), tooltip->value_size())) > 0;
    return parameters;
}

const std::vector<int>& ParameterIds(const DeclarativeUI::ParametersAttributes& parameters, std::size_t count,
                                     const DeclarativeUI::XmlNode* element, const std::string& name)
{
    if (parameters.mParameterIds.size() < count)
        NRV_THROW(WrongNumberOfParametersText(ElementName(element), name));
    // This is a reference into the caller's record, so the record must outlive its use; a
    // temporary record would leave it dangling.
    return parameters.mParameterIds;
}

void RegisterParamTooltip(DeclarativeUI::SmartComponentAttributes& context,
                          const DeclarativeUI::ParametersAttributes& parameters, DeclarativeUI::SmartComponent& widget)
{
    // Both conditions are needed: a view may have no tooltip manager, and the record must ask for
    // the tooltip.
    if (context.mParamTooltipManager != nullptr && parameters.mMainParameter.mShowTooltip)
        context.mParamTooltipManager->AddComponent(&widget);
}

void InitMidiAssignables(IMidiAssignmentManager* manager, DeclarativeUI::IViewControlled& view,
                         DeclarativeUI::SmartComponent& widget)
{
    view.InitMidiAssignables(manager, &widget);
}

std::string MissingImageText(const std::string& path, const std::string& element, const std::string& name)
{
    return "Can't find image " + path + " for " + element + " " + name;
}

std::string WrongNumberOfParametersText(const std::string& element, const std::string& name)
{
    // The text is returned, not thrown, so callers such as EnvelopeMixer can raise it where they
    // find the fault.
    return element + " - Wrong number of parameters: " + name;
}

std::string InvalidValueText(const std::string& value, const std::string& attribute, const std::string& element)
{
    return "Invalid value " + value + " for attribute " + attribute + " in node " + element;
}

float DrawingRatio(int height, int referenceHeight)
{
    // A reference of 0 would divide by zero, so it yields 1; otherwise a height of 300 against 200
    // gives 1.5.
    return referenceHeight == 0 ? 1.0f : static_cast<float>(height) / static_cast<float>(referenceHeight);
}
} // namespace Velmora::JuceVelmoraLib::ExtendedFactory
