#include "testing/devicesim/DescribedDevices.h"

#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/core/Singleton.h"
#include "app/midi/SysexPattern.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "platform/Json.h"
#include "testing/devicesim/FerrinPersonality.h"
#include "testing/devicesim/SynthesizerPersonality.h"
#include "testing/devicesim/VelmoraPersonality.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace nrv::devicesim
{
namespace
{
struct DescribedIdentity
{
    juce::String name;
    juce::int64 vendorId = 0;
    juce::int64 productId = 0;
    juce::String manufacturerId;
    juce::String familyId;
    juce::String familyMemberId;
    juce::String minFirmware;
    juce::String firmwareFormat;
};

// One concrete text the pattern matches: wildcards become 0, a set its first character.
juce::String ConcreteText(const juce::String& pattern)
{
    juce::String text;
    for (int i = 0; i < pattern.length(); ++i)
    {
        const juce::juce_wchar c = pattern[i];
        if (c == '?' || c == '*')
            text += c == '?' ? "0" : "";
        else if (c == '[')
        {
            const int close = pattern.indexOfChar(i + 1, ']');
            if (close < 0)
                break;
            if (close > i + 1)
                text += juce::String::charToString(pattern[i + 1]);
            i = close;
        }
        else
            text += juce::String::charToString(c);
    }
    return text;
}

std::vector<std::uint8_t> HexBytes(const juce::String& hex)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i + 1 < hex.length(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(hex.substring(i, i + 2).getHexValue32() & 0xff));
    return bytes;
}

// The version the device reports: its description's minimum, read through the description's own
// firmware format so that the program shows and accepts it as that text. A text the format does
// not fit gives its numbers in order.
std::array<std::uint8_t, 4> VersionBytes(const DescribedIdentity& described)
{
    if (const auto bytes = nrv::ReadFirmwareVersion(described.firmwareFormat, described.minFirmware))
        return *bytes;
    std::array<std::uint8_t, 4> bytes{};
    std::size_t next = 0;
    const juce::String& text = described.minFirmware;
    for (int i = 0; i < text.length() && next < bytes.size();)
    {
        if (!juce::CharacterFunctions::isDigit(text[i]))
        {
            ++i;
            continue;
        }
        int value = 0;
        for (; i < text.length() && juce::CharacterFunctions::isDigit(text[i]); ++i)
            value = std::min(255, value * 10 + static_cast<int>(text[i] - '0'));
        bytes[next++] = static_cast<std::uint8_t>(value);
    }
    return bytes;
}

SimulatedDevice::Config MakeConfig(const DescribedIdentity& described)
{
    SimulatedDevice::Config config;
    config.name = described.name.isNotEmpty() ? described.name.toStdString() : "Simulated Device";
    config.usb = {static_cast<std::uint16_t>(described.vendorId & 0xffff),
                  static_cast<std::uint16_t>(described.productId & 0xffff)};

    const std::vector<std::uint8_t> manufacturer = HexBytes(described.manufacturerId);
    if (manufacturer.empty())
        config.identity.manufacturer = {0x7d};
    else if (manufacturer[0] == 0x00)
        config.identity.manufacturer = {0x00, manufacturer.size() > 1 ? manufacturer[1] : std::uint8_t{0},
                                        manufacturer.size() > 2 ? manufacturer[2] : std::uint8_t{0}};
    else
        config.identity.manufacturer = {manufacturer[0]};

    const std::vector<std::uint8_t> family = HexBytes(described.familyId);
    const std::vector<std::uint8_t> member = HexBytes(ConcreteText(described.familyMemberId));
    for (std::size_t i = 0; i < 2; ++i)
    {
        config.identity.family[i] = i < family.size() ? family[i] : 0;
        config.identity.member[i] = i < member.size() ? member[i] : 0;
    }
    // A SysEx data byte holds seven bits.
    const std::array<std::uint8_t, 4> version = VersionBytes(described);
    for (std::size_t i = 0; i < version.size(); ++i)
        config.identity.version[i] = static_cast<std::uint8_t>(version[i] & 0x7f);
    return config;
}

struct Attached
{
    std::shared_ptr<nrv::platform::VirtualMidiBackend> backend;
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
};

std::unique_ptr<Attached> sAttached;

CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}

