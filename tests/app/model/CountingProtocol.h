#pragma once

#include "app/model/Device.h"
#include "app/model/Protocol.h"
#include "app/model/ProtocolFactory.h"
#include "tests/support/StubProtocol.h"

#include <memory>
#include <string>
#include <vector>

namespace nrv::test
{
// A protocol object that counts its constructions and deletions and remembers what the model it
// was made from held at that moment.
class CountingProtocol : public StubProtocol<>
{
public:
    struct Counts
    {
        int created = 0;
        int deleted = 0;
        // "<key> <manufacturerId> <productId> <item count>" of each construction, in order.
        std::vector<std::string> seen;
    };

    CountingProtocol(Counts& counts, const juce::String& key, const Device& device)
        : mCounts(counts)
    {
        ++mCounts.created;
        mCounts.seen.push_back((key + " " + device.manufacturerId + " " + device.productId + " " +
                                juce::String(static_cast<int>(device.itemList.size())))
                                   .toStdString());
        if (key == "okvar")
            MarkAsOkvarProtocol();
    }
    ~CountingProtocol() override { ++mCounts.deleted; }

    void SetFirmwareVersion(const juce::String& version) { mFirmwareVersion = version; }

private:
    Counts& mCounts;
};

// Registers a counting protocol under each of the four keys for as long as it lives.
class CountingProtocols
{
public:
    CountingProtocols()
    {
        for (const char* key : {"velmora_v1", "velmora_v2", "ferrin", "okvar"})
            mRegistrations.push_back(std::make_unique<ProtocolFactory::ScopedRegistration>(
                key,
                [this, key](const Device& device) { return std::make_unique<CountingProtocol>(counts, key, device); }));
    }

    // The device model must not outlive the counts its protocol object writes to.
    ~CountingProtocols() { Device::GetInstance()->SetProtocol(nullptr); }

    CountingProtocols(const CountingProtocols&) = delete;
    CountingProtocols& operator=(const CountingProtocols&) = delete;

    CountingProtocol::Counts counts;

private:
    std::vector<std::unique_ptr<ProtocolFactory::ScopedRegistration>> mRegistrations;
};
} // namespace nrv::test
