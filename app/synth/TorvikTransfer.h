#pragma once

#include "app/librarian/record/Preset.h"
#include "app/synth/TorvikSysexMessage.h"
#include "platform/MidiBackend.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

namespace Velmora::TorvikRodaru
{
using TorvikPresetInfo = QuandorMetadata;

// Every wait of the link in one place, so that the pace of the whole link is set together.
struct TorvikLinkTiming
{
    int requestSlices = 25; // a request waits at most slices × slice
    int requestSliceMs = 20;
    int shortMessageSlices = 1000; // the wait for a non-SysEx message
    int shortMessageSliceMs = 10;
    int templateSliceMs = 4;      // the template loops wake at least this often
    int templateSilenceMs = 5000; // a template transfer fails after this long without a message
    int templateMaxResends = 8;   // rejections of one message before a send gives up
    int detectionSlices = 10;     // detection waits for an identity reply slices × slice per attempt
    int detectionSliceMs = 100;
    int updateModeWaitMs = 5000;   // the device restarts in update mode this long
    int runnerSliceMs = 200;       // the runner wakes at least this often
    int runnerAckTimeoutMs = 2000; // the runner fails after this long without an acknowledgement
    int runnerMaxResends = 8;      // rejections of one message before the runner gives up
    int childWaitMs = 300000;      // the children's update must end within this
    int childPollMs = 100;
    int linkTickMs = 50; // the link manager's state-machine tick
};

namespace TorvikTransfer
{
TorvikLinkTiming GetTiming();
void SetTiming(const TorvikLinkTiming& timing);

// The one place where the link hands a message to an output: JUCE's ALSA output is not safe for
// concurrent sends. Nothing happens without an output.
void SendGuarded(nrv::platform::MidiOutputPort* output, const juce::MidiMessage& message);

// The lock that serialises every exchange; recursive, so an operation holding it can send.
std::recursive_mutex& MidiOutLock();

// Logs "[Out] " and the message in hexadecimal, then sends it; without an output logs
// "No midi output" instead.
void SendLoggedMessage(nrv::platform::MidiOutputPort* output, const juce::MidiMessage& message);

juce::String FormatHexBytes(const juce::MidiMessage& message);
juce::String ByteToHex(int value);

// Send the request and wait for a SysEx reply with `replyCode`. True, and the reply copied out,
// when it came in time; false and the output untouched otherwise.
bool RequestRecord(nrv::platform::MidiOutputPort* output, const TorvikSysexMessage& request, int replyCode,
                   TorvikSysexMessage& reply);
bool RequestByte(nrv::platform::MidiOutputPort* output, const TorvikSysexMessage& request, int replyCode,
                 std::uint8_t& value);

// Every incoming message, on the MIDI input thread.
void HandleIncomingReply(const juce::MidiMessage& message);

// Waits for a non-SysEx message; true and the message when one came in time.
bool WaitForShortMessage(juce::MidiMessage& message);
// Stops the requests: the one waiting ends at once, and every later one (the short-message wait
// too) fails without sending until ResumeRequests. The stop stays set, so a stop that comes while
// a caller is between its own checks and its request is never lost.
void ResetRequestState();
// Requests go out again: the link manager calls it as its next task starts.
void ResumeRequests();
bool IsWaiting();

void CollectMessage(const juce::MidiMessage& message);
void TakeCollectedMessages(juce::MidiBuffer& messages);

// The requests of the link.
bool ReadParameter(int replyCode, int requestCode, nrv::platform::MidiOutputPort* output, std::uint8_t& value);
void WriteParameter(int code, nrv::platform::MidiOutputPort* output, std::uint8_t value);
bool ReadPresetInfo(nrv::platform::MidiOutputPort* output, int bank, int preset, TorvikPresetInfo& info);
// The block carries its slot; bank and preset are not used.
void StorePresetInfo(nrv::platform::MidiOutputPort* output, int bank, int preset, const TorvikPresetInfo& info);
bool ReadTestResult(nrv::platform::MidiOutputPort* output, std::uint8_t& value);
void SetTestMode(nrv::platform::MidiOutputPort* output, std::uint8_t value = 0);
void SetTestResult(nrv::platform::MidiOutputPort* output, std::uint8_t value);
void SendCommandWithByte(nrv::platform::MidiOutputPort* output, int code, std::uint8_t value = 0);

// One preset data block travelling to or from the device in acknowledged chunks. Registered for
// incoming messages from construction to destruction.
class TemplateTransfer
{
public:
    static constexpr int kChunkSize = 16;

    // A zero-filled block of that size.
    explicit TemplateTransfer(std::size_t blockSize);
    ~TemplateTransfer();

    TemplateTransfer(const TemplateTransfer&) = delete;
    TemplateTransfer& operator=(const TemplateTransfer&) = delete;

