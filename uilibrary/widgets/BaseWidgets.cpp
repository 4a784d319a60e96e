/*
 * Fills the UI builder's registry, tying each XML element name to a captureless lambda that builds
 * the matching widget. When the builder meets such an element, the lambda unpacks the arguments
 * and calls the widget's static Create or builder function. Plain widgets go through
 * RegisterComponentFactory, those needing a fuller record through RegisterComponentElement, and
 * elements that yield a listener instead of a component through RegisterActionElement.
 */
#include "uilibrary/widgets/BaseWidgets.h"

#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/widgets/ATopLevelComponent.h"
#include "uilibrary/widgets/AWindow.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/ButtonControlled.h"
#include "uilibrary/widgets/CircularButton.h"
#include "uilibrary/widgets/ClickAndDragSelector.h"
#include "uilibrary/widgets/Combobox.h"
#include "uilibrary/widgets/DoubleSlider.h"
#include "uilibrary/widgets/FileNavigator.h"
#include "uilibrary/widgets/Keyboard.h"
#include "uilibrary/widgets/LoggerOutputView.h"
#include "uilibrary/widgets/MessageManager.h"
#include "uilibrary/widgets/ResizableCornerComponent.h"
#include "uilibrary/widgets/Ribbon.h"
#include "uilibrary/widgets/SCList.h"
#include "uilibrary/widgets/Slider.h"
#include "uilibrary/widgets/SoftKeyboard.h"
#include "uilibrary/widgets/TabbedGroup.h"
#include "uilibrary/widgets/TextBox.h"
#include "uilibrary/widgets/VuMeter.h"
#include "uilibrary/widgets/ZoomableComponent.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::ComponentElement;
using DeclarativeUI::ComponentElementKind;
using DeclarativeUI::ComponentFactoryArguments;
using DeclarativeUI::RegisterComponentFactory;
using DeclarativeUI::SmartComponent;
} // namespace

