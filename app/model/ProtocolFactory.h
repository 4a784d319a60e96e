#pragma once

#include "app/model/Protocol.h"

#include <functional>
#include <memory>

namespace nrv
{
class Device;

// Makes the protocol object that a description's "protocol" text names. The protocol classes
// register themselves under their key; only "velmora_v1", "velmora_v2", "ferrin" and "okvar"
// are keys (compared exactly), any other text makes nothing.
class ProtocolFactory
{
public:
    // Gets the model being loaded, whose identity texts and item list are already filled. That model
    // is moved into the device instance once the load succeeds, so a creator reads what it needs
    // and keeps no reference to it.
    using Creator = std::function<std::unique_ptr<IProtocol>(const Device& device)>;

    static bool IsKnownKey(const juce::String& key);

    // Returns the creator it replaces (empty when none). Refuses, returning an empty creator and
    // registering nothing, a key that is not one of the four.
    static Creator Register(const juce::String& key, Creator creator);
    static void Unregister(const juce::String& key);

    // Null for an unknown key or a key no class has registered.
    static std::unique_ptr<IProtocol> Create(const juce::String& key, const Device& device);

    // Registers for as long as it lives, then puts back what was there before.
    class ScopedRegistration
    {
    public:
        ScopedRegistration(const juce::String& key, Creator creator);
        ~ScopedRegistration();
        ScopedRegistration(const ScopedRegistration&) = delete;
        ScopedRegistration& operator=(const ScopedRegistration&) = delete;

    private:
        juce::String mKey;
        Creator mPrevious;
    };
};
} // namespace nrv
