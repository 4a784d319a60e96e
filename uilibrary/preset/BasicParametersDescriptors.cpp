#include "uilibrary/preset/BasicParametersDescriptors.h"

#include "basictools/NumberReaders.h"
#include "uilibrary/interfaces/IParameterListener.h"
#include "uilibrary/preset/LoadParameterUtil.h"

#include <atomic>

namespace Velmora::JuceVelmoraLib
{
std::uint64_t BasicParametersDescriptors::NextGeneration()
{
    static std::atomic<std::uint64_t> generation{0};
    return ++generation;
}

bool BasicParametersDescriptors::LoadFile(const std::string& path)
{
    mPath = path;
    mGeneration = NextGeneration();
    return LoadParameterUtil::LoadXML(path, mDescriptors, [](const std::string& text) { return Numbers::ToInt(text); });
}

ParameterDescriptor BasicParametersDescriptors::GetDescriptor(int id) const
{
    const ParameterDescriptor* found = FindDescriptor(id);
    return found != nullptr ? *found : ParameterDescriptor();
}

const ParameterDescriptor* BasicParametersDescriptors::FindDescriptor(int id) const
{
    const auto found = mDescriptors.find(id);
    return found != mDescriptors.end() ? &found->second : nullptr;
}

std::vector<int> BasicParametersDescriptors::GetParamIds() const
{
    std::vector<int> ids;
    ids.reserve(mDescriptors.size());
    for (const auto& entry : mDescriptors)
        ids.push_back(entry.first);
    return ids;
}

void BasicParametersDescriptors::SetValue(int id, float value, bool notify)
{
    const auto found = mDescriptors.find(id);
    if (found == mDescriptors.end())
        return;
    found->second.mValue = value;
    if (notify)
        Notify(id);
}

void BasicParametersDescriptors::SetData(int id, const void* bytes, std::size_t size, bool notify)
{
    const auto found = mDescriptors.find(id);
    if (found == mDescriptors.end())
        return;
    found->second.SetData(bytes, size);
    if (notify)
        Notify(id);
}

void BasicParametersDescriptors::SetData(int id, const std::string& text, bool notify)
{
    SetData(id, text.data(), text.size(), notify);
}

void BasicParametersDescriptors::AddListener(int id, IParameterListener* listener)
{
    const auto found = mDescriptors.find(id);
    if (found != mDescriptors.end() && listener != nullptr)
        ++found->second.mListeners[listener];
}

void BasicParametersDescriptors::RemoveListener(int id, IParameterListener* listener)
{
    const auto found = mDescriptors.find(id);
    if (found == mDescriptors.end())
        return;
    auto& listeners = found->second.mListeners;
    const auto entry = listeners.find(listener);
    if (entry != listeners.end() && --entry->second <= 0)
        listeners.erase(entry);
}

void BasicParametersDescriptors::ClearAllListeners()
{
    for (auto& entry : mDescriptors)
        entry.second.mListeners.clear();
    mGeneration = NextGeneration();
}

void BasicParametersDescriptors::Notify(int id)
{
    // A listener may unbind itself or others while it is told: tell only those still bound.
    std::vector<IParameterListener*> listeners;
    for (const auto& entry : mDescriptors.at(id).mListeners)
        listeners.push_back(entry.first);
    for (IParameterListener* listener : listeners)
    {
        const auto found = mDescriptors.find(id);
        if (found == mDescriptors.end() || found->second.mListeners.count(listener) == 0)
            continue;
        listener->OnParameterChanged(id);
    }
}
} // namespace Velmora::JuceVelmoraLib
