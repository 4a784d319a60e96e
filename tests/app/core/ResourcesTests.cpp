/*
 * Checks the folder layout, the installers of shipped files, the settings file and the resource
 * search list on real files beneath DataRoot(). A test typically writes its input there, calls one
 * nrv or Resources function, and compares the returned value with what is then on disk or in the
 * captured log. Write failures come either from a fault switched on around a single call or from a
 * file or folder put where the other kind belongs. The Resources tests share one object through
 * GetInstance(), and the entry counts and empty paths they expect hold only if no earlier test's
 * additions are still in it.
 */
#include "app/core/Log.h"
#include "app/core/Paths.h"
#include "app/core/ProgramFolders.h"
#include "app/core/Resources.h"
#include "app/core/Utilities.h"
#include "platform/AtomicFile.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using nrv::test::DataRoot;
using nrv::test::ReadFile;
using nrv::test::WriteFile;
using Velmora::Resources;

namespace
{
// GetParentFolder returns a path without a trailing separator, while the search list stores its
// folders with one, so the slash is added here.
std::string BinaryFolder()
{
    return GetParentFolder(GetModulePath()) + "/";
}
} // namespace

TEST(ProgramFolders, FollowTheDataRoot)
{
    const juce::File product = DataRoot().getChildFile("Velmora/Norvane");
    EXPECT_EQ(nrv::kProductDataDir(), product);
    EXPECT_EQ(nrv::kResourcesDir(), product.getChildFile("Resources"));
    EXPECT_EQ(nrv::kTemplatesDir(), product.getChildFile("Templates"));
    EXPECT_EQ(nrv::kFirmwareDir(), product.getChildFile("Firmware"));
    // The preferences file sits in a folder of its own, so the settings tests can delete that
    // folder between cases without touching Resources or Templates.
    EXPECT_EQ(nrv::kPreferencesFile(), product.getChildFile("tmp/nrvu.pref"));
}

TEST(ProgramFolders, ShippedResourcesNeverOverwriteExistingFiles)
{
    const juce::File shipped = DataRoot().getChildFile("shipped");
    WriteFile(shipped.getChildFile("log.conf"), "init notice\n");
    WriteFile(shipped.getChildFile("Alpha.json"), "{}");
    WriteFile(shipped.getChildFile("okvar/ui.xml"), "<ui/>");
    // The same name is already in the target with other content, so an overwrite would show up in
    // the text read back below.
    WriteFile(nrv::kResourcesDir().getChildFile("log.conf"), "midi debug\n");

    // The result counts files copied, not files found: three are shipped, log.conf is already
    // there, so 2. A second run finds all three in place and gives 0, and so does a source folder
    // that does not exist.
    EXPECT_EQ(nrv::InstallShippedResources(shipped, nrv::kResourcesDir()), 2);
    EXPECT_EQ(nrv::test::ReadFile(nrv::kResourcesDir().getChildFile("log.conf")), "midi debug\n");
    EXPECT_TRUE(nrv::kResourcesDir().getChildFile("okvar/ui.xml").existsAsFile());
    EXPECT_EQ(nrv::InstallShippedResources(shipped, nrv::kResourcesDir()), 0);
    EXPECT_EQ(nrv::InstallShippedResources(DataRoot().getChildFile("absent"), nrv::kResourcesDir()), 0);
}

