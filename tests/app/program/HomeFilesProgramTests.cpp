// The program started with a home folder whose files, read for it by the toolkit, cannot be read as
// files are (a pipe that never answers, a link to an endless device, a folder that holds itself),
// and on a display whose settings are cut short: its window comes, and it says what it left out.
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

// A link to a device that never ends.
bool MakeEndlessLink(const juce::File& file)
{
    return file.getParentDirectory().createDirectory().wasOk() &&
           ::symlink("/dev/zero", file.getFullPathName().toRawUTF8()) == 0;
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
