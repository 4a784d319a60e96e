/*
 * Plays the device end of four firmware transfers, so that an updater can be run against it and
 * the received image inspected. HandleRequest takes the lock and passes each message to the
 * family's Take, which recognises the frame, asks NextAnswer for the scheduled fault, checks order
 * and checksum, stores the data and queues the reply. The base class holds the image, the
 * completion flag, the errors and the answer count; each family adds its own transfer state. A
 * start message or handshake must come before data, and taking one resets the image.
 */
#include "testing/devicesim/BootLoaderPersonality.h"

#include <array>

namespace nrv::devicesim
{
bool BootLoaderPersonality::HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A device that is gone takes nothing, and nobody else answers for it.
    if (mUnplugged)
        return true;
    // Take runs with mMutex held, and std::mutex is not recursive, so a family must use the
    // protected members and not the public getters, which would lock again.
    return Take(request, replies);
}

// Replaces the settings only. The answer count runs on, so fromAnswer counts from the object's
// first answer and not from this call, and a device already unplugged stays so.
void BootLoaderPersonality::SetFaults(const BootLoaderFaults& faults)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFaults = faults;
}

int BootLoaderPersonality::GetReplyDelayMs() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFaults.replyDelayMs;
}

bool BootLoaderPersonality::IsUnplugged() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mUnplugged;
}

// Returns a copy made under the lock, so a caller can inspect it while the transfer goes on.
std::vector<std::uint8_t> BootLoaderPersonality::GetImage() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mImage;
}

bool BootLoaderPersonality::IsComplete() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mComplete;
}

// Errors pile up over the object's life; starting a new transfer does not clear them.
std::vector<std::string> BootLoaderPersonality::GetErrors() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mErrors;
}

int BootLoaderPersonality::GetAnswerCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAnswers;
}

// Must be called once per answer, because each call uses up an index, also for an answer that is
// then silenced. With fromAnswer 2 and count 3 the answers 2, 3 and 4 are hit; with count -1 it is
// 2 and all later ones.
BootLoaderPersonality::Fault BootLoaderPersonality::NextAnswer()
{
    const int index = mAnswers++;
    const bool hit = mFaults.mode != BootLoaderFaults::Mode::None && index >= mFaults.fromAnswer &&
                     (mFaults.count < 0 || index < mFaults.fromAnswer + mFaults.count);
    if (!hit)
        return Fault::None;
    switch (mFaults.mode)
    {
    case BootLoaderFaults::Mode::Silence:
        return Fault::Silence;
    case BootLoaderFaults::Mode::Refuse:
        return Fault::Refuse;
    case BootLoaderFaults::Mode::Unplug:
        // The current request goes unanswered through the returned Silence, and HandleRequest
        // swallows the later ones because of the flag.
        mUnplugged = true;
        return Fault::Silence;
    case BootLoaderFaults::Mode::BadChecksum:
        return Fault::BadChecksum;
    case BootLoaderFaults::Mode::StaleSequence:
        return Fault::StaleSequence;
    case BootLoaderFaults::Mode::None:
        break;
    }
    return Fault::None;
}

// ---------------------------------------------------------------------------------------------

namespace
{
// Channels count from 1 here but from 0 in the status byte: NoteOn(11, 1, 2) gives 9a 01 02.
juce::MidiMessage NoteOn(int channel, int note, int velocity)
{
    return juce::MidiMessage(0x90 | (channel - 1), note & 0x7f, velocity & 0x7f);
}

// The inverse of the Zubron packing: a header of top bits (bit 6 - k for byte k), then the bytes.
std::vector<std::uint8_t> UnpackSevenBit(const std::vector<std::uint8_t>& packed)
{
    // For 40 01 02 the header has bit 6 set, so the first byte becomes 81 and the second stays 02.
    std::vector<std::uint8_t> bytes;
    for (std::size_t start = 0; start < packed.size(); start += 8)
    {
        const std::uint8_t header = packed[start];
        // The last group may be short; a header with nothing behind it yields no bytes.
        const std::size_t count = std::min<std::size_t>(7, packed.size() - start - 1);
        for (std::size_t k = 0; k < count; ++k)
            bytes.push_back(static_cast<std::uint8_t>(packed[start + 1 + k] | (((header >> (6 - k)) & 1) << 7)));
    }
    return bytes;
}
} // namespace