// A shipped file that cannot be copied whole leaves nothing behind, so the next start copies it; the
// first one is named with the reason. The others are copied as before.
TEST(ProgramFolders, AShippedFileThatCannotBeCopiedLeavesNothingAndIsNamed)
{
    using nrv::platform::AtomicWriteFault;
    const juce::File shipped = DataRoot().getChildFile("shipped");
    WriteFile(shipped.getChildFile("Alpha.json"), "{}");
    WriteFile(shipped.getChildFile("okvar/ui.xml"), "<ui/>");
    const juce::File resources = nrv::kResourcesDir();
    struct Case
    {
        const char* what;
        AtomicWriteFault fault;
        bool fileAtTheFolder; // a file where "okvar" should be
        int copied;
        const char* named; // empty: either, the first one met
        const char* reason;
    };
    // The first row makes both files fail, so either may be the one named. In the second,
    // okvar/ui.xml needs a folder where a plain file stands, while Alpha.json is still copied,
    // hence 1.
    const Case cases[] = {
        {"every write fails", AtomicWriteFault::Write, false, 0, "", "Input/output error"},
        {"a file at a folder's place", AtomicWriteFault::None, true, 1, "okvar/ui.xml", "Not a directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Files copied in the previous case would count as existing ones and be skipped, so each
        // case starts with an empty target.
        resources.deleteRecursively();
        if (c.fileAtTheFolder)
            WriteFile(resources.getChildFile("okvar"), "not a folder");
        juce::String failure;
        nrv::platform::SetAtomicWriteFaultForTesting(c.fault);
        const int copied = nrv::InstallShippedResources(shipped, resources, &failure);
        // The fault is switched off before the checks, so that it covers just the one install
        // call.
        nrv::platform::SetAtomicWriteFaultForTesting(AtomicWriteFault::None);
        EXPECT_EQ(copied, c.copied);
        // With an empty name getChildFile gives the resources folder itself, so the prefix matches
        // whichever shipped file failed first.
        EXPECT_TRUE(failure.startsWith("Couldn't write file " + resources.getChildFile(c.named).getFullPathName()))
            << failure;
        EXPECT_TRUE(failure.contains(c.reason)) << failure;
        // Counts every file at any depth, so a partial or temporary file left by a failed copy
        // would raise it. The second case expects 1 + 1 = 2: Alpha.json and the plain file named
        // okvar.
        EXPECT_EQ(resources.findChildFiles(juce::File::findFiles, true, "*").size(), c.copied + c.fileAtTheFolder);
    }
    // Once the disk takes them, they are copied.
    resources.deleteRecursively();
    juce::String failure;
    // Both files are still missing from the target, so a plain repeat of the call picks them up,
    // and the failure text stays empty when nothing goes wrong.
    EXPECT_EQ(nrv::InstallShippedResources(shipped, resources, &failure), 2);
    EXPECT_EQ(failure, "");
}

TEST(ProgramFolders, FactoryTemplatesLandInEachDevicesFactoryFolderWithoutOverwriting)
{
    const juce::File shipped = nrv::ShippedFactoryTemplatesDir(DataRoot().getChildFile("shipped"));
    EXPECT_EQ(shipped, DataRoot().getChildFile("shipped/templates"));
    WriteFile(shipped.getChildFile("Pad One/Default.pad"), "shipped");
    WriteFile(shipped.getChildFile("Pad One/Kit.pad"), "shipped");
    WriteFile(shipped.getChildFile("Keys 2/Default.key"), "shipped");
    // Files shipped under a device's name go one level deeper, into that device's Factory folder.
    // This one is given a Default.pad beforehand to show that an existing template stays.
    const juce::File padFactory = nrv::kTemplatesDir().getChildFile("Pad One/Factory");
    WriteFile(padFactory.getChildFile("Default.pad"), "kept");

    // Three templates are shipped and Default.pad is already there, so 2 are copied. The Factory
    // folder of "Keys 2" does not exist yet and has to be created on the way.
    EXPECT_EQ(nrv::InstallFactoryTemplates(shipped, nrv::kTemplatesDir()), 2);
    EXPECT_EQ(ReadFile(padFactory.getChildFile("Default.pad")), "kept");
    EXPECT_EQ(ReadFile(padFactory.getChildFile("Kit.pad")), "shipped");
    EXPECT_EQ(ReadFile(nrv::kTemplatesDir().getChildFile("Keys 2/Factory/Default.key")), "shipped");
    // Nothing lands in the user folders themselves.
    EXPECT_FALSE(nrv::kTemplatesDir().getChildFile("Pad One/Kit.pad").exists());
    EXPECT_EQ(nrv::InstallFactoryTemplates(shipped, nrv::kTemplatesDir()), 0);
    EXPECT_EQ(nrv::InstallFactoryTemplates(DataRoot().getChildFile("absent"), nrv::kTemplatesDir()), 0);
}

TEST(ProgramFolders, SettingsAreWrittenOnlyWhenChanged)
{
    // A key that was never written reads as an empty string, not as an error.
    EXPECT_EQ(nrv::ReadSetting(nrv::kAutoUpdateKey), "");
    nrv::WriteSetting(nrv::kAutoUpdateKey, nrv::kAutoUpdateEnabled);
    EXPECT_EQ(nrv::ReadSetting(nrv::kAutoUpdateKey), nrv::kAutoUpdateEnabled);
    // The content would be the same after a second write of the same value, so the modification
    // time is what shows whether the file was touched.
    const auto written = nrv::kPreferencesFile().getLastModificationTime();
    nrv::WriteSetting(nrv::kAutoUpdateKey, nrv::kAutoUpdateEnabled);
    EXPECT_EQ(nrv::kPreferencesFile().getLastModificationTime(), written);
    EXPECT_EQ(nrv::ReadSetting(nrv::kDiagnosticModeKey), "");
}

// A setting that cannot be written leaves the file as it was, and the failure names the file and
// gives the reason the system gave.
TEST(ProgramFolders, ASettingThatCannotBeWrittenSaysWhereAndWhyAndChangesNothing)
{
    using nrv::platform::AtomicWriteFault;
    struct Case
    {
        const char* what;
        AtomicWriteFault fault;
        bool folderAtTheFile; // a folder where the file should be
        bool fileAtTheFolder; // a file where its folder should be
        const char* reason;
    };
    // The first two rows fail inside the atomic write, at different steps. The other two need no
    // fault: the file system itself refuses, because a folder or a file stands in the way.
    const Case cases[] = {
        {"the write fails", AtomicWriteFault::Write, false, false, "Input/output error"},
        {"the rename fails", AtomicWriteFault::Rename, false, false, "Input/output error"},
        {"a folder at the file", AtomicWriteFault::None, true, false, "Is a directory"},
        {"a file at its folder", AtomicWriteFault::None, false, true, "Not a directory"},
    };
    const juce::File file = nrv::kPreferencesFile();
    const juce::File folder = file.getParentDirectory();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // An earlier case can leave a folder in place of the preferences file. The path has to be
        // clear, or the write that prepares the next case would fail.
        folder.deleteRecursively();
        folder.deleteFile();
        // Stores the opposite value first. The write under test must bring a change, because an
        // equal value is not written at all and would never meet the fault.
        ASSERT_TRUE(nrv::WriteSetting(nrv::kAutoUpdateKey, nrv::kAutoUpdateEnabled));
        if (c.folderAtTheFile)
        {
            // The file has to go before a folder can take its name.
            ASSERT_TRUE(file.deleteFile() && file.createDirectory().wasOk());
        }
        if (c.fileAtTheFolder)
        {
            ASSERT_TRUE(folder.deleteRecursively());
            WriteFile(folder, "not a folder");
        }
        const std::string before = ReadFile(file);
        // Capturing starts after the preparation, so the text holds what the failing write and the
        // reads after it log.
        nrv::test::CaptureStdout capture;
        nrv::platform::SetAtomicWriteFaultForTesting(c.fault);
        juce::String failure;
        const bool written = nrv::WriteSetting(nrv::kAutoUpdateKey, nrv::kAutoUpdateDisabled, &failure);
        nrv::platform::SetAtomicWriteFaultForTesting(AtomicWriteFault::None);
        EXPECT_FALSE(written);
        EXPECT_TRUE(failure.contains(file.getFullPathName())) << failure;
        EXPECT_TRUE(failure.contains(c.reason)) << failure;
        // Nothing is written later either.
        EXPECT_EQ(ReadFile(file), before);
        // Asks only that the refused value is not read back, which can hold in all four cases,
        // also where no preferences file is left to read.
        EXPECT_NE(nrv::ReadSetting(nrv::kAutoUpdateKey), nrv::kAutoUpdateDisabled);
        // The log has it too.
        EXPECT_NE(capture.Text().find(failure.toStdString()), std::string::npos) << capture.Text();
    }
    // The last case leaves a plain file in place of the folder, which would block any later write
    // of the preferences.
    folder.deleteFile();
    folder.deleteRecursively();
}

