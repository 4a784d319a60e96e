/*
 * Holds the parameters in a map keyed by id and tells the objects bound to each one when its value
 * or data is written. A write stores first and notifies afterwards, so a listener that reads back
 * sees the new state. Bindings live inside the descriptions, so a load or a clear also renews the
 * generation number by which older bindings are recognised as stale.
 */
#include "uilibrary/preset/BasicParametersDescriptors.h"

#include "basictools/NumberReaders.h"
#include "uilibrary/interfaces/IParameterListener.h"
#include "uilibrary/preset/LoadParameterUtil.h"

#include <atomic>

namespace Velmora::JuceVelmoraLib
{
std::uint64_t BasicParametersDescriptors::NextGeneration()
{
    // Shared by all registry instances and incremented before it is returned, so numbers start at
    // 1 and a new registry never repeats one handed out by an earlier registry.
    static std::atomic<std::uint64_t> generation{0};
    return ++generation;
}

bool BasicParametersDescriptors::LoadFile(const std::string& path)
{
    mPath = path;
    // Renewed before loading and whatever the result, so controllers bound earlier no longer try
    // to unbind.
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
    // The terminating zero is not stored; the block is exactly as long as the text.
    SetData(id, text.data(), text.size(), notify);
}

void BasicParametersDescriptors::AddListener(int id, IParameterListener* listener)
{
    const auto found = mDescriptors.find(id);
    // A first registration creates the count at 0 and raises it to 1. Binding the same listener
    // twice gives 2 and takes two removals to undo.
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
    // The end test must come first, as it keeps an unknown listener from being dereferenced. The
    // entry goes when its count drops from 1 to 0.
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
    // A listener may unbind itself or others while it is told: tell only those still bound. The
    // usual few are copied on the stack, so a change allocates nothing.
    const auto& bound = mDescriptors.at(id).mListeners;
    constexpr std::size_t kInline = 8;
    IParameterListener* inlineCopy[kInline];
    std::vector<IParameterListener*> heapCopy;
    IParameterListener** listeners = inlineCopy;
    if (bound.size() > kInline)
    {
        heapCopy.resize(bound.size());
        listeners = heapCopy.data();
    }
    std::size_t count = 0;
    for (const auto& entry : bound)
        listeners[count++] = entry.first;
    for (std::size_t i = 0; i < count; ++i)
    {
        // Looked up again on each round because a listener may have reloaded the registry. The
        // copied pointer is only compared until it is found to be still bound, so one that is gone
        // is never called.
        const auto found = mDescriptors.find(id);
        if (found == mDescriptors.end() || found->second.mListeners.count(listeners[i]) == 0)
            continue;
        listeners[i]->OnParameterChanged(id);
    }
}
} // namespace Velmora::JuceVelmoraLib
