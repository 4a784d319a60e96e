// Painting a velocity editor of 16 pins with 128 live markers into a 600 × 300 image beside a plain
// component with 16 plain children drawing the same glowing polyline, gradient fill and 128 lines.
// Prints the ratio; the goal is at most 1.3.
// Then one drag step of the sampled-curve editor's straight tool over 1024 samples (the tool, the
// paths and a paint into a 1024 × 256 image) beside a plain component that builds a path through
// the same 1024 points and strokes it with the look's glow. Goal: at most 1.5.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/extended/CurveEditor.h"
#include "uilibrary/widgets/extended/VelocityCurveEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
constexpr int kPins = 16;
constexpr int kWidth = 600;
constexpr int kHeight = 300;
const juce::Colour kColour = juce::Colours::orange;

// Spreads the pins evenly from 0 to 1: pin 0 is at 0, pin 5 at 5 / 15 = 0.333 and pin 15 at 1. The
// cast keeps this from being an integer division.
float PinX(int k)
{
    return static_cast<float>(k) / (kPins - 1);
}
// The square gives a bent curve through different heights: pin 5 lies at about 0.111.
float PinY(int k)
{
    const float x = PinX(k);
    return x * x;
}

// Builds the view with the parameter numbers that main registers: pin k uses 2k and 2k + 1, so pin
// 3 has 6 and 7, and the markers use 100 to 227, which is 128 parameters. A change to the
// numbering has to be made in both places.
std::string Description()
{
    std::string pins;
    for (int k = 0; k < kPins; ++k)
        pins += "<xyparameterpin title=\"Pin" + std::to_string(k) +
                R"(" x="0" y="0" w="10" h="10"><multiple_params param=")" + std::to_string(2 * k) +
                R"("/><multiple_params param=")" + std::to_string(2 * k + 1) + R"("/></xyparameterpin>)";
    return R"(<rootnode><constants><string name="PARAM_IDX" value=""/></constants>
        <components x="0" y="0" w="600" h="300"><velocitycurveeditor title="Vel" x="0" y="0" w="600" h="300"
        fg-color="ffffa500" multi-param="PARAM_IDX" param-idx-min="100" param-idx-max="227">)" +
           pins + "</velocitycurveeditor></components></rootnode>";
}

// The same picture from precomputed geometry.
class PlainCurve : public juce::Component
{
public:
    // Copies the paths, pin bounds and marker states once, so the editor must be laid out and its
    // markers set before this runs. Later changes in the editor do not reach this component.
    explicit PlainCurve(const VelocityCurveEditor& editor)
    {
        for (int k = 0; k < kPins; ++k)
        {
            auto child = std::make_unique<juce::Component>();
            child->setBounds(editor.GetChildAt(k)->getBounds());
            addAndMakeVisible(*child);
            mChildren.push_back(std::move(child));
        }
        mCurve = editor.GetCurvePath();
        mFill = editor.GetFillPath();
        const float half = 5.0f;
        for (int i = 0; i < 128; ++i)
        {
            // Leaves 5 pixels at each side, half a pin's width: a velocity of 0.5 gives 590 * 0.5
            // + 5 = 300.
            const int x = static_cast<int>((kWidth - 10) * editor.GetMarkerVelocity(i) + 5);
            int j = 0;
            // Moves on until the marker lies left of the next pin's centre. It stops at segment 14
            // at the latest, so pin j + 1 is at most the last one, 15.
            while (j < kPins - 2 && !(static_cast<float>(x) < static_cast<float>(mChildren[j + 1]->getX()) + half))
                ++j;
            const juce::Rectangle<int> a = mChildren[j]->getBounds();
            const juce::Rectangle<int> b = mChildren[j + 1]->getBounds();
            const float ax = a.getX() + half, bx = b.getX() + half, ay = a.getY() + half, by = b.getY() + half;
            // The line's top is the point on the straight segment between the two pin centres.
            // This divides by their distance, so neighbouring pins must not share an x; main
            // places them evenly.
            mLines.push_back({x, ay + (by - ay) * (x - ax) / (bx - ax), editor.GetMarkerLife(i)});
        }
        setSize(kWidth, kHeight);
    }

    void paint(juce::Graphics& g) override
    {
        // Only drawing happens here, since all geometry was worked out in the constructor. The
        // fill fades from half opacity at the top to nothing at the bottom edge, and the lines
        // come last so that they lie over it.
        ALookAndFeel::GetInstance()->DrawGlowPath(g, mCurve, 3.0f, 30.0f, kColour);
        g.setGradientFill(juce::ColourGradient(kColour.withMultipliedAlpha(0.5f), 0.0f, 0.0f,
                                               kColour.withMultipliedAlpha(0.0f), 0.0f, kHeight, false));
        g.fillPath(mFill);
        for (const Line& line : mLines)
        {
            // Each unit of life adds 0.05 opacity: a life of 10 is half transparent, and 20 is
            // opaque.
            g.setColour(juce::Colour::fromRGB(211, 211, 211).withAlpha(line.life * 0.05f));
            g.drawVerticalLine(line.x, line.y, kHeight);
        }
    }

private:
    struct Line
    {
        int x;
        float y;
        int life;
    };
    std::vector<std::unique_ptr<juce::Component>> mChildren;
    juce::Path mCurve;
    juce::Path mFill;
    std::vector<Line> mLines;
};
constexpr int kSampledCount = 1024;
constexpr int kSampledWidth = 1024;
constexpr int kSampledHeight = 256;

