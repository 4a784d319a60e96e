// An ADSR envelope being edited (status 3) and an envelope editor, each through one drag step and a
// paint into an 800 × 300 image, beside plain JUCE components that build the same paths from the
// same points and draw them with the same glow and fills. Prints both ratios; the goal is at most
// 1.3 each.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/extended/ADSREnvelope.h"
#include "uilibrary/widgets/extended/EnvelopeEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// The view's 800 by 300 root, the image and the hand-drawn components share this size, and the
// plain formulas below are scaled to it.
constexpr int kWidth = 800;
constexpr int kHeight = 300;
const int kRounds = nrv::bench::Scaled(301);

// Builds a left button event for handing straight to a component. Both positions are in that
// component's coordinates, and the drag distance a handler sees is at minus from, so one gesture
// must keep the same from throughout.
juce::MouseEvent Event(juce::Component& component, juce::Point<float> at, juce::Point<float> from)
{
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &component, &component, now, from, now, 1, false);
}

// The envelope's drawing by hand: five square points, a glowing polyline, its fill and the disc.
struct PlainEnvelope : juce::Component
{
    // Copied once from the real envelope's point centres; after that Step moves only entry 2.
    std::array<juce::Point<int>, 5> points{};
    void Step(float t)
    {
        // What a drag of the peak point changes: its place from attack and peak.
        points[2] = {points[1].x + static_cast<int>(t * kWidth / 4.0f), kHeight - static_cast<int>(t * 268.0f)};
    }
    void paint(juce::Graphics& g) override
    {
        const juce::Colour line = juce::Colours::orange;
        juce::Path fill;
        juce::Path stroke;
        // The fill runs from the first point straight to the last and then back over the others to
        // the first, so it closes by itself. The stroke takes only the way back, without the base
        // line.
        fill.startNewSubPath(points[0].toFloat());
        fill.lineTo(points[4].toFloat());
        stroke.startNewSubPath(points[4].toFloat());
        for (int i = 4; i >= 1; --i)
        {
            g.setColour(line);
            fill.lineTo(points[static_cast<std::size_t>(i - 1)].toFloat());
            stroke.lineTo(points[static_cast<std::size_t>(i - 1)].toFloat());
        }
        ALookAndFeel::GetInstance()->DrawGlowPath(g, stroke, 4.0f * 1.5f, 32.0f * 1.5f, line);
        g.setColour(line.withAlpha(0.05f));
        g.fillPath(fill);
        g.setColour(juce::Colour(101, 81, 208));
        g.fillEllipse(static_cast<float>(points[3].x - 24), static_cast<float>(points[3].y - 24), 48.0f, 48.0f);
        // The three points an envelope without a delay shows.
        for (std::size_t i = 2; i < points.size(); ++i)
        {
            const juce::Point<int> point = points[i];
            // Leaves 28.8 pixels free on each side of the 96 pixel square, so the visible square
            // is 38.4 pixels wide around the point.
            const float inset = 0.3f * 96.0f;
            const juce::Rectangle<float> inner(static_cast<float>(point.x - 48) + inset,
                                               static_cast<float>(point.y - 48) + inset, 96.0f - 2 * inset,
                                               96.0f - 2 * inset);
            g.setColour(line);
            g.drawRect(inner, 96.0f * 0.03846154f);
            g.setColour(line.withAlpha(0.3f));
            g.fillRect(inner);
        }
    }
};

