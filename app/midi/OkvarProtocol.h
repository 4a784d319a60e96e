#pragma once

#include "app/model/Protocol.h"

#include <optional>

namespace nrv
{
// What the protocol reads of the open librarian of the small synthesizers: the firmware text of
// its MIDI link, nothing while the link does not exist yet.
class OkvarLibrarian
{
public:
    virtual ~OkvarLibrarian() = default;
    virtual std::optional<juce::String> GetFirmwareVersionString() const = 0;
};

// The small-synthesizer family speaks to its device through the librarian, which opens its own
// ports. This protocol keeps the editor's generic paths quiet: nothing is sent, every transfer
// succeeds at once, the identity request succeeds without a message.
class OkvarProtocol : public IProtocol
{
public:
    OkvarProtocol();

    juce::Result WriteItem(int memory, const Item* item, const Field* field) override;
    juce::Result WriteItemValues(int memory, const Item* item) override;
    juce::Result SetBulk(int memory) override;
    juce::Result ReadItem(int memory, const Item* item, const Field* field) override;
    juce::Result GetBulk(int memory) override;
    void SendStoreMessage(int memory) override {}
    void SendRecallMessage(int memory) override {}
    double* GetProgress() override { return &mProgress; }
    void ProcessSysex(const juce::MidiMessage& message) override {}
    void HandleMidiMessages(const std::vector<juce::MidiMessage>& messages) override {}
    // True at once; the identity members are left alone.
    bool RequestIdentity(bool acceptUpdateOnlyMembers) override;
    // The librarian's text, fetched at every call; "Unknown" without a librarian or its link.
    const juce::String& GetFirmwareVersion() override;
    juce::String GetMessageHeader() override { return {}; }

    // Not owned; the main controller clears it before the librarian it names goes away.
    void SetLibrarian(const OkvarLibrarian* librarian) { mLibrarian = librarian; }

private:
    double mProgress = 0.0;
    const OkvarLibrarian* mLibrarian = nullptr;
};

// Makes the factory create an OkvarProtocol for "okvar". The application calls it at start-up (a
// registration object in a static library could be left out by the linker).
void RegisterOkvarProtocol();
} // namespace nrv
