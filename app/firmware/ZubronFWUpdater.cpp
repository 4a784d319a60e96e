/*
 * Packs a raw firmware file into 7-bit bytes and sends it to the device as a start message and a
 * run of numbered SysEx blocks. CheckSize comes first, because the block count and the block
 * numbers must fit in the 21 bits that MakeStartMessage and MakeBlock give them. HandleMidiMessage
 * reduces the device's notes to 1 for accepted and -1 for refused, and Update waits for that value
 * after each block. A block that is refused or not answered is sent again a limited number of
 * times before the update fails.
 */
#include "app/firmware/ZubronFWUpdater.h"

#include "app/core/Log.h"

namespace nrv
{
// The bytes 80 01 become 40 00 01: the first byte's top bit moves to bit 6 of the header. A short
// last group still gets its header but no padding, and the header itself stays below 0x80.
std::vector<std::uint8_t> ZubronFWUpdater::Pack(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> packed;
    packed.reserve(bytes.size() + (bytes.size() + 6) / 7);
    for (std::size_t start = 0; start < bytes.size(); start += 7)
    {
        const std::size_t count = std::min<std::size_t>(7, bytes.size() - start);
        std::uint8_t header = 0;
        for (std::size_t k = 0; k < count; ++k)
            if ((bytes[start + k] & 0x80) != 0)
                header = static_cast<std::uint8_t>(header | (1 << (6 - k)));
        packed.push_back(header);
        for (std::size_t k = 0; k < count; ++k)
            packed.push_back(static_cast<std::uint8_t>(bytes[start + k] & 0x7f));
    }
    return packed;
}

// The count goes out high part first: 300 blocks give 0, 2 and 44, since 2 * 128 + 44 = 300. Bits
// above the 21st would be lost, which CheckSize prevents.
juce::MidiMessage ZubronFWUpdater::MakeStartMessage(int blockCount)
{
    const std::uint8_t bytes[] = {0xf0,
                                  0x51,
                                  0x54,
                                  0x18,
                                  static_cast<std::uint8_t>((blockCount >> 14) & 0x7f),
                                  static_cast<std::uint8_t>((blockCount >> 7) & 0x7f),
                                  static_cast<std::uint8_t>(blockCount & 0x7f),
                                  0x29,
                                  0xf7};
    return juce::MidiMessage(bytes, static_cast<int>(sizeof(bytes)));
}

// `data` must already be 7-bit bytes, as Pack makes them. The two zeros after F0 hold the
// checksum's place until the rest of the block is known.
juce::MidiMessage ZubronFWUpdater::MakeBlock(int number, const std::uint8_t* data, int count)
{
    std::vector<std::uint8_t> bytes{0xf0,
                                    0,
                                    0,
                                    0x51,
                                    0x54,
                                    0x18,
                                    static_cast<std::uint8_t>((number >> 14) & 0x7f),
                                    static_cast<std::uint8_t>((number >> 7) & 0x7f),
                                    static_cast<std::uint8_t>(number & 0x7f)};
    bytes.insert(bytes.end(), data, data + count);
    unsigned sum = 0;
    // Starts behind the checksum's place and runs before F7 is added, so neither counts. A full
    // block sums 38 bytes of at most 127, or 4826, which fits in the 14 bits sent.
    for (std::size_t i = 3; i < bytes.size(); ++i)
        sum += bytes[i];
    sum &= 0xffff;
    // Low seven bits first, unlike the block number. A sum of 190 is stored as 62 and 1.
    bytes[1] = static_cast<std::uint8_t>(sum & 0x7f);
    bytes[2] = static_cast<std::uint8_t>((sum >> 7) & 0x7f);
    bytes.push_back(0xf7);
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

void ZubronFWUpdater::HandleMidiMessage(const juce::MidiMessage& message)
{
    if (!message.isNoteOn(true) || message.getChannel() != 1)
        return;
    const int note = message.getNoteNumber();
    const int velocity = message.getVelocity();
    // A refusal counts at any velocity, an acceptance only with its exact velocity; other notes
    // leave the wait untouched.
    if (note == kRefuseNote)
        AcceptAck(-1);
    else if (note == kAcceptNote && velocity == kAcceptVelocity)
        AcceptAck(1);
}

juce::Result ZubronFWUpdater::CheckSize(std::size_t fileSize)
{
    if (fileSize == 0)
        return juce::Result::fail("Firmware file empty");
    // The same size that Pack produces, found without packing: 100 bytes pack to 115, which takes
    // 4 blocks. The two formulas must stay in step.
    const std::size_t packed = fileSize + (fileSize + 6) / 7;
    if ((packed + kBlockSize - 1) / kBlockSize > static_cast<std::size_t>(kMaxBlocks))
        return juce::Result::fail("The firmware file is too large for this device (more than " +
                                  juce::String(kMaxBlocks) + " blocks).");
    return juce::Result::ok();
}

juce::Result ZubronFWUpdater::Update()
{
    SetProgress(0.0);
    juce::MemoryBlock content;
    if (!ReadFirmware(content))
        return juce::Result::fail("Couldn't open firmware file.");
    if (const juce::Result check = CheckSize(content.getSize()); check.failed())
        return check;
    const auto* begin = static_cast<const std::uint8_t*>(content.getData());
    const std::vector<std::uint8_t> packed = Pack({begin, begin + content.getSize()});
    if (packed.empty())
        return juce::Result::fail("Firmware file empty");

    SetProgress(0.0);
    const int blockCount = static_cast<int>((packed.size() + kBlockSize - 1) / kBlockSize);
    Send(MakeStartMessage(blockCount));
    // The start message gets no answer to wait for, only this pause.
    Pause(kPauseAfterStartMs);

    // No handshake: every block, the first included, goes on only once the device accepted the
    // one before, so a silent device gets nothing past the first block.
    std::size_t sent = 0;
    int blocksLeft = blockCount;
    while (sent < packed.size())
    {
        // The last block is sent short, without padding: 115 packed bytes go out as 32, 32, 32 and
        // 19.
        const int count = static_cast<int>(std::min<std::size_t>(kBlockSize, packed.size() - sent));
        // Numbers count down to 0, so four blocks are numbered 3, 2, 1, 0. The message is built
        // once, and each repeat sends the same bytes.
        const juce::MidiMessage block = MakeBlock(blocksLeft - 1, packed.data() + sent, count);
        AckResult ack;
        for (int attempt = 0; attempt < kSendsPerBlock; ++attempt)
        {
            ArmAck();
            Send(block);
            ack = WaitForAck(kBlockWaitCount);
            if (ack.cancelled)
                return Cancelled();
            if (ack.received && ack.value == 1)
                break;
        }
        // `ack` holds the last try's outcome: silence then reads as a lost connection even if an
        // earlier try was refused.
        if (!ack.received)
            return juce::Result::fail("The connection with the device was lost.");
        if (ack.value != 1)
            return juce::Result::fail("Error in updating.");
        // Position and progress move only after an acceptance, so the progress shows what the
        // device has taken.
        sent += static_cast<std::size_t>(count);
        --blocksLeft;
        SetProgress(static_cast<double>(sent) / static_cast<double>(packed.size()));
    }
    return juce::Result::ok();
}
} // namespace nrv
