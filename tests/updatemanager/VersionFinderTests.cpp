/*
 * Checks version lookup in layers: four-part version text stored beside a program file, registry
 * values kept in a JSON store file, and a scanner that applies the rules of a JSON definition to
 * find each product's version. The helpers write small fixture files, and tables of cases pair an
 * input with its expected result. The scanner tests also match fragments of log text, so rewording
 * a message in the scanner can fail them. In those tests the log capture is created before the
 * scanner, so messages from its construction are caught too.
 */
#include "platform/FileVersion.h"
#include "platform/RegistryStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/updatemanager/support/LogCapture.h"
#include "updatemanager/VersionFinder.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>

using namespace Velmora::UpdateManager;
using nrv::platform::RegistryRoot;
using nrv::test::DataRoot;
using nrv::test::LogCapture;
namespace fs = boost::filesystem;

namespace
{
fs::path Root()
{
    return fs::path(DataRoot().getFullPathName().toStdString());
}

// Creates missing parent folders and replaces old content. The stream is a temporary, so it is
// flushed and closed by the end of the statement and the bytes can be read back at once.
void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path.string(), std::ios::binary | std::ios::trunc) << bytes;
}

// A program file with an optional version text beside it.
fs::path Program(const std::string& relative, const char* version)
{
    const fs::path path = Root() / relative;
    WriteBytes(path, "binary");
    // A null version writes no sibling file, while an empty string creates an empty one; both
    // cases are tested. Null does not remove a sibling left by an earlier call, so each fixture
    // needs its own path.
    if (version != nullptr)
        WriteBytes(path.string() + ".version", version);
    return path;
}
} // namespace

