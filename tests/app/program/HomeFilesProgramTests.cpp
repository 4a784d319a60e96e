// The program started with a home folder whose files, read for it by the toolkit, cannot be read as
// files are (a pipe that never answers, a link to an endless device, a folder that holds itself),
// and on a display whose settings are cut short: its window comes, and it says what it left out.
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/UnreadableFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

using nrv::test::DataRoot;
using nrv::test::ReadFile;
using nrv::test::WriteFile;

using namespace nrv::test::program;

namespace home_files_program
{
// A pipe with no writer: opened for reading the usual way, it holds the reader for ever.
bool MakePipe(const juce::File& file)
{
    return file.getParentDirectory().createDirectory().wasOk() &&
           ::mkfifo(file.getFullPathName().toRawUTF8(), 0644) == 0;
}

// A link to `target`, as written.
bool MakeLink(const juce::File& file, const std::string& target)
{
    return file.getParentDirectory().createDirectory().wasOk() &&
           ::symlink(target.c_str(), file.getFullPathName().toRawUTF8()) == 0;
}

// A link to a device that never ends.
bool MakeEndlessLink(const juce::File& file)
{
    return MakeLink(file, "/dev/zero");
}

std::string WarningLine(const std::string& category, const std::string& text)
{
    return "| " + category + std::string(16 - category.size(), ' ') + "| warning | " + text + "\n";
}

// Owns the display's settings selection, as a settings manager does, and publishes `settings` as
// its _XSETTINGS_SETTINGS property, for as long as it lives.
class SettingsManager
{
public:
    explicit SettingsManager(const std::string& settings)
        : mDisplay(::XOpenDisplay(nullptr))
    {
        if (mDisplay == nullptr)
            return;
        mWindow = ::XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 1, 1, 0, 0, 0);
        const Atom selection = ::XInternAtom(mDisplay, "_XSETTINGS_S0", False);
        const Atom property = ::XInternAtom(mDisplay, "_XSETTINGS_SETTINGS", False);
        ::XChangeProperty(mDisplay, mWindow, property, property, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(settings.data()), static_cast<int>(settings.size()));
        ::XSetSelectionOwner(mDisplay, selection, mWindow, CurrentTime);
        ::XSync(mDisplay, False);
        mOwns = ::XGetSelectionOwner(mDisplay, selection) == mWindow;
    }

    ~SettingsManager()
    {
        if (mDisplay == nullptr)
            return;
        ::XDestroyWindow(mDisplay, mWindow);
        ::XCloseDisplay(mDisplay);
    }

    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    bool Owns() const { return mOwns; }

private:
    Display* mDisplay;
    Window mWindow = 0;
    bool mOwns = false;
};

struct HostileHome
{
    const char* name;
    // Makes the hostile file below the home folder given.
    std::function<bool(const juce::File& home)> make;
    // What the log says was left out; "<h>" stands for the home folder.
    std::string said;
    std::vector<std::string> entries = {};
};

std::string WithHome(std::string text, const std::string& home)
{
    for (auto at = text.find("<h>"); at != std::string::npos; at = text.find("<h>", at + home.size()))
        text.replace(at, 3, home);
    return text;
}

// Starts the program with HOME at `home`, the XDG folders unset but for `entries`; true once its
// window is there.
testing::AssertionResult StartsWithItsWindow(nrv::test::WindowManager& windowManager, Program& program,
                                             const juce::File& log)
{
    if (!WaitFor([&] { return ReadFile(log).find("Norvane init OK.") != std::string::npos; }))
        return testing::AssertionFailure() << "the start did not end\n" << ReadFile(log);
    if (!WaitFor([&] { return windowManager.FindWindow(program.GetPid()) != 0; }))
        return testing::AssertionFailure() << "no window\n" << ReadFile(log);
    return testing::AssertionSuccess();
}

const std::vector<std::string> kXdgFolders = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"};
} // namespace home_files_program

