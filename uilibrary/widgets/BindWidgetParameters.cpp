#include "uilibrary/widgets/BindWidgetParameters.h"

#include "uilibrary/declarative/IViewControlled.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
std::string BindWidgetParametersText(const DeclarativeUI::XmlAttribute* attribute)
{
    return std::string(attribute->value(), attribute->value_size());
}
} // namespace

void BindWidgetParameters(DeclarativeUI::XmlNode* element, const std::string& name,
                          DeclarativeUI::SmartComponentAttributes& context,
                          const DeclarativeUI::ParametersAttributes& parameters, DeclarativeUI::IViewControlled& view)
{
    using namespace DeclarativeUI;
    if (!parameters.mParameterIds.empty())
        view.SetParameterIds(parameters.mParameterIds);
    if (const XmlAttribute* macro = element->first_attribute("macro-param-id"))
        view.SetValueCallback(context.mMacroParameterCallback(name, BindWidgetParametersText(macro)));
    const XmlNode* style =
        ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles);
    if (const XmlAttribute* tooltipName = GetStyledAttribute("param-tooltip-name", element, style))
        view.SetTooltipName(ReplaceAliases(BindWidgetParametersText(tooltipName), context.mConstants));
}
} // namespace Velmora::JuceVelmoraLib
