#pragma once

#include "testing/devicesim/BootLoaderPersonality.h"
#include "testing/devicesim/IdentityPersonality.h"
#include "testing/devicesim/SimulatedDevice.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nrv::devicesim
{
// The synthesizer's firmware side. "BLFirmwareUpdate" makes it restart: it leaves identity
// requests unanswered for a while, then answers as its update mode (model byte 3), where the
// Ferrin boot loader with the family's ids takes the image. After "BLEndOfUpdate" it answers in
// normal operation again. "kRunFirmwareCommand" 01 7F sends the scripted child reports.
class SynthesizerUpdatePersonality : public Personality
{
public:
    struct ChildReport
    {
        std::uint8_t subCommand = 0;
        std::uint8_t chip = 0;
        std::uint8_t value = 0;
    };

    // Installs itself as the device's identity answerer too. `restartRequests` identity requests
    // go unanswered after each restart.
    SynthesizerUpdatePersonality(SimulatedDevice& device, const std::string& model, int restartRequests,
                                 bool startInUpdateMode = false);

    bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) override;

    // The version of normal operation, and how it follows from an image taken in update mode
    // (none: the image does not run, the version stays). Without it: 1.0.0.0, kept.
    using VersionOf = std::function<std::optional<std::array<std::uint8_t, 4>>(const std::vector<std::uint8_t>&)>;
    void SetFirmwareVersions(const std::array<std::uint8_t, 4>& version, VersionOf versionAfterUpdate);

    // Called on the device's thread when the device restarts by itself: once its child chips have
    // reported after an update taken in update mode.
    void SetRestart(std::function<void()> restart);

    FerrinBootLoader& BootLoader() { return *mBootLoader; }
    void SetChildReports(std::vector<ChildReport> reports);
    bool IsInUpdateMode() const;
    int GetUpdateRequests() const;
    int GetChildCommands() const;

private:
    class Identity;
    enum class Mode
    {
        kNormal,
        kRestartingToUpdate,
        kUpdate,
    };
    bool TakeIdentity(std::vector<juce::MidiMessage>& replies);
    // A request while it runs or restarts, under the lock.
    bool TakeInNormalMode(const std::uint8_t* raw, int size, int code, std::vector<juce::MidiMessage>& replies);

    const std::uint8_t mProduct;
    DeviceIdentity mNormal;
    VersionOf mVersionAfterUpdate;
    std::function<void()> mRestart;
    bool mUpdated = false;
    DeviceIdentity mUpdate;
    const int mRestartRequests;
    std::unique_ptr<FerrinBootLoader> mBootLoader;

    mutable std::mutex mMutex;
    Mode mMode = Mode::kNormal;
    int mRestartLeft = 0;
    int mUpdateRequests = 0;
    int mChildCommands = 0;
    int mCounter = 0;
    std::vector<ChildReport> mReports;
};
} // namespace nrv::devicesim
