// Arbitrary bytes as the update file of the Ferrin, Zubron or Yantic family (the first input byte
// picks it), through the whole update against the family's simulated boot loader. A Ferrin file
// must start with the line naming the update; whatever a family takes must arrive at the boot
// loader exactly as the file holds it.
#include "tests/support/ReplyFuzzing.h"

#include "app/firmware/FerrinFWUpdater.h"
#include "app/firmware/YanticFWUpdater.h"
#include "app/firmware/ZubronFWUpdater.h"
#include "testing/devicesim/BootLoaderPersonality.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace nrv;

const FerrinIds kIds{{0x00, 0x31, 0x7c}, 0x03};
const std::string kFirstLine = "NORVANE-FERRIN-UPDATE 2.1";

juce::File Prepare()
{
    fuzz::MuteStandardOutput();
    fuzz::UseFreshDataRoot("firmware");
    return juce::File(std::getenv("NORVANE_DATA_ROOT")).getChildFile("firmware.bin");
}

// The firmware bytes behind a first line ended by "\n", "\r" or "\r\n"; nothing when the file
// does not start with the expected line.
std::optional<std::vector<std::uint8_t>> FerrinFirmware(const std::vector<std::uint8_t>& file)
{
    if (file.size() <= kFirstLine.size() || !std::equal(kFirstLine.begin(), kFirstLine.end(), file.begin()))
        return std::nullopt;
    std::size_t at = kFirstLine.size();
    if (file[at] == '\r')
        at += at + 1 < file.size() && file[at + 1] == '\n' ? 2 : 1;
    else if (file[at] == '\n')
        at += 1;
    else
        return std::nullopt;
    return std::vector<std::uint8_t>(file.begin() + static_cast<long>(at), file.end());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const juce::File file = Prepare();
    fuzz::MuteStandardOutput();
    if (size == 0)
        return 0;
    const int family = data[0] % 3;
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    // Yantic pages and Zubron blocks are paced by pauses: larger files only slow the fuzzer down.
    if (bytes.size() > (family == 2 ? 512u : 4096u))
        return 0;
    file.replaceWithData(bytes.data(), bytes.size());

    std::unique_ptr<IFWUpdater> updater;
    std::unique_ptr<devicesim::BootLoaderPersonality> bootLoader;
    std::optional<std::vector<std::uint8_t>> expected;
    switch (family)
    {
    case 0:
        updater = std::make_unique<FerrinFWUpdater>(kIds, juce::String(kFirstLine));
        bootLoader = std::make_unique<devicesim::FerrinBootLoader>(kIds);
        expected = FerrinFirmware(bytes);
        if (expected && expected->empty())
            expected.reset();
        break;
    case 1:
        updater = std::make_unique<ZubronFWUpdater>();
        bootLoader = std::make_unique<devicesim::ZubronBootLoader>();
        if (!bytes.empty())
            expected = bytes;
        break;
    default:
        updater = std::make_unique<YanticFWUpdater>();
        bootLoader = std::make_unique<devicesim::YanticBootLoader>();
        if (!bytes.empty())
        {
            expected = bytes;
            expected->resize(YanticFWUpdater::kPageSize, 0xff);
        }
        break;
    }
    fuzz::ArmedFWHelper helper(*updater, *bootLoader);
    updater->SetHelper(&helper);
    updater->SetFirmwareFile(file.getFullPathName());
    const juce::Result result = updater->Update();
    updater->Finish();
    if (result.wasOk() != expected.has_value())
        std::abort();
    if (expected && bootLoader->GetImage() != *expected)
        std::abort();
    return 0;
}
