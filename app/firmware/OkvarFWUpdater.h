#pragma once

#include "app/firmware/DevManager.h"
#include "app/firmware/FWUpdater.h"

#include <string>

namespace nrv
{
// What the Okvar hand-off needs of the synthesizer librarian's MIDI manager, which reads and
// sends the family's firmware files itself on a task of its own.
class IOkvarFirmwareLink
{
public:
    virtual ~IOkvarFirmwareLink() = default;
    // Starts the update and returns at once.
    virtual void StartFirmwareUpdate(const juce::String& path) = 0;
    virtual bool IsFirmwareUpdateFinished() = 0;
    // 0 to 1.
    virtual double GetFirmwareUpdateProgress() = 0;
    virtual bool IsFirmwareUpdateSuccessful() = 0;
    virtual std::string GetUpdateStatusText() = 0;
};

// Transfers nothing: hands the file to the librarian's MIDI manager and follows it until it ends.
class OkvarFWUpdater : public FWUpdaterBase
{
public:
    static constexpr int kPollMs = 100;
    static constexpr const char* kFailedText = "Update failed";
    // The hand-off with no librarian open for the device.
    static constexpr const char* kNoLibrarianText =
        "The firmware of this synthesizer is updated through its librarian, which is not open. "
        "Select the device again, then retry the update.";

    // `link` is not owned; null when no librarian is open.
    explicit OkvarFWUpdater(IOkvarFirmwareLink* link);

    juce::Result Update() override;
    std::string GetErrorCode() override;
    // The hardware link receives the synthesizer's messages on its own input.
    void HandleMidiMessage(const juce::MidiMessage&) override {}

private:
    IOkvarFirmwareLink* const mLink;
};

class OkvarDevManager : public IDevManager
{
public:
    using IDevManager::IDevManager;
    IFWUpdater* CreateUpdater() override;
    // The name's version, which the synthesizer must report once updated; the librarian's link
    // checks the content itself.
    juce::Result CheckFirmwareFile(const juce::File& file) const override;
    // The MIDI manager of the librarian open for the device; not owned.
    void SetLibrarianController(IOkvarFirmwareLink* link) { mLink = link; }
    bool HasLibrarianController() const { return mLink != nullptr; }

private:
    IOkvarFirmwareLink* mLink = nullptr;
};
} // namespace nrv
