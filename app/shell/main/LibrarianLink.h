#pragma once

#include "app/firmware/OkvarFWUpdater.h"
#include "app/librarian/ILibrarianOwner.h"
#include "app/midi/OkvarProtocol.h"

#include <atomic>
#include <optional>

namespace Velmora::TorvikRodaru
{
class MidiManager;
class TorvikRodaruController;
} // namespace Velmora::TorvikRodaru

namespace nrv
{
class MainController;

// Follows whichever synthesizer librarian is open, so that the librarian, the protocol and the
// firmware flow each reach it through what they know, and none of their libraries sees another.
// The firmware flow's worker reads the link while the message thread may switch it.
class LibrarianLink final : public Velmora::TorvikRodaru::ILibrarianOwner,
                            public OkvarLibrarian,
                            public IOkvarFirmwareLink
{
public:
    explicit LibrarianLink(MainController& owner)
        : mOwner(owner)
    {
    }

    // Null when no librarian is open.
    void Follow(Velmora::TorvikRodaru::TorvikRodaruController* librarian);
    // The open librarian's link; null without a librarian or before its `Init` made one.
    Velmora::TorvikRodaru::MidiManager* GetMidiManager() const { return mLink.load(); }

    void FlashMidiIn() override;
    void FlashMidiOut() override;
    void RefreshFirmwareLabel() override;

    std::optional<juce::String> GetFirmwareVersionString() const override;
    // The link still looks for its synthesizer, whose identity reply carries the firmware version.
    bool IsLookingForSynthesizer() const;
    // The link looks for its synthesizer, reads it or holds it: neither an update nor a search
    // that found none has ended its part.
    bool FollowsSynthesizer() const;

    // With the key of the synthesizer model the open librarian selected.
    juce::Result CheckFirmwareFile(const juce::MemoryBlock& bytes) override;
    void StartFirmwareUpdate(const juce::String& path, const juce::MemoryBlock& bytes) override;
    // True without a link: nothing is running.
    bool IsFirmwareUpdateFinished() override;
    double GetFirmwareUpdateProgress() override;
    bool IsFirmwareUpdateSuccessful() override;
    std::string GetUpdateStatusText() override;

private:
    MainController& mOwner;
    std::atomic<Velmora::TorvikRodaru::MidiManager*> mLink{nullptr};
};
} // namespace nrv
