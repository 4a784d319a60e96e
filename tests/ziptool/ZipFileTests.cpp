/*
 * Tests ZipFile by writing containers to memory, reading them back and comparing the bytes, the
 * contents and the directory. A golden archive fixes the exact output, and patched or shortened
 * copies of it check how reading fails. Read turns a CException into text, so a case can compare
 * the message, with an empty string for success. Some tests also run the zip and unzip commands,
 * which must be installed.
 */
#include "ziptool/ZipFile.h"

#include "app/core/Exception.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

using testing::StartsWith;
using Velmora::zip::ZipFile;

namespace
{
// 14:07:09 on 5 March 2016.
bool FixedClock(std::tm& local)
{
    // The tm fields count years from 1900 and months from 0, so March 2016 is year 116 and month
    // 2.
    local = std::tm{};
    local.tm_year = 2016 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 14;
    local.tm_min = 7;
    local.tm_sec = 9;
    return true;
}

// Fixes the clock for one test and puts the default source back at its end, also when an ASSERT
// leaves the test early.
struct ClockScope
{
    ClockScope() { ZipFile::SetLocalTimeSource(&FixedClock); }
    ~ClockScope() { ZipFile::SetLocalTimeSource(nullptr); }
};

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Loaded before any test runs. A file that cannot be opened gives an empty string here, which
// shows up as a mismatch in the golden comparison.
const std::string kGolden = ReadFile(std::string(NRV_ZIP_FIXTURES_DIR) + "/golden.zip");

bool Add(ZipFile& zip, const std::string& name, const std::string& content)
{
    std::istringstream stream(content);
    return zip.AddFile(name, stream);
}

std::string Write(const ZipFile& zip)
{
    std::ostringstream out(std::ios::binary);
    zip.WriteToStream(out);
    return out.str();
}

// Reads bytes into a fresh container; the exception text (up to its location) when it fails.
std::string Read(const std::string& bytes, ZipFile& zip)
{
    std::istringstream in(bytes, std::ios::binary);
    try
    {
        zip.ReadFromStream(in);
        return "";
    }
    catch (const Velmora::CException& error)
    {
        const std::string what = error.what();
        // Cuts at the last parenthesis, so parentheses inside the message survive; without one,
        // npos keeps the whole text. Exceptions of other types are not caught and fail the test.
        return what.substr(0, what.rfind('('));
    }
}

// Takes the bytes by value, so the shared golden archive stays unchanged from case to case.
std::string WithBytes(std::string bytes, std::size_t at, std::initializer_list<unsigned char> patch)
{
    for (const unsigned char b : patch)
        bytes[at++] = static_cast<char>(b);
    return bytes;
}

bool UnzipAccepts(const std::string& bytes)
{
    const juce::File file = nrv::test::DataRoot().getChildFile("check.zip");
    file.replaceWithData(bytes.data(), bytes.size());
    const std::string command = "unzip -tq '" + file.getFullPathName().toStdString() + "' > /dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}
} // namespace

TEST(ZipFile, TheEmptyContainer)
{
    nrv::test::CapturedLogLines log("common warning\n");
    const std::string empty = Write(ZipFile());
    // An empty container is only the end record: 4 signature bytes and 18 zero bytes, 22 in all.
    EXPECT_EQ(empty, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    for (const std::string& bytes : {empty, std::string()})
    {
        ZipFile zip;
        EXPECT_EQ(Read(bytes, zip), "");
        EXPECT_TRUE(zip.GetData().empty());
        EXPECT_TRUE(zip.GetDirectory().empty());
    }
    // One warning for the bare end record and one for the input with no bytes at all.
    EXPECT_EQ(log.Count("there is no data in this zip, or it is corrupted"), 2);
}

TEST(ZipFile, WritesTheGoldenBytes)
{
    ClockScope clock;
    ZipFile zip;
    ASSERT_TRUE(Add(zip, "b.txt", "123456789"));
    ASSERT_TRUE(Add(zip, "a.txt", "hello zip"));
    const std::string written = Write(zip);
    EXPECT_EQ(written, kGolden);
    EXPECT_TRUE(UnzipAccepts(written));

    const auto& directory = zip.GetDirectory();
    // The well-known CRC-32 check value for the text "123456789".
    EXPECT_EQ(directory[0].crc32, 0xCBF43926u);
    // Time packs hours, minutes and two-second steps: 14 * 2048 + 7 * 32 + 9 / 2 = 28900, which is
    // 0x70E4, so the odd second is lost.
    EXPECT_EQ(directory[0].modificationTime, 0x70E4);
    // Date packs years since 1980, month and day: 36 * 512 + 3 * 32 + 5 = 18533, which is 0x4865.
    EXPECT_EQ(directory[0].modificationDate, 0x4865);
    EXPECT_EQ(directory[0].localHeaderOffset, 0u);
    // The second local header follows the first one's 30 fixed bytes, 5 name bytes and 9 content
    // bytes, at offset 44.
    EXPECT_EQ(directory[1].localHeaderOffset, 30u + 5 + 9);
    // The directory keeps the order of adding, while the data is ordered by name, so "a.txt" comes
    // first here although it was added second.
    EXPECT_EQ(zip.GetData().begin()->first, "a.txt");
}

TEST(ZipFile, AddsANameOnceAndReadsBackWhatItWrote)
{
    nrv::test::CapturedLogLines log("common warning\n");
    ZipFile zip;
    EXPECT_TRUE(Add(zip, "preset", "first"));
    EXPECT_FALSE(Add(zip, "preset", "second"));
    EXPECT_EQ(log.Count("This file preset is already in the ZipFile"), 1);
    // The explicit length of 7 keeps the zero byte in the name, which a plain C string would end
    // at.
    EXPECT_TRUE(Add(zip, std::string("bytes\0\xff", 7), std::string(3000, '\x7f')));
    EXPECT_TRUE(Add(zip, "empty", ""));

    ZipFile back;
    EXPECT_EQ(Read(Write(zip), back), "");
    EXPECT_EQ(back.GetData(), zip.GetData());
    EXPECT_EQ(back.GetDirectory(), zip.GetDirectory());
    EXPECT_EQ(back.GetData().at("preset"), "first");

    // A zip header holds the name's length in 16 bits, at most 65535, so this name is one byte too
    // long.
    EXPECT_FALSE(Add(zip, std::string(65536, 'n'), "x"));
    EXPECT_EQ(log.Count(" does not fit in the ZipFile"), 1);
}

namespace
{
// A stream whose end lies at `length` but whose reading stops after `readable` bytes, or fails
// there, as a file cut short or unreadable between the seek and the read.
class ShortBuffer final : public std::streambuf
{
public:
    ShortBuffer(std::size_t length, std::size_t readable, bool failing)
        : mLength(length)
        , mData(readable, 'r')
        , mFailing(failing)
    {
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode) override
    {
        off_type at = offset;
        if (way == std::ios_base::end)
            at += static_cast<off_type>(mLength);
        else if (way == std::ios_base::cur)
            at += mPosition;
        mPosition = at;
        // The position reported may lie past the data, but the readable area ends with it. With
        // length 100 and 40 readable bytes, a seek to the end gives 100, and reading from the
        // start yields 40 bytes before underflow is called.
        setg(mData.data(), mData.data() + std::min<off_type>(at, static_cast<off_type>(mData.size())),
             mData.data() + mData.size());
        return pos_type(at);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }
    int_type underflow() override
    {
        // std::istream catches an exception from its buffer and sets badbit, so unless its
        // exception mask asks for more, the reader sees a failed stream and not the exception.
        if (mFailing)
            throw std::runtime_error("read error");
        return traits_type::eof();
    }

private:
    std::size_t mLength;
    off_type mPosition = 0;
    std::string mData;
    bool mFailing;
};
} // namespace

// Content that does not come back whole is refused before anything changes.
TEST(ZipFile, ContentThatDoesNotReadWholeIsRefused)
{
    nrv::test::CapturedLogLines log("common warning\n");
    for (const bool failing : {false, true})
    {
        SCOPED_TRACE(failing ? "a failing read" : "a short read");
        ZipFile zip;
        ShortBuffer buffer(100, 40, failing);
        std::istream stream(&buffer);
        EXPECT_FALSE(zip.AddFile("cut", stream));
        EXPECT_TRUE(zip.GetData().empty());
        EXPECT_TRUE(zip.GetDirectory().empty());
        // The name is still free for a whole content.
        EXPECT_TRUE(Add(zip, "cut", "whole"));
    }
    EXPECT_EQ(log.Count("This file cut could not be read whole"), 2);
}

TEST(ZipFile, ReadsOtherToolsArchives)
{
    const juce::File folder = nrv::test::DataRoot().getChildFile("zip");
    folder.createDirectory();
    folder.getChildFile("stored.txt").replaceWithText("stored content");
    // 200 copies of 12 characters, 2400 bytes, are repetitive enough that deflate is sure to
    // shrink them.
    folder.getChildFile("deflated.txt").replaceWithText(juce::String::repeatedString("compress me ", 200));
    const std::string base = folder.getFullPathName().toStdString();
    ASSERT_EQ(
        std::system(
            ("cd '" + base + "' && zip -q -0 stored.zip stored.txt && zip -q -9 deflated.zip deflated.txt").c_str()),
        0);

    ZipFile stored;
    EXPECT_EQ(Read(ReadFile(base + "/stored.zip"), stored), "");
    EXPECT_EQ(stored.GetData().at("stored.txt"), "stored content");
    // zip writes extra fields into its local headers: stepped over.
    EXPECT_FALSE(stored.GetDirectory()[0].extraField.empty());

    ZipFile deflated;
    EXPECT_EQ(Read(ReadFile(base + "/deflated.zip"), deflated), "");
    const ZipFile::DirectoryEntry& entry = deflated.GetDirectory()[0];
    EXPECT_EQ(entry.compressionMethod, 8);
    // The container holds the deflated bytes as they are: the size matches the compressed one, so
    // reading does not inflate them.
    EXPECT_EQ(deflated.GetData().at("deflated.txt").size(), entry.compressedSize);
    EXPECT_LT(entry.compressedSize, entry.uncompressedSize);
}

TEST(ZipFile, HostileArchivesEndInCleanErrors)
{
    // The golden archive: locals at 0 and 44, central headers at 88 and 139, end record at 190.
    const std::size_t end = 190;
    // Each case damages one field and names the expected message. Signatures are printed as
    // little-endian numbers: 'P', 'K', 5, 7 reads as 0x07054B50, or 117787472. A count of three
    // entries makes the reader take the end record for a third central header, hence 101010256. A
    // second local offset of 1 instead of 44 starts reading at the 'K' of the first signature,
    // hence 262987.
    const struct
    {
        std::string bytes;
        std::string failure;
    } cases[] = {
        {WithBytes(kGolden, end + 4, {1}),
         "We dont support more than one disk, this disk id is 1the central dir records start on disk 0"},
        {WithBytes(kGolden, end + 8, {1}), "We dont support more than one disk, this disk id is "},
        {WithBytes(kGolden, end, {'P', 'K', 5, 7}),
         "incorrect file format, signature of end dir central in zip file is 117787472"},
        {WithBytes(kGolden, end + 8, {3, 0, 3, 0}),
         "incorrect file format, signature of dir central in zip file is 101010256"},
        {WithBytes(kGolden, 139 + 42, {1}), "incorrect file format, signature of local header in zip file is 262987"},
        {WithBytes(kGolden, 44 + 14, {0}), "incorrect local header always local[directory]\n" + std::string(284, ' ') +
                                               "crc32, compressedsize, uncompressed, compressmethod, filename "
                                               "\n2895475456[2895475595]\n9[9]\n9[9]\n0[0]\n"
                                               "a.txt[a.txt]\n"},
        {WithBytes(kGolden, 30 + 5, {'0'}), "incorrect file format, crc32 of b.txt does not match"},
        {WithBytes(kGolden, 18, {0xff, 0xff, 0xff, 0x7f}), "Truncated zip data at offset 30"},
        {WithBytes(kGolden, 88 + 28, {0xff, 0xff}), "Truncated zip data at offset 122"},
    };
    for (const auto& c : cases)
    {
        nrv::test::CapturedLogLines log("common error\n");
        ZipFile zip;
        EXPECT_EQ(Read(c.bytes, zip), c.failure);
        // Only the first line of a failure is looked for in the log, since one message spans
        // several lines.
        EXPECT_EQ(log.Count(c.failure.substr(0, c.failure.find('\n'))), 1) << c.failure;
    }

    // Cut at every byte: each ends, and a cut inside the archive is an error.
    for (std::size_t length = 4; length < kGolden.size(); ++length)
    {
        ZipFile zip;
        EXPECT_NE(Read(kGolden.substr(0, length), zip), "") << length;
    }
}

TEST(ZipFile, ANameListedTwiceKeepsTheFirstContent)
{
    ClockScope clock;
    ZipFile zip;
    ASSERT_TRUE(Add(zip, "same", "first"));
    ASSERT_TRUE(Add(zip, "sam2", "other"));
    // Rename the second entry in both headers: the directory now lists "same" twice.
    std::string bytes = Write(zip);
    // The first local entry takes 30 header bytes, 4 name bytes and 5 content bytes, so the second
    // starts at 39. Its fourth name letter is at 39 + 30 + 3 = 72, where '2' becomes 'e'.
    const std::size_t secondLocal = 30 + 4 + 5;
    bytes[secondLocal + 30 + 3] = 'e';
    // Counted from the end: 22 bytes of end record, then the last central header of 46 bytes with
    // its 4-byte name. Both headers must change alike, because the reader compares their names.
    const std::size_t secondCentral = bytes.size() - 22 - (46 + 4);
    bytes[secondCentral + 46 + 3] = 'e';
    ZipFile back;
    EXPECT_EQ(Read(bytes, back), "");
    EXPECT_EQ(back.GetData().size(), 1u);
    EXPECT_EQ(back.GetData().at("same"), "first");
    // Both records stay in the directory although only one content is kept, so the two sizes may
    // differ after reading.
    EXPECT_EQ(back.GetDirectory().size(), 2u);
}
