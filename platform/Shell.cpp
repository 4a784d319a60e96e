#include "platform/Shell.h"

#include "platform/Spawn.h"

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

bool Start(const std::vector<std::string>& argv)
{
    const auto pid = StartProcess(argv);
    if (!pid)
        return false;
    // xdg-open hands over to the associated program and exits; nobody waits for it here.
    std::thread([pid = *pid] { WaitForProcess(pid); }).detach();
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

bool XdgShell::OpenFile(const juce::File& file)
{
    if (!file.exists())
        return false;
    return Start(FileCommand(file));
}

bool XdgShell::OpenUrl(const juce::String& url)
{
    if (!IsOpenableUrl(url))
        return false;
    return Start(UrlCommand(url));
}

bool RecordingShell::OpenFile(const juce::File& file)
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
