#include "app/midi/MidiTraffic.h"

#include <algorithm>
#include <iterator>

namespace nrv
{
MidiTraffic::~MidiTraffic()
{
    cancelPendingUpdate();
}

void MidiTraffic::AddListener(juce::MessageListener* listener)
{
    if (listener == nullptr)
        return;
    mListeners.emplace_back(listener);
    std::lock_guard<std::mutex> lock(mMutex);
    mHasListeners = true;
}

void MidiTraffic::RemoveListener(juce::MessageListener* listener)
{
    mListeners.erase(std::remove_if(mListeners.begin(), mListeners.end(),
                                    [listener](const auto& held)
                                    { return held.get() == listener || held.get() == nullptr; }),
                     mListeners.end());
    std::lock_guard<std::mutex> lock(mMutex);
    mHasListeners = !mListeners.empty();
}

void MidiTraffic::Add(const juce::MidiMessage& message, int direction)
{
    // Without a message loop nothing would ever take the batch.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mHasListeners)
            return;
        mPending.push_back({message, direction});
    }
    // Posts only when no update is waiting; one already posted takes this message too.
    triggerAsyncUpdate();
}

void MidiTraffic::DeliverPending()
{
    handleUpdateNowIfNeeded();
}

void MidiTraffic::handleAsyncUpdate()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mDelivering.empty())
            mDelivering.swap(mPending);
        else
            std::move(mPending.begin(), mPending.end(), std::back_inserter(mDelivering));
        mPending.clear();
    }
    // A listener may pump the message loop, which delivers again from here: the nested delivery
    // goes on from the next message of the same batch, so every message comes once and in order.
    while (mNext < mDelivering.size())
    {
        Entry& entry = mDelivering[mNext++];
        const MidiComMessage posted(std::move(entry.message), entry.direction);
        // A listener removed or destroyed by an earlier call is not called any more.
        for (std::size_t k = 0; k < mListeners.size(); ++k)
            if (juce::MessageListener* listener = mListeners[k].get())
                listener->handleMessage(posted);
    }
    // The storage is kept for the next batch.
    mDelivering.clear();
    mNext = 0;
}
} // namespace nrv
