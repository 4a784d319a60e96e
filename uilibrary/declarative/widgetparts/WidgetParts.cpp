/*
 * Fills the tables in which element names are looked up, and the button probe. Plain elements get
 * a lambda that returns a SmartComponent pointer, while shared elements get a function that
 * returns a SharedElementObjects bundle whose unique_ptr members carry ownership to the caller.
 * The probe is one shared object filled in place, so RegisterWidgetParts has to run before
 * anything relies on these names or on the probe.
 */
#include "uilibrary/declarative/widgetparts/WidgetParts.h"

#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/declarative/widgetparts/AboutPanel.h"
#include "uilibrary/declarative/widgetparts/CpuMeter.h"
#include "uilibrary/declarative/widgetparts/TooltipManager.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/interfaces/SharedElements.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/MessageManager.h"
#include "uilibrary/widgets/Tooltip.h"

#include <memory>

namespace Velmora::JuceVelmoraLib
{
using DeclarativeUI::ComponentElement;
using DeclarativeUI::ComponentElementKind;
using DeclarativeUI::ComponentFactoryArguments;
using DeclarativeUI::SmartComponent;

namespace
{
SharedElementObjects MakeTextTooltip(const SharedElementArguments&)
{
    auto bubble = std::make_unique<Tooltip>();
    auto manager = std::make_unique<TextTooltipManager>(bubble.get());
    // The manager already holds the raw pointer, which stays valid because moving a unique_ptr
    // does not move the tooltip itself. With this call the ownership of the bubble passes to the
    // manager.
    manager->AdoptDisplay(std::move(bubble));
    SharedElementObjects made;
    made.textTooltipManager = std::move(manager);
    return made;
}

SharedElementObjects MakeMessageManager(const SharedElementArguments& arguments)
{
    MessageManager* line =
        MessageManager::Create(arguments.element, arguments.name, arguments.context->mBuilder, *arguments.context);
    SharedElementObjects made;
    made.object = MakeSharedObjectHandle(line);
    made.messageManager = line;
    made.messageLine = line;
    // Both tooltip managers are given the same line and, unlike in MakeTextTooltip, neither is
    // handed ownership of it.
    made.paramTooltipManager = std::make_unique<ParamTooltipManager>(line);
    made.textTooltipManager = std::make_unique<TextTooltipManager>(line);
    return made;
}

Button* AsButton(SmartComponent* component)
{
    return dynamic_cast<Button*>(component);
}
} // namespace

void RegisterWidgetParts()
{
    DeclarativeUI::RegisterComponentElement("aboutpanel", {ComponentElementKind::Create,
                                                           [](const ComponentFactoryArguments& a) -> SmartComponent*
                                                           { return new AboutPanel(a.title, a.presetManager); },
                                                           true, nullptr});
    DeclarativeUI::RegisterComponentElement("cpumeter",
                                            {ComponentElementKind::Create,
                                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                                             { return CpuMeter::Create(a.element, a.title, a.builder, *a.context); },
                                             false, nullptr});
    RegisterSharedElement("text_tooltip", MakeTextTooltip);
    RegisterSharedElement("messagemanager", MakeMessageManager);

    DeclarativeUI::ButtonProbe& probe = DeclarativeUI::ButtonProbeRegistry();
    probe.isButton = [](SmartComponent* component) { return AsButton(component) != nullptr; };
    probe.toggleState = [](SmartComponent* component)
    {
        const Button* button = AsButton(component);
        // A null component or one that is not a Button counts as off, since the cast then gives
        // null.
        return button != nullptr && button->GetToggleState();
    };
}
} // namespace Velmora::JuceVelmoraLib
