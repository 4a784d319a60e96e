// The program on a desktop as users have it: a window manager (Debian's openbox) frames, places
// and focuses its windows. Menus and drop-down lists open when clicked, also after the window has
// been left alone a while, and boxes and windows show at the size their code gives them, with
// their buttons, from the moment they are shown.
#include "platform/Utf8.h"
#include "tests/app/program/Desktop.h"
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/XdndDrop.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using nrv::test::DataRoot;
using nrv::test::ReadFile;
using nrv::test::WaitUntil;

using namespace nrv::test::program;

namespace desktop_program
{
// Places in the main window (its own area, below the window manager's title bar) with the Torran
// Pad selected: the menu bar's titles, the first pad's Velocity Curve box, and the rows of the
// template tree.
struct Title
{
    const char* name;
    int x;
};
constexpr Title kTitles[] = {{"File", 24}, {"Device", 86}, {"View", 152}, {"Help", 210}};
constexpr int kTitleY = 11;
constexpr int kVelocityCurveX = 393;
constexpr int kVelocityCurveY = 243;
constexpr int kEmptyX = 600;
constexpr int kEmptyY = 500;
constexpr int kTreeRowX = 63;
constexpr int kDefaultRowY = 355;
constexpr int kBrokenRowY = 396;
// The Kestrel 49's window: its "DEVICE SETTINGS" tab, on that page the Export button, and a spot
// of the window beside the choosers centred over it.
constexpr int kSettingsTabX = 909;
constexpr int kTabY = 50;
constexpr int kSettingsButtonsY = 86;
constexpr int kBesideChooserX = 30;
constexpr int kBesideChooserY = 700;

// The template the tree's Default row loads, which Export writes out.
juce::File TorranDefault()
{
    return TorranTemplates().getChildFile("Factory/Default.trnpad");
}

// Two names that show alike, in a folder made under the data root as `path`: "zz", byte 0x80 (not
// UTF-8) and "lookalike.trnpad", holding "unreadable", and the real name with U+FFFD in the byte's
// place, holding the Default template's text, which its import writes to `imported`.
struct Lookalikes
{
    explicit Lookalikes(const juce::String& path)
        : folder(FolderWithAnUnreadableName(path, unreadable, real, text))
    {
    }

    const std::string unreadable = "zz\x80lookalike.trnpad";
    const juce::String real =
        nrv::text::TextFromBytes("zz" + std::string(nrv::text::kReplacement) + "lookalike.trnpad");
    const std::string text = ReadFile(TorranDefault());
    const juce::File folder;
    const juce::File imported = TorranTemplates().getChildFile(real);
};

// JUCE lets a window's image go after three seconds without painting; the first paint after that
// (the title that a click highlights) is the one that once closed the menu the click had opened.
void Rest()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
}

// A short wait for what follows a click at once; a fault must not cost the whole patience.
bool Soon(const std::function<bool()>& condition)
{
    return WaitUntil(condition, std::chrono::seconds(15));
}

// What the window shows once it has painted itself (some pixel differs from its first one); a
// picture taken before that shows what lay under it.
juce::Image Painted(const ShownWindow& window)
{
    juce::Image image;
    const auto painted = [&]
    {
        image = Capture(window);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y) != image.getPixelAt(0, 0))
                    return true;
        return false;
    };
    Soon(painted);
    return image;
}

std::string Describe(const ShownWindow& window)
{
    std::ostringstream text;
    text << "\"" << window.title << "\" " << window.area.getWidth() << " x " << window.area.getHeight() << " at "
         << window.area.getX() << ", " << window.area.getY();
    return text.str();
}

class DesktopProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        NRV_REQUIRE_DISPLAY();
        if (!windowManager.IsRunning())
            GTEST_SKIP() << "needs openbox";
    }

    // Starts the program with `device` (the Torran Pad unless another is named), logging
    // `categories` too, and waits until it has selected it and shows its window.
    void Start(const juce::String& logName, const std::string& device = "TorranPad", const std::string& categories = {})
    {
        log = LogTo("logs/" + logName, "description notice\n" + categories);
        program = std::make_unique<Program>(
            std::vector<std::string>{"NORVANE_SIMULATED_DEVICES=" + device, "NORVANE_UPDATE_SERVER="});
        pid = program->GetPid();
        ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; }))
            << ReadFile(log);
        ASSERT_TRUE(WaitFor([&] { return MainWindow().id != 0; }));
    }

    // The largest window that is not a menu: the main window, whatever its title says.
    ShownWindow MainWindow() const { return LargestShownWindow(pid); }

    bool Click(int x, int y) const { return ClickWithXdotool(MainWindow().id, x, y); }

    // Opens the menu or list with a click at (x, y) of the main window, the pointer moved there
    // first when `rest`, then left there a while, as a user's pointer rests before a click; the
    // menu once it shows and still shows a moment later (none when it did not show or closed again).
    ShownWindow OpenMenu(int x, int y, bool rest = false) const
    {
        if (rest)
        {
            if (!MoveWithXdotool(MainWindow().id, {{x, y}}, 0))
                return {};
            Rest();
        }
        // A tooltip or bubble shown already is no menu of this click.
        const std::vector<ShownWindow> before = ShownMenus(pid);
        const auto opened = [&]
        {
            for (const ShownWindow& menu : ShownMenus(pid))
            {
                const auto same = [&](const ShownWindow& old) { return old.id == menu.id; };
                if (std::none_of(before.begin(), before.end(), same))
                    return menu;
            }
            return ShownWindow();
        };
        const bool clicked = rest ? RunXdotool({"click", "1"}) : Click(x, y);
        if (!clicked || !Soon([&] { return opened().id != 0; }))
        {
            menuProblem = "nothing opened";
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const ShownWindow menu = opened();
        menuProblem = menu.id == 0 ? "it closed at once" : "";
        return menu;
    }

    bool CloseMenus() const
    {
        return RunXdotool({"key", "Escape"}) && Soon([&] { return ShownMenus(pid).empty(); });
    }

    // The window titled `title`, once shown (on a busy machine that may take long after the keys).
    ShownWindow Await(const std::string& title) const
    {
        ShownWindow shown;
        WaitFor(
            [&]
            {
                shown = ShownWindowTitled(pid, title);
                return shown.id != 0;
            });
        return shown;
    }

    // The window is shown whole: mapped at the size it has now and that its code gives it, within
    // the screen and centred over the main window (not left at the top left corner).
    testing::AssertionResult ShownWhole(const ShownWindow& window, int width, int height) const
    {
        const MapWatch::Sizes seen = mapWatch.Seen(window.id);
        const juce::Rectangle<int> main = MainWindow().area;
        if (window.area.getWidth() != width || window.area.getHeight() != height)
            return testing::AssertionFailure() << Describe(window) << ", not " << width << " x " << height;
        if (!seen.mapped || seen.sizeWhenMapped.getWidth() != width || seen.sizeWhenMapped.getHeight() != height)
            return testing::AssertionFailure()
                   << Describe(window) << " was shown first at " << seen.sizeWhenMapped.getWidth() << " x "
                   << seen.sizeWhenMapped.getHeight();
        if (!main.contains(window.area.getCentre()))
            return testing::AssertionFailure() << Describe(window) << " is not over the main window";
        return testing::AssertionSuccess();
    }

    // Made before the program, which reads the window manager's atoms as it starts; the watch
    // sees every window the program makes.
    nrv::test::WindowManagerProcess windowManager;
    MapWatch mapWatch;
    // Why the last menu did not open.
    mutable std::string menuProblem;
    juce::File log;
    std::unique_ptr<Program> program;
    int pid = 0;
};

// Clicks into the file box of `chooser`, types `folder` and opens it with Return, then types
// `name` and takes it with Return.
bool TypeFolderThenName(const ShownWindow& chooser, const juce::File& folder, const std::string& name)
{
    return ClickWithXdotool(chooser.id, 320, 438) && RunXdotool({"key", "ctrl+a"}) &&
           RunXdotool({"type", "--delay", "20", folder.getFullPathName().toStdString() + "/"}) &&
           RunXdotool({"key", "Return"}) && RunXdotool({"type", "--delay", "20", name}) &&
           RunXdotool({"key", "Return"});
}
} // namespace desktop_program

using desktop_program::DesktopProgram;

// Each title of the menu bar, and the Velocity Curve box, clicked after the pointer rested on it
// while the window was left alone: the menu or list opens and stays open until Escape.
TEST_F(DesktopProgram, EveryMenuAndADropDownListOpenAfterTheWindowWasLeftAlone)
{
    using namespace desktop_program;
    ASSERT_NO_FATAL_FAILURE(Start("menus.log"));

    struct Case
    {
        std::string name;
        int x;
        int y;
    };
    std::vector<Case> cases;
    for (const Title& title : kTitles)
        cases.push_back({title.name, title.x, kTitleY});
    cases.push_back({"Velocity Curve", kVelocityCurveX, kVelocityCurveY});
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        const ShownWindow menu = OpenMenu(item.x, item.y, true);
        ASSERT_NE(menu.id, 0u) << menuProblem;
        SaveShot(Painted(menu), "menu-" + juce::String(item.name));
        EXPECT_GT(menu.area.getWidth(), 40) << Describe(menu);
        EXPECT_GT(menu.area.getHeight(), 20) << Describe(menu);
        ASSERT_TRUE(CloseMenus());
    }
    EXPECT_EQ(program->Interrupt(), 0);
}

