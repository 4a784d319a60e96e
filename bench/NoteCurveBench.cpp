// A note curve editor of 12 bent points at 1500 × 300 through one point-move step (placing,
// publishing and sampling) and a paint, beside a plain JUCE component that computes the same 128
// samples and draws the same glowing path and soft-step pixels. Prints the ratio; the goal is at
// most 1.5.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/extended/NoteCurveEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Builds a note curve editor from a generated parameter file and view, adds points, bends its
// segments, and copies the resulting centres and bends into a PlainCurve. Each timed call then
// moves point 5 to another height and paints the whole component into one shared image. The copy
// has to follow the editing, since from then on the two curves are changed separately. The
// temporary folder is removed after timing, and the exit code follows the ratio.
constexpr int kWidth = 1500;
constexpr int kHeight = 300;
const int kRounds = nrv::bench::Scaled(201);
constexpr int kPoints = 12;

double CurveY(double y0, double y1, double t, double bend)
{
    // With no bend the formula below would divide zero by zero, so the straight line is its own
    // case.
    if (bend == 0.0)
        return y0 + (y1 - y0) * t;
    return y0 + (y1 - y0) * (std::exp(bend * t) - 1.0) / (std::exp(bend) - 1.0);
}

// The curve by hand: samples at the 128 notes, the soft steps and the glowing path.
struct PlainCurve : juce::Component
{
    // Centres must be in rising x with no two neighbours at the same x, because the drawing
    // divides by their distance. There is one bend per segment, so one fewer than the centres.
    std::vector<juce::Point<int>> centres;
    std::vector<float> bends;
    std::vector<float> samples = std::vector<float>(128);

    // Moves the sixth centre, so at least six are needed, and recomputes the samples of the whole
    // curve rather than just the two segments touched.
    void Step(int y)
    {
        centres[5].y = y;
        for (int n = 0; n < 128; ++n)
        {
            // Note 0 falls on x 0, note 64 on 755 (755.9 cut down) and note 127 on 1500.
            const int x = static_cast<int>(n / 127.0 * kWidth);
            std::size_t i = 0;
            // Stops at the last centre that is not to the right of x, which is the start of the
            // segment holding the note.
            while (i + 1 < centres.size() && centres[i + 1].x <= x)
                ++i;
            // At or past the last centre there is no segment to bend, so the value stays at that
            // centre's height.
            double value = centres[i].y;
            if (i + 1 < centres.size())
                value = CurveY(centres[i].y, centres[i + 1].y,
                               static_cast<double>(x - centres[i].x) / (centres[i + 1].x - centres[i].x), bends[i]);
            // Pixels count downwards and samples upwards, so y 75 of 300 becomes 0.75.
            samples[static_cast<std::size_t>(n)] = static_cast<float>(1.0 - value / kHeight);
        }
    }

    // Paints the piece of curve from (x, y0) to (x + 1, y1) pixel by pixel, each with an opacity
    // that falls with its distance from the line.
    void SoftStep(juce::Graphics& g, juce::Colour colour, int x, float y0, float y1) const
    {
        const double m = static_cast<double>(y1) - y0;
        // This is the direction across the line. Its sine and cosine spread the 0.7 pixel
        // half-width over both axes to find which pixels to visit.
        const double angle = std::atan(m) + juce::MathConstants<double>::halfPi;
        const double wideX = std::abs(0.7 * std::sin(angle));
        const double wideY = std::abs(0.7 * std::cos(angle));
        const int left = static_cast<int>(std::floor(x - wideX));
        const int right = static_cast<int>(std::ceil(x + 1 + wideX));
        // With y0 = 100 and y1 = 101 the spread is about 0.49 each way, so rows 99 to 101 are
        // visited, and likewise three columns from x - 1.
        const int top = static_cast<int>(std::floor(std::min(y0, y1) - wideY));
        const int bottom = static_cast<int>(std::ceil(std::max(y0, y1) + wideY));
        // Dividing by this turns the vertical gap to the line into the perpendicular distance.
        const double norm = std::sqrt(m * m + 1.0);
        for (int py = top; py < bottom; ++py)
            for (int px = left; px < right; ++px)
            {
                // The distance is counted in units of 0.7 pixel and clamped, so opacity is 1 up to
                // 0.3 and 0 from 2.4. Halfway, at 1.35, it is 0.5, which squared gives an alpha of
                // 0.25.
                const double d = std::clamp(std::abs(m * (px + 0.5 - x) - (py + 0.5 - y0)) / norm / 0.7, 0.3, 2.4);
                const double opacity = (2.4 - d) / 2.1;
                g.setColour(colour.withMultipliedAlpha(static_cast<float>(opacity * opacity)));
                g.fillRect(px, py, 1, 1);
            }
    }

