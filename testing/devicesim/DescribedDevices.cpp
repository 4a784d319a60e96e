/*
 * Turns device descriptions in JSON into simulated MIDI devices and puts them in place of the
 * program's MIDI backend. SelectSimulatedDevicesFromEnvironment reads the descriptions named in an
 * environment variable, derives each device's identity through MakeConfig, adds its personalities
 * in the order they are to be asked, then selects the backend, plugs the devices and starts the
 * firmware sides. All of it is kept in sAttached until ReleaseSimulatedDevices takes it down.
 * Default values and tests come from loading the description into a Device, which overwrites the
 * Editor's shared store, so those loads run under a KeptValueStore.
 */
#include "testing/devicesim/DescribedDevices.h"

#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/core/Singleton.h"
#include "app/midi/SysexPattern.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "platform/Json.h"
#include "app/midi/VelmoraControls.h"
#include "app/midi/VelmoraMessages.h"
#include "app/model/Test.h"
#include "platform/Utf8.h"
#include "testing/devicesim/FerrinPersonality.h"
#include "testing/devicesim/FirmwareSide.h"
#include "testing/devicesim/SimulatedFirmware.h"
#include "testing/devicesim/SynthesizerUpdatePersonality.h"
#include "testing/devicesim/TestModePersonality.h"
#include "testing/devicesim/SynthesizerPersonality.h"
#include "testing/devicesim/VelmoraPersonality.h"

#include <algorithm>
#include <array>
#include <map>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace nrv::devicesim
{
namespace
{
// What MakeConfig needs of a description. It is filled from raw JSON by DescribedFrom or from a
// loaded Device by ConfigFromDevice, so both ways lead to the same identity. Fields left empty or
// 0 are legal and get their fallbacks in MakeConfig.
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
    // The pattern "1?[25]*" gives "102": the question mark becomes 0, the set its first character,
    // and the star adds nothing. An empty set adds nothing either, and a set that is not closed
    // ends the text there.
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

// Pairs are cut by position, so the text must hold no separators. A single digit left at the end
// is dropped, and an empty text gives no bytes, which callers treat as a missing id.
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
    // The fallback for text the format does not fit: "1.12.300" gives 1, 12, 255, 0. Bytes without
    // a number stay 0, and numbers after the fourth are ignored.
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
        // Capping at each digit, not once at the end, keeps a long run of digits from overflowing
        // the int.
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
    // USB ids are 16 bits wide, so only the low half of the described number is kept.
    config.usb = {static_cast<std::uint16_t>(described.vendorId & 0xffff),
                  static_cast<std::uint16_t>(described.productId & 0xffff)};

    const std::vector<std::uint8_t> manufacturer = HexBytes(described.manufacturerId);
    // Without an id the device uses 0x7d, which MIDI sets aside for non-commercial use. A first
    // byte of 00 introduces a three-byte id, so that form is filled up with zeros when the text is
    // too short; otherwise the id is a single byte.
    if (manufacturer.empty())
        config.identity.manufacturer = {0x7d};
    else if (manufacturer[0] == 0x00)
        config.identity.manufacturer = {0x00, manufacturer.size() > 1 ? manufacturer[1] : std::uint8_t{0},
                                        manufacturer.size() > 2 ? manufacturer[2] : std::uint8_t{0}};
    else
        config.identity.manufacturer = {manufacturer[0]};

    const std::vector<std::uint8_t> family = HexBytes(described.familyId);
    // The member id may be a pattern, and a device has to report one definite value that matches
    // it; the family id is taken as plain hexadecimal.
    const std::vector<std::uint8_t> member = HexBytes(ConcreteText(described.familyMemberId));
    for (std::size_t i = 0; i < 2; ++i)
    {
        config.identity.family[i] = i < family.size() ? family[i] : 0;
        config.identity.member[i] = i < member.size() ? member[i] : 0;
    }
    // A SysEx data byte holds seven bits.
    const std::array<std::uint8_t, 4> version = VersionBytes(described);
    // The top bit is cut off, not clamped: a described 200 is reported as 72.
    for (std::size_t i = 0; i < version.size(); ++i)
        config.identity.version[i] = static_cast<std::uint8_t>(version[i] & 0x7f);
    return config;
}

// Everything one selection keeps alive. ReleaseSimulatedDevices clears the members in an explicit
// order, because plain destruction would run in reverse and drop the sides before the devices.
struct Attached
{
    std::shared_ptr<nrv::platform::VirtualMidiBackend> backend;
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    std::vector<std::unique_ptr<FirmwareSide>> sides;
};

// Null while no simulated devices are attached. The other functions here test for that before they
// use it.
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
    // Has to be constructed before the load it guards, since it saves whatever the store holds at
    // that moment, including whether the program's document counts as modified.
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
        // Runs at the end of the scope, on an early return and during an exception as well, so a
        // failed load also gives the program its values back. The modified mark is set after the
        // values are in place, and only if it was set before.
        Editor& editor = *Editor::GetInstance();
        editor.AdoptValues(std::move(mValues));
        if (mModified)
            editor.SetModified(true, true);
    }

    // A copy would write the saved values into the store a second time when it is destroyed.
    KeptValueStore(const KeptValueStore&) = delete;
    KeptValueStore& operator=(const KeptValueStore&) = delete;

