// Arbitrary bytes as a Wexell firmware file, through the whole update against the simulated boot
// loader. A file the check refuses must fail the update before anything but nothing is sent; a
// file it takes must arrive at the boot loader exactly as the check decoded it.
#include "tests/support/ReplyFuzzing.h"

#include "app/firmware/WexellFWUpdater.h"
#include "testing/devicesim/BootLoaderPersonality.h"

#include <vector>

namespace
{
using namespace nrv;

const std::vector<std::uint8_t> kKey{0x11, 0x22, 0x33};

juce::File Prepare()
{
    fuzz::MuteStandardOutput();
    fuzz::UseFreshDataRoot("wexell");
    return juce::File(std::getenv("NORVANE_DATA_ROOT")).getChildFile("firmware.hex");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const juce::File file = Prepare();
    fuzz::MuteStandardOutput();
    // Every record part is paced by a pause: larger files only slow the fuzzer down.
    if (size > 1024)
        return 0;
    file.replaceWithData(data, size);

    std::vector<std::uint8_t> image;
    const bool valid = WexellFWUpdater::DecodeAndCheck(data, size, image).wasOk();
    devicesim::WexellBootLoader bootLoader(kKey, valid ? image.size() : 0);
    WexellFWUpdater updater(0x4a, kKey);
    fuzz::ArmedFWHelper helper(updater, bootLoader);
    updater.SetHelper(&helper);
    updater.SetFirmwareFile(file.getFullPathName());
    const juce::Result result = updater.Update();
    updater.Finish();
    if (result.wasOk() != valid)
        std::abort();
    if (valid && bootLoader.GetImage() != image)
        std::abort();
    return 0;
}
