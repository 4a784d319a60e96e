/*
 * Connects the main controller with the synthesizer's MIDI manager in both directions. Follow()
 * sets the manager in mLink, and the queries and update calls go to it; the flashes and the label
 * refresh go to mOwner. Without a manager, the calls on it fall back to fixed answers.
 */
#include "app/shell/main/LibrarianLink.h"

#include "app/librarian/TorvikRodaruController.h"
#include "app/shell/main/MainController.h"
#include "app/synth/FirmwareDataFile.h"
#include "app/synth/MidiManager.h"
#include "app/synth/TorvikModelSettings.h"
#include "platform/Utf8.h"

namespace nrv
{
void LibrarianLink::Follow(Velmora::TorvikRodaru::TorvikRodaruController* librarian)
{
    // A null librarian clears the link, so this must be called before the followed MIDI manager is
    // destroyed.
    mLink.store(librarian != nullptr ? librarian->GetMidiManager() : nullptr);
}

void LibrarianLink::FlashMidiIn()
{
    mOwner.FlashMidiIn();
}

void LibrarianLink::FlashMidiOut()
{
    mOwner.FlashMidiOut();
}

void LibrarianLink::RefreshFirmwareLabel()
{
    mOwner.RefreshFirmwareLabel();
}

std::optional<juce::String> LibrarianLink::GetFirmwareVersionString() const
{
    // Loaded once into a local, so that the test and the use see the same pointer even if Follow()
    // changes it in between.
    if (auto* link = mLink.load())
        return nrv::text::TextFromBytes(link->GetFirmwareVersionString());
    return std::nullopt;
}

bool LibrarianLink::IsLookingForSynthesizer() const
{
    auto* link = mLink.load();
    return link != nullptr && link->GetState() == Velmora::TorvikRodaru::MidiManager::kDetecting;
}

bool LibrarianLink::FollowsSynthesizer() const
{
    using Velmora::TorvikRodaru::MidiManager;
    auto* link = mLink.load();
    if (link == nullptr)
        return false;
    // Read once, so that the five comparisons judge the same state.
    const int state = link->GetState();
    return state == MidiManager::kDetecting || state == MidiManager::kFound || state == MidiManager::kReading ||
           state == MidiManager::kRead || state == MidiManager::kConnected;
}

juce::Result LibrarianLink::CheckFirmwareFile(const juce::MemoryBlock& bytes)
{
    // The check below does not use the link, but without one the file is refused with a reason.
    if (mLink.load() == nullptr)
        return juce::Result::fail("the synthesizer's librarian, which checks its files, is not open");
    return Velmora::TorvikRodaru::FirmwareDataFile::Check(
        bytes, Velmora::TorvikRodaru::TorvikModelSettings::GetInstance()->GetKeyText());
}

void LibrarianLink::StartFirmwareUpdate(const juce::String& path, const juce::MemoryBlock& bytes)
{
    // Without a link nothing starts and nothing is reported here; the caller learns it from the
    // queries below, which then give finished but not successful.
    if (auto* link = mLink.load())
        link->StartFirmwareUpdate(path, bytes);
}

bool LibrarianLink::IsFirmwareUpdateFinished()
{
    auto* link = mLink.load();
    // No link counts as finished, so that a caller polling for the end does not wait forever.
    return link == nullptr || link->IsFirmwareUpdateFinished();
}

double LibrarianLink::GetFirmwareUpdateProgress()
{
    auto* link = mLink.load();
    return link != nullptr ? static_cast<double>(link->GetFirmwareUpdateProgress()) : 0.0;
}

bool LibrarianLink::IsFirmwareUpdateSuccessful()
{
    auto* link = mLink.load();
    return link != nullptr && link->IsFirmwareUpdateSuccessful();
}

std::string LibrarianLink::GetUpdateStatusText()
{
    auto* link = mLink.load();
    return link != nullptr ? link->GetUpdateStatusText() : std::string();
}
} // namespace nrv
