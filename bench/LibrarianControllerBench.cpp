// 200 values reported by the synthesizer, applied through the librarian controller's lookup and
// each reaching its bound widget, beside the same SetValue calls made on the controllers
// directly; and the first load of the device mirror (16 folders, 512 placeholder files) beside a
// loop writing the same folders and files with std::ofstream.
#include "bench/MedianTime.h"
#include "app/librarian/DevicePresetTree.h"
#include "app/librarian/TorvikParameterController.h"
#include "app/librarian/TorvikRodaruController.h"
#include "bench/QuickRun.h"
#include "uilibrary/interfaces/IParameterListener.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace Velmora::TorvikRodaru;
namespace fs = std::filesystem;

namespace
{
// Compares two librarian operations with their bare equivalents. The first sends values through
// the librarian by parameter id, or straight to the controllers, with counting widgets at the end
// of both routes. The second loads a device mirror into an emptied temporary folder, or writes
// similar files by hand. The results are checked as well as timed: a wrong notification count,
// project count or bank name fails the run whatever the ratios are.
const int kRounds = nrv::bench::Scaled(15);
constexpr int kValues = 200;

class CountingWidget final : public Velmora::JuceVelmoraLib::IParameterListener
{
public:
    void OnParameterChanged(int) override { ++told; }
    std::string GetValueText(int) override { return {}; }
    long told = 0;
};


// Writes 16 bank folders with 16 presets and 16 sequences each, 512 files. Labels count from 1 but
// the prefix index from 0, so the first preset is "Preset1-1" with index 0. The parent of the
// mirror must already exist, as create_directory makes one level only.
void WriteMirror(const fs::path& mirror)
{
    fs::create_directory(mirror);
    for (int bank = 1; bank <= 16; ++bank)
    {
        const fs::path folder = mirror / IPresetTree::MakePrefixedName("Bank" + std::to_string(bank), bank - 1);
        fs::create_directory(folder);
        for (int slot = 1; slot <= 16; ++slot)
        {
            const std::string place = std::to_string(bank) + "-" + std::to_string(slot);
            std::ofstream(folder / (IPresetTree::MakePrefixedName("Preset" + place, slot - 1) + ".ovp"))
                << "Preset" << place << '\n';
            std::ofstream(folder / (IPresetTree::MakePrefixedName("Sequence" + place, slot - 1) + ".ovs"))
                << "Sequence" << place << '\n';
        }
    }
}
} // namespace

int main()
{
    auto* registry = Velmora::JuceVelmoraLib::BasicParametersDescriptors::GetInstance();
    bool ok = registry->LoadFile(NRV_PARAMETER_FILE);
    TorvikRodaruController librarian(nullptr);
    std::vector<std::unique_ptr<CountingWidget>> widgets;
    // Controllers get plain pointers to their widget and to the librarian. Being declared last,
    // they are destroyed first, while both still exist.
    std::vector<std::unique_ptr<TorvikParameterController>> controllers;
    for (int id : registry->GetParamIds())
    {
        widgets.push_back(std::make_unique<CountingWidget>());
        controllers.push_back(std::make_unique<TorvikParameterController>(id, widgets.back().get(), &librarian));
    }
    ok = ok && controllers.size() >= 10;
    const std::size_t count = controllers.size();
    // Steps from 0 to 1 in 127ths, then wraps: i = 127 gives 1 and i = 128 gives 0 again.
    const auto value = [](int i) { return static_cast<float>(i % 128) / 127.0f; };
    const auto reported = [&]
    {
        for (int i = 0; i < kValues; ++i)
            librarian.SetParameterValue(controllers[static_cast<std::size_t>(i) % count]->GetParameterId(), value(i));
    };
    const auto direct = [&]
    {
        for (int i = 0; i < kValues; ++i)
            controllers[static_cast<std::size_t>(i) % count]->SetValue(value(i), true);
    };
    const auto [reportedTime, directTime] = nrv::bench::BestOfAlternating<std::micro>(kRounds, [] {}, reported, direct);
    long told = 0;
    for (const auto& widget : widgets)
        told += widget->told;
    // Both sides must notify a widget exactly once per value. With 15 rounds that is 2 * 15 * 200
    // = 6000; a dropped or doubled notification changes the sum.
    ok = ok && told == 2L * kRounds * kValues;

    // The process id keeps runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("nrv-librarian-bench-" + std::to_string(::getpid()));
    // Removes what an earlier load or write left, so that files already present do not change the
    // work being timed.
    const auto clear = [&]
    {
        fs::remove_all(folder);
        fs::create_directories(folder);
    };
    DevicePresetTree tree(nullptr);
    const auto load = [&] { tree.Load(folder.string()); };
    const auto write = [&] { WriteMirror(folder / "Reserved"); };
    const auto [loadTime, writeTime] = nrv::bench::BestOfAlternating<std::micro>(kRounds, clear, load, write);
    // The same tree is loaded in every round, so a count of 1 also shows that repeated loads do
    // not add projects. Bank index 15 is the sixteenth, hence B16.
    ok = ok && tree.GetProjectCount() == 1 && tree.GetBank(0, 15).name == "HW BANK B16";
    fs::remove_all(folder);

    const double valueRatio = reportedTime / directTime;
    const double loadRatio = loadTime / writeTime;
    std::cout << "librarian_controller_bench SetParameterValue x" << kValues << " " << reportedTime
              << " us, direct SetValue " << directTime << " us, ratio " << valueRatio << " (goal <= 1.5)"
              << (ok ? "" : " FAILED") << "\n";
    std::cout << "librarian_controller_bench first mirror load " << loadTime << " us, ofstream loop " << writeTime
              << " us, ratio " << loadRatio << " (goal <= 1.5)\n";
    return ok && nrv::bench::GoalMet(valueRatio <= 1.5 && loadRatio <= 1.5) ? 0 : 1;
}
