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
using DeclarativeUI::ComponentElementKind;
using DeclarativeUI::ComponentFactoryArguments;
using DeclarativeUI::SmartComponent;

void Register(const char* name, std::function<SmartComponent*(const ComponentFactoryArguments&)> create)
{
    DeclarativeUI::RegisterComponentElement(name, {ComponentElementKind::Create, std::move(create), true, nullptr});
}
} // namespace

void RegisterCableWidgets()
{
    Register("cablemanager",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return CableManager::Create(a.element, a.title, a.builder, *a.context); });
    Register("cableinput",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return CableInput::Create(a.element, a.title, a.builder, *a.context); });
    Register("cableoutput",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return CableOutput::Create(a.element, a.title, *a.context); });
}
} // namespace Velmora::JuceVelmoraLib