// A menu closed with Escape and at once a click on the next title, which the program reads in one
// go with the key (as on a loaded machine): the move there opens nothing, as no menu is open any
// more, and the click opens that title's menu, which stays open.
TEST_F(DesktopProgram, TheNextTitleClickedRightAfterEscapeOpensItsMenu)
{
    using namespace desktop_program;
    ASSERT_NO_FATAL_FAILURE(Start("escape.log"));

    constexpr int kTitleCount = static_cast<int>(std::size(kTitles));
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kTitleCount; ++i)
        {
            const Title& from = kTitles[i];
            const Title& to = kTitles[(i + 1) % kTitleCount];
            SCOPED_TRACE(std::string(from.name) + " to " + to.name);
            const ShownWindow first = OpenMenu(from.x, kTitleY);
            ASSERT_NE(first.id, 0u) << menuProblem;
            ASSERT_TRUE(EscapeThenClickAtOnce(MainWindow().id, to.x, kTitleY));
            ShownWindow next;
            const auto nextShows = [&]
            {
                const std::vector<ShownWindow> menus = ShownMenus(pid);
                next = menus.size() == 1 && menus.front().id != first.id ? menus.front() : ShownWindow();
                return next.id != 0;
            };
            ASSERT_TRUE(Soon(nextShows)) << ShownMenus(pid).size() << " menus";
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            ASSERT_TRUE(nextShows()) << "it closed at once";
            // Under its own title: its left edge is that title's, left of the title's middle.
            const int left = next.area.getX() - MainWindow().area.getX();
            EXPECT_TRUE(left <= to.x && left > to.x - 40) << Describe(next);
            ASSERT_TRUE(CloseMenus());
        }
    EXPECT_EQ(program->Interrupt(), 0);
}

// A user's template with a line of a megabyte that is no line of a template, clicked in the tree:
// the box that names the line comes (the program once built its text for a quarter of an hour and
// painted nothing meanwhile), within the screen and the main window, with the line's start and its
// length, and it closes with Return.
TEST_F(DesktopProgram, ATemplateWithALineOfAMegabyteShowsItsBoxWithinTheWindow)
{
    using namespace desktop_program;
    std::string text = ReadFile(juce::File(NRV_RESOURCES_DIR "/templates/Torran Pad/Default.trnpad"));
    std::size_t third = 0;
    for (int line = 0; line < 3; ++line)
        third = text.find('\n', third) + 1;
    text.insert(third, "\t\"" + std::string(1000000, 'Q') + "\": 4,\n");
    // The one user template: the row below the factory one.
    nrv::test::WriteFile(TorranTemplates().getChildFile("a-mb.trnpad"), text);
    ASSERT_NO_FATAL_FAILURE(Start("megabyte.log", "TorranPad", "gui notice\n"));

    const std::string title = "Template lines corrected";
    ASSERT_TRUE(Click(kTreeRowX, kBrokenRowY));
    ShownWindow box;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            box = ShownWindowTitled(pid, title);
            return box.id != 0;
        }))
        << "no box\n"
        << ReadFile(log).substr(0, 4000);
    const juce::Rectangle<int> screen = ScreenArea();
    const juce::Rectangle<int> main = MainWindow().area;
    EXPECT_TRUE(screen.contains(box.area)) << Describe(box) << " on a screen of " << screen.toString();
    EXPECT_TRUE(main.contains(box.area)) << Describe(box) << " over " << Describe(MainWindow());
    const std::string said = LastBoxText(ReadFile(log), title);
    EXPECT_NE(said.find("\"" + std::string(299, 'Q') + "\xe2\x80\xa6 (1000006 characters)"), std::string::npos)
        << said.substr(0, 2000);
    EXPECT_LT(said.size(), 2000u);
    // A click into the box first, as its user would: on a loaded machine the window manager once
    // left it without the keyboard focus.
    ASSERT_TRUE(ClickWithXdotool(box.id, 20, 20));
    ASSERT_TRUE(PressInBox("^" + title + "$", "Return"));
    EXPECT_TRUE(WaitFor([&] { return ShownWindowTitled(pid, title).id == 0; })) << "the box did not close";
    // Opened otherwise than its file has it, the template is edited: closing asks, and saves it.
    ASSERT_TRUE(ClickCloseButton(MainWindow()));
    ASSERT_TRUE(WaitFor([] { return Shows("^Unsaved Modifications$"); })) << ReadFile(log).substr(0, 4000);
    ASSERT_TRUE(PressInBox("^Unsaved Modifications$", "Return"));
    EXPECT_EQ(program->Wait(), 0);
}

