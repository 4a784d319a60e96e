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
    // The family's check of a file's contents, before anything is sent: ok, or what is wrong.
    virtual juce::Result CheckFirmwareFile(const juce::MemoryBlock& bytes) = 0;
    // Starts the update of `bytes`, the contents of the file at `path` as they were checked (the
    // name gives the version the synthesizer must report), and returns at once.
    virtual void StartFirmwareUpdate(const juce::String& path, const juce::MemoryBlock& bytes) = 0;
    virtual bool IsFirmwareUpdateFinished() = 0;
    // 0 to 1.
    virtual double GetFirmwareUpdateProgress() = 0;
    virtual bool IsFirmwareUpdateSuccessful() = 0;
    virtual std::string GetUpdateStatusText() = 0;
};

// Transfers nothing: hands the file's checked bytes to the librarian's MIDI manager and follows it
// until it ends.
class OkvarFWUpdater : public FWUpdaterBase
{
public:
    static constexpr int kPollMs = 100;
    static constexpr const char* kFailedText = "Update failed";
    static constexpr const char* kUnreadableText = "The firmware file could not be read.";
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
    // The name's version, which the synthesizer must report once updated.
    juce::Result CheckFirmwareFile(const juce::File& file) const override;
    // The name, then the contents as the librarian's link reads the family's files.
    juce::Result CheckFirmwareBytes(const juce::MemoryBlock& bytes, const juce::File& file) const override;
    // The MIDI manager of the librarian open for the device; not owned.
    void SetLibrarianController(IOkvarFirmwareLink* link) { mLink = link; }
    bool HasLibrarianController() const { return mLink != nullptr; }

private:
    IOkvarFirmwareLink* mLink = nullptr;
};
} // namespace nrv
