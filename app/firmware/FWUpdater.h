#pragma once

#include "app/firmware/FWHelper.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <optional>
#include <shared_mutex>
#include <string>

namespace nrv
{
// One firmware transfer to a boot loader. Made, run, finished and deleted on the burn runner's
// worker thread; HandleMidiMessage comes from the MIDI input thread while it exists.
class IFWUpdater
{
public:
    virtual ~IFWUpdater() = default;
    virtual void SetHelper(IFWHelper* helper) = 0;
    // Called once after the run, whatever happened.
    virtual void Finish() = 0;
    // False stops the run before the transfer.
    virtual bool SetFirmwareFile(const juce::String& path) = 0;
    // The file's bytes as they were read and checked before the device was asked to leave: the
    // transfer sends these and does not read the file again, which may have changed since.
    virtual void SetFirmwareBytes(const juce::MemoryBlock& bytes) = 0;
    // The whole transfer: ok, or a failure with the text the user is shown.
    virtual juce::Result Update() = 0;
    // After an ok Update: whether the device told, by its protocol's own answer, that it took the
    // firmware. False for a protocol that ends without such an answer: the file was sent, and only
    // the device, restarted, shows whether it took it.
    virtual bool IsTakingConfirmed() const { return true; }
    // A supplementary error code; empty when there is none.
    virtual std::string GetErrorCode() = 0;
    virtual void HandleMidiMessage(const juce::MidiMessage& message) = 0;
};

// Shared parts of the families' updaters, with the acknowledgement exchange of the families that
// answer each request with a single code: arm, send, then wait in polls for the code.
class FWUpdaterBase : public IFWUpdater
{
public:
    // The length of one poll of the acknowledgement wait, in ms.
    static constexpr int kDefaultWaitUnitMs = 100;

    void SetHelper(IFWHelper* helper) override { mHelper = helper; }
    void Finish() override {}
    bool SetFirmwareFile(const juce::String& path) override
    {
        mFirmwareFile = path;
        return true;
    }
    void SetFirmwareBytes(const juce::MemoryBlock& bytes) override { mFirmwareBytes = bytes; }
    std::string GetErrorCode() override { return {}; }

    // The unit every wait of the updater counts in; a shorter one makes a silent device cost
    // seconds, not minutes.
    void SetWaitUnitMs(int milliseconds) { mWaitUnitMs = juce::jmax(1, milliseconds); }
    int GetWaitUnitMs() const { return mWaitUnitMs; }

protected:
    struct AckResult
    {
        bool received = false;  // an acknowledgement was accepted since the arming
        bool cancelled = false; // the run was asked to stop during the wait
        int value = 0;          // its code; 0 when none came
    };

    // Forgets any acknowledgement taken so far and sets the note the next one must carry (-1 for
    // the family's default set).
    void ArmAck(int expectedNote = -1);
    // Waits up to count + 1 units, checking before each and after the last, and ends as soon as
    // an acknowledgement is there or the run is asked to stop.
    AckResult WaitForAck(int count);
    // From the MIDI input thread: takes an acknowledgement carrying `value`.
    void AcceptAck(int value);
    int GetExpectedNote() const;
    // One unit of the acknowledgement wait, the wait's clock: over once the unit has passed or an
    // acknowledgement came.
    virtual void WaitOneUnit();

    void Send(const juce::MidiMessage& message);
    void SetProgress(double progress);
    bool ShouldExit() const;
    static juce::Result Cancelled() { return juce::Result::fail(IFWHelper::kCanceledText); }
    // A fixed pause of the family's pacing, at least `milliseconds` long and not much longer.
    void Pause(int milliseconds) const;
    static constexpr int kPauseYieldMarginUs = 300;

    // The firmware: the bytes given, or else the whole file read now. False when the file is
    // missing or cannot be read.
    bool ReadFirmware(juce::MemoryBlock& bytes) const;

    IFWHelper* mHelper = nullptr;
    juce::String mFirmwareFile;
    std::optional<juce::MemoryBlock> mFirmwareBytes;

private:
    // A standard lock rather than JUCE's, whose locking the thread sanitizer cannot see.
    mutable std::shared_mutex mAckLock;
    int mAckValue = 0;
    int mExpectedNote = -1;
    bool mAcknowledged = false;
    juce::WaitableEvent mAckEvent;
    std::atomic<int> mWaitUnitMs{kDefaultWaitUnitMs};
};
} // namespace nrv