// Blocks come in falling order, from the announced count minus one down to 0, and block 0
// completes the image. The start message gets no reply and does not count as an answer.
bool ZubronBootLoader::Take(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies)
{
    if (!request.isSysEx())
        return false;
    const std::uint8_t* d = request.getSysExData();
    const int n = request.getSysExDataSize();
    if (n == 7 && d[0] == 0x51 && d[1] == 0x54 && d[2] == 0x18 && d[6] == 0x29)
    {
        // Three 7-bit digits, highest first: 0, 1, 2 announce 130 blocks, so block 129 is expected
        // first.
        mBlocks = (d[3] << 14) | (d[4] << 7) | d[5];
        mNextBlock = mBlocks - 1;
        mImage.clear();
        mPacked.clear();
        mComplete = false;
        return true;
    }
    if (n < 9 || d[2] != 0x51 || d[3] != 0x54 || d[4] != 0x18)
        return false;

    // The fault is drawn before the block is checked or stored, so after a silenced or refused
    // block the same number is still expected.
    const Fault fault = NextAnswer();
    if (fault == Fault::Silence)
        return true;
    if (fault == Fault::Refuse)
    {
        replies.push_back(NoteOn(1, 0x61, FaultCode()));
        return true;
    }
    const int number = (d[5] << 14) | (d[6] << 7) | d[7];
    // The sum leaves out its own two bytes and travels as two 7-bit halves, low half first: 0x1234
    // is sent as 34 24.
    unsigned sum = 0;
    for (int i = 2; i < n; ++i)
        sum += d[i];
    sum &= 0xffff;
    if (d[0] != (sum & 0x7f) || d[1] != ((sum >> 7) & 0x7f))
    {
        mErrors.push_back("checksum of block " + std::to_string(number));
        replies.push_back(NoteOn(1, 0x61, 0));
        return true;
    }
    // The second condition rules out the time before the first acceptance. With 10 blocks
    // mNextBlock starts at 9, and a block 10 must not pass as a repeat.
    if (number == mNextBlock + 1 && mNextBlock + 1 < mBlocks)
    {
        // The host did not hear the acceptance and sent it again.
        replies.push_back(NoteOn(1, 0x51, 0x54));
        return true;
    }
    const int count = n - 8;
    // Only block 0, the last to arrive, may carry fewer than 32 bytes. Once it is taken mNextBlock
    // is -1, which no block number matches.
    if (mBlocks < 0 || number != mNextBlock || count < 1 || count > 32 || (number > 0 && count != 32))
    {
        mErrors.push_back("unexpected block " + std::to_string(number) + " of " + std::to_string(count) + " bytes");
        replies.push_back(NoteOn(1, 0x61, 0));
        return true;
    }
    mPacked.insert(mPacked.end(), d + 8, d + n);
    --mNextBlock;
    if (number == 0)
    {
        // Unpacking waits for the last block, so the image stays empty during the transfer.
        mImage = UnpackSevenBit(mPacked);
        mComplete = true;
    }
    replies.push_back(NoteOn(1, 0x51, 0x54));
    return true;
}

// ---------------------------------------------------------------------------------------------

bool YanticBootLoader::Take(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies)
{
    if (request.getRawDataSize() != 3)
        return false;
    const std::uint8_t* raw = request.getRawData();
    const int kind = raw[0] & 0xf0;
    const int channel = (raw[0] & 0x0f) + 1;
    const int note = raw[1];
    const int velocity = raw[2];
    // A Note On of velocity 0 may reach us as a Note Off of velocity 0.
    if (!(kind == 0x90 || (kind == 0x80 && velocity == 0)) || (channel != 11 && channel != 1))
        return false;

    // Channel 11 carries the handshake and the page count, channel 1 the data.
    if (channel == 11)
    {
        if (note == 1 && velocity == 2)
        {
            mFirstHandshake = true;
            return true;
        }
        if (note == 126 && velocity == 125)
        {
            // The second half of a handshake counts only after the first; alone it is swallowed
            // without an answer. The flag is cleared before the fault is drawn, so a silenced
            // handshake must be repeated from its first half.
            if (!mFirstHandshake)
                return true;
            mFirstHandshake = false;
            const Fault fault = NextAnswer();
            if (fault == Fault::Silence)
                return true;
            mReady = fault != Fault::Refuse;
            mPages = -1;
            mPagesTaken = 0;
            mImage.clear();
            mPage.clear();
            mComplete = false;
            replies.push_back(NoteOn(11, 1, fault == Fault::Refuse ? (FaultCode() != 0 ? FaultCode() : 3) : 2));
            return true;
        }
        // One page count is taken per accepted handshake, since mPages stays at 0 or above until
        // the next one.
        if (!mReady || mPages >= 0 || note > 15 || velocity > 15)
        {
            mErrors.push_back("unexpected command " + std::to_string(note) + " " + std::to_string(velocity));
            return true;
        }
        const Fault fault = NextAnswer();
        if (fault == Fault::Silence)
            return true;
        if (fault == Fault::Refuse)
        {
            // The refusal echoes a velocity one higher, wrapping from 15 to 0, so it differs from
            // the one sent.
            replies.push_back(NoteOn(11, note, (velocity + 1) & 0x0f));
            return true;
        }
        // Note 2 with velocity 5 announces 0x25, which is 37 pages.
        mPages = (note << 4) | velocity;
        replies.push_back(NoteOn(11, note, velocity));
        return true;
    }

    if (mPages < 0 || note > 15 || velocity > 15)
    {
        mErrors.push_back("data before the page count");
        return true;
    }
    mPage.push_back(static_cast<std::uint8_t>((note << 4) | velocity));
    // Only a full page draws an answer, so the answer count moves once per 512 bytes. A silenced
    // or refused page is dropped whole and must be sent again from its first byte.
    if (mPage.size() < 512)
        return true;
    const Fault fault = NextAnswer();
    if (fault == Fault::Silence)
    {
        mPage.clear();
        return true;
    }
    if (fault == Fault::Refuse)
    {
        mPage.clear();
        replies.push_back(NoteOn(11, 1, FaultCode() != 0 ? FaultCode() : 3));
        return true;
    }
    mImage.insert(mImage.end(), mPage.begin(), mPage.end());
    mPage.clear();
    ++mPagesTaken;
    mComplete = mPagesTaken == mPages;
    replies.push_back(NoteOn(11, 1, mComplete ? 5 : 4));
    return true;
}