// The editor's drawing by hand: the glowing line with its release curve, the gradient and five
// handles.
struct PlainEditor : juce::Component
{
    // Positions in the curve's own units with y pointing up; Pixel converts them. Entry 0 stays at
    // the origin, and Step must run before a paint to give the others their places.
    std::array<juce::Point<float>, 6> view{};
    void Step(float t)
    {
        // Each later x builds on an earlier one, so changing t shifts the whole curve after the
        // origin. With t = 0.4 the x values are 0.4, 0.8, 1.3, 1.5 and 2.1.
        view[1] = {t, 0.9f};
        view[2] = {t + 0.4f, 0.6f};
        view[3] = {view[2].x + 0.5f, 0.5f};
        view[4] = {view[3].x + 0.2f, 0.5f};
        view[5] = {view[4].x + 0.6f, 0.05f};
    }
    // Maps x from -0.05 to 4.24 onto columns 0 to 799 and y from 1.03 down to -0.03 onto rows 0 to
    // 299, which flips the y axis. Adding 0.5 before the cast rounds to the nearest pixel. The
    // origin lands on (9, 291).
    juce::Point<float> Pixel(int k) const
    {
        const juce::Point<float> p = view[static_cast<std::size_t>(k)];
        return {static_cast<float>(static_cast<int>((p.x + 0.05f) / 4.29f * (kWidth - 1) + 0.5f)),
                static_cast<float>(static_cast<int>((1.03f - p.y) / 1.06f * (kHeight - 1) + 0.5f))};
    }
    void paint(juce::Graphics& g) override
    {
        const juce::Colour line = juce::Colours::lime;
        const float height = static_cast<float>(kHeight);
        juce::Path stroke;
        juce::Path fill;
        // The fill reaches both side edges and the bottom of the component, while the stroke
        // covers only the curve from point 0 to point 5. That is why the two paths are built side
        // by side instead of one being copied.
        fill.startNewSubPath(0.0f, height);
        stroke.startNewSubPath(Pixel(0));
        fill.lineTo(0.0f, Pixel(0).y);
        fill.lineTo(Pixel(0));
        // Straight segments end at point 3. Point 4 is neither on the path nor among the handles;
        // the curve goes directly from 3 to 5.
        for (int k = 1; k <= 3; ++k)
        {
            stroke.lineTo(Pixel(k));
            fill.lineTo(Pixel(k));
        }
        const juce::Point<float> p3 = Pixel(3);
        const juce::Point<float> p5 = Pixel(5);
        // The control point lies 30% of the way across but 92% of the way to the end's height, so
        // the curve falls steeply first and then flattens out.
        const juce::Point<float> control(p3.x + 0.3f * std::abs(p5.x - p3.x), p3.y + 0.92f * (p5.y - p3.y));
        stroke.quadraticTo(control, p5);
        fill.quadraticTo(control, p5);
        fill.lineTo(static_cast<float>(kWidth), p5.y);
        // Drawn before the gradient, so the translucent fill lies over the glow. The fill path is
        // completed down to the corner only afterwards, and the stroke is not affected by that.
        ALookAndFeel::GetInstance()->DrawGlowPath(g, stroke, height * 0.007f, height * 0.03f, line);
        fill.lineTo(static_cast<float>(kWidth), height);
        fill.closeSubPath();
        g.setGradientFill(
            juce::ColourGradient(line.withAlpha(0.13f), 0.0f, 0.0f, line.withAlpha(0.0f), 0.0f, height, false));
        g.fillPath(fill);
        // 5% of 300 gives 15 pixel handles. The integer half used below is 7, so the box starts 7
        // pixels left of and above the point.
        const int size = static_cast<int>(height * 0.05f);
        for (int k : {0, 1, 2, 3, 5})
        {
            const juce::Point<float> p = Pixel(k);
            const float x = p.x - static_cast<float>(size / 2);
            const float y = p.y - static_cast<float>(size / 2);
            g.setColour(line);
            g.drawEllipse(x, y, static_cast<float>(size), static_cast<float>(size), height * 0.005f);
            g.setColour(line.withAlpha(0.5f));
            g.fillEllipse(x + 1, y + 1, static_cast<float>(size - 2), static_cast<float>(size - 2));
        }
    }
};

// Declares ids 0 to 6 for the envelope and 20 to 30 for the editor. Id 5 is the exception in the
// first group: it gets six listed items in place of the mapping maximum.
std::string Parameters()
{
    std::string text = "<rootnode>";
    const char* names[] = {"attack", "peak", "decay", "sustain", "release", "phase", "position"};
    for (int id = 0; id < 7; ++id)
        text += std::string("<param name=\"") + names[id] + "\" paramid=\"" + std::to_string(id) + "\"" +
                (id == 5 ? "><item text=\"0\"/><item text=\"1\"/><item text=\"2\"/><item text=\"3\"/>"
                           "<item text=\"4\"/><item text=\"5\"/></param>"
                         : " mapping-max=\"10\"/>");
    for (int id = 20; id < 31; ++id)
        text += "<param name=\"E" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    return text + "</rootnode>";
}

