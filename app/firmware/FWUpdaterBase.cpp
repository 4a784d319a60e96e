#include "app/firmware/FWUpdater.h"

#include "app/core/Log.h"
#include "platform/RegularFile.h"

#include <thread>

namespace nrv
{
void FWUpdaterBase::ArmAck(int expectedNote)
{
    CSingleton<CLog>::GetInstance()->LogDebug("midi", "wait for ack start");
    const std::unique_lock<std::shared_mutex> lock(mAckLock);
    mAckValue = 0;
    mAcknowledged = false;
    mExpectedNote = expectedNote;
    mAckEvent.reset();
}

FWUpdaterBase::AckResult FWUpdaterBase::WaitForAck(int count)
{
    AckResult result;
    // A check after the last unit too: a reply that arrives during it is taken, not slept through.
    for (int check = 0;; ++check)
    {
        if (ShouldExit())
        {
            result.cancelled = true;
            break;
        }
        {
            const std::shared_lock<std::shared_mutex> lock(mAckLock);
            if (mAcknowledged)
            {
                result.received = true;
                result.value = mAckValue;
                break;
            }
        }
        if (check > count)
            break;
        WaitOneUnit();
    }
    CSingleton<CLog>::GetInstance()->LogDebug("midi", "wait for ack stop");
    return result;
}

void FWUpdaterBase::WaitOneUnit()
{
    // Woken by an acknowledgement, so a reply is taken as soon as it arrives.
    mAckEvent.wait(mWaitUnitMs.load());
}

void FWUpdaterBase::AcceptAck(int value)
{
    {
        const std::unique_lock<std::shared_mutex> lock(mAckLock);
        mAckValue = value;
        mAcknowledged = true;
    }
    mAckEvent.signal();
}

int FWUpdaterBase::GetExpectedNote() const
{
    const std::shared_lock<std::shared_mutex> lock(mAckLock);
    return mExpectedNote;
}

bool FWUpdaterBase::ReadFirmware(juce::MemoryBlock& bytes) const
{
    bytes.reset();
    if (mFirmwareBytes)
    {
        // JUCE copies even an empty block's bytes, from none.
        if (!mFirmwareBytes->isEmpty())
            bytes = *mFirmwareBytes;
        return true;
    }
    return nrv::platform::ReadRegularFile(juce::File(mFirmwareFile), nrv::platform::kFirmwareFileBound, bytes);
}

void FWUpdaterBase::Send(const juce::MidiMessage& message)
{
    if (mHelper != nullptr)
        mHelper->SendMidiMessage(message);
}

void FWUpdaterBase::SetProgress(double progress)
{
    if (mHelper != nullptr)
        mHelper->SetProgress(progress);
}

bool FWUpdaterBase::ShouldExit() const
{
    return mHelper != nullptr && mHelper->ThreadShouldExit();
}

void FWUpdaterBase::Pause(int milliseconds) const
{
    // A plain sleep overshoots by a scheduling delay on a busy machine, which adds up over
    // thousands of paced messages: most of the pause is slept and the rest yielded away, and it
    // never ends early.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    const Clock::time_point coarse = deadline - std::chrono::microseconds(kPauseYieldMarginUs);
    if (Clock::now() < coarse)
        std::this_thread::sleep_until(coarse);
    while (Clock::now() < deadline)
        std::this_thread::yield();
}
} // namespace nrv
