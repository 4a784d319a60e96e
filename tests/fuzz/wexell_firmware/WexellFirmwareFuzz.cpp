// Arbitrary bytes as a Wexell firmware file, through the family's check of a chosen file (of the
// bytes read for the burn and of the file) and the whole update against the simulated boot loader.
// A file the check refuses must fail the update before anything but nothing is sent; a file it
// takes must arrive at the boot loader exactly as the check decoded it.
#include "tests/support/ReplyFuzzing.h"

#include "app/firmware/DevManager.h"
#include "app/firmware/WexellFWUpdater.h"
#include "testing/devicesim/BootLoaderPersonality.h"

#include <memory>
#include <vector>

namespace
{
using namespace nrv;

const std::vector<std::uint8_t> kKey{0x11, 0x22, 0x33};

// As a description names the family: its product code and key.
FirmwareUpdater Record()
{
    FirmwareUpdater record;
    record.present = true;
    record.name = "wexell";
    record.extraParameters = juce::JSON::parse(R"({"productCode": 74, "productKey": [17, 34, 51]})");
    return record;
}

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

    static WexellDevManager manager(Record());
    const bool valid = manager.CheckFirmwareBytes(juce::MemoryBlock(data, size), file).wasOk();
    if (manager.CheckFirmwareFile(file).wasOk() != valid)
        std::abort();
    std::vector<std::uint8_t> image;
    if (WexellFWUpdater::DecodeAndCheck(data, size, image).wasOk() != valid)
        std::abort();
    devicesim::WexellBootLoader bootLoader(kKey, valid ? image.size() : 0);
    const std::unique_ptr<IFWUpdater> owned(manager.CreateUpdater());
    IFWUpdater& updater = *owned;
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
