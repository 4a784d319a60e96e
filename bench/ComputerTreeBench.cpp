// The computer preset tree: loading 10 projects (2,560 preset and 2,560 sequence files) beside a
// plain walk reading each preset; creating a project beside writing the same 512 files with
// std::ofstream; exporting then importing one project beside Poco's own recursive compression and
// decompression of the same folder.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "app/librarian/ComputerPresetTree.h"
#include "app/librarian/record/PresetFile.h"
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>
#include <Poco/Zip/Decompress.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace Velmora::TorvikRodaru;
namespace fs = std::filesystem;

namespace
{
const int kRounds = nrv::bench::Scaled(9);
// Volatile, so the sum written here has to be computed and the compiler cannot drop the walk that
// produces it.
volatile std::size_t gSink = 0;

} // namespace

int main()
{
    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path base = fs::temp_directory_path() / ("nrv-computertree-bench-" + std::to_string(::getpid()));
    const fs::path library = base / "Library";
    fs::create_directories(library);
    bool ok = true;

    ComputerPresetTree tree(nullptr);
    tree.Load(library.string());
    for (int project = 0; project < 10; ++project)
        tree.CreateProject("Project" + std::to_string(project));
    ok = ok && tree.GetProjectCount() == 10;
    // A library's presets carry their sound data.
    for (int project = 0; project < 10; ++project)
        for (int bank = 0; bank < 16; ++bank)
            for (int slot = 0; slot < 16; ++slot)
            {
                Preset preset = tree.GetPreset(project, bank, slot);
                auto data = std::make_shared<Preset::Data>(512);
                // The bytes differ by slot and wrap at 256: byte 40 of slot 3 is 283, stored as
                // 27.
                for (std::size_t b = 0; b < data->size(); ++b)
                    (*data)[b] = static_cast<std::uint8_t>(b * 7 + static_cast<std::size_t>(slot));
                // The size is read before the move below, which leaves the local pointer empty.
                preset.dataSize = static_cast<std::int32_t>(data->size());
                preset.data = std::move(data);
                // The store call stands first, so an earlier failure does not skip the remaining
                // presets, and "&& ok" keeps that failure.
                ok = tree.StorePreset(preset) && ok;
            }

    const auto load = [&] { tree.Load(library.string()); };
    // Follows the library's layout of project, bank and file folders and reads only the .ovp
    // files, passing over the sequences. The name lengths are summed so that each preset read has
    // a visible result.
    const auto walk = [&]
    {
        std::size_t sum = 0;
        for (const auto& project : fs::directory_iterator(library))
            for (const auto& bank : fs::directory_iterator(project.path()))
                for (const auto& entry : fs::directory_iterator(bank.path()))
                    if (entry.path().extension() == ".ovp")
                    {
                        Preset preset;
                        ok = ReadPreset(entry.path(), preset) && ok;
                        sum += preset.name.size();
                    }
        gSink = sum;
    };
    const auto [loadTime, walkTime] = nrv::bench::BestOfAlternating<std::milli>(kRounds, [] {}, load, walk);
    // Loading the same library again and again must replace the projects, not add to them, so the
    // count is still 10.
    ok = ok && tree.GetProjectCount() == 10;

    const fs::path fresh = base / "Fresh";
    ComputerPresetTree creator(nullptr);
    // Puts the folder and the creator back to no projects. The creator is loaded last, from the
    // folder just emptied, because create below expects to find no project and to get index 0 for
    // the new one.
    const auto clear = [&]
    {
        fs::remove_all(fresh);
        fs::create_directories(fresh);
        creator.Load(fresh.string());
    };
    const auto create = [&] { ok = creator.GetProjectCount() == 0 && creator.CreateProject("N") == 0 && ok; };
    // The same files, byte for byte, as one project made before.
    std::vector<std::pair<fs::path, std::string>> files;
    // One project is made outside the timing to serve as the model. Its files are read into memory
    // with their full paths under the same folder, so the plain loop writes to the same places
    // without reading anything while it is timed.
    clear();
    creator.CreateProject("N");
    for (const auto& entry : fs::recursive_directory_iterator(fresh / "N"))
        if (entry.is_regular_file())
        {
            std::ifstream in(entry.path(), std::ios::binary);
            files.emplace_back(entry.path(),
                               std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
    // 16 banks of 16 slots with a preset and a sequence each: 16 * 16 * 2 = 512.
    ok = ok && files.size() == 512;
    const auto write = [&]
    {
        for (const auto& [path, content] : files)
        {
            // An ofstream does not create missing folders, and clear has removed them all. For a
            // folder that already exists this call changes nothing.
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << content;
        }
    };
    const auto [createTime, writeTime] = nrv::bench::BestOfAlternating<std::milli>(kRounds, clear, create, write);

    const fs::path archive = base / "p.ovprojz";
    const fs::path unpacked = base / "Unpacked";
    tree.Load(library.string());
    // Project 0 is selected because the Poco side packs the folder of project 0, so both work on
    // the same files.
    tree.SetCurrentSelection(0, 0, 0);
    const auto reset = [&]
    {
        // Drops the project the previous import added.
        for (int i = tree.GetProjectCount() - 1; i >= 10; --i)
            tree.DeleteProject(i);
        tree.SetCurrentSelection(0, 0, 0);
        fs::remove_all(unpacked);
        fs::remove(archive);
    };
    // The import needs the archive the export has just written, and is skipped when the export
    // fails.
    const auto roundTrip = [&] { ok = tree.Export(archive) && tree.Import(archive) && ok; };
    const auto poco = [&]
    {
        {
            // The inner block ends the output stream's life, which flushes and closes the file
            // before it is opened again for reading. Closing the zip first writes the archive's
            // directory, without which it could not be unpacked.
            std::ofstream out(archive, std::ios::binary);
            Poco::Zip::Compress zip(out, true);
            zip.addRecursive(Poco::Path::forDirectory(tree.GetProjects()[0].folder.string()),
                             Poco::Zip::ZipCommon::CL_MAXIMUM, false, Poco::Path::forDirectory("Project0"));
            zip.close();
        }
        std::ifstream in(archive, std::ios::binary);
        Poco::Zip::Decompress unzip(in, Poco::Path::forDirectory(unpacked.string()));
        unzip.decompressAllFiles();
    };
    const auto [tripTime, pocoTime] = nrv::bench::BestOfAlternating<std::milli>(kRounds, reset, roundTrip, poco);
    // Removes the project that a last import may have left, so that the count below can be
    // compared with 10.
    reset();
    ok = ok && tree.GetProjectCount() == 10;
    fs::remove_all(base);

    const double loadRatio = loadTime / walkTime;
    const double createRatio = createTime / writeTime;
    const double tripRatio = tripTime / pocoTime;
    // By now ok covers all three parts, so FAILED on this line can also come from creating a
    // project or from the round trip.
    std::cout << "computer_tree_bench Load 10 projects " << loadTime << " ms, plain walk " << walkTime << " ms, ratio "
              << loadRatio << " (goal <= 1.3)" << (ok ? "" : " FAILED") << "\n";
    std::cout << "computer_tree_bench CreateProject " << createTime << " ms, ofstream loop " << writeTime
              << " ms, ratio " << createRatio << " (goal <= 2)\n";
    std::cout << "computer_tree_bench export and import " << tripTime << " ms, Poco compress and decompress "
              << pocoTime << " ms, ratio " << tripRatio << " (goal <= 1.5)\n";
    // A wrong result fails the run whatever the ratios are.
    return ok && nrv::bench::GoalMet(loadRatio <= 1.3 && createRatio <= 2.0 && tripRatio <= 1.5) ? 0 : 1;
}
