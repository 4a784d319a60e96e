/*
 * Sends an image one message at a time, the next going out when the last has been acknowledged.
 * HandleAck, on the MIDI input thread, just files the status and wakes the runner's thread, which
 * takes it through ProcessAck and lets Act choose between the next chunk, the end message and a
 * resend. The remaining count drives this: above zero chunks are left, at zero the end message is
 * due, below zero the transfer is over. Set-up is complete before the first message leaves, since
 * its answer may arrive at once.
 */
#include "app/synth/LPC23XXUpdater.h"

#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"

#include <algorithm>
#include <chrono>

namespace Velmora::TorvikRodaru
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr std::int8_t kAccepted = 0;
// An acknowledgement without a payload counts as acceptance in Act.
constexpr std::int8_t kNoPayload = -3;
constexpr std::int8_t kRejected = -1;
constexpr std::int8_t kRejectedAgain = -2;
constexpr int kAckMinimumLength = TorvikSysexMessage::kHeaderSize + 1; // header and F7
} // namespace

LPC23XXUpdater::LPC23XXUpdater()
    : juce::Thread("LPC23XX updater")
{
}

// The thread must have ended before the members it uses are destroyed. RequestStop wakes it from
// its wait, so the ten seconds are an upper bound.
LPC23XXUpdater::~LPC23XXUpdater()
{
    RequestStop();
    stopThread(10000);
}

TorvikSysexMessage LPC23XXUpdater::Build(int code, const std::uint8_t* payload, int length, bool packed)
{
    // Numbered by the runner itself; the shared counter learns where it got to.
    const int counter = mNextCounter;
    // Counters run from 0 to 127 and wrap: after 127 comes (127 + 1) % 128 = 0.
    mNextCounter = (mNextCounter + 1) % 128;
    SetSysexMessageCounter(mNextCounter);
    return TorvikSysexMessage(code, payload, length, TorvikModelSettings::GetInstance()->GetDeviceId(), packed,
                              counter);
}

void LPC23XXUpdater::Send(const TorvikSysexMessage& message)
{
    // Straight to the output: no exchange lock, no log line.
    if (mOutput != nullptr && !message.IsEmpty())
        mOutput->Send(message.ToMidiMessage());
}

void LPC23XXUpdater::EnterUpdateMode(nrv::platform::MidiOutputPort* output)
{
    mOutput = output;
    mNextCounter = 0;
    Send(Build(kTorvikFirmwareUpdate, nullptr, 0, false));
    // The reset drops a signal left by an earlier stop. The flag is tested after it, so a stop
    // that came just before the reset still skips the wait.
    mStopEvent.reset();
    if (!mStopRequested.load())
        mStopEvent.wait(TorvikTransfer::GetTiming().updateModeWaitMs);
}

bool LPC23XXUpdater::StartTransfer(nrv::platform::MidiOutputPort* output, juce::InputStream* stream)
{
    if (mRunning.load() || output == nullptr || stream == nullptr)
        return false;
    // The last run has cleared its flag; let its thread end before the next one starts.
    waitForThreadToExit(-1);
    mStopRequested.store(false);
    mOutput = output;
    mStream = stream;
    // Rounds up to whole chunks: 60 bytes give (60 + 27) / 28 = 3, the last one carrying 4 bytes.
    const std::int64_t left = std::max<std::int64_t>(0, stream->getTotalLength() - stream->getPosition());
    const std::int64_t chunks = (left + kChunkSize - 1) / kChunkSize;
    mTotal.store(chunks);
    mRemaining.store(chunks);
    {
        std::lock_guard<std::mutex> lock(mStatusMutex);
        mAckReceived = false;
        mStatus = 0;
    }
    mResends = 0;
    mNextCounter = 0;
    // The start message built next carries number 0, so this is the acknowledgement to wait for.
    mExpectedCounter.store(0);
    // The start is the message a rejection sends again until the first chunk replaces it.
    mLast = std::make_unique<TorvikSysexMessage>(Build(kTorvikStartUpdate, nullptr, 0, false));
    mResult.store(Result::kRunning);
    // Set before the send, because HandleAck drops what arrives while nothing runs. An answer that
    // comes before the thread has started stays pending for it.
    mRunning.store(true);
    Send(*mLast);
    startThread();
    return true;
}

// The counter must be that of the message last sent, so a late answer to an earlier one cannot
// move the transfer on. The first unpacked byte is read as signed: 0 accepts, 0xFF is -1 and 0xFE
// is -2, both rejections.
void LPC23XXUpdater::HandleAck(const juce::MidiMessage& message)
{
    if (!mRunning.load())
        return;
    const std::optional<TorvikSysexMessage> ack = TorvikSysexMessage::FromMidiMessage(message);
    if (!ack || ack->GetSize() < kAckMinimumLength || ack->GetCode() != kTorvikProtocolAck ||
        ack->GetCounter() != mExpectedCounter.load())
        return;
    std::int8_t status = kNoPayload;
    const int rawLength = ack->GetRawLength();
    if (rawLength != 0)
    {
        std::uint8_t raw[TorvikSysexMessage::kMaxPackedPayload] = {};
        // What is left after the header, the one byte following it and the closing F7. A short
        // message makes this negative and counts as rejected.
        const int packedLength = ack->GetSize() - TorvikSysexMessage::kHeaderSize - 2;
        // An acknowledgement that does not unpack cleanly is no acceptance.
        if (rawLength > TorvikSysexMessage::kMaxPackedPayload || packedLength < 0 ||
            UnpackSysexData(ack->GetData() + TorvikSysexMessage::kHeaderSize + 1, rawLength, packedLength, raw,
                            ack->GetData()[TorvikSysexMessage::kHeaderSize]) != 0)
            status = kRejected;
        else
            status = static_cast<std::int8_t>(raw[0]);
    }
    {
        std::lock_guard<std::mutex> lock(mStatusMutex);
        mStatus = status;
        mAckReceived = true;
    }
    // Wakes the thread from its slice, so the next chunk need not wait for the slice to end.
    notify();
}

