// The family's model settings, the frame, its packing, the shared counter and the command table.
#include "app/core/Resources.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikSysexMessage.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Velmora::TorvikRodaru;

namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const TorvikSysexMessage& message)
{
    return Bytes(message.GetData(), message.GetData() + message.GetSize());
}

// Yields 1, 38, 75, 112, 149 and so on. From the fifth byte some values exceed 0x7f, so packing
// has to deal with a set top bit, and as 37 is odd no value repeats within 256 bytes.
Bytes Counting(int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>((i * 37 + 1) & 0xff));
    return bytes;
}

// The key file lies in the user's data folder: only strict JSON gives a key, and text nested too
// deep is refused before any recursive reader sees it.
TEST(TorvikModelSettings, TheKeyFileIsReadAsStrictJson)
{
    const juce::File folder = nrv::test::DataRoot().getChildFile("keys");
    folder.createDirectory();
    Velmora::Resources::GetInstance()->AddNewResourcesPath(folder.getFullPathName().toStdString());
    const std::string key = "Gd3$uYs5^Ne1qB7";
    // The brackets balance, so this is well-formed JSON and depth alone can be the reason for
    // refusing it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const struct
    {
        const char* what;
        std::string text;
        bool read;
    } cases[] = {
        {"strict", "{\"Quandor\": \"" + key + "\"}", true},
        {"a trailing comma", "{\"Quandor\": \"" + key + "\",}", false},
        {"garbage after the object", "{\"Quandor\": \"" + key + "\"} garbage", false},
        {"garbage after a NUL", "{\"Quandor\": \"" + key + "\"}" + std::string(1, '\0') + "garbage", false},
        {"single quotes", "{'Quandor': '" + key + "'}", false},
        {"nested far too deep", "{\"Other\": " + deep + ", \"Quandor\": \"" + key + "\"}", false},
    };
    TorvikModelSettings& settings = *TorvikModelSettings::GetInstance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The explicit size matters for the NUL case: a plain C string would end at the NUL and
        // the garbage after it would never reach the file.
        ASSERT_TRUE(folder.getChildFile("firmware-keys.json").replaceWithData(c.text.data(), c.text.size()));
        nrv::test::CapturedLogLines log("midi warning\n");
        settings.SelectModel("Quandor");
        // The strict case runs first and sets a key, so a refused file that left the old key in
        // place would show here. Refusal doesn't throw: the model is still selected, just without
        // a key.
        EXPECT_EQ(settings.GetKeyText(), c.read ? key : "");
        EXPECT_EQ(log.Count("Cannot read the firmware key file "), c.read ? 0 : 1);
    }
}

TEST(TorvikModelSettings, ModelsAndUnknownName)
{
    TorvikModelSettings& settings = *TorvikModelSettings::GetInstance();
    // These zeros are the state before any SelectModel call, so the test needs a process in which
    // no earlier test has selected a model.
    EXPECT_EQ(settings.GetProductByte(), 0);
    EXPECT_EQ(settings.GetSequenceCount(), 0);

    struct Case
    {
        const char* name;
        int sequences, product, model;
        bool childChips;
    };
    for (const Case& c :
         {Case{"Oskel", 6, 4, 1, false}, Case{"Pirrel", 8, 5, 2, false}, Case{"Quandor", 8, 6, 3, true}})
    {
        settings.SelectModel(c.name);
        EXPECT_EQ(settings.GetModelName(), c.name);
        EXPECT_EQ(settings.GetSequenceCount(), c.sequences) << c.name;
        EXPECT_EQ(settings.GetProductByte(), c.product) << c.name;
        EXPECT_EQ(settings.GetModelNumber(), c.model) << c.name;
        EXPECT_EQ(settings.GetUpdateChildChips(), c.childChips) << c.name;
        EXPECT_EQ(settings.GetDeviceId(), 1);
        EXPECT_EQ(settings.GetFamilyCode(0), 0x04);
        EXPECT_EQ(settings.GetModelNumberUpdate(), 0x03);
        EXPECT_EQ(settings.GetFirmwareFilePattern(), "*.ovf");
    }

    settings.SelectModel("Oskel");
    const std::string oskelKey = settings.GetKeyText();
    settings.SelectModel("Pirrel");
    // Both models give the same key text. The test compares them with each other, so it holds
    // whatever that text is.
    EXPECT_EQ(settings.GetKeyText(), oskelKey);

    // Names match exactly: a different case, a trailing space and an empty name are all refused.
    for (const char* wrong : {"quandor", "QUANDOR", "Quandor ", ""})
    {
        try
        {
            settings.SelectModel(wrong);
            ADD_FAILURE() << "accepted " << wrong;
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_EQ(std::string(error.what()), std::string("Cannot find Device called ") + wrong);
        }
        // A refused name leaves the whole previous selection in place, here Pirrel with product 5
        // and 8 sequences, rather than a half-changed one.
        EXPECT_EQ(settings.GetModelName(), "Pirrel");
        EXPECT_EQ(settings.GetProductByte(), 5);
        EXPECT_EQ(settings.GetSequenceCount(), 8);
    }
}

