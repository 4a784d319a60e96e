// One idle timer tick of a patch panel with 16 patched inputs (16 showing cables and the carried
// one) beside the same 17 rope updates and shape refreshes in a plain loop, the ropes' drawings
// shown alike in a plain window, both on the same injected 25 ms clock steps. Prints the ratio; the goal is at
// most 1.2. Needs a display: only cables that show advance.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "platform/Process.h"
#include "testing/support/HeadlessApplication.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/additive/CableRope.h"
#include "uilibrary/widgets/extended/cables/CableManager.h"
#include "uilibrary/widgets/extended/cables/CablePointer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using DeclarativeUI::SmartComponent;

namespace
{
// Builds a real CableManager from generated XML, then times direct calls of its timer callback
// against a hand-written loop over separate CableRope objects. The plain ropes copy their ends and
// settings from the built panel, so the view must exist before they do. Clock and pointer are
// replaced by functions of this program, which makes each tick depend only on gClock and a fixed
// pointer position. Both sides are put back to their starting state by one shared function and
// then run the same number of steps.
constexpr int kInputs = 16;
constexpr int kTicks = 200;
const int kRounds = nrv::bench::Scaled(31);
// The clock counts 10000 units per millisecond, so this is 1,000,000 ms and the 200 ticks of a run
// cover 5000 ms.
constexpr std::int64_t kStart = 10000LL * 1000000;
constexpr std::int64_t kStep = 10000LL * 25;

// Kept at namespace scope because Clock is handed over as a plain function and has no other way to
// reach it.
std::int64_t gClock = kStart;
std::int64_t Clock()
{
    return gClock;
}

// A constant position far outside the 800 x 700 panel keeps the real mouse from influencing the
// ticks.
CablePointerState Pointer()
{
    return {false, {-500.0f, -500.0f}};
}

// Values "none", then O1 … O16; the panel's inputs take ids 0 … 15.
std::string ParameterFile()
{
    // The item order matters: "none" is item 0, which the view names as none-index, and output j's
    // out-target repeats the text of item j.
    std::string items = "<item text=\"none\"/>";
    for (int o = 1; o <= kInputs; ++o)
        items += "<item text=\"O" + std::to_string(o) + "\"/>";
    std::string text = "<rootnode>";
    for (int id = 0; id < kInputs; ++id)
        text +=
            "<param name=\"P" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\">" + items + "</param>";
    return text + "</rootnode>";
}

// Inputs down the left, outputs down the right; output 17 takes the none value.
std::string Description()
{
    // Rows are 36 apart, so the 17th output ends at 612 + 30 = 642 and still fits the height of
    // 700.
    std::string text = R"(<rootnode><components x="0" y="0" w="800" h="700">)"
                       R"(<cablemanager title="Patch" x="0" y="0" w="800" h="700" nb-inputs="16" nb-outputs="17" )"
                       R"(none-index="0">)";
    for (int id = 0; id < kInputs; ++id)
        text += "<multiple_params param=\"" + std::to_string(id) + "\"/>";
    for (int i = 1; i <= kInputs; ++i)
        text += "<cableinput title=\"Patch In " + std::to_string(i) + "\" x=\"20\" y=\"" + std::to_string(36 * i) +
                "\" w=\"30\" h=\"30\" param=\"" + std::to_string(i - 1) + "\"/>";
    for (int j = 1; j <= kInputs + 1; ++j)
        text += "<cableoutput title=\"Patch Out " + std::to_string(j) + "\" x=\"700\" y=\"" + std::to_string(36 * j) +
                "\" w=\"30\" h=\"30\" out-target=\"" + (j <= kInputs ? "O" + std::to_string(j) : "none") +
                "\" cable-color=\"ffff8000\"/>";
    return text + "</cablemanager></components></rootnode>";
}

// The two ends every cable of the panel has.
struct Ends
{
    double x1, y1, x2, y2;
};
} // namespace

