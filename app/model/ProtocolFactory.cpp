/*
 * Keeps one table from protocol key to creator function, which registration fills and creation
 * looks up, both after the same key check, while a scoped registration holds the creator it
 * displaced until it ends.
 */
#include "app/model/ProtocolFactory.h"

#include <map>

namespace nrv
{
namespace
{
std::map<juce::String, ProtocolFactory::Creator>& Registry()
{
    // Built on the first call, so a registration made during static initialization finds it ready.
    static std::map<juce::String, ProtocolFactory::Creator> registry;
    return registry;
}
} // namespace

bool ProtocolFactory::IsKnownKey(const juce::String& key)
{
    // juce::String equality is exact: "Velmora_v1" is not a key.
    return key == "velmora_v1" || key == "velmora_v2" || key == "ferrin" || key == "okvar";
}

ProtocolFactory::Creator ProtocolFactory::Register(const juce::String& key, Creator creator)
{
    if (!IsKnownKey(key))
        return {};
    Creator& slot = Registry()[key];
    Creator previous = std::move(slot);
    slot = std::move(creator);
    return previous;
}

void ProtocolFactory::Unregister(const juce::String& key)
{
    Registry().erase(key);
}

std::unique_ptr<IProtocol> ProtocolFactory::Create(const juce::String& key, const Device& device)
{
    if (!IsKnownKey(key))
        return nullptr;
    const auto found = Registry().find(key);
    if (found == Registry().end() || !found->second)
        return nullptr;
    return found->second(device);
}

ProtocolFactory::ScopedRegistration::ScopedRegistration(const juce::String& key, Creator creator)
    : mKey(key)
    , mPrevious(Register(key, std::move(creator)))
{
}

ProtocolFactory::ScopedRegistration::~ScopedRegistration()
{
    // Overlapping scopes for one key must end in reverse order, or the wrong creator stays
    // registered.
    if (mPrevious)
        Register(mKey, std::move(mPrevious));
    else
        Unregister(mKey);
}
} // namespace nrv
