/*
 * Checks the free text and path helpers, mostly with tables of input and expected output. The
 * special-folder and time tests also set environment variables, as those results depend on them.
 */
#include "app/core/Paths.h"
#include "app/core/Utilities.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using Pieces = std::vector<std::string>;

// Returns the pieces by value, so that a table row can be compared in one expression.
Pieces Split(const std::string& text, const std::string& delimiters, bool whole)
{
    Pieces pieces;
    Tokenize(text, pieces, delimiters, whole);
    return pieces;
}
} // namespace

TEST(Tokenize, SeparatorCharacters)
{
    // Each character of the delimiter text separates on its own, and runs of them leave no empty
    // pieces.
    const struct
    {
        std::string text;
        Pieces expected;
    } cases[] = {
        {"key \t value", {"key", "value"}},
        {"\t a  b\t", {"a", "b"}},
        {"", {}},
        {" \t \t", {}},
        {"one", {"one"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.text, "\t ", false), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(Split("a b", "", false), Pieces{"a b"});
}

TEST(Tokenize, WholeDelimiter)
{
    // Here "::" counts only as a whole and empty pieces are kept, except that one delimiter at the
    // very start is dropped: "::a" gives one piece, "::::a" an empty one and "a". An empty text
    // gives one empty piece, not none.
    const struct
    {
        std::string text;
        Pieces expected;
    } cases[] = {
        {"a::b", {"a", "b"}},   {"::a", {"a"}},       {"::::a", {"", "a"}},
        {"a::::b", {"a", "", "b"}}, {"a::", {"a", ""}}, {"", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.text, "::", true), c.expected) << '"' << c.text << '"';
    // An empty delimiter must not loop: the text is one piece.
    EXPECT_EQ(Split("abc", "", true), Pieces{"abc"});
}

TEST(Tokenize, AppendsBehindExistingPieces)
{
    Pieces pieces{"kept"};
    Tokenize("7_1_2", pieces, "_", false);
    EXPECT_EQ(pieces, (Pieces{"kept", "7", "1", "2"}));
}

TEST(Utilities, NormalizeDriveLetter)
{
    // The letter is raised only if a colon and a separator follow, so "c:" and "c:dir" stay as
    // they are.
    const std::pair<std::string, std::string> cases[] = {
        {"c:\\dir\\x.exe", "C:\\dir\\x.exe"}, {"c:/dir", "C:/dir"}, {"c:", "c:"},
        {"c:dir", "c:dir"}, {"\\\\server\\share", "\\\\server\\share"}, {"/usr/bin", "/usr/bin"},
    };
    for (auto [input, expected] : cases)
    {
        NormalizeDriveLetter(input);
        EXPECT_EQ(input, expected);
    }
}

TEST(Utilities, SpecialFolders)
{
    std::string path = "unchanged";
    // An unknown number returns false and leaves the path alone.
    EXPECT_FALSE(GetSpecialFolderPath(7, path));
    EXPECT_EQ(path, "unchanged");

    ASSERT_TRUE(GetSpecialFolderPath(0, path));
    EXPECT_EQ(path, std::getenv("NORVANE_DATA_ROOT"));
    ASSERT_TRUE(GetSpecialFolderPath(4, path));
    EXPECT_EQ(path, std::string(std::getenv("NORVANE_DATA_ROOT")) + "/Downloads");

    ::setenv("SystemDrive", "C:", 1);
    ASSERT_TRUE(GetSpecialFolderPath(6, path));
    EXPECT_EQ(path, "C:/");
    ::unsetenv("SystemDrive");
    ASSERT_TRUE(GetSpecialFolderPath(6, path));
    // Without SystemDrive the root folder is given.
    EXPECT_EQ(path, "/");
}

TEST(Utilities, VersionAndTimeText)
{
    EXPECT_EQ(GetApplicationVersionText(), "1.3.1.667");
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The text is in local time, hence the zone set to UTC above. The day is padded with a zero,
    // "05", where ctime would use a space.
    const std::time_t time = 1457186829;
    EXPECT_EQ(GetTimeText(&time), "Sat Mar 05 14:07:09 2016\n");
    EXPECT_EQ(GetTimeText(nullptr), "");
}

TEST(Paths, FolderAndNameHelpers)
{
    // Only the parent has its backslashes turned into slashes. The file name of "/a/b//" is empty,
    // because trailing separators are not skipped for it, and the parent of "/prog" is empty, not
    // "/".
    const struct
    {
        std::string path, stripped, parent, file;
    } cases[] = {
        {"/a/b/prog", "/a/b/prog", "/a/b", "prog"},
        {"C:\\A\\B\\prog.exe", "C:\\A\\B\\prog.exe", "C:/A/B", "prog.exe"},
        {"/a/b//", "/a/b", "/a", ""},
        {"/prog", "/prog", "", "prog"},
        {"prog", "prog", "", "prog"},
        {"//", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(StripTrailingSeparators(c.path), c.stripped) << c.path;
        EXPECT_EQ(GetParentFolder(c.path), c.parent) << c.path;
        EXPECT_EQ(GetFileName(c.path), c.file) << c.path;
    }
    // Only the last extension goes, and a dot in a folder's name is not taken for one.
    EXPECT_EQ(RemoveExtension("my.app.exe"), "my.app");
    EXPECT_EQ(RemoveExtension("Norvane"), "Norvane");
    EXPECT_EQ(RemoveExtension("/a.b/prog"), "/a.b/prog");
    EXPECT_EQ(RemoveExtension("C:\\a.b\\prog"), "C:\\a.b\\prog");
}

TEST(Paths, ReplaceAllResumesBehindTheReplacement)
{
    EXPECT_EQ(ReplaceAll("Step #", "#", "12"), "Step 12");
    EXPECT_EQ(ReplaceAll("a/b/c", "/", "\\"), "a\\b\\c");
    // Each "a" is replaced once, giving six; searching the inserted text again would never end.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("xyz", "", "q"), "xyz");
    EXPECT_TRUE(HasParentSegment("a/../b"));
    EXPECT_TRUE(HasParentSegment("..\\b"));
    // Two dots count only as a whole segment, not inside a name.
    EXPECT_FALSE(HasParentSegment("okvar/a..b.xml"));
}