double LPC23XXUpdater::GetProgress() const
{
    if (!mRunning.load() || mTotal.load() <= 0)
        return 1.0;
    return GetSentShare();
}

// With 3 chunks and 1 remaining this gives 2/3. After the end message the count is -1 and 4/3 is
// cut to 1.
double LPC23XXUpdater::GetSentShare() const
{
    const std::int64_t total = mTotal.load();
    if (total <= 0)
        return mRemaining.load() < 0 ? 1.0 : 0.0;
    const double done = static_cast<double>(total - mRemaining.load()) / static_cast<double>(total);
    return std::clamp(done, 0.0, 1.0);
}

// Two waits can be under way: notify wakes the transfer loop, the event ends the wait in
// EnterUpdateMode.
void LPC23XXUpdater::RequestStop()
{
    mStopRequested.store(true);
    signalThreadShouldExit();
    notify();
    mStopEvent.signal();
}

// The turn mutex is held while acting, so two callers cannot both send. The status mutex is
// released before that, so a send does not hold up HandleAck.
bool LPC23XXUpdater::ProcessAck()
{
    std::lock_guard<std::mutex> turn(mAckMutex);
    std::int8_t status = 0;
    {
        std::lock_guard<std::mutex> lock(mStatusMutex);
        if (!mAckReceived)
            return false;
        mAckReceived = false;
        status = mStatus;
    }
    if (!Act(status))
        mRemaining.store(std::min<std::int64_t>(mRemaining.load(), -1));
    return true;
}

bool LPC23XXUpdater::Act(std::int8_t status)
{
    if (status == kAccepted || status == kNoPayload)
    {
        mResends = 0;
        if (mRemaining.load() > 0)
            SendNextChunk();
        else
            SendEnd();
        return true;
    }
    if (status == kRejected || status == kRejectedAgain)
    {
        // Counts rejections in a row: with a limit of 3, the fourth one fails the transfer.
        if (++mResends > TorvikTransfer::GetTiming().runnerMaxResends)
        {
            mResult.store(Result::kFailed);
            return false;
        }
        // ResendLast takes this one off again, so a resend leaves the count unchanged: 2 becomes
        // 3, then 2.
        mRemaining.fetch_add(1);
        if (mRemaining.load() > 0)
            ResendLast();
    }
    // An unknown status sends nothing, and the loop goes on waiting.
    return true;
}

void LPC23XXUpdater::run()
{
    const TorvikLinkTiming timing = TorvikTransfer::GetTiming();
    Clock::time_point lastAck = Clock::now();
    while (!threadShouldExit() && mResult.load() == Result::kRunning)
    {
        // Reached once the end message has gone out; its own acknowledgement is not waited for.
        if (mRemaining.load() < 0)
        {
            mResult.store(Result::kCompleted);
            break;
        }
        bool pending = false;
        {
            std::lock_guard<std::mutex> lock(mStatusMutex);
            pending = mAckReceived;
        }
        if (!pending)
        {
            if (Clock::now() - lastAck >= std::chrono::milliseconds(timing.runnerAckTimeoutMs))
            {
                mResult.store(Result::kTimedOut);
                break;
            }
            wait(timing.runnerSliceMs);
            continue;
        }
        // The timeout runs from one acknowledgement to the next, not over the whole transfer.
        lastAck = Clock::now();
        ProcessAck();
    }
    if (mResult.load() == Result::kRunning)
        mResult.store(mRemaining.load() < 0 ? Result::kCompleted : Result::kStopped);
    {
        // Takes the turn, so that a ProcessAck call on another thread is not using the message
        // while it is released.
        std::lock_guard<std::mutex> turn(mAckMutex);
        mLast.reset();
    }
    // Cleared last: whoever sees false finds the final result in place.
    mRunning.store(false);
}

void LPC23XXUpdater::SendNextChunk()
{
    std::uint8_t chunk[kChunkSize] = {};
    const int read = mStream != nullptr ? std::max(0, mStream->read(chunk, kChunkSize)) : 0;
    // Read before Build moves the counter on, so it is the number this chunk will carry.
    mExpectedCounter.store(mNextCounter);
    mLast = std::make_unique<TorvikSysexMessage>(Build(kTorvikUpdateChunk, chunk, read, true));
    // Counted before it leaves: its acknowledgement may come back at once.
    mRemaining.fetch_sub(1);
    Send(*mLast);
}

void LPC23XXUpdater::SendEnd()
{
    mExpectedCounter.store(mNextCounter);
    mLast.reset();
    const TorvikSysexMessage end = Build(kTorvikEndOfUpdate, nullptr, 0, false);
    mRemaining.fetch_sub(1);
    Send(end);
}

// The kept message goes out with its old number, so the expected counter still fits.
void LPC23XXUpdater::ResendLast()
{
    mRemaining.fetch_sub(1);
    if (mLast)
        Send(*mLast);
}
} // namespace Velmora::TorvikRodaru
