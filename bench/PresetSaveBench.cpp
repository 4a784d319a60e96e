// Saving 200 presets of 500 values each through SavePresetFile (archive, read-back check, atomic
// write), beside writing the same archives with a bare text_oarchive and WriteFileAtomically.
#include "platform/AtomicFile.h"
#include "uilibrary/preset/PresetArchive.h"
#include "uilibrary/preset/PresetFiles.h"

#include "bench/MedianTime.h"
#include "bench/QuickRun.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <unistd.h>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
const int kRounds = nrv::bench::Scaled(5);
constexpr int kPresets = 200;
constexpr int kValues = 500;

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
        preset.id.characteristics = {"warm", "bright"};
        // Gives 500 differently named values between 0 and 1: v = 100 and p = 7 make 3707, then
        // 707, then about 0.708.
        for (int v = 0; v < kValues; ++v)
            preset.values["Parameter" + std::to_string(v)] = static_cast<float>((v * 37 + p) % 1000) / 999.0f;
        preset.texts["wave"] = "saw";
    }
    const std::string folder = "/tmp/nrv-preset-bench-" + std::to_string(::getpid());
    // Made before the timing, so that creating folders is not part of either loop.
    std::filesystem::create_directories(folder + "/User/Bench");

    bool saved = true;
    const double save = nrv::bench::MedianTime<std::milli>(kRounds, 
        [&]
        {
            // The save comes before "&& saved", so one failure does not skip the remaining presets
            // and change the amount of work timed.
            for (const PresetData& preset : presets)
                saved = SavePresetFile(preset.id.GetFilePath(folder), preset) && saved;
        });
    const double bare = nrv::bench::MedianTime<std::milli>(kRounds, 
        [&]
        {
            for (const PresetData& preset : presets)
            {
                std::ostringstream stream;
                {
                    // The inner scope ends the archive before the text is taken, because a text
                    // archive writes its last characters to the stream when it is destroyed.
                    boost::archive::text_oarchive archive(stream);
                    archive << preset;
                }
                const std::string text = stream.str();
                // The paths are the ones SavePresetFile has used, so the target can exist already
                // and is replaced. Both sides thus write over existing files after the first
                // round.
                saved = nrv::platform::WriteFileAtomically(preset.id.GetFilePath(folder), text.data(), text.size(),
                                                           nrv::platform::ExistingTarget::Replace) &&
                        saved;
            }
        });
    // The folder goes away whether or not the saves worked.
    std::filesystem::remove_all(folder);
    const double ratio = save / bare;
    std::cout << "preset_save_bench SavePresetFile " << save << " ms, text_oarchive + atomic write " << bare
              << " ms, ratio " << ratio << " (goal <= 1.6)" << (saved ? "" : " SAVE FAILED") << "\n";
    // A failed write on either side gives exit code 1, even when the ratio is within the goal.
    return saved && nrv::bench::GoalMet(ratio <= 1.6) ? 0 : 1;
}
