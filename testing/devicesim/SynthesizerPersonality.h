#pragma once

#include "testing/devicesim/Personality.h"
#include "testing/devicesim/SimulatedDevice.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nrv::devicesim
{
// Misbehaviour of the synthesizer's own protocol (silence, delay and unplugging are the device's).
struct SynthesizerFaults
{
    // The host's template messages are numbered from its start (0); a rejected one keeps its number.
    int rejectAtMessage = -1;             // this message is answered -1 ...
    int rejectTimes = 0;                  // ... this many times
    int abortAtMessage = -1;              // this message is answered -3
    bool wrongAckCounter = false;         // acknowledgements carry the counter after the one answered
    bool badAckChecksum = false;          // acknowledgements carry a checksum that does not add up
    bool shortReplies = false;            // read replies end right after the command code
    bool overlongReplies = false;         // read replies padded past 48 bytes
    bool interleaveNotesAndClock = false; // a note and a clock tick before every reply
    bool emptyFirstChunk = false;         // the first data chunk the device sends claims no bytes
    bool overlongFirstChunkCount = false; // the first data chunk the device sends claims more than it carries
    int silentSequenceHalf = -1;          // requests for this half of a sequence (0 or 32) go unanswered
    bool silentDuty = false;              // the duty request goes unanswered
    bool silentStepSize = false;          // the step-size request goes unanswered
    bool silentPresetInfo = false;        // requests for a slot's information go unanswered
};

// A synthesizer of the family: its settings, 256 preset slots (16 banks of 16) with a 32-byte
// information block and a data block each, the template protocol in both directions, and the test
// result, and the step sequences (6 on the Oskel, 8 on the others) with their duty and step size.
// Messages are F0 00 31 7C <product> <device id> <counter> <length> <code> ... F7.
class SynthesizerPersonality : public Personality
{
public:
    static constexpr int kSlots = 256;
    static constexpr int kInfoSize = 32;
    static constexpr int kChunkSize = 16;
    static constexpr int kSequenceSteps = 64;
    using Steps = std::array<std::uint8_t, kSequenceSteps>;

    // "Oskel", "Pirrel" or "Quandor"; nothing for another name.
    static std::optional<std::uint8_t> ProductByteOf(const std::string& model);
    // The family's identity for a model: 00 31 7C, 04 00, <model number> 01, device id 01.
    static std::optional<DeviceIdentity> IdentityOf(const std::string& model,
                                                    const std::array<std::uint8_t, 4>& version);

    explicit SynthesizerPersonality(std::uint8_t productByte, std::uint8_t deviceId = 1);

    bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) override;

    void SetFaults(const SynthesizerFaults& faults);

    // Settings are kept under the code of the setting's own name.
    void SetSetting(int code, std::uint8_t value);
    std::uint8_t GetSetting(int code) const;

    void SetSlot(int slot, const std::array<std::uint8_t, kInfoSize>& info, const std::vector<std::uint8_t>& data);
    // Fills every slot with a named preset of a type and a short data block, as a synthesizer out of
    // the box holds them: "Factory" and the slot's bank letter and number, e.g. "Factory C12".
    void SeedPresets();
    static std::string SeededName(int slot);
    // The slot as the synthesizer shows it: its bank letter and number, e.g. "C12".
    static std::string SlotName(int slot);
    std::array<std::uint8_t, kInfoSize> GetInfo(int slot) const;
    std::vector<std::uint8_t> GetData(int slot) const;
    std::uint8_t GetTestResult() const;

    int GetSequenceCount() const { return mProduct == 4 ? 6 : 8; }
    void SetSequence(int index, const Steps& steps);
    Steps GetSequence(int index) const;
    void SetSequenceTiming(std::uint8_t duty, std::uint8_t stepSize);
    // The sequence data messages the host sent, as (index, first step, step count).
    std::vector<std::array<int, 3>> GetSequenceWrites() const;

    // Counters of the acknowledgements the device received while sending its block.
    std::vector<int> GetReceivedAckCounters() const;
    // The counter the device's next message of its own takes.
    void SetCounter(int counter);

private:
    struct Slot
    {
        std::array<std::uint8_t, kInfoSize> info{};
        std::vector<std::uint8_t> data;
    };

    juce::MidiMessage Make(int code, const std::uint8_t* payload, int length, bool packed, int counter = -1);
    juce::MidiMessage MakeAck(int counter, std::int8_t status);
    juce::MidiMessage Reply(int code, const std::uint8_t* payload, int length);
    void AddReply(std::vector<juce::MidiMessage>& replies, const juce::MidiMessage& reply) const;
    bool HandleHostTemplate(int code, int counter, const std::vector<std::uint8_t>& bytes,
                            std::vector<juce::MidiMessage>& replies);
    void HandleHostAck(const std::vector<std::uint8_t>& bytes, std::vector<juce::MidiMessage>& replies);
    juce::MidiMessage OutgoingChunk(std::size_t index);
    void SendNextChunk(std::vector<juce::MidiMessage>& replies);

    const std::uint8_t mProduct;
    const std::uint8_t mDeviceId;

    mutable std::mutex mMutex;
    SynthesizerFaults mFaults;
    std::array<std::uint8_t, 128> mSettings{};
    std::vector<Slot> mSlots;
    int mReadSlot = 0;
    int mWriteSlot = 0;
    int mCounter = 0;
    std::uint8_t mTestResult = 0;
    std::array<Steps, 8> mSequences{};
    std::uint8_t mDuty = 2;
    std::uint8_t mStepSize = 4;
    std::vector<std::array<int, 3>> mSequenceWrites;

    // The host's template send.
    std::vector<std::uint8_t> mIncoming;
    int mHostMessages = 0;
    int mRejected = 0;

    // The device's own template send.
    std::vector<std::vector<std::uint8_t>> mOutgoing;
    std::size_t mNextChunk = 0;
    std::vector<std::uint8_t> mLastSent;
    bool mSending = false;
    bool mFirstChunk = true;
    std::vector<int> mAckCounters;
};
} // namespace nrv::devicesim
