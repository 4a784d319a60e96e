/*
 * Exercises sorted folder listings, known folder lookup, process helpers, child processes and a
 * guard against broken pipe signals, against the real file system, environment and kernel. Most of
 * what is checked depends on state the whole process shares: environment variables, the time
 * source, the time zone and the handler for SIGPIPE. A test therefore sets that state first, calls
 * the function, and compares the answer. The folder tests go from single lookups to tables of
 * rows, where each row is an environment or a file layout with the path, problem and notes
 * expected of it. Their order of work matters, since a lookup reads the variables as they stand at
 * the call.
 */
#include "platform/Directory.h"
#include "platform/KnownFolders.h"
#include "platform/PipeSignal.h"
#include "platform/Process.h"
#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace nrv::platform;

TEST(Directory, ListsNamesCaseInsensitivelySorted)
{
    // createTempFile only picks an unused name; nothing is on disk until the folder is created.
    const juce::File folder = juce::File::createTempFile("");
    folder.createDirectory();
    // Alpha.json and alpha.JSON differ by case alone, so the file system must tell case apart for
    // both to exist.
    for (const char* name : {"beta.json", "Alpha.json", "alpha.JSON", "Gamma", "_first"})
        folder.getChildFile(name).create();

    // The underscore (0x5F) comes before the lower case letters (from 0x61) but after the upper
    // case ones (up to 0x5A), so _first in front means names compare as if in lower case. Gamma
    // after beta.json shows the same folding; plain byte order would put it before.
    EXPECT_EQ(ListDirectorySorted(folder.getFullPathName().toStdString()),
              (std::vector<std::string>{"_first", "Alpha.json", "alpha.JSON", "beta.json", "Gamma"}));
    // A folder that cannot be listed gives an empty list, the same answer as an empty folder.
    EXPECT_TRUE(ListDirectorySorted("/no/such/folder").empty());
    folder.deleteRecursively();
}

TEST(KnownFolders, DataRootOverridesProgramDataAndDownloads)
{
    ::setenv("NORVANE_DATA_ROOT", "/tmp/some-root/", 1);
    // The trailing slash is dropped, so a name can be appended with a single slash, as Downloads
    // shows.
    EXPECT_EQ(GetKnownFolder(KnownFolder::ProgramData), "/tmp/some-root");
    EXPECT_EQ(GetKnownFolder(KnownFolder::Downloads), "/tmp/some-root/Downloads");

    // Copied into a string because the pointer getenv returns may no longer hold once setenv
    // changes the variable.
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/tester", 1);
    ::setenv("XDG_DESKTOP_DIR", "/home/tester/Schreibtisch/", 1);
    // The data root is still set here, yet the desktop comes from its own variable and the profile
    // from HOME: the override does not reach these two.
    EXPECT_EQ(GetKnownFolder(KnownFolder::Desktop), "/home/tester/Schreibtisch");
    EXPECT_EQ(GetKnownFolder(KnownFolder::Profile), "/home/tester");
    ::unsetenv("XDG_DESKTOP_DIR");
    ::setenv("HOME", home.c_str(), 1);
}

// A folder named in bytes that are no UTF-8 text is one the system does not name: replaced, the
// name would lead to another folder.
TEST(KnownFolders, APathThatIsNoTextNamesNoFolder)
{
    const std::string root = std::getenv("NORVANE_DATA_ROOT") != nullptr ? std::getenv("NORVANE_DATA_ROOT") : "";
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("NORVANE_DATA_ROOT", "/tmp/some\x80root", 1);
    ::setenv("HOME", "/home/te\xC3ster", 1);
    ::setenv("XDG_DESKTOP_DIR", "/home/\xFF" "desk", 1);
    // Set but unreadable counts as no override, not as a repaired path.
    EXPECT_EQ(GetDataRootOverride(), std::nullopt);
    // The four folders cover all three broken variables: the first two hang on the data root, the
    // desktop on XDG_DESKTOP_DIR and the profile on HOME.
    for (const KnownFolder folder : {KnownFolder::ProgramData, KnownFolder::Downloads, KnownFolder::Desktop,
                                     KnownFolder::Profile})
        EXPECT_EQ(GetKnownFolder(folder), std::nullopt) << static_cast<int>(folder);
    ::setenv("HOME", "/home/te\xC3\xA4ster", 1);
    ::unsetenv("XDG_DESKTOP_DIR");
    ::unsetenv("NORVANE_DATA_ROOT");
    // C3 A4 is a complete two-byte sequence, where C3 followed by a plain letter above was a cut
    // one. Names outside ASCII are fine and come back byte for byte.
    EXPECT_EQ(GetKnownFolder(KnownFolder::Profile), "/home/te\xC3\xA4ster");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("NORVANE_DATA_ROOT", root.c_str(), 1);
}