TEST(ProgramFolders, ADamagedSettingsFileIsKeptAsideAndItsReadableKeysRecovered)
{
    // Builds a settings file with three keys. The firmware path carries escaped characters, so
    // reading it back also shows that entities are decoded: &amp; becomes & and &quot; becomes a
    // quotation mark.
    const auto document = [](const char* autoUpdate, const std::string& mode)
    {
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                           "  <VALUE name=\"AUTO_UPDATE\" val=\"") +
               autoUpdate +
               "\"/>\n"
               "  <VALUE name=\"FIRMWARE_DEFAULT_PATH\" val=\"/home/u/fw &amp; &quot;co&quot;.bin\"/>\n"
               "  <VALUE name=\"DIAGNOSTIC_MODE\" val=\"" +
               mode + "\"/>\n</PROPERTIES>\n";
    };
    const std::string disabled = document("AUTO_UPDATE_DISABLED", "QA");
    const std::string enabled = document("AUTO_UPDATE_ENABLED", "QA");
    const std::string path = "/home/u/fw & \"co\".bin";

    struct Case
    {
        const char* what;
        // A std::string with an explicit length, since the binary row contains a zero byte that
        // would end a C string early.
        std::string bytes;
        bool damaged;
        const char* autoUpdate; // what the program reads afterwards
        std::string firmwarePath;
        const char* mode;
    };
    // Every damaged row expects auto-update to read as disabled, even where the bytes still say
    // enabled; the other two keys come back if their VALUE element is still readable. For example,
    // a cut just before "QA" loses the mode but keeps the path. The oversized row is well-formed:
    // 14 is the length of the closing tag with its newline, which is taken off, followed by a
    // comment of 1 MiB, and put back. It is its size alone that makes it count as damaged.
    const Case cases[] = {
        {"sound", enabled, false, "AUTO_UPDATE_ENABLED", path, "QA"},
        {"cut inside the last value", disabled.substr(0, disabled.find("QA")), true, "AUTO_UPDATE_DISABLED", path, ""},
        {"cut, auto-update was on", enabled.substr(0, enabled.find("</PROP")), true, "AUTO_UPDATE_DISABLED", path,
         "QA"},
        {"cut inside the header", disabled.substr(0, 20), true, "AUTO_UPDATE_DISABLED", "", ""},
        {"empty", "", true, "AUTO_UPDATE_DISABLED", "", ""},
        {"binary", std::string("PROP\xff\xff\xff\x7f\0garbage", 16), true, "AUTO_UPDATE_DISABLED", "", ""},
        {"malformed UTF-8 in one value", document("AUTO_UPDATE_ENABLED", "Q\xC3"), true, "AUTO_UPDATE_DISABLED", path,
         ""},
        // Well-formed, but JUCE's reader would loop for ever on it.
        {"processing instruction before text",
         "<PROPERTIES><?pi?>x<VALUE name=\"DIAGNOSTIC_MODE\" val=\"QA\"/></PROPERTIES>", true, "AUTO_UPDATE_DISABLED",
         "", "QA"},
        {"other root element", "<SETTINGS>\n  <VALUE name=\"DIAGNOSTIC_MODE\" val=\"PCBA\"/>\n</SETTINGS>\n", true,
         "AUTO_UPDATE_DISABLED", "", "PCBA"},
        {"oversized",
         disabled.substr(0, disabled.size() - 14) + "<!--" + std::string(1024 * 1024, ' ') + "-->" + "</PROPERTIES>\n",
         true, "AUTO_UPDATE_DISABLED", path, "QA"},
    };
    const juce::File folder = nrv::kPreferencesFile().getParentDirectory();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Also removes the copies kept by earlier cases, which would spoil the count below.
        folder.deleteRecursively();
        WriteFile(nrv::kPreferencesFile(), c.bytes);
        if (c.bytes.empty())
        {
            // The file must exist with no bytes in it: a missing file would read as an empty
            // setting, whereas this row expects auto-update to be disabled.
            ASSERT_TRUE(nrv::kPreferencesFile().create().wasOk());
        }

        nrv::test::CaptureStdout capture;
        // The first read meets the damaged file. The two after it must return recovered values
        // without putting aside another copy, which the count below checks.
        EXPECT_EQ(nrv::ReadSetting(nrv::kAutoUpdateKey), c.autoUpdate);
        EXPECT_EQ(nrv::ReadSetting(nrv::kFirmwareDefaultPathKey), juce::String::fromUTF8(c.firmwarePath.c_str()));
        EXPECT_EQ(nrv::ReadSetting(nrv::kDiagnosticModeKey), c.mode);

        // The damaged bytes are kept once, beside a sound file holding what could be read.
        const auto kept = folder.findChildFiles(juce::File::findFiles, false, "nrvu.pref.damaged-*");
        ASSERT_EQ(kept.size(), c.damaged ? 1 : 0);
        if (c.damaged)
        {
            EXPECT_EQ(ReadFile(kept[0]), c.bytes);
            // The local time, as in 20261213-153000.
            const juce::String stamp = kept[0].getFileName().fromFirstOccurrenceOf("damaged-", false, false);
            // Eight digits of date, a hyphen at index 8 and six digits of time make 15 characters.
            // Taking out the hyphens must leave digits only.
            EXPECT_TRUE(stamp.length() == 15 && stamp[8] == '-' &&
                        stamp.removeCharacters("-").containsOnly("0123456789"))
                << kept[0].getFileName();
            EXPECT_NE(capture.Text().find("is damaged; kept as " + kept[0].getFileName().toStdString()),
                      std::string::npos)
                << capture.Text();
            // JUCE's own parser has to accept the rewritten file, with the usual root element even
            // if the damaged one had another.
            const auto reread = juce::parseXMLIfTagMatches(nrv::kPreferencesFile(), "PROPERTIES");
            ASSERT_NE(reread, nullptr);
            // Auto-update is always written, the other two only if something was recovered. The
            // row cut inside the last value has a path but no mode: 1 + 1 + 0 = 2.
            EXPECT_EQ(reread->getNumChildElements(), 1 + !c.firmwarePath.empty() + !std::string(c.mode).empty());
        }
        else
        {
            // A sound file must not be rewritten by reading it, byte for byte, nor mentioned as
            // damaged in the log.
            EXPECT_EQ(ReadFile(nrv::kPreferencesFile()), c.bytes);
            EXPECT_EQ(capture.Text().find("damaged"), std::string::npos);
        }
    }

    // A later damage keeps its own copy beside the earlier one.
    WriteFile(nrv::kPreferencesFile(), "garbage");
    EXPECT_EQ(nrv::ReadSetting(nrv::kDiagnosticModeKey), "");
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "nrvu.pref.damaged-*").size(), 2);
}

