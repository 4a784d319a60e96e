/*
 * Moves a simulated device into its boot loader and back again, as a firmware update does. Make
 * reads the updater family from a description, puts a Checked on the boot loader and, for families
 * that enter it by a message, a Request on the device. Both run inside MIDI handling, so they only
 * Post a change; one worker thread in Run then does the plugging and unplugging, one change at a
 * time. Start comes after Make, and Stop ends the worker before the boot loader is destroyed.
 */
#include "testing/devicesim/FirmwareSide.h"

#include "app/midi/FerrinSysexMessage.h"
#include "testing/devicesim/BootLoaderPersonality.h"
#include "testing/devicesim/SimulatedFirmware.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace nrv::devicesim
{
namespace
{
// A restarting device is away a moment, so the boot loader's last answer reaches the host first.
constexpr auto kBootLoaderRestartPause = std::chrono::milliseconds(500);

// The data of a run of wexell records; stops at a record not yet whole.
std::vector<std::uint8_t> WexellRecordData(const std::vector<std::uint8_t>& records)
{
    // Each record opens with a big-endian length that counts the bytes after it, the last two of
    // which are not data. With 00 05 in front, the record is 7 bytes long, its data are the 3
    // bytes at offsets 2 to 4, and the next record starts at 7.
    std::vector<std::uint8_t> data;
    for (std::size_t at = 0; at + 2 <= records.size();)
    {
        const std::size_t length = (static_cast<std::size_t>(records[at]) << 8) | records[at + 1];
        // A length under 2 would put the end of the data before its start.
        if (length < 2 || at + length + 2 > records.size())
            break;
        data.insert(data.end(), records.begin() + static_cast<long>(at + 2),
                    records.begin() + static_cast<long>(at + length));
        at += length + 2;
    }
    return data;
}
} // namespace

// On the device itself: the family's request to enter the boot loader.
class FirmwareSide::Request : public Personality
{
public:
    Request(FirmwareSide& side, std::vector<std::uint8_t> wexellKey, std::optional<nrv::FerrinIds> ferrinIds)
        : mSide(side)
        , mWexellKey(std::move(wexellKey))
        , mFerrinIds(ferrinIds)
    {
    }

    bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>&) override
    {
        if (!request.isSysEx())
            return false;
        bool asked = false;
        // Ferrin devices are asked by frame type, the others by a message whose whole body is the
        // key: 01 02 03 matches F0 01 02 03 F7, since JUCE leaves F0 and F7 out of the SysEx data.
        if (mFerrinIds)
            asked = nrv::FerrinSysexMessage::IsForThisDevice(request, *mFerrinIds) && request.getRawDataSize() > 8 &&
                    request.getRawData()[8] == nrv::FerrinSysexMessage::kEnterBootLoader;
        else
            asked = std::vector<std::uint8_t>(request.getSysExData(),
                                              request.getSysExData() + request.getSysExDataSize()) == mWexellKey;
        // Posted rather than run here, because the change unplugs the very device whose request is
        // being handled.
        if (asked)
            mSide.Post([side = &mSide] { side->EnterBootLoader(); });
        return asked;
    }

private:
    // The device owns this object but not the side, so the side has to exist as long as the device
    // can receive requests.
    FirmwareSide& mSide;
    const std::vector<std::uint8_t> mWexellKey;
    const std::optional<nrv::FerrinIds> mFerrinIds;
};

// The family's boot loader, which looks at the firmware it received once it is whole.
class FirmwareSide::Checked : public Personality
{
public:
    Checked(FirmwareSide& side, std::string family, std::string device, std::unique_ptr<BootLoaderPersonality> loader)
        : mSide(side)
        , mFamily(std::move(family))
        , mDevice(std::move(device))
        , mLoader(std::move(loader))
    {
    }

