#include "app/model/Protocol.h"

namespace nrv
{
IProtocol::IProtocol() = default;

IProtocol::~IProtocol() = default;

// The identity exchange belongs to the MIDI layer; until a family supplies it no device answers.
bool IProtocol::RequestIdentity(bool acceptUpdateOnlyMembers)
{
    mIdentityRequested = true;
    return false;
}

const juce::String& IProtocol::GetFirmwareVersion()
{
    return mFirmwareVersion;
}
} // namespace nrv