    void paint(juce::Graphics& g) override
    {
        const juce::Colour colour = juce::Colours::lime;
        juce::Path path;
        path.startNewSubPath(centres.front().toFloat());
        for (std::size_t i = 0; i + 1 < centres.size(); ++i)
        {
            const juce::Point<int> a = centres[i];
            const juce::Point<int> b = centres[i + 1];
            // Each segment starts level at its own first centre, and the loop includes b.x, so the
            // column of an inner centre is drawn by both its segments.
            float previous = static_cast<float>(a.y);
            for (int x = a.x; x <= b.x; ++x)
            {
                const float y =
                    static_cast<float>(CurveY(a.y, b.y, static_cast<double>(x - a.x) / (b.x - a.x), bends[i]));
                SoftStep(g, colour, x, previous, y);
                path.lineTo(static_cast<float>(x + 1), y);
                previous = y;
            }
        }
        // At this height the two sizes come to 3 and 21 pixels.
        ALookAndFeel::GetInstance()->DrawGlowPath(g, path, 0.01f * kHeight, 0.07f * kHeight, colour);
    }
};

std::string Parameters()
{
    std::string text = "<rootnode>";
    for (int id = 100; id < 230; ++id)
        text += "<param name=\"N" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    return text + "</rootnode>";
}

std::string View()
{
    std::string text = R"(<rootnode><components x="0" y="0" w="1500" h="300">)"
                       R"(<notecurveeditor title="Curve" x="0" y="0" w="1500" h="300" bg-color="ff00ff00">)";
    // These ids have to match those written by Parameters(), 100 to 229.
    for (int id = 100; id < 230; ++id)
        text += "<multiple_params param=\"" + std::to_string(id) + "\"/>";
    return text + "</notecurveeditor></components></rootnode>";
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("note_curve_bench");
    const juce::File folder = juce::File::createTempFile("note_curve_bench");
    // createTempFile only picks an unused name. Creating the fonts folder also creates its parent,
    // which the later files are written into.
    folder.getChildFile("fonts").createDirectory();
    juce::File("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
        .copyFileTo(folder.getChildFile("fonts/DejaVuSans.ttf"));
    RegisterAllElements();
    folder.getChildFile("params.xml").replaceWithText(Parameters());
    BasicParametersDescriptors::GetInstance()->LoadFile(
        folder.getChildFile("params.xml").getFullPathName().toStdString());
    folder.getChildFile("view.xml").replaceWithText(View());

    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(kWidth, kHeight);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    if (!builder->BuildUI(folder.getChildFile("view.xml").getFullPathName().toStdString(), ""))
    {
        std::cout << "note_curve_bench: the view did not build\n";
        return 1;
    }
    auto* editor = dynamic_cast<NoteCurveEditor*>(builder->FindComponent("Curve"));

    // Twelve points, every segment bent one way or the other.
    for (int i = 1; i < kPoints - 1; ++i)
        editor->AddPoint(static_cast<float>(i) / (kPoints - 1), i % 2 == 0 ? 0.25f : 0.75f, true, 0.0f);
    for (int i = 0; i < editor->GetSegmentCount(); ++i)
    {
        // Even segments get 3 and odd ones -2, and each is placed again after its bend is set.
        editor->GetSegment(i).SetBend(i % 2 == 0 ? 3.0f : -2.0f);
        editor->PlaceSegment(i);
    }
    PlainCurve plain;
    plain.setSize(kWidth, kHeight);
    for (int i = 0; i < editor->GetPointCount(); ++i)
        plain.centres.push_back(editor->GetPointCentre(i));
    for (int i = 0; i < editor->GetSegmentCount(); ++i)
        plain.bends.push_back(editor->GetSegment(i).GetBend());

    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    const auto clear = [&] { image.clear(image.getBounds()); };
    const auto paint = [&](juce::Component& component)
    {
        juce::Graphics g(image);
        component.paintEntireComponent(g, true);
    };
    // MovePoint is given positions based on the point's top-left corner, while the plain curve
    // works with centres, so each side has its own starting height.
    const juce::Point<int> start = editor->GetPoint(5).getPosition();
    const int centreY = plain.centres[5].y;
    int step = 0;
    const auto [time, baseline] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, clear,
        [&]
        {
            // The offset climbs from -60 to 57 in steps of 3 and then starts over. Both sides
            // advance the same counter.
            editor->MovePoint(5, start.x, start.y + (step++ % 40) * 3 - 60);
            paint(*editor);
        },
        [&]
        {
            plain.Step(centreY + (step++ % 40) * 3 - 60);
            paint(plain);
        });

    root.reset();
    builder.reset();
    folder.deleteRecursively();
    const double ratio = time / baseline;
    std::cout << "note_curve_bench: move and paint " << time << " us, plain " << baseline << " us, ratio " << ratio
              << " (goal <= 1.5)\n";
    return nrv::bench::GoalMet(ratio <= 1.5) ? 0 : 1;
}
