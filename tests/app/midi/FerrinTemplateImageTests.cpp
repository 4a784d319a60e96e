/*
 * Checks the 2992-byte template image, the SysEx frames that carry it and the matching of
 * acknowledgements, with no MIDI port involved. The image tests fill a map-backed source with
 * items and parameter values, let FerrinTemplateImage read it and compare exact bytes: the whole
 * image against a golden file, single records against values worked out by hand. The frame test
 * unpacks the payloads again and expects its input back. Frame numbers come from a process-wide
 * counter, which that test sets beforehand and resets afterwards.
 */
#include "app/midi/FerrinTemplateImage.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using nrv::FerrinAckMatch;
using nrv::FerrinIds;
using nrv::FerrinSysexMessage;
using nrv::FerrinTemplateImage;
using nrv::FerrinTemplateSource;
using Bytes = std::vector<std::uint8_t>;

namespace
{
const FerrinIds kTemplateIds{{0x00, 0x31, 0x7c}, 0x03};

class MapSource : public FerrinTemplateSource
{
public:
    std::optional<Item> FindItem(int itemId) const override
    {
        const auto found = items.find(itemId);
        if (found == items.end())
            return std::nullopt;
        return found->second;
    }

    std::optional<int> GetValue(int itemId, int parameterId) const override
    {
        const auto found = values.find({itemId, parameterId});
        if (found == values.end())
            return std::nullopt;
        return found->second;
    }

    // Parameter ids start at 1, so parameters[0] is stored under id 1. Setting an item again
    // leaves old values beyond a shorter list in place.
    void Set(int itemId, const char* type, const std::vector<int>& parameters, const char* name = "")
    {
        items[itemId] = {name, type};
        for (std::size_t p = 0; p < parameters.size(); ++p)
            values[{itemId, static_cast<int>(p) + 1}] = parameters[p];
    }

    std::map<int, Item> items;
    std::map<std::pair<int, int>, int> values;
};

juce::File GoldenFolder()
{
    return juce::File(NRV_FERRIN_GOLDEN_DIR);
}

// The fixture written next to the golden image: items with name, type and the values of
// parameters 1 to 8 (null for a value the store does not hold).
MapSource LoadFixture()
{
    MapSource source;
    const juce::var fixture = juce::JSON::parse(GoldenFolder().getChildFile("ferrin_template_fixture.json"));
    const juce::Array<juce::var>* items = fixture["items"].getArray();
    // EXPECT rather than ASSERT, since GoogleTest's fatal checks return without a value and this
    // function must return one. The empty source then stops the caller at its size check.
    EXPECT_NE(items, nullptr);
    if (items == nullptr)
        return source;
    for (const juce::var& item : *items)
    {
        const int id = item["id"];
        source.items[id] = {item["name"].toString(), item["type"].toString()};
        const juce::Array<juce::var>* values = item["values"].getArray();
        for (int p = 0; values != nullptr && p < values->size(); ++p)
            if (!(*values)[p].isVoid())
                source.values[{id, p + 1}] = static_cast<int>((*values)[p]);
    }
    return source;
}

// Low byte first: bytes 40 06 give 0x0640, which is 1600. Both at and at + 1 must lie inside the
// image.
int Read16(const Bytes& image, std::size_t at)
{
    return image[at] | (image[at + 1] << 8);
}

Bytes Record(const FerrinTemplateSource& source, int itemId, bool flag = false)
{
    const auto record = FerrinTemplateImage::WriteControlRecord(source, itemId, flag);
    return {record.begin(), record.end()};
}
} // namespace

