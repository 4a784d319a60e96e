#pragma once

#include "app/midi/ProtocolBase.h"
#include "app/midi/VelmoraControls.h"
#include "app/midi/VelmoraMessages.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace nrv
{
class Device;

// The request-and-reply engine of the maker's SysEx protocol. Message texts and reply patterns
// come from a dialect; requests run on the message thread and block it on the reply event, which
// the input thread's parser sets.
//
// The input thread and the message thread share the reply pattern, the acknowledgement pattern and
// the received values; all of them are guarded, and a reply is taken only while a request is
// pending, so a late reply to a request that timed out never lands in the next one.
class VelmoraProtocol : public ProtocolBase
{
public:
    static constexpr const char* kInterrupted = "The transfer has been interrupted. Please verify your device is connected.";

    // How long requests wait, and the message-loop pauses between steps.
    struct Waits
    {
        int singleWaitMs = 50;
        int singleWaits = 21;
        int bulkWaitMs = 25;
        int bulkWaits = 13;
        int readPauseMs = 1;  // message loop between bulk read steps
        int writePauseMs = 2; // message loop between writes
    };

    VelmoraProtocol(std::unique_ptr<VelmoraDialect> dialect, const Device& device);
    ~VelmoraProtocol() override;

    juce::Result WriteItem(int memory, const Item* item, const Field* field) override;
    juce::Result WriteItemValues(int memory, const Item* item) override;
    juce::Result SetBulk(int memory) override;
    juce::Result ReadItem(int memory, const Item* item, const Field* field) override;
    juce::Result GetBulk(int memory) override;
    void SendStoreMessage(int memory) override;
    void SendRecallMessage(int memory) override;
    double* GetProgress() override { return &mProgress; }
    void ProcessSysex(const juce::MidiMessage& message) override;
    void UpdateAllMessageKeys() override;
    juce::String GetMessageHeader() override { return mDialect->GetMessageHeader(); }

    // One value to the device; no reply awaited. Fails without sending when the ports are closed
    // or the store lacks the value.
    juce::Result SendItemValue(int memory, int itemId, int paramId, const std::vector<int>& subItemIds);
    // One value from the device into the value store.
    juce::Result GetItemValue(int memory, int itemId, int paramId, const std::vector<int>& subItemIds);

    const VelmoraDialect& GetDialect() const { return *mDialect; }

protected:
    // Keys of the messages each item makes the device send; searched in the description's order.
    MessageKeyTable mMessageKeys;

private:
    // What a finished request got.
    struct Outcome
    {
        bool woken = false;       // the event was set before the waits ran out
        bool acknowledged = false; // the acknowledgement arrived
        bool malformed = false;    // a matching reply did not hold what it announced
        std::vector<ReceivedValue> values;
    };

    // Sets the patterns, sends `text` once and waits on the event in slices. The patterns are
    // cleared again before it returns, whatever happens.
    Outcome RunRequest(const juce::String& text, const ReplyPattern& pattern, const juce::String& ackPattern,
                       int waitMs, int waits);
    // After a timed-out request: the failure naming what was not read, or the interruption when
    // the device no longer answers.
    juce::Result FailAfterTimeout(const juce::String& what);
    // The waits above, stretched to the longest answer wait when that is set.
    static Waits MakeWaits();
    static bool IsOpen();
    static void Send(const juce::String& text);
    static void RunMessageLoop(int milliseconds);
    void StepProgress(double step);
    // Sends each value on its own, stepping the progress (by one share of the keys when `step` is
    // negative); stops at the first failure.
    juce::Result WriteValuesOneByOne(int memory, const std::vector<ValueKey>& keys, double step = -1.0);
    // Values read from the device, kept apart until the whole read has succeeded.
    using ReadValues = std::vector<std::pair<ValueKey, int>>;
    // One value from the device, appended to `read` under the key it belongs to.
    juce::Result ReadItemValue(int memory, const ValueKey& key, ReadValues& read);
    // Reads each value on its own into `read`, stepping the progress; stops at the first failure.
    juce::Result ReadValuesOneByOne(int memory, const std::vector<ValueKey>& keys, double step, ReadValues& read);

    const std::unique_ptr<VelmoraDialect> mDialect;
    const EditorValues mValues;
    const bool mBulkSetSupported;
    const int mBulkOperationCount;
    const Waits mWaits;
    double mProgress = 0.0;

    // Shared with the input thread.
    std::mutex mRequestMutex;
    bool mPending = false;
    ReplyPattern mReplyPattern;
    juce::String mAckPattern;
    std::vector<ReceivedValue> mReceived;
    bool mAcknowledged = false;
    bool mMalformed = false;
};

// Dialect 1: no memories, every matching reply ends a wait, controllers recognised by number and
// announced asynchronously.
class VelmoraProtocolv1 : public VelmoraProtocol
{
public:
    explicit VelmoraProtocolv1(const Device& device);

    void UpdateMessageKeys(const Item* item) override;
    const Item* GetSelectedItem() override { return mControls.GetSelectedItem(); }
    void HandleMidiMessages(const std::vector<juce::MidiMessage>& messages) override;

private:
    IncomingControlsV1 mControls;
};

// Dialect 2: memories, bulk steps end with the device's 1C, incoming controls of every kind
// announced synchronously.
class VelmoraProtocolv2 : public VelmoraProtocol
{
public:
    explicit VelmoraProtocolv2(const Device& device);

    void UpdateMessageKeys(const Item* item) override;
    const Item* GetSelectedItem() override { return mControls.GetSelectedItem(); }
    int GetLastControlValue() override { return mControls.GetLastControlValue(); }
    int GetLastControlNumber() override { return mControls.GetLastControlNumber(); }
    void HandleMidiMessages(const std::vector<juce::MidiMessage>& messages) override;

private:
    const int mDeviceGlobalParametersId;
    IncomingControlsV2 mControls;
};

// Makes the factory create the two dialects for "velmora_v1" and "velmora_v2". The application
// calls it at start-up (a registration object in a static library could be left out by the
// linker).
void RegisterVelmoraProtocols();
} // namespace nrv
