/*
 * Plays the synthesizer's end of a SysEx protocol. HandleRequest checks the header, locks mMutex
 * and chooses by the code byte; the private helpers it calls count on that lock. Settings, test
 * results and sequences are served in one step, while preset data moves in two dialogues that keep
 * state between messages: a read cuts a slot into mOutgoing and goes on with the host's
 * acknowledgements, a write gathers chunks in mIncoming and stores them when the last one comes.
 * Both use the slot picked by an earlier preset message. The fault settings bend the answers along
 * the way.
 */
#include "testing/devicesim/SynthesizerPersonality.h"

#include "app/core/Log.h"
#include "app/core/Singleton.h"
#include "app/midi/FerrinSysexMessage.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace nrv::devicesim
{
namespace
{
// F0, three manufacturer bytes, product, device id, counter, length and code fill indices 0 to 8.
// Index 9 is then the first payload byte, or the checksum of a packed payload.
constexpr int kHeader = 9;
constexpr int kStart = 21;
constexpr int kChunk = 22;
constexpr int kLastChunk = 23;
constexpr int kAck = 24;
// Used for two requests: with three payload bytes it picks a slot and returns its info, with none
// it starts sending that slot's data.
constexpr int kGetPreset = 25;
constexpr int kStorePreset = 27;
constexpr int kSetTestMode = 28;
constexpr int kGetTestResult = 30;
constexpr int kSetTestResult = 31;
constexpr int kSeqDuty = 54; // requests; answered with the code after
constexpr int kSeqStepSize = 56;
constexpr int kSetSeqPattern = 58;
constexpr int kGetSeqPattern = 59;
constexpr int kSequencePayload = 35; // index, first step, step count, 32 steps

// The setting's own codes; its request is the code after. 54 to 59 belong to the sequences.
bool IsSetting(int code)
{
    // No two of these codes are neighbours, so a code is never both a setting and the request for
    // another: 5 is a setting, 6 asks for it, 7 is the next setting.
    return (code >= 5 && code <= 19 && code % 2 == 1) || code == 37 || (code >= 42 && code <= 52 && code % 2 == 0) ||
           (code >= 60 && code <= 66 && code % 2 == 0) || code == 70;
}

std::vector<std::uint8_t> BytesOf(const juce::MidiMessage& message)
{
    return {message.getRawData(), message.getRawData() + message.getRawDataSize()};
}

// A slow answer, for a program test to hold a transfer in the middle: while the FIFO that
// NORVANE_SIMULATED_ANSWER_GATE names exists, the answer to each piece of a preset's data waits
// for a byte from it (its open waits for the test to open its end, which tells the test that a
// piece is there).
void WaitAtAnswerGate()
{
    const char* gate = std::getenv("NORVANE_SIMULATED_ANSWER_GATE");
    if (gate == nullptr || *gate == '\0')
        return;
    const int fd = ::open(gate, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char byte = 0;
    // A signal restarts the read. A byte ends the wait, and so does the end of file when the
    // writer closes without sending one.
    while (::read(fd, &byte, 1) < 0 && errno == EINTR)
    {
    }
    ::close(fd);
}
} // namespace

std::optional<std::uint8_t> SynthesizerPersonality::ProductByteOf(const std::string& model)
{
    if (model == "Oskel")
        return 4;
    if (model == "Pirrel")
        return 5;
    if (model == "Quandor")
        return 6;
    return std::nullopt;
}

std::optional<DeviceIdentity> SynthesizerPersonality::IdentityOf(const std::string& model,
                                                                 const std::array<std::uint8_t, 4>& version)
{
    const std::optional<std::uint8_t> product = ProductByteOf(model);
    if (!product)
        return std::nullopt;
    DeviceIdentity identity;
    identity.manufacturer = {0x00, 0x31, 0x7c};
    identity.family = {0x04, 0x00};
    // Product bytes 4, 5 and 6 become members 1, 2 and 3.
    identity.member = {static_cast<std::uint8_t>(*product - 3), 0x01};
    identity.version = version;
    identity.deviceId = 0x01;
    return identity;
}

SynthesizerPersonality::SynthesizerPersonality(std::uint8_t productByte, std::uint8_t deviceId)
    : mProduct(productByte)
    , mDeviceId(deviceId)
    , mSlots(kSlots)
{
}

void SynthesizerPersonality::SetFaults(const SynthesizerFaults& faults)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFaults = faults;
    mHostMessages = 0;
    mRejected = 0;
    // Arms the first-chunk faults again; they strike one chunk and then stay quiet until the next
    // SetFaults.
    mFirstChunk = true;
}

void SynthesizerPersonality::SetCounter(int counter)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCounter = counter & 0x7f;
}

