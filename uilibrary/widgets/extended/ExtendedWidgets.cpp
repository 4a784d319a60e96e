#include "uilibrary/widgets/extended/ExtendedWidgets.h"

#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/widgets/extended/BasicCurveEditor.h"
#include "uilibrary/widgets/extended/BrowsableVelocityEditor.h"
#include "uilibrary/widgets/extended/EnvelopeMixer.h"
#include "uilibrary/widgets/extended/Joystick.h"
#include "uilibrary/widgets/extended/VelocityCurveEditor.h"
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
    Register("joystick",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return Joystick::Create(a.element, a.title, a.builder, a.midiAssignmentManager, *a.context); });
    Register("envelopemixer",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return EnvelopeMixer::Create(a.element, a.title, a.builder, *a.context); });
    Register("basiccurveeditor",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return BasicCurveEditor::Create(a.element, a.title); });
    Register("velocitycurveeditor",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return VelocityCurveEditor::Create(a.element, a.title, a.builder, *a.context); });
    Register("browsablevelocityeditor",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return BrowsableVelocityEditor::Create(a.element, a.title); });
}
} // namespace Velmora::JuceVelmoraLib
