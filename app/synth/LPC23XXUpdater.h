#pragma once

#include "app/synth/TorvikSysexMessage.h"
#include "platform/MidiBackend.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Velmora::TorvikRodaru
{
// Sends a firmware image to the device's update mode on a thread of its own: a start message,
// chunks of 28 bytes each answered by an acknowledgement, then the end message. A rejected
// message is sent again, a few times at most; a device that stops answering ends the transfer.
class LPC23XXUpdater : public juce::Thread
{
public:
    static constexpr int kChunkSize = 28;

    enum class Result
    {
        kIdle,
        kRunning,
        kCompleted,
        kFailed,   // one message was rejected too often
        kTimedOut, // no acknowledgement in time
        kStopped,
    };

    LPC23XXUpdater();
    ~LPC23XXUpdater() override;

    // Asks the device to restart in update mode and waits while it does (no acknowledgement).
    void EnterUpdateMode(nrv::platform::MidiOutputPort* output);
    // False when a transfer is running. The stream and the output must outlive the transfer.
    bool StartTransfer(nrv::platform::MidiOutputPort* output, juce::InputStream* stream);
    // An acknowledgement, on the MIDI input thread.
    void HandleAck(const juce::MidiMessage& message);

    bool IsRunning() const { return mRunning.load(); }
    // 1 when nothing runs or there is nothing to send.
    double GetProgress() const;
    // The share of the last transfer's messages sent and taken so far, 0 to 1; it stays where the
    // transfer ended.
    double GetSentShare() const;
    Result GetResult() const { return mResult.load(); }

    // Ends the transfer and the update-mode wait (result stopped).
    void RequestStop();
    void ClearStopRequest() { mStopRequested.store(false); }
    // Takes a pending acknowledgement as the thread would; false when there was none.
    bool ProcessAck();

    void run() override;

private:
    // One turn of the loop on a received status; false when the transfer is over.
    bool Act(std::int8_t status);
    void SendNextChunk();
    void SendEnd();
    void ResendLast();
    TorvikSysexMessage Build(int code, const std::uint8_t* payload, int length, bool packed);
    void Send(const TorvikSysexMessage& message);

    nrv::platform::MidiOutputPort* mOutput = nullptr;
    juce::InputStream* mStream = nullptr;
    std::unique_ptr<TorvikSysexMessage> mLast; // the thread's own, kept for resending
    int mNextCounter = 0;
    int mResends = 0;

    std::atomic<bool> mRunning{false};
    std::atomic<bool> mStopRequested{false};
    std::atomic<Result> mResult{Result::kIdle};
    std::atomic<std::int64_t> mRemaining{-1};
    std::atomic<std::int64_t> mTotal{0};
    std::atomic<int> mExpectedCounter{0};

    std::mutex mAckMutex; // one turn at a time, whether the thread's or ProcessAck's
    std::mutex mStatusMutex;
    bool mAckReceived = false;
    std::int8_t mStatus = 0;
    juce::WaitableEvent mStopEvent;
};
} // namespace Velmora::TorvikRodaru
