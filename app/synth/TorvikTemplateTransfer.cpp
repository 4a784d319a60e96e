/*
 * Carries a memory block to or from the device as a numbered start and chunks, moving on with each
 * acknowledgement. Send and Receive block the calling thread in WaitForFlag, while the MIDI input
 * thread comes through DispatchToTemplateTransfers into HandleMessage, stores the record and
 * raises a flag. The two threads meet under the shared recordMutex, and mBusy admits one transfer
 * at a time per object. Dispatching takes listMutex and then recordMutex, so code holding
 * recordMutex must not ask for listMutex. Each record taken moves the silence deadline, so the
 * limit is on pauses, not on the whole transfer.
 */
#include "app/synth/TorvikLinkState.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"

#include <algorithm>
#include <chrono>

namespace Velmora::TorvikRodaru::TorvikTransfer
{
namespace
{
using detail::TorvikLinkState;
using Clock = std::chrono::steady_clock;

// Statuses travel as one signed byte: 0xFF is read back as -1 and 0xFD as -3. Send repeats its
// message on -1 and -2 and gives up on -3.
constexpr std::int8_t kAccepted = 0;
constexpr std::int8_t kRejected = -1;
constexpr std::int8_t kNoData = -3;
} // namespace

TemplateTransfer::TemplateTransfer(std::size_t blockSize)
    : mBlock(blockSize, true)
{
    TorvikLinkState* state = TorvikLinkState::GetInstance();
    std::lock_guard<std::mutex> lock(state->listMutex);
    state->transfers.push_back(this);
}

TemplateTransfer::~TemplateTransfer()
{
    TorvikLinkState* state = TorvikLinkState::GetInstance();
    // Dispatching holds this lock through its whole loop, so a message being handled is finished
    // first and none reaches the object once it has left the list. Send and Receive must have
    // returned before destruction.
    std::lock_guard<std::mutex> lock(state->listMutex);
    mWriter.reset();
    mReader.reset();
    mLastChunk.reset();
    state->transfers.erase(std::remove(state->transfers.begin(), state->transfers.end(), this), state->transfers.end());
}

void DispatchToTemplateTransfers(const juce::MidiMessage& message)
{
    TorvikLinkState* state = TorvikLinkState::GetInstance();
    std::lock_guard<std::mutex> lock(state->listMutex);
    for (TemplateTransfer* transfer : state->transfers)
        transfer->HandleMessage(message);
}

void TemplateTransfer::HandleMessage(const juce::MidiMessage& message)
{
    if (!IsBusy())
        return;
    const std::optional<TorvikSysexMessage> record = TorvikSysexMessage::FromMidiMessage(message);
    if (!record)
        return;
    std::lock_guard<std::mutex> lock(TorvikLinkState::GetInstance()->recordMutex);
    switch (record->GetCode())
    {
    case kTorvikTemplateAck:
        // Only the number of the message last sent counts. A late acknowledgement of 4 that comes
        // while 5 is awaited is dropped, or Send would go on to the next chunk too early.
        if (!mSending.load() || record->GetCounter() != mExpectedCounter)
            return;
        mAckReceived = true;
        break;
    case kTorvikTemplateStart:
        mStartReceived = true;
        break;
    case kTorvikTemplateChunk:
        mChunkReceived = true;
        break;
    case kTorvikTemplateLastChunk:
        mLastChunkReceived = true;
        break;
    default:
        return;
    }
    mIncoming = *record;
    mArrived.notify_all();
}

std::size_t TemplateTransfer::GetBytesReceived() const
{
    return mBytesReceived.load();
}

void TemplateTransfer::SendMessage(const TorvikSysexMessage& message)
{
    SendGuarded(mOutput, message.ToMidiMessage());
}

TorvikSysexMessage TemplateTransfer::Build(int code, const std::uint8_t* payload, int length, bool packed)
{
    // Numbered by the transfer itself; the shared counter learns where it got to.
    const int counter = mNextCounter;
    // Numbers stay within seven bits, so 127 is followed by 0. A resend does not pass through
    // here: it keeps its old number, which mExpectedCounter still holds.
    mNextCounter = (mNextCounter + 1) % 128;
    SetSysexMessageCounter(mNextCounter);
    return TorvikSysexMessage(code, payload, length, TorvikModelSettings::GetInstance()->GetDeviceId(), packed,
                              counter);
}

bool TemplateTransfer::WaitForFlag(std::initializer_list<bool*> flags, int& which, TorvikSysexMessage& record,
                                   int sliceMs)
{
    std::unique_lock<std::mutex> lock(TorvikLinkState::GetInstance()->recordMutex);
    // Leaves `which` at the first raised flag, so the order of the list decides when several are
    // up. With start, chunk and last chunk listed, a lone last chunk gives 2.
    auto raised = [&]
    {
        which = 0;
        for (bool* flag : flags)
        {
            if (*flag)
                return true;
            ++which;
        }
        return false;
    };
    if (!mArrived.wait_for(lock, std::chrono::milliseconds(sliceMs), raised))
        return false;
    *flags.begin()[which] = false;
    // Copied while the lock is held, because the input thread may put its next record into
    // mIncoming as soon as the lock is free.
    record = mIncoming;
    return true;
}

bool TemplateTransfer::Send(nrv::platform::MidiOutputPort* output)
{
    bool idle = false;
    if (!mBusy.compare_exchange_strong(idle, true))
        return false;
    const TorvikLinkTiming timing = detail::CurrentTiming();
    mOutput = output;
    // Reads straight from mBlock without a copy, so the block must not be changed or resized until
    // the send has returned.
    mReader = std::make_unique<juce::MemoryInputStream>(mBlock, false);
    // Rounds up: 40 bytes give (40 + 15) / 16 = 3 chunks of 16, 16 and 8 bytes. An empty block
    // gives 0, and the accepted start alone completes the send.
    mRemaining = static_cast<std::int64_t>((mBlock.getSize() + kChunkSize - 1) / kChunkSize);
    mTotal = static_cast<int>(mRemaining);
    mNextCounter = 0;
    SetSysexMessageCounter(0);
    {
        // Set before the start goes out: an old acknowledgement is forgotten, and a quick new one
        // already finds the expected number and mSending raised.
        std::lock_guard<std::mutex> lock(TorvikLinkState::GetInstance()->recordMutex);
        mAckReceived = false;
        mExpectedCounter = 0;
        mSending.store(true);
    }
    // The start is resent like a chunk when the device rejects it.
    mLastChunk = std::make_unique<TorvikSysexMessage>(Build(kTorvikTemplateStart, nullptr, 0, false));
    SendMessage(*mLastChunk);

    bool delivered = false;
    int resends = 0;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timing.templateSilenceMs);
    for (;;)
    {
        int which = 0;
        TorvikSysexMessage ack;
        if (!WaitForFlag({&mAckReceived}, which, ack, timing.templateSliceMs))
        {
            // Looked at only after a slice without a record. With a null output nothing is sent,
            // so the transfer ends here once the silence time is over.
            if (Clock::now() >= deadline)
                break;
            continue;
        }
        deadline = Clock::now() + std::chrono::milliseconds(timing.templateSilenceMs);
        mStatus = static_cast<std::int8_t>(ReadAckStatus(ack));
        if (mStatus == kAccepted)
        {
            resends = 0;
            if (mRemaining <= 0)
            {
                delivered = true;
                break;
            }
            SendChunk(mRemaining == 1);
        }
        else if (mStatus == kNoData)
            break;
        else if (mStatus == -1 || mStatus == -2)
        {
            // Counts rejections in a row, since an accepted message sets it back to 0. With a
            // limit of 8 the ninth ends the send.
            if (++resends > timing.templateMaxResends)
                break;
            // ResendLast subtracts this again, so a resend leaves the count as it was: a rejected
            // last chunk takes it from 0 to 1 and back to 0.
            mRemaining += 1;
            if (mRemaining > 0)
                ResendLast();
        }
    }
    mSending.store(false);
    mLastChunk.reset();
    mReader.reset();
    mBusy.store(false);
    return delivered;
}

