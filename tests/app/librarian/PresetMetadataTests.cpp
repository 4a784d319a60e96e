/*
 * Checks the translation between a preset record and the fixed metadata block of the device, in
 * both directions. The expected blocks are put together from raw bytes, so the tests state the
 * layout on their own: characteristics in offsets 0 to 3 with the low byte first, type at 6,
 * deviceValue at 8 and the name from 9 to 31. Filling a block with a marker value beforehand shows
 * which bytes a conversion leaves alone.
 */
#include "app/librarian/record/Preset.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using Velmora::TorvikRodaru::Preset;
using Velmora::TorvikRodaru::QuandorMetadata;

QuandorMetadata Filled(std::uint8_t value)
{
    QuandorMetadata block;
    block.bytes.fill(value);
    return block;
}

// `block` with `text` at offset `at`.
QuandorMetadata With(QuandorMetadata block, std::size_t at, const std::string& text)
{
    // The caller must keep the text within the block, as nothing here checks it. The length is
    // that of the string and does not stop at a zero byte, so texts with zeros inside are written
    // whole if they were built with an explicit count.
    for (std::size_t i = 0; i < text.size(); ++i)
        block.bytes[at + i] = static_cast<std::uint8_t>(text[i]);
    return block;
}

std::string Repeated(const std::string& text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}
} // namespace

TEST(PresetMetadata, RecordToBlock)
{
    Preset padOne;
    padOne.name = "Pad 1";
    padOne.type = 7;
    padOne.characteristics.set(2).set(16);
    padOne.deviceValue = 16;
    Preset longName;
    longName.name = "A name of thirty characters ok";
    longName.type = 0x10B;        // only the low byte is sent
    longName.deviceValue = 0x1FF; // likewise
    longName.characteristics.set(0).set(17);

    // For padOne, bits 2 and 16 give 0x10004, sent as 04 00 01 00. In the second case 0x10B is cut
    // to 0B and 0x1FF to FF, and the 22 name characters end at offset 30, which leaves 31 for the
    // zero. Its literal is split after \xFF because the A would otherwise be read as another hex
    // digit.
    const struct
    {
        const char* what;
        Preset preset;
        QuandorMetadata expected; // from a block filled with 0xAA
    } cases[] = {
        // Offsets 4, 5, 7 and everything after the name's zero keep their bytes.
        {"short name", padOne,
         With(Filled(0xAA), 0, std::string("\x04\x00\x01\x00\xAA\xAA\x07\xAA\x10Pad 1", 14) + '\0')},
        {"name cut to 22", longName,
         With(Filled(0xAA), 0,
              std::string("\x01\x00\x02\x00\xAA\xAA\x0B\xAA\xFF"
                          "A name of thirty chara",
                          31) +
                  '\0')},
        {"empty name", Preset(),
         With(Filled(0xAA), 0, std::string(4, '\0') + "\xAA\xAA" + '\0' + "\xAA" + '\0' + '\0')},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        QuandorMetadata block = Filled(0xAA);
        Preset::ToDeviceMetadata(test.preset, block);
        EXPECT_EQ(block.bytes, test.expected.bytes);
    }
}

