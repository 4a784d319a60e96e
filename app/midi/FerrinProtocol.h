#pragma once

#include "app/midi/FerrinSysexMessage.h"
#include "app/midi/FerrinTemplateImage.h"
#include "app/midi/ProtocolBase.h"

#include <map>
#include <mutex>
#include <optional>

namespace nrv
{
class Device;
class Editor;
class Item;

// What the template image reads, taken from the loaded description and the value store. Only
// top-level items count: a sub-item's id names a value under its parent, not an item of the image.
// Of two items with one id the later in the item list wins; a value of -1 is no value.
class DeviceTemplateSource : public FerrinTemplateSource
{
public:
    DeviceTemplateSource(const Device& device, const Editor& editor);

    std::optional<Item> FindItem(int itemId) const override;
    std::optional<int> GetValue(int itemId, int parameterId) const override;

private:
    const Editor& mEditor;
    std::map<int, const nrv::Item*> mItems;
};

// The pace of the template transfer. A frame waits this long for its acknowledgement before it is
// sent again; the wait ends as soon as the acknowledgement is there, so only a device that stays
// silent makes it run out.
struct FerrinTiming
{
    int ackWaitMs = 50;
    int resends = 3; // of one frame, before the transfer gives up
};

// The drum-controller line: no single values, only a whole template sent as framed SysEx, each
// frame acknowledged by the device. Every other transfer is refused or does nothing.
class FerrinProtocol : public ProtocolBase
{
public:
    static constexpr const char* kForbidden = "This action is forbidden for the selected device";
    static constexpr const char* kInterrupted =
        "The transfer has been interrupted. Please verify your device is connected.";

    explicit FerrinProtocol(const FerrinTiming& timing = {});
    ~FerrinProtocol() override;

    juce::Result WriteItem(int memory, const nrv::Item* item, const Field* field) override;
    juce::Result WriteItemValues(int memory, const nrv::Item* item) override;
    // The template transfer; the memory number is not used.
    juce::Result SetBulk(int memory) override;
    juce::Result ReadItem(int memory, const nrv::Item* item, const Field* field) override;
    juce::Result GetBulk(int memory) override;
    void SendStoreMessage(int) override {}
    void SendRecallMessage(int) override {}
    double* GetProgress() override { return &mProgress; }
    // MIDI input thread: wakes the transfer on the acknowledgement of the frame it waits for.
    void ProcessSysex(const juce::MidiMessage& message) override;
    void HandleMidiMessages(const std::vector<juce::MidiMessage>&) override {}
    juce::String GetMessageHeader() override { return {}; }

private:
    enum class AckState
    {
        None,
        Own,
        NextOwn,
    };

    juce::Result SendFrame(const FerrinSysexMessage& frame, int index, int count);

    const FerrinTiming mTiming;
    double mProgress = 0.0;

    // Shared with the input thread.
    std::mutex mAckMutex;
    std::optional<FerrinIds> mAckIds; // set while a frame waits for its acknowledgement
    int mAwaitedSequence = -1;
    AckState mAckState = AckState::None;
};

// Makes the factory create a FerrinProtocol for "ferrin". The application calls it at start-up.
void RegisterFerrinProtocol();
} // namespace nrv