// ---------------------------------------------------------------------------------------------

WexellBootLoader::WexellBootLoader(std::vector<std::uint8_t> productKey, std::size_t imageSize)
    : mProductKey(std::move(productKey))
    , mImageSize(imageSize)
{
}

bool WexellBootLoader::Take(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies)
{
    if (!request.isSysEx())
        return false;
    const std::uint8_t* d = request.getSysExData();
    const int n = request.getSysExDataSize();
    auto reply = [&replies](int code)
    {
        const std::uint8_t bytes[] = {0xf0, static_cast<std::uint8_t>(code & 0x7f), 0xf7};
        replies.emplace_back(bytes, 3);
    };

    // The product key starts the transfer afresh at any moment. Before it has been accepted, other
    // SysEx is declined; afterwards it is read as record text.
    if (!mStarted || std::vector<std::uint8_t>(d, d + n) == mProductKey)
    {
        if (std::vector<std::uint8_t>(d, d + n) != mProductKey)
            return false;
        const Fault fault = NextAnswer();
        if (fault == Fault::Silence)
            return true;
        if (fault == Fault::Refuse)
        {
            reply(FaultCode() != 0 ? FaultCode() : 0x15);
            return true;
        }
        mStarted = true;
        mImage.clear();
        mRecord.clear();
        mComplete = false;
        reply(0x06);
        return true;
    }

    auto hex = [](std::uint8_t c) -> int
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (n < 2 || n > 22 || n % 2 != 0)
    {
        mErrors.push_back("record part of " + std::to_string(n) + " characters");
        return true;
    }
    for (int i = 0; i < n; i += 2)
    {
        const int high = hex(d[i]);
        const int low = hex(d[i + 1]);
        if (high < 0 || low < 0)
        {
            mErrors.push_back("character that is not upper-case hexadecimal");
            mRecord.clear();
            return true;
        }
        mRecord.push_back(static_cast<std::uint8_t>((high << 4) | low));
    }
    if (mRecord.size() < 2)
        return true;
    // The length covers its own two bytes and the data but not the two check bytes. A length of 18
    // means 20 bytes in all, with data at 2 to 17 and the check at 18 and 19, sent as parts of 11
    // and 9 bytes.
    const std::size_t length = (static_cast<std::size_t>(mRecord[0]) << 8) | mRecord[1];
    if (mRecord.size() < length + 2)
    {
        // Parts are 11 bytes until the last one of the record.
        if (n != 22)
        {
            mErrors.push_back("short part inside a record");
            mRecord.clear();
        }
        return true;
    }

    const Fault fault = NextAnswer();
    std::vector<std::uint8_t> record;
    // Emptying mRecord here makes the next part begin a new record whatever the outcome below.
    record.swap(mRecord);
    if (fault == Fault::Silence)
        return true;
    if (fault == Fault::Refuse)
    {
        reply(FaultCode() != 0 ? FaultCode() : 0x20);
        return true;
    }
    unsigned sum = 0;
    for (std::size_t i = 2; i < length; ++i)
        sum += record[i];
    // The check is stored low byte first and brings the sum to zero modulo 65536: data 10 20 sums
    // to 0x30 and needs d0 ff.
    sum += static_cast<unsigned>(record[length]) | (static_cast<unsigned>(record[length + 1]) << 8);
    if (record.size() != length + 2 || (sum & 0xffff) != 0)
    {
        mErrors.push_back("record check failed");
        reply(0x20);
        return true;
    }
    // Length and check bytes go into the image too, so mImageSize must count them.
    mImage.insert(mImage.end(), record.begin(), record.end());
    mComplete = mImage.size() >= mImageSize;
    reply(mComplete ? 0x77 : 0x1a);
    return true;
}

