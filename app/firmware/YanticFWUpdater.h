#pragma once

#include "app/firmware/FWUpdater.h"

#include <cstdint>

namespace nrv
{
// Raw firmware bytes in 512-byte pages, every byte split into two 4-bit halves carried as note
// number and velocity of a Note On; commands and acknowledgements on channel 11, data on channel 1.
class YanticFWUpdater : public FWUpdaterBase
{
public:
    static constexpr int kPageSize = 512;
    // The page count travels in one byte.
    static constexpr int kMaxPages = 255;
    static constexpr int kCommandChannel = 11;
    static constexpr int kDataChannel = 1;
    static constexpr int kHandshakeTries = 10;
    static constexpr int kHandshakeWaitCount = 2;
    static constexpr int kPageCountWaitCount = 30;
    static constexpr int kPageWaitCount = 300;
    static constexpr int kPauseEvery64BytesMs = 10;
    static constexpr int kPauseAfterPageMs = 50;

    juce::Result Update() override;
    void HandleMidiMessage(const juce::MidiMessage& message) override;

    static int PageCount(std::int64_t fileSize) { return static_cast<int>((fileSize + kPageSize - 1) / kPageSize); }
    // All the family's raw file tells: it holds a byte, and its pages can be announced.
    static juce::Result CheckSize(std::int64_t fileSize);
    // Note On with the high half as note number and the low half as velocity (0 included).
    static juce::MidiMessage MakeNibbleMessage(int channel, std::uint8_t byte);
};
} // namespace nrv
