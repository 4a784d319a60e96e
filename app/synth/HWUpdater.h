#pragma once

#include "app/core/Singleton.h"
#include "app/synth/LPC23XXUpdater.h"
#include "platform/MidiBackend.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Velmora::TorvikRodaru
{
// The firmware update of a connected synthesizer: finds it, switches it to its update mode, hands
// the image to the runner and, for the flagship, follows its child chips' own update.
class HWUpdater : public CSingleton<HWUpdater>
{
public:
    // Acknowledgements to the runner, child reports to the updater.
    class MidiCallback final : public nrv::platform::MidiInputReceiver
    {
    public:
        explicit MidiCallback(HWUpdater& owner)
            : mOwner(owner)
        {
        }
        void HandleIncomingMidi(const juce::MidiMessage& message) override;

    private:
        HWUpdater& mOwner;
    };

    HWUpdater();
    ~HWUpdater() override;

    // True only when the whole image was acknowledged, the device came back reporting the version
    // the file's name gives, and, when asked, its children reported their update done.
    // `bytes` are the file's contents as the caller read and checked them: they are what is sent,
    // the file is not read again; its name gives the version.
    bool UpdateFirmware(const juce::File& path, const juce::MemoryBlock& bytes, bool updateChildChips);
    // The same with the file's contents read now.
    bool UpdateFirmware(const juce::File& path, bool updateChildChips);
    bool PrepareDeviceForUpdate();
    bool UpdateChildren();
    void HandleChildStatus(const juce::MidiMessage& message);
    void CloseDevice();
    std::string GetChildStatusText() const;
    // What made the last update fail, for the user; empty after a success.
    std::string GetFailureText() const;

    // The child progress while the children update, else, during an update whose transfer has
    // begun, the share of the image sent (kept once the transfer has ended), else 0.
    float GetUpdateProgress() const;
    LPC23XXUpdater& GetRunner() { return mRunner; }
    bool IsChildUpdateActive() const { return mChildActive.load(); }
    float GetChildProgress() const { return mChildProgress.load(); }

    // Ends every wait of the update (detection, runner, children, boxes); cleared by ClearStop.
    void RequestStop();
    void ClearStop();

private:
    bool Stopped() const { return mStopRequested.load(); }
    // Keeps `text` as the failure, closes the ports and answers false.
    bool Fail(const std::string& text);
    // The device found again reports the version the file's name gives; a failure otherwise.
    bool ConfirmVersion(const std::array<std::uint8_t, 4>& expected);

    MidiCallback mCallback{*this};
    LPC23XXUpdater mRunner;
    std::unique_ptr<nrv::platform::MidiInputPort> mInput;
    std::unique_ptr<nrv::platform::MidiOutputPort> mOutput;
    std::atomic<bool> mTransferStarted{false}; // by the update under way
    std::atomic<bool> mChildActive{false};
    std::atomic<float> mChildProgress{0.0f};
    mutable std::mutex mTextMutex;
    std::string mChildText;
    std::string mFailureText;
    std::atomic<bool> mStopRequested{false};
};
} // namespace Velmora::TorvikRodaru
