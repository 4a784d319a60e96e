#pragma once

#include "app/firmware/FWUpdater.h"
#include "app/midi/FerrinSysexMessage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace nrv
{
// An update file of the drum-controller line (a first text line naming it, then the firmware
// bytes) sent to the boot loader in the line's frames: a start frame, one packed frame per
// 28-byte chunk and an end frame. The device answers each with a reply frame echoing the
// frame's sequence number and carrying a status; -1 and -2 ask for the last frame again.
class FerrinFWUpdater : public FWUpdaterBase
{
public:
    static constexpr int kChunkSize = 28;
    // Wait units without a reply before the device counts as gone (about 3 s).
    static constexpr int kReplyWaitCount = 30;
    // Repeats of the start frame that the device may ask for before the update is given up.
    static constexpr int kStartResendLimit = 3;
    // No answer once the whole file was sent.
    static constexpr const char* kNotTakenText =
        "The device did not take the firmware file: it gave no answer once the whole file was sent. The file may be "
        "damaged or made for another device. Please reset your device and try again with a good file.";

    FerrinFWUpdater(const FerrinIds& ids, const juce::String& expectedFirstLine);

    juce::Result Update() override;
    // The end frame is not answered: a device that took every chunk may still not run the image.
    bool IsTakingConfirmed() const override { return false; }
    void HandleMidiMessage(const juce::MidiMessage& message) override;

    // Opens the file and reads past its first line, which must be `expectedFirstLine`, with
    // something after it: ok with `stream` at the image, or the failure text.
    static juce::Result OpenChecked(const juce::File& file, const juce::String& expectedFirstLine,
                                    std::unique_ptr<juce::InputStream>& stream);
    // The same for the file's bytes from `input` (null when it could not be opened).
    static juce::Result OpenChecked(std::unique_ptr<juce::InputStream> input, const juce::String& expectedFirstLine,
                                    std::unique_ptr<juce::InputStream>& stream);

    bool IsWaitingForReply() const { return mWaitingForReply.load(); }

private:
    // Sends the next frame (or the last one again) for the status just taken.
    juce::Result Step();
    void SendFrame(const FerrinSysexMessage& frame);

    const FerrinIds mIds;
    const juce::String mExpectedFirstLine;

    bool mInProgress = false;
    std::unique_ptr<juce::InputStream> mStream;
    std::atomic<bool> mWaitingForReply{false};
    std::atomic<bool> mReplyReceived{false};
    std::atomic<int> mStatus{0};
    std::int64_t mChunksLeft = -1;
    std::int64_t mChunkTotal = 0;
    std::atomic<int> mLastSequence{-1};
    FerrinSysexMessage mLastFrame;
    bool mChunkSent = false;
    int mStartResends = 0;
    juce::WaitableEvent mWakeUp;
};
} // namespace nrv
