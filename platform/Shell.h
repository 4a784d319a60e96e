#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

namespace nrv::platform
{
// Hands a file or a web address to the desktop, which opens it with the program the user
// associates with it.
class IShell
{
public:
    // Runs on the message thread when the program started for a file ends reporting that it
    // could not open it.
    using OpenFailed = std::function<void()>;

    virtual ~IShell() = default;
    // False when the file does not exist or nothing could be started.
    virtual bool OpenFile(const juce::File& file, OpenFailed failed) = 0;
    bool OpenFile(const juce::File& file) { return OpenFile(file, {}); }
    // False for anything but an http, https or mailto address, or when nothing could be started.
    virtual bool OpenUrl(const juce::String& url) = 0;
};

// Only these addresses go to the desktop: other schemes could start arbitrary handlers, and a
// text starting with "-" would be read as an option.
bool IsOpenableUrl(const juce::String& url);

// Opens through xdg-open, started from an argument vector so that nothing in the target is ever
// interpreted by a shell. The child is reaped in the background; a failure it reports by its
// exit status reaches the OpenFailed callback.
class XdgShell : public IShell
{
public:
    // The program is looked up in PATH unless given with its path.
    explicit XdgShell(std::string program = "xdg-open") : mProgram(std::move(program)) {}

    using IShell::OpenFile;
    bool OpenFile(const juce::File& file, OpenFailed failed) override;
    bool OpenUrl(const juce::String& url) override;

    // The argument vectors used.
    std::vector<std::string> FileCommand(const juce::File& file) const;
    std::vector<std::string> UrlCommand(const juce::String& url) const;

private:
    std::string mProgram;
};

// Records what would have been opened; answers with the given result.
class RecordingShell : public IShell
{
public:
    explicit RecordingShell(bool result = true) : mResult(result) {}

    using IShell::OpenFile;
    bool OpenFile(const juce::File& file, OpenFailed failed) override;
    bool OpenUrl(const juce::String& url) override;

    // "file:" or "url:" followed by the full path or address, in the order asked.
    const juce::StringArray& Opened() const { return mOpened; }

private:
    bool mResult;
    juce::StringArray mOpened;
};

IShell& GetShell();
// Puts `shell` in place (nullptr goes back to xdg-open); returns the previous one.
IShell* SetShell(IShell* shell);

class ScopedShell
{
public:
    explicit ScopedShell(IShell& shell) : mPrevious(SetShell(&shell)) {}
    ~ScopedShell() { SetShell(mPrevious); }
    ScopedShell(const ScopedShell&) = delete;
    ScopedShell& operator=(const ScopedShell&) = delete;

private:
    IShell* mPrevious;
};
} // namespace nrv::platform
