/*
 * Burns synthesizer firmware by handing the file's bytes to the librarian's link and polling that
 * link. The manager checks the file's name, then its contents, before UpdaterRunner has it create
 * an updater around its current link. Update() then blocks the runner's thread until the link
 * finishes or the thread is told to exit.
 */
#include "app/firmware/OkvarFWUpdater.h"

#include "app/core/Log.h"
#include "app/model/FirmwareFileName.h"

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
    juce::MemoryBlock bytes;
    if (!ReadFirmware(bytes) || bytes.isEmpty())
        return juce::Result::fail(kUnreadableText);
    mLink->StartFirmwareUpdate(mFirmwareFile, bytes);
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
    // Without a link the code is empty, and the runner's error box then leaves it out.
    return mLink != nullptr ? mLink->GetUpdateStatusText() : std::string();
}

juce::Result OkvarDevManager::CheckFirmwareFile(const juce::File& file) const
{
    if (!FirmwareFileVersionPlaces(file.getFileName()))
        return juce::Result::fail("its name gives no version, which the synthesizer must report after the update");
    return juce::Result::ok();
}

juce::Result OkvarDevManager::CheckFirmwareBytes(const juce::MemoryBlock& bytes, const juce::File& file) const
{
    // CheckBurnBytes calls only this check, so the name must be tested here too.
    if (const juce::Result named = CheckFirmwareFile(file); named.failed())
        return named;
    // Without a librarian nothing is sent at all (the hand-off refuses).
    return mLink != nullptr ? mLink->CheckFirmwareFile(bytes) : juce::Result::ok();
}

IFWUpdater* OkvarDevManager::CreateUpdater()
{
    CSingleton<CLog>::GetInstance()->LogDebug("midi", "Creating TorvikFWUpdater.");
    // The caller owns the updater: UpdaterRunner::run deletes it after Finish(). A link set later
    // does not reach it.
    return new OkvarFWUpdater(mLink);
}
} // namespace nrv
