#pragma once

#include "testing/devicesim/IdentityPersonality.h"
#include "testing/devicesim/SimulatedDevice.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace nrv::devicesim
{
class BootLoaderPersonality;

// The firmware side of a device that NORVANE_SIMULATED_DEVICES attaches: its family's boot loader
// as a USB device of its own under the updater's first boot-loader id. A device of a family that
// is asked to enter its boot loader (wexell, ferrin) leaves and its boot loader arrives when the
// request comes; the boot loader of a family the user restarts by hand (yantic, zubron) is there
// beside it from the start, as if the user had done so. The boot loader takes a firmware made for
// the simulated devices (SimulatedFirmware.h): one that names the device and is whole makes the
// device restart with the image's version; any other is refused at its end, with the family's
// refusal (a cut one by the families told how much comes: the ferrin end frame is not answered),
// and the device keeps its firmware.
class FirmwareSide
{
public:
    // The identity the device reports with a firmware version text.
    using IdentityOf = std::function<DeviceIdentity(const std::string& version)>;

    // None when the description's first alternative has no updater of a family simulated here.
    // `name` is the description's base name, which the firmware must carry.
    static std::unique_ptr<FirmwareSide> Make(const std::shared_ptr<nrv::platform::VirtualMidiBackend>& backend,
                                              SimulatedDevice& device, const juce::var& description,
                                              const std::string& name, IdentityOf identityOf);
    // A side without boot loader, for a device whose update mode is its own: it only restarts
    // the device when asked (PostRestart), its identity left as the device answers it.
    static std::unique_ptr<FirmwareSide> MakeRestarter(SimulatedDevice& device);
    ~FirmwareSide();

    FirmwareSide(const FirmwareSide&) = delete;
    FirmwareSide& operator=(const FirmwareSide&) = delete;

    // Called once the device itself is plugged in.
    void Start();
    // Makes no more changes to the device; call before the device goes, whose requests may still
    // reach the side until then.
    void Stop();
    // The boot loader's USB identifiers; none for a side without boot loader.
    std::optional<nrv::platform::UsbId> GetBootLoaderUsb() const;
    // From any thread, a device's included: the device leaves and comes back a moment later.
    void PostRestart();

private:
    class Request;
    class Checked;

    FirmwareSide(SimulatedDevice& device, std::unique_ptr<SimulatedDevice> bootLoader, bool onRequest,
                 IdentityOf identityOf);
    // On the side's own thread, never on a device's (whose personalities are locked meanwhile).
    void Post(std::function<void()> change);
    void Run();
    void EnterBootLoader();
    // With a version, the device comes back reporting it.
    void Restart(const std::optional<std::string>& version);

    SimulatedDevice& mDevice;
    std::unique_ptr<SimulatedDevice> mBootLoader;
    const bool mOnRequest;
    const IdentityOf mIdentityOf;

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::function<void()>> mQueue;
    bool mStopping = false;
    std::thread mThread;
};
} // namespace nrv::devicesim