using namespace home_files_program;

// A font folder of the user's holding a pipe or an endless device named like a font, or links back
// to itself: the toolkit's font scan passes over them, the window comes and the log names each
// file left out.
TEST(HomeFilesProgram, AFontFileThatIsNoRegularFileIsLeftOutAndNamed)
{
    NRV_REQUIRE_DISPLAY();
    const HostileHome cases[] = {
        {"a pipe in ~/.fonts", [](const juce::File& home) { return MakePipe(home.getChildFile(".fonts/x.ttf")); },
         "Font file <h>/.fonts/x.ttf left out: not a regular file"},
        {"a pipe in ~/.local/share/fonts",
         [](const juce::File& home) { return MakePipe(home.getChildFile(".local/share/fonts/y.otf")); },
         "Font file <h>/.local/share/fonts/y.otf left out: not a regular file"},
        {"a pipe in XDG_DATA_HOME/fonts",
         [](const juce::File& home) { return MakePipe(home.getChildFile("xdg/fonts/x.otf")); },
         "Font file <h>/xdg/fonts/x.otf left out: not a regular file", {"XDG_DATA_HOME=<h>/xdg"}},
        {"a link to /dev/zero in ~/.fonts",
         [](const juce::File& home) { return MakeEndlessLink(home.getChildFile(".fonts/z.ttf")); },
         "Font file <h>/.fonts/z.ttf left out: not a regular file"},
        // Sparse: no real font is near its size.
        {"a file of 300 MB in ~/.fonts",
         [](const juce::File& home)
         {
             const juce::File file = home.getChildFile(".fonts/huge.ttf");
             return file.getParentDirectory().createDirectory().wasOk() && file.create().wasOk() &&
                    ::truncate(file.getFullPathName().toRawUTF8(), off_t{300} << 20) == 0;
         },
         "Font file <h>/.fonts/huge.ttf left out: larger than 268435456 bytes"},
        // Two links back to their own folder: followed, every path through them is another folder.
        {"links back to ~/.fonts",
         [](const juce::File& home)
         {
             const juce::File fonts = home.getChildFile(".fonts");
             return fonts.createDirectory().wasOk() &&
                    ::symlink(".", fonts.getChildFile("a").getFullPathName().toRawUTF8()) == 0 &&
                    ::symlink(".", fonts.getChildFile("b").getFullPathName().toRawUTF8()) == 0 &&
                    MakePipe(fonts.getChildFile("w.ttf"));
         },
         "Font file <h>/.fonts/w.ttf left out: not a regular file"},
    };
    for (const HostileHome& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::File home = DataRoot().getChildFile("homes/font-" + juce::String(&c - cases));
        ASSERT_TRUE(home.createDirectory().wasOk());
        ASSERT_TRUE(c.make(home));
        const std::string h = home.getFullPathName().toStdString();
        const juce::File log = LogTo("logs/font-" + juce::String(&c - cases) + ".log", "init notice\nexit notice\n");
        std::vector<std::string> entries = {"HOME=" + h};
        for (const std::string& entry : c.entries)
            entries.push_back(WithHome(entry, h));

        nrv::test::WindowManager windowManager;
        Program program(entries, kXdgFolders);
        ASSERT_TRUE(StartsWithItsWindow(windowManager, program, log));
        const std::string said = WarningLine("juce", WithHome(c.said, h));
        EXPECT_TRUE(WaitFor([&] { return ReadFile(log).find(said) != std::string::npos; })) << ReadFile(log);
        EXPECT_EQ(Count(ReadFile(log), said), 1U) << ReadFile(log);
        EXPECT_EQ(program.Interrupt(), 0);
    }
}