void SynthesizerPersonality::SetSetting(int code, std::uint8_t value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSettings[static_cast<std::size_t>(code & 0x7f)] = value;
}

std::uint8_t SynthesizerPersonality::GetSetting(int code) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSettings[static_cast<std::size_t>(code & 0x7f)];
}

void SynthesizerPersonality::SetSlot(int slot, const std::array<std::uint8_t, kInfoSize>& info,
                                     const std::vector<std::uint8_t>& data)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // at() throws std::out_of_range for a slot past the end, and for a negative one, which turns
    // into a huge index in the cast.
    mSlots.at(static_cast<std::size_t>(slot)) = {info, data};
}

std::string SynthesizerPersonality::SlotName(int slot)
{
    // Banks of 16, numbered from 1: slot 0 is A1, 17 is B2 and 255 is P16.
    return std::string(1, static_cast<char>('A' + slot / 16)) + std::to_string(slot % 16 + 1);
}

std::string SynthesizerPersonality::SeededName(int slot)
{
    return "Factory " + SlotName(slot);
}

void SynthesizerPersonality::SeedPresets()
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (int slot = 0; slot < kSlots; ++slot)
    {
        Slot& seeded = mSlots[static_cast<std::size_t>(slot)];
        seeded.info.fill(0);
        // Low byte first, the order in which a stored preset's slot number is read back: slot 200
        // is c8 00.
        seeded.info[4] = static_cast<std::uint8_t>(slot & 0xff);
        seeded.info[5] = static_cast<std::uint8_t>(slot >> 8);
        seeded.info[6] = static_cast<std::uint8_t>(slot % 12); // the type
        seeded.info[8] = 16;
        const std::string name = SeededName(slot);
        // The zeros from fill() mark the end of the name.
        std::copy(name.begin(), name.end(), seeded.info.begin() + 9);
        seeded.data.assign(64, 0);
        for (std::size_t i = 0; i < seeded.data.size(); ++i)
            seeded.data[i] = static_cast<std::uint8_t>((slot + i) & 0x7f);
    }
}

std::array<std::uint8_t, SynthesizerPersonality::kInfoSize> SynthesizerPersonality::GetInfo(int slot) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSlots.at(static_cast<std::size_t>(slot)).info;
}

std::vector<std::uint8_t> SynthesizerPersonality::GetData(int slot) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSlots.at(static_cast<std::size_t>(slot)).data;
}

void SynthesizerPersonality::SetSequence(int index, const Steps& steps)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSequences.at(static_cast<std::size_t>(index)) = steps;
}

SynthesizerPersonality::Steps SynthesizerPersonality::GetSequence(int index) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSequences.at(static_cast<std::size_t>(index));
}

void SynthesizerPersonality::SetSequenceTiming(std::uint8_t duty, std::uint8_t stepSize)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDuty = duty;
    mStepSize = stepSize;
}

std::vector<std::array<int, 3>> SynthesizerPersonality::GetSequenceWrites() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSequenceWrites;
}

std::uint8_t SynthesizerPersonality::GetTestResult() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTestResult;
}

std::vector<int> SynthesizerPersonality::GetReceivedAckCounters() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAckCounters;
}

