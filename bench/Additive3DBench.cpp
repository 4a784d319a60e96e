// The additive editors with a display: one OpenGL render of the three-dimensional wave display
// with 51 slices (50 strips), beside a plain immediate-mode loop drawing the same 50 quad strips
// with the same state in the same context; and the time-slice line's RebuildPoints with 51
// slices, beside a plain component adding 101 child components at the same positions.
// Interleaved rounds, the best of each side; prints both ratios (goals: at most 1.2 and 1.5).
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "testing/support/HeadlessApplication.h"
#include "testing/support/KeepGraphicsDriverLoaded.h"
#include "uilibrary/declarative/IParameterControllerGenerator.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/additive/ThreeDWaveDisplay.h"
#include "uilibrary/widgets/additive/TimeSliceLine.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
const int kRounds = nrv::bench::Scaled(51);
constexpr int kWidth = 800;
constexpr int kHeight = 400;

// Hands the widgets a BasicParameterController for each id they ask for and ignores the component
// argument. In main it is declared before the root component, so it is destroyed after it.
class Generator : public DeclarativeUI::IParameterControllerGenerator
{
public:
    IParameterController* CreateParameterController(int parameterId, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled* view) override
    {
        return new BasicParameterController(parameterId, view);
    }
};

// The surface in the plainest immediate-mode form: same clear, projection, light and material.
void PlainStrips(const WaveScene::State& state)
{
    using namespace juce::gl;
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    // The camera matrix goes onto the projection stack and the model-view matrix stays the
    // identity, so the vertices below can be given directly in the surface's own coordinates.
    const std::array<double, 16> lookAt = WaveScene::LookAt(state);
    glLoadMatrixd(lookAt.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat light[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // OpenGL transforms a light's position by the model-view matrix current at this call, so the
    // identity has to be loaded first.
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    const GLfloat diffuse[4] = {0.0f, 1.0f, 0.0f, 0.5f};
    const GLfloat ambient[4] = {0.0f, 0.0f, 0.9f, 1.0f};
    const GLfloat specular[4] = {0.0f, 0.0f, 0.5f, 0.5f};
    // n strips need n + 1 rows: with lastRow at 50 the loop reads rows 0 to 50. With 0 it draws
    // nothing, and the divisions by n are never reached.
    const int n = state.lastRow;
    for (int j = 0; j < n; ++j)
    {
        // The material is set again for each strip, outside glBegin and glEnd, so these state
        // calls count in the baseline's time.
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 120.0f);
        glBegin(GL_QUAD_STRIP);
        for (int k = 0; k < WaveScene::kValueCount; ++k)
        {
            // Dividing by the count less one makes x run from exactly 0 to exactly 1.
            const float x = static_cast<float>(k) / (WaveScene::kValueCount - 1);
            // Each step emits a vertex of row j + 1 and then one of row j; this alternation is
            // what a quad strip needs. With n = 50, strip 0 covers depths 0 to 0.02 and strip 49
            // covers 0.98 to 1, so neighbouring strips share a row and leave no gap.
            glVertex3f(x, state.rows[static_cast<std::size_t>(j + 1)][static_cast<std::size_t>(k)],
                       static_cast<float>(j + 1) / static_cast<float>(n));
            glVertex3f(x, state.rows[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)],
                       static_cast<float>(j) / static_cast<float>(n));
        }
        glEnd();
    }
}
} // namespace

