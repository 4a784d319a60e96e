// The librarian's edit panel applying its edits to the computer tree (the preset file rewritten, no
// other listener on the tree) beside the tree's SetCurrentPreset called directly with the same
// record. The panel is built by the librarian's builder from the shipped description's panel
// alone. Median microseconds per call and the median of the rounds' ratios (needs a display).
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"

#include "app/core/Resources.h"
#include "app/librarian/EditPanel.h"
#include "app/librarian/TorvikRodaruController.h"
#include "app/librarian/TorvikUIBuilder.h"
#include "platform/MidiBackend.h"
#include "platform/VirtualMidiBackend.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/TextBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::TorvikRodaru;
using Velmora::JuceVelmoraLib::BasicParametersDescriptors;
using Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent;

namespace
{
const int kRounds = nrv::bench::Scaled(101);
constexpr int kCalls = 10;

// The shipped description with its edit panel as the only component, in the shipped window's
// components node, so the panel stays inside it wherever the layout places it.
std::string PanelOnly(const juce::String& shipped)
{
    const int stylesEnd = shipped.indexOf("</predefined-styles>");
    const int componentsStart = shipped.indexOf("<components");
    const int componentsEnd = componentsStart < 0 ? -1 : shipped.indexOf(componentsStart, ">");
    const int panelStart = shipped.indexOf("<editpanel");
    const int panelEnd = shipped.indexOf("</editpanel>");
    if (stylesEnd < 0 || componentsEnd < 0 || panelStart < 0 || panelEnd < 0)
        return {};
    return (shipped.substring(0, stylesEnd) + "</predefined-styles>\n" +
            shipped.substring(componentsStart, componentsEnd + 1) + "\n" + shipped.substring(panelStart, panelEnd) +
            "</editpanel>\n</components>\n</rootnode>\n")
        .toStdString();
}
// The time of kCalls calls of `call`, in microseconds.
template <typename Call> double Microseconds(Call&& call)
{
    return nrv::bench::MedianTime<std::micro>(1,
                                              [&]
                                              {
                                                  for (int i = 0; i < kCalls; ++i)
                                                      call();
                                              });
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::platform::SelectMidiBackend(std::make_shared<nrv::platform::VirtualMidiBackend>());
    Velmora::JuceVelmoraLib::RegisterAllElements();

    const juce::File folder = juce::File::createTempFile("edit_panel_bench");
    const juce::File okvar = folder.getChildFile("okvar");
    okvar.createDirectory();
    okvar.getChildFile("fonts").createDirectory();
    juce::File("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
        .copyFileTo(okvar.getChildFile("fonts/DejaVuSans.ttf"));
    Velmora::Resources::GetInstance()->AddNewResourcesPath(okvar.getFullPathName().toStdString());
    const juce::File description = okvar.getChildFile("EditPanel_gui.xml");
    const std::string panelOnly =
        PanelOnly(juce::File(std::string(NRV_RESOURCES_DIR) + "/okvar/QuandorRodaru_gui.xml").loadFileAsString());
    bool ok = !panelOnly.empty() && description.replaceWithText(panelOnly);
    ok &= BasicParametersDescriptors::GetInstance()->LoadFile(std::string(NRV_RESOURCES_DIR) +
                                                              "/okvar/QuandorRizazi.xml");

    double applied = 0;
    double direct = 0;
    double ratio = 0;
    {
        TorvikRodaruController owner(nullptr);
        ComputerPresetTree& tree = owner.GetComputerTree();
        // On a memory file system when there is one, so the disk's load does not swamp the panel's
        // own cost; the file is rewritten all the same.
        const juce::File shm("/dev/shm");
        const juce::File library =
            shm.isDirectory() ? shm.getNonexistentChildFile("edit_panel_bench", "") : folder.getChildFile("Local");
        tree.Load(library.getFullPathName().toStdString());
        ok &= tree.CreateProject("Bench") == 0;
        auto root = std::make_unique<SmartComponent>("Root");
        auto builder = std::make_unique<TorvikUIBuilder>(root.get(), &owner);
        ok &= builder->BuildUI(description.getFullPathName().toStdString(), "");
        auto* panel = dynamic_cast<EditPanel*>(builder->FindComponent("QuandorEditPanel"));
        ok &= panel != nullptr;
        if (panel != nullptr)
        {
            tree.SetCurrentSelection(0, 3, 5);
            panel->GetNameBox()->SetTextValue("Benchmark preset");
            panel->ApplyEdits();
            const Preset record = panel->GetRecord();
            ok &= tree.GetCurrentPreset().name == "Benchmark preset";
            // Each round times both sides back to back; the median of the rounds' ratios leaves
            // out what the shared disk and machine do between rounds.
            std::vector<double> ratios;
            std::vector<double> panelTimes;
            std::vector<double> treeTimes;
            for (int round = 0; round < kRounds; ++round)
            {
                const double panelTime = Microseconds([&] { panel->ApplyEdits(); });
                const double treeTime = Microseconds([&] { tree.SetCurrentPreset(record); });
                ratios.push_back(panelTime / treeTime);
                panelTimes.push_back(panelTime / kCalls);
                treeTimes.push_back(treeTime / kCalls);
            }
            applied = Median(panelTimes);
            direct = Median(treeTimes);
            ratio = Median(ratios);
            Preset read;
            ok &= IPresetTree::ReadPreset(tree.GetCurrentPreset().path, read) && read.name == "Benchmark preset";
        }
        // The panel leaves the tree before the tree goes.
        root.reset();
        builder.reset();
        library.deleteRecursively();
    }
    folder.deleteRecursively();

    std::cout << "edit_panel_bench ApplyEdits " << applied << " us, SetCurrentPreset " << direct << " us, ratio "
              << ratio << " (goal <= 1.2)" << (ok ? "" : " FAILED") << "\n";
    return ok && nrv::bench::GoalMet(ratio <= 1.2) ? 0 : 1;
}
