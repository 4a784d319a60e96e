/*
 * Supplies the menu bar from the command table: its command categories become the top-level names,
 * and each menu is rebuilt from command ids whenever JUCE asks for it. Items therefore show the
 * enabled state the command manager reports at that moment. Menus are matched by category name, so
 * a category without a branch here opens empty.
 */
#include "app/shell/main/Menu.h"

#include "app/core/CommandIds.h"
#include "app/core/Commands.h"
#include "app/model/Device.h"

namespace nrv
{
Menu::Menu(Commands& commands)
    : mCommands(commands)
{
}

void Menu::InstallFactory()
{
    Commands::SetMenuFactory([](Commands& commands) { return std::make_unique<Menu>(commands); });
}

juce::StringArray Menu::getMenuBarNames()
{
    return mCommands.getCommandCategories();
}

bool Menu::HasEnabledItem(const juce::PopupMenu& menu)
{
    // The iterator also descends into submenus. An entry that opens a submenu doesn't count by
    // itself, only the items inside it do, and an empty menu gives false.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu == nullptr && item.isEnabled && !item.isSeparator && !item.isSectionHeader)
            return true;
    }
    return false;
}

juce::PopupMenu Menu::getMenuForIndex(int topLevelMenuIndex, const juce::String& menuName)
{
    using namespace CommandIds;
    juce::PopupMenu menu;
    if (menuName == "File")
    {
        menu.addCommandItem(&mCommands, kNew);
        menu.addSeparator();
        menu.addCommandItem(&mCommands, kSave);
        menu.addCommandItem(&mCommands, kSaveAs);
        menu.addSeparator();
        menu.addCommandItem(&mCommands, kImport);
        menu.addCommandItem(&mCommands, kExport);
        menu.addSeparator();
        menu.addCommandItem(&mCommands, kAutoUpdate);
    }
    else if (menuName == "Device")
    {
        menu.addCommandItem(&mCommands, kSync);
        menu.addSeparator();
        juce::PopupMenu storeMenu;
        juce::PopupMenu recallMenu;
        // The upper bound is inclusive: a count of 4 gives memories 0 to 4, five entries per
        // submenu, while zero or a negative count still gives the entry for memory 0. The memory
        // number is added to the base id, so each entry is a command of its own.
        for (int memory = 0; memory <= juce::jmax(0, static_cast<int>(Device::GetInstance()->memories)); ++memory)
        {
            storeMenu.addCommandItem(&mCommands, kStoreMemoryBase + memory);
            recallMenu.addCommandItem(&mCommands, kRecallMemoryBase + memory);
        }
        // A submenu heading has no command to take its state from, so it is greyed out when none
        // of its entries can be used.
        const bool storeEnabled = HasEnabledItem(storeMenu);
        const bool recallEnabled = HasEnabledItem(recallMenu);
        menu.addSubMenu("Store To", storeMenu, storeEnabled);
        menu.addSubMenu("Recall From", recallMenu, recallEnabled);
        menu.addSeparator();
        // An empty device name leaves the firmware item out altogether instead of showing it
        // disabled.
        if (Device::GetInstance()->GetName().isNotEmpty())
            menu.addCommandItem(&mCommands, kFirmwareUpgrade);
    }
    else if (menuName == "View")
    {
        menu.addCommandItem(&mCommands, kMidiConsole);
        menu.addCommandItem(&mCommands, kDiagnosis);
    }
    else if (menuName == "Help")
    {
        menu.addCommandItem(&mCommands, kOpenManual);
        menu.addSeparator();
        menu.addCommandItem(&mCommands, kAbout);
    }
    return menu;
}
} // namespace nrv