int main()
{
    // Set before the GUI starts, so that code creating the application through this hook gets the
    // headless one.
    juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
    juce::ScopedJuceInitialiser_GUI gui;
    nrv::bench::ScopedDataRoot dataRoot("additive3d_bench");
    const juce::File parameters = juce::File::createTempFile("additive3d_bench.xml");
    std::string lists = "<rootnode><item_list name=\"partials\">";
    // Thirteen entries, 0 to 12, while the slice list below has 51, 0 to 50. The partial's value
    // set further down depends on this count.
    for (int n = 0; n <= 12; ++n)
        lists += "<item text=\"" + std::to_string(n) + "\"/>";
    lists += "</item_list><item_list name=\"slices\">";
    for (int n = 0; n < 51; ++n)
        lists += "<item text=\"" + std::to_string(n) + "\"/>";
    // The id ranges must agree with the id lists given to the two widgets below. The 612 blocks
    // are 12 times 51, of which the loop below fills the first 51, and 448 bytes hold 112 floats.
    parameters.replaceWithText(lists + R"(</item_list>
        <param name="Partial" paramid="1000"><item_list name="partials"/></param>
        <param name="Slice" paramid="1001"><item_list name="slices"/></param>
        <param name="InUse" from_paramid="1100" nb_paramid="51"/>
        <param name="Delay" from_paramid="1200" nb_paramid="51" mapping-min="0" mapping-max="1000"/>
        <param name="Transition" from_paramid="1300" nb_paramid="51" mapping-min="0" mapping-max="1000"/>
        <param name="Play" from_paramid="1400" nb_paramid="36"/>
        <param name="Camera" from_paramid="1500" nb_paramid="6"/>
        <param name="PlayState" paramid="1510" datasize="288"/>
        <param name="Block" from_paramid="2000" nb_paramid="612" datasize="448"/></rootnode>)");
    BasicParametersDescriptors* registry = BasicParametersDescriptors::GetInstance();
    registry->LoadFile(parameters.getFullPathName().toStdString());
    parameters.deleteFile();

    // Thirteen entries make twelve steps, so 1/12 is one step above the lowest entry.
    registry->SetValue(1000, 1.0f / 12.0f, false);
    // Written to ids 1500 to 1505, the first six ids the display is given, in the same order.
    const float camera[6] = {0.75f, 0.6f, 0.75f, 0.75f, 0.6f, 1.0f};
    for (int i = 0; i < 6; ++i)
        registry->SetValue(1500 + i, camera[i], false);
    for (int s = 0; s < 51; ++s)
    {
        // Every one of the 51 slices is switched on, which is what gives the 50 strips between
        // them.
        registry->SetValue(1100 + s, 1.0f, false);
        registry->SetValue(1300 + s, 0.0005f, false);
        std::vector<float> block(112, 0.0f);
        block[0] = 1.0f;
        // Fills floats 16 to 39 with tenths from 0 to 0.9 that differ from slice to slice, so the
        // surface is not flat. For s = 0, k = 1 the value is 0.3; for s = 1, k = 0 it is 0.7.
        for (int k = 0; k < 24; ++k)
            block[static_cast<std::size_t>(16 + k)] = static_cast<float>((s * 7 + k * 3) % 10) / 10.0f;
        registry->SetData(2000 + s, block.data(), 448, false);
    }

    nrv::testsupport::KeepGraphicsDriverLoaded();
    Generator generator;
    DeclarativeUI::SmartComponent root("Root");
    root.setSize(kWidth, kHeight);
    root.setOpaque(true);
    // JUCE creates an attached OpenGL context only for a component showing in a native window, so
    // the root goes onto the desktop and is made visible before the display is added.
    root.addToDesktop(0);
    root.setVisible(true);
    auto* display =
        new ThreeDWaveDisplay("Display", &generator, {1500, 1501, 1502, 1503, 1504, 1505, 1000, 1510, 2000});
    root.addAndMakeVisible(display);
    root.AddChildComponent(display);
    display->setBounds(0, 0, kWidth, kHeight);
    display->UpdateAfterChildrenLoading();
    display->InitAfterAllGUILoaded(&root);
    juce::OpenGLContext* context = display->GetOpenGLContext();
    // Without a context there is nothing to measure, so the run ends as failed before any ratio is
    // printed.
    if (context == nullptr || !display->UsesOpenGL())
    {
        std::cout << "additive3d_bench: no OpenGL context\n";
        return 1;
    }
    // A copy taken once, so the plain loop draws the surface the display holds after its setup.
    const WaveScene::State state = display->GetState();

    const auto onGL = [&](auto&& draw)
    {
        // The final true makes the call wait until the lambda has run. The captured references
        // therefore stay valid, and the timing covers the drawing as well as its scheduling.
        context->executeOnGLThread(
            [&](juce::OpenGLContext& c)
            {
                // Both sides draw into a fresh offscreen buffer of the same size, so they share
                // the cost of creating it and the window's own buffer is left out.
                juce::OpenGLFrameBuffer target;
                target.initialise(c, kWidth, kHeight);
                target.makeCurrentRenderingTarget();
                juce::gl::glViewport(0, 0, kWidth, kHeight);
                draw();
                // OpenGL only queues commands; waiting here puts the time to execute them into the
                // measurement.
                juce::gl::glFinish();
                target.releaseAsRenderingTarget();
            },
            true);
    };
    const auto [renderTime, renderBaseline] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, [] {}, [&] { onGL([&] { display->RenderOpenGL(); }); }, [&] { onGL([&] { PlainStrips(state); }); });

    // The 36 play parameters are passed as three first ids, 1400, 1412 and 1424, twelve apart.
    auto* line = new TimeSliceLine("Line", &generator, {1000, 1001, 1100, 1200, 1300, 2000, 1400, 1412, 1424}, 4000);
    root.addAndMakeVisible(line);
    root.AddChildComponent(line);
    line->setBounds(0, 0, kWidth, 100);
    line->UpdateAfterChildrenLoading();
    std::vector<int> xs;
    // The baseline takes its positions from the laid-out line, so this must follow setBounds and
    // UpdateAfterChildrenLoading.
    for (int i = 0; i < line->GetPointCount(); ++i)
        xs.push_back(line->GetPoint(i)->GetCentreX());
    juce::Component plain;
    plain.setBounds(0, 0, kWidth, 100);
    std::vector<std::unique_ptr<juce::Component>> children;
    const auto [rebuildTime, rebuildBaseline] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, [] {}, [&] { line->RebuildPoints(); },
        [&]
        {
            // A JUCE component removes itself from its parent when destroyed, so this also empties
            // plain. Every round thus starts from no children and pays for the teardown.
            children.clear();
            // 51 positions give 101 children, one per slice and one more for each slice but the
            // last. Indexes 0 and 1 both use xs[0], and index 100 uses xs[50].
            for (std::size_t i = 0; i < 2 * xs.size() - 1; ++i)
            {
                auto child = std::make_unique<juce::Component>();
                // A 60 by 60 box centred on the slice's x and on the middle of the 100-pixel
                // height.
                child->setBounds(xs[i / 2] - 30, 20, 60, 60);
                plain.addAndMakeVisible(child.get());
                children.push_back(std::move(child));
            }
        });

    const double renderRatio = renderTime / renderBaseline;
    const double rebuildRatio = rebuildTime / rebuildBaseline;
    std::cout << "additive3d_bench one render of " << state.lastRow << " strips at " << kWidth << " x " << kHeight
              << ": display " << renderTime << " us, plain loop " << renderBaseline << " us, ratio " << renderRatio
              << " (goal <= 1.2)\n";
    std::cout << "additive3d_bench RebuildPoints of " << line->GetPointCount() << " slices: line " << rebuildTime
              << " us, plain component " << rebuildBaseline << " us, ratio " << rebuildRatio << " (goal <= 1.5)\n";
    return nrv::bench::GoalMet(renderRatio <= 1.2 && rebuildRatio <= 1.5) ? 0 : 1;
}
