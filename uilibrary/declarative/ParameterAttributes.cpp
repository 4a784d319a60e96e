/*
 * Turns the parameter attributes of a description element into records of text, id and flags.
 * GetParametersAttributes gathers them in a fixed order: the multi-param range, the
 * multiple_params children of each alias entry, then the main parameter. Both sources and the main
 * parameter go through GetParameterAttributes, which substitutes the constants held by the shared
 * context at that moment. The constants must therefore be set before each read, and the changes
 * made on the way stay in the context afterwards.
 */
#include "uilibrary/declarative/ParameterAttributes.h"

#include "app/core/Exception.h"
#include "basictools/IntConversion.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/base/AliasExpansion.h"

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
namespace
{
using xml_tools::Text;

using xml_tools::Name;

// As many records as a repeated block of a description may make (arrays are capped alike).
constexpr long long kMaxRecords = 10000;

// Keeps the two vectors parallel: mParameterIds[i] is the id of mParameters[i]. The callers fill
// mNames themselves, and it can be shorter when a child has no title.
void Append(ParametersAttributes& result, const ParameterAttributes& record)
{
    result.mParameterIds.push_back(record.mParameterId);
    result.mParameters.push_back(record);
}

void ReadMultiParam(XmlNode* element, SmartComponentAttributes& context, ParametersAttributes& result)
{
    // Works on a copy, so the range attributes override PARAM_MIN and PARAM_MAX for this element
    // alone.
    VariableMap variables = context.mVariables;
    if (const XmlAttribute* minimum = element->first_attribute("param-idx-min"))
        variables["PARAM_MIN"] = Numbers::ToInt(Text(minimum));
    if (const XmlAttribute* maximum = element->first_attribute("param-idx-max"))
        variables["PARAM_MAX"] = Numbers::ToInt(Text(maximum));
    const auto minimum = variables.find("PARAM_MIN");
    if (minimum == variables.end())
        NRV_THROW(std::string("PARAM_MIN") + " need to be defined as double when using multi-param");
    const auto maximum = variables.find("PARAM_MAX");
    if (maximum == variables.end())
        NRV_THROW(std::string("PARAM_MAX") + " need to be defined when using multi-param");
    // Only the presence of the constant is tested; the loop below replaces its value.
    if (context.mConstants.count("PARAM_IDX") == 0)
        NRV_THROW(std::string("PARAM_IDX") + " need to be defined as string when using multi-param");

    // Held as long long so that the count cannot overflow. A range of 3 to 6 counts 6 - 3 + 1 = 4
    // records; a last index below the first makes none.
    const long long first = Numbers::TruncateToInt(minimum->second);
    const long long last = Numbers::TruncateToInt(maximum->second);
    // Each index is a record: a range as wide as the int range would exhaust memory.
    if (last - first + 1 > kMaxRecords)
        NRV_THROW("Array too large in " + Name(element));
    for (long long i = first; i <= last; ++i)
    {
        // Left at the last index afterwards, as an alias is.
        context.mConstants["PARAM_IDX"] = std::to_string(i);
        ParameterAttributes record;
        GetParameterAttributes(record, element, "multi-param", context);
        Append(result, record);
        result.mNames.push_back(record.mParameterText);
    }
}
} // namespace

void GetParameterAttributes(ParameterAttributes& record, const XmlNode* element, const std::string& attributeName,
                            SmartComponentAttributes& context)
{
    const XmlNode* style =
        ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    // Clears what a reused record held: without the optional attributes, mInternal is false and
    // mShowTooltip true.
    record = ParameterAttributes();

    const XmlAttribute* attribute = element->first_attribute(attributeName.c_str(), attributeName.size());
    if (attribute == nullptr)
        NRV_THROW("No parameter attribute for node " + Name(element));
    record.mParameterText = ReplaceAliases(Text(attribute), context.mConstants);

    if (const XmlAttribute* internal = element->first_attribute("internal"))
        record.mInternal = Numbers::ToInt(Text(internal)) > 0;

    const int resolved = context.mParameterIdFromName ? context.mParameterIdFromName(record.mParameterText) : -1;
    // A resolver result of -1 means that no parameter has this name, and the text is read as a
    // number: "42" becomes id 42 unless the resolver knows a parameter called "42".
    record.mParameterId = resolved != -1 ? resolved : Numbers::ToInt(record.mParameterText);

    if (const XmlAttribute* tooltip = GetStyledAttribute("param-tooltip", element, style))
        record.mShowTooltip = Numbers::ToInt(Text(tooltip)) > 0;
}

ParametersAttributes GetParametersAttributes(XmlNode* element, const std::string& title,
                                             SmartComponentAttributes& context)
{
    ParametersAttributes result;
    if (element->first_attribute("multi-param") != nullptr)
        ReadMultiParam(element, context, result);

    for (const AliasExpansionEntry& entry : ReplaceNodeGetListOfAliasMap(element, context))
    {
        // Has to come before the children are read, since their texts are substituted from these
        // constants.
        ReplaceConstants(entry.aliases, context.mConstants);
        for (const XmlNode* child = entry.node->first_node("multiple_params"); child != nullptr;
             child = child->next_sibling("multiple_params"))
        {
            xml_tools::CheckAttribute(child->first_attribute("param"), __FILE__, __LINE__, "param");
            ParameterAttributes record;
            GetParameterAttributes(record, child, "param", context);
            Append(result, record);
            if (const XmlAttribute* title = child->first_attribute("title"))
                result.mNames.push_back(Text(title));
        }
    }

    // The element's own attribute wins and is not added to the lists; otherwise the first gathered
    // record is copied.
    if (element->first_attribute("param") != nullptr)
        GetParameterAttributes(result.mMainParameter, element, "param", context);
    else if (!result.mParameters.empty())
        result.mMainParameter = result.mParameters.front();
    else
        NRV_THROW("No parameter passed to component: " + title);
    return result;
}
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
