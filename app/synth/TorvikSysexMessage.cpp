/*
 * Builds, copies and closes the link's SysEx messages in a fixed 48-byte buffer. The building
 * constructor checks its arguments, takes a number from a process-wide counter, writes the nine
 * header bytes, appends the payload raw or packed and closes with F7. The product byte comes from
 * TorvikModelSettings, so a model has to be selected before messages are built. Packing and
 * unpacking are handed to FerrinSysexMessage. A refused message keeps length 0, which callers can
 * test with IsEmpty.
 */
#include "app/synth/TorvikSysexMessage.h"

#include "app/core/Log.h"
#include "app/midi/FerrinSysexMessage.h"
#include "app/synth/TorvikModelSettings.h"

#include <atomic>
#include <cstring>

namespace Velmora::TorvikRodaru
{
namespace
{
class SysexCounter : public CSingleton<SysexCounter>
{
public:
    std::atomic<int> value{0};
};

// A leading 00 marks a three-byte manufacturer id in MIDI.
constexpr std::uint8_t kManufacturer[3] = {0x00, 0x31, 0x7c};
} // namespace

// Order is meaning here: inserting or removing a name shifts the code of each later one.
// "SetSeqPattern" at position 58 is the code the sequence transfer sends. With too few names the
// array would end in null pointers.
const std::array<const char*, kTorvikCommandCount> TorvikSysexCommandNames = {
    "BLFirmwareUpdate",
    "BLStartUpdate",
    "BLEndOfUpdate",
    "BLUpdateChunk",
    "BLProtocolAck",
    "TorvikChannelIN",
    "TorvikGetChannelIN",
    "TorvikChannelOUT",
    "TorvikGetChannelOUT",
    "TorvikAudioGateThreshold",
    "TorvikGetAudioGateThreshold",
    "TorvikKeyboardMode",
    "TorvikGetKeyboardMode",
    "TorvikLegato",
    "TorvikGetLegato",
    "TorvikRetrigLFO",
    "TorvikGetRetrigLFO",
    "TorvikVelocityCurb",
    "TorvikGetVelocityCurb",
    "TorvikAftertouchCurb",
    "TorvikGetAftertouchCurb",
    "TorvikTemplateStart",
    "TorvikTemplateChunk",
    "TorvikTemplateLastChunk",
    "TorvikTemplateAck",
    "TorvikGetPreset",
    "TorvikRecallPreset",
    "TorvikStorePreset",
    "TorvikSetTestMode",
    "TorvikQuitTestMode",
    "TorvikGetTestResult",
    "TorvikSetTestResult",
    "TorvikSetCalibStart",
    "TorvikSetCalibMiddle",
    "TorvikSetCalibLow",
    "TorvikSetCalibHigh",
    "TorvikSetCalibEnd",
    "TorvikArpHold",
    "TorvikGetArpHold",
    "SetCVCalibOffset",
    "SetCVCalibGain",
    "SetCVCalibINL",
    "SetTapNbAvg",
    "GetTapNbAvg",
    "SetBendRange",
    "GetBendRange",
    "SetSeqPlayMode",
    "GetSeqPlayMode",
    "SetSeqTranspose",
    "GetSeqTranspose",
    "SetSeqNextSeq",
    "GetSeqNextSeq",
    "SetSeqRetrig",
    "GetSeqRetrig",
    "SetSeqDuty",
    "GetSeqDuty",
    "SetSeqStepSize",
    "GetSeqStepSize",
    "SetSeqPattern",
    "GetSeqPattern",
    "SetClkSync",
    "GetClkSync",
    "SetIsSeq",
    "GetIsSeq",
    "kSetSynthParam",
    "kGetSynthParam",
    "kSetGlobalOption",
    "kGetGlobalOption",
    "kSetFWResponse",
    "kRunFWCommand",
    "kSetEnvParameter",
    "kGetEnvParameter",
    "kSetTestResponse",
    "kRunTestCommand",
    "kSetCalibResponse",
    "kRunCalibCommand",
    "kSetOutputForTest",
    "kReserved",
    "kSetPresetMetaData",
    "kGetPresetMetaData",
    "kSetPresetSequence",
    "kGetPresetSequence",
    "",
};

int GetSysexMessageCounter()
{
    return SysexCounter::GetInstance()->value.load();
}

void SetSysexMessageCounter(int value)
{
    // The second modulo brings negative values into 0 to 127: -1 gives 127, and 130 gives 2.
    SysexCounter::GetInstance()->value.store(((value % 128) + 128) % 128);
}

int TakeSysexMessageCounter()
{
    std::atomic<int>& counter = SysexCounter::GetInstance()->value;
    int current = counter.load();
    // A failed exchange reloads `current`, so the loop retries with the value another thread has
    // just stored. Two threads building at once therefore do not take the same step of the
    // counter.
    while (!counter.compare_exchange_weak(current, (current + 1) % 128))
    {
    }
    return current % 128;
}

int PackSysexData(const std::uint8_t* raw, int rawLength, std::uint8_t* packed, int& capacity, std::uint8_t& checksum)
{
    return nrv::FerrinSysexMessage::Pack(raw, rawLength, packed, capacity, checksum);
}

int UnpackSysexData(const std::uint8_t* packed, int rawLength, int packedLength, std::uint8_t* raw,
                    std::uint8_t checksum)
{
    // The shared unpacker answers -1 for both faults; the length is told apart first.
    if (rawLength < 0 || packedLength != nrv::FerrinSysexMessage::PackedSize(rawLength))
        return -1;
    return nrv::FerrinSysexMessage::Unpack(packed, rawLength, packedLength, raw, checksum) == 0 ? 0 : -3;
}

TorvikSysexMessage::TorvikSysexMessage(int code, const std::uint8_t* payload, int rawLength, std::uint8_t deviceId,
                                       bool packed, int counter)
{
    // 38 raw bytes fill the buffer exactly: 9 + 38 + 1 = 48. Packed, 28 bytes become 32 and with
    // the checksum give 43 in all; the next full group, 35 bytes, would need 51.
    const int limit = packed ? kMaxPackedPayload : kMaxRawPayload;
    if (code < 0 || code > 0x7f || rawLength < 0 || rawLength > limit || (rawLength > 0 && payload == nullptr))
    {
        CSingleton<CLog>::GetInstance()->LogError("midi", "Synthesizer message refused: code ", code,
                                                  ", payload length ", rawLength, packed ? " (packed)" : " (raw)");
        return;
    }
    const int number = counter >= 0 ? counter % 128 : TakeSysexMessageCounter();
    bytes[0] = 0xf0;
    std::memcpy(bytes.data() + 1, kManufacturer, 3);
    bytes[4] = TorvikModelSettings::GetInstance()->GetProductByte();
    bytes[5] = deviceId;
    bytes[6] = static_cast<std::uint8_t>(number);
    // The length before packing, also in a packed message: 28 here is followed by 33 bytes, the
    // checksum and 32 packed ones. A receiver needs it to unpack the last group.
    bytes[7] = static_cast<std::uint8_t>(rawLength);
    bytes[8] = static_cast<std::uint8_t>(code);
    length = kHeaderSize;
    if (packed)
        AppendPacked(payload, rawLength);
    else
        AppendRaw(payload, rawLength);
    Terminate();
}

std::optional<TorvikSysexMessage> TorvikSysexMessage::FromMidiMessage(const juce::MidiMessage& message)
{
    if (!message.isSysEx())
        return std::nullopt;
    const int size = message.getRawDataSize();
    if (size <= 0 || size > kCapacity)
        return std::nullopt;
    // Only the kind and the size have been tested: the copy may come from another maker's device,
    // so callers have to compare the header fields themselves.
    TorvikSysexMessage record;
    std::memcpy(record.bytes.data(), message.getRawData(), static_cast<std::size_t>(size));
    record.length = size;
    return record;
}

bool TorvikSysexMessage::AppendRaw(const std::uint8_t* data, int count)
{
    if (count < 0 || length < 0 || length + count > kCapacity - 1 || (count > 0 && data == nullptr))
        return false;
    if (count > 0)
        std::memcpy(bytes.data() + length, data, static_cast<std::size_t>(count));
    length += count;
    return true;
}

bool TorvikSysexMessage::AppendPacked(const std::uint8_t* data, int count)
{
    // Room for the checksum and the closing F7.
    int capacity = kCapacity - 2 - length;
    if (capacity < 0)
        return false;
    std::uint8_t checksum = 0;
    // The groups go one byte further on, leaving a gap for the checksum, which is known only after
    // packing. From length 9, `capacity` goes in as 37; 28 bytes bring it back as 32, and the
    // length becomes 42.
    if (PackSysexData(data, count, bytes.data() + length + 1, capacity, checksum) != 0)
        return false;
    bytes[static_cast<std::size_t>(length)] = checksum;
    length += capacity + 1;
    return true;
}

bool TorvikSysexMessage::Terminate()
{
    if (length < 0 || length >= kCapacity)
        return false;
    bytes[static_cast<std::size_t>(length++)] = 0xf7;
    return true;
}

juce::MidiMessage TorvikSysexMessage::ToMidiMessage() const
{
    // JUCE's default message is an empty SysEx, F0 F7, and not nothing; a caller that must not
    // send it has to test IsEmpty first.
    if (length == 0)
        return juce::MidiMessage();
    return juce::MidiMessage(bytes.data(), length, 0.0);
}
} // namespace Velmora::TorvikRodaru
