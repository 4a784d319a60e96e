/*
 * Checks how one preset record is written to a file and read back: the exact text, the round trip,
 * the refusal of damaged input and what a failed save leaves behind. The helpers put raw bytes on
 * disk and fetch them again, so the file's text is tested apart from the code that parses it.
 * PadOne() and kPadOneText are the same record in memory and on disk. Reads go into a Sentinel()
 * where a test must see whether fields were replaced or kept.
 */
#include "app/librarian/record/PresetFile.h"

#include "platform/AtomicFile.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <gtest/gtest.h>

#include <fstream>

namespace
{
using nrv::test::CapturedLogLines;
using nrv::test::DataRoot;
using Velmora::TorvikRodaru::Preset;
using Velmora::TorvikRodaru::ReadPreset;
using Velmora::TorvikRodaru::SavePreset;

std::shared_ptr<const Preset::Data> Bytes(std::initializer_list<std::uint8_t> bytes)
{
    return std::make_shared<const Preset::Data>(bytes);
}

// dataSize and data are separate stored fields that have to agree, so they are set together. The
// size is taken first, because data is null once it has been moved from.
Preset WithData(Preset preset, std::shared_ptr<const Preset::Data> data)
{
    preset.dataSize = static_cast<std::int32_t>(data->size());
    preset.data = std::move(data);
    return preset;
}

// The record the files of these tests are compared with.
Preset PadOne()
{
    Preset preset;
    preset.name = "Pad 1";
    preset.type = 7;
    preset.characteristics.set(2).set(16);
    preset.favourite = true;
    preset.empty = false;
    preset.deviceValue = 16;
    return WithData(preset, Bytes({0x01, 0x7F, 0x80}));
}

// After the archive header, 0 1 is the class header with record version 1, 5 the byte count of the
// name and 7 the type. Then 0 0 heads the bitset, written as 18 characters with bit 17 first, so
// bits 16 and 2 are the second and the sixteenth character. 1 0 0 are favourite, empty and
// highlighted, 16 is deviceValue and 3 the data size. The data bytes are written as signed
// numbers: 0x80 becomes -128.
const std::string kPadOneText =
    "22 serialization::archive 10 0 1 5 Pad 1 7 0 0 18 010000000000000100 1 0 0 16 3 1 127 -128\n";

// Every stored field, with the data compared by content.
void ExpectSameRecord(const Preset& actual, const Preset& expected)
{
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.type, expected.type);
    EXPECT_EQ(actual.characteristics, expected.characteristics);
    EXPECT_EQ(actual.favourite, expected.favourite);
    EXPECT_EQ(actual.empty, expected.empty);
    EXPECT_EQ(actual.highlighted, expected.highlighted);
    EXPECT_EQ(actual.deviceValue, expected.deviceValue);
    EXPECT_EQ(actual.dataSize, expected.dataSize);
    // ASSERT returns from this helper when just one side has data, so the comparison below never
    // dereferences a null pointer. path is not compared, because the file does not hold it.
    ASSERT_EQ(actual.data == nullptr, expected.data == nullptr);
    if (actual.data != nullptr)
    {
        EXPECT_EQ(*actual.data, *expected.data);
    }
}

std::filesystem::path FileInRoot(const std::string& name)
{
    return std::filesystem::path(DataRoot().getFullPathName().toStdString()) / name;
}

void Write(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::string Read(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A record to read into: whatever a failed read leaves must still be this.
Preset Sentinel()
{
    Preset preset;
    preset.name = "Kept";
    preset.path = "/kept/Kept.ovp";
    preset.type = 3;
    preset.characteristics.set(5);
    preset.highlighted = true;
    return WithData(preset, Bytes({9, 8, 7, 6}));
}

struct FaultGuard
{
    // The destructor clears the fault at the end of the scope, also when an assertion leaves the
    // test early, so that it cannot reach the saves of a later case or test.
    explicit FaultGuard(nrv::platform::AtomicWriteFault fault) { nrv::platform::SetAtomicWriteFaultForTesting(fault); }
    ~FaultGuard() { nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None); }
};
} // namespace