int main()
{
    // JUCE takes the process for a standalone application when this pointer is set, so it is set
    // before the GUI starts.
    juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
    // Declared before all the components so that it is destroyed after them.
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("cable_manager_bench");
    const juce::File folder = juce::File::createTempFile("cable_manager_bench");
    folder.getChildFile("fonts").createDirectory();
    juce::File("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
        .copyFileTo(folder.getChildFile("fonts/DejaVuSans.ttf"));
    // The element types must be known before BuildUI meets their tags in the view.
    RegisterAllElements();
    // Both sources go in before the view is built, so the panel does not start out on real time or
    // the real mouse.
    nrv::platform::SetSystemTimeSource(&Clock);
    SetCablePointerSource(&Pointer);
    folder.getChildFile("params.xml").replaceWithText(ParameterFile());
    BasicParametersDescriptors::GetInstance()->LoadFile(
        folder.getChildFile("params.xml").getFullPathName().toStdString());
    // Item k of the 17 sits at k / 16: id 0 gets 0.0625 and selects O1, id 15 gets 1.0 and selects
    // O16.
    for (int id = 0; id < kInputs; ++id)
        BasicParametersDescriptors::GetInstance()->SetValue(id, static_cast<float>(id + 1) / kInputs, true);
    folder.getChildFile("view.xml").replaceWithText(Description());

    auto root = std::make_unique<SmartComponent>("Root");
    root->setSize(800, 700);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    const bool built = builder->BuildUI(folder.getChildFile("view.xml").getFullPathName().toStdString(), "");
    // Gives null both when no component has this title and when it is of another type; either ends
    // the run below.
    auto* panel = dynamic_cast<CableManager*>(builder->FindComponent("Patch"));
    if (!built || panel == nullptr)
    {
        std::cout << "cable_manager_bench: the view did not build\n";
        return 1;
    }
    root->setBounds(50, 50, 800, 700);
    // A component counts as showing only inside a visible window, hence the desktop window for the
    // root.
    root->addToDesktop(0);
    root->setVisible(true);
    // From here the panel advances only through the direct timerCallback calls below.
    panel->stopTimer();

    // The plain ropes: the same ends, the same settings, the carried cable's at the origin.
    std::vector<Ends> ends;
    int showing = 0;
    for (int slot = 0; slot < kInputs; ++slot)
    {
        const CableRope& cable = *panel->GetCable(slot);
        showing += cable.GetStyle().isShowing() ? 1 : 0;
        ends.push_back({cable.GetParticles().front().GetX(), cable.GetParticles().front().GetY(),
                        cable.GetParticles().back().GetX(), cable.GetParticles().back().GetY()});
    }
    // The seventeenth pair stands for the carried cable, a rope of no length; prepare puts the
    // panel's own one at the origin too.
    ends.push_back({0.0, 0.0, 0.0, 0.0});
    // Cables that do not show would not advance, so the panel would do less work than the plain
    // loop and the ratio would mean nothing.
    if (showing != kInputs)
    {
        std::cout << "cable_manager_bench: only " << showing << " cables show (no display?)\n";
        return 1;
    }
    // A copy that the plain ropes are given by address; it is declared before them so that it
    // outlives them.
    const CablePhysicsSettings settings = panel->GetSettings();
    std::vector<std::unique_ptr<CableRope>> ropes;
    for (const Ends& e : ends)
        ropes.push_back(std::make_unique<CableRope>("Plain", e.x1, e.y1, e.x2, e.y2, &settings));
    // Their drawings in a plain window of the same size, shown as the panel's are: the 16 cables
    // visible, the carried one hidden.
    juce::Component host;
    host.setBounds(50, 50, 800, 700);
    host.addToDesktop(0);
    host.setVisible(true);
    for (std::size_t r = 0; r < ropes.size(); ++r)
    {
        // The host does not own these drawings, which belong to the ropes. addChildComponent
        // leaves visibility alone, so the next line decides it.
        host.addChildComponent(&ropes[r]->GetStyle());
        ropes[r]->GetStyle().setVisible(r < static_cast<std::size_t>(kInputs));
    }

    std::int64_t plainClock = kStart;
    // Takes both sides back together, clocks included, so that every run covers the same 5000 ms
    // from the same layout.
    const auto prepare = [&]
    {
        panel->resized();
        panel->GetCurrentCable().Reset(0.0, 0.0, 0.0, 0.0);
        for (std::size_t r = 0; r < ropes.size(); ++r)
            ropes[r]->Reset(ends[r].x1, ends[r].y1, ends[r].x2, ends[r].y2);
        gClock = kStart;
        plainClock = kStart;
    };
    const auto ticks = [&]
    {
        for (int n = 0; n < kTicks; ++n)
        {
            // The clock moves before the callback; otherwise the first tick would find no time
            // passed since kStart.
            gClock += kStep;
            panel->timerCallback();
        }
    };
    const auto plain = [&]
    {
        for (int n = 0; n < kTicks; ++n)
        {
            plainClock += kStep;
            // Converts to milliseconds and keeps the low 32 bits, the form Update takes: the first
            // step gives 1000025.
            const auto now = static_cast<std::int32_t>(static_cast<std::uint32_t>(plainClock / 10000));
            for (const auto& rope : ropes)
            {
                // The shape is rebuilt from the points, so it is refreshed after they have moved.
                rope->Update(now);
                rope->RefreshShape();
            }
        }
    };
    // One untimed run of each side warms the code and data, and lets the first timed round meet
    // ropes that have already run, as later rounds do.
    prepare();
    ticks();
    prepare();
    plain();
    // Both times are for a whole run of kTicks ticks, so the printout divides them while the ratio
    // needs no scaling.
    const auto [ours, baseline] = nrv::bench::BestOfAlternating<std::micro>(kRounds, prepare, ticks, plain);
    const double ratio = ours / baseline;

    for (const auto& rope : ropes)
        host.removeChildComponent(&rope->GetStyle());
    SetCablePointerSource(nullptr);
    nrv::platform::SetSystemTimeSource(nullptr);
    // The panel goes away with the view, so its pointer must not be used after this.
    root.reset();
    builder.reset();
    folder.deleteRecursively();
    std::cout << "cable_manager_bench: idle tick with " << kInputs << " patched inputs " << ours / kTicks
              << " us, plain loop " << baseline / kTicks << " us\n";
    std::cout << "cable_manager_bench: ratio " << ratio << " (goal <= 1.2)\n";
    return nrv::bench::GoalMet(ratio <= 1.2) ? 0 : 1;
}