juce::MidiMessage SynthesizerPersonality::Make(int code, const std::uint8_t* payload, int length, bool packed,
                                               int counter)
{
    std::vector<std::uint8_t> bytes = {0xf0, 0x00, 0x31, 0x7c, mProduct, mDeviceId, 0, 0, 0};
    // A negative counter asks for the device's own, which goes from 127 back to 0. An
    // acknowledgement passes the host's counter instead and leaves mCounter untouched.
    if (counter < 0)
    {
        counter = mCounter;
        mCounter = (mCounter + 1) % 128;
    }
    bytes[6] = static_cast<std::uint8_t>(counter & 0x7f);
    bytes[7] = static_cast<std::uint8_t>(length);
    bytes[8] = static_cast<std::uint8_t>(code);
    if (packed)
    {
        std::uint8_t groups[48] = {};
        int capacity = static_cast<int>(sizeof(groups));
        std::uint8_t checksum = 0;
        FerrinSysexMessage::Pack(payload, length, groups, capacity, checksum);
        // The checksum goes ahead of the packed bytes, at kHeader, where MakeAck and
        // HandleHostTemplate look for it.
        bytes.push_back(checksum);
        bytes.insert(bytes.end(), groups, groups + capacity);
    }
    else
        bytes.insert(bytes.end(), payload, payload + length);
    bytes.push_back(0xf7);
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

juce::MidiMessage SynthesizerPersonality::MakeAck(int counter, std::int8_t status)
{
    // A refusal of -1 is the byte 0xff, which may not stand raw inside a SysEx message, so the
    // status is sent packed.
    const std::uint8_t byte = static_cast<std::uint8_t>(status);
    if (mFaults.wrongAckCounter)
        counter = (counter + 1) % 128;
    juce::MidiMessage ack = Make(kAck, &byte, 1, true, counter);
    if (!mFaults.badAckChecksum)
        return ack;
    std::vector<std::uint8_t> bytes = BytesOf(ack);
    // The mask keeps the spoiled checksum a valid data byte, so the fault shows in the checksum
    // alone.
    bytes[kHeader] = static_cast<std::uint8_t>((bytes[kHeader] + 1) & 0x7f);
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

// A read's answer, cut or stretched as the faults say.
juce::MidiMessage SynthesizerPersonality::Reply(int code, const std::uint8_t* payload, int length)
{
    juce::MidiMessage reply = Make(code, payload, length, false);
    std::vector<std::uint8_t> bytes = BytesOf(reply);
    if (mFaults.shortReplies)
    {
        // Header and end byte remain, 10 bytes in all, while the length byte still announces the
        // payload.
        bytes.resize(kHeader);
        bytes.push_back(0xf7);
    }
    else if (mFaults.overlongReplies)
    {
        bytes.pop_back();
        // The end byte comes off, zeros fill up to 60 and a new end byte makes 61, well over the
        // 48 that HandleRequest itself accepts.
        bytes.resize(60, 0x00);
        bytes.push_back(0xf7);
    }
    else
        return reply;
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

void SynthesizerPersonality::AddReply(std::vector<juce::MidiMessage>& replies, const juce::MidiMessage& reply) const
{
    if (mFaults.interleaveNotesAndClock)
    {
        replies.push_back(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)));
        replies.push_back(juce::MidiMessage::midiClock());
    }
    replies.push_back(reply);
}

bool SynthesizerPersonality::HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies)
{
    if (!request.isSysEx() || request.getRawDataSize() > 48 || request.getRawDataSize() < kHeader + 1)
        return false;
    const std::vector<std::uint8_t> bytes = BytesOf(request);
    if (bytes[1] != 0x00 || bytes[2] != 0x31 || bytes[3] != 0x7c || bytes[4] != mProduct || bytes[5] != mDeviceId)
        return false;
    // On a MIDI cable a byte of 0x80 or above is a status byte that would end the message there;
    // the virtual port carries it whole, so the simulation says so for a test to read.
    const auto status = std::find_if(bytes.begin() + 1, bytes.end() - 1, [](std::uint8_t b) { return b >= 0x80; });
    if (status != bytes.end() - 1)
        CSingleton<CLog>::GetInstance()->LogWarning("midi", "[Simulated synthesizer] Status byte ",
                                                    juce::String::toHexString(*status).toStdString(),
                                                    " inside a message, which a MIDI cable would break off there");
    const int counter = bytes[6];
    const int length = bytes[7];
    const int code = bytes[8];
    const int size = static_cast<int>(bytes.size());
    // Room for the header, the announced payload and the end byte: length 3 needs 13 bytes. A
    // length byte larger than the message is caught here.
    const bool rawFits = size >= kHeader + length + 1;

    std::lock_guard<std::mutex> lock(mMutex);
    // Code 6 without payload asks for setting 5, and the answer carries code 5.
    if (code >= 1 && IsSetting(code - 1) && length == 0)
    {
        const std::uint8_t value = mSettings[static_cast<std::size_t>(code - 1)];
        AddReply(replies, Reply(code - 1, &value, 1));
        return true;
    }
    // A write gets no answer; true with empty replies tells the device it was taken.
    if (IsSetting(code) && length >= 1 && rawFits)
    {
        mSettings[static_cast<std::size_t>(code)] = bytes[kHeader];
        return true;
    }
    switch (code)
    {
    case kGetPreset:
        if (length == 3 && rawFits)
        {
            const int bank = bytes[kHeader];
            const int preset = bytes[kHeader + 1];
            // Checked before mReadSlot changes, so a bad address leaves the earlier choice
            // standing. Bank 2, preset 3 is slot 35.
            if (bank >= 16 || preset >= 16)
                return false;
            mReadSlot = bank * 16 + preset;
            // The slot is already chosen, so a data request after this silence still reads it.
            if (mFaults.silentPresetInfo)
                return true;
            const auto& info = mSlots[static_cast<std::size_t>(mReadSlot)].info;
            AddReply(replies, Reply(kGetPreset, info.data(), kInfoSize));
            return true;
        }
        if (length == 0)
        {
            // Sends the selected slot's data: a start, then 16-byte chunks, each after the host's
            // acknowledgement.
            const std::vector<std::uint8_t>& data = mSlots[static_cast<std::size_t>(mReadSlot)].data;
            mOutgoing.clear();
            // 64 bytes make four chunks, 40 make chunks of 16, 16 and 8.
            for (std::size_t at = 0; at < data.size(); at += kChunkSize)
                mOutgoing.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                                       data.begin() +
                                           static_cast<std::ptrdiff_t>(std::min(data.size(), at + kChunkSize)));
            // A slot without data sends one empty chunk, so the host still gets a last chunk to
            // end on.
            if (mOutgoing.empty())
                mOutgoing.emplace_back();
            mNextChunk = 0;
            mSending = true;
            // The announced count is held to one 7-bit byte; the chunks beyond 127 are still sent.
            const std::uint8_t chunks = static_cast<std::uint8_t>(std::min<std::size_t>(mOutgoing.size(), 127));
            const juce::MidiMessage start = Make(kStart, &chunks, 1, false);
            // Kept for the case that the host rejects the start, before any chunk has gone out.
            mLastSent = BytesOf(start);
            AddReply(replies, start);
            return true;
        }
        return false;
    case kStorePreset:
        if (length == kInfoSize && rawFits)
        {
            const int slot = bytes[kHeader + 4] | (bytes[kHeader + 5] << 8);
            if (slot >= kSlots)
                return false;
            std::array<std::uint8_t, kInfoSize>& info = mSlots[static_cast<std::size_t>(slot)].info;
            std::copy(bytes.begin() + kHeader, bytes.begin() + kHeader + kInfoSize, info.begin());
            // The data messages that follow carry no slot number, so it has to be remembered here.
            // Info is replaced at once, data when its last chunk arrives.
            mWriteSlot = slot;
            // What the synthesizer took, for a test that drives the whole program to read.
            const auto name = info.begin() + 9;
            CSingleton<CLog>::GetInstance()->LogNotice(
                "midi", "[Simulated synthesizer] Slot ", SlotName(slot),
                " received: ", std::string(name, std::find(name, info.end(), std::uint8_t(0))));
            return true;
        }
        return false;
    case kSetTestMode:
        return true;
    case kSetTestResult:
        if (length >= 1 && rawFits)
            mTestResult = bytes[kHeader];
        return true;
    case kGetTestResult:
        AddReply(replies, Reply(kGetTestResult, &mTestResult, 1));
        return true;
    case kSeqDuty:
        if (length != 0)
            return false;
        if (!mFaults.silentDuty)
            AddReply(replies, Reply(kSeqDuty + 1, &mDuty, 1));
        return true;
    case kSeqStepSize:
        if (length != 0)
            return false;
        if (!mFaults.silentStepSize)
            AddReply(replies, Reply(kSeqStepSize + 1, &mStepSize, 1));
        return true;
    case kGetSeqPattern:
    {
        if (length != 3 || !rawFits)
            return false;
        const int index = bytes[kHeader];
        const int first = bytes[kHeader + 1];
        // A sequence travels in two halves of 32 steps, starting at 0 and 32.
        if (index >= GetSequenceCount() || (first != 0 && first != 32))
            return false;
        if (first == mFaults.silentSequenceHalf)
            return true;
        std::uint8_t payload[kSequencePayload] = {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(first),
                                                  32};
        const Steps& steps = mSequences[static_cast<std::size_t>(index)];
        std::copy(steps.begin() + first, steps.begin() + first + 32, payload + 3);
        // The answer has the code and layout of a write, so a host could send it back unchanged.
        AddReply(replies, Reply(kSetSeqPattern, payload, kSequencePayload));
        return true;
    }
    case kSetSeqPattern:
    {
        if (length != kSequencePayload || !rawFits)
            return false;
        const int index = bytes[kHeader];
        const int first = bytes[kHeader + 1];
        if (index >= GetSequenceCount() || (first != 0 && first != 32))
            return false;
        // The host's step count is recorded for tests to see; the copy takes 32 steps whatever it
        // says.
        mSequenceWrites.push_back({index, first, bytes[kHeader + 2]});
        std::copy(bytes.begin() + kHeader + 3, bytes.begin() + kHeader + 3 + 32,
                  mSequences[static_cast<std::size_t>(index)].begin() + first);
        return true;
    }
    case kAck:
        // Outside a transfer an acknowledgement is not taken and its counter not recorded.
        if (!mSending)
            return false;
        mAckCounters.push_back(counter);
        HandleHostAck(bytes, replies);
        return true;
    case kStart:
    case kChunk:
    case kLastChunk:
        return HandleHostTemplate(code, counter, bytes, replies);
    default:
        return false;
    }
}