TEST(FileVersion, VersionTextBesideTheFile)
{
    // Each part must fit in 16 bits: 65535 passes and 65536 is rejected. Exactly four numeric
    // parts are needed; a trailing newline is tolerated, but a leading space or a minus sign is
    // not.
    const struct
    {
        const char* text; // nullptr: no version text
        bool ok;
        // Compared only when a version is expected, so the failing rows leave it empty.
        nrv::platform::FileVersionWords words;
    } cases[] = {
        {"1.2.3.4", true, {1, 2, 3, 4}},
        {"1.2.3.4\n", true, {1, 2, 3, 4}},
        {"260.1.0.7", true, {260, 1, 0, 7}},
        {"65535.65535.65535.65535", true, {65535, 65535, 65535, 65535}},
        {"65536.0.0.0", false, {}},
        {"1.2.3", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1..3.4", false, {}},
        {"a.b.c.d", false, {}},
        {" 1.2.3.4", false, {}},
        {"-1.2.3.4", false, {}},
        {"", false, {}},
        {nullptr, false, {}},
    };
    int index = 0;
    for (const auto& c : cases)
    {
        // The counter gives every row its own file, v0 to v12, so the last row, which has no
        // version text, cannot pick up the text of an earlier one.
        const fs::path file = Program("v" + std::to_string(index++), c.text);
        const auto words = nrv::platform::ReadFileVersion(file.string());
        EXPECT_EQ(words.has_value(), c.ok) << (c.text ? c.text : "(none)");
        // Guards the dereference: if reading failed unexpectedly, the mismatch is already reported
        // above and the empty optional is not touched.
        if (words && c.ok)
        {
            EXPECT_EQ(*words, c.words) << c.text;
        }
    }
}

TEST(RegistryStore, TextValuesUnderKeys)
{
    using nrv::platform::ReadRegistryText;
    using nrv::platform::WriteRegistryText;
    // Has to run before the writes below, while the key does not exist yet.
    EXPECT_FALSE(ReadRegistryText(RegistryRoot::LocalMachine, "Software\\Velmora", "InstallDir"));
    ASSERT_TRUE(WriteRegistryText(RegistryRoot::LocalMachine, "Software\\Velmora\\Norvane", "InstallDir", "/opt/nrv"));
    ASSERT_TRUE(WriteRegistryText(RegistryRoot::CurrentUser, "Software\\Velmora\\Norvane", "InstallDir", "/home/n"));
    // Key path and value name both match without regard to case.
    EXPECT_EQ(ReadRegistryText(RegistryRoot::LocalMachine, "software\\velmora\\NORVANE", "installdir"), "/opt/nrv");
    EXPECT_EQ(ReadRegistryText(RegistryRoot::CurrentUser, "Software\\Velmora\\Norvane", "InstallDir"), "/home/n");
    // The roots are separate: a key written under two of them is not visible through a third.
    EXPECT_FALSE(ReadRegistryText(RegistryRoot::ClassesRoot, "Software\\Velmora\\Norvane", "InstallDir"));
    EXPECT_FALSE(ReadRegistryText(RegistryRoot::LocalMachine, "Software\\Velmora\\Norvane", "Other"));
    // Only text values count.
    WriteBytes(nrv::platform::GetRegistryStorePath(),
               R"({"HKEY_LOCAL_MACHINE\\Software\\N": {"Number": 5, "Text": "t"}})");
    EXPECT_FALSE(ReadRegistryText(RegistryRoot::LocalMachine, "Software\\N", "Number"));
    // The store file was replaced directly on disk after earlier reads, so this also needs the
    // reader to pick up the new content.
    EXPECT_EQ(ReadRegistryText(RegistryRoot::LocalMachine, "Software\\N", "Text"), "t");
}

TEST(VersionScanner, RulesFromTheDefinition)
{
    const fs::path versioned = Program("Programs/app/norvane", "2.1.0.17");
    const fs::path unversioned = Program("Programs/app/plain", nullptr);
    const fs::path malformed = Program("Programs/app/bad", "2.1");
    const fs::path wide = Program("Programs/app/wide", "260.300.1.2");
    Program("Installed/bin/tool", "3.0.0.1");
    Program("Installed/direct", "4.0.0.0");
    nrv::platform::WriteRegistryText(RegistryRoot::LocalMachine, "Software\\Velmora\\Tool", "InstallDir",
                                     (Root() / "Installed").string());
    nrv::platform::WriteRegistryText(RegistryRoot::CurrentUser, "Software\\Velmora\\Direct", "Path",
                                     (Root() / "Installed").string());
    const std::string root = Root().string();

    // "not_installed" means that no rule led to a file, "unknown" that a file was found without a
    // readable version. Rules are alternatives: in SECOND the first file is missing, so the second
    // rule supplies 2.1.0.17.
    const struct
    {
        const char* sku;
        // JSON array text, pasted unquoted into the definition below.
        std::string rules;
        const char* version;
    } cases[] = {
        {"FILE", R"([{"file": ")" + versioned.string() + R"("}])", "2.1.0.17"},
        {"MISSING", R"([{"file": ")" + root + R"(/nothing"}])", "not_installed"},
        {"NO-VERSION", R"([{"file": ")" + unversioned.string() + R"("}])", "unknown"},
        {"MALFORMED", R"([{"file": ")" + malformed.string() + R"("}])", "unknown"},
        {"WIDE", R"([{"file": ")" + wide.string() + R"("}])", "260.300.1.2"},
        {"SECOND", R"([{"file": ")" + root + R"(/nothing"}, {"file": ")" + versioned.string() + R"("}])", "2.1.0.17"},
        {"DATA", R"([{"file": "<data>/Programs/app/norvane"}])", "2.1.0.17"},
        {"BACKSLASH", R"([{"file": "<data>\\Programs\\app\\norvane"}])", "2.1.0.17"},
        {"MISSPELT", R"([{"file": "<dta>/Programs/app/norvane"}])", "not_installed"},
        {"REGKEY", R"([{"regkey": ["HKEY_LOCAL_MACHINE\\Software\\Velmora\\Tool\\InstallDir", "tool", "bin"]}])",
         "3.0.0.1"},
        {"REGKEY-LOWER", R"([{"regkey": ["hkey_current_user\\Software\\Velmora\\Direct/Path", "direct"]}])", "4.0.0.0"},
        {"REGKEY-MISSING", R"([{"regkey": ["HKEY_LOCAL_MACHINE\\Software\\Velmora\\None\\InstallDir", "tool"]}])",
         "not_installed"},
        {"REGKEY-USERS", R"([{"regkey": ["HKEY_USERS\\Software\\Velmora\\Tool\\InstallDir", "tool", "bin"]}])",
         "not_installed"},
        {"REGKEY-SHORT", R"([{"regkey": ["HKEY_LOCAL_MACHINE\\Software\\Velmora\\Tool\\InstallDir"]}])",
         "not_installed"},
        {"OTHER-KIND", R"([{"msi": "x"}, {}])", "not_installed"},
    };
    std::string products;
    // Yields entries such as {"name": "N-FILE", "sku": "FILE", "rules": [...]}, with a comma
    // before each except the first. Name and sku differ, so a lookup by name would not pass for
    // one by sku.
    for (const auto& c : cases)
        products += std::string(products.empty() ? "" : ",") + R"({"name": "N-)" + c.sku + R"(", "sku": ")" + c.sku +
                    R"(", "rules": )" + c.rules + "}";
    const fs::path definition = Root() / "scanner.json";
    WriteBytes(definition, R"({"scanner": [)" + products + "]}");

    LogCapture log("update_manager debug\n");
    VersionScanner scanner(definition);
    EXPECT_TRUE(scanner.IsLoaded());
    for (const auto& c : cases)
    {
        const auto result = scanner.FindInstalledVersion(c.sku);
        EXPECT_EQ(result.version, c.version) << c.sku;
        EXPECT_EQ(result.key, std::make_pair(std::string(c.sku), std::string("soft")));
    }
    // Comes from REGKEY-SHORT, which gives a registry path but no file name. The rule is then
    // dropped and reported as unknown, like the unsupported "msi" kind.
    EXPECT_TRUE(log.Contains("Missing a string in RegkeyVersionFinder definition in json 'regkey'"));
    EXPECT_TRUE(log.Contains("Could not add Unknown Rule 'regkey'"));
    EXPECT_TRUE(log.Contains("Could not add Unknown Rule 'msi'"));
    EXPECT_TRUE(log.Contains("Reg Key is none of {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}"));
    EXPECT_TRUE(log.Contains("2 scan rules to find SECOND"));
    EXPECT_TRUE(log.Contains("Searching for Found FILE/2.1.0.17"));
    EXPECT_TRUE(log.Contains("FileVersion: Found version 2.1.0.17 for item "));

    const auto all = scanner.ScanAll();
    // Products without a version are listed too, so the result has one entry per row.
    EXPECT_EQ(all.size(), std::size(cases));
    for (const auto& c : cases)
        EXPECT_EQ(all.at({c.sku, "soft"}), c.version) << c.sku;
    EXPECT_EQ(scanner.FindInstalledVersion("NOT-LISTED").version, "not_installed");
}

