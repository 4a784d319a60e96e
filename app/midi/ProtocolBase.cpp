/*
 * Confirms the connected device by sending the identity request and blocking until the input
 * thread has matched a reply against the loaded description. RequestIdentity clears the state,
 * sends and waits on mReplyEvent; HandleSysex checks the message under mIdentityMutex and signals
 * the event. The texts of an accepted reply stay in the mReply members until the request ends,
 * when the requesting thread copies them to the published ones.
 */
#include "app/midi/ProtocolBase.h"

#include "app/core/Log.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/SysexPattern.h"
#include "app/model/Device.h"

#include <algorithm>
#include <atomic>

namespace nrv
{
namespace
{
std::atomic<int> longestAnswerWaitMs{0};
} // namespace

void ProtocolBase::SetLongestAnswerWaitMs(int milliseconds)
{
    longestAnswerWaitMs.store(std::max(0, milliseconds));
}

int ProtocolBase::GetLongestAnswerWaitMs()
{
    return longestAnswerWaitMs.load();
}

int ProtocolBase::StretchedWaits(int waitMs, int count)
{
    // Division rounds down: a longest wait of 1000 ms with waits of 300 ms raises a count of 2 to
    // 3. The test for a positive wait also prevents a division by zero.
    return waitMs > 0 ? std::max(count, GetLongestAnswerWaitMs() / waitMs) : count;
}

ProtocolBase::ProtocolBase() = default;

ProtocolBase::~ProtocolBase() = default;

bool ProtocolBase::RequestIdentity(bool acceptUpdateOnlyMembers)
{
    {
        // Held only while the state is set up: HandleSysex takes the same mutex, so keeping it
        // during the waits would block the reply.
        std::lock_guard<std::mutex> lock(mIdentityMutex);
        mIdentityRequested = true;
        mAcceptUpdateOnlyMembers = acceptUpdateOnlyMembers;
        mIdentityConfirmed = false;
        mFamilyMemberId.clear();
        mFirmwareVersion.clear();
        mReplyMemberId.clear();
        mReplyVersion.clear();
        mRequestRunning = true;
    }
    // A longest wait of 2100 ms gives 100 ms per attempt; below 1071 ms the quotient is at most 50
    // and the normal wait stays.
    const int waitMs = std::max(kIdentityWaitMs, GetLongestAnswerWaitMs() / kIdentityAttempts);
    for (int attempt = 0; attempt < kIdentityAttempts; ++attempt)
    {
        if (attempt > 0)
            CSingleton<CLog>::GetInstance()->LogInfo("midi", "Identity request: no reply within ", waitMs,
                                                     " ms, resend ", attempt, " of ", kIdentityAttempts - 1);
        // Must come before the send, since a fast reply may signal before the wait begins and a
        // later reset would erase it.
        mReplyEvent.reset();
        MidiCommunication::GetInstance()->Send(kIdentityRequest);
        if (WaitForReply(waitMs))
            break;
    }
    std::lock_guard<std::mutex> lock(mIdentityMutex);
    mRequestRunning = false;
    mAcceptUpdateOnlyMembers = false;
    // The flag decides, not the result of the wait, so a reply accepted between the last timeout
    // and this lock still counts.
    if (mIdentityConfirmed)
    {
        mFamilyMemberId = mReplyMemberId;
        mFirmwareVersion = mReplyVersion;
    }
    return mIdentityConfirmed;
}

bool ProtocolBase::WaitForReply(int waitMs)
{
    if (mReplyEvent.wait(waitMs))
        return true;
    if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
        midi->WaitForOwedAnswers();
    // Takes a signal that arrived during the wait for owed answers, without blocking again.
    return mReplyEvent.wait(0);
}

const juce::String& ProtocolBase::GetFirmwareVersion()
{
    return mFirmwareVersion;
}

juce::String ProtocolBase::GetFirmwareVersionText() const
{
    std::lock_guard<std::mutex> lock(mIdentityMutex);
    return mFirmwareVersion;
}

juce::String ProtocolBase::GetIdentityText() const
{
    std::lock_guard<std::mutex> lock(mIdentityMutex);
    return mFamilyMemberId;
}

void ProtocolBase::ResetDeviceInfo()
{
    std::lock_guard<std::mutex> lock(mIdentityMutex);
    mFirmwareVersion.clear();
    mFamilyMemberId.clear();
}

void ProtocolBase::HandleSysex(const juce::MidiMessage& message)
{
    bool accepted = false;
    {
        std::lock_guard<std::mutex> lock(mIdentityMutex);
        // A second matching reply before the request ends is accepted too and overwrites the kept
        // texts.
        accepted = mRequestRunning && CheckReply(message);
        if (accepted)
            mIdentityConfirmed = true;
    }
    // Called after the mutex is released: it is not recursive, so a parser asking for the identity
    // or firmware text would otherwise deadlock.
    if (!accepted)
        return ProcessSysex(message);
    CSingleton<CLog>::GetInstance()->LogInfo("midi", "[In] Received device OK");
    mReplyEvent.signal();
}

bool ProtocolBase::IsIdentityReply(const juce::MidiMessage& message)
{
    std::lock_guard<std::mutex> lock(mIdentityMutex);
    return mRequestRunning && CheckReply(message);
}

bool ProtocolBase::CheckReply(const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    // Fifteen bytes are five of header, one of manufacturer, two each of family and member, four
    // of version and the closing f7.
    if (size < 15)
        return false;
    const std::uint8_t* data = message.getRawData();
    // A manufacturer id that starts with 00 is three bytes long, which moves all later fields by
    // two bytes.
    const int manufacturerLength = data[5] == 0x00 ? 3 : 1;

    const Device* device = Device::GetInstance();
    const juce::String pattern = "f07e??0602" + device->GetManufacturerId() + device->GetFamilyId() + "*f7";
    const juce::String text = BytesToHex(data, static_cast<std::size_t>(size));
    if (!MatchSysexPattern(text, pattern, true))
        return false;

    // Offsets count hex digits, two per byte: a one-byte manufacturer id puts the member id at
    // digits 16 to 19, which are bytes 8 and 9.
    const juce::String memberId = text.substring(2 * manufacturerLength + 14, 2 * manufacturerLength + 18);
    if (!IsKnownMember(memberId, mAcceptUpdateOnlyMembers))
        return false;
    mReplyMemberId = memberId;
    // After a three-byte manufacturer id the version occupies bytes 12 to 15, so a 15-byte reply
    // can be accepted without a version.
    if (size >= manufacturerLength + 13)
    {
        const std::uint8_t* version = data + manufacturerLength + 9;
        mReplyVersion =
            FormatFirmwareVersion(device->GetFirmwareFormat(), {version[0], version[1], version[2], version[3]});
    }
    return true;
}

// Outside a running request the flag is false, so update-only members are not asked for.
// CheckReply calls IsKnownMember instead because it already runs under the mutex.
bool ProtocolBase::IsKnownFamilyMember(const juce::String& memberId) const
{
    bool acceptUpdateOnlyMembers = false;
    {
        std::lock_guard<std::mutex> lock(mIdentityMutex);
        acceptUpdateOnlyMembers = mAcceptUpdateOnlyMembers;
    }
    return IsKnownMember(memberId, acceptUpdateOnlyMembers);
}

bool ProtocolBase::IsKnownMember(const juce::String& memberId, bool acceptUpdateOnlyMembers)
{
    for (const juce::String& pattern : Device::GetInstance()->GetFamilyMemberIds(acceptUpdateOnlyMembers))
        if (MatchSysexPattern(memberId, pattern, true))
            return true;
    return false;
}

juce::String ProtocolBase::FormatFirmwareVersion(const juce::String& format, const std::array<std::uint8_t, 4>& bytes)
{
    // The nrv:: prefix selects the free function; without it the name would find this member and
    // recurse.
    return nrv::FormatFirmwareVersion(format, bytes);
}
} // namespace nrv