TEST(Resources, StandardSearchList)
{
    Resources& resources = *Resources::GetInstance();
    EXPECT_EQ(resources.GetProductName(), "core_tests");
    EXPECT_EQ(resources.GetProgramDataPath(), DataRoot().getFullPathName().toStdString());

    resources.InitPaths();
    const std::string binary = BinaryFolder();
    // GetParentFolder drops the trailing slash first, so for "/a/bin/" this is "/a" and not
    // "/a/bin".
    const std::string above = GetParentFolder(binary);
    const std::string data = resources.GetProgramDataPath() + "/Velmora/core_tests/";
    // The whole vector is compared, so the order of the entries is fixed along with their text.
    // All of them end in a slash except the empty one.
    EXPECT_EQ(resources.GetResourcesPaths(),
              (std::vector<std::string>{binary, binary + "resources/", above + "/resources/", above + "/", "", data,
                                        data + "resources/"}));
}

TEST(Resources, AddedFoldersGoToTheFrontOnce)
{
    Resources& resources = *Resources::GetInstance();
    // An empty path is ignored: the list keeps its seven standard entries and there is still no
    // last added folder.
    resources.AddNewResourcesPath("");
    EXPECT_EQ(resources.GetResourcesPaths().size(), 7u);
    EXPECT_EQ(resources.GetLastResourcesPath(), "");

    // Entries are stored with forward slashes and exactly one at the end, so "/data" and "/data/"
    // are the same entry. After each addition the front of the list, the last path and the
    // resources folder must agree.
    const struct
    {
        std::string added, entry;
    } cases[] = {{"/data", "/data/"}, {"/data/", "/data/"}, {"C:\\data\\", "C:/data/"}, {"/okvar", "/okvar/"}};
    for (const auto& c : cases)
    {
        resources.AddNewResourcesPath(c.added);
        EXPECT_EQ(resources.GetResourcesPaths().front(), c.entry);
        EXPECT_EQ(resources.GetLastResourcesPath(), c.entry);
        EXPECT_EQ(resources.GetResourcesFolder(), c.entry);
    }
    const auto& paths = resources.GetResourcesPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/data/"), 1);
    // Seven standard entries and three different new ones, /data/, C:/data/ and /okvar/, since the
    // repeated /data/ adds nothing.
    EXPECT_EQ(paths.size(), 10u);
}

