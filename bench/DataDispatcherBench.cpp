// A 4 KB data parameter dispatched into 1,024 value blocks, beside the same 1,024 floats written
// with notification through the registry directly. Prints both per dispatch and the ratio.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "uilibrary/actions/DataDispatcher.h"
#include "uilibrary/declarative/IParameterControllerGenerator.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// The file's datasize, the block list and the byte buffer are all sized from this count at 4 bytes
// a target, so changing it here keeps them in step.
constexpr int kTargets = 1024;
constexpr int kDispatches = 200;
const int kRounds = nrv::bench::Scaled(15);

struct Generator : DeclarativeUI::IParameterControllerGenerator
{
    // The component argument is ignored, and whatever id is asked for gets the same plain
    // controller on the given view.
    IParameterController* CreateParameterController(int id, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled* view) override
    {
        return new BasicParameterController(id, view);
    }
};
} // namespace

int main()
{
    // The source (id 0) holds 4096 bytes; the targets are 1 to 1024.
    const std::string path = "/tmp/nrv-data-dispatcher-bench-" + std::to_string(::getpid()) + ".xml";
    {
        // The inner scope closes the stream, and so flushes it, before LoadFile opens the path.
        std::ofstream file(path);
        file << "<rootnode><param name=\"Source\" paramid=\"0\" datasize=\"" << kTargets * 4 << "\"/>";
        file << "<param name=\"Target\" from_paramid=\"1\" nb_paramid=\"" << kTargets << "\"/></rootnode>";
    }
    BasicParametersDescriptors* registry = BasicParametersDescriptors::GetInstance();
    const bool loaded = registry->LoadFile(path);
    // Removed before the result is checked, so a failed load leaves no file behind either.
    std::remove(path.c_str());
    if (!loaded)
    {
        std::cerr << "data_dispatcher_bench: the parameter file did not load\n";
        return 1;
    }

    Generator generator;
    std::vector<int> ids{0};
    std::vector<DataDispatcher::DataBlock> blocks;
    for (int id = 1; id <= kTargets; ++id)
    {
        ids.push_back(id);
        // Blocks are listed in the order the floats lie in the buffer: id 1 for bytes 0 to 3, id
        // 1024 for bytes 4092 to 4095.
        blocks.push_back({id, 4});
    }
    DataDispatcher dispatcher("Bench", &generator, ids, blocks, true, -1.0f, 0.0f);

    std::vector<unsigned char> bytes(kTargets * 4);
    std::vector<float> values(kTargets);
    for (int i = 0; i < kTargets; ++i)
    {
        // The divisor is a power of two, so the values, 0 to 1023/1024, are exact floats and the
        // last one can be compared with == after the runs.
        values[static_cast<std::size_t>(i)] = static_cast<float>(i) / kTargets;
        std::memcpy(bytes.data() + i * 4, &values[static_cast<std::size_t>(i)], 4);
    }

    const auto [dispatched, direct] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, [] {},
        [&]
        {
            for (int n = 0; n < kDispatches; ++n)
                registry->SetData(0, bytes.data(), bytes.size(), true);
        },
        [&]
        {
            for (int n = 0; n < kDispatches; ++n)
                for (int i = 0; i < kTargets; ++i)
                {
                    float value = 0.0f;
                    // The float is taken from the byte buffer rather than from values, so this
                    // side also pays for unpacking.
                    std::memcpy(&value, bytes.data() + i * 4, sizeof value);
                    registry->SetValue(i + 1, value, true);
                }
        });
    if (registry->GetDescriptor(kTargets).mValue != values.back())
    {
        std::cerr << "data_dispatcher_bench: the last block was not written\n";
        return 1;
    }
    // Both times cover kDispatches passes, so the ratio needs no scaling; only the printed figures
    // are divided.
    const double ratio = dispatched / direct;
    std::cout << "data_dispatcher_bench " << kTargets << " blocks: dispatcher " << dispatched / kDispatches
              << " us, direct " << direct / kDispatches << " us, ratio " << ratio << " (goal <= 1.3)\n";
    return nrv::bench::GoalMet(ratio <= 1.3) ? 0 : 1;
}
