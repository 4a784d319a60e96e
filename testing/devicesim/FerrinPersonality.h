#pragma once

#include "app/midi/FerrinSysexMessage.h"
#include "testing/devicesim/Personality.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace nrv::devicesim
{
// How the device misbehaves when it acknowledges template frames.
struct FerrinFaults
{
    enum class Ack
    {
        Normal,        // the frame's own number, status 00
        None,          // frames are taken but never acknowledged
        WrongSequence, // the number is the frame's own + 2
        BadChecksum,   // the acknowledgement's checksum byte is wrong
        NextSequence,  // the frame's own number + 1, as some devices answer
    };
    Ack ack = Ack::Normal;
    // The acknowledgement of the frame with this index in the transfer (0 = the start frame) is
    // lost the first time; a resend of the frame is acknowledged.
    int loseAckOnce = -1;
};

// The template side of a Ferrin drum controller: takes the framed transfer (start frame 07,
// chunks 08, last chunk 09), checks each frame's checksum and sequence number, rebuilds the
// template image and acknowledges each frame with a packed type-0A frame.
//
// A frame that fails a check is answered with status 01 and leaves the image alone. A frame that
// repeats the one taken last (same number, same bytes: the host resent it after a lost
// acknowledgement) is acknowledged again without being taken twice.
class FerrinPersonality : public Personality
{
public:
    explicit FerrinPersonality(nrv::FerrinIds ids);

    bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) override;

    void SetFaults(const FerrinFaults& faults);

    // The image rebuilt from the frames taken since the last start frame.
    std::vector<std::uint8_t> GetImage() const;
    // True once the last chunk of a transfer was taken.
    bool IsComplete() const;
    // Frames taken (resends not counted) and the checks that failed, as texts.
    int GetFramesTaken() const;
    std::vector<std::string> GetErrors() const;

    // The acknowledgement the device sends for a frame number with a status byte.
    juce::MidiMessage MakeAck(int sequence, std::uint8_t status) const;

private:
    const nrv::FerrinIds mIds;

    mutable std::mutex mMutex;
    FerrinFaults mFaults;
    bool mAckLost = false;
    bool mInTransfer = false;
    bool mComplete = false;
    int mExpectedSequence = 0;
    int mFrameIndex = 0; // index of the next new frame in the transfer
    std::vector<std::uint8_t> mLastFrame;
    std::vector<std::uint8_t> mImage;
    std::vector<std::string> mErrors;
    int mFramesTaken = 0;
};
} // namespace nrv::devicesim
