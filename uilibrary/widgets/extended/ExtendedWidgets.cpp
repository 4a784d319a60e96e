#include "uilibrary/widgets/extended/ExtendedWidgets.h"

#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/widgets/extended/EffectPedals.h"
#include "uilibrary/widgets/extended/InstrumentViewer.h"
#include "uilibrary/widgets/extended/ModuleManager.h"
#include "uilibrary/widgets/extended/Stomps.h"
#include "uilibrary/widgets/extended/VocalFilterComponentXY.h"
#include "uilibrary/widgets/extended/XYParameterPin.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::ComponentElementKind;
using DeclarativeUI::ComponentFactoryArguments;
using DeclarativeUI::SmartComponent;

// "hoverable_knob" and "envelopeeditor" read their children themselves; every other element of
// the set has its children built.
void Register(const char* name, std::function<SmartComponent*(const ComponentFactoryArguments&)> create,
              bool buildChildren = true)
{
    DeclarativeUI::RegisterComponentElement(name,
                                            {ComponentElementKind::Create, std::move(create), buildChildren, nullptr});
}
} // namespace

void RegisterExtendedWidgets()
{
    Register("vocalfilter",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return VocalFilterComponentXY::Create(a.element, a.title, a.builder, *a.context); });
    Register("xyparameterpin",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return XYParameterPin::Create(a.element, a.title, a.builder, *a.context); });
    Register("effect-pedals",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return EffectPedals::Create(a.element, a.title, a.builder, *a.context); });
    Register("stomps",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return Stomps::Create(a.element, a.title, a.builder, *a.context); });
    Register("stomp-cable",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return StompCable::Create(a.element, a.title); });
    Register("modulemanager",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return ModuleManager::Create(a.element, a.title, a.builder, *a.context); });
    Register("instrument-viewer",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return InstrumentViewer::Create(a.element, a.title); });
}
} // namespace Velmora::JuceVelmoraLib
