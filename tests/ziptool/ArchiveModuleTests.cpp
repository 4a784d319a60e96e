// The archive module through its interface, loaded the way the program loads it: folders and
// deflated files written, then listed and read back.
#include "tests/support/TestEnvironment.h"
#include "ziptool/ArchiveModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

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
