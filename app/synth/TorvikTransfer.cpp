/*
 * Sends single messages to the synthesizer and, for requests, blocks the caller until the MIDI
 * input thread brings the matching reply or the time is up. Request notes the expected code in the
 * shared link state, HandleIncomingReply compares incoming SysEx with it, fills the reply fields
 * and wakes the caller. midiOutLock is held for a whole exchange, so one reply is expected at a
 * time; replyMutex guards the reply fields and is released during the wait. midiOutLock is taken
 * before replyMutex or sendMutex. After ResetRequestState requests fail until ResumeRequests.
 */
#include "app/synth/TorvikTransfer.h"

#include "app/core/Log.h"
#include "app/midi/SysexPattern.h"
#include "app/synth/TorvikLinkState.h"
#include "app/synth/TorvikModelSettings.h"

#include <chrono>

namespace Velmora::TorvikRodaru::TorvikTransfer
{
namespace
{
using detail::TorvikLinkState;

// A reply must reach this far (the closing F7 included) for its request to read it.
constexpr int kByteReplyLength = TorvikSysexMessage::kHeaderSize + 2;
// A shorter reply with the right code is passed over and the wait goes on, so ReadPresetInfo can
// copy kSize bytes without a check of its own.
constexpr int kInfoReplyLength = TorvikSysexMessage::kHeaderSize + static_cast<int>(TorvikPresetInfo::kSize) + 1;

std::uint8_t DeviceId()
{
    return TorvikModelSettings::GetInstance()->GetDeviceId();
}

// Sends the request and waits for its reply; the caller copies the reply out under the lock.
template <typename CopyOut>
bool Request(nrv::platform::MidiOutputPort* output, const TorvikSysexMessage& request, int replyCode, int minimumLength,
             CopyOut copyOut)
{
    // Held until the reply is copied out, because the state has room for one expected code and one
    // reply. SendLoggedMessage below takes it again on the same thread.
    std::lock_guard<std::recursive_mutex> outLock(MidiOutLock());
    TorvikLinkState* state = TorvikLinkState::GetInstance();
    const TorvikLinkTiming timing = detail::CurrentTiming();
    {
        std::lock_guard<std::mutex> lock(state->replyMutex);
        if (state->stopped)
            return false;
        // All of this is set before the send, since the reply can come before the send returns.
        // `waiting` goes up last because HandleIncomingReply looks at it, and then at the code,
        // without the lock.
        state->minimumReplyLength = minimumLength;
        state->answered = false;
        state->expectedCode.store(replyCode);
        state->waiting.store(true);
    }
    SendLoggedMessage(output, request.ToMidiMessage());

    // A reply that came before this lock has already cleared `waiting`, and the wait ends at once.
    // The slices are multiplied into one wait: 25 × 20 ms is 500 ms by default.
    std::unique_lock<std::mutex> lock(state->replyMutex);
    // A stop clears `waiting` as well, so one that came between the look above and this wait,
    // and was cleared again since, still ends it.
    state->replyArrived.wait_for(lock, std::chrono::milliseconds(timing.requestSlices * timing.requestSliceMs),
                                 [state] { return !state->waiting.load() || state->stopped; });
    // After a timeout this makes HandleIncomingReply ignore a late reply, which could otherwise
    // fill the fields with nobody waiting.
    state->waiting.store(false);
    if (!state->answered)
        return false;
    copyOut(*state);
    return true;
}

TorvikSysexMessage Build(int code, const std::uint8_t* payload, int length)
{
    return TorvikSysexMessage(code, payload, length, DeviceId(), false);
}
} // namespace

TorvikLinkTiming GetTiming()
{
    return detail::CurrentTiming();
}

void SetTiming(const TorvikLinkTiming& timing)
{
    TorvikLinkState* state = TorvikLinkState::GetInstance();
    std::lock_guard<std::mutex> lock(state->timingMutex);
    state->timing = timing;
}

void SendGuarded(nrv::platform::MidiOutputPort* output, const juce::MidiMessage& message)
{
    if (output == nullptr)
        return;
    TorvikLinkState* state = TorvikLinkState::GetInstance();
    // Template transfers come here without midiOutLock, so sendMutex alone keeps their messages
    // from overlapping those of a request.
    std::lock_guard<std::mutex> lock(state->sendMutex);
    output->Send(message);
}

std::recursive_mutex& MidiOutLock()
{
    return TorvikLinkState::GetInstance()->midiOutLock;
}

void SendLoggedMessage(nrv::platform::MidiOutputPort* output, const juce::MidiMessage& message)
{
    std::lock_guard<std::recursive_mutex> lock(MidiOutLock());
    CLog* log = CSingleton<CLog>::GetInstance();
    if (output == nullptr)
    {
        log->LogInfo("midi", "No midi output");
        return;
    }
    // Asked first, so that no hexadecimal text is built when the notice level is off.
    if (log->IsEnabled("midi", CLog::kNotice))
        log->LogNotice("midi", "[Out] ", FormatHexBytes(message).toStdString());
    SendGuarded(output, message);
}

juce::String FormatHexBytes(const juce::MidiMessage& message)
{
    return nrv::BytesToHex(message.getRawData(), static_cast<std::size_t>(message.getRawDataSize()));
}

juce::String ByteToHex(int value)
{
    return nrv::ByteToHex(value);
}

bool RequestRecord(nrv::platform::MidiOutputPort* output, const TorvikSysexMessage& request, int replyCode,
                   TorvikSysexMessage& reply)
{
    return Request(output, request, replyCode, kByteReplyLength,
                   [&reply](const TorvikLinkState& state) { reply = state.replyRecord; });
}

bool RequestByte(nrv::platform::MidiOutputPort* output, const TorvikSysexMessage& request, int replyCode,
                 std::uint8_t& value)
{
    return Request(output, request, replyCode, kByteReplyLength,
                   [&value](const TorvikLinkState& state) { value = state.replyByte; });
}

void HandleIncomingReply(const juce::MidiMessage& message)
{
    TorvikLinkState* state = TorvikLinkState::GetInstance();
    // Read without the lock, so the input thread is not held up when nobody waits.
    if (!state->waiting.load() && !state->shortWaiting.load())
        return;
    if (!message.isSysEx())
    {
        // Notes and clock go on while the synthesizer is played: kept for the short-message wait,
        // never taken for a reply.
        std::lock_guard<std::mutex> lock(state->replyMutex);
        state->shortMessage = message;
        state->shortArrived = true;
        // Requests and the short-message wait share this condition. Both are woken and each looks
        // at its own flag, so a note does not end a request.
        state->replyArrived.notify_all();
        return;
    }
    const std::optional<TorvikSysexMessage> record = TorvikSysexMessage::FromMidiMessage(message);
    if (!record || record->GetCode() != state->expectedCode.load())
        return;
    std::lock_guard<std::mutex> lock(state->replyMutex);
    // Looked at again under the lock, as the request may have timed out or been stopped since the
    // first look.
    if (!state->waiting.load() || record->length < state->minimumReplyLength)
        return;
    state->replyByte = record->bytes[TorvikSysexMessage::kHeaderSize];
    state->replyRecord = *record;
    state->answered = true;
    // The first matching reply wins: with `waiting` down, a second one cannot overwrite the record
    // before the caller copies it.
    state->waiting.store(false);
    state->replyArrived.notify_all();
}

bool WaitForShortMessage(juce::MidiMessage& message)
{
    TorvikLinkState* state = TorvikLinkState::GetInstance();
    const TorvikLinkTiming timing = detail::CurrentTiming();
    std::unique_lock<std::mutex> lock(state->replyMutex);
    if (state->stopped)
        return false;
    // Only a message that comes from now on counts. SysEx does not raise this flag, and by default
    // the wait lasts up to 1000 × 10 ms, or 10 seconds.
    state->shortArrived = false;
    state->shortWaiting.store(true);
    state->replyArrived.wait_for(
        lock, std::chrono::milliseconds(timing.shortMessageSlices * timing.shortMessageSliceMs),
        [state] { return state->shortArrived || !state->shortWaiting.load() || state->stopped; });
    state->shortWaiting.store(false);
    if (state->shortArrived)
        message = state->shortMessage;
    return state->shortArrived;
}

void ResetRequestState()
{
    TorvikLinkState* state = TorvikLinkState::GetInstance();
    std::lock_guard<std::mutex> lock(state->replyMutex);
    state->stopped = true;
    state->waiting.store(false);
    state->shortWaiting.store(false);
    state->expectedCode.store(0);
    state->replyByte = 0;
    // A reply that has arrived but is not yet copied out is dropped too, so its request returns
    // false.
    state->answered = false;
    state->replyArrived.notify_all();
}

void ResumeRequests()
{
    TorvikLinkState* state = TorvikLinkState::GetInstance();
    std::lock_guard<std::mutex> lock(state->replyMutex);
    state->stopped = false;
}

bool IsWaiting()
{
    return TorvikLinkState::GetInstance()->waiting.load();
}

void CollectMessage(const juce::MidiMessage& message)
{
    TorvikLinkState* state = TorvikLinkState::GetInstance();
    std::lock_guard<std::mutex> lock(state->collectedMutex);
    // Everything goes in at position 0; MidiBuffer keeps events of equal position in the order
    // they were added.
    state->collected.addEvent(message, 0);
}

void TakeCollectedMessages(juce::MidiBuffer& messages)
{
    TorvikLinkState* state = TorvikLinkState::GetInstance();
    std::lock_guard<std::mutex> lock(state->collectedMutex);
    // Copied and cleared under one lock, so a message arriving meanwhile is neither lost nor
    // handed out twice.
    messages = state->collected;
    state->collected.clear();
}

bool ReadParameter(int replyCode, int requestCode, nrv::platform::MidiOutputPort* output, std::uint8_t& value)
{
    std::lock_guard<std::recursive_mutex> lock(MidiOutLock());
    return RequestByte(output, Build(requestCode, nullptr, 0), replyCode, value);
}

void WriteParameter(int code, nrv::platform::MidiOutputPort* output, std::uint8_t value)
{
    std::lock_guard<std::recursive_mutex> lock(MidiOutLock());
    // No reply is awaited, so returning says nothing about whether the device took the value.
    SendLoggedMessage(output, Build(code, &value, 1).ToMidiMessage());
}

bool ReadPresetInfo(nrv::platform::MidiOutputPort* output, int bank, int preset, TorvikPresetInfo& info)
{
    std::lock_guard<std::recursive_mutex> lock(MidiOutLock());
    // SysEx data bytes must stay below 0x80, hence the masks: bank 130 would go out as 2.
    const std::uint8_t payload[3] = {static_cast<std::uint8_t>(bank & 0x7f), static_cast<std::uint8_t>(preset & 0x7f),
                                     1};
    // The reply is awaited under the request's own code. The same code without a payload is what
    // TemplateTransfer::Receive sends to ask for a whole block.
    return Request(output, Build(kTorvikGetPreset, payload, 3), kTorvikGetPreset, kInfoReplyLength,
                   [&info](const TorvikLinkState& state)
                   {
                       const auto* from = state.replyRecord.bytes.data() + TorvikSysexMessage::kHeaderSize;
                       std::copy(from, from + TorvikPresetInfo::kSize, info.bytes.begin());
                   });
}

void StorePresetInfo(nrv::platform::MidiOutputPort* output, int, int, const TorvikPresetInfo& info)
{
    std::lock_guard<std::recursive_mutex> lock(MidiOutLock());
    SendLoggedMessage(
        output, Build(kTorvikStorePreset, info.bytes.data(), static_cast<int>(info.bytes.size())).ToMidiMessage());
}

bool ReadTestResult(nrv::platform::MidiOutputPort* output, std::uint8_t& value)
{
    std::lock_guard<std::recursive_mutex> lock(MidiOutLock());
    return RequestByte(output, Build(kTorvikGetTestResult, nullptr, 0), kTorvikGetTestResult, value);
}

void SetTestMode(nrv::platform::MidiOutputPort* output, std::uint8_t value)
{
    SendCommandWithByte(output, kTorvikSetTestMode, value);
}

void SetTestResult(nrv::platform::MidiOutputPort* output, std::uint8_t value)
{
    SendCommandWithByte(output, kTorvikSetTestResult, value);
}

void SendCommandWithByte(nrv::platform::MidiOutputPort* output, int code, std::uint8_t value)
{
    std::lock_guard<std::recursive_mutex> lock(MidiOutLock());
    SendLoggedMessage(output, Build(code, &value, 1).ToMidiMessage());
}
} // namespace Velmora::TorvikRodaru::TorvikTransfer
