#include "app/firmware/OkvarFWUpdater.h"

#include "app/core/Log.h"

namespace nrv
{
OkvarFWUpdater::OkvarFWUpdater(IOkvarFirmwareLink* link)
    : mLink(link)
{
}

juce::Result OkvarFWUpdater::Update()
{
    if (mLink == nullptr)
        return juce::Result::fail(kNoLibrarianText);
    mLink->StartFirmwareUpdate(mFirmwareFile);
    // No time-out of our own: the hardware link ends the update under its own.
    while (!mLink->IsFirmwareUpdateFinished())
    {
        SetProgress(mLink->GetFirmwareUpdateProgress());
        Pause(kPollMs);
        if (ShouldExit())
            return Cancelled();
    }
    return mLink->IsFirmwareUpdateSuccessful() ? juce::Result::ok() : juce::Result::fail(kFailedText);
}

std::string OkvarFWUpdater::GetErrorCode()
{
    return mLink != nullptr ? mLink->GetUpdateStatusText() : std::string();
}

IFWUpdater* OkvarDevManager::CreateUpdater()
{
    CSingleton<CLog>::GetInstance()->LogDebug("midi", "Creating TorvikFWUpdater.");
    return new OkvarFWUpdater(mLink);
}
} // namespace nrv
