/*
 * Turns the controls of a loaded device description into one fixed-size binary image, cuts that
 * image into numbered SysEx frames and recognises the replies to them. Build reads items and
 * values through FerrinTemplateSource, gathers the records and then the names in a body, and puts
 * the header in front once the name offsets are known. GetItemIds repeats the record loops of
 * Build, so the two have to change together. MakeFerrinTemplateFrames numbers its frames through
 * the process-wide sequence counter, and MatchFerrinAcknowledgement compares a reply with the
 * pattern built for one such number.
 */
#include "app/midi/FerrinTemplateImage.h"

#include "app/core/Log.h"
#include "app/midi/SysexPattern.h"

#include <algorithm>

namespace nrv
{
namespace
{
// Records B: entries 24 to 29 hold eight items each, the others one.
int RecordsBCount(int j)
{
    // Over the 36 entries this gives 30 + 6 * 8 = 78 records, and as many names in the second name
    // section.
    return (j >= 24 && j <= 29) ? 8 : 1;
}

// Slots 38 to 43 have no record and no item id, yet each still takes eight blanks in the first
// name section. A name's place there follows from its slot number alone: slot 44 starts 44 * 8 =
// 352 bytes in.
bool IsBlankSlot(int j)
{
    return j >= 38 && j <= 43;
}

void Append(std::vector<std::uint8_t>& image, const std::uint8_t* bytes, std::size_t count)
{
    image.insert(image.end(), bytes, bytes + count);
}

void AppendRecord(std::vector<std::uint8_t>& image, const FerrinTemplateSource& source, int itemId, bool flag = false)
{
    const auto record = FerrinTemplateImage::WriteControlRecord(source, itemId, flag);
    Append(image, record.data(), record.size());
}

// A missing item is written as an empty name, so the names after it keep their places.
void AppendName(std::vector<std::uint8_t>& image, const FerrinTemplateSource& source, int itemId)
{
    const std::optional<FerrinTemplateSource::Item> item = source.FindItem(itemId);
    const auto name = FerrinTemplateImage::WriteName(item ? item->name : juce::String());
    Append(image, name.data(), name.size());
}

// Lowest byte first: 1600 (0x0640) with size 2 is appended as 40 06.
void AppendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xff));
}

// A value of the record: 0 when missing or negative (logged), else kept to `bits` bits.
std::uint32_t FieldValue(const FerrinTemplateSource& source, int itemId, int parameterId, int bits)
{
    const std::optional<int> value = source.GetValue(itemId, parameterId);
    // Negative values are caught before the cast below, which would turn -1 into all ones and
    // leave the field at its maximum.
    if (!value || *value < 0)
    {
        CSingleton<CLog>::GetInstance()->LogWarning("parameters", "Ferrin template: item ", itemId, " parameter ",
                                                    parameterId, " has no value, 0 written");
        return 0;
    }
    // The shift needs `bits` below 32; the widest field asked for here has 18. With 7 bits the
    // mask is 127, so a value of 200 is written as 72 and logged.
    const std::uint32_t mask = (1u << bits) - 1u;
    const std::uint32_t kept = static_cast<std::uint32_t>(*value) & mask;
    if (kept != static_cast<std::uint32_t>(*value))
        CSingleton<CLog>::GetInstance()->LogWarning("parameters", "Ferrin template: item ", itemId, " parameter ",
                                                    parameterId, " value ", *value, " does not fit ", bits, " bits, ",
                                                    kept, " written");
    return kept;
}
} // namespace

