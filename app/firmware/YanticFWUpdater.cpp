/*
 * Sends a raw firmware file to the device as Note On messages, in three stages: a handshake, the
 * page count and the pages. Update arms a wait before each stage's messages and stops at the first
 * wrong answer; only a silent handshake is tried again. HandleMidiMessage runs beside it, compares
 * an incoming note with the one expected, and hands its velocity to AcceptAck as the answer's
 * value. Content and size are checked before anything is sent.
 */
#include "app/firmware/YanticFWUpdater.h"

#include "app/core/Log.h"

#include <array>

namespace nrv
{
// `channel` counts from 1 to 16. Byte 0xA7 on channel 11 becomes 9A 0A 07: note 10, velocity 7.
juce::MidiMessage YanticFWUpdater::MakeNibbleMessage(int channel, std::uint8_t byte)
{
    // Built from raw bytes so that a velocity of 0 stays a Note On.
    return juce::MidiMessage(0x90 | (channel - 1), byte >> 4, byte & 0x0f);
}

void YanticFWUpdater::HandleMidiMessage(const juce::MidiMessage& message)
{
    // Velocity 0 is a real value here, the low half of an echoed byte, so such a Note On must not
    // be taken for a Note Off.
    const bool noteOn = message.isNoteOn(true);
    // Some senders turn a Note On of velocity 0 into a Note Off of velocity 0.
    const bool zeroNoteOff = message.isNoteOff(false) && message.getVelocity() == 0 &&
                             message.getChannel() == kCommandChannel;
    if (!noteOn && !zeroNoteOff)
        return;
    const int note = message.getNoteNumber();
    const int velocity = message.getVelocity();
    CSingleton<CLog>::GetInstance()->LogDebug("midi", "received note: ", note, " veloc: ", velocity);
    if (message.getChannel() != kCommandChannel)
        return;
    const int expected = GetExpectedNote();
    // With -1 armed, any note below 8 answers; otherwise the note must be exactly the armed one.
    if ((expected == -1 && note < 8) || (expected != -1 && note == expected))
        AcceptAck(velocity);
}

juce::Result YanticFWUpdater::CheckSize(std::int64_t size)
{
    if (size <= 0)
        return juce::Result::fail("Firmware file empty");
    // The page count travels in one byte: a larger count could not be announced.
    if (PageCount(size) > kMaxPages)
        return juce::Result::fail("The firmware file is too large for this device (more than 255 pages).");
    return juce::Result::ok();
}

juce::Result YanticFWUpdater::Update()
{
    SetProgress(0.0);
    juce::MemoryBlock content;
    // Refused before the device is asked anything.
    if (!ReadFirmware(content))
        return juce::Result::fail("File open error");
    const auto size = static_cast<std::int64_t>(content.getSize());
    if (const juce::Result check = CheckSize(size); check.failed())
        return check;

    bool ready = false;
    for (int attempt = 0; attempt < kHandshakeTries && !ready; ++attempt)
    {
        // Armed anew for each try. Value 0 leads to another try, 2 means ready, and any other
        // value ends the handshake at once.
        ArmAck(-1);
        Send(juce::MidiMessage(0x9a, 1, 2));
        Send(juce::MidiMessage(0x9a, 126, 125));
        const AckResult ack = WaitForAck(kHandshakeWaitCount);
        if (ack.cancelled)
            return Cancelled();
        if (ack.value == 2)
            ready = true;
        else if (ack.value != 0)
            break;
    }
    if (!ready)
        return juce::Result::fail("Failed to communicate with the device.");

    const int pages = PageCount(size);
    // CheckSize has limited the count to 1 to 255, so the cast loses nothing.
    const std::uint8_t countByte = static_cast<std::uint8_t>(pages & 0xff);
    // The device must echo the count in the same split form: for 44 pages (0x2C) the note is 2 and
    // the velocity 12.
    ArmAck(countByte >> 4);
    CSingleton<CLog>::GetInstance()->LogDebug("midi", "sending byte: ", static_cast<int>(countByte));
    Send(MakeNibbleMessage(kCommandChannel, countByte));
    const AckResult countAck = WaitForAck(kPageCountWaitCount);
    if (countAck.cancelled)
        return Cancelled();
    // An answer must have come: a count whose low half is 0 would otherwise match silence.
    if (!countAck.received || countAck.value != (countByte & 0x0f))
        return juce::Result::fail("Page count acknowledge error");

    // The stream reads from `content` without copying it, so `content` must outlive it.
    const auto stream = std::make_unique<juce::MemoryInputStream>(content, false);

    std::array<std::uint8_t, kPageSize> page{};
    for (int i = 0; i < pages; ++i)
    {
        // Refilled for each page so that a short last page is padded with 0xff and not with the
        // previous page's bytes. A file of 700 bytes makes two pages, the second with 188 file
        // bytes and 324 of padding.
        page.fill(0xff);
        if (stream->read(page.data(), kPageSize) <= 0)
            return juce::Result::fail("File read error");

        ArmAck(-1);
        for (int b = 0; b < kPageSize; ++b)
        {
            CSingleton<CLog>::GetInstance()->LogDebug("midi", "sending byte: ", static_cast<int>(page[b]));
            Send(MakeNibbleMessage(kDataChannel, page[static_cast<std::size_t>(b)]));
            // True for b = 0, 64 and so on up to 448, which makes eight pauses a page, the first
            // right after the first byte.
            if ((kPageSize - b) % 64 == 0)
                Pause(kPauseEvery64BytesMs);
        }
        SetProgress(static_cast<double>(i + 1) / pages);

        const AckResult ack = WaitForAck(kPageWaitCount);
        if (ack.cancelled)
            return Cancelled();
        // Value 5 reports the whole firmware as taken, while 4 only asks for the next page. A 4
        // after the last page is therefore a failure, and no page is sent twice.
        if (ack.received && ack.value == 5)
            return juce::Result::ok();
        if (!ack.received || ack.value != 4)
            return juce::Result::fail("Block burn acknowledge error");
        if (i == pages - 1)
            return juce::Result::fail("Full burn acknowledge error");
        Pause(kPauseAfterPageMs);
    }
    return juce::Result::fail("Full burn acknowledge error");
}
} // namespace nrv