// Makes a left-button event without a real mouse, so the editor's handlers can be called directly.
// The given point serves as both the current and the pressed position, and the component as both
// receiver and origin.
juce::MouseEvent SampledEvent(juce::Component& component, juce::Point<float> at)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                            juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, now, at, now, 1, false);
}

// A path through the curve's points, built and glowed on every paint.
class PlainSampledCurve : public juce::Component
{
public:
    explicit PlainSampledCurve(const std::vector<float>& samples)
        : mSamples(samples)
    {
        setSize(kSampledWidth, kSampledHeight);
    }

    void paint(juce::Graphics& g) override
    {
        juce::Path path;
        const float scale = static_cast<float>(kSampledWidth) / kSampledCount;
        // Maps a sample of 1 to the top edge, 0 to the middle at 128 and -1 to the bottom at 256.
        path.startNewSubPath(0.0f, (1.0f - mSamples[0]) * kSampledHeight * 0.5f);
        for (int i = 0; i < kSampledCount; ++i)
            path.lineTo(i * scale, (1.0f - mSamples[static_cast<std::size_t>(i)]) * kSampledHeight * 0.5f);
        ALookAndFeel::GetInstance()->DrawGlowPath(g, path, 3.0f, 50.0f, kColour);
    }

private:
    // A reference, not a copy: the vector must outlive this component, and changes made to it show
    // in the next paint.
    const std::vector<float>& mSamples;
};

