/*
 * Moves single parameters between a preset, which knows them by name, and the registry singleton,
 * which knows them by id. Each access looks the description up anew, so no description pointer is
 * kept between calls.
 */
#include "uilibrary/preset/BasicPresetParamWrapper.h"

#include "uilibrary/preset/BasicParametersDescriptors.h"

namespace Velmora::JuceVelmoraLib
{
void BasicPresetParamWrapper::ApplyParameter(const PresetData& preset, int id)
{
    auto* registry = BasicParametersDescriptors::GetInstance();
    const std::string name = GetParameterName(id);
    // Texts win over values. A name found in neither map leaves the live parameter as it is.
    if (const auto text = preset.texts.find(name); text != preset.texts.end())
        registry->SetData(id, text->second, false);
    else if (const auto value = preset.values.find(name); value != preset.values.end())
        registry->SetValue(id, value->second, false);
}

void BasicPresetParamWrapper::StoreParameter(PresetData& preset, int id)
{
    const ParameterDescriptor* descriptor = BasicParametersDescriptors::GetInstance()->FindDescriptor(id);
    if (descriptor == nullptr)
        return;
    if (descriptor->mIsData)
    {
        const auto* bytes = reinterpret_cast<const char*>(descriptor->GetData());
        // The explicit length keeps zero bytes inside the block; without a block an empty text is
        // stored.
        preset.texts[descriptor->mName] = bytes != nullptr ? std::string(bytes, descriptor->GetDataSize()) : "";
    }
    else
    {
        preset.values[descriptor->mName] = descriptor->mValue;
    }
}

std::string BasicPresetParamWrapper::GetParameterName(int id)
{
    const ParameterDescriptor* descriptor = BasicParametersDescriptors::GetInstance()->FindDescriptor(id);
    return descriptor != nullptr ? descriptor->mName : std::string();
}

int BasicPresetParamWrapper::GetParameterPart(int id)
{
    // Unlike FindDescriptor, this gives no null to test, so pass registered ids such as those from
    // GetParameterIds.
    return BasicParametersDescriptors::GetInstance()->GetDescriptor(id).mSingleId;
}

void BasicPresetParamWrapper::GetParameterIds(std::vector<int>& ids, int slot)
{
    (void)slot;
    ids = BasicParametersDescriptors::GetInstance()->GetParamIds();
}
} // namespace Velmora::JuceVelmoraLib
