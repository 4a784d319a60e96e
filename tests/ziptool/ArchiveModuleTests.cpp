// The archive module through its interface, loaded the way the program loads it: folders and
// deflated files written, then listed and read back.
#include "tests/support/TestEnvironment.h"
#include "ziptool/ArchiveModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Velmora::zip;

TEST(ArchiveModule, WritesFoldersAndFilesAndReadsThemBack)
{
    const fs::path root = fs::path(nrv::test::DataRoot().getFullPathName().toStdString());
    // Large and repetitive, so a wrong inflate shows.
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "line " + std::to_string(i % 97) + "\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.ovp", "first"}, {"big.ovs", big}, {"empty.ovp", ""}};
    for (const auto& [name, content] : files)
        std::ofstream(root / name, std::ios::binary) << content;

    std::string error;
    ASSERT_NE(Archive::GetModule(&error), nullptr) << error;
    std::stringstream archive;
    {
        const auto writer = Archive::RequireModule().CreateWriter(archive);
        writer->AddDirectory("Bank");
        for (const auto& [name, content] : files)
            writer->AddFile((root / name).string(), "Bank/" + name);
        writer->Close();
    }
    EXPECT_LT(archive.str().size(), big.size() / 10);

    archive.seekg(0);
    const auto reader = Archive::RequireModule().CreateReader(archive);
    const std::vector<std::string> names = {"Bank/", "Bank/a.ovp", "Bank/big.ovs", "Bank/empty.ovp"};
    EXPECT_EQ(reader->DirectoryNames(), names);
    ASSERT_EQ(reader->Entries().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ(reader->Entries()[i].name, names[i]);
        EXPECT_EQ(reader->Entries()[i].isDirectory, i == 0) << names[i];
    }
    for (std::size_t i = 1; i < names.size(); ++i)
    {
        const auto entry = reader->Open(i);
        const std::string content{std::istreambuf_iterator<char>(*entry), std::istreambuf_iterator<char>()};
        EXPECT_EQ(content, files[i - 1].second) << names[i];
    }
}

// An entry without a name is a format error: the reader refuses the archive before anything asks
// whether that entry is a folder (which reads the name's last character).
TEST(ArchiveModule, AnEntryWithoutANameIsRefused)
{
    const std::string bytes(
        "\x50\x4b\x03\x04\x14\x00\x00\x00\x08\x00\xe6\x9c\x8d\x5d\x04\x00\x00\x00\x04\x00\x04\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x80\x01\x00\x00\x00\x00\x4a\x75\x6e\x6b\x50\x4b\x05\x06\x00\x00\x00\x00"
        "\x01\x00\x01\x00\x32\x00\x00\x00\x28\x00\x00\x00\x00\x00",
        62);
    std::istringstream archive(bytes);
    EXPECT_THROW(Archive::RequireModule().CreateReader(archive), std::exception);
}

// An entry whose sizes follow its data (bit 3 of its flags) is refused naming the entry and why,
// whether its directory record, its local header or both say so: the local header alone once sent
// the reader searching for the end of the data, which it reported as an I/O error.
TEST(ArchiveModule, AnEntryWhoseSizesFollowItsDataIsRefusedSayingSo)
{
    const fs::path root = fs::path(nrv::test::DataRoot().getFullPathName().toStdString());
    std::ofstream(root / "a.ovp", std::ios::binary) << "first";
    std::stringstream written;
    {
        const auto writer = Archive::RequireModule().CreateWriter(written);
        writer->AddFile((root / "a.ovp").string(), "a.ovp");
        writer->Close();
    }
    const std::string sound = written.str();
    const std::size_t local = sound.find("PK\x03\x04");
    const std::size_t central = sound.find("PK\x01\x02");
    ASSERT_EQ(local, 0u);
    ASSERT_NE(central, std::string::npos);
    const struct
    {
        const char* name;
        std::vector<std::size_t> flags; // the flag fields given bit 3
    } cases[] = {
        {"neither", {}},
        {"the local header", {local + 6}},
        {"the directory record", {central + 8}},
        {"both", {local + 6, central + 8}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string bytes = sound;
        for (const std::size_t at : c.flags)
            bytes[at] = static_cast<char>(bytes[at] | 0x08);
        std::istringstream archive(bytes);
        std::string refusal;
        try
        {
            const auto reader = Archive::RequireModule().CreateReader(archive);
            ASSERT_EQ(reader->Entries().size(), 1u);
            const auto entry = reader->Open(0);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*entry), std::istreambuf_iterator<char>()), "first");
        }
        catch (const std::exception& error)
        {
            refusal = error.what();
        }
        EXPECT_EQ(refusal, c.flags.empty() ? "" : "the entry \"a.ovp\" gives its sizes only after its data");
    }
}
