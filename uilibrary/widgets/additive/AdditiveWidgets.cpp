/*
 * Ties seven UI element names to the widgets of the additive synthesis view. Each registration
 * pairs a name with a lambda that unpacks the builder's argument bundle and passes it to the
 * widget's static Create. The lambdas capture nothing, so they hold no state and stay valid after
 * the function has returned.
 */
#include "uilibrary/widgets/additive/AdditiveWidgets.h"

#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/widgets/additive/AdditiveWaveformDisplay.h"
#include "uilibrary/widgets/additive/KeyboardRangeSelector.h"
#include "uilibrary/widgets/additive/KeyboardRuler.h"
#include "uilibrary/widgets/additive/PartialSelector.h"
#include "uilibrary/widgets/additive/ThreeDWaveDisplay.h"
#include "uilibrary/widgets/additive/TimeSliceLine.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::ComponentFactoryArguments;
using DeclarativeUI::RegisterComponentFactory;
using DeclarativeUI::SmartComponent;
} // namespace

// A lambda dereferences the context pointer before Create runs, so whoever calls the factory must
// supply a context. The element, title and builder are handed on unchecked, and the new widget
// goes back as a raw pointer.
void RegisterAdditiveWidgets()
{
    RegisterComponentFactory("partialselector",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return PartialSelector::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("kbdrangeselector",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return KeyboardRangeSelector::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("kbdruler",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return KeyboardRuler::Create(a.element, a.title, a.builder, *a.context); });
    // The one name here with capital letters; it matches the string given at the class's Create.
    RegisterComponentFactory("AdditiveWaveformDisplay",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return AdditiveWaveformDisplay::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("timesliceline",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return TimeSliceLine::Create(a.element, a.title, a.builder, *a.context); });
    // No include above is named after TimeSliceSelector; its declaration arrives through one of
    // the other widget headers, so an include that seems spare may be needed here.
    RegisterComponentFactory("timesliceselector",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return TimeSliceSelector::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("3dwavedisplay",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return ThreeDWaveDisplay::Create(a.element, a.title, a.builder, *a.context); });
}
} // namespace Velmora::JuceVelmoraLib
