#include "app/core/Commands.h"

#include <vector>

namespace nrv
{
namespace
{
Commands* sCommands = nullptr;
Commands::MenuFactory& MenuFactorySlot()
{
    static Commands::MenuFactory factory;
    return factory;
}

int sBusyDepth = 0;
std::vector<std::function<void()>>& DeferredWork()
{
    static std::vector<std::function<void()>> work;
    return work;
}
} // namespace

Commands::~Commands()
{
    // The model stops watching before the manager's own members go.
    if (auto* menu = mMenu.get())
        menu->setApplicationCommandManagerToWatch(nullptr);
    mMenu.reset();
}

Commands* Commands::GetInstance()
{
    if (sCommands == nullptr)
        sCommands = new Commands();
    return sCommands;
}

Commands* Commands::GetExistingInstance()
{
    return sCommands;
}

void Commands::DeleteInstance()
{
    delete sCommands;
    sCommands = nullptr;
}

bool Commands::IsShortcut(const juce::KeyPress& key)
{
    return sCommands != nullptr && sCommands->getKeyMappings()->findCommandForKeyPress(key) != 0;
}

juce::MenuBarModel* Commands::GetMenu()
{
    if (mMenu == nullptr && MenuFactorySlot())
    {
        mMenu = MenuFactorySlot()(*this);
        if (mMenu != nullptr)
            mMenu->setApplicationCommandManagerToWatch(this);
    }
    return mMenu.get();
}

void Commands::SetMenuFactory(MenuFactory factory)
{
    MenuFactorySlot() = std::move(factory);
}

bool BusyState::IsBusy()
{
    return sBusyDepth > 0;
}

void BusyState::RunWhenIdle(std::function<void()> work)
{
    if (!work)
        return;
    if (!IsBusy())
    {
        work();
        return;
    }
    DeferredWork().push_back(std::move(work));
}

BusyState::Scope::Scope()
{
    if (sBusyDepth++ == 0)
        if (auto* commands = Commands::GetExistingInstance())
            commands->commandStatusChanged();
}

BusyState::Scope::~Scope()
{
    if (--sBusyDepth > 0)
        return;
    if (auto* commands = Commands::GetExistingInstance())
        commands->commandStatusChanged();
    auto work = std::move(DeferredWork());
    DeferredWork().clear();
    // Another transfer may begin before the posted work runs: it then waits for that one too.
    // Once the program is quitting, nothing more starts.
    for (auto& item : work)
        juce::MessageManager::callAsync(
            [item = std::move(item)]() mutable
            {
                if (!juce::MessageManager::getInstance()->hasStopMessageBeenSent())
                    RunWhenIdle(std::move(item));
            });
}

void BusyState::Reset()
{
    sBusyDepth = 0;
    DeferredWork().clear();
}
} // namespace nrv