// Keeps the program's value store as it was across a description loaded apart (a load replaces
// the store's contents).
class KeptValueStore
{
public:
    KeptValueStore()
    {
        const Editor& editor = *Editor::GetInstance();
        mValues.templateValues = editor.GetTemplateValues();
        mValues.deviceGlobalValues = editor.GetDeviceGlobalValues();
        mValues.valueKeys = editor.GetValueKeys();
        mValues.paramIds = editor.GetParamIds();
        for (std::size_t id = 0; id < Editor::kIndexedParamIds; ++id)
            mValues.paramItemIds[id] = editor.GetParamItemIds(static_cast<std::int32_t>(id));
        mValues.deviceGlobalParamId = editor.GetDeviceGlobalParamId();
        mModified = editor.IsModified();
    }

    ~KeptValueStore()
    {
        Editor& editor = *Editor::GetInstance();
        editor.AdoptValues(std::move(mValues));
        if (mModified)
            editor.SetModified(true, true);
    }

    KeptValueStore(const KeptValueStore&) = delete;
    KeptValueStore& operator=(const KeptValueStore&) = delete;

private:
    Editor::Values mValues;
    bool mModified = false;
};

struct DescribedValue
{
    ValueKey key;
    int value = 0;
};
// A description file read through the gate: one JSON object, or nothing.
bool ReadDescription(const juce::File& file, juce::var& description)
{
    return json::ParseJsonFile(file, description).wasOk() && description.getDynamicObject() != nullptr;
}
} // namespace

std::unique_ptr<Personality> ProtocolPersonalityFromDescription(const juce::String& fileName)
{
    juce::var description;
    const juce::File file = kResourcesDir().getChildFile(fileName);
    if (!ReadDescription(file, description))
        return nullptr;
    const juce::String protocol = description.getProperty("protocol", juce::String()).toString();
    if (protocol == "ferrin")
    {
        // The drum controllers take whole templates only: the frames need the ids, no values.
        const std::optional<nrv::FerrinIds> ids =
            nrv::FerrinIds::FromText(description.getProperty("manufacturerId", juce::String()).toString(),
                                     description.getProperty("productId", juce::String()).toString());
        if (!ids)
        {
            Log()->LogWarning("init", "Simulated device without its template side, ", fileName.toStdString(),
                              " names no usable manufacturer or product id");
            return nullptr;
        }
        return std::make_unique<FerrinPersonality>(*ids);
    }
    if (protocol == "okvar")
    {
        const std::string model = description.getProperty("name", juce::String()).toString().toStdString();
        if (const std::optional<std::uint8_t> product = SynthesizerPersonality::ProductByteOf(model))
        {
            auto synthesizer = std::make_unique<SynthesizerPersonality>(*product);
            synthesizer->SeedPresets();
            return synthesizer;
        }
        return nullptr;
    }
    const bool v1 = protocol == "velmora_v1";
    if (!v1 && protocol != "velmora_v2")
        return nullptr;

    VelmoraDeviceIds ids;
    std::vector<DescribedValue> values;
    int memories = 0;
    {
        const KeptValueStore kept;
        nrv::Device model;
        const juce::Result loaded = model.SetDevice(fileName);
        if (loaded.failed())
        {
            Log()->LogWarning("init", "Simulated device without its values, ", fileName.toStdString(),
                              " not loaded: ", loaded.getErrorMessage().toStdString());
            return nullptr;
        }
        const Editor& editor = *Editor::GetInstance();
        for (const auto& entry : editor.GetValueKeys())
            values.push_back({entry.second, editor.GetValue(entry.second)});
        ids.manufacturer = HexBytes(model.GetManufacturerId());
        ids.product = static_cast<std::uint8_t>(model.GetProductId().getHexValue32() & 0x7f);
        memories = std::max(0, static_cast<int>(model.memories));
    }

    std::unique_ptr<VelmoraPersonality> personality;
    if (v1)
        personality = std::make_unique<VelmoraV1Personality>(ids);
    else
        personality = std::make_unique<VelmoraV2Personality>(ids);
    for (const DescribedValue& described : values)
    {
        ValueKey key = described.key;
        // Dialect 1 sends no item byte for ids below 1: the device keeps those values once per
        // parameter, in its slot without item.
        if (v1 && key.subItemIds.empty() && key.itemId < 1)
            key.itemId = -1;
        // A device holds 7-bit values.
        const int value = std::clamp(described.value, 0, 127);
        // Dialect 1 knows only the working memory.
        for (int memory = 0; memory <= (v1 ? 0 : memories); ++memory)
            personality->SetValue(memory, key.itemId, key.paramId, key.subItemIds, value);
    }
    return personality;
}

