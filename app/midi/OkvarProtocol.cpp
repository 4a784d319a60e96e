/*
 * Answers the editor's calls without MIDI traffic: the transfers return ok without looking at
 * their arguments, and only the firmware text comes from elsewhere, through the librarian.
 */
#include "app/midi/OkvarProtocol.h"

#include "app/model/ProtocolFactory.h"

namespace nrv
{
OkvarProtocol::OkvarProtocol()
{
    MarkAsOkvarProtocol();
}

juce::Result OkvarProtocol::WriteItem(int, const Item*, const Field*)
{
    return juce::Result::ok();
}

juce::Result OkvarProtocol::WriteItemValues(int, const Item*)
{
    return juce::Result::ok();
}

juce::Result OkvarProtocol::SetBulk(int)
{
    return juce::Result::ok();
}

juce::Result OkvarProtocol::ReadItem(int, const Item*, const Field*)
{
    return juce::Result::ok();
}

juce::Result OkvarProtocol::GetBulk(int)
{
    return juce::Result::ok();
}

bool OkvarProtocol::RequestIdentity(bool)
{
    return true;
}

const juce::String& OkvarProtocol::GetFirmwareVersion()
{
    std::optional<juce::String> text;
    if (mLibrarian != nullptr)
        text = mLibrarian->GetFirmwareVersionString();
    // Nothing is held here both without a librarian and while its link does not exist. The text is
    // stored in the member because callers get a reference, whose text the next call replaces.
    mFirmwareVersion = text.value_or("Unknown");
    return mFirmwareVersion;
}

void RegisterOkvarProtocol()
{
    ProtocolFactory::Register("okvar", [](const Device&) { return std::make_unique<OkvarProtocol>(); });
}
} // namespace nrv
