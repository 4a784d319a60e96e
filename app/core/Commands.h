#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace nrv
{
// The one command manager every menu item, panel button and shortcut goes through. Message
// thread only. It owns the menu-bar model, which the shell supplies through a factory because
// the model reads the device and the command targets that live above this library.
class Commands : public juce::ApplicationCommandManager
{
public:
    using MenuFactory = std::function<std::unique_ptr<juce::MenuBarModel>(Commands&)>;

    ~Commands() override;

    static Commands* GetInstance();
    static Commands* GetExistingInstance();
    static void DeleteInstance();

    // Whether the key is mapped to a command. A component that takes every key lets these go
    // on, so that the shortcuts work whichever child has the focus.
    static bool IsShortcut(const juce::KeyPress& key);

    // The model is made on the first call and watches this manager from then on.
    juce::MenuBarModel* GetMenu();
    static void SetMenuFactory(MenuFactory factory);

private:
    Commands() = default;

    std::unique_ptr<juce::MenuBarModel> mMenu;
};

// One program-wide flag for device transfers (recall, store, Sync, firmware update), also set
// while the unsaved-changes question is open. While it is set, device and template commands
// report themselves inactive, so a command posted meanwhile is dropped by the manager; work that
// must not run in the middle of a transfer or of that question (the catalogue's reaction, whose
// device update asks the question again, the connection poll) is deferred with RunWhenIdle.
// Message thread only.
class BusyState
{
public:
    static bool IsBusy();

    // Runs `work` now when idle, otherwise once the last transfer has ended and no other has
    // begun (asynchronously, in the order queued); never once the program has begun to quit.
    static void RunWhenIdle(std::function<void()> work);

    // Marks a transfer for its lifetime; scopes nest.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // Drops deferred work and the counter (at shut-down, or to start over).
    static void Reset();
};
} // namespace nrv
