/*
 * Runs the transfer as an exchange between two threads. Update() loops on the worker thread, where
 * Step() answers each usable reply with the next frame or a repeat of the last one.
 * HandleMidiMessage(), on the MIDI input thread, filters the replies and hands them over through
 * the atomics mStatus and mReplyReceived, then signals mWakeUp. mLastSequence goes the other way
 * and tells the handler which reply to take. The chunk count, the stream and the kept frame are
 * touched by the worker alone.
 */
#include "app/firmware/FerrinFWUpdater.h"

#include "app/core/Log.h"
#include "platform/RegularFile.h"

#include <array>
#include <string>

namespace nrv
{
namespace
{
const char* const kCorruptedText = "The update file is corrupted, please try to download it again.";

// Reads one line ended by "\n", "\r" or "\r\n", as bytes: as a text it would end at a NUL. Stops
// after `limit` bytes, as a longer line cannot be the expected one.
void ReadFirstLine(juce::InputStream& stream, std::string& line, std::size_t limit)
{
    line.clear();
    // With `<=` the line end after a full-length match is consumed too: at a limit of 5, a
    // matching 5-byte line still has its "\n" read here. Left in the stream, that byte would be
    // sent as the start of the image.
    while (!stream.isExhausted() && line.size() <= limit)
    {
        const char c = stream.readByte();
        if (c == '\n')
            break;
        if (c == '\r')
        {
            // After a lone "\r" the next byte may already belong to the image, so it is put back
            // unless it is "\n".
            const juce::int64 position = stream.getPosition();
            if (!stream.isExhausted() && stream.readByte() != '\n')
                stream.setPosition(position);
            break;
        }
        line.push_back(c);
    }
}
} // namespace

FerrinFWUpdater::FerrinFWUpdater(const FerrinIds& ids, const juce::String& expectedFirstLine)
    : mIds(ids)
    , mExpectedFirstLine(expectedFirstLine)
{
}

void FerrinFWUpdater::HandleMidiMessage(const juce::MidiMessage& message)
{
    // data[0] is F0, so at least eight bytes must follow it before F7 for data[8] to be one of
    // them.
    if (!FerrinSysexMessage::IsForThisDevice(message, mIds) || message.getSysExDataSize() <= 7)
        return;
    const std::uint8_t* data = message.getRawData();
    if (data[8] != FerrinSysexMessage::kBootLoaderReply)
        return;
    const std::optional<FerrinSysexMessage> frame =
        FerrinSysexMessage::FromBytes(data, static_cast<std::size_t>(message.getRawDataSize()));
    if (!frame || frame->GetSequence() != mLastSequence.load())
        return;
    const int length = frame->GetPayloadLength();
    if (length > 0)
    {
        std::array<std::uint8_t, FerrinSysexMessage::kMaxPackedPayload> payload{};
        if (length > static_cast<int>(payload.size()))
            return;
        // A reply whose checksum fails is taken as not received; the time-out keeps running.
        if (frame->UnpackPayload(payload.data(), payload.size(), length, FerrinSysexMessage::kChecksumPosition,
                                 FerrinSysexMessage::PackedSize(length)) != 0)
            return;
        // Read as signed: 0xFF becomes -1 and 0xFE becomes -2. A reply without a payload skips
        // this and leaves the earlier status standing.
        mStatus.store(static_cast<std::int8_t>(payload[0]));
    }
    // Set after the status, because Update() reads mStatus as soon as it sees this flag.
    mReplyReceived.store(true);
    mWakeUp.signal();
}

void FerrinFWUpdater::SendFrame(const FerrinSysexMessage& frame)
{
    // Arms the time-out: Update() counts its waits only while this is set.
    mWaitingForReply.store(true);
    Send(frame.ToMidiMessage());
}

juce::Result FerrinFWUpdater::OpenChecked(const juce::File& file, const juce::String& expectedFirstLine,
                                          std::unique_ptr<juce::InputStream>& stream)
{
    std::unique_ptr<juce::InputStream> input;
    // A file that cannot be read leaves `input` null, which the other overload turns into the
    // failure text.
    if (juce::MemoryBlock bytes; nrv::platform::ReadRegularFile(file, nrv::platform::kFirmwareFileBound, bytes))
        input = std::make_unique<juce::MemoryInputStream>(std::move(bytes));
    return OpenChecked(std::move(input), expectedFirstLine, stream);
}

juce::Result FerrinFWUpdater::OpenChecked(std::unique_ptr<juce::InputStream> input,
                                          const juce::String& expectedFirstLine,
                                          std::unique_ptr<juce::InputStream>& stream)
{
    stream = std::move(input);
    const std::string expectedLine = expectedFirstLine.toStdString();
    std::string firstLine;
    if (stream != nullptr)
        ReadFirstLine(*stream, firstLine, expectedLine.size());
    // A file that ends with its first line is refused too, so success means at least one image
    // byte is left.
    if (stream == nullptr || firstLine != expectedLine || stream->getTotalLength() - stream->getPosition() <= 0)
    {
        stream.reset();
        return juce::Result::fail(kCorruptedText);
    }
    return juce::Result::ok();
}

juce::Result FerrinFWUpdater::Update()
{
    CLog& log = *CSingleton<CLog>::GetInstance();
    std::unique_ptr<juce::InputStream> stream;
    juce::MemoryBlock content;
    if (!ReadFirmware(content) || content.isEmpty())
        return juce::Result::fail(kCorruptedText);
    // The stream keeps its own copy: it is read until the transfer ends.
    if (const juce::Result opened =
            OpenChecked(std::make_unique<juce::MemoryInputStream>(content, true), mExpectedFirstLine, stream);
        opened.failed())
        return opened;
    // Nothing sets the flag back, so one updater makes one transfer, even after a failure or a
    // stop.
    if (mInProgress)
        return juce::Result::fail("Update is already in progress.");

    const juce::int64 remaining = stream->getTotalLength() - stream->getPosition();
    // Rounded up to count a short last chunk: 57 bytes give (57 + 27) / 28 = 3. It is at least 1
    // after OpenChecked(), so the progress division below never divides by zero.
    mChunkTotal = (remaining + kChunkSize - 1) / kChunkSize;
    mChunksLeft = mChunkTotal;
    mStream = std::move(stream);

    mInProgress = true;
    // Stands in for a first reply with status 0, so the loop enters Step() at once; the sequence
    // number -1 tells it that the start frame is still due.
    mReplyReceived.store(true);
    mLastSequence.store(-1);
    mChunkSent = false;
    mStartResends = 0;
    int waits = 0;
    // Zero still waits for the reply to the last chunk. Three chunks count 3, 2, 1, 0, and the end
    // frame makes it -1, which leaves the loop without another wait.
    while (mChunksLeft >= 0)
    {
        if (ShouldExit())
            return Cancelled();
        SetProgress(static_cast<double>(mChunkTotal - mChunksLeft) / static_cast<double>(mChunkTotal));
        if (mReplyReceived.load())
        {
            const bool wasWaiting = mWaitingForReply.exchange(false);
            const int status = mStatus.load();
            if (status != 0 && status != -1 && status != -2)
            {
                // Nothing to send for it: keep counting towards the time-out.
                mReplyReceived.store(false);
                mWaitingForReply.store(wasWaiting);
            }
            else
            {
                // Each usable reply restarts the count, so the time-out measures silence and not
                // the length of the transfer.
                waits = 0;
                const juce::Result step = Step();
                if (step.failed())
                    return step;
                continue;
            }
        }
        if (mWaitingForReply.load())
        {
            if (++waits > kReplyWaitCount)
            {
                // The device checks the image once it has all of it, and refuses a bad one by
                // answering nothing more: silence after the last chunk is that refusal.
                if (mChunksLeft == 0 && mChunkSent)
                {
                    log.LogError("midi", "Timeout during firmware update, after the last chunk");
                    return juce::Result::fail(kNotTakenText);
                }
                log.LogError("midi", "Timeout during firmware update");
                return juce::Result::fail("The device is not responding. Please reset your device and try again.");
            }
        }
        // The signal only shortens the wait; mReplyReceived decides whether there is a reply to
        // take.
        mWakeUp.wait(GetWaitUnitMs());
    }
    return juce::Result::ok();
}

juce::Result FerrinFWUpdater::Step()
{
    CLog& log = *CSingleton<CLog>::GetInstance();
    // Cleared before sending: done afterwards, it could wipe out a quick reply to the new frame.
    mReplyReceived.store(false);
    const int status = mStatus.load();
    if (status == 0)
    {
        if (mLastSequence.load() == -1)
        {
            // Stored before the frame goes out, as the handler drops a reply whose number differs
            // and the reply may come at once.
            mLastSequence.store(0);
            FerrinSysexMessage::ResetSequenceCounter();
            mLastFrame = FerrinSysexMessage(mIds, FerrinSysexMessage::kFirmwareStart, nullptr, 0, false, -1);
            log.LogDebug("midi", "<-- Sending start update msg to bootloader, ", mChunksLeft, " chunk to send");
            SendFrame(mLastFrame);
        }
        else if (mChunksLeft > 0)
        {
            std::array<std::uint8_t, kChunkSize> chunk{};
            // The last read may be short: 57 bytes are sent as 28, 28 and 1, and `count` gives the
            // frame its true length.
            const int count = mStream->read(chunk.data(), kChunkSize);
            if (count <= 0)
                return juce::Result::fail(kCorruptedText);
            // The number wraps after 127, so a counter at 128 gives 0.
            mLastSequence.store(FerrinSysexMessage::sequenceCounter.load() % 128);
            mLastFrame = FerrinSysexMessage(mIds, FerrinSysexMessage::kFirmwareChunk, chunk.data(), count, true, -1);
            mChunkSent = true;
            log.LogDebug("midi", "<-- Sending chunk ", mLastSequence.load(), ", still ", mChunksLeft, " chunk to send");
            SendFrame(mLastFrame);
            --mChunksLeft;
        }
        else
        {
            mLastSequence.store(FerrinSysexMessage::sequenceCounter.load() % 128);
            // Not kept in mLastFrame, since the loop ends after it and no repeat can be asked for.
            const FerrinSysexMessage end(mIds, FerrinSysexMessage::kFirmwareEnd, nullptr, 0, false, -1);
            log.LogDebug("midi", "<-- Sending end update msg");
            SendFrame(end);
            --mChunksLeft;
        }
        return juce::Result::ok();
    }

    // -1 or -2: the last frame again, with the sequence number it first had.
    if (!mChunkSent && ++mStartResends > kStartResendLimit)
        return juce::Result::fail("The device refused to start the update. Please reset your device and try again.");
    log.LogDebug("midi", "<-- Resend last chunk");
    // mLastSequence, the stream and the chunk count stay as they are, so the reply to the repeat
    // still matches and no image bytes are skipped.
    SendFrame(mLastFrame);
    return juce::Result::ok();
}
} // namespace nrv