TEST(TorvikSysexPacking, RoundTripLengthAndChecksum)
{
    // The lengths surround the packing's group size of seven: 7 fills one group, 8 starts a second
    // and 28 fills four.
    for (int length : {0, 1, 3, 7, 8, 16, 28})
    {
        const Bytes raw = Counting(length);
        std::uint8_t packed[40] = {};
        // Goes in as the room available and comes back as the number of packed bytes.
        int capacity = static_cast<int>(sizeof(packed));
        std::uint8_t checksum = 0xff;
        ASSERT_EQ(PackSysexData(raw.data(), length, packed, capacity, checksum), 0) << length;
        // Every started group of seven raw bytes takes eight packed ones: 8 raw bytes give 8 * (14
        // / 7) = 16, while 0 gives 8 * (6 / 7) = 0 in integer division.
        EXPECT_EQ(capacity, 8 * ((length + 6) / 7)) << length;
        unsigned sum = 0;
        for (std::uint8_t b : raw)
            sum += b;
        // The checksum is the sum of the raw bytes, not the packed ones, reduced to seven bits so
        // that it can travel as a MIDI data byte.
        EXPECT_EQ(checksum, sum % 128) << length;
        for (int i = 0; i < capacity; ++i)
            EXPECT_LT(packed[i], 0x80) << length;

        Bytes back(static_cast<std::size_t>(length) + 1, 0xaa);
        EXPECT_EQ(UnpackSysexData(packed, length, capacity, back.data(), checksum), 0) << length;
        EXPECT_EQ(Bytes(back.begin(), back.begin() + length), raw) << length;
        if (length > 0)
        {
            // The packed size must be the one that belongs to the raw length: a byte more or a
            // group less gives -1. A matching size with a wrong checksum gives -3.
            EXPECT_EQ(UnpackSysexData(packed, length, capacity + 1, back.data(), checksum), -1) << length;
            EXPECT_EQ(UnpackSysexData(packed, length, capacity - 8, back.data(), checksum), -1) << length;
            EXPECT_EQ(UnpackSysexData(packed, length, capacity, back.data(), (checksum + 1) & 0x7f), -3) << length;
        }
    }

    const Bytes raw = {1, 2, 3};
    std::uint8_t packed[8] = {};
    int capacity = 8;
    std::uint8_t checksum = 0;
    ASSERT_EQ(PackSysexData(raw.data(), 3, packed, capacity, checksum), 0);
    // Each raw byte is shifted right by one and its low bit is collected in the eighth byte. 1, 2,
    // 3 become 0, 1, 1, and their low bits 1, 0, 1 land in bits 0 to 2, giving 5. Unused places
    // stay zero.
    EXPECT_EQ(Bytes(packed, packed + 8), (Bytes{0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x05}));
    EXPECT_EQ(checksum, 0x06);

    // Too little room: nothing written.
    std::uint8_t small[8] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    capacity = 8;
    // Eight raw bytes need 16 packed ones but only 8 fit. The capacity is left as it was, so on
    // failure it doesn't tell the size needed.
    EXPECT_EQ(PackSysexData(Counting(8).data(), 8, small, capacity, checksum), -1);
    EXPECT_EQ(capacity, 8);
    EXPECT_EQ(small[0], 0x55);
}

