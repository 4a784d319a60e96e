/*
 * Picks the firmware update manager that matches the updater name in a device description, and
 * gives each manager its updater, its file checks and, for some, its start message. The
 * one-argument CreateDevManager looks up the device ids where they are needed and passes them to
 * the two-argument form, which makes the choice. The checks call static functions of the updater
 * classes, so a file can be judged before an updater exists. Managers and updaters are returned as
 * raw pointers that nothing here keeps, so the receiver has to take ownership.
 */
#include "app/firmware/DevManager.h"

#include "app/core/Log.h"
#include "app/firmware/FerrinFWUpdater.h"
#include "app/firmware/OkvarFWUpdater.h"
#include "app/firmware/WexellFWUpdater.h"
#include "app/firmware/YanticFWUpdater.h"
#include "app/firmware/ZubronFWUpdater.h"

namespace nrv
{
IFWUpdater* YanticDevManager::CreateUpdater()
{
    CSingleton<CLog>::GetInstance()->LogDebug("midi", "Creating YanticFWUpdater.");
    return new YanticFWUpdater();
}

juce::Result YanticDevManager::CheckFirmwareBytes(const juce::MemoryBlock& bytes, const juce::File&) const
{
    // Only the byte count is judged; the content and the file argument play no part in the result.
    return YanticFWUpdater::CheckSize(static_cast<std::int64_t>(bytes.getSize()));
}

WexellDevManager::WexellDevManager(const Device::FirmwareUpdater& record)
    : IDevManager(record)
{
    const juce::var& extra = record.extraParameters;
    // A description without a product code yields 0 and is not rejected here.
    mProductCode = static_cast<std::int32_t>(extra.getProperty("productCode", 0));
    const juce::var key = extra.getProperty("productKey", juce::var());
    // A missing key, or one that is not an array, gives a null pointer and leaves mProductKey
    // empty. Entries keep their low 8 bits, so 300 becomes 44 and -1 becomes 255.
    if (const juce::Array<juce::var>* bytes = key.getArray())
        for (const juce::var& byte : *bytes)
            mProductKey.push_back(static_cast<std::uint8_t>(static_cast<int>(byte) & 0xff));
}

IFWUpdater* WexellDevManager::CreateUpdater()
{
    CSingleton<CLog>::GetInstance()->LogDebug("midi", "Creating WexellFWUpdater.");
    return new WexellFWUpdater(mProductCode, mProductKey);
}

void WexellDevManager::SendUpdateRequest(IFWHelper& helper)
{
    // Uses the same key that CreateUpdater passes on, so the request and the updater cannot
    // disagree.
    helper.SendMidiMessage(WexellFWUpdater::MakeStartMessage(mProductKey));
}

juce::Result WexellDevManager::CheckFirmwareFile(const juce::File& file) const
{
    // The check needs somewhere to put the image, but only the result counts; the image is dropped
    // on return.
    std::vector<std::uint8_t> image;
    return WexellFWUpdater::LoadAndCheck(file, image);
}

juce::Result WexellDevManager::CheckFirmwareBytes(const juce::MemoryBlock& bytes, const juce::File&) const
{
    std::vector<std::uint8_t> image;
    return WexellFWUpdater::DecodeAndCheck(bytes, image);
}

IFWUpdater* ZubronDevManager::CreateUpdater()
{
    CSingleton<CLog>::GetInstance()->LogDebug("midi", "Creating ZubronFWUpdater.");
    return new ZubronFWUpdater();
}

juce::Result ZubronDevManager::CheckFirmwareBytes(const juce::MemoryBlock& bytes, const juce::File&) const
{
    return ZubronFWUpdater::CheckSize(bytes.getSize());
}

FerrinDevManager::FerrinDevManager(const Device::FirmwareUpdater& record, const FerrinIds& ids)
    : IDevManager(record)
    , mIds(ids)
{
}

IFWUpdater* FerrinDevManager::CreateUpdater()
{
    return new FerrinFWUpdater(mIds, GetExpectedFirstLine());
}

juce::Result FerrinDevManager::CheckFirmwareFile(const juce::File& file) const
{
    // The opened stream is local, so it is closed on return and the check does not keep the file
    // open.
    std::unique_ptr<juce::InputStream> stream;
    return FerrinFWUpdater::OpenChecked(file, GetExpectedFirstLine(), stream);
}

juce::Result FerrinDevManager::CheckFirmwareBytes(const juce::MemoryBlock& bytes, const juce::File&) const
{
    std::unique_ptr<juce::InputStream> stream;
    // With false the stream reads the caller's block without copying it, which works because the
    // stream is gone before this call returns.
    return FerrinFWUpdater::OpenChecked(std::make_unique<juce::MemoryInputStream>(bytes, false),
                                        GetExpectedFirstLine(), stream);
}

juce::String FerrinDevManager::GetExpectedFirstLine() const
{
    // A description without this property gives an empty text, not an error.
    return mRecord.extraParameters.getProperty("updateFileFirstLine", juce::var()).toString();
}

void FerrinDevManager::SendUpdateRequest(IFWHelper& helper)
{
    // Comes before the frame is built and converted, so that the frame is made with the counter
    // already restarted.
    FerrinSysexMessage::ResetSequenceCounter();
    const FerrinSysexMessage frame(mIds, FerrinSysexMessage::kEnterBootLoader, nullptr, 0, false, -1);
    CSingleton<CLog>::GetInstance()->LogDebug("midi", "<-- Sending firmware update msg to HW");
    helper.SendMidiMessage(frame.ToMidiMessage());
}

IDevManager* CreateDevManager(Device::FirmwareUpdater record)
{
    // Stays empty for the other updaters, which therefore never touch the Device instance.
    std::optional<FerrinIds> ids;
    if (record.name == "ferrin")
    {
        const Device* device = Device::GetInstance();
        ids = FerrinIds::FromText(device->GetManufacturerId(), device->GetProductId());
    }
    // The pointer refers to the local ids and is valid only during this call. The record is moved
    // last, after its name has been read.
    return CreateDevManager(std::move(record), ids ? &*ids : nullptr);
}

IDevManager* CreateDevManager(Device::FirmwareUpdater record, const FerrinIds* ferrinIds)
{
    // A reference into record, which is why the record is passed on below without being moved. The
    // comparisons are exact, so "Ferrin" with a capital would end as unknown.
    const juce::String& name = record.name;
    if (name == "yantic")
        return new YanticDevManager(record);
    if (name == "wexell")
        return new WexellDevManager(record);
    if (name == "zubron")
        return new ZubronDevManager(record);
    if (name == "ferrin")
    {
        // Frames without the device's ids would go to no device at all.
        if (ferrinIds == nullptr)
        {
            CSingleton<CLog>::GetInstance()->LogError("description", "Updater 'ferrin': the description has no valid ",
                                                      "manufacturer and product ids, can't launch firmware update.");
            // Null stands for missing ids as well as for an unknown name; only the log tells them
            // apart, and callers must test for it.
            return nullptr;
        }
        return new FerrinDevManager(record, *ferrinIds);
    }
    if (name == "okvar")
        return new OkvarDevManager(record);
    CSingleton<CLog>::GetInstance()->LogError("description", "Updater '", name,
                                              "' unknown, can't launch firmware update.");
    return nullptr;
}
} // namespace nrv