// The lambdas capture nothing, so all they know comes in through their arguments. Except for
// "logger_output", each component factory dereferences a.context, which therefore must not be
// null. To add a widget, pick the registration call by what its factory returns: a SmartComponent
// or an ISmartComponentListener.
void RegisterBaseWidgets()
{
    // Both names share one factory. Button::Create tells them apart by the element's own name and
    // reads the icon attributes just for "icon-button", so renaming that element here means
    // changing the comparison there too.
    for (const char* name : {"button", "icon-button"})
        RegisterComponentFactory(name,
                                 [](const ComponentFactoryArguments& a) -> SmartComponent*
                                 { return Button::Create(a.element, a.title, *a.context); });
    // These also receive the builder and the MIDI assignment manager, which the plain button above
    // does without.
    for (const char* name : {"buttoncontrolled", "icon-buttoncontrolled"})
        RegisterComponentFactory(
            name,
            [](const ComponentFactoryArguments& a) -> SmartComponent*
            { return ButtonControlled::Create(a.element, a.title, a.builder, a.midiAssignmentManager, *a.context); });
    RegisterComponentFactory(
        "circularbutton",
        [](const ComponentFactoryArguments& a) -> SmartComponent*
        { return CircularButton::Create(a.element, a.title, a.builder, a.midiAssignmentManager, *a.context); });
    RegisterComponentFactory("toplevel",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return ATopLevelComponent::Create(a.element, a.title, *a.context); });
    // AWindow::Create requires a "window-title" attribute, so building this element can throw
    // where "toplevel" has no such demand in its registration.
    RegisterComponentFactory("window",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return AWindow::Create(a.element, a.title, *a.context); });
    RegisterComponentFactory(
        "combobox",
        [](const ComponentFactoryArguments& a) -> SmartComponent*
        { return Combobox::Create(a.element, a.title, a.builder, a.midiAssignmentManager, *a.context); });
    // Unlike "combobox", this variant is created without the MIDI assignment manager.
    RegisterComponentFactory("combobox-custom",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return ComboboxCustom::Create(a.element, a.title, a.builder, *a.context); });
    // Two names for one widget; the factory gets the element itself, so the name it was written
    // with can still be read from there.
    for (const char* name : {"textbox", "data_message_textbox"})
        RegisterComponentFactory(name,
                                 [](const ComponentFactoryArguments& a) -> SmartComponent*
                                 { return TextBox::Create(a.element, a.title, a.builder, *a.context); });
    // Registered as actions because the result is a listener, not a component to place in the
    // view. The builder comes from context.mBuilder here and is dereferenced, so it must be set
    // before such an element is built. The preset manager argument is not used.
    for (const char* name : {"tabbed_group", "resizable_tabbed_group", "sliding_tabbed_group"})
        DeclarativeUI::RegisterActionElement(name,
                                             [](DeclarativeUI::XmlNode* element, const std::string& title,
                                                DeclarativeUI::SmartComponentAttributes& context,
                                                IPresetManager*) -> DeclarativeUI::ISmartComponentListener*
                                             { return BuildTabbedGroup(element, title, *context.mBuilder); });
    // The record is written out in full here: its kind, the factory, a flag and a hook that takes
    // the finished component. A null hook means there is no extra step; "logger_output" at the end
    // supplies one.
    for (const char* name : {"knob", "fader"})
        DeclarativeUI::RegisterComponentElement(
            name, {ComponentElementKind::Create,
                   [](const ComponentFactoryArguments& a) -> SmartComponent*
                   { return Slider::Create(a.element, a.title, a.builder, a.midiAssignmentManager, *a.context); },
                   false, nullptr});
    // Same record as for the single-value controls above, with DoubleSlider as the widget built.
    for (const char* name : {"double_knob", "double_fader"})
        DeclarativeUI::RegisterComponentElement(
            name, {ComponentElementKind::Create,
                   [](const ComponentFactoryArguments& a) -> SmartComponent*
                   { return DoubleSlider::Create(a.element, a.title, a.builder, a.midiAssignmentManager, *a.context); },
                   false, nullptr});
    RegisterComponentFactory("ribbon",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return Ribbon::Create(a.element, a.title, a.builder, *a.context); });
    // Another action element: Create returns a listener. Like the tabbed groups it ignores the
    // preset manager, but it takes the whole context where they are handed the builder.
    DeclarativeUI::RegisterActionElement("click_and_drag_selector",
                                         [](DeclarativeUI::XmlNode* element, const std::string& title,
                                            DeclarativeUI::SmartComponentAttributes& context,
                                            IPresetManager*) -> DeclarativeUI::ISmartComponentListener*
                                         { return ClickAndDragSelector::Create(element, title, context); });
    // Both keyboards take the context before the builder, the reverse of the other factories that
    // pass the two, so copying a neighbouring line needs care with the argument order.
    RegisterComponentFactory("keyboard",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return Keyboard::Create(a.element, a.title, *a.context, a.builder); });
    RegisterComponentFactory("soft-keyboard",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return SoftKeyboard::Create(a.element, a.title, *a.context, a.builder); });
    // This widget and the next three are built from the element, the name and the context alone,
    // without the builder.
    RegisterComponentFactory("sclist",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return SCList::Create(a.element, a.title, *a.context); });
    RegisterComponentFactory("file_navigator",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return FileNavigator::Create(a.element, a.title, *a.context); });
    RegisterComponentFactory("zoomablecomponent",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return ZoomableComponent::Create(a.element, a.title, *a.context); });
    RegisterComponentFactory("resizablecornercomponent",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return ResizableCornerComponent::Create(a.element, a.title, *a.context); });
    // From here to "garvine-wavedrawer" the factories pass the builder again, ahead of the
    // context.
    RegisterComponentFactory("statusbar",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return StatusBar::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("vumeter",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return VuMeter::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("garvine-wavedrawer",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return GarvineWaveDrawer::Create(a.element, a.title, a.builder, *a.context); });
    // The new view receives every log line from then on, replacing an earlier output.
    DeclarativeUI::RegisterComponentElement(
        "logger_output",
        {ComponentElementKind::Create,
         [](const ComponentFactoryArguments& a) -> SmartComponent* { return new LoggerOutputView(a.title); }, true,
         [](SmartComponent* component)
         {
             // The hook is given the base type, so the cast finds the view again; for a component
             // of another type the log keeps its current output.
             if (auto* view = dynamic_cast<LoggerOutputView*>(component))
                 CSingleton<CLog>::GetInstance()->SetOutput(view);
         }});
}
} // namespace Velmora::JuceVelmoraLib