TEST(FerrinTemplateImage, MatchesTheImageBuiltByHand)
{
    const MapSource source = LoadFixture();
    ASSERT_GT(source.items.size(), 100u);
    juce::MemoryBlock golden;
    ASSERT_TRUE(GoldenFolder().getChildFile("ferrin_template_golden.bin").loadFileAsData(golden));

    nrv::test::CaptureStdout quiet; // missing values and items are logged by the dozen
    const Bytes image = FerrinTemplateImage::Build(source);
    ASSERT_EQ(image.size(), 2992u);
    // The four offsets start the name blocks. With eight bytes a name, the gaps of 440, 624, 320
    // and 8 bytes hold 55, 78, 40 and 1 names, which ends the image at 2992.
    EXPECT_EQ(Read16(image, 20), 1600);
    EXPECT_EQ(Read16(image, 22), 2040);
    EXPECT_EQ(Read16(image, 24), 2664);
    EXPECT_EQ(Read16(image, 26), 2984);
    const auto* expected = static_cast<const std::uint8_t*>(golden.getData());
    ASSERT_EQ(golden.getSize(), image.size());
    for (std::size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(image[i], expected[i]) << "first difference at byte " << i;
}

TEST(FerrinTemplateImage, WithoutAnyItemTheLayoutStaysAndRecordsAreZero)
{
    const MapSource empty;
    nrv::test::CaptureStdout capture;
    const Bytes image = FerrinTemplateImage::Build(empty);
    ASSERT_EQ(image.size(), 2992u);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 20),
              (Bytes{1, 0, 0, 0, ' ', 'N', 'e', 'w', ' ', 'T', 'e', 'm', 'p', 'l', 'a', 't', 'e', ' ', ' ', 0}));
    // Records A: tag j, 01, then a zero record; slot 38 is skipped, so entry 38 is item 44.
    EXPECT_EQ(Bytes(image.begin() + 28, image.begin() + 38), (Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(image[28 + 38 * 10], 44);
    // Records B start at 518; entry 24 is the first with eight records.
    EXPECT_EQ(image[518], 0);
    EXPECT_EQ(image[519], 0x11);
    // The 24 entries before this one take ten bytes each; an entry with eight records takes 2 + 8
    // * 8 = 66.
    EXPECT_EQ(image[518 + 24 * 10], 24);
    EXPECT_EQ(image[518 + 24 * 10 + 1], 0x18);
    // Records C at 1214: a missing item gives no flag either. Records D at 1550.
    EXPECT_EQ(Bytes(image.begin() + 1214, image.begin() + 1216), (Bytes{0, 0x24}));
    EXPECT_EQ(image[1214 + 2 + 4 * 8], 0);
    EXPECT_EQ(Bytes(image.begin() + 1550, image.begin() + 1552), (Bytes{0x09, 0x36}));
    EXPECT_EQ(Bytes(image.begin() + 1600, image.end()), Bytes(1392, ' '));
    EXPECT_NE(capture.Text().find("no item 768"), std::string::npos);
}

TEST(FerrinTemplateImage, ControlRecordFieldsByType)
{
    MapSource source;
    // Read as p1 to p8. Byte 1 is p1 << 4 | p2 = 0x12; the last four bytes are one word, low byte
    // first, with p7 << 7 | p8 = 0x80 | 0x40 = 0xc0.
    const std::vector<int> values{1, 2, 1, 3, 2, 0, 1, 64};
    struct Case
    {
        const char* type;
        std::uint8_t byte2;
    };
    // q3 = p3, q4 = p4, q5 = p5 where the type uses them: ((q3 << 2 | q4) << 2) | q5.
    const std::vector<Case> cases{{"encoder", 0x12}, {"switch", 0x0e}, {"pad", 0x0e}, {"selectSwitch", 0x02},
                                  {"fader", 0x00},   {"Switch", 0x00}, {"", 0x00}};
    for (const Case& c : cases)
    {
        // Only the type changes between rounds. With p3 = 1, p4 = 3 and p5 = 2, an encoder uses p3
        // and p5 (0x10 | 0x02), switch and pad use p4 and p5 (0x0c | 0x02), and selectSwitch p5
        // alone. Type names are case-sensitive, so "Switch" gets 0 in byte 2, though its other
        // fields are still written.
        source.Set(7, c.type, values);
        EXPECT_EQ(Record(source, 7), (Bytes{0x00, 0x12, c.byte2, 0x00, 0xc0, 0x00, 0x00, 0x00})) << c.type;
    }
    EXPECT_EQ(Record(source, 7, true)[0], 1);

    // p6 takes the upper 18 bits of the word.
    source.Set(8, "pad", {0, 0, 0, 0, 0, 0x3ffff, 0x7f, 0x7f});
    EXPECT_EQ(Record(source, 8), (Bytes{0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));
}

TEST(FerrinTemplateImage, ValuesAreKeptToTheirFieldsAndMissingOnesAreZero)
{
    MapSource source;
    nrv::test::CaptureStdout capture;
    // Each value one bit wider than its field, or negative: nothing spills into a neighbour.
    source.Set(1, "encoder", {0x1f, 0x1f, 0x1f, 0, 0x7, 0x7ffff, 0xff, 0xff});
    // p1, p2 and p3 are cut to four bits and p5 to two, so 0x1f gives f, 7 gives 3, and byte 2 is
    // f << 4 | 3 = f3.
    EXPECT_EQ(Record(source, 1), (Bytes{0, 0xff, 0xf3, 0, 0xff, 0xff, 0xff, 0xff}));
    source.Set(2, "switch", {-1, 3, 0, 0x7, 0x6, -1, 0x80, 0x81});
    // A negative value counts as missing, so p1 and p6 become 0. Values that are too wide lose
    // their upper bits: 7 & 3 = 3 and 6 & 3 = 2 give 0x0e, 0x80 gives 0 and 0x81 gives 1.
    EXPECT_EQ(Record(source, 2), (Bytes{0, 0x03, 0x0e, 0, 0x01, 0, 0, 0}));
    EXPECT_NE(capture.Text().find("item 2 parameter 1 has no value"), std::string::npos) << capture.Text();
    EXPECT_NE(capture.Text().find("does not fit"), std::string::npos);

    // No values at all: a zero record (the "every bit set" of the value store's -1 never shows).
    source.items[3] = {"Three", "switch"};
    EXPECT_EQ(Record(source, 3), Bytes(8, 0));
    EXPECT_NE(capture.Text().find("item 3 parameter 8 has no value"), std::string::npos);
    // An unused parameter is not asked for.
    EXPECT_EQ(capture.Text().find("item 3 parameter 3 "), std::string::npos);
    // A missing item: zero record, even where the flag would be.
    EXPECT_EQ(Record(source, 99, true), Bytes(8, 0));
}

TEST(FerrinTemplateImage, Names)
{
    auto name = [](const juce::String& text)
    {
        const auto bytes = FerrinTemplateImage::WriteName(text);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(name("Snare Drums"), "Snare Dr");
    EXPECT_EQ(name("Rim"), "Rim     ");
    EXPECT_EQ(name(""), "        ");
    const auto wide = FerrinTemplateImage::WriteName(juce::String(juce::CharPointer_UTF8("\xce\xa9 \xc3\xa9")));
    // Each character keeps only the low byte of its code point, U+03A9 giving a9 and U+00E9 giving
    // e9, so it takes one place however long its UTF-8 form is.
    EXPECT_EQ(Bytes(wide.begin(), wide.begin() + 4), (Bytes{0xa9, ' ', 0xe9, ' '}));
}

TEST(FerrinTemplateImage, ItemIdsOfTheLayout)
{
    const std::vector<int> ids = FerrinTemplateImage::GetItemIds();
    EXPECT_EQ(ids.size(), 49u + 78u + 40u + 6u);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
    // Steps of 1024 reach further records of the same entry: 280 + 7 * 1024 is the eighth record
    // of entry 280, while 291 has a single one, so 291 + 1024 is absent.
    for (const int id : {0, 37, 44, 54, 256, 291, 280 + 7 * 1024, 519, 512 + 4 * 1024, 768 + 5 * 1024})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    for (const int id : {38, 43, 55, 292, 291 + 1024, 520, 769})
        EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
}

TEST(FerrinTemplateFrames, AnImageIn188Frames)
{
    std::mt19937 random(3);
    Bytes image(2992);
    for (auto& byte : image)
        byte = static_cast<std::uint8_t>(random());
    // A start other than 0 is needed here: the first frame must still carry 0, which shows that
    // making the frames restarts the counter.
    FerrinSysexMessage::sequenceCounter.store(77);

    const std::vector<FerrinSysexMessage> frames = nrv::MakeFerrinTemplateFrames(kTemplateIds, image);
    ASSERT_EQ(frames.size(), 188u);
    EXPECT_EQ(frames[0].GetBytes(), (Bytes{0xf0, 0x00, 0x31, 0x7c, 0x03, 0x01, 0x00, 0x00, 0x07, 0x00, 0xf7}));
    Bytes rebuilt;
    for (std::size_t i = 1; i < frames.size(); ++i)
    {
        const FerrinSysexMessage& frame = frames[i];
        EXPECT_EQ(frame.GetType(), i + 1 == frames.size() ? 0x09 : 0x08) << i;
        // Numbers are seven bits wide: frame 127 is followed by 0, and the last frame, 187,
        // carries 59.
        EXPECT_EQ(frame.GetSequence(), static_cast<int>(i % 128)) << i;
        EXPECT_EQ(frame.GetPayloadLength(), 16) << i;
        // Sixteen raw bytes take 24 on the wire, three groups of eight, since a SysEx data byte
        // has only seven bits; the other 11 bytes are the framing seen in frames[0].
        EXPECT_EQ(frame.GetSize(), 11 + 24);
        std::uint8_t chunk[16];
        ASSERT_EQ(frame.UnpackPayload(chunk, sizeof chunk, 16, 9, 24), 0) << i;
        rebuilt.insert(rebuilt.end(), chunk, chunk + 16);
    }
    EXPECT_EQ(rebuilt, image);
    EXPECT_EQ(FerrinSysexMessage::sequenceCounter.load(), 188 % 128);

    // A short last run goes in a short last frame; nothing to send gives no frames.
    const std::vector<FerrinSysexMessage> odd = nrv::MakeFerrinTemplateFrames(kTemplateIds, Bytes(17, 0x05));
    ASSERT_EQ(odd.size(), 3u);
    EXPECT_EQ(odd[1].GetType(), 0x08);
    EXPECT_EQ(odd[2].GetType(), 0x09);
    EXPECT_EQ(odd[2].GetPayloadLength(), 1);
    EXPECT_TRUE(nrv::MakeFerrinTemplateFrames(kTemplateIds, {}).empty());
    FerrinSysexMessage::ResetSequenceCounter();
}

TEST(FerrinAcknowledgement, PatternComesFromTheIds)
{
    // The sequence number is byte 6 and the payload length byte 7; the type 0a is byte 8, and
    // everything from there to f7 is zero.
    EXPECT_EQ(nrv::MakeFerrinAckPattern(kTemplateIds, 0), "f000317c030100010a000000000000000000f7");
    EXPECT_EQ(nrv::MakeFerrinAckPattern(kTemplateIds, 0x2a), "f000317c03012a010a000000000000000000f7");
    EXPECT_EQ(nrv::MakeFerrinAckPattern(FerrinIds{{0x00, 0x21, 0x37}, 0x45}, 1),
              "f0002137450101010a000000000000000000f7");
}

TEST(FerrinAcknowledgement, OwnNumberOrTheNextOne)
{
    auto ack = [](const FerrinIds& ids, int sequence, std::uint8_t status)
    { return FerrinSysexMessage(ids, 0x0a, &status, 1, true, sequence).ToMidiMessage(); };
    struct Case
    {
        juce::MidiMessage message;
        int frame;
        FerrinAckMatch expected;
    };
    // Frame 5 is matched by number 5 or 6; numbers wrap, so after 127 the next is 0. Two ahead,
    // one behind, status 1, another product id, another type or a message that is not SysEx give
    // None.
    const std::vector<Case> cases{
        {ack(kTemplateIds, 5, 0), 5, FerrinAckMatch::Own},
        {ack(kTemplateIds, 6, 0), 5, FerrinAckMatch::NextOwn},
        {ack(kTemplateIds, 0, 0), 127, FerrinAckMatch::NextOwn},
        {ack(kTemplateIds, 7, 0), 5, FerrinAckMatch::None},
        {ack(kTemplateIds, 4, 0), 5, FerrinAckMatch::None},
        {ack(kTemplateIds, 5, 1), 5, FerrinAckMatch::None},
        {ack(FerrinIds{{0x00, 0x31, 0x7c}, 0x04}, 5, 0), 5, FerrinAckMatch::None},
        {FerrinSysexMessage(kTemplateIds, 0x04, nullptr, 0, true, 5).ToMidiMessage(), 5, FerrinAckMatch::None},
        {juce::MidiMessage::controllerEvent(1, 7, 0), 5, FerrinAckMatch::None},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(nrv::MatchFerrinAcknowledgement(kTemplateIds, cases[i].frame, cases[i].message), cases[i].expected)
            << "case " << i;

    // A wrong checksum byte is not an acknowledgement.
    Bytes bad = FerrinSysexMessage(kTemplateIds, 0x0a, Bytes{0}.data(), 1, true, 5).GetBytes();
    // Apart from this byte the message equals the first case, so nothing else can cause the None.
    bad[9] = 0x01;
    EXPECT_EQ(nrv::MatchFerrinAcknowledgement(kTemplateIds, 5, juce::MidiMessage(bad.data(), static_cast<int>(bad.size()))),
              FerrinAckMatch::None);
}
