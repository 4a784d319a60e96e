/*
 * Exercises the update check against a local HTTP server and the hand-over to an external updater
 * tool. A check compares the published version with the running one; a launch copies the tool into
 * a private folder under the product's data folder and replaces the calling process with that
 * copy. Launches expected to succeed therefore run in a forked child, while refusals and failures
 * run in the test process because the call returns. Small shell scripts play the updater and write
 * what they received to files, which the tests read afterwards. The product's data folder has to
 * exist before a launch.
 */
#include "app/core/Log.h"
#include "platform/SystemVersion.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/LogCapture.h"
#include "tests/updatemanager/support/ServiceFixture.h"
#include "updatemanager/AutoUpdater.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Velmora::UpdateManager;
using nrv::test::DataRoot;
using nrv::test::LocalHttpServer;
using nrv::test::LogCapture;
using nrv::test::Publish;
using nrv::test::PublishedResource;
namespace fs = boost::filesystem;

namespace
{
// The updater's data folder is expected below this path, as Velmora/<product>.
fs::path Root()
{
    return fs::path(DataRoot().getFullPathName().toStdString());
}

// The stream is a temporary, so the file is flushed and closed before its mode is set. The
// explicit chmod is needed because the umask would strip bits such as group write from a newly
// created file, and because an existing file would keep its old mode.
void WriteBytes(const fs::path& path, const std::string& bytes, ::mode_t mode = 0644)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path.string(), std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), mode);
}