// A font folder of the user's that links or a bind lead back into, by any way round: the window
// comes, and each pipe named like a font below it is named once in the log, every folder being
// walked once. Walked by the path of each link, c -> a -> . never ended.
TEST(HomeFilesProgram, AFontFolderLedBackIntoIsWalkedOnce)
{
    NRV_REQUIRE_DISPLAY();
    const struct
    {
        const char* name;
        std::function<bool(const juce::File& home)> make;
        // The pipes below the font folders, each to be named once.
        std::vector<std::string> pipes;
        // A folder shown at another place, in a mount namespace of the program's own.
        std::pair<std::string, std::string> bind = {};
    } homes[] = {
        {"c -> a -> ., d -> a",
         [](const juce::File& home)
         {
             const juce::File fonts = home.getChildFile(".fonts");
             return MakePipe(fonts.getChildFile("w.ttf")) && MakeLink(fonts.getChildFile("a"), ".") &&
                    MakeLink(fonts.getChildFile("c"), "a") && MakeLink(fonts.getChildFile("d"), "a");
         },
         {"w.ttf"}},
        {"a link from a sub-folder to the home",
         [](const juce::File& home)
         {
             return MakePipe(home.getChildFile(".fonts/w.ttf")) && MakePipe(home.getChildFile(".fonts/sub/v.ttf")) &&
                    MakeLink(home.getChildFile(".fonts/sub/home"), "../..");
         },
         {"w.ttf", "v.ttf"}},
        {"~/.fonts and ~/.local/share/fonts linked both ways",
         [](const juce::File& home)
         {
             const juce::File fonts = home.getChildFile(".fonts");
             return MakePipe(fonts.getChildFile("w.ttf")) && MakePipe(home.getChildFile(".local/share/fonts/y.otf")) &&
                    MakeLink(fonts.getChildFile("local"), "../.local/share/fonts") &&
                    MakeLink(home.getChildFile(".local/share/fonts/back"), fonts.getFullPathName().toStdString());
         },
         {"w.ttf", "y.otf"}},
        {"~/.fonts bound at ~/.local/share/fonts",
         [](const juce::File& home)
         {
             return MakePipe(home.getChildFile(".fonts/w.ttf")) &&
                    home.getChildFile(".local/share/fonts").createDirectory().wasOk();
         },
         {"w.ttf"},
         {".fonts", ".local/share/fonts"}},
    };
    std::string notRun;
    for (const auto& c : homes)
    {
        SCOPED_TRACE(c.name);
        const juce::File home = DataRoot().getChildFile("homes/walk-" + juce::String(&c - homes));
        ASSERT_TRUE(home.createDirectory().wasOk());
        ASSERT_TRUE(c.make(home));
        const std::string h = home.getFullPathName().toStdString();
        const juce::File log = LogTo("logs/walk-" + juce::String(&c - homes) + ".log", "init notice\nexit notice\n");
        std::vector<std::string> launcher;
        if (!c.bind.first.empty())
        {
            launcher = nrv::test::MountNamespace();
            if (launcher.empty())
            {
                notRun += std::string(notRun.empty() ? "" : ", ") + c.name;
                continue;
            }
            launcher.insert(launcher.end(), {"sh", "-c",
                                             "mount --bind '" + h + "/" + c.bind.first + "' '" + h + "/" +
                                                 c.bind.second + "' && exec \"$0\""});
        }

        nrv::test::WindowManager windowManager;
        Program program({"HOME=" + h}, kXdgFolders, {}, launcher);
        ASSERT_TRUE(StartsWithItsWindow(windowManager, program, log));
        for (const std::string& pipe : c.pipes)
            EXPECT_EQ(Count(ReadFile(log), "/" + pipe + " left out: not a regular file\n"), 1U) << pipe << "\n"
                                                                                                << ReadFile(log);
        EXPECT_EQ(program.Interrupt(), 0);
    }
    if (!notRun.empty())
        NRV_SKIP_OR_FAIL_IN_CI(nrv::test::NoMountNamespace(notRun));
}

