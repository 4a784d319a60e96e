/*
 * Plays a synthesizer's firmware update as a small state machine: normal operation, a silent
 * restart, update mode, and back to normal. Two entrances drive it: the device's identity requests
 * arrive through the nested Identity class, and the family's own messages through HandleRequest.
 * Both work on the same mode under one mutex. Identity requests act as the clock of the restart,
 * so a host has to keep asking before update mode appears. In update mode the boot loader takes
 * the messages, and a completed image leads back to normal operation.
 */
#include "testing/devicesim/SynthesizerUpdatePersonality.h"

#include "testing/devicesim/SynthesizerPersonality.h"

#include <chrono>
#include <thread>

namespace nrv::devicesim
{
namespace
{
// Matched against byte 8 of a request, except 68, which is the code of the child reports sent
// back.
constexpr int kFirmwareUpdate = 0;
constexpr int kEndOfUpdate = 2;
constexpr int kFirmwareResponse = 68;
constexpr int kRunFirmwareCommand = 69;

// The size is tested first so that the indexing stays inside the message. Byte 2, the device id,
// is left out of the test, so a request to any id matches.
bool IsIdentityRequest(const juce::MidiMessage& request)
{
    const std::uint8_t* data = request.getRawData();
    return request.getRawDataSize() == 6 && data[0] == 0xf0 && data[1] == 0x7e && data[3] == 0x06 && data[4] == 0x01 &&
           data[5] == 0xf7;
}
} // namespace

// Stands in the identity's place and asks the personality what to say.
class SynthesizerUpdatePersonality::Identity : public Personality
{
public:
    explicit Identity(SynthesizerUpdatePersonality& owner)
        : mOwner(owner)
    {
    }
    bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) override
    {
        return IsIdentityRequest(request) && mOwner.TakeIdentity(replies);
    }

private:
    // The device owns the Identity, which only refers back here, so the owner must be alive
    // whenever the device passes on a request.
    SynthesizerUpdatePersonality& mOwner;
};

SynthesizerUpdatePersonality::SynthesizerUpdatePersonality(SimulatedDevice& device, const std::string& model,
                                                           int restartRequests, bool startInUpdateMode)
    : mProduct(SynthesizerPersonality::ProductByteOf(model).value_or(0))
    , mNormal(SynthesizerPersonality::IdentityOf(model, {1, 0, 0, 0}).value_or(DeviceIdentity{}))
    , mRestartRequests(restartRequests)
    , mBootLoader(std::make_unique<FerrinBootLoader>(nrv::FerrinIds{{0x00, 0x31, 0x7c}, mProduct}))
    , mMode(startInUpdateMode ? Mode::kUpdate : Mode::kNormal)
{
    // The update identity is a copy that differs in one byte, so both start with the same version.
    mUpdate = mNormal;
    mUpdate.member[1] = 0x03;
    // Registered last, when the members that TakeIdentity uses are built.
    device.SetIdentityPersonality(std::make_unique<Identity>(*this));
}

bool SynthesizerUpdatePersonality::TakeIdentity(std::vector<juce::MidiMessage>& replies)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mMode == Mode::kRestartingToUpdate)
    {
        // The request that ends the countdown is silent too. With 2 restart requests the count
        // goes 2, 1, 0: two requests get nothing and the third is answered as update mode.
        if (--mRestartLeft <= 0)
            mMode = Mode::kUpdate;
        return true; // still restarting: silence
    }
    replies.push_back(IdentityPersonality(mMode == Mode::kUpdate ? mUpdate : mNormal).MakeReply());
    return true;
}