TEST(Resources, FindConfigFile)
{
    nrv::test::CaptureStdout captured;
    Resources& resources = *Resources::GetInstance();
    const juce::File added = DataRoot().getChildFile("added");
    WriteFile(added.getChildFile("look.xml"), "<look/>");
    WriteFile(added.getChildFile("okvar/deep.xml"), "<deep/>");
    // Lies one level above the added folder, so that the names with ".." below point at a file
    // that really exists and are still refused.
    WriteFile(DataRoot().getChildFile("secret.txt"), "outside");
    resources.AddNewResourcesPath(added.getFullPathName().toStdString());
    const std::string addedFolder = added.getFullPathName().toStdString() + "/";

    // The folder is written only when the file is found; after a miss it keeps "untouched". An
    // absolute name is found with an empty folder, as it needs no prefix, and a backslash in a
    // name works like a slash.
    const struct
    {
        std::string name;
        bool found;
        std::string folder;
    } cases[] = {
        {"look.xml", true, addedFolder},
        {"okvar/deep.xml", true, addedFolder},
        {"okvar\\deep.xml", true, addedFolder},
        {added.getChildFile("look.xml").getFullPathName().toStdString(), true, ""},
        {"../secret.txt", false, "untouched"},
        {"okvar/../../secret.txt", false, "untouched"},
        {"missing.xml", false, "untouched"},
        {"", false, "untouched"},
        {"/no/such/file.xml", false, "untouched"},
    };
    for (const auto& c : cases)
    {
        std::string folder = "untouched";
        EXPECT_EQ(resources.FindConfigFile(c.name, folder, true), c.found) << c.name;
        EXPECT_EQ(folder, c.folder) << c.name;
    }
}

