// The program started with a folder variable it cannot use: it says which variable and why, and
// writes nothing anywhere the user did not point. Each start runs in a scratch folder of the test's
// own, with its own HOME, so that anything written outside it shows.
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

using nrv::test::DataRoot;
using nrv::test::ReadFile;
using nrv::test::WriteFile;

using namespace nrv::test::program;

namespace data_folder_program
{
// Every path below `folder` (none when it is not there), names that are no UTF-8 text included.
std::set<std::string> Tree(const std::string& folder)
{
    std::set<std::string> paths;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        paths.insert(it->path().string());
    return paths;
}

// The entries of the root folder whose names start with `prefix`.
std::set<std::string> InTheRootFolder(const std::string& prefix)
{
    std::set<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/", error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().rfind(prefix, 0) == 0)
            names.insert(it->path().string());
    return names;
}

// The settings tool JUCE starts to read the display's scale (dconf) keeps its cache below HOME
// as given, whatever the program makes of it: HOME/.cache/dconf/user and the folders to it.
bool IsTheSettingsToolsCache(const std::string& path, const std::set<std::string>& made)
{
    const std::string cache = "/.cache/dconf/user";
    for (const std::string& other : made)
        if (other.size() >= cache.size() && other.compare(other.size() - cache.size(), cache.size(), cache) == 0 &&
            (other == path || other.rfind(path + "/", 0) == 0))
            return true;
    return false;
}

// Nothing new in `after` that is not below `folder` (none given: nothing new at all).
testing::AssertionResult OnlyBelow(const std::set<std::string>& after, const std::set<std::string>& before,
                                   const std::string& folder = {})
{
    for (const std::string& path : after)
        if (before.count(path) == 0 && (folder.empty() || path.rfind(folder + "/", 0) != 0) &&
            !IsTheSettingsToolsCache(path, after))
            return testing::AssertionFailure() << path << " was made outside " << folder;
    return testing::AssertionSuccess();
}

std::string Replaced(std::string text, const std::string& scratch)
{
    for (auto at = text.find("<s>"); at != std::string::npos; at = text.find("<s>", at + scratch.size()))
        text.replace(at, 3, scratch);
    return text;
}

enum class Outcome
{
    // A box says why, the program ends with a failure once it is answered and has written nothing.
    Refused,
    // The data go below HOME/.local/share, and the log says why.
    FallsBackToHome,
    // The data go into `data` (the data root when none is given); a box says why the log file is
    // not used, and the program runs on, its log in its standard output.
    LogFileRefused,
    // The window comes and the data go into `data`.
    DataThere,
    // The window comes and the log goes into `logFile`.
    LogThere,
};

struct Case
{
    const char* name;
    std::vector<std::string> entries; // "<s>" stands for the scratch folder
    std::vector<std::string> removed;
    std::string said;
    Outcome outcome = Outcome::Refused;
    // What the scratch folder holds besides "home" and "work" before the start.
    std::function<bool(const std::string& scratch)> make = {};
    std::string data = {};
    std::string outputFile = {}; // log.conf's OutputFile (none: the unplaced log name), made in `data` beforehand
    std::string logFile = {};
};

bool MakeFile(const std::string& path)
{
    return juce::File(path).replaceWithText("not a folder");
}

std::string UnplacedLogName()
{
    return "norvane-unplaced-" + std::to_string(::getpid()) + ".log";
}

// Starts the program as the case says in a scratch folder of its own, holding "home" and "work"
// (its working folder, where a relative path would lead), and checks what comes and what is written.
void StartIn(const juce::File& scratch, const Case& c)
{
    const std::string logName = UnplacedLogName();
    const std::string s = scratch.getFullPathName().toStdString();
    ASSERT_TRUE(scratch.getChildFile("home").createDirectory().wasOk());
    const juce::File work = scratch.getChildFile("work");
    ASSERT_TRUE(work.createDirectory().wasOk());
    if (c.make)
    {
        ASSERT_TRUE(c.make(s));
    }
    const juce::File output = scratch.getSiblingFile(scratch.getFileName() + ".out");
    const juce::File fallbackLog = DataRoot().getChildFile("logs/" + scratch.getFileName() + ".log");
    ASSERT_TRUE(fallbackLog.getParentDirectory().createDirectory().wasOk());
    const juce::File data = !c.data.empty()                       ? juce::File(Replaced(c.data, s))
                            : c.outcome == Outcome::LogFileRefused ? scratch.getChildFile("root")
                                                                   : scratch.getChildFile("home/.local/share");
    const juce::File conf = data.getChildFile("Velmora/Norvane/Resources/log.conf");
    const std::string rest = "\nExtendedFilename 0\ninit notice\n";
    if (c.outcome == Outcome::LogFileRefused || c.outcome == Outcome::LogThere)
        WriteFile(conf, "OutputFile " + (c.outputFile.empty() ? logName : Replaced(c.outputFile, s)) + rest);
    else if (c.outcome == Outcome::FallsBackToHome)
        WriteFile(conf, "OutputFile " + fallbackLog.getFullPathName().toStdString() + rest);
    const std::set<std::string> before = Tree(s);
    const std::set<std::string> velmoraBefore = Tree("/Velmora");

    std::vector<std::string> entries;
    for (const std::string& entry : c.entries)
        entries.push_back(Replaced(entry, s));
    // Its standard output, where the log goes until a log file is open.
    const std::vector<std::string> launcher = {"sh", "-c",
                                               "cd '" + work.getFullPathName().toStdString() + "' && exec \"$0\" >'" +
                                                   output.getFullPathName().toStdString() + "'"};
    nrv::test::WindowManager windowManager;
    Program program(entries, c.removed, {}, launcher);
    const std::string said = Replaced(c.said, s);
    std::set<std::string> made;

    if (c.outcome == Outcome::FallsBackToHome)
    {
        ASSERT_TRUE(WaitFor([&] { return ReadFile(fallbackLog).find("Norvane init OK.") != std::string::npos; }))
            << ReadFile(output);
        EXPECT_NE(ReadFile(fallbackLog).find("| warning | " + said + "\n"), std::string::npos) << ReadFile(fallbackLog);
        EXPECT_EQ(program.Interrupt(), 0);
        EXPECT_TRUE(data.getChildFile("Velmora/Norvane/tmp/nrvu.pref").existsAsFile());
        EXPECT_TRUE(OnlyBelow(Tree(s), before, data.getFullPathName().toStdString()));
        return;
    }
    if (c.outcome == Outcome::Refused || c.outcome == Outcome::LogFileRefused)
    {
        const std::string title = c.outcome == Outcome::Refused ? "^Norvane cannot start$" : "^Error$";
        ASSERT_TRUE(WaitFor([&] { return Shows(title); })) << ReadFile(output);
        EXPECT_NE(ReadFile(output).find(said), std::string::npos) << ReadFile(output);
        ASSERT_TRUE(PressInBox(title, "Return")) << ReadFile(output);
    }
    if (c.outcome == Outcome::Refused)
    {
        EXPECT_NE(ReadFile(output).find(": Norvane cannot start without it"), std::string::npos) << ReadFile(output);
        EXPECT_EQ(program.Wait(), 1) << ReadFile(output);
        EXPECT_TRUE(OnlyBelow(Tree(s), before));
    }
    else
    {
        // It runs on; the shipped log configuration logs the start too.
        const juce::File log = c.outcome == Outcome::LogThere ? juce::File(Replaced(c.logFile, s)) : output;
        ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Norvane init OK.") != std::string::npos; }))
            << ReadFile(output);
        EXPECT_TRUE(Shows("^Norvane( - |$)"));
        EXPECT_EQ(program.Interrupt(), 0);
        EXPECT_TRUE(conf.existsAsFile());
        EXPECT_TRUE(data.getChildFile("Velmora/Norvane/tmp/nrvu.pref").existsAsFile());
        EXPECT_EQ(Tree(work.getFullPathName().toStdString()), std::set<std::string>());
        made = Tree(s);
        made.erase(log.getFullPathName().toStdString());
        // A data folder not there yet is made with the folders to it.
        for (juce::File above = data; above.isAChildOf(scratch); above = above.getParentDirectory())
            made.erase(above.getFullPathName().toStdString());
        EXPECT_TRUE(OnlyBelow(made, before, data.getFullPathName().toStdString()));
    }
    EXPECT_EQ(InTheRootFolder(logName), std::set<std::string>());
    EXPECT_EQ(Tree("/Velmora"), velmoraBefore);
}
} // namespace data_folder_program

