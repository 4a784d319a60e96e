/*
 * Hands a widget's parameter ids, macro callback and tooltip name to its view interface, skipping
 * each one that is not given.
 */
#include "uilibrary/widgets/BindWidgetParameters.h"

#include "basictools/XmlTools.h"
#include "uilibrary/declarative/IViewControlled.h"

namespace Velmora::JuceVelmoraLib
{
void BindWidgetParameters(DeclarativeUI::XmlNode* element, const std::string& name,
                          DeclarativeUI::SmartComponentAttributes& context,
                          const DeclarativeUI::ParametersAttributes& parameters, DeclarativeUI::IViewControlled& view)
{
    using namespace DeclarativeUI;
    // An empty list makes no call, so the view keeps the ids it has.
    if (!parameters.mParameterIds.empty())
        view.SetParameterIds(parameters.mParameterIds);
    // The id text goes to the callback without ReplaceAliases; the tooltip name below does get
    // constants substituted.
    if (const XmlAttribute* macro = element->first_attribute("macro-param-id"))
        view.SetValueCallback(context.mMacroParameterCallback(name, xml_tools::Text(macro)));
    const XmlNode* style =
        ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    if (const XmlAttribute* tooltipName = GetStyledAttribute("param-tooltip-name", element, style))
        view.SetTooltipName(ReplaceAliases(xml_tools::Text(tooltipName), context.mConstants));
}
} // namespace Velmora::JuceVelmoraLib
