/*
 * Ties the patch panel's XML element names to the code that builds them: each registered function
 * unpacks the builder's arguments and forwards them to the static Create of its class. The names
 * are registered only when RegisterCableWidgets runs, so it has to come before any layout that
 * uses them is built.
 */
#include "uilibrary/widgets/extended/cables/CableWidgets.h"

#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/widgets/extended/cables/CableInput.h"
#include "uilibrary/widgets/extended/cables/CableManager.h"
#include "uilibrary/widgets/extended/cables/CableOutput.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::ComponentFactoryArguments;
using DeclarativeUI::RegisterComponentFactory;
using DeclarativeUI::SmartComponent;
} // namespace

void RegisterCableWidgets()
{
    // The context is dereferenced unchecked, here and below, so whoever calls these functions must
    // supply one.
    RegisterComponentFactory("cablemanager",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return CableManager::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("cableinput",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return CableInput::Create(a.element, a.title, a.builder, *a.context); });
    // Unlike the other two, an output gets no builder: the patches live in the manager's input
    // parameters.
    RegisterComponentFactory("cableoutput",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return CableOutput::Create(a.element, a.title, *a.context); });
}
} // namespace Velmora::JuceVelmoraLib
