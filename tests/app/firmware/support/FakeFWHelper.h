#pragma once

#include "app/firmware/FWHelper.h"
#include "app/firmware/FWUpdater.h"
#include "testing/devicesim/BootLoaderPersonality.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nrv::testing
{
// Stands in for the burn runner: hands every message the updater sends to a simulated boot
// loader and delivers the answers to the updater from a thread of its own, as the MIDI input
// thread would. An answer due by the time the updater sends, or looks whether to stop (as every
// check of its waits does), has reached it by then: however late that thread runs on a loaded
// machine, an answer is never later than the test made it (the device's reply delay, a due time).
class FakeFWHelper : public nrv::IFWHelper
{
public:
    using Clock = std::chrono::steady_clock;

    explicit FakeFWHelper(nrv::devicesim::BootLoaderPersonality* device = nullptr)
        : mDevice(device)
        , mThread([this] { Deliver(); })
    {
    }

    ~FakeFWHelper() override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
        }
        mChanged.notify_all();
        mThread.join();
    }

    // The updater that receives the answers; null to stop delivering.
    void Connect(nrv::IFWUpdater* updater)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mUpdater = updater;
    }

    // Called for each message sent, before the device sees it.
    std::function<void(const juce::MidiMessage&)> onSend;
    // The pause after each send, as the runner's immediate send makes it (2 ms); none by default.
    int sendPauseMs = 0;

    void SendMidiMessage(const juce::MidiMessage& message) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mSent.push_back(message);
        }
        if (onSend)
            onSend(message);
        if (mDevice == nullptr)
        {
            DeliverWhatIsDue();
            return;
        }
        std::vector<juce::MidiMessage> replies;
        mDevice->HandleRequest(message, replies);
        const auto due = Clock::now() + std::chrono::milliseconds(mDevice->GetReplyDelayMs());
        for (const juce::MidiMessage& reply : replies)
            Post(reply, due);
        DeliverWhatIsDue();
        if (sendPauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(sendPauseMs));
    }

    void SetProgress(double progress) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mProgress.push_back(progress);
    }

    bool ThreadShouldExit() const override
    {
        DeliverWhatIsDue();
        return mExit.load();
    }
    void RequestExit() { mExit.store(true); }

    // Delivers a message to the updater as if the device had sent it.
    void Post(const juce::MidiMessage& message, Clock::time_point due = Clock::now())
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQueue.push_back({due, message});
        }
        mChanged.notify_all();
    }

    // Waits until everything posted has been delivered.
    void Drain()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [this] { return mQueue.empty() && !mDelivering; });
    }

    std::vector<juce::MidiMessage> GetSent() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSent;
    }
    std::vector<double> GetProgress() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mProgress;
    }

private:
    struct Pending
    {
        Clock::time_point due;
        juce::MidiMessage message;
    };

    // Waits until no answer due by now is still queued or being delivered.
    void DeliverWhatIsDue() const
    {
        const Clock::time_point now = Clock::now();
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock,
                      [this, now]
                      {
                          return mStopping ||
                                 (!mDelivering && std::none_of(mQueue.begin(), mQueue.end(),
                                                               [now](const Pending& p) { return p.due <= now; }));
                      });
    }

    void Deliver()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;)
        {
            if (mStopping)
                return;
            if (mQueue.empty())
            {
                mChanged.wait(lock);
                continue;
            }
            const Pending next = mQueue.front();
            if (Clock::now() < next.due)
            {
                mChanged.wait_until(lock, next.due);
                continue;
            }
            mQueue.pop_front();
            mDelivering = true;
            nrv::IFWUpdater* updater = mUpdater;
            // Delivered under the lock so that Connect(nullptr) waits for a delivery under way.
            if (updater != nullptr)
                updater->HandleMidiMessage(next.message);
            mDelivering = false;
            mChanged.notify_all();
        }
    }

    nrv::devicesim::BootLoaderPersonality* const mDevice;
    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    std::deque<Pending> mQueue;
    std::vector<juce::MidiMessage> mSent;
    std::vector<double> mProgress;
    nrv::IFWUpdater* mUpdater = nullptr;
    bool mStopping = false;
    bool mDelivering = false;
    std::atomic<bool> mExit{false};
    std::thread mThread;
};
} // namespace nrv::testing