bool SynthesizerUpdatePersonality::HandleRequest(const juce::MidiMessage& request,
                                                 std::vector<juce::MidiMessage>& replies)
{
    const std::uint8_t* raw = request.getRawData();
    const int size = request.getRawDataSize();
    // Ten bytes at least make the reads up to byte 8 valid. The device id in byte 5 is not
    // compared.
    if (!request.isSysEx() || size < 10 || raw[1] != 0x00 || raw[2] != 0x31 || raw[3] != 0x7c || raw[4] != mProduct)
        return false;
    const int code = raw[8];
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The lock is already held here and std::mutex is not recursive, so TakeInNormalMode must
        // not lock again.
        if (mMode != Mode::kUpdate)
            return TakeInNormalMode(raw, size, code, replies);
        const bool taken = mBootLoader->HandleRequest(request, replies);
        // Switched off and on by the user, it comes back in normal operation.
        if (taken && code == kEndOfUpdate && mBootLoader->IsComplete())
        {
            mMode = Mode::kNormal;
            mUpdated = true;
            // Runs under the lock, so the callback must not call this object's locking methods.
            // Only the normal identity gets the new version.
            if (mVersionAfterUpdate)
                if (const auto version = mVersionAfterUpdate(mBootLoader->GetImage()))
                    mNormal.version = *version;
        }
        if (!taken)
            return false;
        if (!replies.empty())
            delayMs = mBootLoader->GetReplyDelayMs();
    }
    // A slow update mode answers late. The device's one answering thread waits meanwhile, so
    // nothing else it is asked is answered before; the personality's own lock is free.
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return true;
}

bool SynthesizerUpdatePersonality::TakeInNormalMode(const std::uint8_t* raw, int size, int code,
                                                    std::vector<juce::MidiMessage>& replies)
{
    if (mMode != Mode::kNormal)
        return true; // restarting: nothing is heard
    if (code == kFirmwareUpdate)
    {
        ++mUpdateRequests;
        // With 0 restart requests there is no silent phase and the next identity request is
        // already answered as update mode.
        mMode = mRestartRequests > 0 ? Mode::kRestartingToUpdate : Mode::kUpdate;
        mRestartLeft = mRestartRequests;
        return true;
    }
    // Two payload bytes, 01 7F, sit at 9 and 10 and the closing F7 at 11, hence the minimum of 12.
    if (code == kRunFirmwareCommand && size >= 12 && raw[7] == 2 && raw[9] == 0x01 && raw[10] == 0x7f)
    {
        ++mChildCommands;
        for (const ChildReport& report : mReports)
        {
            const std::uint8_t bytes[] = {0xf0,
                                          0x00,
                                          0x31,
                                          0x7c,
                                          mProduct,
                                          0x01,
                                          static_cast<std::uint8_t>(mCounter),
                                          0x03,
                                          kFirmwareResponse,
                                          report.subCommand,
                                          report.chip,
                                          report.value,
                                          0xf7};
            // Wraps from 127 to 0, because a byte inside a SysEx message must stay below 128.
            mCounter = (mCounter + 1) % 128;
            replies.emplace_back(bytes, static_cast<int>(sizeof(bytes)));
        }
        // Only the first such command after an update calls the restart callback, as the flag is
        // cleared below even when no callback is set. It too runs under the lock.
        if (mUpdated && mRestart)
            mRestart();
        mUpdated = false;
        return true;
    }
    return false;
}

void SynthesizerUpdatePersonality::SetFirmwareVersions(const std::array<std::uint8_t, 4>& version,
                                                       VersionOf versionAfterUpdate)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mNormal.version = version;
    mUpdate.version = version;
    mVersionAfterUpdate = std::move(versionAfterUpdate);
}

void SynthesizerUpdatePersonality::SetRestart(std::function<void()> restart)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRestart = std::move(restart);
}

void SynthesizerUpdatePersonality::SetChildReports(std::vector<ChildReport> reports)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The list is kept after sending, so each command gets the same reports again.
    mReports = std::move(reports);
}

bool SynthesizerUpdatePersonality::IsInUpdateMode() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // False during the silent restart as well.
    return mMode == Mode::kUpdate;
}

int SynthesizerUpdatePersonality::GetUpdateRequests() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Requests that arrive during the restart or in update mode are not counted.
    return mUpdateRequests;
}

int SynthesizerUpdatePersonality::GetChildCommands() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mChildCommands;
}
} // namespace nrv::devicesim