// The ratio of one editor drag step to the plain build-and-glow; -1 when the view does not build.
double SampledCurveRatio(const juce::File& folder)
{
    folder.getChildFile("sampled_params.xml")
        .replaceWithText(R"(<rootnode><param name="Samples" paramid="0"/></rootnode>)");
    BasicParametersDescriptors* registry = BasicParametersDescriptors::GetInstance();
    registry->LoadFile(folder.getChildFile("sampled_params.xml").getFullPathName().toStdString());
    std::vector<float> samples(kSampledCount);
    // The angle runs to about 20.5, a little over three full waves, and the values stay between -1
    // and 1, the range the plain component draws.
    for (int i = 0; i < kSampledCount; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(i * 0.02));
    // The size is given in bytes: 1024 floats of 4 bytes are 4096.
    registry->SetData(0, samples.data(), samples.size() * sizeof(float), false);
    folder.getChildFile("sampled_view.xml").replaceWithText(R"(<rootnode><components x="0" y="0" w="1024" h="256">
            <curve-editor title="Sampled" x="0" y="0" w="1024" h="256" color="ffffa500">
            <multiple_params param="0" title="Curve"/></curve-editor></components></rootnode>)");
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(kSampledWidth, kSampledHeight);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    const bool built = builder->BuildUI(folder.getChildFile("sampled_view.xml").getFullPathName().toStdString(), "");
    auto* editor = dynamic_cast<CurveEditor*>(builder->FindComponent("Sampled"));
    if (!built || editor == nullptr)
        return -1.0;
    // The samples were stored before the editor existed, so it is told of parameter 0 directly.
    editor->OnParameterChanged(0);
    editor->SetTool(CurveEditor::kStraight);
    // The tool is chosen before the button goes down, and this press starts the stroke at (100,
    // 200). No release is sent, so all later drags belong to the same stroke.
    editor->mouseDown(SampledEvent(*editor, {100.0f, 200.0f}));
    PlainSampledCurve plain(editor->GetSamples());

    juce::Image image(juce::Image::ARGB, kSampledWidth, kSampledHeight, true);
    float x = 600.0f;
    const auto step = [&]
    {
        for (int i = 0; i < 10; ++i)
        {
            // Each drag ends at a new x. It moves in steps of 7 from 600 until it passes 900, at
            // 901, and then starts over at 600. The value carries on from one round to the next
            // because the lambda captures it by reference.
            x = x > 900.0f ? 600.0f : x + 7.0f;
            editor->mouseDrag(SampledEvent(*editor, {x, 40.0f}));
            juce::Graphics g(image);
            // Painting straight into the image needs no window and no message loop, so the cost of
            // the paint falls inside the measured step.
            editor->paintEntireComponent(g, false);
        }
    };
    // The same number of paints, each of which builds its path anew. There is no tool to run here,
    // so the ratio also contains the editor's work on the drag.
    const auto baseline = [&]
    {
        for (int i = 0; i < 10; ++i)
        {
            juce::Graphics g(image);
            plain.paintEntireComponent(g, false);
        }
    };
    // The image is cleared as the preparation, so translucent glow from earlier paints does not
    // pile up and the clearing is kept apart from the two measured bodies.
    const auto [ours, theirs] = nrv::bench::BestOfAlternating<std::milli>(
        15, [&image] { image.clear(image.getBounds()); }, step, baseline);
    root.reset();
    builder.reset();
    std::cout << "curve_editor_bench: 10 drag steps of the sampled-curve editor " << ours << " ms, plain path and glow "
              << theirs << " ms, ratio " << ours / theirs << " (goal <= 1.5)\n";
    // A ratio of two times is not negative, so the caller can tell it from the -1 returned above.
    return ours / theirs;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("curve_editor_bench");
    const juce::File folder = juce::File::createTempFile("curve_editor_bench");
    nrv::bench::CopyLookFont(folder);
    // The element names in both descriptions must be known before a builder reads them.
    RegisterAllElements();

    std::string parameters = "<rootnode>";
    for (int id = 0; id < 2 * kPins; ++id)
        parameters += "<param name=\"P" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    for (int id = 100; id < 228; ++id)
        parameters += "<param name=\"V" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    folder.getChildFile("params.xml").replaceWithText(parameters + "</rootnode>");
    BasicParametersDescriptors* registry = BasicParametersDescriptors::GetInstance();
    registry->LoadFile(folder.getChildFile("params.xml").getFullPathName().toStdString());
    // The pin positions are stored before the view is built, so the parameters already hold the
    // curve when the pins are bound to them.
    for (int k = 0; k < kPins; ++k)
    {
        registry->SetValue(2 * k, PinX(k), false);
        registry->SetValue(2 * k + 1, PinY(k), false);
    }
    folder.getChildFile("view.xml").replaceWithText(Description());

    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(kWidth, kHeight);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    const bool built = builder->BuildUI(folder.getChildFile("view.xml").getFullPathName().toStdString(), "");
    auto* editor = dynamic_cast<VelocityCurveEditor*>(builder->FindComponent("Vel"));
    if (!built || editor == nullptr)
    {
        std::cout << "curve_editor_bench: the view did not build\n";
        return 1;
    }
    // Every slot alive; no message loop runs, so the markers do not fade.
    for (int i = 0; i < 128; ++i)
        registry->SetValue(100 + i, static_cast<float>(i + 1) / 128.0f, true);
    // Checks that there is something to measure. The values set above run from 1/128 to 1, one for
    // each marker; if some markers were dead or the curve empty, the editor would have less to
    // draw than intended and the ratio would mean little.
    int alive = 0;
    for (int i = 0; i < 128; ++i)
        alive += editor->GetMarkerLife(i) > 0 ? 1 : 0;
    if (alive != 128 || editor->GetCurvePath().isEmpty())
    {
        std::cout << "curve_editor_bench: " << alive << " markers alive, curve empty "
                  << editor->GetCurvePath().isEmpty() << "\n";
        return 1;
    }
    // Made only now because it copies the markers' lives and positions, which have just been set.
    PlainCurve plain(*editor);

    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    // Returns a job that paints the given component 20 times. It holds references to the image and
    // the component, so both must live until the timing is over. Editor and plain component go
    // through the same code and differ only in what they draw.
    const auto paint = [&image](juce::Component& component)
    {
        return [&image, &component]
        {
            for (int i = 0; i < 20; ++i)
            {
                juce::Graphics g(image);
                component.paintEntireComponent(g, false);
            }
        };
    };
    const auto [ours, baseline] = nrv::bench::BestOfAlternating<std::milli>(
        15, [&image] { image.clear(image.getBounds()); }, paint(*editor), paint(plain));
    // The velocity view is taken down before the sampled-curve part starts, because that part uses
    // the same parameter registry and also parameter 0.
    root.reset();
    builder.reset();

    const double ratio = ours / baseline;
    std::cout << "curve_editor_bench: 20 paints of the velocity editor " << ours << " ms, plain component " << baseline
              << " ms, ratio " << ratio << " (goal <= 1.3)\n";
    // Needs the folder for its own two description files, so the folder is deleted only
    // afterwards.
    const double sampled = SampledCurveRatio(folder);
    folder.deleteRecursively();
    if (sampled < 0.0)
        std::cout << "curve_editor_bench: the sampled-curve view did not build\n";
    // A view that did not build fails the run before the goals are looked at; otherwise -1 would
    // pass as a ratio below 1.5.
    return sampled >= 0.0 && nrv::bench::GoalMet(ratio <= 1.3 && sampled <= 1.5) ? 0 : 1;
}
