#pragma once

#include "app/firmware/FWUpdater.h"

#include <cstdint>
#include <vector>

namespace nrv
{
// A hexadecimal text file of length-prefixed records with 16-bit checksums. Every record is
// checked before anything is sent, then sent as upper-case hexadecimal text in SysEx parts of up
// to 11 bytes; the boot loader answers each record with a one-byte code.
class WexellFWUpdater : public FWUpdaterBase
{
public:
    static constexpr int kWaitCount = 50;
    static constexpr int kPartSize = 11;
    static constexpr int kPauseAfterPartMs = 1;
    static constexpr int kRetryLimit = 20;
    static constexpr int kCodeStartRefused = 0x15;
    static constexpr int kCodeAccepted = 0x1a;
    static constexpr int kCodeComplete = 0x77;
    // The start of the text of a record whose content does not match its checksum.
    static constexpr const char* kChecksumFailure = "CRC check error";
    // The device took every record without answering the last one as the firmware's end.
    static constexpr const char* kNotCompleteText =
        "The device took every record of the file but did not report the firmware complete: the file may be cut "
        "short or made for another device.";

    WexellFWUpdater(std::int32_t productCode, std::vector<std::uint8_t> productKey);

    juce::Result Update() override;
    void HandleMidiMessage(const juce::MidiMessage& message) override;

    // Kept from the description; the transfer never sends it.
    std::int32_t GetProductCode() const { return mProductCode; }

    // F0, the key bytes, F7.
    static juce::MidiMessage MakeStartMessage(const std::vector<std::uint8_t>& productKey);
    // One message per 11 bytes of the record, the last holding the rest.
    static std::vector<juce::MidiMessage> SplitRecord(const std::uint8_t* record, int count);
    // Decodes the file's bytes into `image` and checks that it is a whole run of valid records.
    // Trailing line breaks are allowed. Ok, or the failure text.
    static juce::Result DecodeAndCheck(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& image);
    // The same for a text, taken as its UTF-8 bytes.
    static juce::Result DecodeAndCheck(const juce::String& text, std::vector<std::uint8_t>& image);
    // The same for the whole file, read as bytes.
    static juce::Result LoadAndCheck(const juce::File& file, std::vector<std::uint8_t>& image);
    // The same for the file's bytes read already.
    static juce::Result DecodeAndCheck(const juce::MemoryBlock& content, std::vector<std::uint8_t>& image);

private:
    const std::int32_t mProductCode;
    const std::vector<std::uint8_t> mProductKey;
};
} // namespace nrv
