#pragma once

#include "app/firmware/FWUpdater.h"

#include <cstdint>
#include <vector>

namespace nrv
{
// Raw firmware bytes, packed seven bits to the byte, sent in numbered SysEx blocks of 32 packed
// bytes; the boot loader answers each block with a Note On on channel 1.
class ZubronFWUpdater : public FWUpdaterBase
{
public:
    static constexpr int kBlockSize = 32;
    static constexpr int kSendsPerBlock = 4;
    static constexpr int kBlockWaitCount = 30;
    static constexpr int kAcceptNote = 0x51;
    static constexpr int kAcceptVelocity = 0x54;
    static constexpr int kRefuseNote = 0x61;
    static constexpr int kPauseAfterStartMs = 10;

    // The start message announces the block count in 21 bits.
    static constexpr int kMaxBlocks = (1 << 21) - 1;

    // All the family's raw file tells: it holds a byte, and its blocks can be announced.
    static juce::Result CheckSize(std::size_t fileSize);

    juce::Result Update() override;
    void HandleMidiMessage(const juce::MidiMessage& message) override;

    // Groups of seven bytes become a header byte holding their top bits (bit 6 - k for byte k)
    // followed by the bytes with the top bit cleared.
    static std::vector<std::uint8_t> Pack(const std::vector<std::uint8_t>& bytes);
    // F0 51 54 18, the block count in three 7-bit bytes, 29 F7.
    static juce::MidiMessage MakeStartMessage(int blockCount);
    // F0, 14-bit checksum, 51 54 18, the block number in three 7-bit bytes, the data, F7.
    static juce::MidiMessage MakeBlock(int number, const std::uint8_t* data, int count);
};
} // namespace nrv