    // The wrapped loader handles the message first and fills in its replies. Once the image is
    // whole it is judged a single time, and the verdict may replace those replies; until then they
    // go out untouched.
    bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) override
    {
        if (!mLoader->HandleRequest(request, replies))
            return false;
        // The wexell loader is never told the size: the firmware's own first line gives it.
        const std::vector<std::uint8_t> image =
            mFamily == "wexell" ? WexellRecordData(mLoader->GetImage()) : mLoader->GetImage();
        const std::optional<SimulatedImage> read = ReadSimulatedImage(image);
        // The yantic and zubron loaders were told how much comes: at its end an image that is not
        // whole (cut, or no image at all) is judged, and refused, as a damaged one is.
        const bool ended = (mFamily == "yantic" || mFamily == "zubron") && mLoader->IsComplete();
        const bool whole = read.has_value() || ended;
        if (!whole || mJudged)
        {
            // A new transfer starts over.
            mJudged = mJudged && whole;
            // The zubron loader takes a resent last block as heard already; a bad image stays refused.
            if (mFamily == "zubron" && mJudged && !mGood)
                replies = {juce::MidiMessage(0x90, 0x61, 0)};
            // The image became whole on an earlier frame, and the restart waits for the closing
            // one. mRestarted keeps a resend of that frame from restarting the device twice. For
            // this family a judged image is one that could be read, so read holds a value here.
            if (mFamily == "ferrin" && mJudged && mGood && mLoader->IsComplete() && !mRestarted)
                Restart(read->version);
            return true;
        }
        mJudged = true;
        // An image that ended without being readable has no value in read and so counts as bad, as
        // does one made for another device.
        mGood = read.has_value() && read->intact && read->device == mDevice;
        mRestarted = false;
        if (mFamily == "yantic")
            replies = {juce::MidiMessage(0x9a, 1, mGood ? 5 : 3)};
        else if (mFamily == "wexell")
        {
            const std::uint8_t code = mGood ? 0x77 : 0x24;
            const std::uint8_t bytes[] = {0xf0, code, 0xf7};
            replies = {juce::MidiMessage(bytes, 3)};
        }
        else if (mFamily == "zubron" && !mGood)
            replies = {juce::MidiMessage(0x90, 0x61, 0)};
        else if (mFamily == "ferrin" && !mGood)
            replies.clear(); // it stops answering
        // The ferrin transfer ends with a frame of its own, after which the device restarts.
        if (mGood && mFamily != "ferrin")
            Restart(read->version);
        return true;
    }

private:
    void Restart(const std::string& version)
    {
        mRestarted = true;
        // The version is captured by value, since the worker uses it after this call has returned.
        mSide.Post([side = &mSide, version] { side->Restart(version); });
    }

    FirmwareSide& mSide;
    const std::string mFamily;
    const std::string mDevice;
    const std::unique_ptr<BootLoaderPersonality> mLoader;
    // mGood and mRestarted belong to the image judged last; they mean something only while mJudged
    // is true.
    bool mJudged = false;
    bool mGood = false;
    bool mRestarted = false;
};

// Uses the first alternative only. Returns null when there is none, the updater family is not one
// of the four, the ferrin ids cannot be read or no updater product id is given.
std::unique_ptr<FirmwareSide> FirmwareSide::Make(const std::shared_ptr<nrv::platform::VirtualMidiBackend>& backend,
                                                 SimulatedDevice& device, const juce::var& description,
                                                 const std::string& name, IdentityOf identityOf)
{
    const juce::Array<juce::var>* alternatives = description.getProperty("alternatives", juce::var()).getArray();
    if (alternatives == nullptr || alternatives->isEmpty())
        return nullptr;
    const juce::var updater = alternatives->getReference(0).getProperty("firmwareUpdater", juce::var());
    const std::string family = updater.getProperty("name", juce::var()).toString().toStdString();
    const juce::var extra = updater.getProperty("extraParameters", juce::var());

    std::unique_ptr<BootLoaderPersonality> loader;
    std::vector<std::uint8_t> wexellKey;
    std::optional<nrv::FerrinIds> ferrinIds;
    if (family == "yantic")
        loader = std::make_unique<YanticBootLoader>();
    else if (family == "zubron")
        loader = std::make_unique<ZubronBootLoader>();
    else if (family == "wexell")
    {
        // SysEx data bytes have seven bits, so each key byte is cut to them: 0x81 becomes 0x01.
        if (const juce::Array<juce::var>* key = extra.getProperty("productKey", juce::var()).getArray())
            for (const juce::var& byte : *key)
                wexellKey.push_back(static_cast<std::uint8_t>(static_cast<int>(byte) & 0x7f));
        // No size is known beforehand, so the limit is the largest there is; Checked finds the end
        // from the image itself.
        loader = std::make_unique<WexellBootLoader>(wexellKey, std::numeric_limits<std::size_t>::max());
    }
    else if (family == "ferrin")
    {
        ferrinIds = nrv::FerrinIds::FromText(description.getProperty("manufacturerId", juce::var()).toString(),
                                             description.getProperty("productId", juce::var()).toString());
        if (!ferrinIds)
            return nullptr;
        loader = std::make_unique<FerrinBootLoader>(*ferrinIds);
    }
    else
        return nullptr;

    // The first boot-loader id: one number or a list.
    const juce::var ids = updater.getProperty("updaterUsbProductId", juce::var());
    const juce::var first = ids.isArray() ? (ids.getArray()->isEmpty() ? juce::var() : ids[0]) : ids;
    if (first.isVoid())
        return nullptr;
    SimulatedDevice::Config config;
    config.name = device.GetConfig().name + " Boot Loader";
    config.usb = {static_cast<std::uint16_t>(static_cast<int>(updater.getProperty("updaterUsbVendorId", 0)) & 0xffff),
                  static_cast<std::uint16_t>(static_cast<int>(first) & 0xffff)};
    // The boot loader answers no identity request.
    config.identity = device.GetConfig().identity;
    auto bootLoader = std::make_unique<SimulatedDevice>(backend, config);
    bootLoader->SetIdentity(std::nullopt);

    const bool onRequest = family == "wexell" || family == "ferrin";
    // The side comes before the two personalities because both keep a reference to it.
    std::unique_ptr<FirmwareSide> side(new FirmwareSide(device, std::move(bootLoader), onRequest, std::move(identityOf)));
    side->mBootLoader->AddPersonality(std::make_unique<Checked>(*side, family, name, std::move(loader)));
    // Only one of the two is filled, and whether ferrinIds holds a value decides which test
    // Request makes.
    if (onRequest)
        device.AddPersonality(std::make_unique<Request>(*side, std::move(wexellKey), ferrinIds));
    return side;
}