TEST(PresetFile, WritesTheVersion10ArchiveAndReadsEitherHeaderVersion)
{
    const auto path = FileInRoot("Pad 1.ovp");
    ASSERT_TRUE(SavePreset(path, PadOne()));
    EXPECT_EQ(Read(path), kPadOneText);

    // Every byte value is written as Boost's own text archive writes it.
    Preset allBytes = PadOne();
    auto bytes = std::make_shared<Preset::Data>();
    for (int value = 0; value < 256; ++value)
        bytes->push_back(static_cast<std::uint8_t>(value));
    allBytes = WithData(allBytes, std::move(bytes));
    std::ostringstream boostText;
    {
        // no_header leaves out the signature and the archive version, which the expectation below
        // puts in front with the fixed number 10. The inner scope matters: the archive's
        // destructor writes the final newline, so the text is complete only after it.
        boost::archive::text_oarchive archive(boostText, boost::archive::no_header);
        archive << allBytes;
    }
    ASSERT_TRUE(SavePreset(path, allBytes));
    EXPECT_EQ(Read(path), "22 serialization::archive 10 " + boostText.str());

    // Files from other installations say 10; this Boost on its own would write 18.
    for (const std::string header : {"10", "18"})
    {
        SCOPED_TRACE(header);
        std::string text = kPadOneText;
        // The first " 10 " in the text is the archive version after the signature. The four
        // replaced characters include both blanks, which are put back around the new number.
        text.replace(text.find(" 10 "), 4, " " + header + " ");
        Write(path, text);
        Preset preset;
        preset.path = "/tree/slot.ovp";
        ASSERT_TRUE(ReadPreset(path, preset));
        ExpectSameRecord(preset, PadOne());
        EXPECT_EQ(preset.path, "/tree/slot.ovp");
    }
}

TEST(PresetFile, RoundTripsEveryField)
{
    Preset highlighted;
    // This name has 15 bytes, with blanks at both ends, a tab, a newline and a two-byte character.
    // The count in front of it tells the reader where it ends, so the outer blanks are kept and
    // not taken for separators.
    highlighted.name = "  Warm\tPad \n\xC3\xA9 ";
    highlighted.highlighted = true;
    highlighted.deviceValue = -5;
    highlighted.type = 11;
    Preset longName;
    longName.name = "A name of thirty characters ok";
    Preset acid;
    acid.name = "Acid";
    acid.characteristics.set(0);
    Preset soundtrack;
    soundtrack.name = "Soundtrack";
    soundtrack.characteristics.set(17);
    Preset bytes = WithData(Preset(), Bytes({0x01, 0x7F, 0x80, 0xFF}));
    bytes.empty = false;

    const struct
    {
        const char* what;
        Preset preset;
        std::string inFile;
    } cases[] = {
        {"default", Preset(), " 0 1 0  0 0 0 18 000000000000000000 0 1 0 0 0\n"},
        {"blanks and any bytes in the name", highlighted, " 15   Warm\tPad \n\xC3\xA9  11 "},
        {"long name", longName, " 30 A name of thirty characters ok 0 "},
        {"signed bytes", bytes, " 4 1 127 -128 -1\n"},
        {"bit 0", acid, " 18 000000000000000001 "},
        {"bit 17", soundtrack, " 18 100000000000000000 "},
    };
    ASSERT_EQ(longName.name.size(), 30u);
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        const auto path = FileInRoot("preset.ovp");
        ASSERT_TRUE(SavePreset(path, test.preset));
        EXPECT_NE(Read(path).find(test.inFile), std::string::npos) << Read(path);
        // The target starts with other values and four data bytes, so a stored field that the
        // reader skipped would show. For the default record the old data has to give way to a null
        // pointer.
        Preset read = Sentinel();
        ASSERT_TRUE(ReadPreset(path, read));
        ExpectSameRecord(read, test.preset);
        EXPECT_EQ(read.path, Sentinel().path);
    }
}

TEST(PresetFile, LoadingIntoACopyLeavesTheSharedDataAlone)
{
    const auto path = FileInRoot("small.ovp");
    ASSERT_TRUE(SavePreset(path, WithData(Preset(), Bytes({0x11, 0x22}))));

    const Preset original = WithData(Preset(), Bytes({1, 2, 3, 4}));
    Preset copy = original;
    // Both records point to the same block here. Loading must give the copy a block of its own,
    // since writing into the shared one would change the original as well.
    ASSERT_EQ(copy.data, original.data);
    {
        std::ifstream stream(path, std::ios::binary);
        boost::archive::text_iarchive archive(stream);
        archive >> copy;
    }
    EXPECT_EQ(*original.data, (Preset::Data{1, 2, 3, 4}));
    EXPECT_EQ(*copy.data, (Preset::Data{0x11, 0x22}));
}