    juce::MemoryBlock& GetBlock() { return mBlock; }
    const juce::MemoryBlock& GetBlock() const { return mBlock; }

    // Sends the block; false when already busy, when the device aborts, rejects one message too
    // often or falls silent.
    bool Send(nrv::platform::MidiOutputPort* output);
    // Asks the device for its block and collects it; afterwards the block is exactly the bytes
    // received. False when already busy or when the device falls silent before its last chunk.
    bool Receive(nrv::platform::MidiOutputPort* output);

    // On the MIDI input thread, through DispatchToTemplateTransfers.
    void HandleMessage(const juce::MidiMessage& message);

    std::size_t GetBytesReceived() const;
    bool IsBusy() const { return mSending.load() || mReceiving.load(); }
    std::uint8_t GetStartByte() const { return mStartByte; }

private:
    enum class Step
    {
        kAcknowledged,
        kStart,
        kChunk,
        kLastChunk,
    };

    TorvikSysexMessage Build(int code, const std::uint8_t* payload, int length, bool packed);
    void SendMessage(const TorvikSysexMessage& message);
    void SendChunk(bool last);
    void ResendLast();
    int ReadAckStatus(const TorvikSysexMessage& ack) const;
    void AcknowledgeStart(const TorvikSysexMessage& start);
    std::int8_t StoreChunkAndAcknowledge(const TorvikSysexMessage& chunk);
    void Acknowledge(std::int8_t status);
    // Waits at most one slice for the first raised flag (its index in `which`), clears it and
    // copies the record out.
    bool WaitForFlag(std::initializer_list<bool*> flags, int& which, TorvikSysexMessage& record, int sliceMs);

    juce::MemoryBlock mBlock;
    nrv::platform::MidiOutputPort* mOutput = nullptr;
    std::unique_ptr<juce::MemoryInputStream> mReader;
    std::unique_ptr<juce::MemoryOutputStream> mWriter;
    std::atomic<bool> mBusy{false};
    std::atomic<bool> mSending{false};
    std::atomic<bool> mReceiving{false};
    std::unique_ptr<TorvikSysexMessage> mLastChunk;

    // Guarded by the shared record lock.
    TorvikSysexMessage mIncoming;
    bool mAckReceived = false;
    bool mStartReceived = false;
    bool mChunkReceived = false;
    bool mLastChunkReceived = false;
    int mExpectedCounter = 0;
    std::condition_variable mArrived;

    std::int8_t mStatus = 0;
    std::int64_t mRemaining = -1;
    int mTotal = 0;
    int mNextCounter = 0; // this transfer's own numbering
    std::uint8_t mStartByte = 0;
    std::atomic<std::size_t> mBytesReceived{0};
};

// Hands the message to every registered transfer that is sending or receiving.
void DispatchToTemplateTransfers(const juce::MidiMessage& message);

// The step sequences. A step is a note (1 to 126), a rest (127) or the end (0); 64 steps at most.
constexpr int kSequenceSteps = 64;
constexpr std::uint8_t kSequenceRest = 127;
// A step-sequence file (".ovseq") as saved: a line of at most 64 steps of up to three digits for
// each of at most 8 sequences, some 2 KB.
constexpr std::size_t kSequenceFileBound = std::size_t{64} << 10;

// The eight factory patterns, sequence 1 first.
extern const std::array<std::vector<std::uint8_t>, 8> FactorySequencePatterns;

// Asks for both halves of a sequence; each half that came is copied into `steps` (64 bytes). True
// only when both came.
bool ReadSequence(nrv::platform::MidiOutputPort* output, int index, std::uint8_t* steps);
// The first half goes out logged; a second half, when there are more than 32 steps, goes out
// directly.
void SendSequence(nrv::platform::MidiOutputPort* output, int index, int count, const std::uint8_t* steps);
// Reads every sequence with its duty and step size and writes the ".ovseq" file, and the MIDI files
// when the user wants them. False, with a box and no file touched, when the synthesizer did not
// answer; false with one box naming the first file the disk refused, and why, when a write failed.
bool SaveSequencesToFile(nrv::platform::MidiOutputPort* output, const juce::File& file);
// Reads and judges the whole file, then sends its sequences line by line. A bad line (a step that
// is neither "x" nor a note's digits from 1 to 126, more than 64 steps) ends the loading with a box
// naming it, and nothing is sent; a line whose sequence number the model does not have ends the
// file there. A file that cannot be read (too large for a sequence file, not a regular file,
// unreadable) sends nothing and says why in a box.
void LoadSequencesFromFile(nrv::platform::MidiOutputPort* output, const juce::File& file);
} // namespace TorvikTransfer
} // namespace Velmora::TorvikRodaru
