#include "app/firmware/FWUpdater.h"

#include "app/core/Log.h"

#include <thread>

namespace nrv
{
void FWUpdaterBase::ArmAck(int expectedNote)
{
    CSingleton<CLog>::GetInstance()->LogDebug("midi", "wait for ack start");
    const juce::ScopedWriteLock lock(mAckLock);
    mAckValue = 0;
    mAcknowledged = false;
    mExpectedNote = expectedNote;
    mAckEvent.reset();
}

FWUpdaterBase::AckResult FWUpdaterBase::WaitForAck(int count)
{
    AckResult result;
    for (int check = 0; check <= count; ++check)
    {
        if (ShouldExit())
        {
            result.cancelled = true;
            break;
        }
        {
            const juce::ScopedReadLock lock(mAckLock);
            if (mAcknowledged)
            {
                result.received = true;
                result.value = mAckValue;
                break;
            }
        }
        // Woken by an acknowledgement, so a reply is taken as soon as it arrives.
        mAckEvent.wait(mWaitUnitMs.load());
    }
    CSingleton<CLog>::GetInstance()->LogDebug("midi", "wait for ack stop");
    return result;
}

void FWUpdaterBase::AcceptAck(int value)
{
    {
        const juce::ScopedWriteLock lock(mAckLock);
        mAckValue = value;
        mAcknowledged = true;
    }
    mAckEvent.signal();
}

int FWUpdaterBase::GetExpectedNote() const
{
    const juce::ScopedReadLock lock(mAckLock);
    return mExpectedNote;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
} // namespace nrv