TEST(PresetFile, RefusesDamagedFilesWithoutChangingTheRecord)
{
    const std::string head = "22 serialization::archive 10 0 1 5 Pad 1 7 0 0 18 010000000000000100 1 0 0 16 ";
    // Two sizes lie on either side of the limit: kMaxDataSize passes the range check and fails
    // when the three numbers after it run out, which the stream error shows, while one more is
    // refused for its value. Counts of 2000000000000 must end as a failed read and not as an
    // exception that leaves ReadPreset.
    const struct
    {
        const char* what;
        std::string text;
        std::string reason = {}; // in the log line, when the file is readable but refused
    } cases[] = {
        {"empty file", ""},
        {"foreign text", "<?xml version=\"1.0\"?><preset/>"},
        {"cut in the data", head + "3 1 127"},
        {"cut in the name", "22 serialization::archive 10 0 1 12 Pad"},
        {"newer archive", "22 serialization::archive 19 0 1 0  0 0 0 18 000000000000000000 0 1 0 0 0\n"},
        {"newer record", "22 serialization::archive 10 0 2 0  0 0 0 18 000000000000000000 0 1 0 0 0\n",
         "class version 2 is newer"},
        {"negative data size", head + "-1 1\n", "data size out of range: -1 "},
        {"data size at the limit, data cut", head + std::to_string(Preset::kMaxDataSize) + " 1 2 3\n",
         "input stream error"},
        {"data size above the limit", head + std::to_string(Preset::kMaxDataSize + 1) + " 1 2 3\n",
         "data size out of range: " + std::to_string(Preset::kMaxDataSize + 1) + " "},
        {"the former limit", head + "16777216 1 2 3\n", "data size out of range: 16777216 "},
        {"data size beyond 32 bits", head + "99999999999 1\n"},
        {"name count beyond memory", "22 serialization::archive 10 0 1 2000000000000 Pad 1 7\n"},
        {"characteristics count beyond memory", "22 serialization::archive 10 0 1 0  0 0 0 2000000000000 01\n"},
        {"characteristics not binary", "22 serialization::archive 10 0 1 0  0 0 0 18 0100000000000001x0 0 1 0 0 0\n"},
        {"flag not a bool", "22 serialization::archive 10 0 1 0  0 0 0 18 000000000000000000 2 1 0 0 0\n"},
        {"data not a number", head + "2 1 x\n"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        CapturedLogLines log("preset error\n");
        const auto path = FileInRoot("damaged.ovp");
        Write(path, test.text);
        Preset preset = Sentinel();
        const auto data = preset.data;
        // Starts as true, so that a throw, which leaves it unassigned, also fails the next check.
        bool read = true;
        EXPECT_NO_THROW(read = ReadPreset(path, preset));
        EXPECT_FALSE(read);
        ExpectSameRecord(preset, Sentinel());
        EXPECT_EQ(preset.data, data);
        EXPECT_EQ(preset.path, Sentinel().path);
        EXPECT_EQ(log.Count("could not read preset : " + path.string() + " ("), 1);
        EXPECT_EQ(log.Count(test.reason), 1);
    }
}

TEST(PresetFile, MissingFileIsFalseWithoutALogLine)
{
    CapturedLogLines log("preset debug\n");
    Preset preset = Sentinel();
    EXPECT_FALSE(ReadPreset(FileInRoot("none.ovp"), preset));
    ExpectSameRecord(preset, Sentinel());
    EXPECT_EQ(log.Count("preset"), 0);
}

TEST(PresetFile, FailedSaveKeepsThePreviousFile)
{
    using nrv::platform::AtomicWriteFault;
    // dataSize promises three bytes while data is null; such a record must be refused and not
    // written.
    Preset withoutItsData;
    withoutItsData.dataSize = 3;
    Preset negative;
    negative.dataSize = -1;
    const struct
    {
        const char* what;
        AtomicWriteFault fault;
        Preset preset;
    } cases[] = {
        {"write fails", AtomicWriteFault::Write, Preset()},
        {"rename fails", AtomicWriteFault::Rename, Preset()},
        {"size without data", AtomicWriteFault::None, withoutItsData},
        {"negative size", AtomicWriteFault::None, negative},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        // Each case has a folder of its own, so the entry count below covers just this case.
        const auto folder = FileInRoot(std::string("save ") + test.what);
        std::filesystem::create_directories(folder);
        const auto path = folder / "Pad 1.ovp";
        // Saved before the fault is set, because the fault would hit this write too.
        ASSERT_TRUE(SavePreset(path, PadOne()));

        CapturedLogLines log("preset error\n");
        FaultGuard fault(test.fault);
        EXPECT_FALSE(SavePreset(path, test.preset));
        EXPECT_EQ(Read(path), kPadOneText);
        // One entry means that no temporary file was left beside the previous one.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
        EXPECT_EQ(log.Count("could not save preset : " + path.string()), 1);
    }

    CapturedLogLines log("preset error\n");
    // This folder is not created beforehand: saving does not make the missing parent but fails
    // with one log line.
    const auto inMissingFolder = FileInRoot("missing") / "Pad 1.ovp";
    EXPECT_FALSE(SavePreset(inMissingFolder, PadOne()));
    EXPECT_EQ(log.Count("could not save preset : " + inMissingFolder.string()), 1);
}