// Ten thousand files in the user's font folder that are no font the program may read (pipes,
// devices, files past the bound, files its user may not read): the window comes, and the log names
// a few and says in one line how many were left out, and below which folder.
TEST(HomeFilesProgram, ManyFontFilesLeftOutAreSaidInOneLine)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File home = DataRoot().getChildFile("homes/many");
    const juce::File fonts = home.getChildFile(".fonts");
    for (int n = 0; n < 10000; ++n)
    {
        const juce::File folder = fonts.getChildFile("sub" + juce::String(n % 10));
        ASSERT_TRUE(folder.createDirectory().wasOk());
        ASSERT_TRUE(nrv::test::MakeUnreadable(
            folder.getChildFile("f" + juce::String(n) + ".ttf").getFullPathName().toStdString(),
            static_cast<nrv::test::Unreadable>(n % nrv::test::kUnreadableKinds)));
    }
    const std::string h = home.getFullPathName().toStdString();
    const juce::File log = LogTo("logs/many.log", "init notice\nexit notice\n");

    nrv::test::WindowManager windowManager;
    Program program({"HOME=" + h}, kXdgFolders, {}, UnderFileModes());
    ASSERT_TRUE(StartsWithItsWindow(windowManager, program, log));
    const std::string said =
        WarningLine("juce", "10000 font files under " + h + "/.fonts left out, the first 3 of them named above");
    EXPECT_EQ(Count(ReadFile(log), said), 1U) << ReadFile(log);
    std::string named = WarningLine("juce", "Font file ");
    named.pop_back();
    EXPECT_EQ(Count(ReadFile(log), named), 3U) << ReadFile(log);
    EXPECT_EQ(program.Interrupt(), 0);
}

// A font folder of the user's that links to / and holds a folder of twenty thousand files named
// like fonts that are none: the window comes, the toolkit's font scan enters no /proc, /sys or /dev
// and stops at its bound, and the log says in one line that the folder was walked in part, and in
// one more how many files were left out. JUCE walked the whole file system, /proc too, for minutes,
// and tried each junk file as a font.
TEST(HomeFilesProgram, AFontFolderLeadingEverywhereHoldsNoWindow)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File home = DataRoot().getChildFile("homes/everywhere");
    const juce::File junk = home.getChildFile(".fonts/junk");
    ASSERT_TRUE(junk.createDirectory().wasOk());
    ASSERT_TRUE(MakeLink(home.getChildFile(".fonts/r"), "/"));
    constexpr int kJunk = 20000;
    for (int n = 0; n < kJunk; ++n)
        WriteFile(junk.getChildFile("j" + juce::String(n) + ".ttf"), nrv::test::RandomBytes(64, static_cast<unsigned>(n)));
    const std::string h = home.getFullPathName().toStdString();
    const juce::File log = LogTo("logs/everywhere.log", "init notice\nexit notice\n");

    nrv::test::WindowManager windowManager;
    Program program({"HOME=" + h}, kXdgFolders);
    ASSERT_TRUE(StartsWithItsWindow(windowManager, program, log));
    const std::string text = ReadFile(log);
    const std::string walked = "| warning | Font folder " + h + "/.fonts walked in part: ";
    ASSERT_EQ(Count(text, walked), 1U) << text;
    const std::string line = text.substr(text.find(walked), text.find('\n', text.find(walked)) - text.find(walked));
    EXPECT_NE(line.find(" not entered (a "), std::string::npos) << line;
    EXPECT_NE(line.find("; stopped at the bound of "), std::string::npos) << line;
    // The junk folder is read whole before anything two folders below /.
    const std::string counted = " font files under " + h + "/.fonts left out, the first 3 of them named above";
    ASSERT_EQ(Count(text, counted), 1U) << text;
    const auto end = text.find(counted);
    const auto start = text.rfind("| ", end) + 2;
    EXPECT_GE(std::stoi(text.substr(start, end - start)), kJunk) << text;
    EXPECT_EQ(program.Interrupt(), 0);
}