// A cut-short template loaded from the tree, the Firmware Upgrade window from the Device menu, and
// the question before an export replaces a file, several times: each shows at its own size from
// the moment it is shown, over the main window, and its button works where it shows.
TEST_F(DesktopProgram, BoxesAndTheFirmwareWindowShowWholeWithTheirButtons)
{
    using namespace desktop_program;
    const juce::File broken = TorranTemplates().getChildFile("Broken.trnpad");
    nrv::test::WriteFile(broken, "{\n\t\"device\": \"Torran Pad\",\n\t\"10_15\": 16,\n\t\"10_16_0\": 3");
    ASSERT_NO_FATAL_FAILURE(Start("boxes.log"));

    const juce::File exported = DataRoot().getChildFile("exports/Old.trnpad");
    constexpr int kTries = 3;
    juce::Rectangle<int> firstBox, firstQuestion;
    for (int attempt = 0; attempt < kTries; ++attempt)
    {
        SCOPED_TRACE("try " + std::to_string(attempt + 1));
        // The box's size follows its text: every time the same, and with its button in it.
        ASSERT_TRUE(Click(kTreeRowX, kBrokenRowY));
        const ShownWindow box = Await("Error loading template");
        ASSERT_NE(box.id, 0u) << "no box\n" << ReadFile(log);
        SaveShot(Painted(box), "error-box-" + juce::String(attempt + 1));
        if (attempt == 0)
            firstBox = box.area;
        EXPECT_TRUE(ShownWhole(box, firstBox.getWidth(), firstBox.getHeight()));
        // Its one button, centred along its bottom.
        const int okX = box.area.getWidth() / 2;
        const int okY = box.area.getHeight() * 95 / 100 - 14;
        ASSERT_TRUE(ClickWithXdotool(box.id, okX, okY));
        ASSERT_TRUE(Soon([&] { return ShownWindowTitled(pid, "Error loading template").id == 0; }))
            << "its button is not where it shows: " << Describe(box);
        // Another template, so that the next click loads the cut-short one again.
        ASSERT_TRUE(Click(kTreeRowX, kDefaultRowY));

        // The Device menu's last entry.
        const ShownWindow menu = OpenMenu(kTitles[1].x, kTitleY);
        ASSERT_NE(menu.id, 0u) << "the Device menu: " << menuProblem;
        ASSERT_TRUE(ClickWithXdotool(menu.id, 60, menu.area.getHeight() - 12));
        const ShownWindow firmware = Await("Firmware Upgrade");
        ASSERT_NE(firmware.id, 0u) << "no Firmware Upgrade window";
        SaveShot(Painted(firmware), "firmware-" + juce::String(attempt + 1));
        EXPECT_TRUE(ShownWhole(firmware, 300, 120));
        // Cancel, the last of its buttons (at 208, 86, 92 x 26).
        ASSERT_TRUE(ClickWithXdotool(firmware.id, 208 + 46, 86 + 13));
        ASSERT_TRUE(Soon([&] { return ShownWindowTitled(pid, "Firmware Upgrade").id == 0; }))
            << "Cancel is not where it shows: " << Describe(firmware);

        // Export onto a file that is there: the question whether to replace it.
        nrv::test::WriteFile(exported, "kept until replaced");
        ASSERT_TRUE(Click(kEmptyX, kEmptyY) && RunXdotool({"key", "ctrl+e"}));
        const ShownWindow chooser = Await("Export a template");
        ASSERT_NE(chooser.id, 0u) << "no chooser";
        // Its file box; Return takes the file typed.
        ASSERT_TRUE(ClickWithXdotool(chooser.id, 320, 438) && RunXdotool({"key", "ctrl+a"}) &&
                    RunXdotool({"type", "--delay", "20", exported.getFullPathName().toStdString()}) &&
                    RunXdotool({"key", "Return"}));
        const ShownWindow question = Await("Confirm Overwrite");
        ASSERT_NE(question.id, 0u) << "no question";
        SaveShot(Painted(question), "overwrite-" + juce::String(attempt + 1));
        if (attempt == 0)
            firstQuestion = question.area;
        EXPECT_TRUE(ShownWhole(question, firstQuestion.getWidth(), firstQuestion.getHeight()));
        // "Overwrite", left of "Cancel" along its bottom.
        ASSERT_TRUE(ClickWithXdotool(question.id, question.area.getWidth() / 2 - 44,
                                     question.area.getHeight() * 95 / 100 - 14));
        ASSERT_TRUE(Soon([&] { return ReadFile(exported) == ReadFile(TorranDefault()); }))
            << "Overwrite is not where it shows: " << Describe(question);
    }
    EXPECT_EQ(program->Interrupt(), 0);
}

