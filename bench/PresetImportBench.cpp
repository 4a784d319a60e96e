// Importing a bundle of 500 presets through the preset manager (fake database front), beside
// writing the same 500 presets with SavePresetFile directly. The import's own work (reading the
// bundle, parsing each entry, the clash checks and the indexing calls) is the difference.
#include "tests/uilibrary/preset/FakePresetBrowser.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/InstrumentTable.h"
#include "uilibrary/preset/PresetFiles.h"

#include "bench/MedianTime.h"
#include "bench/QuickRun.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <unistd.h>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
const int kRounds = nrv::bench::Scaled(5);
constexpr int kPresets = 500;
constexpr int kValues = 100;

} // namespace

int main()
{
    std::vector<PresetData> presets(kPresets);
    for (int p = 0; p < kPresets; ++p)
    {
        PresetData& preset = presets[static_cast<std::size_t>(p)];
        preset.id.name = "Preset " + std::to_string(p);
        preset.id.pack = "Bench";
        preset.id.instrument = 2;
        preset.id.characteristics = {"warm"};
        // The remainder runs from 0 to 999, so the values stay between 0 and 1: v = 30 and p = 5
        // give 1115, then 115, then about 0.115.
        for (int v = 0; v < kValues; ++v)
            preset.values["Parameter" + std::to_string(v)] = static_cast<float>((v * 37 + p) % 1000) / 999.0f;
        preset.texts["wave"] = "saw";
    }
    const std::string root = "/tmp/nrv-preset-import-bench-" + std::to_string(::getpid());
    const std::string importFolder = root + "/import";
    // The instrument number is the one given to the presets above.
    const std::string directFolder = root + "/direct/" + GetInstrumentFullName(2);
    std::filesystem::create_directories(importFolder);
    std::filesystem::create_directories(directFolder);
    const std::string bundle = root + "/bundle.zip";

    bool ok = true;
    {
        // The bundle is made once, outside the timing, and this manager is gone before the first
        // import starts.
        BasicPresetManager manager;
        ok = manager.ExportPresets(bundle, presets);
    }

    std::size_t imported = 0;
    const double import = nrv::bench::MedianTime<std::milli>(kRounds, 
        [&]
        {
            // Each round builds its own manager and front, so nothing held in them carries over,
            // and their set-up counts in the import time. The import folder is not emptied between
            // rounds.
            BasicPresetManager manager;
            manager.SetBaseFolder(importFolder);
            manager.SetPresetBrowserController(std::make_unique<nrv::test::FakePresetBrowser>());
            // Each round overwrites the count, so the check below sees the last round's result.
            imported = manager.ImportPresets(bundle).size();
        });
    const double direct = nrv::bench::MedianTime<std::milli>(kRounds, 
        [&]
        {
            // Rounds after the first save to the same paths again.
            for (const PresetData& preset : presets)
                ok = SavePresetFile(preset.id.GetFilePath(directFolder), preset) && ok;
        });
    std::filesystem::remove_all(root);
    // An import that drops presets does less work and would look fast, so a count other than 500
    // fails the run whatever the ratio.
    ok = ok && imported == presets.size();
    const double ratio = import / direct;
    std::cout << "preset_import_bench ImportPresets " << import << " ms, SavePresetFile " << direct << " ms, ratio "
              << ratio << " (goal <= 1.3)" << (ok ? "" : " IMPORT FAILED") << "\n";
    // The timing goal matters only when the export, the import count and the direct saves were all
    // good.
    return ok && nrv::bench::GoalMet(ratio <= 1.3) ? 0 : 1;
}