bool SynthesizerPersonality::HandleHostTemplate(int code, int counter, const std::vector<std::uint8_t>& bytes,
                                                std::vector<juce::MidiMessage>& replies)
{
    // A start begins the numbering anew: it is message 0, the first chunk message 1.
    if (code == kStart)
        mHostMessages = 0;
    const int index = mHostMessages;
    std::int8_t status = 0;
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(bytes[7]));
    if (code != kStart)
    {
        const int packedLength = static_cast<int>(bytes.size()) - kHeader - 2;
        // The announced length is limited before Unpack writes into chunk, and a negative packed
        // length never reaches it.
        if (chunk.size() > 28 || packedLength < 0 ||
            FerrinSysexMessage::Unpack(bytes.data() + kHeader + 1, bytes[7], packedLength, chunk.data(),
                                       bytes[kHeader]) != 0)
            status = -1;
    }
    // These faults overrule the result of unpacking. mHostMessages moves on acceptance alone, so a
    // message sent again has the same number: with rejectAtMessage 2 and rejectTimes 1, the second
    // chunk is refused once and its repeat passes.
    if (index == mFaults.abortAtMessage)
        status = -3;
    else if (index == mFaults.rejectAtMessage && mRejected < mFaults.rejectTimes)
    {
        ++mRejected;
        status = -1;
    }
    if (status == 0)
    {
        ++mHostMessages;
        if (code == kStart)
            mIncoming.clear();
        else
            mIncoming.insert(mIncoming.end(), chunk.begin(), chunk.end());
        if (code == kLastChunk)
        {
            // Stored in one go at the end, so a transfer broken off midway leaves the slot's old
            // data in place.
            mSlots[static_cast<std::size_t>(mWriteSlot)].data = mIncoming;
            CSingleton<CLog>::GetInstance()->LogNotice("midi", "[Simulated synthesizer] Data of slot ",
                                                       SlotName(mWriteSlot), " complete: ", mIncoming.size(), " bytes");
        }
    }
    // The gate is waited for with mMutex held, so getters called from other threads block until it
    // opens.
    if (code != kStart)
        WaitAtAnswerGate();
    replies.push_back(MakeAck(counter, status));
    return true;
}