TEST(Resources, FoundFileMustLieInsideItsFolder)
{
    Resources& resources = *Resources::GetInstance();
    const juce::File added = DataRoot().getChildFile("added");
    WriteFile(DataRoot().getChildFile("outside.xml"), "<x/>");
    added.createDirectory();
    // The name link.xml contains no "..", so only following the link shows that its target lies
    // outside the added folder.
    ASSERT_TRUE(DataRoot().getChildFile("outside.xml").createSymbolicLink(added.getChildFile("link.xml"), true));
    resources.AddNewResourcesPath(added.getFullPathName().toStdString());
    std::string folder;
    EXPECT_FALSE(resources.FindConfigFile("link.xml", folder, false));
}

TEST(Resources, WorkingFolderIsNotSearchedForRelativeNames)
{
    Resources& resources = *Resources::GetInstance();
    const juce::File work = DataRoot().getChildFile("work");
    WriteFile(work.getChildFile("only-here.xml"), "<x/>");
    // The working folder belongs to the whole process, so it is remembered here and put back at
    // the end.
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
    work.setAsCurrentWorkingDirectory();
    std::string folder;
    // The search list has an empty entry, and a relative name joined to it would be looked up in
    // the working folder. EXPECT rather than ASSERT lets the test go on to restore that folder
    // even if this fails.
    EXPECT_FALSE(resources.FindConfigFile("only-here.xml", folder, false));
    previous.setAsCurrentWorkingDirectory();
}

TEST(Resources, FolderNotYetDefinedIsLogged)
{
    nrv::test::CaptureStdout captured;
    // Holds only while no folder has been added to this instance: the result is empty and an error
    // is logged, with the columns padded exactly as below.
    EXPECT_EQ(Resources::GetInstance()->GetResourcesFolder(), "");
    EXPECT_NE(captured.Text().find("| description     | error  | Resources Folder not yet defined\n"),
              std::string::npos);
}