// The flag reaches byte 0 only when the item exists, because a missing one returns the zero record
// before it is set.
std::array<std::uint8_t, FerrinTemplateImage::kRecordSize>
FerrinTemplateImage::WriteControlRecord(const FerrinTemplateSource& source, int itemId, bool flag)
{
    std::array<std::uint8_t, kRecordSize> record{};
    const std::optional<FerrinTemplateSource::Item> item = source.FindItem(itemId);
    if (!item)
    {
        CSingleton<CLog>::GetInstance()->LogWarning("parameters", "Ferrin template: no item ", itemId,
                                                    ", zero record written");
        return record;
    }

    const juce::String& type = item->type;
    const bool switchOrPad = type == "switch" || type == "pad";
    const bool selectSwitch = type == "selectSwitch";
    const bool encoder = type == "encoder";

    const std::uint32_t p1 = FieldValue(source, itemId, 1, 4);
    const std::uint32_t p2 = FieldValue(source, itemId, 2, 4);
    // Parameters 3, 4 and 5 are read only for the types that use them. For the others the field is
    // 0 without asking the source, so no missing-value warning is logged.
    const std::uint32_t q3 = encoder ? FieldValue(source, itemId, 3, 4) : 0;
    const std::uint32_t q4 = switchOrPad ? FieldValue(source, itemId, 4, 2) : 0;
    const std::uint32_t q5 = (switchOrPad || selectSwitch || encoder) ? FieldValue(source, itemId, 5, 2) : 0;
    const std::uint32_t p6 = FieldValue(source, itemId, 6, 18);
    const std::uint32_t p7 = FieldValue(source, itemId, 7, 7);
    const std::uint32_t p8 = FieldValue(source, itemId, 8, 7);

    record[0] = flag ? 1 : 0;
    record[1] = static_cast<std::uint8_t>((p1 << 4) | p2);
    // Parameter 3 lands in bits 4 to 7, parameter 4 in bits 2 and 3, parameter 5 in bits 0 and 1.
    // With 3, 1 and 2 the byte is 0x36. The widths passed to FieldValue keep the fields from
    // running into each other.
    record[2] = static_cast<std::uint8_t>((((q3 << 2) | q4) << 2) | q5);
    record[3] = 0;
    // 18 + 7 + 7 bits fill the 32 exactly. Values 1, 2 and 3 give 16384 + 256 + 3 = 0x4103, stored
    // as 03 41 00 00.
    const std::uint32_t packed = (p6 << 14) | (p7 << 7) | p8;
    for (int i = 0; i < 4; ++i)
        record[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>((packed >> (8 * i)) & 0xff);
    return record;
}

std::array<std::uint8_t, FerrinTemplateImage::kNameSize> FerrinTemplateImage::WriteName(const juce::String& name)
{
    std::array<std::uint8_t, kNameSize> bytes;
    bytes.fill(' ');
    std::size_t i = 0;
    // Steps by character and not by encoded byte, so each character fills one byte: U+0142 becomes
    // 0x42.
    for (auto p = name.getCharPointer(); !p.isEmpty() && i < bytes.size(); ++p, ++i)
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*p) & 0xff);
    return bytes;
}

// An id is the entry number plus a multiple of 256 for the section plus 1024 for each further
// record of the entry. Record 7 of entry 24 in section B is 24 + 256 + 7168 = 7448. The list holds
// 49 + 78 + 40 + 6 = 173 ids, none twice.
std::vector<int> FerrinTemplateImage::GetItemIds()
{
    std::vector<int> ids;
    for (int j = 0; j <= 54; ++j)
        if (!IsBlankSlot(j))
            ids.push_back(j);
    for (int j = 0; j <= 35; ++j)
        for (int k = 0; k < RecordsBCount(j); ++k)
            ids.push_back(j + 256 + 1024 * k);
    for (int j = 0; j <= 7; ++j)
        for (int k = 0; k <= 4; ++k)
            ids.push_back(j + 512 + 1024 * k);
    for (int k = 0; k <= 5; ++k)
        ids.push_back(768 + 1024 * k);
    return ids;
}

