#include "uilibrary/widgets/extended/ExtendedWidgets.h"

#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/widgets/extended/ADSREnvelope.h"
#include "uilibrary/widgets/extended/BasicCurveEditor.h"
#include "uilibrary/widgets/extended/BrowsableVelocityEditor.h"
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
#include "uilibrary/widgets/extended/ModulationCurve.h"
#include "uilibrary/widgets/extended/ModuleManager.h"
#include "uilibrary/widgets/extended/MultiPointEnvelopEditor.h"
#include "uilibrary/widgets/extended/NoteCurveEditor.h"
#include "uilibrary/widgets/extended/CurveEditor.h"
#include "uilibrary/widgets/extended/CurveSmallView.h"
#include "uilibrary/widgets/extended/ParamEQ.h"
#include "uilibrary/widgets/extended/ParamLabel.h"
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
    Register("param-eq",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return ParamEQ::Create(a.element, a.title, a.builder, *a.context); });
    Register("reverb-screen",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return ReverbScreen::Create(a.element, a.title, a.builder, *a.context); });
    Register("distortion-screen",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return DistortionScreen::Create(a.element, a.title, a.builder, *a.context); });
    Register("galaxy-screen",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return GalaxyScreen::Create(a.element, a.title, a.builder, *a.context); });
    Register("voicemodulator",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return VoiceModulator::Create(a.element, a.title, a.builder, *a.context); });
    Register("histogram",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return Histogram::Create(a.element, a.title, a.builder, *a.context, a.midiAssignmentManager); });
    Register("step-sequencer",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return StepSequencer::Create(a.element, a.title, a.builder, *a.context, a.midiAssignmentManager); });
    Register("adsrenvelope",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return ADSREnvelope::Create(a.element, a.title, a.builder, *a.context); });
    Register(
        "envelopeeditor",
        [](const ComponentFactoryArguments& a) -> SmartComponent*
        { return EnvelopeEditor::Create(a.element, a.title, a.midiAssignmentManager, a.builder, *a.context); },
        false);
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
    Register("eight-positions-keyboard",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return EightPositionsKeyboard::Create(a.element, a.title, a.builder, *a.context); });
    Register("waveform_viewer",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return WaveformViewer::Create(a.element, a.title); });
    Register("waveformdisplay",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return WaveformDisplay::Create(a.element, a.title, a.builder, *a.context); });
    Register("multipointenvelopeditor",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return MultiPointEnvelopEditor::Create(a.element, a.title, a.builder, *a.context); });
    Register("notecurveeditor",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return NoteCurveEditor::Create(a.element, a.title, a.builder, *a.context); });
    Register("curve-small-view",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return CurveSmallView::Create(a.element, a.title, a.builder, *a.context); });
    Register("curve-editor",
             [](const ComponentFactoryArguments& a) -> SmartComponent*
             { return CurveEditor::Create(a.element, a.title, a.builder, *a.context); });
}
} // namespace Velmora::JuceVelmoraLib
