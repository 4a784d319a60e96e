// Arbitrary bytes as the update file of the Ferrin, Zubron, Yantic or Okvar family (the first input
// byte picks it). The family's check of a chosen file, made before the device is asked to leave for
// its boot loader, must take exactly the files the family can burn, from the bytes and from the file
// alike: the Ferrin, Zubron and Yantic files then go through the whole update against the family's
// simulated boot loader, where a Ferrin file must start with the line naming the update and
// whatever a family takes must arrive exactly as the file holds it; an Okvar file must be the
// synthesizer's key scrambled with an image behind it, under a name that gives a version.
#include "tests/support/ReplyFuzzing.h"

#include "app/firmware/DevManager.h"
#include "app/firmware/FerrinFWUpdater.h"
#include "app/firmware/OkvarFWUpdater.h"
#include "app/firmware/YanticFWUpdater.h"
#include "app/firmware/ZubronFWUpdater.h"
#include "app/synth/FirmwareDataFile.h"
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
const std::string kSynthesizerKey = "FuzzKeyText-0123456789ab";

juce::File Prepare()
{
    fuzz::MuteStandardOutput();
    fuzz::UseFreshDataRoot("firmware");
    return juce::File(std::getenv("NORVANE_DATA_ROOT")).getChildFile("Firmware_1.2.bin");
}

FirmwareUpdater Record(const char* name)
{
    FirmwareUpdater record;
    record.present = true;
    record.name = name;
    if (record.name == "ferrin")
        record.extraParameters = juce::JSON::parse("{\"updateFileFirstLine\": \"" + juce::String(kFirstLine) + "\"}");
    return record;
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

// The synthesizer's check of a file's contents, as the librarian link makes it.
struct SynthesizerLink : IOkvarFirmwareLink
{
    juce::Result CheckFirmwareFile(const juce::MemoryBlock& bytes) override
    {
        return Velmora::TorvikRodaru::FirmwareDataFile::Check(bytes, kSynthesizerKey);
    }
    void StartFirmwareUpdate(const juce::String&, const juce::MemoryBlock&) override {}
    bool IsFirmwareUpdateFinished() override { return true; }
    double GetFirmwareUpdateProgress() override { return 1.0; }
    bool IsFirmwareUpdateSuccessful() override { return true; }
    std::string GetUpdateStatusText() override { return {}; }
};

// Whether a synthesizer file holds an image: unscrambled with the key, it starts with the key and
// one separator byte, and more follows.
bool HoldsSynthesizerImage(std::vector<std::uint8_t> file)
{
    Velmora::TorvikRodaru::FirmwareScrambler scrambler;
    scrambler.SetKey(kSynthesizerKey.data(), static_cast<int>(kSynthesizerKey.size()));
    scrambler.Unscramble(file.data(), file.size());
    return file.size() > kSynthesizerKey.size() + 1 &&
           std::equal(kSynthesizerKey.begin(), kSynthesizerKey.end(), file.begin());
}

// What a family's check of the file itself looks at, besides the bytes read for the burn.
enum class FileCheck
{
    kNothing,  // Zubron, Yantic
    kName,     // Okvar: the version its name gives
    kContents, // Ferrin
};

// The family's check of the bytes read for the burn takes them exactly when the family can burn
// them, and its check of the file agrees.
void CheckAgrees(const IDevManager& manager, const std::vector<std::uint8_t>& bytes, const juce::File& file,
                 bool burnable, FileCheck fileCheck)
{
    if (manager.CheckFirmwareBytes(juce::MemoryBlock(bytes.data(), bytes.size()), file).wasOk() != burnable)
        std::abort();
    if (fileCheck == FileCheck::kName && manager.CheckFirmwareFile(file).failed())
        std::abort();
    if (fileCheck == FileCheck::kContents && manager.CheckFirmwareFile(file).wasOk() != burnable)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const juce::File file = Prepare();
    fuzz::MuteStandardOutput();
    if (size == 0)
        return 0;
    const int family = data[0] % 4;
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    // Yantic pages and Zubron blocks are paced by pauses: larger files only slow the fuzzer down.
    if (bytes.size() > (family == 2 ? 512u : 4096u))
        return 0;
    file.replaceWithData(bytes.data(), bytes.size());

    std::unique_ptr<IDevManager> manager;
    std::unique_ptr<devicesim::BootLoaderPersonality> bootLoader;
    std::optional<std::vector<std::uint8_t>> expected;
    switch (family)
    {
    case 0:
        manager = std::make_unique<FerrinDevManager>(Record("ferrin"), kIds);
        bootLoader = std::make_unique<devicesim::FerrinBootLoader>(kIds);
        expected = FerrinFirmware(bytes);
        if (expected && expected->empty())
            expected.reset();
        break;
    case 1:
        manager = std::make_unique<ZubronDevManager>(Record("zubron"));
        bootLoader = std::make_unique<devicesim::ZubronBootLoader>();
        if (!bytes.empty())
            expected = bytes;
        break;
    case 2:
        manager = std::make_unique<YanticDevManager>(Record("yantic"));
        bootLoader = std::make_unique<devicesim::YanticBootLoader>();
        if (!bytes.empty())
        {
            expected = bytes;
            expected->resize(YanticFWUpdater::kPageSize, 0xff);
        }
        break;
    default:
    {
        // The synthesizer's update runs over its own link: the check alone is fed here.
        OkvarDevManager okvar(Record("okvar"));
        SynthesizerLink link;
        okvar.SetLibrarianController(&link);
        CheckAgrees(okvar, bytes, file, HoldsSynthesizerImage(bytes), FileCheck::kName);
        // A name that gives no version is refused whatever the file holds.
        if (okvar.CheckFirmwareBytes(juce::MemoryBlock(bytes.data(), bytes.size()), file.getSiblingFile("Firmware.bin"))
                .wasOk())
            std::abort();
        return 0;
    }
    }
    CheckAgrees(*manager, bytes, file, expected.has_value(), family == 0 ? FileCheck::kContents : FileCheck::kNothing);
    const std::unique_ptr<IFWUpdater> updater(manager->CreateUpdater());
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
