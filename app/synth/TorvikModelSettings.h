#pragma once

#include "app/core/Singleton.h"

#include <cstdint>
#include <string>

namespace Velmora::TorvikRodaru
{
// Everything that differs between the family's three models ("Oskel", "Pirrel", "Quandor"). Empty
// until a model is selected; selection happens on the message thread before any worker of the link
// starts, so readers on other threads see a settled record.
class TorvikModelSettings : public CSingleton<TorvikModelSettings>
{
public:
    // Exact, case-sensitive. Any other name throws std::invalid_argument and keeps every field.
    void SelectModel(const std::string& name);

    const std::string& GetModelName() const { return mModelName; }
    const std::string& GetFirmwareFilePattern() const { return mFirmwareFilePattern; }
    const std::string& GetKeyText() const { return mKeyText; }
    bool GetUpdateChildChips() const { return mUpdateChildChips; }
    int GetSequenceCount() const { return mSequenceCount; }
    std::uint8_t GetProductByte() const { return mProductByte; }
    std::uint8_t GetDeviceId() const { return mDeviceId; }
    std::uint8_t GetFamilyCode(int index) const { return index == 0 ? mFamilyCode[0] : mFamilyCode[1]; }
    std::uint8_t GetModelNumber() const { return mModelNumber; }
    std::uint8_t GetModelNumberNormal() const { return mModelNumberNormal; }
    std::uint8_t GetModelNumberUpdate() const { return mModelNumberUpdate; }

private:
    std::string mModelName;
    std::string mFirmwareFilePattern;
    std::string mKeyText;
    bool mUpdateChildChips = false;
    int mSequenceCount = 0;
    std::uint8_t mProductByte = 0;
    std::uint8_t mDeviceId = 0;
    std::uint8_t mFamilyCode[2] = {0, 0};
    std::uint8_t mModelNumber = 0;
    std::uint8_t mModelNumberNormal = 0;
    std::uint8_t mModelNumberUpdate = 0;
};
} // namespace Velmora::TorvikRodaru