// A missing file gives an empty list, so callers check the size before they index into it.
std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream stream(path.string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Replaces the system version the process believes it runs on, for the lifetime of the object.
// Give it a name in the test: an unnamed temporary would end the override at once.
struct SystemVersionScope
{
    explicit SystemVersionScope(nrv::platform::SystemVersion version)
    {
        nrv::platform::SetRunningSystemVersion(version);
    }
    // An empty optional withdraws the override, so later tests don't inherit it.
    ~SystemVersionScope() { nrv::platform::SetRunningSystemVersion(std::nullopt); }
};

// Runs LaunchAutoUpdate in a child process whose standard output, the log, goes to `logFile` as
// the program's does, after `before`. The child's exit status: that of the updater it became, or
// 10 + the result when the call returned; -1 when it did not end by itself.
int LaunchInChild(AutoUpdater& updater, const fs::path& logFile, const std::string& applicationPath,
                  const std::vector<std::string>& extraArguments, const std::function<void()>& before)
{
    // The alarm set in the child survives exec, so it also limits the updater the child turns
    // into. A hang ends by signal, which is not a normal exit and is reported as -1.
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::alarm(30);
        const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        // Runs after standard output has been redirected, so what it logs lands in the log file.
        // The offset of 10 below keeps a returned 0 apart from an updater that ended with 0. The
        // child leaves through _exit so that it neither runs the parent's exit handlers nor
        // flushes output buffers inherited from it.
        before();
        ::_exit(10 + updater.LaunchAutoUpdate(applicationPath, extraArguments));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Publishes the application's latest "soft" resource for this platform, as the service does.
void PublishApplication(LocalHttpServer& server, const std::string& sku, const std::string& version,
                        const std::string& minimumSystem = "")
{
    PublishedResource resource{
        sku, "soft", "linux", version, server.Url("/files/setup.exe"), nrv::test::Md5Hex("setup"), "5"};
    resource.platformMinVersion = minimumSystem;
    Publish(server, resource);
}
} // namespace

TEST(AutoUpdater, UpdateAvailableDecision)
{
    SystemVersionScope system({10, 0, 0});
    LocalHttpServer server;
    const struct
    {
        const char* sku;
        const char* published; // nullptr: nothing published
        const char* minimumSystem;
        bool available;
    } cases[] = {
        {"SAME", "1.3.1.667", "", false},  {"NEXT-BUILD", "1.3.1.668", "", true},  {"NEXT-MINOR", "1.4", "", true},
        {"OLDER", "1.3.0.900", "", false}, {"NEWER-OS", "1.4.0.0", "11.0", false}, {"ZERO", "0", "", false},
        {"NONE", nullptr, "", false},
    };
    for (const auto& c : cases)
    {
        // Each case has its own sku, so what earlier cases published on the shared server cannot
        // answer a later one.
        if (c.published != nullptr)
            PublishApplication(server, c.sku, c.published, c.minimumSystem);
        AutoUpdater updater("Norvane", c.sku, (Root() / "Resources").string(), "1.3.1.667", server.HostAndPort());
        EXPECT_EQ(updater.IsUpdateAvailable(), c.available) << c.sku;
        // A version that is no version ("0" has one part) is no answer at all.
        const bool readable = c.published != nullptr && std::string(c.sku) != "ZERO";
        EXPECT_EQ(updater.GetLatestVersion(), readable ? c.published : "") << c.sku;
        EXPECT_EQ(updater.IsAnswered(), readable) << c.sku;
    }
    // A Linux build asks for its own platform's installers, never another's.
    for (const auto& request : server.Requests())
        EXPECT_EQ(request.target.substr(request.target.size() - 13), "/linux/latest") << request.target;
    // Each check's short-lived manager leaves no install thread behind.
    EXPECT_EQ(InstallThread::UserCount(), 0);
    EXPECT_EQ(InstallThread::Existing(), nullptr);

    // The address is kept from before the stop. NEXT-BUILD was on offer a moment ago, so a refusal
    // now comes from the lost connection and not from the version.
    const std::string service = server.HostAndPort();
    server.Stop();
    AutoUpdater unreachable("Norvane", "NEXT-BUILD", "", "1.3.1.667", service);
    EXPECT_FALSE(unreachable.IsUpdateAvailable());
    EXPECT_EQ(unreachable.GetLatestVersion(), "");
    AutoUpdater unconfigured("Norvane", "NEXT-BUILD", "", "1.3.1.667", "");
    EXPECT_FALSE(unconfigured.IsUpdateAvailable());
}

TEST(AutoUpdater, WorkFolderAndQuoting)
{
    EXPECT_EQ(AutoUpdater("Norvane", "nrvu", "/opt/nrv", "1.0", "").GetWorkDir(), "/opt/nrv/");
    EXPECT_EQ(AutoUpdater("Norvane", "nrvu", "/opt/nrv/", "1.0", "").GetWorkDir(), "/opt/nrv/");

    // Each end is treated by itself: a quote is added only where one is missing, so text that is
    // already quoted is not quoted twice.
    const std::pair<const char*, const char*> cases[] = {
        {"a b", "\"a b\""}, {"\"a b\"", "\"a b\""}, {"\"a", "\"a\""}, {"a\"", "\"a\""}, {"", "\"\""},
    };
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(QuoteArgument(text), quoted) << text;
}

TEST(AutoUpdater, UnsafeOrMissingUpdatersAreRefused)
{
    const fs::path resources = Root() / "Resources";
    // The data folder exists for these cases, so a refusal can only stem from the updater file
    // itself.
    fs::create_directories(Root() / "Velmora" / "Norvane");
    // The link's target is a regular file with mode 0755, which leaves the link as the reason for
    // the refusal.
    WriteBytes(Root() / "real-updater", "#!/bin/sh\n", 0755);
    const struct
    {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        const char* logged;
    } cases[] = {
        {"missing", [](const fs::path&) {}, "Updater tool not found."},
        {"group-writable", [](const fs::path& p) { WriteBytes(p, "#!/bin/sh\n", 0775); }, "refused: "},
        {"world-writable", [](const fs::path& p) { WriteBytes(p, "#!/bin/sh\n", 0757); }, "refused: "},
        {"symbolic link", [](const fs::path& p) { fs::create_symlink(Root() / "real-updater", p); },
         "refused: it is a symbolic link"},
        {"folder", [](const fs::path& p) { fs::create_directories(p); }, "refused: it is not a regular file"},
    };
    for (const auto& c : cases)
    {
        const fs::path folder = resources / c.name;
        fs::create_directories(folder);
        c.prepare(folder / "updater.exe");
        AutoUpdater updater("Norvane", "nrvu", folder.string(), "1.0", "");
        // A new capture for each case, so a message from the case before cannot satisfy the
        // checks.
        LogCapture log;
        // A refusal returns 0, whereas a tool that was accepted but could not be started returns
        // 1, as a later test shows.
        EXPECT_EQ(updater.LaunchAutoUpdate("/opt/nrv/norvane", {}), 0) << c.name;
        EXPECT_TRUE(log.Contains(c.logged)) << c.name << "\n" << log.All();
        EXPECT_TRUE(log.Contains("Aborting Auto Update.")) << c.name;
    }

    // Without the product's own data folder nothing is created above it.
    WriteBytes(resources / "good" / "updater.exe", "#!/bin/sh\n", 0755);
    // The tool is acceptable this time; what is absent is the folder Velmora/Nowhere. The launch
    // has to give up and must not create it.
    AutoUpdater elsewhere("Nowhere", "nrvu", (resources / "good").string(), "1.0", "");
    LogCapture log;
    EXPECT_EQ(elsewhere.LaunchAutoUpdate("/opt/nrv/norvane", {}), 0);
    EXPECT_TRUE(log.Contains("Failed to copy updater to data."));
    EXPECT_FALSE(fs::exists(Root() / "Velmora" / "Nowhere"));
}

TEST(AutoUpdater, HandsOverToAPrivateCopyWithRawArguments)
{
    LocalHttpServer server;
    PublishApplication(server, "nrvu", "1.3.2.0");
    const fs::path resources = Root() / "Resources";
    const fs::path record = Root() / "argv.txt";
    const fs::path folderMode = Root() / "folder-mode.txt";
    // The script writes its own path and then each argument on a line of its own, so an argument
    // with a space stays one line. The second file receives the permissions of the folder it was
    // started from.
    WriteBytes(resources / "updater.exe",
               "#!/bin/sh\n{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                   record.string() + "'\nstat -c %a \"$(dirname \"$0\")\" > '" + folderMode.string() + "'\n",
               0755);
    fs::create_directories(Root() / "Velmora" / "Norvane");
    AutoUpdater updater("Norvane", "nrvu", resources.string(), "1.3.1.667", server.HostAndPort());
    ASSERT_TRUE(updater.IsUpdateAvailable());
    // The launch passes on the address alone, so it must work with the service gone.
    server.Stop();

    const fs::path logFile = Root() / "stdout.log";
    LogCapture log("main notice\n");
    // The 0 is the script's own exit status. Had the call returned instead of becoming the
    // updater, the result would be 10 or more.
    EXPECT_EQ(LaunchInChild(updater, logFile, "/opt/My Apps/norvane", {"a b", "\"q\""},
                            [] { CSingleton<CLog>::GetInstance()->LogNotice("main", "Auto Update started..."); }),
              0);

    const auto argv = Lines(record);
    // One line for the copy's path and eight for the arguments compared further down.
    ASSERT_EQ(argv.size(), 9u);
    const fs::path copy(argv[0]);
    EXPECT_EQ(copy.filename(), "updater.exe");
    EXPECT_EQ(copy.parent_path().parent_path(), Root() / "Velmora" / "Norvane");
    // A search limited to position 0 acts as a starts-with test. The rest of the folder name is
    // left open.
    EXPECT_EQ(copy.parent_path().filename().string().rfind("updater-", 0), 0u);
    EXPECT_EQ(Lines(folderMode), std::vector<std::string>{"700"});
    // Once the updater has ended its copy goes, and nothing is left in the data folder.
    EXPECT_TRUE(nrv::test::WaitUntil([&] { return !fs::exists(copy.parent_path()); }));
    for (const auto& entry : fs::directory_iterator(Root() / "Velmora" / "Norvane"))
        EXPECT_NE(entry.path().filename().string().rfind("updater-", 0), 0u) << entry.path();
    const std::vector<std::string> rest(argv.begin() + 1, argv.end());
    // Everything after "--" belongs to the application: its path and its arguments arrive
    // unchanged, with no quotes added around "a b" and none taken from "q".
    const std::vector<std::string> expected{"--product-sku",        "nrvu", "--server", server.HostAndPort(), "--",
                                            "/opt/My Apps/norvane", "a b",  "\"q\""};
    EXPECT_EQ(rest, expected);

    // What was logged before the hand-over reached the log file.
    std::ifstream stream(logFile.string());
    // A successful exec throws away output still held in the process's buffers, so this text is
    // present only if it was written out before the hand-over.
    const std::string written((std::istreambuf_iterator<char>(stream)), {});
    EXPECT_NE(written.find("Auto Update started..."), std::string::npos) << written;
}

// Every local user may read a running program's command line (/proc/<pid>/cmdline): a login in the
// service's address reaches the updater only through a file beside it that the user alone may read,
// which the updater removes once read and which goes with the folder when the updater keeps it.
TEST(AutoUpdater, TheServiceLoginReachesTheUpdaterInAFileOnlyTheUserMayRead)
{
    const fs::path resources = Root() / "Resources";
    const fs::path seen = Root() / "seen";
    // The updater writes down its argument vector as the system shows it to every user, the modes
    // of its folder and of the login file, and the address the file holds; it removes the file
    // unless told to keep it.
    WriteBytes(resources / "updater.exe",
               "#!/bin/sh\nseen='" + seen.string() +
                   "'\nfolder=\"$(dirname \"$0\")\"\n"
                   "tr '\\0' '\\n' < /proc/$$/cmdline > \"$seen/cmdline\"\n"
                   "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$seen/argv\"\n"
                   "if [ -e \"$folder/server-login\" ]; then\n"
                   "  stat -c %a \"$folder/server-login\" > \"$seen/mode\"\n"
                   "  cat \"$folder/server-login\" > \"$seen/login\"\n"
                   "  [ -n \"$KEEP_LOGIN\" ] || rm \"$folder/server-login\"\n"
                   "fi\n"
                   "ls -A \"$folder\" > \"$seen/left\"\n",
               0755);
    fs::create_directories(Root() / "Velmora" / "Norvane");
    // Lists the private updater folders that still exist; an empty result means the clean-up is
    // complete.
    const auto folders = []
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(Root() / "Velmora" / "Norvane"))
            if (entry.path().filename().string().rfind("updater-", 0) == 0)
                found.push_back(entry.path());
        return found;
    };
    const std::string password = "s3cr3t-pw";
    // The command line must show the address without the part up to the "@", while scheme and
    // path, such as /base, stay. The third case has a login without a colon, the fourth keeps the
    // file, and the last has no login and so must produce no file.
    const struct
    {
        std::string server;
        std::string onTheCommandLine;
        bool keep;
    } cases[] = {
        {"https://nrv:" + password + "@127.0.0.1:1/base", "https://127.0.0.1:1/base", false},
        {"nrv:" + password + "@127.0.0.1:1", "127.0.0.1:1", false},
        {"https://" + password + "@127.0.0.1:1", "https://127.0.0.1:1", false},
        {"https://nrv:" + password + "@127.0.0.1:1", "https://127.0.0.1:1", true},
        {"127.0.0.1:1", "127.0.0.1:1", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.server + (c.keep ? " (kept)" : ""));
        // Cleared for each case, because a login file recorded by an earlier one would make the
        // final case, which has none, fail.
        fs::remove_all(seen);
        fs::create_directories(seen);
        // The two addresses differ exactly when the case carries a login.
        const bool login = c.server != c.onTheCommandLine;
        AutoUpdater updater("Norvane", "nrvu", resources.string(), "1.3.1.667", c.server);
        const fs::path logFile = Root() / "stdout.log";
        EXPECT_EQ(LaunchInChild(updater, logFile, "/opt/nrv/norvane", {},
                                [&]
                                {
                                    // Set in the child only: the updater inherits it through exec,
                                    // while the test process and later cases stay without it.
                                    if (c.keep)
                                        ::setenv("KEEP_LOGIN", "1", 1);
                                }),
                  0);

        const auto argv = Lines(seen / "argv");
        // The copy's path, two options with their values, "--" and the application's path.
        ASSERT_EQ(argv.size(), 7u);
        EXPECT_EQ(argv[3], "--server");
        EXPECT_EQ(argv[4], c.onTheCommandLine);
        const auto cmdline = Lines(seen / "cmdline");
        // For a script the system's view also holds the interpreter, so it has at least as many
        // entries as the script sees itself.
        ASSERT_GE(cmdline.size(), argv.size());
        for (const std::string& argument : cmdline)
            EXPECT_EQ(argument.find(password), std::string::npos) << argument;
        EXPECT_EQ(fs::exists(seen / "login"), login);
        if (login)
        {
            EXPECT_EQ(Lines(seen / "login"), std::vector<std::string>{c.server});
            EXPECT_EQ(Lines(seen / "mode"), std::vector<std::string>{"600"});
        }
        // What the folder held as the updater ended: its copy, and the login only when kept.
        const std::vector<std::string> left =
            c.keep ? std::vector<std::string>{"server-login", "updater.exe"} : std::vector<std::string>{"updater.exe"};
        // The listing is sorted by name, so server-login comes before updater.exe.
        EXPECT_EQ(Lines(seen / "left"), left);
        // Gone with the folder once the updater has ended, kept or not.
        EXPECT_TRUE(nrv::test::WaitUntil([&] { return folders().empty(); }));
        // The log is a second place where the login could show up, so it is searched as well.
        std::ifstream stream(logFile.string());
        const std::string written((std::istreambuf_iterator<char>(stream)), {});
        EXPECT_EQ(written.find(password), std::string::npos) << written;
    }

    // An updater that cannot be started leaves neither its copy nor the login behind.
    WriteBytes(resources / "updater.exe", "not a program", 0755);
    // The file passes the checks on type and mode but has neither a program header nor a "#!"
    // line, so the system declines to run it. The first case's address is used because it carries
    // a login, which makes the clean-up cover that file too.
    AutoUpdater updater("Norvane", "nrvu", resources.string(), "1.3.1.667", cases[0].server);
    LogCapture log;
    EXPECT_EQ(updater.LaunchAutoUpdate("/opt/nrv/norvane", {}), 1);
    EXPECT_TRUE(log.Contains("Failed to launch the Auto Update."));
    EXPECT_FALSE(log.Contains(password)) << log.All();
    // No polling here: exec failed, so the call itself has to remove the folder before it returns.
    EXPECT_TRUE(folders().empty());
}

// The source folder is copied under its own name inside the target, so "tool" ends up as
// work/tool. A folder already there is replaced and not merged, which the vanished "stale" file
// shows; otherwise files dropped from a newer tool would live on.
TEST(AutoUpdater, CopyRecursivelyReplacesAnEarlierCopy)
{
    const fs::path source = Root() / "tool";
    WriteBytes(source / "bin" / "run", "new");
    WriteBytes(source / "readme", "text");
    const fs::path target = Root() / "work";
    WriteBytes(target / "tool" / "stale", "old");
    EXPECT_TRUE(CopyRecursively(source, target));
    EXPECT_FALSE(fs::exists(target / "tool" / "stale"));
    EXPECT_TRUE(fs::exists(target / "tool" / "bin" / "run"));
    EXPECT_TRUE(fs::exists(target / "tool" / "readme"));
    // A source that does not exist is reported as a failure through the return value.
    EXPECT_FALSE(CopyRecursively(Root() / "absent", target));
}