// The Quandor's librarian makes the main window wider as it opens: at the start, and again when
// the Quandor is chosen once more after a controller. Each time the window keeps its frame, title
// bar and all, on the screen, where the window manager had placed it.
TEST_F(DesktopProgram, TheMainWindowKeepsItsTitleBarOnTheScreenWhenTheLibrarianOpens)
{
    using namespace desktop_program;
    ASSERT_NO_FATAL_FAILURE(Start("librarian.log", "Quandor"));

    const auto onScreen = [&](int width)
    {
        juce::Rectangle<int> frame;
        const bool sized = Soon(
            [&]
            {
                const ShownWindow main = MainWindow();
                frame = FrameOf(main);
                return main.area.getWidth() == width && !frame.isEmpty();
            });
        if (!sized)
            return testing::AssertionFailure() << Describe(MainWindow()) << ", not " << width << " wide";
        // The frame's area: its corner and size.
        const std::string where = "the frame " + frame.toString().toStdString() + " around " + Describe(MainWindow());
        if (frame.getX() < 0 || frame.getY() < 0)
            return testing::AssertionFailure() << where;
        return testing::AssertionSuccess() << where;
    };
    constexpr int kLibrarianWidth = 1248;
    EXPECT_TRUE(onScreen(kLibrarianWidth));
    // The first controller of the list, then the Quandor again, above it.
    for (const char* key : {"Down", "Up"})
    {
        SCOPED_TRACE(key);
        const int width = MainWindow().area.getWidth();
        ASSERT_TRUE(PickDeviceWithXdotool(pid, key));
        ASSERT_TRUE(Soon([&] { return MainWindow().area.getWidth() != width; })) << Describe(MainWindow());
        EXPECT_TRUE(onScreen(MainWindow().area.getWidth()));
    }
    EXPECT_EQ(MainWindow().area.getWidth(), kLibrarianWidth);
    EXPECT_EQ(program->Interrupt(), 0);
}

// A quick user's click on the device selector and the keys that take the entry below, read in one
// go, as a loaded machine reads them (the program held still meanwhile): the keys go to the list
// the click opens, which takes that entry and closes. No list is left open to swallow the next
// click: the next pick takes the entry above again.
TEST_F(DesktopProgram, KeysReadBeforeTheDeviceListShowsPickFromIt)
{
    using namespace desktop_program;
    ASSERT_NO_FATAL_FAILURE(Start("quick-pick.log"));
    const auto picks = [&](const std::string& device)
    { return Count(ReadFile(log), "Update device " + device + "\n"); };
    ASSERT_EQ(picks("Torran Pad"), 1u) << ReadFile(log);
    // The keys go to the window with the keyboard's focus, which the window manager gives it.
    ASSERT_TRUE(WaitFor([] { return HasFocus("^Norvane"); })) << Describe(MainWindow());

    const std::size_t updates = Count(ReadFile(log), "Update device OK");
    program->Signal(SIGSTOP);
    // The window manager passes the click on once it has handled it; keys sent before then would
    // overtake it.
    const bool sent =
        Click(kDeviceSelectorX, kDeviceSelectorY) && windowManager.CaughtUp() && RunXdotool({"key", "Down", "Return"});
    program->Signal(SIGCONT);
    ASSERT_TRUE(sent);
    ASSERT_TRUE(Soon([&] { return Count(ReadFile(log), "Update device OK") > updates; })) << ReadFile(log);
    EXPECT_EQ(picks("Brask 8"), 1u) << ReadFile(log);
    std::string lists;
    const auto closed = [&]
    {
        lists.clear();
        for (const ShownWindow& list : ShownMenus(pid))
            lists += " " + Describe(list);
        return lists.empty();
    };
    EXPECT_TRUE(Soon(closed)) << "a list is left open:" << lists;

    ASSERT_TRUE(PickDeviceWithXdotool(pid, "Up"));
    EXPECT_TRUE(Soon([&] { return picks("Torran Pad") == 2; })) << ReadFile(log);
    EXPECT_EQ(program->Interrupt(), 0);
}

// The template tree's Import, whose chooser lets several files be chosen: the path of a template
// typed into its file box takes that template in (the box first held "Documents", the documents
// folder that was not there, and took no typing).
TEST_F(DesktopProgram, APathTypedIntoTheImportChooserImportsThatTemplate)
{
    using namespace desktop_program;
    ASSERT_NO_FATAL_FAILURE(Start("import.log"));
    const juce::File source = DataRoot().getChildFile("elsewhere/Typed.trnpad");
    nrv::test::WriteFile(source, ReadFile(TorranDefault()));
    ASSERT_TRUE(source.getSize() > 0);

    ASSERT_TRUE(Click(kEmptyX, kEmptyY) && RunXdotool({"key", "ctrl+i"}));
    const ShownWindow chooser = Await("Import Scenes");
    ASSERT_NE(chooser.id, 0u) << "no chooser";
    ASSERT_TRUE(ChooseFile("^Import Scenes$", source));
    const juce::File imported = TorranTemplates().getChildFile("Typed.trnpad");
    EXPECT_TRUE(Soon([&] { return ReadFile(imported) == ReadFile(source); })) << ReadFile(log);
    EXPECT_EQ(program->Interrupt(), 0);
}

