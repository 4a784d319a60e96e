/*
 * Resolves what an element of a UI description says: its own attributes, those of the predefined
 * style it names, and the constants written into its text. A StyledElement looks its style up
 * once, at construction, and every later read goes through Find, which lets the element's own
 * attribute win over the style's. The nodes are borrowed, not copied, so the parsed document must
 * outlive the StyledElement.
 */
#include "uilibrary/base/SmartComponentAttributes.h"

#include "app/core/Exception.h"

#include <cstring>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
void SmartComponentAttributes::ResetGeometryVariables()
{
    for (const char* name : {"PW", "PH", "PXB", "PXE", "PYB", "PYE", "FILL"})
        mVariables[name] = -1.0;
}

std::string ReplaceAliases(std::string text, const std::map<std::string, std::string>& aliases)
{
    return ReplaceAliases(std::move(text), aliases, [](const std::string& value) -> const std::string& { return value; });
}

XmlNode* ApplyPredefinedStyle(const XmlAttribute* predefinedStyle, const std::map<std::string, XmlNode*>& styles)
{
    if (predefinedStyle == nullptr)
        return nullptr;
    const std::string title(predefinedStyle->value(), predefinedStyle->value_size());
    const auto found = styles.find(title);
    if (found == styles.end())
        NRV_THROW("Style " + title + " not existing");
    return found->second;
}

XmlAttribute* GetStyledAttribute(const std::string& name, const XmlNode* element, const XmlNode* style)
{
    if (element == nullptr)
        NRV_THROW("Node null when accessing to attribute " + name);
    // An attribute that is present but empty still counts as the element's own, so it hides the
    // style's value.
    if (XmlAttribute* own = element->first_attribute(name.c_str(), name.size()))
        return own;
    if (style != nullptr)
        return style->first_attribute(name.c_str(), name.size());
    return nullptr;
}

StyledElement::StyledElement(const XmlNode* element, const SmartComponentAttributes& context)
    : mElement(element)
    , mStyle(element != nullptr
                 ? ApplyPredefinedStyle(element->first_attribute("predefined-style"), context.mPredefinedStyles)
                 : nullptr)
{
}

XmlAttribute* StyledElement::Required(const std::string& name, const char* function, int line) const
{
    XmlAttribute* found = Find(name);
    if (found == nullptr)
        throw Velmora::CException("Attribute (" + name + ") required not defined", function, line);
    return found;
}

std::string StyledElement::Text(const std::string& name) const
{
    // An attribute given as empty and one not given at all both read as an empty string here; Find
    // tells them apart.
    const XmlAttribute* found = Find(name);
    return found != nullptr ? std::string(found->value(), found->value_size()) : std::string();
}
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
