#pragma once

#include "app/model/Protocol.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace nrv
{
// The identity exchange shared by every family's protocol: the universal identity request, the
// recognition of the reply against the loaded description, and the protocol's SysEx entry that
// takes awaited identity replies before anything reaches the family's own parser.
//
// Threads: RequestIdentity and ResetDeviceInfo run on the message thread; HandleSysex runs on the
// MIDI input thread. A reply is accepted only while a request runs; the texts it carries are
// published when the request ends, so the texts change only on the message thread and every
// access to them is guarded.
class ProtocolBase : public IProtocol
{
public:
    static constexpr const char* kIdentityRequest = "f07e7f0601f7";
    static constexpr int kIdentityAttempts = 21;
    static constexpr int kIdentityWaitMs = 50;

    ProtocolBase();
    ~ProtocolBase() override;

    // The longest the controllers' protocols wait for one answer, when set (above zero): each of
    // their waits is stretched to it, for devices whose answers come from the program's own
    // threads. Zero keeps the waits made for real devices. A wait ends as soon as its answer is
    // there either way.
    static void SetLongestAnswerWaitMs(int milliseconds);
    static int GetLongestAnswerWaitMs();
    // `count` waits of `waitMs` each, or as many as fill the longest wait when that is longer.
    static int StretchedWaits(int waitMs, int count);

    // Sends the identity request up to 21 times, waiting 50 ms after each (a 21st of the longest
    // answer wait when that is set and longer); true when the device answered as the described
    // device (also when the answer woke the last wait).
    bool RequestIdentity(bool acceptUpdateOnlyMembers) override;
    // For the message thread. Other threads take the copy of GetFirmwareVersionText.
    const juce::String& GetFirmwareVersion() override;

    juce::String GetFirmwareVersionText() const;
    // The family member id of the last accepted reply: four hexadecimal digits.
    juce::String GetIdentityText() const;
    void ResetDeviceInfo();

    // The protocol's SysEx entry (MIDI input thread): an awaited identity reply wakes the request,
    // every other message goes to ProcessSysex.
    void HandleSysex(const juce::MidiMessage& message);
    // True for a reply to the running request that matches the description; keeps its member id
    // and version for the request. False while no request runs.
    bool IsIdentityReply(const juce::MidiMessage& message);
    bool IsKnownFamilyMember(const juce::String& memberId) const;

    static juce::String FormatFirmwareVersion(const juce::String& format, const std::array<std::uint8_t, 4>& bytes);

protected:
    // Waits up to `waitMs` for the reply event; true once it is set. An answer that a device
    // simulated in this process still owes when the time runs out is waited for: a loaded machine
    // holds its threads back, while a real device's deadline is its own.
    bool WaitForReply(int waitMs);

private:
    // Under mIdentityMutex.
    bool CheckReply(const juce::MidiMessage& message);
    static bool IsKnownMember(const juce::String& memberId, bool acceptUpdateOnlyMembers);

    mutable std::mutex mIdentityMutex;
    bool mRequestRunning = false;
    juce::String mReplyMemberId;
    juce::String mReplyVersion;
};
} // namespace nrv