// The user's folder list (~/.config/user-dirs.dirs) a pipe or a link to an endless device: the
// window comes; an import's chooser opens in HOME/Documents, and the log says the list was not read,
// both for the program's own lookup and for the chooser's list of places.
TEST(HomeFilesProgram, AFolderListThatIsNoRegularFileIsPassedOverAndSaid)
{
    NRV_REQUIRE_DISPLAY();
    const HostileHome cases[] = {
        {"a pipe", [](const juce::File& home) { return MakePipe(home.getChildFile(".config/user-dirs.dirs")); }, ""},
        {"a link to /dev/zero",
         [](const juce::File& home) { return MakeEndlessLink(home.getChildFile(".config/user-dirs.dirs")); }, ""},
    };
    for (const HostileHome& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::File home = DataRoot().getChildFile("homes/dirs-" + juce::String(&c - cases));
        ASSERT_TRUE(home.getChildFile("Documents").createDirectory().wasOk());
        ASSERT_TRUE(c.make(home));
        const std::string h = home.getFullPathName().toStdString();
        const juce::File log = LogTo("logs/dirs-" + juce::String(&c - cases) + ".log",
                                     "init notice\nexit notice\ndescription notice\n");

        nrv::test::WindowManager windowManager;
        Program program({"HOME=" + h, "NORVANE_SIMULATED_DEVICES=Stepra"}, kXdgFolders);
        const int pid = program.GetPid();
        ASSERT_TRUE(StartsWithItsWindow(windowManager, program, log));
        ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; }))
            << ReadFile(log);

        const std::string title = "^Import Patterns$";
        ASSERT_TRUE(RepeatUntil([&] { return windowManager.ClickInWindow(pid, 154, 38) && RunXdotool({"key", "ctrl+i"}); },
                                [&] { return Shows(title); }))
            << ReadFile(log);
        const std::string list = h + "/.config/user-dirs.dirs";
        EXPECT_NE(ReadFile(log).find(WarningLine("common", list + " is not read (not a regular file): " + h +
                                                               "/Documents is used instead")),
                  std::string::npos)
            << ReadFile(log);
        EXPECT_NE(ReadFile(log).find(WarningLine("juce", list + " left out: not a regular file")), std::string::npos)
            << ReadFile(log);
        ASSERT_TRUE(RunXdotool({"key", "Escape"}));
        EXPECT_TRUE(WaitFor([&] { return !Shows(title); }));
        EXPECT_EQ(program.Interrupt(), 0);
    }
}

// A settings manager whose settings are shorter than their header: the program reads no byte past
// them, its window comes and the log says they were left out.
TEST(HomeFilesProgram, DisplaySettingsShorterThanTheirHeaderAreLeftOutAndSaid)
{
    NRV_REQUIRE_DISPLAY();
    for (const std::size_t size : {std::size_t{1}, std::size_t{11}})
    {
        SCOPED_TRACE(size);
        SettingsManager manager(std::string(size, '\0'));
        ASSERT_TRUE(manager.Owns());
        const juce::File log = LogTo("logs/settings-" + juce::String(size) + ".log", "init notice\nexit notice\n");
        const juce::File errors = DataRoot().getChildFile("logs/settings-" + juce::String(size) + ".err");

        nrv::test::WindowManager windowManager;
        Program program({}, {}, errors);
        ASSERT_TRUE(StartsWithItsWindow(windowManager, program, log)) << ReadFile(errors);
        EXPECT_NE(ReadFile(log).find(WarningLine("juce", "The display's settings (_XSETTINGS_SETTINGS) left out: only " +
                                                             std::to_string(size) + " of their header's 12 bytes")),
                  std::string::npos)
            << ReadFile(log);
        EXPECT_EQ(program.Interrupt(), 0) << ReadFile(errors);
        EXPECT_EQ(ReadFile(errors).find("Sanitizer"), std::string::npos) << ReadFile(errors);
    }
}