// The records take 490 + 696 + 336 + 50 = 1572 bytes and the names 440 + 624 + 320 + 8 = 1392;
// with the 28 header bytes that makes kImageSize, 2992. The constant only sizes the reservation
// here, so a changed loop would not be caught by it.
std::vector<std::uint8_t> FerrinTemplateImage::Build(const FerrinTemplateSource& source)
{
    std::vector<std::uint8_t> body;
    body.reserve(kImageSize - kHeaderSize);

    // Records A.
    for (int j = 0; j <= 54; ++j)
    {
        if (IsBlankSlot(j))
            continue;
        body.push_back(static_cast<std::uint8_t>(j));
        body.push_back(0x01);
        AppendRecord(body, source, j);
    }
    // Records B.
    for (int j = 0; j <= 35; ++j)
    {
        const int count = RecordsBCount(j);
        body.push_back(static_cast<std::uint8_t>(j));
        body.push_back(count == 8 ? 0x18 : 0x11);
        for (int k = 0; k < count; ++k)
            AppendRecord(body, source, j + 256 + 1024 * k);
    }
    // Records C: the fifth record of each entry carries the flag.
    for (int j = 0; j <= 7; ++j)
    {
        body.push_back(static_cast<std::uint8_t>(j));
        body.push_back(0x24);
        for (int k = 0; k <= 4; ++k)
            AppendRecord(body, source, j + 512 + 1024 * k, k == 4);
    }
    // Records D.
    body.push_back(0x09);
    body.push_back(0x36);
    for (int k = 0; k <= 5; ++k)
        AppendRecord(body, source, 768 + 1024 * k);

    // The offsets count from the start of the image, so kHeaderSize is added although the header
    // is written later. They come to 1600, 2040, 2664 and 2984.
    TemplateHeader header;
    const auto blanks = WriteName({});
    // Names 1.
    header.namesOffsets[0] = static_cast<std::uint16_t>(kHeaderSize + body.size());
    for (int j = 0; j <= 54; ++j)
    {
        if (IsBlankSlot(j))
            Append(body, blanks.data(), blanks.size());
        else
            AppendName(body, source, j);
    }
    // Names 2.
    header.namesOffsets[1] = static_cast<std::uint16_t>(kHeaderSize + body.size());
    for (int j = 0; j <= 35; ++j)
        for (int k = 0; k < RecordsBCount(j); ++k)
            AppendName(body, source, j + 256 + 1024 * k);
    // Names 3.
    header.namesOffsets[2] = static_cast<std::uint16_t>(kHeaderSize + body.size());
    for (int j = 0; j <= 7; ++j)
        for (int k = 0; k <= 4; ++k)
            AppendName(body, source, j + 512 + 1024 * k);
    // Names 4.
    header.namesOffsets[3] = static_cast<std::uint16_t>(kHeaderSize + body.size());
    // Section D has six records but a single name, that of its first item.
    AppendName(body, source, 768);

    std::vector<std::uint8_t> image;
    image.reserve(kHeaderSize + body.size());
    // Version, name and offsets take 4 + 16 + 4 * 2 = 28 bytes. This has to stay equal to
    // kHeaderSize, or the offsets would point beside the names.
    AppendLittleEndian(image, header.version, 4);
    for (const char c : header.name)
        image.push_back(static_cast<std::uint8_t>(c));
    for (const std::uint16_t offset : header.namesOffsets)
        AppendLittleEndian(image, offset, 2);
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

std::vector<FerrinSysexMessage> MakeFerrinTemplateFrames(const FerrinIds& ids, const std::vector<std::uint8_t>& image)
{
    std::vector<FerrinSysexMessage> frames;
    if (image.empty())
        return frames;
    const std::size_t chunkSize = FerrinTemplateImage::kChunkSize;
    // Rounded up: 2992 bytes make 187 chunks and, with the start frame, 188 frames. One byte more
    // would add a chunk of length 1.
    const std::size_t chunks = (image.size() + chunkSize - 1) / chunkSize;
    frames.reserve(chunks + 1);

    // Has to come before the first frame is built, since each frame below draws its number from
    // the shared counter. Another rolling frame built meanwhile would leave a gap in this
    // transfer.
    FerrinSysexMessage::ResetSequenceCounter();
    frames.emplace_back(ids, FerrinSysexMessage::kTemplateStart, nullptr, 0, true, -1);
    for (std::size_t c = 0; c < chunks; ++c)
    {
        const std::size_t start = c * chunkSize;
        const bool last = c + 1 == chunks;
        const int length = static_cast<int>(std::min(chunkSize, image.size() - start));
        frames.emplace_back(ids, last ? FerrinSysexMessage::kTemplateLastChunk : FerrinSysexMessage::kTemplateChunk,
                            image.data() + start, length, true, -1);
    }
    return frames;
}

juce::String MakeFerrinAckPattern(const FerrinIds& ids, int sequence)
{
    const std::uint8_t payload = 0x00;
    // Folds the number into 0..127, so 128 becomes 0 and -1 becomes 127. A negative number passed
    // on as it is would make the constructor draw from the rolling counter and shift the numbers
    // of later frames.
    FerrinSysexMessage ack(ids, FerrinSysexMessage::kTemplateAck, &payload, 1, true, ((sequence % 128) + 128) % 128);
    return BytesToHex(ack.GetData(), static_cast<std::size_t>(ack.GetSize()));
}

FerrinAckMatch MatchFerrinAcknowledgement(const FerrinIds& ids, int sequence, const juce::MidiMessage& message)
{
    if (!message.isSysEx())
        return FerrinAckMatch::None;
    const juce::String text =
        BytesToHex(message.getRawData(), static_cast<std::size_t>(std::max(0, message.getRawDataSize())));
    if (MatchSysexPattern(text, MakeFerrinAckPattern(ids, sequence), true))
        return FerrinAckMatch::Own;
    // After frame 127 the next number folds to 0. A reply numbered 6 is NextOwn for frame 5 and
    // Own for frame 6, so the result depends on the frame the caller asks about.
    if (MatchSysexPattern(text, MakeFerrinAckPattern(ids, sequence + 1), true))
        return FerrinAckMatch::NextOwn;
    return FerrinAckMatch::None;
}
} // namespace nrv
