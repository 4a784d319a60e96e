#include "platform/Shell.h"

#include "platform/Spawn.h"

#include <juce_events/juce_events.h>

#include <thread>

namespace nrv::platform
{
namespace
{
IShell* gShell = nullptr;

XdgShell& DefaultShell()
{
    static XdgShell shell;
    return shell;
}

bool Start(const std::vector<std::string>& argv, IShell::OpenFailed failed = {})
{
    const auto pid = StartProcess(argv);
    if (!pid)
        return false;
    // xdg-open hands over to the associated program and exits, or without a desktop runs the
    // viewer until it is closed; nobody waits for it here, but it is always reaped.
    std::thread(
        [pid = *pid, failed = std::move(failed)]
        {
            const auto exitCode = WaitForProcess(pid);
            if (failed && exitCode != 0)
                juce::MessageManager::callAsync(failed);
        })
        .detach();
    return true;
}
} // namespace

bool IsOpenableUrl(const juce::String& url)
{
    const juce::String scheme = url.upToFirstOccurrenceOf(":", false, false).toLowerCase();
    if (!url.containsChar(':') || url.containsAnyOf("\r\n") || url.containsChar(0))
        return false;
    if (scheme == "http" || scheme == "https")
        return url.fromFirstOccurrenceOf(":", false, false).startsWith("//") && url.length() > scheme.length() + 3;
    return scheme == "mailto" && url.length() > 7;
}

std::vector<std::string> XdgShell::FileCommand(const juce::File& file) const
{
    // A full path starts with "/", so it is never taken for an option.
    return {mProgram, file.getFullPathName().toStdString()};
}

std::vector<std::string> XdgShell::UrlCommand(const juce::String& url) const
{
    return {mProgram, url.toStdString()};
}

bool XdgShell::OpenFile(const juce::File& file, OpenFailed failed)
{
    if (!file.exists())
        return false;
    return Start(FileCommand(file), std::move(failed));
}

bool XdgShell::OpenUrl(const juce::String& url)
{
    if (!IsOpenableUrl(url))
        return false;
    return Start(UrlCommand(url));
}

bool RecordingShell::OpenFile(const juce::File& file, OpenFailed)
{
    mOpened.add("file:" + file.getFullPathName());
    return mResult;
}

bool RecordingShell::OpenUrl(const juce::String& url)
{
    mOpened.add("url:" + url);
    return mResult && IsOpenableUrl(url);
}

IShell& GetShell()
{
    return gShell != nullptr ? *gShell : DefaultShell();
}

IShell* SetShell(IShell* shell)
{
    IShell* previous = gShell;
    gShell = shell;
    return previous;
}
} // namespace nrv::platform
