#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/serialization/version.hpp>

namespace Velmora::TorvikRodaru
{
// The names of a preset's type (index = `Preset::type`).
inline constexpr std::array<const char*, 12> kPresetTypeNames = {
    "Bass", "Brass", "FM", "Guitar", "Keys", "Lead", "Organ", "Pad", "Percussive", "SFX", "Sequence", "Strings"};

// The names of a preset's characteristics (index = bit of `Preset::characteristics`).
inline constexpr std::array<const char*, 18> kPresetCharacteristicNames = {
    "Acid",  "Aggressive", "Ambiant", "Bizarre", "Bright", "Complex", "Dark",   "Digital", "Ensemble",
    "Funky", "Hard",       "Long",    "Noise",   "Quiet",  "Short",   "Simple", "Soft",    "Soundtrack"};

// What a view shows before the name of a preset whose file does not read.
inline constexpr char kUnreadableMark[] = "unreadable: ";

// The 32 bytes in which the synthesizer describes one of its preset slots, little-endian.
struct QuandorMetadata
{
    static constexpr std::size_t kSize = 32;
    static constexpr std::size_t kCharacteristicsOffset = 0; // 4 bytes, bits 18 to 31 unused
    static constexpr std::size_t kSlotOffset = 4;            // 2 bytes, bank × 16 + preset, set by the link
    static constexpr std::size_t kTypeOffset = 6;
    static constexpr std::size_t kDeviceValueOffset = 8;
    static constexpr std::size_t kNameOffset = 9; // up to 22 characters and a zero byte
    static constexpr std::size_t kMaxNameLength = 22;

    std::array<std::uint8_t, kSize> bytes{};
};
static_assert(sizeof(QuandorMetadata) == QuandorMetadata::kSize);

// One librarian preset: what the trees, the hardware link and the views share. Copies share the
// sound data, which is never changed in place (the link may still be sending a copy).
struct Preset
{
    using Data = std::vector<std::uint8_t>;

    // Far beyond any preset of the family (a few kilobytes, read in chunks of 16 bytes, each
    // answered on its own); a file claiming more is damaged.
    static constexpr std::int32_t kMaxDataSize = 16 * 1024;
    // The largest preset file the program writes: the data bytes as numbers of up to four
    // characters and a blank each, the name (at most 255 bytes) and the other fields within 1 KB.
    static constexpr std::size_t kMaxFileSize = 1024 + 5 * std::size_t{kMaxDataSize};
    // The bound a preset file is read to.
    static constexpr std::size_t kFileBound = std::size_t{256} << 10;
    static_assert(kFileBound >= 3 * kMaxFileSize, "a preset file's bound leaves a wide margin");

    std::string name;           // UTF-8; the synthesizer keeps the first 22 characters, in ASCII
    std::filesystem::path path; // the record's file, set by its tree; never stored in the file
    // Why the record's file could not be read, in the user's words ("is damaged"); empty for a
    // record that was read. Such a record holds nothing of the file, which stays the user's: set by
    // its tree, never stored in a file.
    std::string unreadable;
    std::int32_t type = 0; // index into kPresetTypeNames
    std::bitset<18> characteristics;
    bool favourite = false;
    bool empty = true;
    bool highlighted = false;
    std::int32_t deviceValue = 0; // byte 8 of the metadata block, carried unchanged
    std::int32_t dataSize = 0;    // equals data->size() whenever data is present
    std::shared_ptr<const Data> data;

    // Fills name, type, characteristics and deviceValue from a block read from the synthesizer and
    // clears `empty`; the other fields stay as they were.
    static void FromDeviceMetadata(const QuandorMetadata& block, Preset& preset);

    // Writes name (as `SynthesizerText`, cut to 22 characters), type, characteristics and
    // deviceValue into a block to be sent; the slot bytes, byte 7 and the bytes after the name's
    // zero stay as they were.
    static void ToDeviceMetadata(const Preset& preset, QuandorMetadata& block);

    // A name as the synthesizer holds it: SysEx carries no byte of 0x80 or above, so each character
    // outside printable ASCII becomes one "?" (a UTF-8 sequence, or a byte that begins none, counts
    // as one character). Names read back from the synthesizer are taken the same way.
    static std::string SynthesizerText(const std::string& name);

    template <class Archive> void save(Archive& archive, unsigned int version) const;
    template <class Archive> void load(Archive& archive, unsigned int version);
    template <class Archive> void serialize(Archive& archive, unsigned int version);
};
} // namespace Velmora::TorvikRodaru

BOOST_CLASS_VERSION(Velmora::TorvikRodaru::Preset, 1)
