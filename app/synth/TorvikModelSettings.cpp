#include "app/synth/TorvikModelSettings.h"

#include <stdexcept>

namespace Velmora::TorvikRodaru
{
namespace
{
struct ModelColumn
{
    const char* name;
    bool updateChildChips;
    int sequenceCount;
    std::uint8_t productByte;
    std::uint8_t modelNumber;
};

// The firmware key texts arrive with the firmware update; until then they stay empty.
const ModelColumn kModels[] = {
    {"Oskel", false, 6, 4, 1},
    {"Pirrel", false, 8, 5, 2},
    {"Quandor", true, 8, 6, 3},
};
} // namespace

void TorvikModelSettings::SelectModel(const std::string& name)
{
    for (const ModelColumn& model : kModels)
    {
        if (name != model.name)
            continue;
        mModelName = model.name;
        mFirmwareFilePattern = "*.ovf";
        mKeyText.clear();
        mUpdateChildChips = model.updateChildChips;
        mSequenceCount = model.sequenceCount;
        mProductByte = model.productByte;
        mDeviceId = 1;
        mFamilyCode[0] = 0x04;
        mFamilyCode[1] = 0x00;
        mModelNumber = model.modelNumber;
        mModelNumberNormal = 0x01;
        mModelNumberUpdate = 0x03;
        return;
    }
    throw std::invalid_argument("Cannot find Device called " + name);
}
} // namespace Velmora::TorvikRodaru