// The template tree's Import as the user has it: the path typed as soon as the chooser has the
// focus goes into its file box, and one Return takes that file (the box stayed empty until it was
// clicked, and a typed path's Return only opened its folder).
TEST_F(DesktopProgram, APathTypedAsTheChooserOpensIsTakenWithOneReturn)
{
    using namespace desktop_program;
    ASSERT_NO_FATAL_FAILURE(Start("typed.log"));
    const juce::File source = DataRoot().getChildFile("elsewhere/Typed.trnpad");
    nrv::test::WriteFile(source, ReadFile(TorranDefault()));

    ASSERT_TRUE(Click(kEmptyX, kEmptyY) && RunXdotool({"key", "ctrl+i"}));
    ASSERT_NE(Await("Import Scenes").id, 0u) << "no chooser";
    ASSERT_TRUE(TypeIntoChooser("^Import Scenes$", source.getFullPathName().toStdString()));
    const juce::File imported = TorranTemplates().getChildFile("Typed.trnpad");
    EXPECT_TRUE(Soon([&] { return ReadFile(imported) == ReadFile(source); })) << ReadFile(log);
    EXPECT_TRUE(Soon([] { return !Shows("^Import Scenes$"); })) << "the chooser is still open";

    // Escape, the box holding the focus, cancels the chooser.
    ASSERT_TRUE(Click(kEmptyX, kEmptyY) && RunXdotool({"key", "ctrl+i"}));
    ASSERT_TRUE(Soon([] { return HasFocus("^Import Scenes$"); })) << "no chooser";
    ASSERT_TRUE(RunXdotool({"key", "Escape"}));
    EXPECT_TRUE(Soon([] { return !Shows("^Import Scenes$"); })) << "Escape left the chooser open";
    EXPECT_EQ(program->Interrupt(), 0);
}

// The template Export opens where the last export went. That folder removed since, it opens in the
// nearest folder above it that is there, with the template's name, which Save writes there (it
// opened on an empty list, and Save said it could not write the file).
TEST_F(DesktopProgram, TheExportChooserOpensInAFolderThatIsThere)
{
    using namespace desktop_program;
    ASSERT_NO_FATAL_FAILURE(Start("export.log"));
    // Two levels go: the folder the chooser opens in is not merely the last one's parent.
    const juce::File gone = DataRoot().getChildFile("exp");
    const juce::File last = gone.getChildFile("deep");
    ASSERT_TRUE(last.createDirectory());

    ASSERT_TRUE(Click(kEmptyX, kEmptyY) && RunXdotool({"key", "ctrl+e"}));
    const ShownWindow first = Await("Export a template");
    ASSERT_NE(first.id, 0u) << "no chooser";
    ASSERT_TRUE(TypeFolderThenName(first, last, "Fresh.trnpad"));
    ASSERT_TRUE(Soon([&] { return ReadFile(last.getChildFile("Fresh.trnpad")) == ReadFile(TorranDefault()); }));
    ASSERT_TRUE(Soon([] { return !Shows("^Export a template$"); }));
    ASSERT_TRUE(gone.deleteRecursively());

    ASSERT_TRUE(Click(kEmptyX, kEmptyY) && RunXdotool({"key", "ctrl+e"}));
    const ShownWindow again = Await("Export a template");
    ASSERT_NE(again.id, 0u) << "no chooser";
    // Its file box holds the template's name; Return saves it.
    ASSERT_TRUE(ClickWithXdotool(again.id, 320, 438) && RunXdotool({"key", "Return"}));
    const juce::File there = DataRoot().getChildFile("Default.trnpad");
    EXPECT_TRUE(Soon([&] { return ReadFile(there) == ReadFile(TorranDefault()); }))
        << "nothing written at " << there.getFullPathName();
    EXPECT_FALSE(gone.exists());
    EXPECT_EQ(program->Interrupt(), 0);
}

// The device settings exported under the full name of a file that is there: the chooser asks
// whether to replace it. A click on the main window leaves the question above the chooser, with
// the focus, and its Return replaces the file (the chooser came over the question, which kept the
// focus: the chooser looked frozen).
TEST_F(DesktopProgram, TheQuestionBeforeAFileIsReplacedStaysAboveTheChooser)
{
    using namespace desktop_program;
    ASSERT_NO_FATAL_FAILURE(Start("replace.log", "Kestrel49"));
    const juce::File folder = DataRoot().getChildFile("settings");
    const juce::File there = folder.getChildFile("ks.kst_ds");
    nrv::test::WriteFile(there, "kept until replaced");
    const std::string kChooser = "^Export device settings$";
    const std::string kQuestion = "^File already exists$";

    // A click before the window takes input is lost.
    ASSERT_TRUE(RepeatUntil([&] { return Click(kSettingsTabX, kTabY) && Click(kSettingsExportX, kSettingsButtonsY); },
                            [&] { return Shows(kChooser); }));
    const ShownWindow chooser = Await("Export device settings");
    ASSERT_NE(chooser.id, 0u) << "no chooser";
    ASSERT_TRUE(TypeFolderThenName(chooser, folder, "ks.kst_ds"));
    const ShownWindow question = Await("File already exists");
    ASSERT_NE(question.id, 0u) << "no question";
    ASSERT_TRUE(Soon([&] { return HasFocus(kQuestion); }));

    ASSERT_TRUE(Click(kBesideChooserX, kBesideChooserY));
    // The click's answers (the program's and the window manager's) come at once; what they leave
    // is looked at a moment later.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto order = [&]
    {
        std::string text;
        for (const ShownWindow& window : ShownWindows(pid))
            text += "\"" + window.title + "\" ";
        return text;
    };
    const auto at = [&](unsigned long id)
    {
        const std::vector<ShownWindow> shown = ShownWindows(pid);
        const auto found = std::find_if(shown.begin(), shown.end(), [&](const ShownWindow& w) { return w.id == id; });
        return found - shown.begin();
    };
    EXPECT_GT(at(question.id), at(chooser.id)) << "from the bottom: " << order();
    EXPECT_TRUE(Soon([&] { return HasFocus(kQuestion); }));

    ASSERT_TRUE(PressInBox(kQuestion, "Return"));
    EXPECT_TRUE(Soon([&] { return !Shows(kChooser); })) << "from the bottom: " << order();
    EXPECT_TRUE(Soon([&] { return ReadFile(there).find("kept") == std::string::npos && there.getSize() > 0; }))
        << ReadFile(there);
    EXPECT_EQ(program->Interrupt(), 0);
}

