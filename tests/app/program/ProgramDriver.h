#pragma once
// Drives the real program as a user does: starts it in the test's data root, waits for what it
// logs, and moves the real pointer and keys with xdotool.
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace nrv::test
{
class WindowManager;
}

namespace nrv::test::program
{
class Program
{
public:
    // The test's environment with these "NAME=value" entries in place of (or beside) its own, and
    // without the variables named in `removed`. With a file given, the program's standard error
    // goes there. A launcher given (a command and its arguments) starts the program in its place.
    explicit Program(const std::vector<std::string>& entries = {}, const std::vector<std::string>& removed = {},
                     const juce::File& errorOutput = {}, const std::vector<std::string>& launcher = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // SIGINT, then the exit status (-1 when it did not end in time).
    int Interrupt();

    // Sends `signal` and returns at once.
    void Signal(int signal);

    // The exit status once it ends (-1 when it did not end in time).
    int Wait();

    pid_t GetPid() const { return mPid; }

private:
    pid_t mPid = 0;
};

bool WaitFor(const std::function<bool()>& condition);

// The writing end of a FIFO that the program reads at a test seam to hold a write in the middle
// (a slow disk or device), opened once the program waits at it; -1 when it never did.
int OpenWhenWaitedAt(const juce::File& fifo);

// Lets the program past the seam with a byte and closes `fd`; false when nothing read it any more.
bool LetPast(int fd);

// A launcher that starts the program as the superuser without its power to pass over file modes
// (dropped from the capability bounding set; none for another user): the tests run as root, and a
// folder made read-only with chmod then refuses the program's changes as it refuses a user's.
std::vector<std::string> UnderFileModes();

// True when a process started through UnderFileModes cannot make a file in `folder` and can make
// one in a writable folder (false too where the launcher does not work).
bool RefusesNewFiles(const juce::File& folder);

// The text of the last box titled `title` that the program has shown, as its log (category "gui",
// level notice) gives it, line breaks as " | "; empty when none is logged.
std::string LastBoxText(const std::string& log, const std::string& title);

// Does `action` until `done` holds, giving each time ten seconds to show (an input the program
// receives before its window takes input is lost, and a repeat that comes after a slow answer would
// act twice). False when it never held.
bool RepeatUntil(const std::function<bool()>& action, const std::function<bool()>& done);

juce::File ResourcesDir();

// Makes the program log these categories ("name level" lines) to `path` below the data root, which
// it returns.
juce::File LogTo(const juce::String& path, const std::string& categories);

// The log's last line is the engine's own, written as it ends.
testing::AssertionResult EndsWithTheEngine(const std::string& text);

// The settings of the shipped synthesizer description, each read once on connection.
constexpr std::size_t kQuandorSettings = 12;

std::size_t Count(const std::string& text, const std::string& part);

// Runs the program named by the first argument with the others; false when it did not run to its
// end or did not end well.
bool RunTool(std::vector<std::string> arguments);

// Runs xdotool with these arguments; false when it did not run to its end.
bool RunXdotool(std::vector<std::string> arguments);

// Presses the first button at (x, y) of `window`, drags the real pointer `dy` pixels down in
// steps, then releases it.
bool DragWithXdotool(unsigned long window, int x, int y, int dy);

// The pointer's gestures one by one, so that a test can wait for what the program shows between
// them: the first button pressed at (x, y) of `window` and held; the pointer moved through each
// point of `window` in turn, `pause` seconds apart (none: one motion right after the other); the
// button released where the pointer is. The button stays down between calls, as the user's does.
bool PressWithXdotool(unsigned long window, juce::Point<int> at);
bool MoveWithXdotool(unsigned long window, const std::vector<juce::Point<int>>& points, double pause);
bool ReleaseWithXdotool();

// A shown window's title matches `title` (a regular expression). A window is named as soon as it
// is made, before it shows: an input sent to it before then goes elsewhere.
bool Shows(const std::string& title);

// The pointer to (x, y) of the first shown window whose title matches `title`, then `then`; true
// once the window manager has passed on the click it holds (keys sent before then overtake it).
bool AtWindow(const std::string& title, int x, int y, std::vector<std::string> then);

// True when the window with the keyboard focus has a title matching `title`.
bool HasFocus(const std::string& title);

// Presses `key` in the shown box titled `title`, the pointer over it, as the user's keyboard does:
// to the window with the keyboard focus, once the box has it. Sent to the box's window by its id
// (xdotool key --window), the key's release would go there too, after its press may have closed
// the box (a focused button clicks on the press of Return) and its window has gone: xdotool then
// fails with BadWindow, and the server keeps the key held and repeats it into later windows.
bool PressInBox(const std::string& title, const std::string& key);

// Types the path of `file` into the file box of the program's shown chooser titled `title`,
// `delay` ms between keys, and takes it: a click into the box and Ctrl+A select its text (the name
// chosen last) for the typing to replace, Return chooses the file. True once the chooser is gone.
bool ChooseFile(const std::string& title, const juce::File& file, int delay = 20);

// A folder, made under the data root as `path`, holding a file named `unreadable`, bytes that are
// not UTF-8, and a good file `good` beside it with `goodText`.
juce::File FolderWithAnUnreadableName(const juce::String& path, const std::string& unreadable, const juce::String& good,
                                      const std::string& goodText);

// In the program's shown chooser titled `title`: types `folder`'s path into its file box and opens
// it with Return (the list reads the folder); a click into the list below its rows, End and Return
// then choose the list's last file, which must be the one named `unreadable` (the list sorts a
// character that is neither letter nor digit, as the U+FFFD shown, before both). The program refuses
// it with a box titled "Unreadable name: " and the name as shown (U+FFFD for each piece that is
// not UTF-8); Return closes the box and the chooser stays open.
testing::AssertionResult RefusesTheUnreadableName(const std::string& title, const juce::File& folder,
                                                  const std::string& unreadable);

// Types `text` and Return into the chooser titled `title` as soon as it has the keyboard focus,
// without a click: as the user types who expects the keys to go into its file box.
bool TypeIntoChooser(const std::string& title, const std::string& text);

// What the value box at (x, y) of the program's window shows, read as the user reads it: a click
// opens it with its text selected, Ctrl+C copies that, Escape closes it unchanged. Empty when
// nothing was copied.
std::string ReadValueBox(nrv::test::WindowManager& windowManager, int pid, int x, int y);

// Moves the real pointer to (x, y) of `window` and clicks the first button there; true once the
// window manager has passed the click on (keys sent before then overtake it).
bool ClickWithXdotool(unsigned long window, int x, int y);

// The middle of the device selector, where a click opens its list, in the main window's first
// layout: below the menu bar (24), the column (at 4, 6) and the group's title (31), 146 x 28.
constexpr int kDeviceSelectorX = 4 + 8 + 73;
constexpr int kDeviceSelectorY = 24 + 6 + 31 + 14;

// Opens the device selector of the main window of process `pid` with a click and, once its list
// shows, takes the entry below the current one with the keyboard, as the user does; with "Up" for
// `key`, the one above it. Keys typed before the list shows may overtake the click: the window
// manager passes the click on only once it has handled it. False when no list showed, or one was
// open before the click.
bool PickDeviceWithXdotool(int pid, const std::string& key = "Down");
// A window id is not a process id.
bool PickDeviceWithXdotool(unsigned long window, const std::string& key = "Down") = delete;

// The device settings page's Import and Export buttons, in the main window.
constexpr int kSettingsImportX = 836;
constexpr int kSettingsExportX = 942;

// Opens the "DEVICE SETTINGS" tab of the main window of process `pid` and clicks its button at x,
// until a window titled `title` shows (a click before the window takes input is lost).
bool OpenSettingsChooser(nrv::test::WindowManager& windowManager, int pid, int x, const std::string& title);

// The Torran Pad's template folder in the program's data, and the templates the user has there.
juce::File TorranTemplates();
int UserTemplates();
} // namespace nrv::test::program

// Skips the test when there is no X display (the test command runs every program under Xvfb).
#define NRV_REQUIRE_DISPLAY()                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (std::getenv("DISPLAY") == nullptr)                                                                         \
            GTEST_SKIP() << "needs an X display (the test command runs under Xvfb)";                                   \
    } while (false)