private:
    Editor::Values mValues;
    bool mModified = false;
};

// A value taken out of the Editor while the description is loaded, to be used after the program's
// own values are back.
struct DescribedValue
{
    ValueKey key;
    int value = 0;
};
// A description file read through the gate: one JSON object, or nothing.
bool ReadDescription(const juce::File& file, juce::var& description)
{
    // A file holding an array or a bare number parses well but has no object behind it, so it is
    // refused as well.
    return json::ParseJsonFile(file, description).wasOk() && description.getDynamicObject() != nullptr;
}
} // namespace

// Builds the part of the device that speaks the description's protocol. Null means the device gets
// no such part: the file is unreadable, the protocol is another one, an id or model name is not
// usable, or the values do not load. Callers must check for it.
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
        // The model name alone decides the product byte, so a description with an unknown name
        // gets no synthesizer.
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
        // Declared before the model and therefore destroyed after it, so the program's values go
        // back last. The enclosing block ends the loan as soon as the described values and ids are
        // copied out.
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
        // The values have to be copied here: after this block the Editor holds the program's
        // values again, and the same keys would read those.
        for (const auto& entry : editor.GetValueKeys())
            values.push_back({entry.second, editor.GetValue(entry.second)});
        ids.manufacturer = HexBytes(model.GetManufacturerId());
        // The product id must fit a SysEx data byte, so only its low seven bits are kept.
        ids.product = static_cast<std::uint8_t>(model.GetProductId().getHexValue32() & 0x7f);
        memories = std::max(0, static_cast<int>(model.memories));
    }

    std::unique_ptr<VelmoraPersonality> personality;
    if (v1)
        personality = std::make_unique<VelmoraV1Personality>(ids);
    else
        personality = std::make_unique<VelmoraV2Personality>(ids);
    // Each value is written to every memory the device has. With memories at 3, dialect 2 fills 0
    // to 3, where 0 is the working memory, and dialect 1 fills only 0.
    for (const DescribedValue& described : values)
    {
        // A copy, because the item id may be changed below. In dialect 1 an item id of 0 becomes
        // -1, so items 0 and -1 of one parameter end up in the same slot; keys with sub-items keep
        // their id.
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

namespace
{
// Missing properties become empty texts or 0, so a sparse description still gives a device.
DescribedIdentity DescribedFrom(const juce::var& description)
{
    DescribedIdentity described;
    described.name = description.getProperty("name", juce::String()).toString();
    described.vendorId = static_cast<juce::int64>(description.getProperty("usbVendorId", 0));
    described.manufacturerId = description.getProperty("manufacturerId", juce::String()).toString();
    described.familyId = description.getProperty("familyId", juce::String()).toString();
    described.minFirmware = description.getProperty("minFirmware", juce::String()).toString();
    described.firmwareFormat = description.getProperty("firmwareFormat", juce::String()).toString();
    // Only the first alternative counts. If the property is missing, is not an array or is empty,
    // the product id stays 0 and the member id empty.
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
    return described;
}

// How updates misbehave (NORVANE_SIMULATED_UPDATE_FAULTS): its comma-separated settings.
juce::StringArray UpdateFaultSettings()
{
    // The variable is read anew on each call. When it is not set the list is empty, and updates
    // run without faults.
    juce::StringArray settings;
    if (const char* value = std::getenv("NORVANE_SIMULATED_UPDATE_FAULTS"))
        settings.addTokens(nrv::text::TextFromBytes(value), ",", "");
    settings.trim();
    return settings;
}

// The synthesizer's update mode: "slow=<ms>" answers each message that late, "silent-after=<n>"
// answers n messages of the update, then none.
BootLoaderFaults UpdateModeFaultsFromEnvironment()
{
    // For "slow=50,silent-after=3" each answer has a delay of 50 ms, answers 0 to 2 are given, and
    // from answer 3 on there is silence, since count keeps its default of -1.
    BootLoaderFaults faults;
    for (const juce::String& setting : UpdateFaultSettings())
    {
        const juce::String name = setting.upToFirstOccurrenceOf("=", false, false).trim();
        const juce::String number = setting.fromFirstOccurrenceOf("=", false, false).trim();
        // A setting without a number, such as "no-boot-loader", is passed over here. Digits only
        // and at most six of them keep the value between 0 and 999999, well inside an int.
        if (number.isEmpty() || !number.containsOnly("0123456789") || number.length() > 6)
            continue;
        if (name == "slow")
            faults.replyDelayMs = number.getIntValue();
        else if (name == "silent-after")
        {
            faults.mode = BootLoaderFaults::Mode::Silence;
            faults.fromAnswer = number.getIntValue();
        }
    }
    return faults;
}

// For the synthesizer family only the identity is replaced; name and USB ids stay as described.
// The family's identity is built with the version MakeConfig has already cut to seven bits. If the
// name is unknown to the family, the described identity remains.
SimulatedDevice::Config ConfigFrom(const DescribedIdentity& described, bool okvar)
{
    SimulatedDevice::Config config = MakeConfig(described);
    // The family answers with its own identity; the program never asks it, so the description's
    // manufacturer id is not checked against it.
    if (okvar)
        if (const auto identity =
                SynthesizerPersonality::IdentityOf(described.name.toStdString(), config.identity.version))
            config.identity = *identity;
    return config;
}

bool IsOkvar(const juce::var& description)
{
    return description.getProperty("protocol", juce::String()).toString() == "okvar";
}

// The message a control sends as the loaded description's values set it up: a controller or a
// note; none for anything else.
// The mode whose suites leave none out.
constexpr std::int32_t kEveryTestMode = 4;

std::optional<juce::MidiMessage> ControlMessageOf(const Item& item, bool v1, int deviceGlobalParametersId, int value)
{
    const EditorValues values;
    const std::vector<juce::String> keys =
        v1 ? std::vector<juce::String>{MakeMessageKeyV1(values, item.GetId())}
           : MakeMessageKeysV2(values, Editor::GetValueItemId(&item), Editor::GetSubItemIds(&item),
                               deviceGlobalParametersId);
    // A usable key has two letters, two hexadecimal digits for the channel counted from 0, and two
    // for the number: "cc0114" is controller 20 on channel 2. The first key that fits wins, and
    // the others are passed over.
    for (const juce::String& key : keys)
    {
        const bool controller = key.startsWith("cc");
        if ((!controller && !key.startsWith("nt")) || key.length() != 6)
            continue;
        const int channel = key.substring(2, 4).getHexValue32();
        const int number = key.substring(4, 6).getHexValue32();
        // MIDI has 16 channels, so a larger value cannot be turned into a message.
        if (channel < 0 || channel > 15)
            continue;
        return controller ? juce::MidiMessage::controllerEvent(channel + 1, number, value)
                          : juce::MidiMessage::noteOn(channel + 1, number, static_cast<juce::uint8>(value));
    }
    return std::nullopt;
}

// The factory test mode of a controller of the maker's protocol, under its SysEx header, with a
// tester at the device who moves what each test of the description awaits (the suites of every
// mode, in order), the controls sending as the description's default values set them up.
std::unique_ptr<Personality> TestModeFromDescription(SimulatedDevice& device, const juce::var& description,
                                                     const juce::String& fileName)
{
    // Returns null for a protocol without this test mode. Once the header is known the test mode
    // is returned in any case, but without a tester if the description fails to load or has no
    // tests.
    const juce::String protocol = description.getProperty("protocol", juce::String()).toString();
    const juce::String manufacturer = description.getProperty("manufacturerId", juce::String()).toString();
    const juce::String product = description.getProperty("productId", juce::String()).toString();
    const bool v1 = protocol == "velmora_v1";
    juce::String header;
    if (v1)
        header = nrv::VelmoraDialectV1(manufacturer, product).GetMessageHeader();
    else if (protocol == "velmora_v2")
        header = nrv::VelmoraDialectV2(manufacturer, product, true).GetMessageHeader();
    else
        return nullptr;
    auto testMode = std::make_unique<TestModePersonality>(device, HexBytes(header));

    std::vector<nrv::Test> tests;
    std::map<juce::String, juce::MidiMessage> sent; // by control id
    try
    {
        // Inside the try block on purpose: when the load throws, unwinding puts the program's
        // values back before the handler runs.
        const KeptValueStore kept;
        nrv::Device model;
        // The test mode is set on the loaded model and fills the suites read below, so the device
        // load has to come first.
        if (model.SetDevice(fileName).failed() || model.SetDeviceTest(kEveryTestMode).failed())
            return testMode;
        for (const nrv::TestSuite& suite : model.testSuites)
            tests.insert(tests.end(), suite.GetTests().begin(), suite.GetTests().end());
        // Only the first item of a control decides its message, built with value 0 as a template.
        // Controls that send neither a controller nor a note are left out of the map.
        for (const Control* control : model.controlList)
            if (control != nullptr && !control->GetItems().empty())
                if (const auto message =
                        ControlMessageOf(*control->GetItems().front(), v1, model.deviceGlobalParametersId, 0))
                    sent.emplace(control->GetId(), *message);
    }
    catch (const std::exception& error)
    {
        Log()->LogWarning("init", "Simulated device without its tester, ", fileName.toStdString(), ": ", error.what());
        return testMode;
    }
    if (tests.empty())
        return testMode;
    // The callback owns a copy of the map, because the local one is gone when this function
    // returns. A control without an entry gives no message, so the tester has nothing to send for
    // it.
    testMode->SetTester(std::move(tests),
                        [sent](const juce::String& controlId, int value) -> std::optional<juce::MidiMessage>
                        {
                            const auto found = sent.find(controlId);
                            if (found == sent.end())
                                return std::nullopt;
                            // The value in the message's last byte.
                            juce::MidiMessage message = found->second;
                            // The message is built again from the template's channel and number,
                            // with the tester's value in place of the 0.
                            if (message.isController())
                                return juce::MidiMessage::controllerEvent(message.getChannel(),
                                                                          message.getControllerNumber(), value);
                            return juce::MidiMessage::noteOn(message.getChannel(), message.getNoteNumber(),
                                                             static_cast<juce::uint8>(value));
                        });
    return testMode;
}
} // namespace

SimulatedDevice::Config ConfigFromDescription(const juce::var& description)
{
    return ConfigFrom(DescribedFrom(description), IsOkvar(description));
}

// The counterpart of ConfigFromDescription for a Device that is already loaded. It applies the
// same rules, so changes to DescribedFrom or ConfigFrom have to be made here as well for the two
// to agree.
SimulatedDevice::Config ConfigFromDevice(const nrv::Device& device)
{
    DescribedIdentity described;
    described.name = device.GetName();
    described.vendorId = device.GetUsbVendorId();
    described.manufacturerId = device.GetManufacturerId();
    described.familyId = device.GetFamilyId();
    described.minFirmware = device.minFirmware;
    described.firmwareFormat = device.GetFirmwareFormat();
    // As with raw JSON, the first alternative stands for the device.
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

// Returns the number of devices attached. If the variable is unset or blank it returns 0 and
// changes nothing, so devices from an earlier call stay. If names are given but none is usable it
// also returns 0, yet the empty virtual backend is selected all the same.
int SelectSimulatedDevicesFromEnvironment()
{
    const char* value = std::getenv("NORVANE_SIMULATED_DEVICES");
    if (value == nullptr || nrv::text::TextFromBytes(value).trim().isEmpty())
        return 0;

    // Earlier devices are taken down first, so their sides are stopped and their backend is
    // deselected before the new one is built.
    ReleaseSimulatedDevices();
    auto attached = std::make_unique<Attached>();
    attached->backend = std::make_shared<nrv::platform::VirtualMidiBackend>();
    juce::StringArray names;
    names.addTokens(nrv::text::TextFromBytes(value), ",", "");
    // Trimming comes before the removal, since an entry of blanks only becomes empty through it:
    // "a, ,b" leaves two names.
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
        // The ending is optional in the variable: "name" and "name.json" lead to the same file.
        const juce::File file = kResourcesDir().getChildFile(name.endsWith(".json") ? name : name + ".json");
        juce::var description;
        // A description with a nonzero "testfile" is turned away like an unreadable one.
        if (!file.existsAsFile() || !ReadDescription(file, description) ||
            static_cast<juce::int64>(description.getProperty("testfile", 0)) != 0)
        {
            Log()->LogWarning("init", "Simulated device skipped, no usable description: ", name.toStdString());
            continue;
        }
        const DescribedIdentity described = DescribedFrom(description);
        const bool okvar = IsOkvar(description);
        attached->devices.push_back(std::make_unique<SimulatedDevice>(attached->backend, ConfigFrom(described, okvar)));
        // The vector holds pointers, so this reference stays valid when further devices are added.
        // The personalities and firmware sides made below are given it.
        SimulatedDevice& device = *attached->devices.back();
        // Asked before the protocol's side: the firmware update and the factory test mode, as the
        // tests attach them.
        const std::string baseName = file.getFileNameWithoutExtension().toStdString();
        if (okvar)
        {
            auto update = std::make_unique<SynthesizerUpdatePersonality>(device, described.name.toStdString(), 0);
            // Its child chips report their update done, as the tests' synthesizer does.
            update->SetChildReports({{4, 0, 50}, {1, 3, 12}, {1, 127, 10}});
            // The faults have to be set before the personality is moved into the device, after
            // which this pointer is empty.
            update->BootLoader().SetFaults(UpdateModeFaultsFromEnvironment());
            // Decides which version the device reports after an update. An image that cannot be
            // read, is damaged or was made for another description gives none. The lambda captures
            // by value, because it is called long after this loop pass has ended.
            update->SetFirmwareVersions(
                device.GetConfig().identity.version,
                [baseName, described](const std::vector<std::uint8_t>& image) -> std::optional<std::array<std::uint8_t, 4>>
                {
                    const std::optional<SimulatedImage> read = ReadSimulatedImage(image);
                    if (!read || !read->intact || read->device != baseName)
                        return std::nullopt;
                    // The new version takes the same way as the first one, through the
                    // description's firmware format and the seven-bit cut, so both are reported in
                    // the same form.
                    DescribedIdentity updated = described;
                    updated.minFirmware = read->version;
                    return ConfigFrom(updated, true).identity.version;
                });
            // It restarts with the new firmware once its update is done.
            auto restarter = FirmwareSide::MakeRestarter(device);
            // A plain pointer is enough here: moving the owner into the list does not move the
            // object, and the release destroys the devices, which hold this callback, before the
            // sides.
            update->SetRestart([side = restarter.get()] { side->PostRestart(); });
            attached->sides.push_back(std::move(restarter));
            device.AddPersonality(std::move(update));
        }
        // "no-boot-loader": a controller's boot loader never shows, as when the device was not
        // restarted into it.
        else if (!UpdateFaultSettings().contains("no-boot-loader"))
        {
            // Make may return nothing, and such a device simply has no firmware side. The callback
            // gives the identity to report for a version, worked out as at the first start.
            if (auto side = FirmwareSide::Make(attached->backend, device, description, baseName,
                                               [described](const std::string& version)
                                               {
                                                   DescribedIdentity updated = described;
                                                   updated.minFirmware = version;
                                                   return ConfigFrom(updated, false).identity;
                                               }))
                attached->sides.push_back(std::move(side));
        }
        if (std::unique_ptr<Personality> testMode = TestModeFromDescription(device, description, file.getFileName()))
            device.AddPersonality(std::move(testMode));
        if (std::unique_ptr<Personality> values = ProtocolPersonalityFromDescription(file.getFileName()))
            device.AddPersonality(std::move(values));
        Log()->LogNotice("init", "Simulated device: ", device.GetConfig().name);
    }
    // The backend is the program's before any device is plugged into it, and the sides start only
    // when all the devices are there.
    nrv::platform::SelectMidiBackend(attached->backend);
    for (const auto& device : attached->devices)
        device->Plug();
    for (const auto& side : attached->sides)
        side->Start();
    // Has to be read before the move, which leaves attached null.
    const int count = static_cast<int>(attached->devices.size());
    sAttached = std::move(attached);
    // Ties the release to the teardown of the singletons. If the devices were released by hand
    // before that, the registered call finds nothing attached and returns at once.
    RegisterSingletonRelease(&ReleaseSimulatedDevices);
    return count;
}

// Lists the current backend's input ports without those of simulated boot loaders, so that callers
// see the devices themselves. When nothing is attached the list is returned as it is.
std::vector<nrv::platform::MidiPortInfo> SimulatedDeviceInputPorts()
{
    std::vector<nrv::platform::MidiPortInfo> ports = nrv::platform::GetMidiBackend()->GetInputPorts();
    if (sAttached == nullptr)
        return ports;
    const auto bootLoader = [](const nrv::platform::MidiPortInfo& port)
    {
        // Vendor and product id must both match. A port without USB ids is kept, and a side that
        // reports no boot loader ids matches no port.
        return std::any_of(sAttached->sides.begin(), sAttached->sides.end(),
                           [&](const auto& side)
                           {
                               const auto usb = side->GetBootLoaderUsb();
                               return usb && port.usb && usb->vendorId == port.usb->vendorId &&
                                      usb->productId == port.usb->productId;
                           });
    };
    ports.erase(std::remove_if(ports.begin(), ports.end(), bootLoader), ports.end());
    return ports;
}

void ReleaseSimulatedDevices()
{
    // The pointer is taken out first, so a second call during or after the release returns at
    // once, and the port list no longer looks at sides that are going away.
    std::unique_ptr<Attached> attached = std::move(sAttached);
    if (attached == nullptr)
        return;
    // A device's requests may reach its firmware side until the device is gone.
    for (const auto& side : attached->sides)
        side->Stop();
    // The devices go before the sides because an update's restart callback holds a plain pointer
    // to its side.
    attached->devices.clear();
    attached->sides.clear();
    // The selection is cleared only if it is still this backend; one chosen by someone else in the
    // meantime is left in place.
    if (nrv::platform::GetMidiBackend() == attached->backend)
        nrv::platform::SelectMidiBackend(nullptr);
}
} // namespace nrv::devicesim
