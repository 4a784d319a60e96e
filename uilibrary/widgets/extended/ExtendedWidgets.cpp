#include "uilibrary/widgets/extended/ExtendedWidgets.h"

#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/widgets/extended/ADSREnvelope.h"
#include "uilibrary/widgets/extended/EnvelopeEditor.h"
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
    Register("adsrenvelope",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return ADSREnvelope::Create(a.element, a.title, a.builder, *a.context); });
    Register(
        "envelopeeditor",
        [](const ComponentFactoryArguments& a) -> SmartComponent*
        { return EnvelopeEditor::Create(a.element, a.title, a.midiAssignmentManager, a.builder, *a.context); },
        false);
}
} // namespace Velmora::JuceVelmoraLib
