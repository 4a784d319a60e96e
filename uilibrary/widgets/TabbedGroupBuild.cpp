/*
 * Turns a tabbed group element into a group object wired to components that the builder finds. The
 * element's name and a "param" on its "default" node decide the class; each "controller" node then
 * adds a page. The start page and the parameter check come last, because both need the full list
 * of pages. The finished group is handed over as a raw pointer that the caller must own.
 */
#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "uilibrary/base/AliasExpansion.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/TabbedGroup.h"

#include <memory>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::SmartComponent;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

namespace
{
bool Flag(const XmlNode* element, const char* name, bool fallback, const std::string& elementName,
          const DeclarativeUI::SmartComponentAttributes& context)
{
    const XmlAttribute* attribute = element->first_attribute(name);
    return attribute == nullptr ? fallback
                                : DeclarativeUI::GetBoolAttribute(attribute, elementName, context.mVariables);
}

// An unbound group is either resizable or plain: a sliding element without a parameter becomes a
// plain TabbedGroup, as the sliding class reads its page from one. A bound group of an unlisted
// kind becomes a plain TabbedGroupControlled.
std::unique_ptr<TabbedGroup> MakeGroup(const std::string& kind, XmlNode* element, XmlNode* defaults,
                                       const std::string& title, bool selectOnMouseEntry,
                                       DeclarativeUI::UIBuilder& builder)
{
    const bool bound = defaults != nullptr && defaults->first_attribute("param") != nullptr;
    if (!bound)
    {
        if (kind == "resizable_tabbed_group")
        {
            auto group = std::make_unique<ResizableTabbedGroup>(title, selectOnMouseEntry);
            // Called while the concrete type is known, since TabbedGroup itself has no
            // ReadAttributes.
            group->ReadAttributes(element, builder);
            return group;
        }
        return std::make_unique<TabbedGroup>(title, selectOnMouseEntry);
    }
    const int id =
        DeclarativeUI::GetParametersAttributes(defaults, title, builder.GetAttributes()).mMainParameter.mParameterId;
    if (kind == "resizable_tabbed_group")
    {
        auto group = std::make_unique<ResizableTabbedGroupControlled>(title, selectOnMouseEntry, &builder, id);
        group->ReadAttributes(element, builder);
        return group;
    }
    if (kind == "sliding_tabbed_group")
        return std::make_unique<SlidingTabbedGroupControlled>(title, selectOnMouseEntry, &builder, id);
    return std::make_unique<TabbedGroupControlled>(title, selectOnMouseEntry, &builder, id);
}
} // namespace

TabbedGroup* BuildTabbedGroup(XmlNode* element, const std::string& title, DeclarativeUI::UIBuilder& builder)
{
    DeclarativeUI::SmartComponentAttributes& context = builder.GetAttributes();
    const std::string kind(element->name(), element->name_size());
    const bool selectOnMouseEntry = Flag(element, "select-on-mouse-entry", false, kind, context);
    const bool setActiveOnShow = Flag(element, "set-active-on-show", true, kind, context);
    XmlNode* defaults = element->first_node("default");
    const bool bound = defaults != nullptr && defaults->first_attribute("param") != nullptr;

    // Until the release at the end the pointer owns the group. If a later step throws, the
    // destructor runs and takes the group off the components it already listens to.
    std::unique_ptr<TabbedGroup> group = MakeGroup(kind, element, defaults, title, selectOnMouseEntry, builder);
    group->SetOption(setActiveOnShow);

    // The controllers of all entries go into the same group, so page indices run on: two entries
    // with two controllers each give pages 0 to 3.
    for (const DeclarativeUI::AliasExpansionEntry& entry :
         DeclarativeUI::ReplaceNodeGetListOfAliasMap(element, context))
    {
        DeclarativeUI::ReplaceConstants(entry.aliases, context.mConstants);
        for (XmlNode* controller = entry.node->first_node("controller"); controller != nullptr;
             controller = controller->next_sibling("controller"))
        {
            SmartComponent* control =
                builder.FindComponentByAttribute(controller->first_attribute("control"), "control", title, !bound);
            auto* button = dynamic_cast<Button*>(control);
            // Only a component of the wrong type is an error. A null control passes, because
            // AddPage accepts a page without a button.
            if (control != nullptr && button == nullptr)
                NRV_THROW("Controller (" + control->getName().toStdString() + ") on group " + title +
                          " should be a toggle button");
            SmartComponent* page =
                builder.FindComponentByAttribute(controller->first_attribute("component"), "component", title, false);
            SmartComponent* offPage = builder.FindComponentByAttribute(controller->first_attribute("component_off"),
                                                                       "component_off", title, false);
            group->AddPage(button, page, offPage);
        }
    }

    if (defaults != nullptr)
    {
        // A named component goes before "idx", which is read only without one and when
        // set-active-on-show holds.
        if (const XmlAttribute* component = defaults->first_attribute("component"))
        {
            group->ShowPageOf(builder.FindComponentByAttribute(component, "component", title, true));
        }
        else if (setActiveOnShow)
        {
            const XmlAttribute* idx = defaults->first_attribute("idx");
            // Without "idx" the index is -1. That turns an unbound single page off, lies outside
            // an unbound group of several pages, and is ignored by a bound group, which asks its
            // parameter.
            const int index = idx == nullptr ? -1
                                             : Numbers::ToInt(DeclarativeUI::ReplaceAliases(
                                                   std::string(idx->value(), idx->value_size()), context.mConstants));
            group->SetActivePage(index);
        }
    }
    // Compares the parameter's item count with the page count, so it must follow the last AddPage.
    if (builder.GetCheckParameters())
        group->CheckParameter();
    return group.release();
}
} // namespace Velmora::JuceVelmoraLib
