// Whole-process start-up: the time from starting the program to its first painted main window,
// and its resident memory once started, beside a minimal JUCE application with one window. The
// two are started alternately, each in a fresh data folder and with no update service. Prints the
// medians and their ratios; the goals are at most 2x the time and 1.5x the memory. Needs a
// display (run it under Xvfb). Whatever happens, each started program is ended by its process id.
#include "bench/QuickRun.h"

#include "testing/support/WindowPid.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

struct Sample
{
    double milliseconds = -1.0;
    long residentKiB = -1;
};

using nrv::testsupport::ScopedXErrorTrap;
using nrv::testsupport::WindowPid;

// The program being measured, for the paths that end this one early.
volatile pid_t gRunning = 0;

void EndRunning()
{
    const pid_t pid = gRunning;
    if (pid > 0)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        gRunning = 0;
    }
}

void EndOnSignal(int signal)
{
    EndRunning();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Xlib ends the process after this returns; the display is gone, so the program goes first.
int EndOnDisplayLoss(Display*)
{
    EndRunning();
    return 0;
}

// Ends the started program when it goes out of scope.
class Started
{
public:
    explicit Started(pid_t pid) { gRunning = pid; }
    ~Started() { EndRunning(); }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    // False once the program has ended by itself.
    bool Alive()
    {
        const pid_t pid = gRunning;
        if (pid <= 0 || ::waitpid(pid, nullptr, WNOHANG) == 0)
            return pid > 0;
        gRunning = 0;
        return false;
    }
};

// A top-level window of the process that is shown and holds more than one colour. The windows
// listed may go or be unmapped while they are read: such errors only mean "not yet".
bool HasPaintedWindow(Display* display, pid_t pid)
{
    ScopedXErrorTrap trap(display);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return false;
    bool painted = false;
    for (unsigned int i = 0; i < count && !painted; ++i)
    {
        if (WindowPid(display, children[i]) != pid)
            continue;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable ||
            attributes.width < 100 || attributes.height < 100)
            continue;
        XImage* image = XGetImage(display, children[i], 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (image == nullptr || trap.Failed())
        {
            if (image != nullptr)
                XDestroyImage(image);
            continue;
        }
        const unsigned long first = XGetPixel(image, 0, 0);
        for (int y = 0; y < attributes.height && !painted; y += 7)
            for (int x = 0; x < attributes.width && !painted; x += 7)
                painted = XGetPixel(image, x, y) != first;
        XDestroyImage(image);
    }
    if (children != nullptr)
        XFree(children);
    return painted;
}

long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

Sample Run(const char* program, Display* display)
{
    char folder[] = "/tmp/nrv-startup-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return {};
    ::setenv("NORVANE_DATA_ROOT", folder, 1);
    ::setenv("NORVANE_UPDATE_SERVER", "", 1);

    Sample sample;
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program), nullptr};
    const auto start = Clock::now();
    // The program's log goes to its standard output; keep it off the report.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0)
    {
        Started started(pid);
        // Until the window is painted, the program ends by itself, or 30 s have passed.
        while (Clock::now() - start < std::chrono::seconds(30) && started.Alive())
        {
            if (HasPaintedWindow(display, pid))
            {
                sample.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (sample.milliseconds >= 0)
        {
            // Memory once the start-up has settled.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            sample.residentKiB = ResidentKiB(pid);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return sample;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : nrv::bench::Scaled(5);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::cerr << "No display: run under Xvfb.\n";
        return 1;
    }

    XSetIOErrorHandler(&EndOnDisplayLoss);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::signal(signal, &EndOnSignal);

    std::vector<double> programTimes, minimalTimes, programMemory, minimalMemory;
    for (int round = 0; round < rounds; ++round)
    {
        const Sample minimal = Run(NRV_MINIMAL_APP_PATH, display);
        const Sample program = Run(NRV_PROGRAM_PATH, display);
        if (minimal.milliseconds < 0 || program.milliseconds < 0)
        {
            std::cerr << "A window was not painted within 30 s.\n";
            return 1;
        }
        minimalTimes.push_back(minimal.milliseconds);
        programTimes.push_back(program.milliseconds);
        minimalMemory.push_back(double(minimal.residentKiB));
        programMemory.push_back(double(program.residentKiB));
        std::printf("round %d: program %.0f ms %ld KiB, minimal %.0f ms %ld KiB\n", round + 1, program.milliseconds,
                    program.residentKiB, minimal.milliseconds, minimal.residentKiB);
    }
    XCloseDisplay(display);

    const double timeRatio = Median(programTimes) / Median(minimalTimes);
    const double memoryRatio = Median(programMemory) / Median(minimalMemory);
    std::printf("start-up to first painted window: program %.0f ms, minimal %.0f ms, ratio %.2fx (goal <= 2x)\n",
                Median(programTimes), Median(minimalTimes), timeRatio);
    std::printf("resident memory after start-up: program %.0f KiB, minimal %.0f KiB, ratio %.2fx (goal <= 1.5x)\n",
                Median(programMemory), Median(minimalMemory), memoryRatio);
    return 0;
}
