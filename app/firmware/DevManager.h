#pragma once

#include "app/firmware/FWHelper.h"
#include "app/firmware/FWUpdater.h"
#include "app/midi/FerrinSysexMessage.h"
#include "app/model/Device.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nrv
{
// The firmware side of one device family: built from the description's firmware-updater record,
// it answers the update flow's questions and makes the family's updater.
class IDevManager
{
public:
    explicit IDevManager(const Device::FirmwareUpdater& record)
        : mRecord(record)
    {
    }
    virtual ~IDevManager() = default;

    // A new updater, owned by the caller.
    virtual IFWUpdater* CreateUpdater() = 0;
    // The family's request to enter its boot loader; most families have none.
    virtual void SendUpdateRequest(IFWHelper& /*helper*/) {}
    virtual juce::String GetFirmwareFilePattern() const { return mRecord.firmwareFilePattern; }
    virtual std::int32_t GetUpdaterUsbVendorId() const { return mRecord.updaterUsbVendorId; }
    virtual std::vector<std::int32_t> GetUpdaterUsbProductIds() const { return mRecord.updaterUsbProductIds; }
    virtual juce::String GetUserRebootMessage() const { return mRecord.userRebootMessage; }
    virtual juce::String GetPostUpdateMessage() const { return mRecord.postUpdateMessage; }
    // The whole file checked on the computer, before the device is asked to leave for its boot
    // loader: ok, or what is wrong with it. The burn has refused an empty file already.
    virtual juce::Result CheckFirmwareFile(const juce::File& /*file*/) const { return juce::Result::ok(); }
    // The same for the file's bytes as read for the burn, which are what is sent; families that
    // check only files check `file`.
    virtual juce::Result CheckFirmwareBytes(const juce::MemoryBlock& /*bytes*/, const juce::File& file) const
    {
        return CheckFirmwareFile(file);
    }

protected:
    const Device::FirmwareUpdater mRecord;
};

class YanticDevManager : public IDevManager
{
public:
    using IDevManager::IDevManager;
    IFWUpdater* CreateUpdater() override;
    // Raw bytes: a size its page count can announce.
    juce::Result CheckFirmwareBytes(const juce::MemoryBlock& bytes, const juce::File& file) const override;
};

class WexellDevManager : public IDevManager
{
public:
    explicit WexellDevManager(const Device::FirmwareUpdater& record);
    IFWUpdater* CreateUpdater() override;
    // F0, the product key, F7.
    void SendUpdateRequest(IFWHelper& helper) override;
    // Every record and its checksum.
    juce::Result CheckFirmwareFile(const juce::File& file) const override;
    juce::Result CheckFirmwareBytes(const juce::MemoryBlock& bytes, const juce::File& file) const override;

    std::int32_t GetProductCode() const { return mProductCode; }
    const std::vector<std::uint8_t>& GetProductKey() const { return mProductKey; }

private:
    std::int32_t mProductCode = 0;
    std::vector<std::uint8_t> mProductKey;
};

class ZubronDevManager : public IDevManager
{
public:
    using IDevManager::IDevManager;
    IFWUpdater* CreateUpdater() override;
    // Raw bytes: a size its block count can announce.
    juce::Result CheckFirmwareBytes(const juce::MemoryBlock& bytes, const juce::File& file) const override;
};

class FerrinDevManager : public IDevManager
{
public:
    // `ids` name the device in every frame: those of the description loaded when the update starts.
    FerrinDevManager(const Device::FirmwareUpdater& record, const FerrinIds& ids);
    IFWUpdater* CreateUpdater() override;
    // The frame that sends the device into its boot loader, always with sequence number 0.
    void SendUpdateRequest(IFWHelper& helper) override;
    // The family's first line, and an image after it.
    juce::Result CheckFirmwareFile(const juce::File& file) const override;
    juce::Result CheckFirmwareBytes(const juce::MemoryBlock& bytes, const juce::File& file) const override;

private:
    juce::String GetExpectedFirstLine() const;

    const FerrinIds mIds;
};

// The manager of the family named by the record ("yantic", "wexell", "zubron", "ferrin", "okvar";
// the name matched exactly), owned by the caller; null for any other name. The Ferrin manager takes the frame ids of the loaded
// description and is not made when they are missing.
IDevManager* CreateDevManager(Device::FirmwareUpdater record);
// The same with the Ferrin frame ids given.
IDevManager* CreateDevManager(Device::FirmwareUpdater record, const FerrinIds* ferrinIds);
} // namespace nrv