// Binds the two widgets to the ids from Parameters. The roles stand in the same order as the names
// there, so role and parameter are matched by index alone; reordering one list means reordering
// the other.
std::string View()
{
    std::string text = R"(<rootnode><components x="0" y="0" w="800" h="300">)";
    text += R"(<adsrenvelope title="Env" x="0" y="0" w="800" h="200" fg-color="ffffa500">)";
    const char* roles[] = {
        "attack", "peak", "decay", "sustain", "release", "feedback_current_phase", "feedback_phase_position"};
    for (int id = 0; id < 7; ++id)
        text += "<multiple_params param=\"" + std::to_string(id) + "\" title=\"" + roles[id] + "\"/>";
    text += R"(</adsrenvelope><envelopeeditor title="Ed" x="0" y="0" w="800" h="300" line-color="ff00ff00">)";
    for (int id = 20; id < 31; ++id)
        text += "<multiple_params param=\"" + std::to_string(id) + "\"/>";
    return text + "</envelopeeditor></components></rootnode>";
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("envelope_bench");
    const juce::File folder = juce::File::createTempFile("envelope_bench");
    nrv::bench::CopyLookFont(folder);
    // The element types are registered before BuildUI meets their tags in the view file.
    RegisterAllElements();
    folder.getChildFile("params.xml").replaceWithText(Parameters());
    BasicParametersDescriptors* registry = BasicParametersDescriptors::GetInstance();
    registry->LoadFile(folder.getChildFile("params.xml").getFullPathName().toStdString());
    // Starting values go into the registry before the view is built on top of it.
    for (int id = 0; id < 5; ++id)
        registry->SetValue(id, 0.5f, true);
    registry->SetValue(5, 0.7f, true);
    for (int id = 20; id < 31; ++id)
        registry->SetValue(id, id == 30 ? 0.0f : 0.4f, true);
    folder.getChildFile("view.xml").replaceWithText(View());

    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(kWidth, kHeight);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    if (!builder->BuildUI(folder.getChildFile("view.xml").getFullPathName().toStdString(), ""))
    {
        std::cout << "envelope_bench: the view did not build\n";
        return 1;
    }
    auto* envelope = dynamic_cast<ADSREnvelope*>(builder->FindComponent("Env"));
    auto* editor = dynamic_cast<EnvelopeEditor*>(builder->FindComponent("Ed"));
    // Edited at 1.5 times its designed height.
    envelope->setSize(kWidth, kHeight);
    envelope->SetStatus(3);

    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    // Passed to both measurements as the step ahead of the two sides. Without it the translucent
    // glow and fills would pile up from one paint to the next.
    const auto clear = [&] { image.clear(image.getBounds()); };
    // Paints the component with its children straight into the image, so no window has to show it.
    const auto paint = [&](juce::Component& component)
    {
        juce::Graphics g(image);
        component.paintEntireComponent(g, true);
    };

    // The envelope: point 2 dragged back and forth across its quarter.
    DraggablePoint& point = envelope->GetPoint(2);
    // The middle of the point's 96 pixel square, in the point's own coordinates.
    const juce::Point<float> grip(48.0f, 48.0f);
    // Pressed once here and released after the last round, so the rounds time only drag steps.
    point.mouseDown(Event(point, grip, grip));
    PlainEnvelope plainEnvelope;
    plainEnvelope.setSize(kWidth, kHeight);
    // Copied after the resize and the status change, so the plain drawing starts from the geometry
    // being edited.
    for (int i = 0; i < 5; ++i)
        plainEnvelope.points[static_cast<std::size_t>(i)] = envelope->GetPoint(i).GetCentre();
    // One counter serves both sides and both measurements, so successive calls get successive
    // positions whichever side makes them.
    int step = 0;
    const auto [envelopeTime, envelopeBaseline] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, clear,
        [&]
        {
            // Runs from -20 to 19 and wraps. The y offset is its negative, so the drag follows a
            // diagonal and changes both coordinates: -20 means 20 left and 20 down.
            const float offset = static_cast<float>(step++ % 40) - 20.0f;
            point.mouseDrag(Event(point, grip + juce::Point<float>(offset, -offset), grip));
            paint(*envelope);
        },
        [&]
        {
            plainEnvelope.Step(static_cast<float>(step++ % 40) / 40.0f);
            paint(plainEnvelope);
        });
    point.mouseUp(Event(point, grip, grip));

    // The editor: handle 3 dragged back and forth.
    editor->toFront(false);
    // Handles count from 0 here, so the third is index 2. Its place is read before the press and
    // stays the fixed origin for all the drags.
    const juce::Point<int> handle = editor->GetPixel(2);
    const juce::Point<float> press = handle.toFloat();
    // The editor takes the mouse events itself, in its own coordinates, whereas the envelope's
    // went to the point's component.
    editor->mouseDown(Event(*editor, press, press));
    PlainEditor plainEditor;
    plainEditor.setSize(kWidth, kHeight);
    plainEditor.Step(0.4f);
    const auto [editorTime, editorBaseline] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, clear,
        [&]
        {
            const float offset = static_cast<float>(step++ % 40) - 20.0f;
            editor->mouseDrag(Event(*editor, press + juce::Point<float>(offset, -offset), press));
            paint(*editor);
        },
        [&]
        {
            // A t from 0 to 0.39 moves the curve by up to about 73 pixels, so the paths are
            // rebuilt from new points at each step.
            plainEditor.Step(static_cast<float>(step++ % 40) / 100.0f);
            paint(plainEditor);
        });
    editor->mouseUp(Event(*editor, press, press));

    // The envelope, editor and point taken from the view must not be used from here on; the folder
    // goes last.
    root.reset();
    builder.reset();
    folder.deleteRecursively();
    const double envelopeRatio = envelopeTime / envelopeBaseline;
    const double editorRatio = editorTime / editorBaseline;
    std::cout << "envelope_bench: ADSR drag and paint " << envelopeTime << " us, plain " << envelopeBaseline
              << " us, ratio " << envelopeRatio << "; editor drag and paint " << editorTime << " us, plain "
              << editorBaseline << " us, ratio " << editorRatio << " (goal <= 1.3 each)\n";
    // Both ratios have to meet the goal; a good one does not make up for the other.
    return nrv::bench::GoalMet(envelopeRatio <= 1.3 && editorRatio <= 1.3) ? 0 : 1;
}