TEST(PresetMetadata, BlockToRecord)
{
    // The bytes 0x23 and 0x55 at offsets 4 and 7 must have no effect. 0xC8 and 0xF0 are read as
    // 200 and 240, not as negative numbers. A block full of 0x42 has no zero to end the name, so
    // reading stops at the end of the block after 23 characters, one more than a sent name can
    // have.
    const struct
    {
        const char* what;
        QuandorMetadata block;
        std::string name;
        std::int32_t type;
        unsigned long characteristics;
        std::int32_t deviceValue;
    } cases[] = {
        {"Pad 1", With(QuandorMetadata(), 0, std::string("\x04\x00\x01\x00\x23\x00\x07\x55\x10Pad 1", 14)), "Pad 1", 7,
         0x10004, 16},
        {"bits 18 to 31 ignored", With(QuandorMetadata(), 0, std::string("\xFF\xFF\xFF\xFF\x00\x00\xC8\x00\xF0", 9)),
         "", 200, 0x3FFFF, 240},
        {"name starting with zero", With(Filled(0x41), 9, std::string(1, '\0')), "", 0x41, 0x3FFFF & 0x41414141, 0x41},
        {"no zero byte", Filled(0x42), std::string(23, 'B'), 0x42, 0x3FFFF & 0x42424242, 0x42},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        Preset preset;
        preset.favourite = true;
        preset.highlighted = true;
        preset.path = "/tree/slot.ovp";
        preset.dataSize = 2;
        preset.data = std::make_shared<const Preset::Data>(Preset::Data{5, 6});
        const auto data = preset.data;

        Preset::FromDeviceMetadata(test.block, preset);
        EXPECT_EQ(preset.name, test.name);
        EXPECT_EQ(preset.type, test.type);
        EXPECT_EQ(preset.characteristics.to_ulong(), test.characteristics);
        EXPECT_EQ(preset.deviceValue, test.deviceValue);
        // empty is cleared even where the name read is empty, while the fields that have no place
        // in the block keep their values.
        EXPECT_FALSE(preset.empty);
        EXPECT_TRUE(preset.favourite);
        EXPECT_TRUE(preset.highlighted);
        EXPECT_EQ(preset.path, "/tree/slot.ovp");
        EXPECT_EQ(preset.dataSize, 2);
        EXPECT_EQ(preset.data, data);
    }
}

// SysEx carries no byte of 0x80 or above: a name goes to the synthesizer in printable ASCII, each
// other character one "?", cut at 22 characters, never inside one; a name read back with such bytes
// is taken the same way, so no broken text reaches a file.
TEST(PresetMetadata, NamesTravelInPrintableAsciiCutAtACharacter)
{
    const std::string a21(21, 'a');
    // The third name has 11 + 12 = 23 characters; the first 22 of them take 11 + 22 = 33 bytes and
    // are sent as 22. In the last one 0xC3 is followed by x and not by a continuation byte, so it
    // becomes one "?" of its own and the x is kept.
    const struct
    {
        const char* what;
        std::string name;
        std::string sent;
    } sentCases[] = {
        {"umlauts", "l\xC3\xA4nge \xC3\xBC", "l?nge ?"},
        {"a character across the cut", a21 + "\xC3\xA4" + "b", a21 + "?"},
        {"22 characters of 33 bytes", std::string(11, 'x') + Repeated("\xC3\xA4", 12),
         std::string(11, 'x') + std::string(11, '?')},
        {"three- and four-byte characters",
         "\xE2\x82\xAC"
         "5 \xF0\x9F\x8E\xB9",
         "?5 ?"},
        {"control characters and DEL",
         "a\tb\x7F"
         "c",
         "a?b?c"},
        {"bytes that begin no character",
         "\xFF\xC3"
         "x\xA4",
         "??x?"},
    };
    for (const auto& test : sentCases)
    {
        SCOPED_TRACE(test.what);
        Preset preset;
        preset.name = test.name;
        QuandorMetadata block;
        Preset::ToDeviceMetadata(preset, block);
        const auto name = block.bytes.begin() + QuandorMetadata::kNameOffset;
        EXPECT_EQ(std::string(name, name + static_cast<std::ptrdiff_t>(test.sent.size())), test.sent);
        EXPECT_EQ(block.bytes[QuandorMetadata::kNameOffset + test.sent.size()], 0);
        // Runs to the end of the block, so the bytes behind the closing zero are checked too.
        for (std::size_t i = QuandorMetadata::kNameOffset; i < QuandorMetadata::kSize; ++i)
            EXPECT_LT(block.bytes[i], 0x80) << i;
    }

    const struct
    {
        const char* what;
        std::string held;
        std::string read;
    } readCases[] = {
        {"raw UTF-8", "l\xC3\xA4nge", "l?nge"},
        {"cut inside a character", a21 + "\xC3", a21 + "?"},
        {"control bytes", "\x01Pad\x7F", "?Pad?"},
    };
    for (const auto& test : readCases)
    {
        SCOPED_TRACE(test.what);
        QuandorMetadata block = With(QuandorMetadata(), QuandorMetadata::kNameOffset, test.held);
        Preset preset;
        Preset::FromDeviceMetadata(block, preset);
        EXPECT_EQ(preset.name, test.read);
    }
}
