/*
 * Turns a firmware file of hexadecimal text into a byte image, proves that image record by record,
 * and then transfers it to the device over SysEx. The loading entry points all end in the byte
 * version of DecodeAndCheck, which fills the image and walks its records. Update runs that check
 * before its first Send and later reads record lengths from the image without testing them again.
 * While Update waits, HandleMidiMessage passes the device's answers to AcceptAck, and their codes
 * decide whether a record is sent again, the next one follows or the transfer ends. Each wait
 * needs an ArmAck before the sending it belongs to.
 */
#include "app/firmware/WexellFWUpdater.h"

#include "app/core/Log.h"
#include "app/core/TextNumbers.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

namespace nrv
{
namespace
{
juce::Result Failure(const char* text)
{
    return juce::Result::fail(text);
}
} // namespace

WexellFWUpdater::WexellFWUpdater(std::int32_t productCode, std::vector<std::uint8_t> productKey)
    : mProductCode(productCode)
    , mProductKey(std::move(productKey))
{
}

// The key bytes go in unchanged, so each must be below 0x80: MIDI allows no set top bit between F0
// and F7.
juce::MidiMessage WexellFWUpdater::MakeStartMessage(const std::vector<std::uint8_t>& productKey)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(productKey.size() + 2);
    bytes.push_back(0xf0);
    bytes.insert(bytes.end(), productKey.begin(), productKey.end());
    bytes.push_back(0xf7);
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

// Writing each byte as two ASCII digits keeps the SysEx data below 0x80 whatever the record holds:
// 0x9F becomes 0x39 0x46. A full part is 24 bytes long, 22 digits and the two framing bytes.
std::vector<juce::MidiMessage> WexellFWUpdater::SplitRecord(const std::uint8_t* record, int count)
{
    static const char* const digits = "0123456789ABCDEF";
    std::vector<juce::MidiMessage> parts;
    for (int start = 0; start < count; start += kPartSize)
    {
        // A record of 25 bytes gives parts of 11, 11 and 3 bytes.
        const int n = std::min(kPartSize, count - start);
        std::vector<std::uint8_t> bytes{0xf0};
        for (int i = 0; i < n; ++i)
        {
            bytes.push_back(static_cast<std::uint8_t>(digits[record[start + i] >> 4]));
            bytes.push_back(static_cast<std::uint8_t>(digits[record[start + i] & 0x0f]));
        }
        bytes.push_back(0xf7);
        parts.emplace_back(bytes.data(), static_cast<int>(bytes.size()));
    }
    return parts;
}

juce::Result WexellFWUpdater::DecodeAndCheck(const juce::String& text, std::vector<std::uint8_t>& image)
{
    return DecodeAndCheck(reinterpret_cast<const std::uint8_t*>(text.toRawUTF8()), text.getNumBytesAsUTF8(), image);
}

// Callers must go by the result, not by whether `image` is filled: after a failure it keeps
// whatever was decoded up to then. `bytes` must not point into `image`, which is cleared before
// they are read.
juce::Result WexellFWUpdater::DecodeAndCheck(const std::uint8_t* bytes, std::size_t size,
                                             std::vector<std::uint8_t>& image)
{
    image.clear();
    // Indexed as bytes: any byte of a non-ASCII character, and a NUL, is no digit.
    const std::uint8_t* const chars = bytes;
    std::size_t length = size;
    // Only line breaks at the very end are dropped; one between two records is still there for the
    // digit test below.
    while (length > 0 && (chars[length - 1] == '\n' || chars[length - 1] == '\r'))
        --length;
    const auto digit = [chars](std::size_t i) { return HexDigitValue(chars[i]); };
    // An odd last digit is not read.
    image.reserve(length / 2);
    for (std::size_t i = 0; i + 1 < length; i += 2)
    {
        const int high = digit(i);
        const int low = digit(i + 1);
        if (high < 0 || low < 0)
            return Failure("Firmware file holds a character that is not a hexadecimal digit");
        image.push_back(static_cast<std::uint8_t>((high << 4) | low));
    }
    // The unpaired digit adds no byte but must still be a digit: "0A1" decodes to the single byte
    // 0A, while "0AG" is refused.
    if (length % 2 != 0 && digit(length - 1) < 0)
        return Failure("Firmware file holds a character that is not a hexadecimal digit");
    if (image.empty())
        return Failure("Firmware file empty");

    // Every record must lie inside the image, so the check and the transfer never read past it.
    // A fault names the record and where it starts: the file keeps its length when a digit is
    // damaged, so the record is what is wrong, not the file's end.
    std::size_t offset = 0;
    for (std::size_t number = 1; offset < image.size(); ++number)
    {
        const juce::String record = "record " + juce::String(static_cast<juce::int64>(number)) + " (at byte " +
                                    juce::String(static_cast<juce::int64>(offset)) + ")";
        const std::size_t left = image.size() - offset;
        if (left < 2)
            return juce::Result::fail("Firmware file damaged: " + record + " holds a single byte, no whole length");
        // The length is stored high byte first and counts the content and the two checksum bytes,
        // but not itself. A record therefore takes recordLength + 2 bytes of the image, and the
        // smallest valid length, 2, means a checksum without content.
        const std::size_t recordLength = (static_cast<std::size_t>(image[offset]) << 8) | image[offset + 1];
        if (recordLength < 2)
            return juce::Result::fail("Firmware file damaged: " + record + " gives the length " +
                                      juce::String(static_cast<juce::int64>(recordLength)) +
                                      ", too short for its checksum");
        if (recordLength + 2 > left)
            return juce::Result::fail("Firmware file damaged: " + record + " gives the length " +
                                      juce::String(static_cast<juce::int64>(recordLength)) + ", but only " +
                                      juce::String(static_cast<juce::int64>(left - 2)) + " bytes follow it");
        // The checksum is stored low byte first, the reverse of the length, and makes the 16-bit
        // sum come out at zero. For the record 00 04 01 02 FD FF the content adds up to 3, the
        // checksum reads as 0xFFFD, and the total 0x10000 has sixteen zero low bits.
        unsigned sum = 0;
        for (std::size_t i = offset + 2; i < offset + recordLength; ++i)
            sum += image[i];
        sum += static_cast<unsigned>(image[offset + recordLength]) |
               (static_cast<unsigned>(image[offset + recordLength + 1]) << 8);
        if ((sum & 0xffff) != 0)
            return juce::Result::fail(juce::String(kChecksumFailure) + ": the content of " + record +
                                      " of the firmware file does not match its checksum");
        // The length test above keeps this at or below image.size(), so the loop ends exactly at
        // the image's end or finds a stray single byte there.
        offset += recordLength + 2;
    }
    return juce::Result::ok();
}

juce::Result WexellFWUpdater::LoadAndCheck(const juce::File& file, std::vector<std::uint8_t>& image)
{
    image.clear();
    // A missing file and an empty one get the same text; a file that exists but cannot be read
    // gets the reader's own reason below.
    if (!file.existsAsFile() || file.getSize() <= 0)
        return Failure("Firmware file empty");
    juce::MemoryBlock content;
    std::string why;
    if (!nrv::platform::ReadRegularFile(file, nrv::platform::kFirmwareFileBound, content, &why))
        return juce::Result::fail("File open error: " + nrv::text::TextFromBytes(why));
    return DecodeAndCheck(content, image);
}

juce::Result WexellFWUpdater::DecodeAndCheck(const juce::MemoryBlock& content, std::vector<std::uint8_t>& image)
{
    image.clear();
    if (content.isEmpty())
        return Failure("Firmware file empty");
    // The bytes themselves: as a text the file would end at its first NUL.
    return DecodeAndCheck(static_cast<const std::uint8_t*>(content.getData()), content.getSize(), image);
}

void WexellFWUpdater::HandleMidiMessage(const juce::MidiMessage& message)
{
    if (!message.isSysEx())
        return;
    // JUCE gives the SysEx data without F0 and F7, so F0 1A F7 yields 0x1a, the accepted code. A
    // SysEx without data counts as 0, which Update handles as no answer.
    const int value = message.getSysExDataSize() > 0 ? message.getSysExData()[0] : 0;
    AcceptAck(value);
}

// Sends one record at a time and goes on only when the device has accepted it. Success is returned
// in one place, on kCodeComplete; running out of records is a failure.
juce::Result WexellFWUpdater::Update()
{
    CLog& log = *CSingleton<CLog>::GetInstance();
    SetProgress(0.0);
    std::vector<std::uint8_t> image;
    juce::MemoryBlock content;
    if (!ReadFirmware(content))
        return Failure("File open error");
    if (const juce::Result check = DecodeAndCheck(content, image); check.failed())
        return check;

    auto wait = [&]
    {
        const AckResult ack = WaitForAck(kWaitCount);
        if (ack.received && ack.value != 0)
            log.LogDebug("midi", "received ack 0x", juce::String::toHexString(ack.value & 0xff).paddedLeft('0', 2));
        return ack;
    };

    // Armed before the message goes out, so that an answer coming at once already finds the wait
    // prepared.
    ArmAck();
    Send(MakeStartMessage(mProductKey));
    const AckResult start = wait();
    if (start.cancelled)
        return Cancelled();
    if (start.value == 0)
        return Failure("Failed to communicate with the device.");
    // Any other code than this one and 0 opens the transfer.
    if (start.value == kCodeStartRefused)
        return Failure("Please reset the product and retry again");

    std::size_t offset = 0;
    std::size_t accepted = 0;
    int retries = 0;
    while (offset < image.size())
    {
        // The integer division moves the progress in whole percent: 350 of 1000 bytes give 35,
        // shown as 0.35.
        SetProgress(static_cast<double>((accepted * 100) / image.size()) * 0.01);
        // Both length bytes can be read unchecked because DecodeAndCheck found every record whole.
        // The added 2 covers the length bytes, which are sent along with the content and checksum.
        const std::size_t recordSize = ((static_cast<std::size_t>(image[offset]) << 8) | image[offset + 1]) + 2;
        ArmAck();
        for (const juce::MidiMessage& part : SplitRecord(image.data() + offset, static_cast<int>(recordSize)))
        {
            Send(part);
            Pause(kPauseAfterPartMs);
        }
        // The device is awaited once for the whole record, not after each part.
        const AckResult ack = wait();
        if (ack.cancelled)
            return Cancelled();
        if (ack.value == 0)
        {
            // `offset` has not moved, so the next pass sends the same record again from its first
            // part. The twentieth failure in a row ends the update.
            if (++retries >= kRetryLimit)
                return Failure("Target not responding");
            log.LogDebug("midi", "Retry");
            continue;
        }
        if (ack.value == kCodeAccepted)
        {
            accepted += recordSize;
            // The limit applies to each record on its own, so earlier trouble does not count
            // against the next one.
            retries = 0;
            offset += recordSize;
            continue;
        }
        // Codes other than accepted share the counter with silences, so a mix of both on one
        // record reaches the same limit.
        if (++retries >= kRetryLimit)
            return Failure("Error in updating");
        switch (ack.value)
        {
        case 0x20:
            return Failure("Firmware file CRC error");
        case 0x21:
        case 0x22:
            return Failure("Firmware file corrupted");
        case 0x24:
            return Failure("Firmware file verify error");
        case 0x25:
            return Failure("MCU erase error");
        case kCodeComplete:
            return juce::Result::ok();
        default:
            // A code not listed here has the record sent again.
            log.LogDebug("midi", "Retry");
            break;
        }
    }
    // Every record taken, and none answered as the last: the device does not hold a whole firmware.
    log.LogError("midi", "Every record was taken, none answered as the end of the firmware");
    return Failure(kNotCompleteText);
}
} // namespace nrv
