/*
 * Checks how a file name that is not valid UTF-8 is kept apart from a real name holding U+FFFD,
 * since both look the same once turned into text. The rule is tried first on plain lists of names,
 * then on a folder made on the disk, where one path is judged again as the files behind it change.
 * The last test works on strings alone: it turns file URIs into raw path bytes and finds the first
 * part of a path that is not UTF-8.
 */
#include "platform/ExactName.h"

#include "platform/Utf8.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace exact_name_tests
{
using nrv::platform::LookalikeEntries;

const std::string R(nrv::text::kReplacement);
// A name that is not UTF-8 and a real name holding U+FFFD: both show as "bad" R "name.brk".
const std::string kBad = "bad\x80name.brk";
// Must stay below R: constants in one file are initialised in order, so this would otherwise read
// a string not yet constructed.
const std::string kReal = "bad" + R + "name.brk";

TEST(ExactName, AChosenNameIsTakenOnlyWhereItIsOneUtf8NameOrANewOne)
{
    const struct
    {
        const char* what;
        std::vector<std::string> entries;
        std::string chosen;
        // Compared in order, as listed in entries; empty means the choice can be taken.
        std::vector<std::string> refused;
    } cases[] = {
        {"only the name that is not UTF-8", {"a.brk", kBad}, kReal, {kBad}},
        {"only a real U+FFFD name", {"a.brk", kReal}, kReal, {}},
        {"both", {kBad, "a.brk", kReal}, kReal, {kBad, kReal}},
        {"a plain name", {"a.brk", kBad, kReal}, "a.brk", {}},
        {"saving, a new name holding U+FFFD", {"a.brk"}, "new" + R + ".brk", {}},
        {"saving, a new name beside one that is not UTF-8", {kBad}, "bad" + R + R + "name.brk", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LookalikeEntries(c.entries, c.chosen), c.refused);
    }
}

// On the disk: the folder read is the chosen file's, and a part of the path above it counts too.
TEST(ExactName, TheChoiceIsJudgedOnTheFolderItIsIn)
{
    const juce::File folder = nrv::test::DataRoot().getChildFile("lookalike");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const std::string path = folder.getFullPathName().toStdString();
    // Written through raw bytes, as the text form of this name would reach the other file. Each
    // temporary stream closes at the end of its statement, so both files exist before the folder
    // is read.
    std::ofstream(path + "/" + kBad) << "bad";
    std::ofstream(path + "/" + kReal) << "real";
    const juce::File shown = folder.getChildFile(nrv::text::TextFromBytes(kReal));

    const std::optional<nrv::platform::UnclearName> both = nrv::platform::FindUnclearChoice(shown);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->folder, path);
    EXPECT_EQ(both->shown, kReal);
    EXPECT_EQ(both->entries, (std::vector<std::string>{kBad, kReal}));
    EXPECT_EQ(nrv::platform::UnclearNameTitle(*both), nrv::text::TextFromBytes("Unreadable name: " + kReal));
    const juce::String message = nrv::platform::UnclearNameMessage(*both);
    EXPECT_TRUE(message.contains("bad\\x80name.brk")) << message;
    EXPECT_TRUE(message.contains(nrv::text::TextFromBytes("\n" + kReal + " ("))) << message;

    // The text path encodes U+FFFD as real UTF-8, so this removes kReal and leaves kBad, which the
    // same choice must still report.
    ASSERT_TRUE(juce::File(nrv::text::TextFromBytes(path + "/" + kReal)).deleteFile());
    const std::optional<nrv::platform::UnclearName> bad = nrv::platform::FindUnclearChoice(shown);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->entries, std::vector<std::string>{kBad});
    // No such file exists and its parent is no folder; the lookalike in the path above is enough
    // for a refusal.
    EXPECT_TRUE(nrv::platform::FindUnclearChoice(shown.getChildFile("inside.brk")).has_value());

    // Renaming by bytes leaves one file whose name is exactly the chosen one, so the choice
    // becomes clear.
    ASSERT_EQ(std::rename((path + "/" + kBad).c_str(), (path + "/" + kReal).c_str()), 0);
    EXPECT_EQ(nrv::platform::FindUnclearChoice(shown), std::nullopt);
    EXPECT_EQ(nrv::platform::FindUnclearChoice(folder.getChildFile("new" + juce::String::charToString(0xFFFD))),
              std::nullopt);
}

TEST(ExactName, ADroppedUriIsReadAsTheBytesOfALocalPath)
{
    const struct
    {
        const char* uri;
        // Percent escapes become single bytes, so %80 gives 0x80, while a plus sign stays as it
        // is. No value means the URI is refused: another host or scheme, a broken escape, a NUL or
        // no path.
        std::optional<std::string> path;
    } cases[] = {
        {"file:///tmp/bad%80name.brk", "/tmp/bad\x80name.brk"},
        {"file:///tmp/bad%ef%bf%bdname.brk\r", "/tmp/" + kReal},
        {"FILE://localhost/a%20b+c.brk", "/a b+c.brk"},
        {"file:/a.brk", "/a.brk"},
        {"file://host/a.brk", std::nullopt},
        {"http://localhost/a.brk", std::nullopt},
        {"/tmp/a.brk", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"file://", std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(nrv::platform::PathOfFileUri(c.uri), c.path);
    }

    // Both parts hold a bad byte; the one nearest the root is reported, with the folder above it.
    const std::optional<nrv::platform::UnclearName> unreadable =
        nrv::platform::FindUnreadablePart("/tmp/in\xFF/bad\x80name.brk");
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->folder, "/tmp");
    EXPECT_EQ(unreadable->shown, "in" + R);
    EXPECT_EQ(unreadable->entries, std::vector<std::string>{"in\xFF"});
    EXPECT_EQ(nrv::platform::FindUnreadablePart("/tmp/" + kReal), std::nullopt);
}
} // namespace exact_name_tests