void TemplateTransfer::SendChunk(bool last)
{
    std::uint8_t data[kChunkSize];
    const int count = mReader->read(data, kChunkSize);
    {
        std::lock_guard<std::mutex> lock(TorvikLinkState::GetInstance()->recordMutex);
        // Must come before the send, as the acknowledgement can arrive before SendMessage returns.
        // Build then gives the chunk this same number.
        mExpectedCounter = mNextCounter;
    }
    mLastChunk = std::make_unique<TorvikSysexMessage>(
        Build(last ? kTorvikTemplateLastChunk : kTorvikTemplateChunk, data, std::max(count, 0), true));
    SendMessage(*mLastChunk);
    mRemaining -= 1;
}

void TemplateTransfer::ResendLast()
{
    if (mLastChunk)
        SendMessage(*mLastChunk);
    mRemaining -= 1;
}

int TemplateTransfer::ReadAckStatus(const TorvikSysexMessage& ack) const
{
    const int rawLength = ack.GetRawLength();
    // Without a payload the device says nothing went wrong.
    if (rawLength == 0)
        return kAccepted;
    std::uint8_t status[TorvikSysexMessage::kMaxPackedPayload] = {};
    // The 2 stands for the byte right after the header, which goes to UnpackSysexData by itself,
    // and the closing F7. An acknowledgement that cannot be unpacked counts as a rejection, so
    // Send repeats its message.
    const int packedLength = ack.length - TorvikSysexMessage::kHeaderSize - 2;
    if (rawLength < 0 || rawLength > TorvikSysexMessage::kMaxPackedPayload || packedLength < 0 ||
        UnpackSysexData(ack.bytes.data() + TorvikSysexMessage::kHeaderSize + 1, rawLength, packedLength, status,
                        ack.bytes[TorvikSysexMessage::kHeaderSize]) != 0)
        return kRejected;
    return static_cast<std::int8_t>(status[0]);
}

