#include "uilibrary/widgets/extended/ExtendedWidgets.h"

#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/widgets/extended/HoverableSlider.h"
#include "uilibrary/widgets/extended/ModulationCurve.h"
#include "uilibrary/widgets/extended/ParamLabel.h"
#include "uilibrary/widgets/extended/TimeRuler.h"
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
    Register("modulation-curve",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return ModulationCurve::Create(a.element, a.title, a.builder, *a.context); });
    Register("timeruler",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return TimeRuler::Create(a.element, a.title, *a.context); });
    Register(
        "hoverable_knob",
        [](const ComponentFactoryArguments& a) -> SmartComponent*
        { return HoverableSlider::Create(a.element, a.title, a.builder, a.midiAssignmentManager, *a.context); },
        false);
    Register("param-label",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return ParamLabel::Create(a.element, a.title, a.builder, *a.context); });
}
} // namespace Velmora::JuceVelmoraLib
