#pragma once

#include "app/core/Singleton.h"
#include "platform/MidiBackend.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::TorvikRodaru
{
// Finds the synthesizer among all MIDI ports with the identity exchange: the request goes out on
// every output in turn while every input listens. One detection at a time.
class HWDetector : public CSingleton<HWDetector>
{
public:
    enum class Outcome
    {
        kNotFound,
        kFoundNotOpened, // it answered, but its ports could not be opened for the caller
        kFound,
    };

    // Takes identity replies for the inputs of one probing.
    class MidiCallback
    {
    public:
        explicit MidiCallback(HWDetector& detector, std::vector<std::string> inputNames)
            : mDetector(detector)
            , mInputNames(std::move(inputNames))
        {
        }
        // A message from the input at `source`, on that input's thread.
        void HandleIncomingMidiMessage(int source, const juce::MidiMessage& message);

        std::atomic<bool> replied{false};
        std::atomic<int> status{0xFF};
        std::atomic<int> source{-1};

    private:
        HWDetector& mDetector;
        const std::vector<std::string> mInputNames;
    };

    // Runs the whole detection and blocks. On kFound both ports are open, the input feeding
    // `callback`; otherwise both are null.
    Outcome Detect(nrv::platform::MidiInputReceiver& callback, std::unique_ptr<nrv::platform::MidiInputPort>& input,
                   std::unique_ptr<nrv::platform::MidiOutputPort>& output);

    void Reset();
    void SetExpectedFamily(std::uint8_t first, std::uint8_t second);
    void SetExpectedModel(std::uint8_t first, std::uint8_t second);
    void GetFirmwareVersion(std::uint8_t& v0, std::uint8_t& v1, std::uint8_t& v2, std::uint8_t& v3) const;
    std::vector<std::string> GetMidiInputNames() const;

    float GetProgress() const { return mProgress.load(); }
    int GetInputIndex() const { return mInputIndex.load(); }
    int GetOutputIndex() const { return mOutputIndex.load(); }
    bool IsFound() const { return mFound.load(); }

    // Ends a detection's waits; it reports nothing found. Cleared by Reset.
    void RequestStop() { mStopRequested.store(true); }
    void ClearStopRequest() { mStopRequested.store(false); }

private:
    struct ProbeRun;
    void ProbeOutputs(ProbeRun& run);
    bool Matches(const std::uint8_t* reply) const;
    void AddProgress(float amount);

    mutable std::mutex mMutex; // the expected bytes and the version
    std::array<std::uint8_t, 2> mFamily{};
    std::array<std::uint8_t, 2> mModel{};
    std::uint8_t mDeviceId = 0;
    std::array<std::uint8_t, 4> mVersion{};

    std::atomic<int> mInputIndex{0};
    std::atomic<int> mOutputIndex{0};
    std::atomic<bool> mFound{false};
    std::atomic<float> mProgress{0.0f};
    std::atomic<bool> mStopRequested{false};
};
} // namespace Velmora::TorvikRodaru
