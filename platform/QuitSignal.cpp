#include "platform/QuitSignal.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace nrv::platform
{
namespace
{
int gSignalPipe[2] = {-1, -1};

// What a byte on the pipe stands for.
constexpr char kSignalled = 1;
constexpr char kWake = 2;

void Write(char byte)
{
    [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
}

void OnSignal(int)
{
    // Only async-signal-safe work here: wake the message loop.
    Write(kSignalled);
}
} // namespace

void InstallQuitOnSignal()
{
    if (gSignalPipe[0] >= 0)
        return;
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback(
        gSignalPipe[0],
        [](int fd)
        {
            bool signalled = false;
            char buffer[16];
            for (ssize_t count = 0; (count = ::read(fd, buffer, sizeof(buffer))) > 0;)
                signalled = signalled || std::find(buffer, buffer + count, kSignalled) != buffer + count;
            if (!signalled)
                return;
            // The application's own quit handling may ask about unsaved work in a modal loop,
            // which must not run inside this descriptor callback: posted.
            juce::MessageManager::callAsync(
                []
                {
                    if (auto* application = juce::JUCEApplicationBase::getInstance())
                        application->systemRequestedQuit();
                });
        },
        POLLIN);

    struct sigaction action{};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void WakeMessageLoop()
{
    if (gSignalPipe[1] >= 0)
        Write(kWake);
}
} // namespace nrv::platform