TEST(VersionScanner, DefinitionFiles)
{
    // Must outlive the table, which keeps only a pointer to its characters. Parsing stops at
    // column 257, the first bracket beyond the 256 allowed levels.
    const std::string deep(100000, '[');
    const struct
    {
        const char* name;
        const char* text; // nullptr: no file
        // True once the file parses as JSON, even if it has no "scanner" node or holds a bad
        // entry.
        bool loaded;
        const char* logged;
        bool knowsGood;
    } cases[] = {
        {"missing", nullptr, false, "Could not find scanner definition file: ", false},
        {"not json", "{", false, " Caught exception while parsing json file ", false},
        {"comment", R"({"scanner": []} // none)", false, "comment.json: line 1, column 17: ", false},
        {"nested far too deep", deep.c_str(), false, "line 1, column 257: nested deeper than 256 levels", false},
        {"no scanner node", R"({"other": []})", true, "'scanner' node not found in scanner definition file: ", false},
        {"bad entry skipped",
         R"({"scanner": [{"name": "Bad", "rules": []}, {"name": "Good", "sku": "GOOD", "rules": []}]})", true,
         "Bad scanner definition for product 'Bad': ", true},
        {"entries as an object", R"({"scanner": {"a": {"name": "Good", "sku": "GOOD", "rules": {"r": {}}}}})", true,
         "0 scan rules to find GOOD", true},
    };
    for (const auto& c : cases)
    {
        // The row name becomes the file name, and the "comment" row expects "comment.json" in its
        // message, so renaming that row breaks it.
        const fs::path path = Root() / (std::string(c.name) + ".json");
        if (c.text != nullptr)
            WriteBytes(path, c.text);
        LogCapture log("update_manager info\n");
        VersionScanner scanner(path);
        EXPECT_EQ(scanner.IsLoaded(), c.loaded) << c.name;
        // No version has been looked up yet, so even the "0 scan rules" message must appear
        // without a lookup.
        EXPECT_TRUE(log.Contains(c.logged)) << c.name << "\n" << log.All();
        EXPECT_EQ(scanner.HasProduct("GOOD"), c.knowsGood) << c.name;
    }

    LogCapture log("update_manager debug\n");
    // An empty path means no definition: unlike a missing file, it logs nothing. The braces
    // matter, since parentheses would declare a function here.
    VersionScanner empty{fs::path()};
    EXPECT_FALSE(empty.IsLoaded());
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(empty.FindInstalledVersion("ANY").version, "not_installed");
    // An exact count, so an extra debug message during a lookup fails the test.
    EXPECT_EQ(log.Lines().size(), 2u);
}