using namespace data_folder_program;

TEST(DataFolderProgram, AFolderVariableThatCannotBeUsedIsSaidAndNothingIsWrittenElsewhere)
{
    NRV_REQUIRE_DISPLAY();
    const std::string logName = UnplacedLogName();
    const std::string root = "NORVANE_DATA_ROOT";
    const std::string xdg = "XDG_DATA_HOME";
    const Case cases[] = {
        {"data root not UTF-8", {root + "=<s>/root\x80" "bad", "HOME=<s>/home"}, {},
         "NORVANE_DATA_ROOT is \"<s>/root\xEF\xBF\xBD" "bad\", which is not UTF-8 text"},
        {"data root empty", {root + "=", "HOME=<s>/home"}, {}, "NORVANE_DATA_ROOT is set but empty"},
        {"data root relative", {root + "=root", "HOME=<s>/home"}, {},
         "NORVANE_DATA_ROOT is \"root\", which is not an absolute path"},
        {"home not UTF-8", {"HOME=<s>/home\xFF" "bad"}, {root, xdg},
         "HOME is \"<s>/home\xEF\xBF\xBD" "bad\", which is not UTF-8 text"},
        {"home unset", {}, {root, xdg, "HOME"}, "HOME is not set"},
        {"home empty", {"HOME="}, {root, xdg}, "HOME is set but empty"},
        {"home relative", {"HOME=home"}, {root, xdg}, "HOME is \"home\", which is not an absolute path"},
        {"XDG data folder not UTF-8", {xdg + "=<s>/xdg\xC0\xAF" "bad", "HOME=<s>/home"}, {root},
         "XDG_DATA_HOME is \"<s>/xdg\xEF\xBF\xBD\xEF\xBF\xBD" "bad\", which is not UTF-8 text: <s>/home/.local/share "
         "is used instead",
         Outcome::FallsBackToHome},
        {"log file on the desktop, home not UTF-8", {root + "=<s>/root", "HOME=<s>/home\xFF" "bad"},
         {xdg, "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR"},
         "The log file " + logName +
             " is named without a folder, for the desktop, which cannot be named: HOME is \"<s>/home\xEF\xBF\xBD"
             "bad\", which is not UTF-8 text",
         Outcome::LogFileRefused},
        {"home missing", {"HOME=<s>/gone/home"}, {root, xdg}, "HOME is \"<s>/gone/home\", which names no folder"},
        {"home a file", {"HOME=<s>/file"}, {root, xdg}, "HOME is \"<s>/file\", which is not a folder",
         Outcome::Refused, [](const std::string& s) { return MakeFile(s + "/file"); }},
        {"data root a file", {root + "=<s>/file", "HOME=<s>/home"}, {},
         "NORVANE_DATA_ROOT is \"<s>/file\", which is not a folder", Outcome::Refused,
         [](const std::string& s) { return MakeFile(s + "/file"); }},
        {"data root below a file", {root + "=<s>/file/root", "HOME=<s>/home"}, {},
         "NORVANE_DATA_ROOT is \"<s>/file/root\": <s>/file is not a folder", Outcome::Refused,
         [](const std::string& s) { return MakeFile(s + "/file"); }},
        {"XDG data folder a file", {xdg + "=<s>/file", "HOME=<s>/home"}, {root},
         "XDG_DATA_HOME is \"<s>/file\", which is not a folder", Outcome::Refused,
         [](const std::string& s) { return MakeFile(s + "/file"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartIn(DataRoot().getChildFile(juce::String("scratch-") + juce::String(&c - cases)), c);
    }
}

// The data root as the kernel resolves it is the one folder the data go to; the log file is opened
// only as a regular file or a new one, a name without a folder on the desktop.
TEST(DataFolderProgram, TheDataAndTheLogGoWhereTheirNamesLead)
{
    NRV_REQUIRE_DISPLAY();
    const std::string root = "NORVANE_DATA_ROOT";
    const std::vector<std::string> removed = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR"};
    const Case starts[] = {
        {"data root through a link and ..", {root + "=<s>/D/link/..", "HOME=<s>/home"}, removed, {}, Outcome::DataThere,
         [](const std::string& s)
         {
             return juce::File(s + "/D/real/sub").createDirectory().wasOk() &&
                    ::symlink((s + "/D/real/sub").c_str(), (s + "/D/link").c_str()) == 0;
         },
         "<s>/D/real"},
        {"data root missing", {root + "=<s>/new/root", "HOME=<s>/home"}, removed, {}, Outcome::DataThere, {},
         "<s>/new/root"},
        {"log file a pipe", {root + "=<s>/root", "HOME=<s>/home"}, removed,
         "The log file <s>/log.fifo is not used (not a regular file): the log goes to the terminal",
         Outcome::LogFileRefused, [](const std::string& s) { return ::mkfifo((s + "/log.fifo").c_str(), 0644) == 0; },
         "<s>/root", "<s>/log.fifo"},
        {"log file a link to a device", {root + "=<s>/root", "HOME=<s>/home"}, removed,
         "The log file <s>/zero.log is not used (not a regular file): the log goes to the terminal",
         Outcome::LogFileRefused,
         [](const std::string& s) { return ::symlink("/dev/zero", (s + "/zero.log").c_str()) == 0; }, "<s>/root",
         "<s>/zero.log"},
        {"log file name with a backslash", {root + "=<s>/root", "HOME=<s>/home"}, removed, {}, Outcome::LogThere,
         [](const std::string& s) { return juce::File(s + "/home/Desktop").createDirectory().wasOk(); }, "<s>/root",
         "nrvqa\\probe.log", "<s>/home/Desktop/nrvqa\\probe.log"},
    };
    for (const Case& c : starts)
    {
        SCOPED_TRACE(c.name);
        StartIn(DataRoot().getChildFile(juce::String("start-") + juce::String(&c - starts)), c);
    }
}
