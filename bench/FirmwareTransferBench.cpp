// Time to send a firmware image to each family's simulated boot loader, which answers at once,
// beside the family's floor: the pacing the transfer cannot avoid (2 ms after every message the
// runner sends, and the family's own fixed pauses), with the acknowledgement waits counted as zero.
// The same pauses are also slept alone, so that the sleep overshoot of a loaded machine shows
// apart from the transfer's own cost.
// Yantic's loader takes one message per byte, so its floor is about 2.3 s per kilobyte and the
// default size keeps the whole run to a minute or two.
// Usage: firmware_transfer_bench [kilobytes (16; 2 in a quick run)] [family...]
#include "bench/QuickRun.h"

#include "app/firmware/FerrinFWUpdater.h"
#include "app/firmware/WexellFWUpdater.h"
#include "app/firmware/YanticFWUpdater.h"
#include "app/firmware/ZubronFWUpdater.h"
#include "tests/app/firmware/support/FakeFWHelper.h"
#include "tests/app/firmware/support/SampleFirmware.h"
#include "tests/app/firmware/support/Transfer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace
{
using namespace nrv::testing;
using nrv::devicesim::BootLoaderPersonality;

constexpr int kSendPauseMs = 2;
const nrv::FerrinIds kIds{{0x00, 0x31, 0x7c}, 0x03};

struct Run
{
    std::string family;
    bool ok = false;
    double seconds = 0;
    double floorSeconds = 0;
    double sleptSeconds = 0;
    std::size_t messages = 0;
};

Run Measure(const std::string& family, nrv::IFWUpdater& updater, BootLoaderPersonality& device, const juce::File& file,
            const std::function<std::vector<int>(const std::vector<juce::MidiMessage>&)>& familyPausesMs)
{
    FakeFWHelper helper(&device);
    helper.sendPauseMs = kSendPauseMs;
    const TransferOutcome outcome = RunTransfer(updater, helper, file);
    const std::vector<juce::MidiMessage> sent = helper.GetSent();
    Run run;
    run.family = family;
    run.ok = outcome.result.wasOk() && device.IsComplete();
    run.seconds = static_cast<double>(outcome.took.count()) / 1000.0;
    run.messages = sent.size();
    std::vector<int> pauses(sent.size(), kSendPauseMs);
    const std::vector<int> familyPauses = familyPausesMs(sent);
    pauses.insert(pauses.end(), familyPauses.begin(), familyPauses.end());
    double floorMs = 0;
    for (const int pause : pauses)
        floorMs += pause;
    run.floorSeconds = floorMs / 1000.0;
    const auto start = std::chrono::steady_clock::now();
    for (const int pause : pauses)
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    run.sleptSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!outcome.result.wasOk())
        std::fprintf(stderr, "%s: %s\n", family.c_str(), outcome.result.getErrorMessage().toRawUTF8());
    return run;
}
} // namespace

int main(int argc, char** argv)
{
    std::size_t kilobytes = static_cast<std::size_t>(nrv::bench::Scaled(16, 2));
    std::set<std::string> families;
    for (int i = 1; i < argc; ++i)
    {
        if (std::isdigit(static_cast<unsigned char>(argv[i][0])))
            kilobytes = static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10));
        else
            families.insert(argv[i]);
    }
    auto wanted = [&families](const char* name) { return families.empty() || families.count(name) != 0; };
    const std::size_t size = kilobytes * 1024;
    const juce::File folder = juce::File::createTempFile("nrv_fw_bench");
    folder.createDirectory();

    std::vector<Run> runs;
    if (wanted("zubron"))
    {
        nrv::devicesim::ZubronBootLoader device;
        nrv::ZubronFWUpdater updater;
        const juce::File file = WriteBytes(folder.getChildFile("zubron.bin"), RandomBytes(size));
        runs.push_back(Measure("zubron", updater, device, file, [](const auto&) { return std::vector<int>{10}; }));
    }
    if (wanted("yantic"))
    {
        // 16 KB is 32 pages; a size over 255 pages cannot be announced.
        nrv::devicesim::YanticBootLoader device;
        nrv::YanticFWUpdater updater;
        const juce::File file = WriteBytes(folder.getChildFile("yantic.bin"), RandomBytes(size));
        const int pages = nrv::YanticFWUpdater::PageCount(static_cast<std::int64_t>(size));
        runs.push_back(Measure("yantic", updater, device, file,
                               [pages](const std::vector<juce::MidiMessage>& sent)
                               {
                                   std::size_t data = 0;
                                   for (const juce::MidiMessage& m : sent)
                                       data += m.getRawData()[0] == 0x90 ? 1 : 0;
                                   std::vector<int> pauses(data / 64, 10);
                                   pauses.insert(pauses.end(), static_cast<std::size_t>(pages - 1), 50);
                                   return pauses;
                               }));
    }
    if (wanted("wexell"))
    {
        const std::vector<std::uint8_t> key{0x11, 0x22, 0x33};
        const std::vector<std::uint8_t> image = WexellImage(size);
        nrv::devicesim::WexellBootLoader device(key, image.size());
        nrv::WexellFWUpdater updater(1, key);
        const juce::File file = folder.getChildFile("wexell.hex");
        file.replaceWithText(HexText(image));
        // 1 ms after each record part: every message but the start.
        runs.push_back(Measure("wexell", updater, device, file,
                               [](const std::vector<juce::MidiMessage>& sent)
                               { return std::vector<int>(sent.size() - 1, 1); }));
    }
    if (wanted("ferrin"))
    {
        nrv::devicesim::FerrinBootLoader device(kIds);
        nrv::FerrinFWUpdater updater(kIds, "NORVANE-FERRIN-UPDATE");
        const juce::File file = WriteBytes(folder.getChildFile("ferrin.upd"),
                                           FerrinFile("NORVANE-FERRIN-UPDATE", RandomBytes(size)));
        runs.push_back(Measure("ferrin", updater, device, file, [](const auto&) { return std::vector<int>{}; }));
    }
    folder.deleteRecursively();

    std::printf("%-8s %10s %10s %10s %8s %-7s %10s %14s\n", "family", "messages", "time s", "floor s", "ratio",
                "<= 1.2", "slept s", "ratio to slept");
    bool allOk = true;
    for (const Run& run : runs)
    {
        const double ratio = run.seconds / run.floorSeconds;
        std::printf("%-8s %10zu %10.3f %10.3f %8.3f %-7s %10.3f %14.3f\n", run.family.c_str(), run.messages,
                    run.seconds, run.floorSeconds, ratio, !run.ok ? "FAILED" : ratio <= 1.2 ? "met" : "missed",
                    run.sleptSeconds, run.seconds / run.sleptSeconds);
        allOk = allOk && run.ok;
    }
    return allOk ? 0 : 1;
}