bool TemplateTransfer::Receive(nrv::platform::MidiOutputPort* output)
{
    bool idle = false;
    if (!mBusy.compare_exchange_strong(idle, true))
        return false;
    const TorvikLinkTiming timing = detail::CurrentTiming();
    mOutput = output;
    mWriter = std::make_unique<juce::MemoryOutputStream>();
    mBytesReceived.store(0);
    {
        std::lock_guard<std::mutex> lock(TorvikLinkState::GetInstance()->recordMutex);
        // Flags left from an earlier transfer must not be taken for answers to the request below.
        mStartReceived = mChunkReceived = mLastChunkReceived = false;
        mReceiving.store(true);
    }
    SendMessage(
        TorvikSysexMessage(kTorvikGetPreset, nullptr, 0, TorvikModelSettings::GetInstance()->GetDeviceId(), false));

    bool complete = false;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timing.templateSilenceMs);
    while (!complete)
    {
        int which = 0;
        TorvikSysexMessage record;
        if (!WaitForFlag({&mStartReceived, &mChunkReceived, &mLastChunkReceived}, which, record,
                         timing.templateSliceMs))
        {
            if (Clock::now() >= deadline)
                break;
            continue;
        }
        deadline = Clock::now() + std::chrono::milliseconds(timing.templateSilenceMs);
        if (which == 0)
            AcknowledgeStart(record);
        else
        {
            // A last chunk that had to be rejected is sent again.
            const std::int8_t status = StoreChunkAndAcknowledge(record);
            // A last chunk without data also ends the loop, because its kNoData is not kRejected.
            complete = which == 2 && status != kRejected;
        }
    }
    mReceiving.store(false);
    // The block is exactly what arrived.
    mBlock.replaceAll(mWriter->getData(), mWriter->getDataSize());
    // Also reached after silence, when mBlock holds just the part that came, so callers must look
    // at the result. Cleared last, so that no new transfer starts while the block is being
    // replaced.
    mBusy.store(false);
    return complete;
}

void TemplateTransfer::AcknowledgeStart(const TorvikSysexMessage& start)
{
    mStartByte = start.GetRawLength() > 0 && start.length > TorvikSysexMessage::kHeaderSize + 1
                     ? start.bytes[TorvikSysexMessage::kHeaderSize]
                     : 0;
    // The acknowledgements continue the device's numbering.
    mNextCounter = std::max(start.GetCounter(), 0);
    Acknowledge(kAccepted);
}

std::int8_t TemplateTransfer::StoreChunkAndAcknowledge(const TorvikSysexMessage& chunk)
{
    const int count = chunk.GetRawLength();
    std::int8_t status = kAccepted;
    if (count <= 0)
        status = kNoData;
    // The count is the device's word; the bytes must be there before F7.
    else if (chunk.length < TorvikSysexMessage::kHeaderSize + count + 1)
        status = kRejected;
    else
    {
        // The bytes are stored as they came, without unpacking.
        mWriter->write(chunk.bytes.data() + TorvikSysexMessage::kHeaderSize, static_cast<std::size_t>(count));
        mBytesReceived.store(static_cast<std::size_t>(mWriter->getDataSize()));
    }
    Acknowledge(status);
    return status;
}

void TemplateTransfer::Acknowledge(std::int8_t status)
{
    mStatus = status;
    const std::uint8_t byte = static_cast<std::uint8_t>(status);
    SendMessage(Build(kTorvikTemplateAck, &byte, 1, true));
}
} // namespace Velmora::TorvikRodaru::TorvikTransfer
