/*
 * Connects XML tag names to the functions that create the extended widgets.
 * RegisterExtendedWidgets enters one small lambda per tag; when an element is built, its lambda
 * unpacks the shared argument record and passes the widget's Create just the parts it takes. The
 * lambdas capture nothing, so the entries depend on no object that could go away. One further
 * entry, for the flasher, goes to the separate table of action elements. The function has to run
 * before a view that uses these tags is built.
 */
#include "uilibrary/widgets/extended/ExtendedWidgets.h"

#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/widgets/extended/ADSREnvelope.h"
#include "uilibrary/widgets/extended/BasicCurveEditor.h"
#include "uilibrary/widgets/extended/BrowsableVelocityEditor.h"
#include "uilibrary/widgets/extended/ComponentFlasher.h"
#include "uilibrary/widgets/extended/CurveEditor.h"
#include "uilibrary/widgets/extended/CurveSmallView.h"
#include "uilibrary/widgets/extended/DistortionScreen.h"
#include "uilibrary/widgets/extended/EffectPedals.h"
#include "uilibrary/widgets/extended/EightPositionsKeyboard.h"
#include "uilibrary/widgets/extended/EnvelopeEditor.h"
#include "uilibrary/widgets/extended/EnvelopeMixer.h"
#include "uilibrary/widgets/extended/GalaxyScreen.h"
#include "uilibrary/widgets/extended/Histogram.h"
#include "uilibrary/widgets/extended/HoverableSlider.h"
#include "uilibrary/widgets/extended/InstrumentViewer.h"
#include "uilibrary/widgets/extended/Joystick.h"
#include "uilibrary/widgets/extended/MatrixHighlight.h"
#include "uilibrary/widgets/extended/MatrixLine.h"
#include "uilibrary/widgets/extended/ModulationCurve.h"
#include "uilibrary/widgets/extended/ModuleManager.h"
#include "uilibrary/widgets/extended/MultiPointEnvelopEditor.h"
#include "uilibrary/widgets/extended/NoteCurveEditor.h"
#include "uilibrary/widgets/extended/ParamEQ.h"
#include "uilibrary/widgets/extended/ParamLabel.h"
#include "uilibrary/widgets/extended/RangeSelector.h"
#include "uilibrary/widgets/extended/ReverbScreen.h"
#include "uilibrary/widgets/extended/StepSequencer.h"
#include "uilibrary/widgets/extended/Stomps.h"
#include "uilibrary/widgets/extended/TimeRuler.h"
#include "uilibrary/widgets/extended/VelocityCurveEditor.h"
#include "uilibrary/widgets/extended/VocalFilterComponentXY.h"
#include "uilibrary/widgets/extended/VoiceModulator.h"
#include "uilibrary/widgets/extended/WaveformDisplay.h"
#include "uilibrary/widgets/extended/WaveformViewer.h"
#include "uilibrary/widgets/extended/XYParameterPin.h"

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::ComponentFactoryArguments;
using DeclarativeUI::RegisterComponentFactory;
using DeclarativeUI::SmartComponent;
} // namespace

