#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <vector>

// The command records of a test description: messages to send, colours to show on the device
// picture, and the messages a test expects back.
namespace nrv
{
// The colour text that stands for "no colour given".
inline constexpr const char* kNoColor = "0x00000000";
// The control id that stands for "no control".
inline constexpr const char* kNoControlId = "nocontrol";

// Colour id -> colour text, from the test description's "colors".
using TestColourTable = std::map<std::int32_t, juce::String>;

// A control of the device picture: a colour to give it, or a message expected from it.
class TestControl
{
public:
    TestControl() = default;
    TestControl(juce::String controlId, std::int32_t midiId, juce::String colour, std::int32_t value,
                std::int32_t maxValue)
        : mControlId(std::move(controlId))
        , mMidiId(midiId)
        , mColour(std::move(colour))
        , mValue(value)
        , mMaxValue(maxValue)
    {
    }

    const juce::String& GetControlId() const { return mControlId; }
    // The parameter id expected; -1 when any message of the control counts.
    std::int32_t GetMidiId() const { return mMidiId; }
    const juce::String& GetColor() const { return mColour; }
    // Exact value or lower bound; -1 for any value.
    std::int32_t GetValue() const { return mValue; }
    // Inclusive upper bound; -1 when the value is exact.
    std::int32_t GetMaxValue() const { return mMaxValue; }

private:
    juce::String mControlId;
    std::int32_t mMidiId = -1;
    juce::String mColour;
    std::int32_t mValue = -1;
    std::int32_t mMaxValue = -1;
};

// A channel message to send, or one expected (byte 1 -1: any status).
class TestMidi
{
public:
    TestMidi() = default;
    TestMidi(std::int32_t byte1, std::int32_t byte2, std::int32_t byte3, std::int32_t maxValue, std::int32_t zoneId,
             juce::String preColour, juce::String postColour)
        : mByte1(byte1)
        , mByte2(byte2)
        , mByte3(byte3)
        , mMaxValue(maxValue)
        , mZoneId(zoneId)
        , mPreColour(std::move(preColour))
        , mPostColour(std::move(postColour))
    {
    }

    std::int32_t GetByte1() const { return mByte1; }
    std::int32_t GetByte2() const { return mByte2; }
    std::int32_t GetByte3() const { return mByte3; }
    std::int32_t GetMaxValue() const { return mMaxValue; }
    std::int32_t GetZoneId() const { return mZoneId; }
    const juce::String& GetPreColor() const { return mPreColour; }
    const juce::String& GetPostColor() const { return mPostColour; }

private:
    std::int32_t mByte1 = -1;
    std::int32_t mByte2 = -1;
    std::int32_t mByte3 = -1;
    std::int32_t mMaxValue = -1;
    std::int32_t mZoneId = -1;
    juce::String mPreColour;
    juce::String mPostColour;
};

// A colour for a zone of the device picture.
class TestZone
{
public:
    TestZone() = default;
    TestZone(std::int32_t zoneId, juce::String colour)
        : mZoneId(zoneId)
        , mColour(std::move(colour))
    {
    }

    std::int32_t GetZoneId() const { return mZoneId; }
    const juce::String& GetColor() const { return mColour; }

private:
    std::int32_t mZoneId = -1;
    juce::String mColour;
};

// One command; mType says which of the parts means something, the others stay empty.
struct TestCommand
{
    enum Type : std::int32_t
    {
        kSysex = 0,
        kControl = 1,
        kMidi = 2,
        kZone = 3,
    };

    // The SysEx body in hexadecimal, as written in the file (no start byte, header or end byte).
    explicit TestCommand(juce::String sysex)
        : mType(kSysex)
        , mSysex(std::move(sysex))
    {
    }
    explicit TestCommand(TestControl control)
        : mType(kControl)
        , mControl(std::move(control))
    {
    }
    explicit TestCommand(TestMidi midi)
        : mType(kMidi)
        , mMidi(std::move(midi))
    {
    }
    explicit TestCommand(TestZone zone)
        : mType(kZone)
        , mZone(std::move(zone))
    {
    }

    Type mType;
    juce::String mSysex;
    TestControl mControl;
    TestMidi mMidi;
    TestZone mZone;
};

using TestCommandList = std::vector<TestCommand>;

// Appends the commands of the list object[key] to `target`, in file order. Returns an empty text,
// or the error that stopped the reading; commands read before the error stay. Never throws.
// A command whose content the device could not take (a SysEx body that is not whole hexadecimal
// bytes or holds F0/F7; a channel message whose status is not 80 to EF or whose data bytes are
// not 7-bit) is left out and logged, and the reading goes on.
juce::String ParseTestCommands(const juce::var& object, const juce::String& key, TestCommandList& target,
                               const TestColourTable& colours);

// The colour text of `id`; kNoColor for an id the table does not hold.
juce::String LookUpTestColour(const TestColourTable& colours, std::int32_t id);
} // namespace nrv