SimulatedDevice::Config ConfigFromDescription(const juce::var& description)
{
    DescribedIdentity described;
    described.name = description.getProperty("name", juce::String()).toString();
    described.vendorId = static_cast<juce::int64>(description.getProperty("usbVendorId", 0));
    described.manufacturerId = description.getProperty("manufacturerId", juce::String()).toString();
    described.familyId = description.getProperty("familyId", juce::String()).toString();
    described.minFirmware = description.getProperty("minFirmware", juce::String()).toString();
    described.firmwareFormat = description.getProperty("firmwareFormat", juce::String()).toString();
    if (const juce::Array<juce::var>* alternatives = description.getProperty("alternatives", juce::var()).getArray())
    {
        if (!alternatives->isEmpty())
        {
            described.productId =
                static_cast<juce::int64>(alternatives->getReference(0).getProperty("usbProductId", 0));
            described.familyMemberId =
                alternatives->getReference(0).getProperty("familyMemberId", juce::String()).toString();
        }
    }
    SimulatedDevice::Config config = MakeConfig(described);
    // The family answers with its own identity; the program never asks it, so the description's
    // manufacturer id is not checked against it.
    if (description.getProperty("protocol", juce::String()).toString() == "okvar")
        if (const auto identity =
                SynthesizerPersonality::IdentityOf(described.name.toStdString(), config.identity.version))
            config.identity = *identity;
    return config;
}

SimulatedDevice::Config ConfigFromDevice(const nrv::Device& device)
{
    DescribedIdentity described;
    described.name = device.GetName();
    described.vendorId = device.GetUsbVendorId();
    described.manufacturerId = device.GetManufacturerId();
    described.familyId = device.GetFamilyId();
    described.minFirmware = device.minFirmware;
    described.firmwareFormat = device.GetFirmwareFormat();
    if (!device.GetAlternatives().empty())
    {
        described.productId = device.GetAlternatives().front().usbProductId;
        described.familyMemberId = device.GetAlternatives().front().familyMemberId;
    }
    SimulatedDevice::Config config = MakeConfig(described);
    if (device.UsesOkvarProtocol())
        if (const auto identity =
                SynthesizerPersonality::IdentityOf(described.name.toStdString(), config.identity.version))
            config.identity = *identity;
    return config;
}

int SelectSimulatedDevicesFromEnvironment()
{
    const char* value = std::getenv("NORVANE_SIMULATED_DEVICES");
    if (value == nullptr || juce::String(value).trim().isEmpty())
        return 0;

    ReleaseSimulatedDevices();
    auto attached = std::make_unique<Attached>();
    attached->backend = std::make_shared<nrv::platform::VirtualMidiBackend>();
    juce::StringArray names;
    names.addTokens(juce::String(value), ",", "");
    names.trim();
    names.removeEmptyStrings();
    for (const juce::String& name : names)
    {
        // Base names only: the variable must not reach outside the description folder.
        if (name.containsAnyOf("/\\") || name == "." || name == "..")
        {
            Log()->LogWarning("init", "Simulated device skipped, not a description name: ", name.toStdString());
            continue;
        }
        const juce::File file = kResourcesDir().getChildFile(name.endsWith(".json") ? name : name + ".json");
        juce::var description;
        if (!file.existsAsFile() || !ReadDescription(file, description) ||
            static_cast<juce::int64>(description.getProperty("testfile", 0)) != 0)
        {
            Log()->LogWarning("init", "Simulated device skipped, no usable description: ", name.toStdString());
            continue;
        }
        attached->devices.push_back(
            std::make_unique<SimulatedDevice>(attached->backend, ConfigFromDescription(description)));
        if (std::unique_ptr<Personality> values = ProtocolPersonalityFromDescription(file.getFileName()))
            attached->devices.back()->AddPersonality(std::move(values));
        Log()->LogNotice("init", "Simulated device: ", attached->devices.back()->GetConfig().name);
    }
    nrv::platform::SelectMidiBackend(attached->backend);
    for (const auto& device : attached->devices)
        device->Plug();
    const int count = static_cast<int>(attached->devices.size());
    sAttached = std::move(attached);
    RegisterSingletonRelease(&ReleaseSimulatedDevices);
    return count;
}

void ReleaseSimulatedDevices()
{
    std::unique_ptr<Attached> attached = std::move(sAttached);
    if (attached == nullptr)
        return;
    attached->devices.clear();
    if (nrv::platform::GetMidiBackend() == attached->backend)
        nrv::platform::SelectMidiBackend(nullptr);
}
} // namespace nrv::devicesim