namespace known_folders
{
// These variables set (nullptr: unset) for as long as it lives; then as they were.
class ScopedEnvironment
{
public:
    // Applies the pairs in order, so when a name appears twice the later value wins. Each old
    // value is saved just before its own change, which means the second entry for a name holds the
    // value the first one set.
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, const char*>>& values)
    {
        for (const auto& [name, value] : values)
        {
            const char* old = std::getenv(name.c_str());
            // The value is copied before setenv can invalidate the pointer, and the optional keeps
            // an unset variable apart from an empty one.
            mSaved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            if (value != nullptr)
                ::setenv(name.c_str(), value, 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    ~ScopedEnvironment()
    {
        // Undone in reverse, or a name given twice would end wrong. With HOME set to /home/t and
        // then to /, the saved values are the original and /home/t; going backwards restores
        // /home/t first and the original last.
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it)
        {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    // One entry for each change, in the order made; no value means the variable was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};
} // namespace known_folders

// A variable that names no folder (unset, empty, relative, no UTF-8 text) is said by its name and
// its value as shown; only an XDG base folder falls back to one below HOME, and says so.
TEST(KnownFolders, AFolderThatCannotBeNamedSaysWhichVariableAndWhy)
{
    // The environment holds only what differs from the defaults set in the loop. An absent path
    // expects a refusal with its reason in problem, while notes tell of a fallback taken.
    struct Row
    {
        const char* name;
        std::vector<std::pair<std::string, const char*>> environment;
        KnownFolder folder;
        std::optional<std::string> path;
        std::string problem = {};
        std::vector<std::string> notes = {};
    };
    const std::string longName(300, 'a');
    // The value is 302 bytes, with the bad one last. The message shows the slash and 199 letters,
    // 200 characters in all, then an ellipsis, so the bad byte is cut from the text shown but
    // still decides the reason given.
    const std::string longHome = "/" + longName + "\xFF";
    const std::string shownLongHome = "/" + longName.substr(0, 199) + "\xE2\x80\xA6";
    const char* replacement = "\xEF\xBF\xBD";
    // The data below HOME need a home folder that is there.
    const std::string home = std::string(std::getenv("NORVANE_DATA_ROOT")) + "/home";
    ASSERT_TRUE(juce::File(home).createDirectory().wasOk());
    // An empty XDG_DATA_HOME falls back without a note, as if unset, while an empty data root or
    // HOME is a problem. With no HOME to build on, the fallback is noted by its pattern,
    // HOME/.local/share, and the lookup still fails. The rows keep bare pointers into home and
    // longHome, so those strings must outlive them.
    const Row rows[] = {
        {"data root no text", {{"NORVANE_DATA_ROOT", "/tmp/r\x80" "bad"}}, KnownFolder::ProgramData, std::nullopt,
         std::string("NORVANE_DATA_ROOT is \"/tmp/r") + replacement + "bad\", which is not UTF-8 text"},
        {"data root empty", {{"NORVANE_DATA_ROOT", ""}}, KnownFolder::Downloads, std::nullopt,
         "NORVANE_DATA_ROOT is set but empty"},
        {"data root relative", {{"NORVANE_DATA_ROOT", "data"}}, KnownFolder::ProgramData, std::nullopt,
         "NORVANE_DATA_ROOT is \"data\", which is not an absolute path"},
        {"XDG data relative", {{"XDG_DATA_HOME", "data"}, {"HOME", home.c_str()}}, KnownFolder::ProgramData,
         home + "/.local/share", "",
         {"XDG_DATA_HOME is \"data\", which is not an absolute path: " + home + "/.local/share is used instead"}},
        {"XDG data no text, no home", {{"XDG_DATA_HOME", "/d\xC0\xAF"}, {"HOME", nullptr}}, KnownFolder::ProgramData,
         std::nullopt, "HOME is not set",
         {std::string("XDG_DATA_HOME is \"/d") + replacement + replacement +
          "\", which is not UTF-8 text: HOME/.local/share is used instead"}},
        {"XDG data empty", {{"XDG_DATA_HOME", ""}, {"HOME", home.c_str()}}, KnownFolder::ProgramData,
         home + "/.local/share"},
        {"home missing", {}, KnownFolder::ProgramData, std::nullopt, "HOME is \"/home/t\", which names no folder"},
        {"home the root folder", {{"HOME", "/"}}, KnownFolder::ProgramData, "/.local/share"},
        {"home empty", {{"HOME", ""}}, KnownFolder::Desktop, std::nullopt, "HOME is set but empty"},
        {"home unset", {{"HOME", nullptr}}, KnownFolder::Downloads, std::nullopt, "HOME is not set"},
        {"home relative", {{"HOME", "home"}}, KnownFolder::Profile, std::nullopt,
         "HOME is \"home\", which is not an absolute path"},
        {"home long", {{"HOME", longHome.c_str()}}, KnownFolder::Desktop, std::nullopt,
         "HOME is \"" + shownLongHome + "\", which is not UTF-8 text"},
        {"desktop relative", {{"XDG_DESKTOP_DIR", "Desk"}}, KnownFolder::Desktop, std::nullopt,
         "XDG_DESKTOP_DIR is \"Desk\", which is not an absolute path"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Every variable these rows depend on is cleared or fixed first, so the machine's own
        // settings cannot change a result. The row "home missing" adds nothing and tests the
        // default HOME itself, which must therefore not exist.
        std::vector<std::pair<std::string, const char*>> environment = {
            {"NORVANE_DATA_ROOT", nullptr}, {"XDG_DATA_HOME", nullptr},    {"XDG_CONFIG_HOME", nullptr},
            {"XDG_DESKTOP_DIR", nullptr},   {"XDG_DOWNLOAD_DIR", nullptr}, {"HOME", "/home/t"}};
        // Appended after the defaults so that the row's values are set last and win.
        environment.insert(environment.end(), row.environment.begin(), row.environment.end());
        const known_folders::ScopedEnvironment scope(environment);
        const FolderLookup found = LookUpKnownFolder(row.folder);
        EXPECT_EQ(found.path, row.path);
        EXPECT_EQ(found.problem, row.problem);
        EXPECT_EQ(found.notes, row.notes);
    }
}

// The documents folder is the user's list's XDG_DOCUMENTS_DIR, HOME/Documents without one. A list
// that is there but no regular file (a pipe that never answers, a link to an endless device) is
// never waited on or read without end: passed over as a missing one is, and said.
TEST(KnownFolders, DocumentsComeFromTheUsersListReadOnlyAsARegularFile)
{
    struct Row
    {
        const char* name;
        // Puts the row's kind of list at the given path and says whether that worked; "missing"
        // leaves the path empty on purpose.
        std::function<bool(const std::string& list)> make;
        std::string path;
        std::vector<std::string> notes;
    };
    const juce::File home = juce::File::createTempFile("home");
    ASSERT_TRUE(home.getChildFile(".config").createDirectory().wasOk());
    const std::string h = home.getFullPathName().toStdString();
    const std::string list = h + "/.config/user-dirs.dirs";
    // Opening a pipe with no writer blocks, and /dev/zero has no end, so a lookup that read either
    // would hang the test instead of failing it. Docs is never created here: the folder named in
    // the list is returned without having to exist.
    const Row rows[] = {
        {"named", [](const std::string& file)
         { return juce::File(file).replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", false, false, "\n"); },
         h + "/Docs", {}},
        {"missing", [](const std::string&) { return true; }, h + "/Documents", {}},
        {"a pipe", [](const std::string& file) { return ::mkfifo(file.c_str(), 0644) == 0; }, h + "/Documents",
         {list + " is not read (not a regular file): " + h + "/Documents is used instead"}},
        {"a link to /dev/zero", [](const std::string& file) { return ::symlink("/dev/zero", file.c_str()) == 0; },
         h + "/Documents", {list + " is not read (not a regular file): " + h + "/Documents is used instead"}},
    };
    // Without XDG_CONFIG_HOME the list is sought in .config below HOME, which is where the rows
    // put it.
    const known_folders::ScopedEnvironment scope(
        {{"XDG_CONFIG_HOME", nullptr}, {"XDG_DOCUMENTS_DIR", nullptr}, {"HOME", h.c_str()}});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ::unlink(list.c_str());
        // The path must be free by now, since mkfifo and symlink fail on a name that exists.
        // Unlinking removes a link itself and leaves its target alone.
        ASSERT_TRUE(row.make(list));
        const FolderLookup found = LookUpKnownFolder(KnownFolder::Documents);
        EXPECT_EQ(found.path, row.path);
        EXPECT_EQ(found.problem, "");
        EXPECT_EQ(found.notes, row.notes);
    }
    home.deleteRecursively();
}

// The data folder is where the kernel leads its name, for every reader and for as long as it is
// named so; what is no folder is refused by name.
TEST(KnownFolders, TheDataFolderIsTheOneTheKernelResolves)
{
    const std::string root = std::getenv("NORVANE_DATA_ROOT");
    const std::string d = root + "/D";
    ASSERT_TRUE(juce::File(d + "/real/sub").createDirectory().wasOk());
    ASSERT_TRUE(juce::File(d + "/other/sub").createDirectory().wasOk());
    ASSERT_EQ(::symlink((d + "/real/sub").c_str(), (d + "/link").c_str()), 0);
    ASSERT_TRUE(juce::File(d + "/file").replaceWithText("x"));
    // In the first row the link leads to real/sub, whose parent is real; shortening "link/.." as
    // text would give d instead. Parts that do not exist yet are allowed after the resolved ones,
    // but not a ".." below them, because the kernel cannot pass through a missing folder.
    const struct
    {
        const char* name;
        std::string dataRoot;
        std::optional<std::string> path;
        std::string problem = {};
    } rows[] = {
        {"through a link and ..", d + "/link/..", d + "/real"},
        {"to be made below a link", d + "/link/new/root", d + "/real/sub/new/root"},
        {"a file", d + "/file", std::nullopt, "NORVANE_DATA_ROOT is \"" + d + "/file\", which is not a folder"},
        {"below a file", d + "/file/root", std::nullopt,
         "NORVANE_DATA_ROOT is \"" + d + "/file/root\": " + d + "/file is not a folder"},
        {".. below a folder to be made", d + "/new/../root", std::nullopt,
         "NORVANE_DATA_ROOT is \"" + d + "/new/../root\", which leads through a folder that does not exist"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const known_folders::ScopedEnvironment scope(
            std::vector<std::pair<std::string, const char*>>{{"NORVANE_DATA_ROOT", row.dataRoot.c_str()}});
        const FolderLookup found = LookUpKnownFolder(KnownFolder::ProgramData);
        EXPECT_EQ(found.path, row.path);
        EXPECT_EQ(found.problem, row.problem);
        // Downloads follows the data root in both outcomes: below it when it resolves, nowhere
        // when it is refused.
        EXPECT_EQ(GetKnownFolder(KnownFolder::Downloads), row.path ? std::optional(*row.path + "/Downloads") : std::nullopt);
    }

    // Once resolved, a link turned elsewhere leads no reader away from it.
    const std::string throughLink = d + "/link/..";
    const known_folders::ScopedEnvironment scope(
        std::vector<std::pair<std::string, const char*>>{{"NORVANE_DATA_ROOT", throughLink.c_str()}});
    // This first answer is the one that must last. The link is then turned to other/sub, and
    // resolving the unchanged variable afresh would give other, splitting the program's data
    // between two folders.
    ASSERT_EQ(GetKnownFolder(KnownFolder::ProgramData), d + "/real");
    ASSERT_EQ(::unlink((d + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((d + "/other/sub").c_str(), (d + "/link").c_str()), 0);
    EXPECT_EQ(GetKnownFolder(KnownFolder::ProgramData), d + "/real");
    EXPECT_EQ(GetKnownFolder(KnownFolder::Downloads), d + "/real/Downloads");
}

TEST(Process, ModulePathThreadIdAndClock)
{
    // Tied to the name of the test program: renaming that target means changing this text.
    EXPECT_EQ(juce::File(GetModuleFilePath()).getFileName(), "platform_tests");

    std::uint32_t other = 0;
    // The join makes the write to other visible here before it is read.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, GetCurrentThreadId());

    const std::int64_t now = GetSystemTime100ns();
    // Counted from 1970, 1.6e16 steps of 100 ns are 1.6e9 seconds, which falls in September 2020.
    EXPECT_GT(now, 16000000000000000LL); // after 2020
    // The source's number comes back unscaled, so a source must count in 100 ns steps itself. It
    // is replaced again below, as it would otherwise outlast this test.
    SetSystemTimeSource([]() -> std::int64_t { return 42; });
    EXPECT_EQ(GetSystemTime100ns(), 42);
    SetSystemTimeSource(nullptr);
}

TEST(Process, LocalTimeTextPadsTheDayWithAZero)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // With the zone set to UTC, local time is UTC on any machine. The C library's ctime would pad
    // this day with a space; the zero and the closing newline are both part of the expected text.
    EXPECT_EQ(FormatLocalTime(1457186829), "Sat Mar 05 14:07:09 2016\n");
    EXPECT_EQ(FormatLocalTime(0), "Thu Jan 01 00:00:00 1970\n");
}

// The log's time reads the same while the process's locale is a user's (JUCE's key handler sets it).
TEST(Process, LocalTimeTextIsTheSameWhateverTheLocale)
{
    NRV_NEED_COMMA_LOCALE(comma);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const nrv::test::ProcessLocale locale(comma);
    EXPECT_EQ(FormatLocalTime(1457186829), "Sat Mar 05 14:07:09 2016\n");
    // A second date brings in other names, Sun and Dec, which a German locale, for one, would
    // write differently.
    EXPECT_EQ(FormatLocalTime(1450000000), "Sun Dec 13 09:46:40 2015\n");
}

#include "platform/Spawn.h"

TEST(Spawn, ArgumentsAreNeverInterpreted)
{
    // Only a name, with no file behind it, so its existence later can only come from a command
    // that ran. In the first call sh takes the extra argument as its $0, and the exit code 3 comes
    // back as the result.
    const juce::File marker = juce::File::createTempFile(".marker");
    // A shell would run the second command; an argument vector passes it on as text.
    EXPECT_EQ(RunProcess({"sh", "-c", "exit 3", "; touch " + marker.getFullPathName().toStdString()}), 3);
    EXPECT_EQ(RunProcess({"echo", "$(touch " + marker.getFullPathName().toStdString() + ")"}), 0);
    EXPECT_FALSE(marker.exists());
    // No value means nothing was started, which keeps it apart from any exit code a program could
    // return. An empty argument list names no program and ends the same way.
    EXPECT_FALSE(RunProcess({"/no/such/program"}).has_value());
    EXPECT_FALSE(RunProcess({}).has_value());
}

namespace
{
// Atomic because it is changed inside a signal handler.
std::atomic<int> gPipeSignals{0};

bool PipeSignalBlocked()
{
    // With a null set the call changes nothing and only reads the calling thread's mask.
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

bool PipeSignalPending()
{
    sigset_t pending;
    ::sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}
} // namespace

// A write to a connection whose other end has gone fails with EPIPE while a guard lives, and the
// SIGPIPE it raised is never delivered: none is left waiting once the guard ends, and the thread
// takes the signal as before. Guards nest: an inner one leaves the block to the outer one.
TEST(QuietBrokenPipe, AWriteToAClosedConnectionFailsWithoutASignal)
{
    struct sigaction counting{};
    // A handler that counts also keeps the process alive, since the default action for SIGPIPE
    // ends it.
    counting.sa_handler = [](int) { gPipeSignals.fetch_add(1); };
    sigemptyset(&counting.sa_mask);
    struct sigaction previous{};
    ASSERT_EQ(::sigaction(SIGPIPE, &counting, &previous), 0);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ::close(ends[1]);
    {
        const QuietBrokenPipe outer;
        {
            const QuietBrokenPipe inner;
            // Cleared so that EPIPE below can only come from this write.
            errno = 0;
            EXPECT_EQ(::write(ends[0], "x", 1), -1);
            EXPECT_EQ(errno, EPIPE);
        }
        // The inner guard has ended, yet the block must hold; had it been lifted, the next write
        // would raise the count.
        EXPECT_TRUE(PipeSignalBlocked());
        EXPECT_EQ(::write(ends[0], "x", 1), -1);
    }
    EXPECT_FALSE(PipeSignalBlocked());
    EXPECT_FALSE(PipeSignalPending());
    // A signal still waiting when the block is lifted would be delivered at that moment, so a zero
    // here shows that both were taken away beforehand.
    EXPECT_EQ(gPipeSignals.load(), 0);
    // Without a guard the signal comes, as the process asked.
    EXPECT_EQ(::write(ends[0], "x", 1), -1);
    // No waiting is needed: SIGPIPE goes to the writing thread and, being unblocked, is handled
    // before the write returns.
    EXPECT_EQ(gPipeSignals.load(), 1);
    ::close(ends[0]);
    ::sigaction(SIGPIPE, &previous, nullptr);
}
