/*
 * Ties the two dialog element names to lambdas that pass the XML element, the title and the
 * context on to the matching Create function. Both factories require a "window-title" attribute
 * and return a raw pointer to a dialog made with new, so the caller has to see to its ownership.
 */
#include "uilibrary/dialogs/DialogElements.h"

#include "uilibrary/dialogs/OkCancelDialog.h"
#include "uilibrary/dialogs/VelmoraDialog.h"
#include "uilibrary/interfaces/ElementTables.h"

namespace Velmora::JuceVelmoraLib
{
void RegisterDialogElements()
{
    using namespace DeclarativeUI;
    RegisterComponentElement("dialog",
                             {ComponentElementKind::Create,
                              [](const ComponentFactoryArguments& arguments) -> SmartComponent*
                              { return VelmoraDialog::Create(arguments.element, arguments.title, *arguments.context); },
                              true, nullptr});
    RegisterComponentElement(
        "okcanceldialog", {ComponentElementKind::Create,
                           [](const ComponentFactoryArguments& arguments) -> SmartComponent*
                           { return OkCancelDialog::Create(arguments.element, arguments.title, *arguments.context); },
                           true, nullptr});
}
} // namespace Velmora::JuceVelmoraLib
