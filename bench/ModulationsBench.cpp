// One source write in a chain of 8 linked modulation tables of 32 slots (the links copy it into
// every other table), beside writing the same 8 parameters with notification through the registry
// directly. Prints both per write and the ratio.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "uilibrary/declarative/IParameterControllerGenerator.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/preset/components/ModulationsCache.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Writes a temporary parameter file, loads it into the shared registry, then builds one
// ModulationsCache per table over its own id range and hands them to a MultiModulationsCache. The
// timed work changes the source of one slot through the first table, and the baseline writes the
// matching parameter of each table straight into the registry. A final write read back from the
// last table shows that the links carry it. A failed load, a lost write or a missed goal ends the
// run with 1.
constexpr int kTables = 8;
constexpr int kSlots = 32;
constexpr int kPerSlot = 3;
constexpr int kWrites = 2000;
const int kRounds = nrv::bench::Scaled(15);

struct Generator : DeclarativeUI::IParameterControllerGenerator
{
    IParameterController* CreateParameterController(int id, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled* view) override
    {
        return new BasicParameterController(id, view);
    }
};

// Ranges start at 1000, 2000 and so on up to 8000. They stay apart only while kSlots * kPerSlot,
// here 96, is below 1000.
int FirstId(int table)
{
    return 1000 * (table + 1);
}
} // namespace

int main()
{
    const std::string path = "/tmp/nrv-modulations-bench-" + std::to_string(::getpid()) + ".xml";
    {
        // The block closes the stream, so the text is on disk before LoadFile opens the path.
        std::ofstream file(path);
        file << "<rootnode>";
        for (int t = 0; t < kTables; ++t)
            for (int i = 0; i < kSlots * kPerSlot; ++i)
            {
                const int id = FirstId(t) + i;
                file << "<param name=\"P" << id << "\" paramid=\"" << id << "\">";
                // The offset within a slot picks the kind: 0 gets the source items, 1 the
                // destination items, and 2 has no item.
                if (i % kPerSlot == 0)
                    file << "<item from=\"0\" to=\"3\" text=\"Src\"/>";
                else if (i % kPerSlot == 1)
                    file << "<item from=\"0\" to=\"15\" text=\"Dest\"/>";
                file << "</param>";
            }
        file << "</rootnode>";
    }
    BasicParametersDescriptors* registry = BasicParametersDescriptors::GetInstance();
    const bool loaded = registry->LoadFile(path);
    std::remove(path.c_str());
    if (!loaded)
    {
        std::cerr << "modulations_bench: the parameter file did not load\n";
        return 1;
    }

    Generator generator;
    std::vector<std::unique_ptr<ModulationsCache>> caches;
    for (int t = 0; t < kTables; ++t)
    {
        std::vector<int> ids;
        for (int i = 0; i < kSlots * kPerSlot; ++i)
            ids.push_back(FirstId(t) + i);
        caches.push_back(std::make_unique<ModulationsCache>("Modulations", &generator, ids, kPerSlot));
    }
    MultiModulationsCache multi("MultiModulations", nullptr, &generator, std::move(caches));
    ModulationsCache* first = multi.GetModulationsCaches().front();
    constexpr int kSlot = 17;

    const auto [linked, direct] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, [] {},
        [&]
        {
            // The index runs 1, 2, 3, 1, so no two consecutive writes carry the same value.
            for (int n = 0; n < kWrites; ++n)
                first->SetSourceIdx(kSlot, 1 + n % 3);
        },
        [&]
        {
            for (int n = 0; n < kWrites; ++n)
            {
                // The registry side writes the index divided by the highest source, 3, so index 2
                // becomes 0.667. Slot 17 sits at offset 51, which gives ids 1051, 2051 and on to
                // 8051.
                const float value = static_cast<float>(1 + n % 3) / 3.0f;
                for (int t = 0; t < kTables; ++t)
                    registry->SetValue(FirstId(t) + kSlot * kPerSlot, value, true);
            }
        });
    first->SetSourceIdx(kSlot, 2);
    if (multi.GetModulationsCaches().back()->GetSourceIdx(kSlot) != 2)
    {
        std::cerr << "modulations_bench: the write did not reach the last table\n";
        return 1;
    }
    const double ratio = linked / direct;
    std::cout << "modulations_bench " << kTables << " tables x " << kSlots << " slots: linked write "
              << linked / kWrites << " us, direct " << direct / kWrites << " us, ratio " << ratio << " (goal <= 2)\n";
    return nrv::bench::GoalMet(ratio <= 2.0) ? 0 : 1;
}
