// Firmware files: the scrambling, the key check and the round trip through store and load.
#include "tests/app/synth/FirmwareTestFiles.h"
#include "tests/support/TestEnvironment.h"

#include "platform/AtomicFile.h"
#include "platform/ScriptedModal.h"

#include <gtest/gtest.h>

using namespace Velmora::TorvikRodaru;
using nrv::test::CountingImage;
using nrv::test::DataRoot;
using nrv::test::WriteOvfFile;

namespace
{
// Copies the loaded image out by its pointer and length, so that a test can compare whole vectors.
// A size of zero gives an empty vector.
std::vector<std::uint8_t> Loaded(FirmwareDataFile& file)
{
    return {file.GetData(), file.GetData() + file.GetSize()};
}
} // namespace

// Zero bytes come out of the scrambler as the key bytes themselves, so the output shows which key
// position each byte met. Ten bytes with a seven-byte key use positions 4, 5, 6, then 0 to 6,
// which reads "EFG" followed by "ABCDEFG".
TEST(FirmwareScrambler, StartsAtKeyByteFourWrapsAndUndoesItself)
{
    const std::string key = "ABCDEFG";
    std::vector<std::uint8_t> bytes(10, 0);
    FirmwareScrambler scrambler;
    scrambler.SetKey(key.data(), static_cast<int>(key.size()));
    scrambler.Scramble(bytes.data(), bytes.size());
    const std::string expected = "EFGABCDEFG";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    // Reset goes back to position 4, not to 0. Without it the skip would count from wherever the
    // ten bytes above had left the position.
    scrambler.Reset();
    scrambler.Skip(3); // position 7 wraps to 0
    std::uint8_t one = 0;
    scrambler.Unscramble(&one, 1);
    EXPECT_EQ(one, 'A');

    // The same key positions must meet the same bytes again for the scrambling to cancel out, so
    // the position is put back first.
    scrambler.Reset();
    scrambler.Unscramble(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(10, 0));
}

// Each case is stored by one object and read by another, so only the file carries the image
// between them. The cases cover two key lengths and an image of no bytes.
TEST(FirmwareDataFile, StoredImageLoadsBackPerKeyAndWrongKeyIsRefused)
{
    // Stands in for the message boxes and records them. It is declared before the ScopedModal that
    // refers to it, and so outlives it.
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    const std::string quandorKey = "QuandorKeyText-0123456789X"; // 26 characters
    struct Case
    {
        std::string key;
        std::size_t size;
    };
    const Case cases[] = {{nrv::test::kTestKeyText, 1000}, {quandorKey, 29}, {nrv::test::kTestKeyText, 0}};
    int n = 0;
    for (const Case& c : cases)
    {
        // The counter gives each case a folder of its own. The first one, sub0, is opened again
        // below with a wrong key, so the 1000-byte case has to stay first.
        const juce::File file = DataRoot().getChildFile("fw/sub" + juce::String(n++) + "/image.ovf");
        const std::vector<std::uint8_t> image = CountingImage(c.size);
        // The helper only writes into a memory stream and calls no save. The file is on disk once
        // the helper's FirmwareDataFile has been destroyed, which has happened by the time the
        // call returns.
        WriteOvfFile(file, image, c.key);
        ASSERT_TRUE(file.existsAsFile());
        // A stored file is the key, one more byte and the image: 24 + 1 + 1000 = 1025, 26 + 1 + 29
        // = 56, and 24 + 1 + 0 = 25 bytes.
        EXPECT_EQ(file.getSize(), static_cast<juce::int64>(c.key.size() + 1 + c.size));
        FirmwareDataFile reader(file, c.key);
        // This holds for the case of size 0 too: a file with its key and no firmware loads as an
        // empty image, unlike a refused file, which has no image.
        ASSERT_TRUE(reader.HasImage());
        EXPECT_EQ(Loaded(reader), image);
    }
    EXPECT_TRUE(modal.Records().empty());

    // One wrong key byte: the check fails with its box and leaves no image.
    std::string wrong = nrv::test::kTestKeyText;
    // Turns the 't' at index 10 into 'u'. The key keeps its length, so only a comparison of the
    // contents can refuse the file.
    wrong[10] ^= 0x01;
    FirmwareDataFile reader(DataRoot().getChildFile("fw/sub0/image.ovf"), wrong);
    EXPECT_FALSE(reader.HasImage());
    EXPECT_EQ(reader.GetInputStream(), nullptr);
    // The loop above left no records, so this one box comes from the refused load. Asking for the
    // stream of a refused file adds no second box.
    ASSERT_EQ(modal.Records().size(), 1u);
    for (const auto& record : modal.Records())
    {
        EXPECT_EQ(record.title, "Checking error");
        EXPECT_EQ(record.text, "This file is not a crypted firmware file.");
    }
}