// The tag strings are the contract with the XML views: changing one here makes views that use the
// old spelling miss their factory. To add a widget, include its header and add an entry whose
// lambda matches the parameter order of its Create, because that order differs between widgets.
void RegisterExtendedWidgets()
{
    // "hoverable_knob" and "envelopeeditor" read their children themselves; every other element of
    // the set has its children built.
    RegisterComponentFactory("vocalfilter",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return VocalFilterComponentXY::Create(a.element, a.title, a.builder, *a.context); });
    // This shows the most common form: element, title, builder and context. The context is held as
    // a pointer and dereferenced here, so the record must carry a valid one whenever a tag of this
    // form is built.
    RegisterComponentFactory("xyparameterpin",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return XYParameterPin::Create(a.element, a.title, a.builder, *a.context); });
    // The joystick also takes the MIDI assignment manager, placed before the context. It is passed
    // as the pointer it is, without a test here.
    RegisterComponentFactory(
        "joystick",
        [](const ComponentFactoryArguments& a) -> SmartComponent*
        { return Joystick::Create(a.element, a.title, a.builder, a.midiAssignmentManager, *a.context); });
    // The builder serves as the parameter controller generator that EnvelopeMixer::Create expects.
    // Create throws on a zero precision, missing parameters or a missing picture, and the lambda
    // lets that pass to whoever is building the view. On success it returns a pointer released
    // from its unique_ptr, so the receiver owns the widget.
    RegisterComponentFactory("envelopemixer",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return EnvelopeMixer::Create(a.element, a.title, a.builder, *a.context); });
    // Only the element and title are passed, so this Create gets neither the builder for parameter
    // controllers nor the context with its constants and styles through its arguments.
    RegisterComponentFactory("basiccurveeditor",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return BasicCurveEditor::Create(a.element, a.title); });
    RegisterComponentFactory("velocitycurveeditor",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return VelocityCurveEditor::Create(a.element, a.title, a.builder, *a.context); });
    // Unlike the velocity curve editor registered just above, this one takes no builder and no
    // context, although the two tags look closely related.
    RegisterComponentFactory("browsablevelocityeditor",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return BrowsableVelocityEditor::Create(a.element, a.title); });
    RegisterComponentFactory("param-eq",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return ParamEQ::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("reverb-screen",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return ReverbScreen::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("distortion-screen",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return DistortionScreen::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("galaxy-screen",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return GalaxyScreen::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("voicemodulator",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return VoiceModulator::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("histogram",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return Histogram::Create(a.element, a.title, a.builder, *a.context); });
    // Here the context comes before the MIDI assignment manager, the reverse of the joystick's
    // order, so the argument list cannot be copied from one entry to the other.
    RegisterComponentFactory(
        "step-sequencer",
        [](const ComponentFactoryArguments& a) -> SmartComponent*
        { return StepSequencer::Create(a.element, a.title, a.builder, *a.context, a.midiAssignmentManager); });
    RegisterComponentFactory("adsrenvelope",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return ADSREnvelope::Create(a.element, a.title, a.builder, *a.context); });
    // The trailing false stops the children from being built as widgets of their own, since this
    // editor reads them itself; without it they would be handled twice. The manager also comes
    // before the builder here, unlike in the other entries that pass both.
    RegisterComponentFactory(
        "envelopeeditor",
        [](const ComponentFactoryArguments& a) -> SmartComponent*
        { return EnvelopeEditor::Create(a.element, a.title, a.midiAssignmentManager, a.builder, *a.context); },
        false);
    RegisterComponentFactory("effect-pedals",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return EffectPedals::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("stomps",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return Stomps::Create(a.element, a.title, a.builder, *a.context); });
    // A cable is an element of its own beside "stomps" and needs only its element and title, while
    // the stomps widget also takes the builder and the context.
    RegisterComponentFactory("stomp-cable",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return StompCable::Create(a.element, a.title); });
    RegisterComponentFactory("modulemanager",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return ModuleManager::Create(a.element, a.title, a.builder, *a.context); });
    // Another short form: no builder and no context reach the viewer through this call.
    RegisterComponentFactory("instrument-viewer",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return InstrumentViewer::Create(a.element, a.title); });
    RegisterComponentFactory("modulation-curve",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return ModulationCurve::Create(a.element, a.title, a.builder, *a.context); });
    // The ruler gets the context but no builder, so no parameter controller generator is handed to
    // it here.
    RegisterComponentFactory("timeruler",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return TimeRuler::Create(a.element, a.title, *a.context); });
    // The tag says knob and is written with an underscore, yet the class created is
    // HoverableSlider; search for the tag, not the class name, when tracing a view. The trailing
    // false leaves its children to the widget, as for "envelopeeditor".
    RegisterComponentFactory(
        "hoverable_knob",
        [](const ComponentFactoryArguments& a) -> SmartComponent*
        { return HoverableSlider::Create(a.element, a.title, a.builder, a.midiAssignmentManager, *a.context); },
        false);
    RegisterComponentFactory("param-label",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return ParamLabel::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("eight-positions-keyboard",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return EightPositionsKeyboard::Create(a.element, a.title, a.builder, *a.context); });
    // The viewer's tag has an underscore and the display's tag below has no separator at all. They
    // are separate widgets, and only the display is given the builder and context.
    RegisterComponentFactory("waveform_viewer",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return WaveformViewer::Create(a.element, a.title); });
    RegisterComponentFactory("waveformdisplay",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return WaveformDisplay::Create(a.element, a.title, a.builder, *a.context); });
    // The tag and the class share the spelling "envelop" without a final e. The tag must stay
    // exactly so, or views that use it no longer find this entry.
    RegisterComponentFactory("multipointenvelopeditor",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return MultiPointEnvelopEditor::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("notecurveeditor",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return NoteCurveEditor::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("curve-small-view",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return CurveSmallView::Create(a.element, a.title, a.builder, *a.context); });
    // This tag is distinct from "basiccurveeditor", "velocitycurveeditor" and "notecurveeditor";
    // each of the four leads to a class of its own, so the hyphen matters.
    RegisterComponentFactory("curve-editor",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return CurveEditor::Create(a.element, a.title, a.builder, *a.context); });
    RegisterComponentFactory("rangeselector",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return RangeSelector::Create(a.element, a.title, a.builder, *a.context); });
    // The manager sits between builder and context, the same order as for the joystick and the
    // hoverable knob.
    RegisterComponentFactory(
        "matrixline",
        [](const ComponentFactoryArguments& a) -> SmartComponent*
        { return MatrixLine::Create(a.element, a.title, a.builder, a.midiAssignmentManager, *a.context); });
    // The highlight takes the context but no builder, whereas the matrix line above takes the
    // builder and the MIDI manager as well.
    RegisterComponentFactory("matrixhighlight",
                             [](const ComponentFactoryArguments& a) -> SmartComponent*
                             { return MatrixHighlight::Create(a.element, a.title, *a.context); });
    // The flasher is an action element: its factory returns a listener instead of a widget, so it
    // goes into a different table and has a different signature. The arguments arrive one by one
    // rather than in a record, and the context is a reference, so nothing is dereferenced. The
    // preset manager is part of the required signature but is left unnamed because the flasher
    // does not use it.
    DeclarativeUI::RegisterActionElement("component-flasher",
                                         [](DeclarativeUI::XmlNode* element, const std::string& title,
                                            DeclarativeUI::SmartComponentAttributes& context,
                                            IPresetManager*) -> DeclarativeUI::ISmartComponentListener*
                                         { return ComponentFlasher::Create(element, title, context); });
}
} // namespace Velmora::JuceVelmoraLib