TEST(TorvikSysexMessage, FrameCounterAndRefusal)
{
    for (const auto& [model, product] : {std::pair<const char*, int>{"Oskel", 4}, {"Pirrel", 5}, {"Quandor", 6}})
    {
        TorvikModelSettings::GetInstance()->SelectModel(model);
        SetSysexMessageCounter(9);
        // Without a payload the frame has ten bytes. The product is at index 4, the device id at
        // 5, the counter at 6 and the command code at 8; the transfer tests read sent messages by
        // these positions.
        const TorvikSysexMessage message(6, nullptr, 0, 1, false);
        EXPECT_EQ(BytesOf(message),
                  (Bytes{0xf0, 0x00, 0x31, 0x7c, static_cast<std::uint8_t>(product), 0x01, 9, 0x00, 0x06, 0xf7}))
            << model;
        EXPECT_EQ(GetSysexMessageCounter(), 10);
    }

    const Bytes raw = Counting(16);
    const TorvikSysexMessage chunk(22, raw.data(), 16, 1, true);
    // 16 raw bytes pack into 24. With nine header bytes, the checksum at index 9 and the closing
    // F7 that makes 9 + 1 + 24 + 1 = 35.
    ASSERT_EQ(chunk.GetSize(), 35);
    EXPECT_EQ(chunk.GetRawLength(), 16);
    Bytes back(16);
    EXPECT_EQ(UnpackSysexData(chunk.GetData() + 10, 16, 24, back.data(), chunk.GetData()[9]), 0);
    EXPECT_EQ(back, raw);
    EXPECT_EQ(chunk.GetData()[34], 0xf7);

    const TorvikSysexMessage rawMessage(27, Counting(32).data(), 32, 1, false);
    // An unpacked payload has no checksum and starts at index 9, so the size is 9 + 32 + 1 = 42.
    // Its bytes go in unchanged, even those above 0x7f.
    EXPECT_EQ(rawMessage.GetSize(), 42);
    EXPECT_EQ(Bytes(rawMessage.GetData() + 9, rawMessage.GetData() + 41), Counting(32));

    // The counter has seven bits: the message built at 127 keeps 127 and the next one gets 0.
    SetSysexMessageCounter(127);
    EXPECT_EQ(TorvikSysexMessage(5, nullptr, 0, 1, false).GetCounter(), 127);
    EXPECT_EQ(TorvikSysexMessage(5, nullptr, 0, 1, false).GetCounter(), 0);

    // Payloads that do not fit give an empty message and leave the counter alone.
    const Bytes big = Counting(39);
    // A frame holds at most 48 bytes. 29 raw bytes pack into 40 and would need 51, while 28 pack
    // into 32 and need 43. Unpacked, 38 bytes fill the frame exactly and 39 are one too many.
    EXPECT_TRUE(TorvikSysexMessage(22, big.data(), 29, 1, true).IsEmpty());
    EXPECT_TRUE(TorvikSysexMessage(27, big.data(), 39, 1, false).IsEmpty());
    EXPECT_EQ(TorvikSysexMessage(27, big.data(), 38, 1, false).GetSize(), 48);
    EXPECT_EQ(TorvikSysexMessage(22, big.data(), 28, 1, true).GetSize(), 43);
    // The wrap above left the counter at 1. The two messages that fit took 1 and 2, and the two
    // refused ones took nothing.
    EXPECT_EQ(GetSysexMessageCounter(), 3);

    // Appending past the end is refused.
    TorvikSysexMessage full(27, big.data(), 38, 1, false);
    // Dropping the F7 leaves 47 of 48 bytes used. AppendRaw still refuses one byte, because the
    // last place is kept for the terminator, which Terminate can then write once.
    full.length -= 1;
    EXPECT_FALSE(full.AppendRaw(big.data(), 1));
    EXPECT_TRUE(full.Terminate());
    EXPECT_FALSE(full.Terminate());
}

TEST(TorvikSysexMessage, ReceivedCopies)
{
    const Bytes shortNote = {0x90, 60, 100};
    EXPECT_FALSE(TorvikSysexMessage::FromMidiMessage(juce::MidiMessage(shortNote.data(), 3)).has_value());
    Bytes sysex(48, 0x01);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    EXPECT_EQ(TorvikSysexMessage::FromMidiMessage(juce::MidiMessage(sysex.data(), 48))->GetSize(), 48);
    // One byte more makes 49, just past the frame's capacity, so the message is refused rather
    // than cut short.
    sysex.insert(sysex.begin() + 1, 0x02);
    EXPECT_FALSE(TorvikSysexMessage::FromMidiMessage(juce::MidiMessage(sysex.data(), 49)).has_value());
}

TEST(TorvikSysexCommandNames, Positions)
{
    ASSERT_EQ(TorvikSysexCommandNames.size(), 83u);
    struct Case
    {
        int code;
        const char* name;
    };
    // The command code is the index into the table, so these samples would catch an entry added or
    // dropped before them. 21 and 24 bound the codes that the template transfer uses.
    for (const Case& c : {Case{0, "BLFirmwareUpdate"}, Case{13, "TorvikLegato"}, Case{21, "TorvikTemplateStart"},
                          Case{24, "TorvikTemplateAck"}, Case{25, "TorvikGetPreset"}, Case{59, "GetSeqPattern"},
                          Case{63, "GetIsSeq"}, Case{81, "kGetPresetSequence"}, Case{82, ""}})
        EXPECT_STREQ(TorvikSysexCommandNames[static_cast<std::size_t>(c.code)], c.name) << c.code;
}
} // namespace
