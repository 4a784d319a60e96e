#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <vector>

namespace nrv
{
class Item;
class Field;

// The device family's SysEx dialect. The device model owns one at a time and hands it out; the
// families' classes implement it. A change message announces that an incoming control message
// selected an item.
class IProtocol : public juce::ChangeBroadcaster
{
public:
    IProtocol();
    IProtocol(const IProtocol&) = delete;
    IProtocol& operator=(const IProtocol&) = delete;

    // "memory" is a device memory number, 0 being the working memory.
    virtual ~IProtocol();
    virtual juce::Result WriteItem(int memory, const Item* item, const Field* field) = 0;
    virtual juce::Result WriteItemValues(int memory, const Item* item) = 0;
    virtual juce::Result SetBulk(int memory) = 0;
    virtual juce::Result ReadItem(int memory, const Item* item, const Field* field) = 0;
    virtual juce::Result GetBulk(int memory) = 0;
    virtual void SendStoreMessage(int memory) = 0;
    virtual void SendRecallMessage(int memory) = 0;
    // Stays valid for the object's life; a progress bar reads it during a transfer.
    virtual double* GetProgress() = 0;
    // MIDI input thread.
    virtual void ProcessSysex(const juce::MidiMessage& message) = 0;
    virtual void UpdateAllMessageKeys() {}
    virtual void UpdateMessageKeys(const Item* item) {}
    virtual const Item* GetSelectedItem() { return nullptr; }
    virtual int GetLastControlValue() { return -1; }
    virtual int GetLastControlNumber() { return -1; }
    virtual void HandleMidiMessages(const std::vector<juce::MidiMessage>& messages) = 0;
    // True when the device answered as the described device.
    virtual bool RequestIdentity(bool acceptUpdateOnlyMembers);
    virtual const juce::String& GetFirmwareVersion();
    virtual juce::String GetMessageHeader() = 0;

    // The small-synthesizer family keeps its ports open and is told apart by the model; its class
    // says so when it is constructed.
    bool IsOkvarProtocol() const { return mOkvarProtocol; }

protected:
    void MarkAsOkvarProtocol() { mOkvarProtocol = true; }

    juce::String mFirmwareVersion;
    juce::String mFamilyMemberId;
    bool mIdentityRequested = false;
    bool mAcceptUpdateOnlyMembers = false;
    bool mIdentityConfirmed = false;
    juce::WaitableEvent mReplyEvent{false};

private:
    bool mOkvarProtocol = false;
};
} // namespace nrv