// A click on the main window while a box is open sounds the alert, which JUCE writes to standard
// output as a BEL. The log file, which takes standard output, shows it as an escape on a line of
// its own: no raw control byte, and no line of the log glued behind it.
TEST_F(DesktopProgram, AClickBesideAnOpenBoxLeavesNoControlByteInTheLog)
{
    using namespace desktop_program;
    ASSERT_NO_FATAL_FAILURE(Start("alert.log"));
    ASSERT_TRUE(Click(kEmptyX, kEmptyY) && RunXdotool({"key", "ctrl+i"}));
    ASSERT_NE(Await("Import Scenes").id, 0u) << "no chooser";

    // The local templates' tree, left of the chooser.
    constexpr int kBesideBoxX = 100;
    constexpr int kBesideBoxY = 450;
    const auto alerted = [&]
    {
        const std::string text = ReadFile(log);
        return text.find('\a') != std::string::npos || text.find("\\x07") != std::string::npos;
    };
    ASSERT_TRUE(Click(kBesideBoxX, kBesideBoxY));
    ASSERT_TRUE(Soon(alerted)) << "no alert\n" << ReadFile(log);
    ASSERT_TRUE(PressInBox("^Import Scenes$", "Escape"));
    ASSERT_TRUE(Soon([] { return !Shows("^Import Scenes$"); }));
    EXPECT_EQ(program->Interrupt(), 0);

    const std::string text = ReadFile(log);
    std::string controls;
    for (char c = 0; c < 0x20; ++c)
        if (c != '\n' && c != '\t')
            controls.push_back(c);
    const auto control = text.find_first_of(controls);
    EXPECT_EQ(control, std::string::npos) << "control byte " << (control == std::string::npos ? 0 : int(text[control]))
                                          << " at " << control << " of\n"
                                          << text;
    // Each line is one of the engine's or the alert alone.
    std::istringstream lines(text);
    int alerts = 0;
    for (std::string line; std::getline(lines, line);)
    {
        std::string alone;
        while (alone.size() < line.size())
            alone += "\\x07";
        if (!line.empty() && line == alone)
            ++alerts;
        else
            EXPECT_TRUE(line.rfind("[LOG] ", 0) == 0 || line.rfind("#", 0) == 0 || line.rfind("LOG ", 0) == 0)
                << "a line glued to another: " << line;
    }
    EXPECT_GE(alerts, 1) << text;
    EXPECT_TRUE(EndsWithTheEngine(text));
}

// A folder holding a file whose name is not UTF-8 (byte 0x80 in it) beside a good template, typed
// into the template tree's Import and Export choosers: the chooser lists it (the program aborted:
// JUCE copied such a name past the text it had measured), refuses that name, which names no file
// once its bytes are replaced, in a box naming it as shown, and stays open for the good file, which
// is taken.
TEST_F(DesktopProgram, TheTemplateChoosersRefuseANameThatIsNotUtf8AndTakeTheGoodFile)
{
    using namespace desktop_program;
    ASSERT_NO_FATAL_FAILURE(Start("unreadable-names.log"));
    const std::string text = ReadFile(TorranDefault());
    // Listed last; JUCE measured the name up to the byte and copied it whole.
    const std::string unreadable = "zz\x80"
                                   "bad-name-copied-whole.trnpad";
    const juce::File in = FolderWithAnUnreadableName("unreadable-in", unreadable, "Good.trnpad", text);
    const juce::File out = FolderWithAnUnreadableName("unreadable-out", unreadable, "Kept.trnpad", "kept");
    const struct
    {
        const char* title;
        const char* key;
        juce::File folder;
        juce::File good;
        juce::File written;
    } choosers[] = {
        {"Import Scenes", "ctrl+i", in, in.getChildFile("Good.trnpad"), TorranTemplates().getChildFile("Good.trnpad")},
        {"Export a template", "ctrl+e", out, out.getChildFile("Fresh.trnpad"), out.getChildFile("Fresh.trnpad")},
    };
    for (const auto& chooser : choosers)
    {
        SCOPED_TRACE(chooser.title);
        const std::string title = std::string("^") + chooser.title + "$";
        ASSERT_TRUE(Click(kEmptyX, kEmptyY) && RunXdotool({"key", chooser.key}));
        ASSERT_NE(Await(chooser.title).id, 0u) << "no chooser";
        EXPECT_TRUE(RefusesTheUnreadableName(title, chooser.folder, unreadable));
        ASSERT_TRUE(ChooseFile(title, chooser.good));
        EXPECT_TRUE(Soon([&] { return ReadFile(chooser.written) == text; })) << ReadFile(log);
    }
    EXPECT_EQ(ReadFile(out.getChildFile("Kept.trnpad")), "kept");
    EXPECT_EQ(program->Interrupt(), 0);
}