// ---------------------------------------------------------------------------------------------

FerrinBootLoader::FerrinBootLoader(nrv::FerrinIds ids)
    : mIds(ids)
{
}

juce::MidiMessage FerrinBootLoader::Reply(int sequence, int status, bool badChecksum) const
{
    const std::uint8_t byte = static_cast<std::uint8_t>(status);
    std::vector<std::uint8_t> bytes =
        nrv::FerrinSysexMessage(mIds, nrv::FerrinSysexMessage::kBootLoaderReply, &byte, 1, true, sequence).GetBytes();
    // Flipping the lowest bit makes the checksum wrong whatever its value, without touching the
    // top bit.
    if (badChecksum)
        bytes[nrv::FerrinSysexMessage::kChecksumPosition] ^= 0x01;
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

bool FerrinBootLoader::Take(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies)
{
    using Frame = nrv::FerrinSysexMessage;
    if (!Frame::IsForThisDevice(request, mIds) || request.getRawDataSize() < 10)
        return false;
    const std::uint8_t* raw = request.getRawData();
    const int size = request.getRawDataSize();
    const int sequence = raw[6];
    const int length = raw[7];
    const int type = raw[8];
    if (type != Frame::kFirmwareStart && type != Frame::kFirmwareChunk && type != Frame::kFirmwareEnd)
        return false;
    const std::vector<std::uint8_t> bytes(raw, raw + size);

    // The end frame must carry the number after the last accepted chunk. It gets no reply and does
    // not move the answer count.
    if (type == Frame::kFirmwareEnd)
    {
        if (!mStarted || sequence != mNextSequence)
            mErrors.push_back("end frame with sequence " + std::to_string(sequence));
        else
            mComplete = true;
        return true;
    }

    const Fault fault = NextAnswer();
    if (fault == Fault::Silence)
        return true;
    if (fault == Fault::Refuse)
    {
        replies.push_back(Reply(sequence, FaultCode() != 0 ? FaultCode() : -1, false));
        return true;
    }
    // Adding 127 modulo 128 steps back by one: 5 becomes 4, and 0 becomes 127.
    const int echoed = fault == Fault::StaleSequence ? (sequence + 127) % 128 : sequence;
    const bool badChecksum = fault == Fault::BadChecksum;

    if (type == Frame::kFirmwareStart)
    {
        if (sequence != 0 || length != 0)
            mErrors.push_back("start frame with sequence " + std::to_string(sequence));
        mStarted = true;
        mComplete = false;
        mImage.clear();
        mNextSequence = 1;
        mLastTaken = bytes;
        replies.push_back(Reply(echoed, 0, badChecksum));
        return true;
    }

    // The whole frame is compared, not just its number. When a chunk was stored but its reply was
    // garbled, the host's repeat is acknowledged here and not stored twice.
    if (mStarted && bytes == mLastTaken)
    {
        replies.push_back(Reply(echoed, 0, badChecksum));
        return true;
    }
    std::array<std::uint8_t, Frame::kMaxPackedPayload> payload{};
    const std::optional<Frame> frame = Frame::FromBytes(raw, bytes.size());
    // The length is checked before UnpackPayload writes to the fixed buffer, and the frame before
    // it is dereferenced. A refused chunk leaves mNextSequence alone, so it can be sent again.
    if (!mStarted || sequence != mNextSequence || length < 1 || length > Frame::kMaxPackedPayload || !frame ||
        frame->UnpackPayload(payload.data(), payload.size(), length, Frame::kChecksumPosition,
                             Frame::PackedSize(length)) != 0)
    {
        mErrors.push_back("chunk with sequence " + std::to_string(sequence) + " refused");
        replies.push_back(Reply(echoed, -1, badChecksum));
        return true;
    }
    mImage.insert(mImage.end(), payload.begin(), payload.begin() + length);
    mLastTaken = bytes;
    mNextSequence = (mNextSequence + 1) % 128;
    replies.push_back(Reply(echoed, 0, badChecksum));
    return true;
}
} // namespace nrv::devicesim