// The check made when a file is chosen, before anything is sent: quiet, and saying what is wrong.
TEST(FirmwareDataFile, CheckTellsWhatIsWrongWithoutABox)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    const juce::File file = DataRoot().getChildFile("fw/check.ovf");
    WriteOvfFile(file, CountingImage(600));
    juce::MemoryBlock good;
    ASSERT_TRUE(file.loadFileAsData(good));
    // Stores over the same path, which is why the good bytes were read into memory first. What is
    // left is a file with its key and no firmware.
    WriteOvfFile(file, {});
    juce::MemoryBlock keyOnly;
    ASSERT_TRUE(file.loadFileAsData(keyOnly));
    juce::MemoryBlock otherKey(good);
    // The change is made to the scrambled bytes, at offset 3, which lies within the 24 bytes of
    // the key that opens the file. The rest of the file stays as it was stored.
    static_cast<char*>(otherKey.getData())[3] ^= 0x01;
    const juce::String notOurs = "it is not a firmware file of this synthesizer (it does not begin with the "
                                 "synthesizer's key once unscrambled)";
    struct Row
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::String failure;
        // Rows that name no key are checked with the test key.
        std::string key = nrv::test::kTestKeyText;
    };
    // The one-byte row is shorter than the key and must get the same answer as a wrong key. The
    // 4096 zeros are long enough to hold a key, so their length alone cannot refuse them.
    const Row rows[] = {
        {"good", good, ""},
        {"empty", {}, "it is empty"},
        {"one byte", juce::MemoryBlock("A", 1), notOurs},
        {"zeros", juce::MemoryBlock(4096, true), notOurs},
        {"a key byte changed", otherKey, notOurs},
        {"the key alone", keyOnly, "it holds no firmware after its key"},
        {"no key known", good, "no firmware key is known for the synthesizer to check it", ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A juce::Result that is ok has an empty error message, so this one comparison covers the
        // good row as well as the failures.
        EXPECT_EQ(FirmwareDataFile::Check(row.bytes, row.key).getErrorMessage(), row.failure);
    }
    EXPECT_TRUE(modal.Records().empty());
}

// A missing file is not an error to the reader: it has an image of size 0 and a stream, and
// FileExisted is what tells it from a stored file.
TEST(FirmwareDataFile, MissingPathGivesEmptyImageAndCreatesNothing)
{
    const juce::File file = DataRoot().getChildFile("nowhere/deeper/missing.ovf");
    {
        // The reader lives in a block of its own, so the checks that follow also cover its
        // destructor: an object that was only read from must not store a file or make its folders.
        FirmwareDataFile reader(file, nrv::test::kTestKeyText);
        EXPECT_TRUE(reader.HasImage());
        EXPECT_FALSE(reader.FileExisted());
        EXPECT_EQ(reader.GetSize(), 0u);
        ASSERT_NE(reader.GetInputStream(), nullptr);
    }
    EXPECT_FALSE(file.exists());
    EXPECT_FALSE(file.getParentDirectory().exists());
}

// A store or a read that fails says so in a box naming the file and giving the system's reason.
TEST(FirmwareDataFile, AFailedStoreOrReadNamesTheFileAndTheReason)
{
    using nrv::platform::AtomicWriteFault;
    struct Case
    {
        const char* what;
        const char* path;
        const char* blocker; // a plain file made first, empty for none
        const char* folder;  // a folder made first, empty for none
        AtomicWriteFault fault;
        const char* reason;
    };
    // The first two cases fail because of what already stands on the disk, and the third through
    // the injected fault. The folder made for the second case stays there and is read again after
    // the loop.
    const Case cases[] = {
        {"a file where its folder should be", "fwfail/a/blocked/image.ovf", "fwfail/a/blocked", "", AtomicWriteFault::None,
         "File exists"},
        {"a folder where the file should be", "fwfail/b/image.ovf", "", "fwfail/b/image.ovf", AtomicWriteFault::None,
         "Is a directory"},
        {"the write fails", "fwfail/c/image.ovf", "", "", AtomicWriteFault::Write, "Input/output error"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that the count of one box below belongs to that case alone.
        nrv::platform::ScriptedModal modal;
        nrv::platform::ScopedModal scoped(modal);
        if (*c.blocker != '\0')
            nrv::test::WriteFile(DataRoot().getChildFile(c.blocker), "not a folder");
        if (*c.folder != '\0')
        {
            ASSERT_TRUE(DataRoot().getChildFile(c.folder).createDirectory().wasOk());
        }
        const juce::File file = DataRoot().getChildFile(c.path);
        // The fault is switched on just around the store and off again straight after, since it is
        // set through a free function and would otherwise still be on for later stores.
        nrv::platform::SetAtomicWriteFaultForTesting(c.fault);
        WriteOvfFile(file, CountingImage(10));
        nrv::platform::SetAtomicWriteFaultForTesting(AtomicWriteFault::None);
        // A folder at this path does not count as a file, so the check holds for the second case
        // too.
        EXPECT_FALSE(file.existsAsFile());
        ASSERT_EQ(modal.Records().size(), 1u);
        EXPECT_EQ(modal.Records()[0].title, "Storing error");
        EXPECT_TRUE(modal.Records()[0].text.contains(file.getFullPathName())) << modal.Records()[0].text;
        EXPECT_TRUE(modal.Records()[0].text.contains(c.reason)) << modal.Records()[0].text;
    }

    // The "a folder" row relies on the loop above having made fwfail/b/image.ovf as a folder.
    const struct
    {
        const char* what;
        juce::File file;
        const char* reason;
    } reads[] = {
        {"missing", DataRoot().getChildFile("fwfail/missing.ovf"), "No such file or directory"},
        {"a folder", DataRoot().getChildFile("fwfail/b/image.ovf"), "Is a directory"},
    };
    for (const auto& r : reads)
    {
        SCOPED_TRACE(r.what);
        const juce::String text = FirmwareDataFile::DescribeUnreadable(r.file);
        EXPECT_TRUE(text.contains(r.file.getFullPathName())) << text;
        EXPECT_TRUE(text.contains(r.reason)) << text;
    }
}