// A folder holding a name that is not UTF-8 (byte 0x80 in it) and a real name holding U+FFFD in
// its place, which show alike, typed into the Import chooser: choosing the name took the real file
// (it is there, so nothing was refused); it is refused in a box naming it, as nobody can tell which
// file is meant. With the other one gone, the real one is taken.
TEST_F(DesktopProgram, TheImportChooserRefusesANameTwoFilesShowAndTakesARealU_FFFDName)
{
    using namespace desktop_program;
    ASSERT_NO_FATAL_FAILURE(Start("lookalike-names.log"));
    const Lookalikes files("lookalike");
    const std::string title = "^Import Scenes$";
    ASSERT_TRUE(Click(kEmptyX, kEmptyY) && RunXdotool({"key", "ctrl+i"}));
    ASSERT_NE(Await("Import Scenes").id, 0u) << "no chooser";
    EXPECT_TRUE(RefusesTheUnreadableName(title, files.folder, files.unreadable));
    ASSERT_TRUE(AtWindow(title, 320, 438, {"click", "1"}) && RunXdotool({"key", "Escape"}) &&
                WaitFor([&] { return !Shows(title); }));
    EXPECT_FALSE(files.imported.exists());

    ASSERT_EQ(std::remove((files.folder.getFullPathName().toStdString() + "/" + files.unreadable).c_str()), 0);
    ASSERT_TRUE(Click(kEmptyX, kEmptyY) && RunXdotool({"key", "ctrl+i"}));
    ASSERT_NE(Await("Import Scenes").id, 0u) << "no chooser";
    // The folder typed and opened, its one file chosen from the list once the list has read it.
    ASSERT_TRUE(AtWindow(title, 320, 438, {"click", "1"}) && RunXdotool({"key", "ctrl+a"}) &&
                RunXdotool({"type", "--delay", "20", files.folder.getFullPathName().toStdString() + "/"}) &&
                RunXdotool({"key", "Return"}));
    ASSERT_TRUE(RepeatUntil(
        [&] {
            return AtWindow(title, 320, 405, {"click", "1"}) && RunXdotool({"key", "End", "Return"});
        },
        [&] { return !Shows(title); }));
    EXPECT_TRUE(Soon([&] { return ReadFile(files.imported) == files.text; })) << ReadFile(log);
    EXPECT_EQ(program->Interrupt(), 0);
}

// The same two files dropped from a file manager on the LOCAL KITS tree, each as its URI: the one
// not UTF-8 brought the other's content in (its bytes were decoded into a text, which names the
// other file); it is refused in a box naming it and nothing comes in. The real one comes in.
TEST_F(DesktopProgram, ADroppedNameThatIsNotUtf8IsRefusedAndARealU_FFFDNameComesIn)
{
    using namespace desktop_program;
    ASSERT_NO_FATAL_FAILURE(Start("lookalike-drop.log"));
    const Lookalikes files("lookalike-drop");
    const std::string uri = "file://" + files.folder.getFullPathName().toStdString() + "/zz";
    const unsigned long window = MainWindow().id;

    ASSERT_TRUE(DropUrisWithXdnd(window, kTreeRowX, kDefaultRowY, uri + "%80lookalike.trnpad\r\n"));
    const std::string box = "^Unreadable name: " + nrv::text::ValidUtf8(files.unreadable) + "$";
    ASSERT_TRUE(Soon([&] { return Shows(box); })) << ReadFile(log);
    ASSERT_TRUE(PressInBox(box, "Return") && WaitFor([&] { return !Shows(box); }));
    EXPECT_FALSE(files.imported.exists());

    ASSERT_TRUE(DropUrisWithXdnd(window, kTreeRowX, kDefaultRowY, uri + "%EF%BF%BDlookalike.trnpad\r\n"));
    EXPECT_TRUE(Soon([&] { return ReadFile(files.imported) == files.text; })) << ReadFile(log);
    EXPECT_EQ(program->Interrupt(), 0);
}
