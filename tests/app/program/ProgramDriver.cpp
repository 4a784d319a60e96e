/*
 * Starts the program under test as a child process with an environment built for the test, then
 * works it from outside through signals, FIFOs, its log and xdotool. The helpers report failure by
 * return value and are chained with &&, so a step that fails stops the ones after it. Input is
 * sent once and then waited for, or repeated through RepeatUntil where an early click or key may
 * be lost. The state kept between calls lies outside the helpers: the child's id in Program, the
 * pointer, the keyboard focus and the clipboard of the display, and the files below the data root.
 */
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/Desktop.h"
#include "tests/app/program/WindowClose.h"

#include "platform/Utf8.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using nrv::test::DataRoot;
using nrv::test::WriteFile;

namespace nrv::test::program
{
Program::Program(const std::vector<std::string>& entries, const std::vector<std::string>& removed,
                 const juce::File& errorOutput, const std::vector<std::string>& launcher)
{
    // The given entries come first and are not checked against `removed`, which filters the
    // inherited ones alone.
    std::vector<std::string> environment(entries);
    const auto kept = [&](const std::string& entry)
    {
        // Names are compared up to and including the "=": with "A=1" given, an inherited "A=2" is
        // dropped but "AB=3" stays.
        const std::string name = entry.substr(0, entry.find('='));
        const auto sameName = [&](const std::string& other) { return other.rfind(name + "=", 0) == 0; };
        return std::find(removed.begin(), removed.end(), name) == removed.end() &&
               std::none_of(entries.begin(), entries.end(), sameName);
    };
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (kept(*entry))
            environment.emplace_back(*entry);
    // The pointers lead into the strings of `environment`, so it must be complete by now: a later
    // push could move the strings and leave the pointers dangling. The same holds for `command`
    // and `argv` below.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    // posix_spawnp finds the end of both arrays by a null pointer.
    envp.push_back(nullptr);

    std::vector<std::string> command(launcher);
    command.emplace_back(NRV_PROGRAM_PATH);
    std::vector<char*> argv;
    for (std::string& part : command)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // A default juce::File has an empty path; the child then keeps the test's own standard error.
    const std::string errorPath = errorOutput.getFullPathName().toStdString();
    if (!errorPath.empty())
        ::posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The variant with "p" looks argv[0] up in PATH, so a launcher can be given by its bare name,
    // as "setpriv" is.
    EXPECT_EQ(::posix_spawnp(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    ::posix_spawn_file_actions_destroy(&actions);
}

Program::~Program()
{
    // Zero means nothing was started or Wait has already collected the child. The check is needed
    // because kill with the id 0 signals the caller's whole process group. SIGKILL cannot be
    // caught, so the blocking waitpid after it comes to an end.
    if (mPid > 0)
    {
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, nullptr, 0);
    }
}

// To be called while the child is not yet collected, since Wait sets mPid to zero once it has the
// status.
int Program::Interrupt()
{
    ::kill(mPid, SIGINT);
    return Wait();
}

void Program::Signal(int signal)
{
    ::kill(mPid, signal);
}

int Program::Wait()
{
    // WNOHANG makes each try return at once, so the time limit can take effect. When it runs out,
    // mPid stays set and the destructor still kills and collects the child.
    int status = 0;
    if (!nrv::test::WaitUntil([&] { return ::waitpid(mPid, &status, WNOHANG) == mPid; }))
        return -1;
    mPid = 0;
    // An end by signal is given as shells give it: SIGKILL (9) becomes 137, while a plain exit
    // with 3 stays 3.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WaitFor(const std::function<bool()>& condition)
{
    return nrv::test::WaitUntil(condition);
}

int OpenWhenWaitedAt(const juce::File& fifo)
{
    // O_CLOEXEC below keeps tools started meanwhile from inheriting the writing end; a copy held
    // by one of them would keep the reader from seeing the end of the FIFO after LetPast closes
    // it.
    int fd = -1;
    WaitFor(
        [&]
        {
            // Without a reader the open fails at once: the program is not there yet.
            fd = ::open(fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd >= 0;
        });
    return fd;
}

bool LetPast(int fd)
{
    // The program may have ended meanwhile, the FIFO without its reader.
    const auto pipeSignal = std::signal(SIGPIPE, SIG_IGN);
    // With SIGPIPE ignored, a write without a reader returns -1 instead of ending the test. An
    // `fd` of -1, as OpenWhenWaitedAt gives on a timeout, also ends in false.
    const bool read = fd >= 0 && ::write(fd, "g", 1) == 1;
    // The handling of a signal belongs to the whole process, so the former one is put back.
    std::signal(SIGPIPE, pipeSignal);
    if (fd >= 0)
        ::close(fd);
    return read;
}

std::vector<std::string> UnderFileModes()
{
    // Any other user meets the modes anyway.
    if (::geteuid() != 0)
        return {};
    // The launcher replaces itself with the program: the process keeps its id.
    return {"setpriv", "--bounding-set", "-dac_override,-dac_read_search,-fowner", "--"};
}

bool RefusesNewFiles(const juce::File& folder)
{
    const juce::File probe = folder.getChildFile("probe");
    // For a user other than root the launcher is empty and touch runs directly.
    std::vector<std::string> command = UnderFileModes();
    command.insert(command.end(), {"touch", probe.getFullPathName().toStdString()});
    const bool made = RunTool(command);
    // Clears the probe away in case the folder did take it, so that a later check starts without
    // it.
    probe.deleteFile();
    // The launcher itself must work: the same command makes a file where the modes allow it.
    const juce::File allowed = juce::File::createTempFile("probe");
    // The path is the last argument, so replacing it leaves launcher and tool exactly as in the
    // first run.
    command.back() = allowed.getFullPathName().toStdString();
    const bool launched = RunTool(command) && allowed.deleteFile();
    return !made && launched;
}

std::string LastBoxText(const std::string& log, const std::string& title)
{
    const std::string mark = "Box \"" + title + "\": ";
    const auto at = log.rfind(mark);
    if (at == std::string::npos)
        return {};
    const auto start = at + mark.size();
    // Without a closing line break, find gives npos and the count becomes huge; substr then stops
    // at the log's end. With the text at 10 and the line break at 14, four characters are taken.
    return log.substr(start, log.find('\n', start) - start);
}

bool RepeatUntil(const std::function<bool()>& action, const std::function<bool()>& done)
{
    return nrv::test::WaitUntil(
        [&]
        {
            // Asked before every action, so that an answer arriving late is noticed and the action
            // is not done a second time.
            if (done())
                return true;
            // A failed action does not end the whole attempt: the outer wait tries again until its
            // own time is up.
            if (!action())
                return false;
            return nrv::test::WaitUntil(done, std::chrono::seconds(10));
        });
}

juce::File ResourcesDir()
{
    return DataRoot().getChildFile("Velmora/Norvane/Resources");
}

juce::File LogTo(const juce::String& path, const std::string& categories)
{
    const juce::File log = DataRoot().getChildFile(path);
    log.getParentDirectory().createDirectory();
    WriteFile(ResourcesDir().getChildFile("log.conf"),
              "OutputFile " + log.getFullPathName().toStdString() + "\nExtendedFilename 0\n" + categories);
    return log;
}

testing::AssertionResult EndsWithTheEngine(const std::string& text)
{
    const std::string last = "#### Log engine destruction.\n";
    // The size is compared first because the subtraction is unsigned and would wrap for a text
    // shorter than the line. The line break is part of the comparison, so a last line cut short
    // does not count.
    if (text.size() >= last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the log does not end with the engine's last line:\n" << text;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    // Matches do not overlap: "aa" is counted twice in "aaaa". `part` must not be empty, or the
    // search would advance by nothing and never end.
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool RunTool(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // An empty list is caught before the spawn, as argv[0] would be the null pointer.
    if (arguments.empty() || ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunXdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    return RunTool(std::move(arguments));
}

bool DragWithXdotool(unsigned long window, int x, int y, int dy)
{
    constexpr int kSteps = 4;
    std::vector<juce::Point<int>> steps;
    // Multiplying before dividing makes the last step land exactly on y + dy: for a dy of 10 the
    // offsets are 2, 5, 7 and 10.
    for (int step = 1; step <= kSteps; ++step)
        steps.push_back({x, y + dy * step / kSteps});
    return PressWithXdotool(window, {x, y}) && MoveWithXdotool(window, steps, 0.05) && ReleaseWithXdotool();
}

bool PressWithXdotool(unsigned long window, juce::Point<int> at)
{
    return RunXdotool({"mousemove", "--window", std::to_string(window), std::to_string(at.x), std::to_string(at.y),
                       "sleep", "0.1", "mousedown", "1"});
}

bool MoveWithXdotool(unsigned long window, const std::vector<juce::Point<int>>& points, double pause)
{
    std::vector<std::string> arguments;
    for (const juce::Point<int>& point : points)
    {
        // The pause goes between points, not before the first: two points give one move, one sleep
        // and one more move. All go into a single xdotool run, so no process start adds to the
        // pauses.
        if (!arguments.empty() && pause > 0.0)
            for (const std::string& part : {std::string("sleep"), std::to_string(pause)})
                arguments.push_back(part);
        for (const std::string& part : {std::string("mousemove"), std::string("--window"), std::to_string(window),
                                        std::to_string(point.x), std::to_string(point.y)})
            arguments.push_back(part);
    }
    return RunXdotool(std::move(arguments));
}

bool ReleaseWithXdotool()
{
    return RunXdotool({"mouseup", "1"});
}

bool Shows(const std::string& title)
{
    return !ShownWindowsMatching(title).empty();
}

bool AtWindow(const std::string& title, int x, int y, std::vector<std::string> then)
{
    const std::vector<ShownWindow> shown = ShownWindowsMatching(title);
    if (shown.empty())
        return false;
    // The commands in `then` join the move in one xdotool run; with an empty `then` the pointer is
    // just moved.
    std::vector<std::string> arguments = {"mousemove", "--window", std::to_string(shown.front().id), std::to_string(x),
                                          std::to_string(y)};
    arguments.insert(arguments.end(), then.begin(), then.end());
    return RunXdotool(std::move(arguments)) && WindowManagerCaughtUp();
}

bool HasFocus(const std::string& title)
{
    FILE* pipe = ::popen("xdotool getwindowfocus getwindowname 2>/dev/null", "r");
    if (pipe == nullptr)
        return false;
    std::string name;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        name += buffer;
    ::pclose(pipe);
    // xdotool ends the name with a line break, which is not part of the title and would stand in
    // the way of a pattern anchored at the end.
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return std::regex_search(name, std::regex(title));
}

bool PressInBox(const std::string& title, const std::string& key)
{
    return WaitFor([&] { return Shows(title); }) && AtWindow(title, 20, 20, {}) &&
           WaitFor([&] { return HasFocus(title); }) && RunXdotool({"key", key});
}

bool ChooseFile(const std::string& title, const juce::File& file, int delay)
{
    return AtWindow(title, 320, 438, {"click", "1"}) && RunXdotool({"key", "ctrl+a"}) &&
           RunXdotool({"type", "--delay", std::to_string(delay), file.getFullPathName().toStdString()}) &&
           RunXdotool({"key", "Return"}) && WaitFor([&] { return !Shows(title); });
}

juce::File FolderWithAnUnreadableName(const juce::String& path, const std::string& unreadable, const juce::String& good,
                                      const std::string& goodText)
{
    const juce::File folder = DataRoot().getChildFile(path);
    folder.createDirectory();
    // Opened through a plain byte path, since the name is not UTF-8 and could not pass unchanged
    // through a juce::String.
    std::ofstream(folder.getFullPathName().toStdString() + "/" + unreadable) << "unreadable";
    WriteFile(folder.getChildFile(good), goodText);
    return folder;
}

testing::AssertionResult RefusesTheUnreadableName(const std::string& title, const juce::File& folder,
                                                  const std::string& unreadable)
{
    if (!AtWindow(title, 320, 438, {"click", "1"}) || !RunXdotool({"key", "ctrl+a"}) ||
        !RunXdotool({"type", "--delay", "20", folder.getFullPathName().toStdString() + "/"}) ||
        !RunXdotool({"key", "Return"}))
        return testing::AssertionFailure() << "the folder could not be typed into " << title;
    // The list reads the folder in the background: until its rows are there, End selects none and
    // Return does nothing. The file box is at 438, the list's bottom 15 pixels above it.
    const std::string anyRefusal = "^Unreadable name: ";
    if (!RepeatUntil(
            [&] {
                // The list's bottom is at 438 - 15 = 423, so the click at 405 falls 18 pixels
                // inside it.
                return AtWindow(title, 320, 405, {"click", "1"}) && RunXdotool({"key", "End", "Return"});
            },
            [&] { return Shows(anyRefusal); }))
        return testing::AssertionFailure() << "no box refused the last file of " << folder.getFullPathName();
    const std::string shown = nrv::text::ValidUtf8(unreadable);
    const std::vector<ShownWindow> boxes = ShownWindowsMatching(anyRefusal);
    // The wait above accepts a refusal of whatever name; the exact title is compared here, so a
    // wrong name is reported with both texts instead of as a timeout.
    if (boxes.empty() || boxes.front().title != "Unreadable name: " + shown)
        return testing::AssertionFailure() << "the box does not name \"" << shown << "\": \""
                                           << (boxes.empty() ? std::string() : boxes.front().title) << "\"";
    if (!PressInBox(anyRefusal, "Return") || !WaitFor([&] { return !Shows(anyRefusal); }))
        return testing::AssertionFailure() << "the box did not close";
    if (!Shows(title))
        return testing::AssertionFailure() << "the chooser closed";
    return testing::AssertionSuccess();
}

bool TypeIntoChooser(const std::string& title, const std::string& text)
{
    return WaitFor([&] { return HasFocus(title); }) && RunXdotool({"type", "--delay", "20", text}) &&
           RunXdotool({"key", "Return"});
}

std::string ReadValueBox(nrv::test::WindowManager& windowManager, int pid, int x, int y)
{
    // Emptied first, so that text from an earlier copy cannot be taken for this box's value.
    windowManager.ClearClipboard();
    std::string text;
    if (windowManager.ClickInWindow(pid, x, y) && RunXdotool({"sleep", "0.3", "key", "ctrl+c"}))
        WaitFor([&] { return !(text = windowManager.ReadClipboard()).empty(); });
    // Sent even when nothing was copied, so that a box that did open is not left open for the next
    // step.
    RunXdotool({"key", "Escape"});
    return text;
}

bool ClickWithXdotool(unsigned long window, int x, int y)
{
    // No "--sync", as for the drag: the pointer may be there already.
    return RunXdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y), "sleep",
                       "0.1", "click", "1"}) &&
           WindowManagerCaughtUp();
}

bool PickDeviceWithXdotool(int pid, const std::string& key)
{
    const unsigned long window = LargestShownWindow(pid).id;
    // A menu already open would satisfy the wait below at once, before the click had opened the
    // selector's list.
    if (window == 0 || !ShownMenus(pid).empty())
        return false;
    return RunXdotool({"mousemove", "--window", std::to_string(window), std::to_string(kDeviceSelectorX),
                       std::to_string(kDeviceSelectorY), "sleep", "0.3", "click", "1"}) &&
           nrv::test::WaitUntil([&] { return !ShownMenus(pid).empty(); }, std::chrono::seconds(10)) &&
           RunXdotool({"key", key, "Return"});
}
bool OpenSettingsChooser(nrv::test::WindowManager& windowManager, int pid, int x, const std::string& title)
{
    // The tab in the tab bar, and the row of the page's buttons.
    constexpr int kSettingsTabX = 909;
    constexpr int kTabY = 50;
    constexpr int kSettingsButtonsY = 86;
    // Each round clicks the tab as well as the button, because either click may be the one that
    // was lost.
    return RepeatUntil(
        [&]
        {
            return windowManager.ClickInWindow(pid, kSettingsTabX, kTabY) &&
                   windowManager.ClickInWindow(pid, x, kSettingsButtonsY);
        },
        [&] { return Shows(title); });
}

juce::File TorranTemplates()
{
    return DataRoot().getChildFile("Velmora/Norvane/Templates/Torran Pad");
}

int UserTemplates()
{
    // Files directly in the folder are counted; the search does not go into subfolders.
    return TorranTemplates().findChildFiles(juce::File::findFiles, false, "*.trnpad").size();
}
} // namespace nrv::test::program
