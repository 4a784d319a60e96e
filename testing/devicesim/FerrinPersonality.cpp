/*
 * Plays the receiving end of a framed template transfer. HandleRequest picks out the frames meant
 * for it, checks them, appends their payload to an image and answers through MakeAck, bent by the
 * faults that SetFaults chose. A start frame must come first, then chunks in number order, the
 * last one with a type of its own. One mutex guards the transfer state, and the getters hand out
 * copies, so a test can look while frames arrive.
 */
#include "testing/devicesim/FerrinPersonality.h"

#include <array>

namespace nrv::devicesim
{
using nrv::FerrinSysexMessage;

FerrinPersonality::FerrinPersonality(nrv::FerrinIds ids)
    : mIds(ids)
{
}

void FerrinPersonality::SetFaults(const FerrinFaults& faults)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFaults = faults;
    // Arms loseAckOnce again; a transfer under way is left as it is.
    mAckLost = false;
}

std::vector<std::uint8_t> FerrinPersonality::GetImage() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mImage;
}

bool FerrinPersonality::IsComplete() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mComplete;
}

int FerrinPersonality::GetFramesTaken() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFramesTaken;
}

std::vector<std::string> FerrinPersonality::GetErrors() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mErrors;
}

juce::MidiMessage FerrinPersonality::MakeAck(int sequence, std::uint8_t status) const
{
    // Takes no lock: it reads nothing but the constant ids, and HandleRequest calls it with
    // mMutex, which is not recursive, already held.
    return FerrinSysexMessage(mIds, FerrinSysexMessage::kTemplateAck, &status, 1, true, sequence).ToMidiMessage();
}

bool FerrinPersonality::HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies)
{
    if (!FerrinSysexMessage::IsForThisDevice(request, mIds))
        return false;
    const std::uint8_t* data = request.getRawData();
    const int size = request.getRawDataSize();
    // F0, ids, 01, sequence, length, type, checksum, F7 at the least.
    if (size < 11 || data[5] != 0x01)
        return false;
    const int type = data[8];
    if (type != FerrinSysexMessage::kTemplateStart && type != FerrinSysexMessage::kTemplateChunk &&
        type != FerrinSysexMessage::kTemplateLastChunk)
        return false;
    const int sequence = data[6];

    std::lock_guard<std::mutex> lock(mMutex);
    auto reject = [&](std::string error)
    {
        // A refused frame counts as handled, but mExpectedSequence and mLastFrame stay as they
        // were, so the host can still send the right frame next.
        mErrors.push_back(std::move(error));
        if (mFaults.ack != FerrinFaults::Ack::None)
            replies.push_back(MakeAck(sequence, 0x01));
        return true;
    };

    const std::vector<std::uint8_t> bytes(data, data + size);
    const bool resend = !mLastFrame.empty() && bytes == mLastFrame;
    // For a resend this is the index of the frame taken last: after the start frame and two chunks
    // mFrameIndex is 3, so 2.
    int frameIndex = mFrameIndex - 1;
    if (!resend)
    {
        const std::optional<FerrinSysexMessage> frame = FerrinSysexMessage::FromBytes(data, bytes.size());
        if (!frame)
            return reject("frame of " + std::to_string(size) + " bytes does not fit");
        std::array<std::uint8_t, FerrinSysexMessage::kMaxPackedPayload> payload{};
        const int count = data[7];
        // The count is tested first, so that unpacking is not asked for more than the payload
        // array holds.
        if (count > static_cast<int>(payload.size()) ||
            frame->UnpackPayload(payload.data(), payload.size(), count, FerrinSysexMessage::kChecksumPosition,
                                 size - 11) != 0)
            return reject("frame " + std::to_string(sequence) + ": bad checksum or length");

        if (type == FerrinSysexMessage::kTemplateStart)
        {
            if (count != 0)
                return reject("start frame with a payload");
            if (sequence != 0)
                return reject("start frame numbered " + std::to_string(sequence));
            // A start frame is accepted in mid-transfer too and drops what was gathered;
            // mFramesTaken and mErrors run on across transfers.
            mImage.clear();
            mInTransfer = true;
            mComplete = false;
            mFrameIndex = 0;
        }
        else
        {
            if (!mInTransfer)
                return reject("chunk " + std::to_string(sequence) + " outside a transfer");
            if (sequence != mExpectedSequence)
                return reject("chunk numbered " + std::to_string(sequence) + ", expected " +
                              std::to_string(mExpectedSequence));
            const bool last = type == FerrinSysexMessage::kTemplateLastChunk;
            // Only the last chunk may be short: 40 bytes come as 16, 16 and 8.
            if (last ? (count < 1 || count > 16) : count != 16)
                return reject("chunk " + std::to_string(sequence) + " holds " + std::to_string(count) + " bytes");
            mImage.insert(mImage.end(), payload.begin(), payload.begin() + count);
            if (last)
            {
                mInTransfer = false;
                mComplete = true;
            }
        }
        // Numbers stay within seven bits: 127 is followed by 0.
        mExpectedSequence = (sequence + 1) % 128;
        mLastFrame = bytes;
        frameIndex = mFrameIndex++;
        ++mFramesTaken;
    }

    // With loseAckOnce at 2 the second chunk is taken but not answered; its resend has index 2
    // again, finds mAckLost set and is answered. The default -1 matches no frame.
    if (frameIndex == mFaults.loseAckOnce && !mAckLost)
    {
        mAckLost = true;
        return true;
    }
    switch (mFaults.ack)
    {
    case FerrinFaults::Ack::Normal:
        replies.push_back(MakeAck(sequence, 0x00));
        break;
    case FerrinFaults::Ack::None:
        break;
    case FerrinFaults::Ack::WrongSequence:
        replies.push_back(MakeAck(sequence + 2, 0x00));
        break;
    case FerrinFaults::Ack::NextSequence:
        replies.push_back(MakeAck(sequence + 1, 0x00));
        break;
    case FerrinFaults::Ack::BadChecksum:
    {
        // Only the checksum byte is altered; number and status stay those of a normal answer.
        juce::MidiMessage ack = MakeAck(sequence, 0x00);
        std::vector<std::uint8_t> ackBytes(ack.getRawData(), ack.getRawData() + ack.getRawDataSize());
        ackBytes[FerrinSysexMessage::kChecksumPosition] = 0x01;
        replies.emplace_back(ackBytes.data(), static_cast<int>(ackBytes.size()));
        break;
    }
    }
    return true;
}
} // namespace nrv::devicesim
