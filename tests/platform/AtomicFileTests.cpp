// What an ended run left: a start removes the atomic writes' own temporary files, and nothing
// else, nor one a running write (another instance's) still holds.
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nrv::platform;

namespace
{
class LeftTemporaryFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        char made[] = "/tmp/nrv-left-temporaries-XXXXXX";
        ASSERT_NE(::mkdtemp(made), nullptr);
        mFolder = made;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }

    void Make(const std::string& name, const char* text = "x") const
    {
        FILE* file = std::fopen((mFolder + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(text, file);
        std::fclose(file);
    }

    std::set<std::string> Names(const std::string& below = {}) const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder + "/" + below))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string mFolder;
};
} // namespace

TEST_F(LeftTemporaryFiles, OnlyTheWritesOwnUnheldTemporaryFilesGo)
{
    // The program's folder, and one outside it that a link inside points to.
    ASSERT_EQ(::mkdir((mFolder + "/own").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((mFolder + "/own/.sub.tmp-a1B2c3").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((mFolder + "/outside").c_str(), 0700), 0);
    Make("outside/.a.tmp-a1B2c3");
    ASSERT_EQ(::symlink((mFolder + "/outside").c_str(), (mFolder + "/own/linked").c_str()), 0);
    ASSERT_EQ(::symlink((mFolder + "/outside/.a.tmp-a1B2c3").c_str(), (mFolder + "/own/.link.tmp-a1B2c3").c_str()),
              0);
    // Left by ended writes, also in a folder below: they go.
    for (const char* name : {"own/.nrvu.pref.tmp-a1B2c3", "own/.x.tmp-XXXXXX", "own/.My template.nrvt.tmp-zz9zz9",
                             "own/.sub.tmp-a1B2c3/.a.tmp-000000"})
        Make(name);
    // Not the writes' names: they stay.
    for (const char* name : {"own/nrvu.pref", "own/nrvu.pref.tmp-a1B2c3", "own/.nrvu.pref.tmp-a1B2c",
                             "own/.nrvu.pref.tmp-a1B2c34", "own/.tmp-a1B2c3", "own/.nrvu.pref.tmp_a1B2c3",
                             "own/.nrvexport-1-1", "own/.held.tmp-a1B2c3"})
        Make(name);
    // A write still holds this one: another instance saves it now.
    const int held = ::open((mFolder + "/own/.held.tmp-a1B2c3").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(RemoveLeftTemporaryFiles(mFolder + "/own"), 4);
    EXPECT_EQ(Names("own"),
              (std::set<std::string>{"nrvu.pref", "nrvu.pref.tmp-a1B2c3", ".nrvu.pref.tmp-a1B2c",
                                     ".nrvu.pref.tmp-a1B2c34", ".tmp-a1B2c3", ".nrvu.pref.tmp_a1B2c3", ".nrvexport-1-1",
                                     ".held.tmp-a1B2c3", ".sub.tmp-a1B2c3", "linked", ".link.tmp-a1B2c3"}));
    EXPECT_EQ(Names("own/.sub.tmp-a1B2c3"), std::set<std::string>{});
    EXPECT_EQ(Names("outside"), std::set<std::string>{".a.tmp-a1B2c3"});
    ::close(held);
}

// A write in progress holds its temporary file from its creation to its name: the write is whole
// though a start removes what is left meanwhile.
TEST_F(LeftTemporaryFiles, ARunningWriteKeepsItsOwn)
{
    static std::string folder;
    static int removed = -1;
    folder = mFolder;
    SetBeforeSyncForTesting([](const std::string&) { removed = RemoveLeftTemporaryFiles(folder); });
    const std::string text = "saved";
    const bool saved = WriteFileAtomically(mFolder + "/nrvu.pref", text.data(), text.size(), ExistingTarget::Replace);
    SetBeforeSyncForTesting(nullptr);
    EXPECT_TRUE(saved);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(Names(), std::set<std::string>{"nrvu.pref"});
}
