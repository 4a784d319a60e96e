/*
 * Builds the list of device models from the JSON descriptions in the resources folder and tracks
 * which of them are plugged in. The first GetInstance call constructs the catalogue, and its Scan
 * fills the entries and the lines about files left out; after that only the connection fields
 * change. USB reports go through HandOver, which applies them at once on the message thread or
 * queues them there, and Apply then updates the matching entry and broadcasts. The queries walk
 * the same entries in folder order and take no lock, which is why changes are confined to one
 * thread.
 */
#include "app/midi/DevicesInfo.h"

#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/core/Singleton.h"
#include "app/model/JsonReading.h"
#include "platform/Directory.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <atomic>

namespace nrv
{
namespace
{
DevicesInfo* sInstance = nullptr;
// Raised once for each catalogue built, so the first gets 1 and no two share a number, even when
// one is released and another is made.
std::atomic<std::uint64_t> sGenerations{0};

// Keeps the low 16 bits of the value and the order of first appearance, so 0x12345 is stored as
// 0x2345 and a repeated id is stored once.
void AddOnce(std::vector<std::uint16_t>& ids, const juce::var& value)
{
    const auto id = static_cast<std::uint16_t>(static_cast<juce::int64>(value) & 0xFFFF);
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

// False for a missing key, a text or a floating-point value.
bool IsInteger(const juce::var& value)
{
    return value.isInt() || value.isInt64();
}
} // namespace

DevicesInfo* DevicesInfo::GetInstance()
{
    if (sInstance == nullptr)
    {
        // Scan runs inside the constructor, before the pointer is set. Nothing it calls may ask
        // for GetInstance, or a second catalogue would be started.
        sInstance = new DevicesInfo();
        RegisterSingletonRelease(&DevicesInfo::ReleaseInstance);
    }
    return sInstance;
}

void DevicesInfo::ReleaseInstance()
{
    // The pointer is cleared before the object goes, so a queued hand-over that runs later no
    // longer finds this catalogue as the current one.
    DevicesInfo* instance = sInstance;
    sInstance = nullptr;
    delete instance;
}

DevicesInfo::DevicesInfo()
    : mGeneration(++sGenerations)
{
    Scan();
}

DevicesInfo::~DevicesInfo() = default;

void DevicesInfo::Scan()
{
    const juce::File folder = kResourcesDir();
    // Logged as it is found, and kept for the box that tells the user; the line names the file.
    const auto leaveOut = [this](const juce::String& line)
    {
        juce::Logger::writeToLog(line);
        CSingleton<CLog>::GetInstance()->LogWarning("description", "Left out of the device list: ", line.toStdString());
        mLeftOut.push_back(line);
    };
    std::vector<juce::File> files;
    // The sorted order decides the device numbers, so an unchanged folder gives the same numbers
    // at each start.
    for (const std::string& name : platform::ListDirectorySorted(folder.getFullPathName().toStdString()))
    {
        const juce::File file = folder.getChildFile(nrv::text::TextFromBytes(name));
        // The ending is compared with letter case, so a file ending in ".JSON" is passed over
        // without a line in the list of files left out.
        if (!file.getFileName().endsWith(".json"))
            continue;
        // Shown replaced, the name would name another file or none: such a file is never read.
        if (!nrv::text::IsValidUtf8(name))
        {
            leaveOut(file.getFileName() + ": its name is no UTF-8 text");
            continue;
        }
        files.push_back(file);
    }
    mEntries.reserve(files.size());
    // Numbers count the files, not the entries. If the second of three files can't be read, the
    // others still get 1 and 3, so a number must not be used as an index into mEntries.
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        juce::var description;
        const juce::Result read = json::ReadDescriptionFile(files[i], files[i].getFileName(), description);
        if (read.failed() || description.isVoid())
        {
            // None read without a failure: the file went since the folder was listed.
            leaveOut(read.failed() ? read.getErrorMessage() : files[i].getFileName() + " is missing");
            continue;
        }
        // A missing key reads as 0, a normal device. A test description is dropped without a
        // message but still uses up its number.
        if (static_cast<juce::int64>(description.getProperty("testfile", 0)) != 0)
            continue;
        mEntries.push_back(ReadEntry(description, static_cast<std::int32_t>(i + 1), files[i].getFileName()));
    }
}

DevicesInfo::DeviceEntry DevicesInfo::ReadEntry(const juce::var& description, std::int32_t number,
                                                const juce::String& fileName)
{
    DeviceEntry entry;
    entry.name = description.getProperty("name", juce::String()).toString();
    entry.number = number;
    entry.fileName = fileName;
    entry.usbVendorId =
        static_cast<std::uint16_t>(static_cast<juce::int64>(description.getProperty("usbVendorId", 0)) & 0xFFFF);
    // Without an array here the entry gets no product ids; it is still listed, but Apply can never
    // match it.
    const juce::var alternatives = description.getProperty("alternatives", juce::var());
    if (const juce::Array<juce::var>* list = alternatives.getArray())
    {
        for (const juce::var& alternative : *list)
        {
            AddOnce(entry.usbProductIds, alternative.getProperty("usbProductId", 0));
            const juce::var updater =
                alternative.getProperty("firmwareUpdater", juce::var()).getProperty("updaterUsbProductId", juce::var());
            // The updater ids may be an array or one integer. The single value is checked first so
            // that a missing key does not add id 0.
            if (const juce::Array<juce::var>* ids = updater.getArray())
            {
                for (const juce::var& id : *ids)
                    AddOnce(entry.updaterUsbProductIds, id);
            }
            else if (IsInteger(updater))
                AddOnce(entry.updaterUsbProductIds, updater);
        }
    }
    return entry;
}

// The first entry wins when two share a name. The pointer stays valid until the catalogue is
// released, because mEntries does not grow after Scan.
const DevicesInfo::DeviceEntry* DevicesInfo::FindByName(const juce::String& name) const
{
    for (const DeviceEntry& entry : mEntries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

std::vector<DevicesInfo::NameAndNumber> DevicesInfo::GetConnectedDevices() const
{
    std::vector<NameAndNumber> devices;
    for (const DeviceEntry& entry : mEntries)
        if (entry.connected)
            devices.emplace_back(entry.name, entry.number);
    return devices;
}

std::vector<DevicesInfo::NameAndNumber> DevicesInfo::GetDisconnectedDevices() const
{
    std::vector<NameAndNumber> devices;
    for (const DeviceEntry& entry : mEntries)
        if (!entry.connected)
            devices.emplace_back(entry.name, entry.number);
    return devices;
}

// An unknown name gives an empty string.
juce::String DevicesInfo::GetFileName(const juce::String& name) const
{
    const DeviceEntry* entry = FindByName(name);
    return entry != nullptr ? entry->fileName : juce::String();
}

bool DevicesInfo::IsConnected(const juce::String& name) const
{
    const DeviceEntry* entry = FindByName(name);
    return entry != nullptr && entry->connected;
}

void DevicesInfo::DeviceArrived(std::uint16_t vendorId, std::uint16_t productId)
{
    HandOver(vendorId, productId, true);
}

void DevicesInfo::DeviceRemoved(std::uint16_t vendorId, std::uint16_t productId)
{
    HandOver(vendorId, productId, false);
}

void DevicesInfo::HandOver(std::uint16_t vendorId, std::uint16_t productId, bool arrived)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return Apply(vendorId, productId, arrived);

    // The entries belong to the message thread; the watch thread only queues the event.
    DevicesInfo* const self = this;
    const std::uint64_t generation = mGeneration;
    juce::MessageManager::callAsync(
        [self, generation, vendorId, productId, arrived]
        {
            // The pointers are compared first, so self is only dereferenced when it is the live
            // catalogue. The generation then rules out a newer one that was allocated at the same
            // address.
            if (sInstance == self && self->mGeneration == generation)
                self->Apply(vendorId, productId, arrived);
        });
}

// Only the first entry with this vendor and product id changes. Ids that match no entry change
// nothing and send no notice.
void DevicesInfo::Apply(std::uint16_t vendorId, std::uint16_t productId, bool arrived)
{
    for (DeviceEntry& entry : mEntries)
    {
        if (entry.usbVendorId != vendorId ||
            std::find(entry.usbProductIds.begin(), entry.usbProductIds.end(), productId) == entry.usbProductIds.end())
            continue;
        entry.connected = arrived;
        entry.connectedProductId = arrived ? productId : kNotConnected;
        // JUCE delivers this later from the message loop, so listeners see the finished state and
        // several quick changes may reach them as one notice.
        sendChangeMessage();
        return;
    }
}
} // namespace nrv