juce::MidiMessage SynthesizerPersonality::OutgoingChunk(std::size_t index)
{
    const std::vector<std::uint8_t>& data = mOutgoing[index];
    const int code = index + 1 == mOutgoing.size() ? kLastChunk : kChunk;
    if (mFirstChunk && mFaults.emptyFirstChunk)
    {
        mFirstChunk = false;
        return Make(code, nullptr, 0, false);
    }
    if (mFirstChunk && mFaults.overlongFirstChunkCount)
    {
        mFirstChunk = false;
        std::vector<std::uint8_t> bytes = BytesOf(Make(code, data.data(), static_cast<int>(data.size()), false));
        bytes[7] = static_cast<std::uint8_t>(std::min<std::size_t>(data.size() + 20, 127));
        return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
    }
    mFirstChunk = false;
    return Make(code, data.data(), static_cast<int>(data.size()), false);
}

void SynthesizerPersonality::SendNextChunk(std::vector<juce::MidiMessage>& replies)
{
    // The acknowledgement of the last chunk ends up here and closes the transfer without an
    // answer.
    if (mNextChunk >= mOutgoing.size())
    {
        mSending = false;
        return;
    }
    // mNextChunk now points past the chunk just sent, which is why a repeat takes mNextChunk - 1.
    const juce::MidiMessage chunk = OutgoingChunk(mNextChunk++);
    mLastSent = BytesOf(chunk);
    replies.push_back(chunk);
}

