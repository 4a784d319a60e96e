#pragma once

#include "app/midi/FerrinSysexMessage.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace nrv
{
// What the template image reads of the loaded description and the value store, apart from where
// it is kept: the protocol feeds it from the device model and the editor, and any other source of
// items and values can.
class FerrinTemplateSource
{
public:
    struct Item
    {
        juce::String name;
        juce::String type; // the item's "type" key, compared case-sensitively
    };

    virtual ~FerrinTemplateSource() = default;

    // The item with this id; nothing when the description has none.
    virtual std::optional<Item> FindItem(int itemId) const = 0;
    // The value of (item, parameter) without sub-items; nothing when the store holds none.
    virtual std::optional<int> GetValue(int itemId, int parameterId) const = 0;
};

// The binary template the Ferrin line takes in one transfer: a 28-byte header, four sections of
// 8-byte control records and four sections of 8-byte names, little-endian throughout.
class FerrinTemplateImage
{
public:
    static constexpr int kImageSize = 2992;
    static constexpr int kHeaderSize = 28;
    static constexpr int kRecordSize = 8;
    static constexpr int kNameSize = 8;
    static constexpr int kChunkSize = 16;
    static constexpr int kParameterCount = 8;

    struct TemplateHeader
    {
        std::uint32_t version = 1;
        std::array<char, 16> name{' ', 'N', 'e', 'w', ' ', 'T', 'e', 'm', 'p', 'l', 'a', 't', 'e', ' ', ' ', 0};
        std::array<std::uint16_t, 4> namesOffsets{};
    };

    // The whole image. An item the image lists but the source lacks gives a zero record and eight
    // blanks, so the image always has the same size and layout.
    static std::vector<std::uint8_t> Build(const FerrinTemplateSource& source);

    // The 8-byte record of one item (zero when the item is missing). A missing or negative value
    // counts as 0 and is logged; each field is kept to its width.
    static std::array<std::uint8_t, kRecordSize> WriteControlRecord(const FerrinTemplateSource& source, int itemId,
                                                                    bool flag);
    // The first eight characters of the name, low eight bits each, padded with blanks.
    static std::array<std::uint8_t, kNameSize> WriteName(const juce::String& name);

    // Every item id the image lays out, in the order of the record sections.
    static std::vector<int> GetItemIds();
};

// The frames of one template transfer: sets the sequence counter to 0, then a packed start frame
// (type 07, no payload), a type 08 frame for every 16 image bytes but the last run and a type 09
// frame for the last 1 to 16 bytes, all with rolling numbers (0, 1, 2 ...). An empty image gives
// no frames.
std::vector<FerrinSysexMessage> MakeFerrinTemplateFrames(const FerrinIds& ids, const std::vector<std::uint8_t>& image);

// How a received message answers a template frame.
enum class FerrinAckMatch
{
    None,    // not an acknowledgement of that frame
    Own,     // carries the frame's own sequence number
    NextOwn, // carries the frame's number + 1 (modulo 128), which some devices send
};

// The acknowledgement pattern for a frame number: a packed frame of type 0A from the device, one
// payload byte 00, checksum 00 and a group of eight 00 bytes, as lower-case hexadecimal text.
juce::String MakeFerrinAckPattern(const FerrinIds& ids, int sequence);

// Matches a received message against the acknowledgement of frame `sequence`.
FerrinAckMatch MatchFerrinAcknowledgement(const FerrinIds& ids, int sequence, const juce::MidiMessage& message);
} // namespace nrv