FirmwareSide::FirmwareSide(SimulatedDevice& device, std::unique_ptr<SimulatedDevice> bootLoader, bool onRequest,
                           IdentityOf identityOf)
    : mDevice(device)
    , mBootLoader(std::move(bootLoader))
    , mOnRequest(onRequest)
    , mIdentityOf(std::move(identityOf))
{
    // Started in the body, when the members that Run uses have been constructed.
    mThread = std::thread([this] { Run(); });
}

FirmwareSide::~FirmwareSide()
{
    // The worker uses mBootLoader, so it must have ended first. The boot loader then goes while
    // the queue and mutex still exist, as its Checked may post to them.
    Stop();
    mBootLoader.reset();
}

void FirmwareSide::Stop()
{
    {
        // Set under the mutex, so the worker cannot miss it between testing the flag and going to
        // sleep. Changes still queued are dropped. A second call is harmless, because the thread
        // is then no longer joinable.
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mChanged.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void FirmwareSide::Start()
{
    // Yantic and zubron have no Request, so their boot loader is plugged in beside the device from
    // the start; the others appear in EnterBootLoader.
    if (!mOnRequest && mBootLoader != nullptr)
        mBootLoader->Plug();
}

void FirmwareSide::Post(std::function<void()> change)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQueue.push_back(std::move(change));
    }
    mChanged.notify_all();
}

void FirmwareSide::Run()
{
    for (;;)
    {
        std::function<void()> change;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [this] { return mStopping || !mQueue.empty(); });
            if (mStopping)
                return;
            // Taken out under the lock but run without it: Restart locks mMutex itself, and other
            // threads can go on posting meanwhile.
            change = std::move(mQueue.front());
            mQueue.pop_front();
        }
        change();
    }
}

void FirmwareSide::EnterBootLoader()
{
    if (mBootLoader == nullptr)
        return;
    // The device leaves before its boot loader appears, so the host does not see both at once.
    mDevice.Unplug();
    mBootLoader->Plug();
}

std::unique_ptr<FirmwareSide> FirmwareSide::MakeRestarter(SimulatedDevice& device)
{
    // With no boot loader and no identity function, what remains is the worker and PostRestart.
    return std::unique_ptr<FirmwareSide>(new FirmwareSide(device, nullptr, true, nullptr));
}

std::optional<nrv::platform::UsbId> FirmwareSide::GetBootLoaderUsb() const
{
    if (mBootLoader == nullptr)
        return std::nullopt;
    return mBootLoader->GetConfig().usb;
}

void FirmwareSide::PostRestart()
{
    // Without a version the device comes back with the identity it had.
    Post([this] { Restart(std::nullopt); });
}

void FirmwareSide::Restart(const std::optional<std::string>& version)
{
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // Waits out the pause unless Stop cuts it short, in which case nothing is plugged or
        // unplugged. A Post during the pause wakes the wait, but the test fails and it goes on;
        // the new change runs afterwards.
        if (mChanged.wait_for(lock, kBootLoaderRestartPause, [this] { return mStopping; }))
            return;
    }
    // A boot loader that was there from the start stays plugged in.
    if (mOnRequest && mBootLoader != nullptr)
        mBootLoader->Unplug();
    mDevice.Unplug();
    // Changed while the device is unplugged, so the host finds the new version when it comes back.
    if (version && mIdentityOf)
        mDevice.SetIdentity(mIdentityOf(*version));
    mDevice.Plug();
}
} // namespace nrv::devicesim