// Status 0 moves on to the next chunk, -3 ends the transfer silently, and anything else brings the
// last message again. A repeat leaves mNextChunk alone and takes the data from mOutgoing, so a
// chunk spoiled by a fault arrives whole the second time; a repeated chunk gets a new counter, a
// repeated start keeps its old one.
void SynthesizerPersonality::HandleHostAck(const std::vector<std::uint8_t>& bytes,
                                           std::vector<juce::MidiMessage>& replies)
{
    // An acknowledgement of another shape than one byte packed into eight leaves this at 0 and so
    // counts as accepted.
    std::uint8_t status = 0;
    const int packedLength = static_cast<int>(bytes.size()) - kHeader - 2;
    if (bytes[7] == 1 && packedLength == 8)
        FerrinSysexMessage::Unpack(bytes.data() + kHeader + 1, 1, 8, &status, bytes[kHeader]);
    const auto signedStatus = static_cast<std::int8_t>(status);
    if (signedStatus == 0)
        SendNextChunk(replies);
    else if (signedStatus == -3)
        mSending = false;
    else
    {
        // A rejected chunk goes again, now whole.
        if (mNextChunk > 0)
            replies.push_back(Make(mNextChunk == mOutgoing.size() ? kLastChunk : kChunk,
                                   mOutgoing[mNextChunk - 1].data(), static_cast<int>(mOutgoing[mNextChunk - 1].size()),
                                   false));
        else
            replies.push_back(juce::MidiMessage(mLastSent.data(), static_cast<int>(mLastSent.size())));
    }
}
} // namespace nrv::devicesim
